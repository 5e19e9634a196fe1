/*
 * Logs each text to LGLog as "sending" with an error or warning flag, passed through "%s" so
 * percent signs in it are not read as format.
 */
#include "Workbench/Sending/SendingLog.h"

#include "Logging/LGLog.h"

namespace {

void write(quint64 flag, const QString &text)
{
    LGLog::log(true, LGLog::kAllLevels, flag, 0, __FILE__, "sending", __LINE__, {}, "%s", text.toUtf8().constData());
}

} // namespace

namespace SendingLog {

void error(const QString &text)
{
    write(LGLogFlag::Error, text);
}

void warning(const QString &text)
{
    write(LGLogFlag::Warning, text);
}

} // namespace SendingLog
