// Log lines of the preview, finalising and sending, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace SendingLog {
void error(const QString &text);
void warning(const QString &text);
} // namespace SendingLog
