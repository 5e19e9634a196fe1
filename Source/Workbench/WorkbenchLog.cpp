#include "Workbench/WorkbenchLog.h"

#include "Logging/LGLog.h"

namespace {

void write(quint64 flag, const QString &text)
{
    LGLog::log(true, LGLog::kAllLevels, flag, 0, __FILE__, "workbench", __LINE__, {}, "%s", text.toUtf8().constData());
}

} // namespace

namespace WorkbenchLog {

void error(const QString &text)
{
    write(LGLogFlag::Error, text);
}

void warning(const QString &text)
{
    write(LGLogFlag::Warning, text);
}

void info(const QString &text)
{
    write(LGLogFlag::Info, text);
}

} // namespace WorkbenchLog
