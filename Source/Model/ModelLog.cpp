/*
 * Passes the model library's error and warning lines to the logging facade under the category
 * "model".
 */
#include "Model/ModelLog.h"

#include "Logging/LGLog.h"

namespace ModelLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "model", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "model", text);
}

} // namespace ModelLog
