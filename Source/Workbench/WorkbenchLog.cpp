/*
 * Writes error, warning and info lines under the "workbench" category through LGLog, one call
 * each.
 */
#include "Workbench/WorkbenchLog.h"

#include "Logging/LGLog.h"

namespace WorkbenchLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "workbench", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "workbench", text);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "workbench", text);
}

} // namespace WorkbenchLog
