// Log lines of the mail library, through the logging facade. Credentials never reach them: the SMTP
// client masks its AUTH lines before it logs. Safe on any thread.
#pragma once

#include <QString>

namespace MailLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);
} // namespace MailLog
