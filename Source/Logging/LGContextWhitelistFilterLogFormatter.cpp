#include "Logging/LGContextWhitelistFilterLogFormatter.h"

// Returns the message's own text when its context is listed and drops the message otherwise.
std::optional<QString> LGContextWhitelistFilterLogFormatter::formatLogMessage(const LGLogMessage &message)
{
    if (!isOnWhitelist(message.logContext()))
        return std::nullopt;
    return message.logMsg();
}
