// Reports trouble of the loggers themselves to the system log, where it cannot loop back through them.
// Safe to use from any thread.
#pragma once

#include <QString>

namespace LGSystemLog {
// Writes the text as an error to syslog(3).
void reportError(const QString &text);
} // namespace LGSystemLog
