#include "HTTP/HTTPLog.h"

#include "Logging/LGLog.h"

namespace HTTPLog {

void error(const QString &text)
{
    LGLog::log(false, kLevel, LGLogFlag::Error, kContext, __FILE__, "http", __LINE__, {}, "%s", text.toUtf8().constData());
}

void warning(const QString &text)
{
    LGLog::log(true, kLevel, LGLogFlag::Warning, kContext, __FILE__, "http", __LINE__, {}, "%s", text.toUtf8().constData());
}

void info(const QString &text)
{
    LGLog::log(true, kLevel, LGLogFlag::Info, kContext, __FILE__, "http", __LINE__, {}, "%s", text.toUtf8().constData());
}

} // namespace HTTPLog
