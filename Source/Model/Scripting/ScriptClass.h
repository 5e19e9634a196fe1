// The script vocabulary of one class with its superclasses folded in: the keys in script order (those
// of the root class first), the look-up of a key or an operation by its script name, and the lock test.
// Made by ScriptExposureRegistry (or directly, for objects of one engine); immutable, any thread.
#pragma once

#include "Model/Scripting/ScriptClassTable.h"

#include <QHash>
#include <QStringList>

#include <memory>

class ScriptClass
{
public:
    // `chain` runs from the root class to the class itself.
    explicit ScriptClass(const QList<const ScriptClassTable *> &chain);
    // A class without superclass, for an object that one engine alone exposes.
    static std::shared_ptr<const ScriptClass> make(const ScriptClassTable &table);

    const QString &className() const { return m_className; }
    // Script names of the keys, in list order.
    const QStringList &scriptKeyNames() const { return m_scriptKeyNames; }
    const ScriptKey *keyForScriptName(const QString &name) const;
    const ScriptOperation *operationForScriptName(const QString &name) const;
    // True when one of the lock key paths of the class answers true for the object.
    bool isLocked(const KeyValueCoding &object) const;

    // Keys no script may ever set, whatever a table says: the identity of stored objects.
    static const QStringList &identityKeys();

private:
    QString m_className;
    QStringList m_scriptKeyNames;
    QList<ScriptKey> m_keys;
    QHash<QString, qsizetype> m_keyIndex;
    QHash<QString, ScriptOperation> m_operations;
    QStringList m_lockKeyPaths;
};
