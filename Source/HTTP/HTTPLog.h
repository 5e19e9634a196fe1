// Log lines of the HTTP service, through the logging facade with the service's context 80: errors
// synchronously, warnings and information asynchronously. Safe on any thread.
#pragma once

#include <QString>

namespace HTTPLog {
constexpr int kContext = 80;
constexpr quint64 kLevel = 3;
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);
} // namespace HTTPLog
