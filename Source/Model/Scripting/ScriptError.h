// The failure of a script operation: thrown by an operation's function, it reaches the script as an
// exception with this text. A plain value; any thread.
#pragma once

#include <QString>

#include <stdexcept>

class ScriptError : public std::runtime_error
{
public:
    explicit ScriptError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
