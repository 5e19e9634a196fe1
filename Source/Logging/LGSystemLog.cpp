/*
 * Sends texts to syslog as user-facility errors through "%s".
 */
#include "Logging/LGSystemLog.h"

#include <syslog.h>

namespace LGSystemLog {

void reportError(const QString &text)
{
    ::syslog(LOG_USER | LOG_ERR, "%s", text.toUtf8().constData());
}

} // namespace LGSystemLog
