// Log lines of the layout library, through the logging facade. Safe on any thread.
#pragma once

#include <QString>

namespace LayoutLog {
void error(const QString &text);
void warning(const QString &text);
} // namespace LayoutLog
