// Log lines of the storage library, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace StorageLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);
} // namespace StorageLog
