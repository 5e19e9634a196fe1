// Log lines of the import and export library, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace InterchangeLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);
} // namespace InterchangeLog
