/*
 * Forwards migration log text to LGLog with a warning or info flag.
 */
#include "Platform/ObjectStore/Migration/MigrationLog.h"

#include "Logging/LGLog.h"

namespace {

void write(quint64 flag, const QString &text)
{
    // The text goes in as a "%s" argument, so percent signs in it are not read as format
    // directives.
    LGLog::log(true, LGLog::kAllLevels, flag, 0, __FILE__, "migration", __LINE__, {}, "%s", text.toUtf8().constData());
}

} // namespace

namespace MigrationLog {

void warning(const QString &text)
{
    write(LGLogFlag::Warning, text);
}

void info(const QString &text)
{
    write(LGLogFlag::Info, text);
}

} // namespace MigrationLog
