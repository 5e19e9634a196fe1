// What a logger asks for the text of each message. A formatter may serve several loggers at once, so
// implementations are safe to use from any thread.
#pragma once

#include "Logging/LGLogMessage.h"

#include <optional>

class LGLogger;

class LGLogFormatter
{
public:
    virtual ~LGLogFormatter() = default;
    // The text to write, or nothing to drop the message.
    virtual std::optional<QString> formatLogMessage(const LGLogMessage &message) = 0;
    virtual void didAddToLogger(LGLogger &logger) { Q_UNUSED(logger); }
    virtual void willRemoveFromLogger(LGLogger &logger) { Q_UNUSED(logger); }
};
