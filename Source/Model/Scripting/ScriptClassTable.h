// The script vocabulary of one class as it is declared: which keys scripts may read (and write) under
// which names, and which operations they may call. C++ has no reflection, so every class that scripts
// may see states this table explicitly; a class's table adds to its superclass's table. Plain data,
// written once at start-up; safe to read from any thread.
#pragma once

#include "Platform/KeyValue/KeyValueCoding.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

// What scripts may do with an object: layout scripts (which may come from downloaded layouts) only read
// the data they are given; only the script console may change it.
enum class ScriptAccess { ReadOnly, ReadWrite };

// One key offered as a script property.
struct ScriptKey
{
    enum class Kind {
        Writable, // a stored value: scripts with write access may set it
        ReadOnly, // derived, identity or otherwise not to be set by scripts
    };

    QString key; // a key, or a key path read from the object (never set: a path is always read-only)
    QString scriptName; // empty: the key's own name
    Kind kind = Kind::Writable;

    const QString &nameForScripts() const { return scriptName.isEmpty() ? key : scriptName; }
};

// One operation offered as a script method.
struct ScriptOperation
{
    enum class Effect {
        Reads, // answers without changing data; allowed to every script
        Changes, // changes data; only with write access, and never on a locked object
    };
    // Called with the object and the script's arguments (converted as values are). Throws ScriptError
    // (or any std::exception) to fail the script with that message.
    using Function = std::function<QVariant(KeyValueCoding &object, const QVariantList &arguments)>;

    QString scriptName;
    Effect effect = Effect::Reads;
    Function function;
};

struct ScriptClassTable
{
    QString className;
    QString superclassName; // empty for a root
    QList<ScriptKey> keys; // in the order scripts list them
    QList<ScriptOperation> operations;
    // Key paths of the object whose true value makes it refuse every change from scripts (a finalised
    // document answers "isLocked"; its lines "entry.isLocked").
    QStringList lockKeyPaths;
};
