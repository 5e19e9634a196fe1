/*
 * Folds a chain of class tables, root first, into one vocabulary. Keys keep the order in which
 * they first appear, and a later table's key of the same script name replaces the earlier entry in
 * place. Operations are keyed by script name, with later tables winning, and lock key paths are
 * gathered without duplicates.
 */
#include "Model/Scripting/ScriptClass.h"

ScriptClass::ScriptClass(const QList<const ScriptClassTable *> &chain)
{
    for (const ScriptClassTable *table : chain) {
        // Ends as the last table's name, the class itself; an empty chain leaves it empty.
        m_className = table->className;
        for (ScriptKey key : table->keys) {
            // For example, "uniqueID" or "entry.title" becomes ReadOnly even if a table declares
            // it Writable.
            if (identityKeys().contains(key.key) || key.key.contains(QLatin1Char('.')))
                key.kind = ScriptKey::Kind::ReadOnly;
            const QString name = key.nameForScripts();
            const auto found = m_keyIndex.constFind(name);
            if (found != m_keyIndex.cend()) {
                // A subclass naming a key again replaces its superclass's entry in place.
                m_keys[*found] = key;
                continue;
            }
            m_keyIndex.insert(name, m_keys.size());
            m_keys.append(key);
            m_scriptKeyNames.append(name);
        }
        for (const ScriptOperation &operation : table->operations)
            m_operations.insert(operation.scriptName, operation);
        for (const QString &path : table->lockKeyPaths) {
            if (!m_lockKeyPaths.contains(path))
                m_lockKeyPaths.append(path);
        }
    }
}

std::shared_ptr<const ScriptClass> ScriptClass::make(const ScriptClassTable &table)
{
    return std::make_shared<const ScriptClass>(QList<const ScriptClassTable *> { &table });
}

const ScriptKey *ScriptClass::keyForScriptName(const QString &name) const
{
    const auto found = m_keyIndex.constFind(name);
    return found == m_keyIndex.cend() ? nullptr : &m_keys.at(*found);
}

const ScriptOperation *ScriptClass::operationForScriptName(const QString &name) const
{
    const auto found = m_operations.constFind(name);
    return found == m_operations.cend() ? nullptr : &found.value();
}

// Any path answering true locks the object; a class without lock paths is never locked; exceptions
// from the read reach the caller.
bool ScriptClass::isLocked(const KeyValueCoding &object) const
{
    for (const QString &path : m_lockKeyPaths) {
        if (object.valueForKeyPath(path).toBool())
            return true;
    }
    return false;
}

const QStringList &ScriptClass::identityKeys()
{
    static const QStringList keys { QStringLiteral("uniqueID") };
    return keys;
}
