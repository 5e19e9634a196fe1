// Log lines of the model library, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace ModelLog {
void error(const QString &text);
void warning(const QString &text);
} // namespace ModelLog
