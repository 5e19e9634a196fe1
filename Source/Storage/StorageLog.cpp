/*
 * Forwards the storage library's messages to LGLog at the matching level, all under the "storage"
 * category.
 */
#include "Storage/StorageLog.h"

#include "Logging/LGLog.h"

namespace StorageLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "storage", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "storage", text);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "storage", text);
}

} // namespace StorageLog
