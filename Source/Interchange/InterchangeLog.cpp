/*
 * Forwards each message to LGLog::logText with the level of the function called and the fixed tag
 * "interchange", leaving the text as given.
 */
#include "Interchange/InterchangeLog.h"

#include "Logging/LGLog.h"

namespace InterchangeLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "interchange", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "interchange", text);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "interchange", text);
}

} // namespace InterchangeLog
