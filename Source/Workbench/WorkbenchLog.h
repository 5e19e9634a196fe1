// Log lines of the application shell, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace WorkbenchLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);
} // namespace WorkbenchLog
