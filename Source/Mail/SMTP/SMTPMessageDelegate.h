// Told the outcome of sending one message: exactly one of the two calls, on the thread that sent it.
// The delegate may delete the message from inside either call. Not owned by the message.
#pragma once

#include "Platform/Core/Error.h"

class SMTPMessage;

class SMTPMessageDelegate
{
public:
    virtual ~SMTPMessageDelegate() = default;
    // The server accepted the message.
    virtual void messageSent(SMTPMessage &message) = 0;
    // Sending ended without success; `error` is of the domain "SMTPMessageError" (SMTPError.h).
    virtual void messageFailed(SMTPMessage &message, const Error &error) = 0;
};
