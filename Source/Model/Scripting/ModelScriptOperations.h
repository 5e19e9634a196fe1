// The operations of the entity classes that take arguments, under their default script names (each ":"
// of the operation's name becomes "_"): a document's lines of a type, its amounts per tax group and its
// payments before a date, a client's finalised documents of a balance type, an item's gross price for a
// client group, a unit's text for a quantity. Accessors need no table (ScriptAccessors finds them); these
// do, since C++ cannot find a member function by its name. Arguments are checked: a value of the wrong
// kind fails the script with a sentence naming the operation and the argument.
#pragma once

#include "Model/Scripting/ScriptClassTable.h"

#include <QHash>

namespace ModelScriptOperations {

// The operations with arguments, by the script class whose table offers them ("MOEntry" ...).
QHash<QString, QList<ScriptOperation>> operationsByClass();

} // namespace ModelScriptOperations
