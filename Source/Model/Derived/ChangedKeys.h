// What a save writes of an object, as the kept figures (INKeptStock, INKeptBalance) ask it from willSave.
// Used on the object's context thread.
#pragma once

#include <initializer_list>

class ManagedObject;

namespace ChangedKeys {

// Whether the save writes `object` with one of these keys changed; a new or deleted object counts as a
// change of every key.
bool any(const ManagedObject &object, std::initializer_list<const char *> keys);

} // namespace ChangedKeys
