// What a save writes of an object, as the kept figures (INKeptStock, INKeptBalance) ask it from willSave.
// Used on the object's context thread.
#pragma once

#include <initializer_list>

class ManagedObject;
class ManagedObjectContext;

namespace ChangedKeys {

// Whether the save writes `object` with one of these keys changed; a new or deleted object counts as a
// change of every key.
bool any(const ManagedObject &object, std::initializer_list<const char *> keys);

// Whether the context holds more unsaved objects than a user's edit makes (an import's page, a sync's
// changes): the kept figures then count every row as reached rather than follow each change.
bool tooManyToFollow(const ManagedObjectContext &context);

} // namespace ChangedKeys
