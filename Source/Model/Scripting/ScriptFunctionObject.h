// An object that offers scripts a few functions and nothing else, such as the engine's "engine" (log,
// error) and a placeholder resolver's "_resolver". Its vocabulary is its own, not the shared registry's.
// Owned by whoever names it in an engine, and must outlive that engine's scripts.
#pragma once

#include "Model/Scripting/ScriptClass.h"

#include <memory>

class ScriptFunctionObject : public KeyValueCoding
{
public:
    using Function = std::function<QVariant(const QVariantList &arguments)>;

    explicit ScriptFunctionObject(const QString &className);
    ScriptFunctionObject(const ScriptFunctionObject &) = delete;
    ScriptFunctionObject &operator=(const ScriptFunctionObject &) = delete;

    // Functions are added before the object is handed to an engine.
    void addFunction(const QString &scriptName, Function function);

    QVariant valueForKey(const QString &key) const override;
    std::shared_ptr<const ScriptClass> scriptClass() const;

private:
    ScriptClassTable m_table;
};
