// The exception raised when a caller breaks a precondition it was meant to check first
// ("Entry is already finalized"). Carries the fixed reason text; safe on any thread.
#pragma once

#include <QString>
#include <stdexcept>

class GenericException : public std::runtime_error
{
public:
    explicit GenericException(const QString &reason);

    const QString &reason() const { return m_reason; }

    // Raised by abstract base classes when an operation is not overridden.
    [[noreturn]] static void unimplemented(const char *method);

private:
    QString m_reason;
};
