#include "Logging/LGContextBlacklistFilterLogFormatter.h"

// Drops messages whose context is listed and returns the others' own text unchanged.
std::optional<QString> LGContextBlacklistFilterLogFormatter::formatLogMessage(const LGLogMessage &message)
{
    if (isOnBlacklist(message.logContext()))
        return std::nullopt;
    return message.logMsg();
}
