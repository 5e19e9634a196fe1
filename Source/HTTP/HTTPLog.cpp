#include "HTTP/HTTPLog.h"

#include "Logging/LGLog.h"

namespace HTTPLog {

void error(const QString &text)
{
    // Synchronous: the line is out before whatever failed goes on.
    LGLog::logText(LGLogFlag::Error, "http", text, kContext, kLevel, false);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "http", text, kContext, kLevel);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "http", text, kContext, kLevel);
}

} // namespace HTTPLog
