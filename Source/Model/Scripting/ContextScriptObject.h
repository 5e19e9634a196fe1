// A database's object context as the script console's "db": scripts see one operation, fetch, and
// nothing else of the context. The objects it answers carry the access the console gave "db" (write
// access), within the limits every script has (no identity keys, no locked documents). Owned by the
// console next to its engine; the context's thread only.
#pragma once

#include "Model/Scripting/ScriptClass.h"

#include <QPointer>

class INJavaScriptEngine;
class ManagedObject;
class ManagedObjectContext;

class ContextScriptObject : public KeyValueCoding
{
public:
    static const QString kScriptName; // "db"

    explicit ContextScriptObject(ManagedObjectContext &context);
    ContextScriptObject(const ContextScriptObject &) = delete;
    ContextScriptObject &operator=(const ContextScriptObject &) = delete;

    // Names this object "db" in the engine, with write access to what it fetches. The object must
    // outlive the engine's scripts.
    void exposeIn(INJavaScriptEngine &engine);

    // The script-side fetch(entityName, format, ...arguments): the objects of the entity (sub-entities
    // included) matching the predicate format filled with the arguments; every object without a format.
    // An unknown entity, a malformed format or a closed database throws ScriptError.
    QList<ManagedObject *> fetch(const QString &entityName, const QString &format, const QVariantList &arguments) const;

    // Scripts see no keys of the context.
    QVariant valueForKey(const QString &key) const override;

    static std::shared_ptr<const ScriptClass> scriptClass();

private:
    QPointer<ManagedObjectContext> m_context;
};
