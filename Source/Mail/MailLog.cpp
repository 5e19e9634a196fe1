/*
 * Forwards each mail log line to the logging facade at error, warning or info level, all under the
 * category "mail".
 */
#include "Mail/MailLog.h"

#include "Logging/LGLog.h"

namespace MailLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "mail", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "mail", text);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "mail", text);
}

} // namespace MailLog
