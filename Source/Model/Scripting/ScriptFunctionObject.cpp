#include "Model/Scripting/ScriptFunctionObject.h"

ScriptFunctionObject::ScriptFunctionObject(const QString &className)
{
    m_table.className = className;
}

void ScriptFunctionObject::addFunction(const QString &scriptName, Function function)
{
    // These functions report and log; they change no data, so every script may call them.
    m_table.operations.append({ scriptName, ScriptOperation::Effect::Reads,
                                [function = std::move(function)](KeyValueCoding &, const QVariantList &arguments) {
                                    return function(arguments);
                                } });
}

QVariant ScriptFunctionObject::valueForKey(const QString &) const
{
    return {};
}

std::shared_ptr<const ScriptClass> ScriptFunctionObject::scriptClass() const
{
    return ScriptClass::make(m_table);
}
