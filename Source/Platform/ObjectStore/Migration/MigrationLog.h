// Log lines of store migration, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace MigrationLog {
void warning(const QString &text);
void info(const QString &text);
} // namespace MigrationLog
