// The accessor operations of stored objects under their default script names, the names a selector
// gets when each ":" becomes "_": "<key>" reads a key, "set<Key>_" sets it, "add<Key>Object_" and
// "remove<Key>Object_" change a to-many relationship. Every key an object answers has them (stored
// attributes and relationships, the class's computed keys and derived properties), also keys outside
// its class's key list (a client's "comments()"), so the console reaches what the classes offer, a
// document's lines and payments included. Readers only read; the others change data, so the bridge
// allows them only with write access and never on a locked object. Any thread that may use the object.
#pragma once

#include "Model/Scripting/ScriptClassTable.h"

#include <optional>

struct ScriptAccessor
{
    ScriptOperation operation;
    // The key a setter sets (empty for the other accessors): its argument is checked as a value written
    // to that key as a property is.
    QString setsKey;
};

namespace ScriptAccessors {

// The accessor that `scriptName` names for `object`, or nothing (not a stored object, or no such key).
std::optional<ScriptAccessor> accessorFor(const KeyValueCoding &object, const QString &scriptName);

} // namespace ScriptAccessors
