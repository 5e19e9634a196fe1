/*
 * A std::runtime_error whose what() is the message in UTF-8.
 */
#include "Model/Scripting/ScriptError.h"

ScriptError::ScriptError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }
