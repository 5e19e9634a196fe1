// A client's default contact and address as its row stores them, so that queries join them: stored once
// for a file written before every save kept them (MOClient::willSave keeps them since), and the client's
// names given to queries in those stored terms. Used on the thread of the context it is given.
#pragma once

#include "Platform/Core/Error.h"

class ManagedObjectContext;

namespace ClientDefaults {

// The store's metadata key, true once every client of the store has its defaults stored.
inline constexpr char kStoredKey[] = "AmbrelClientDefaultsStored";

// Stores the repaired defaults of every client, a page at a time, in the context's store and marks the
// store as done; nothing for a store already marked, one without clients or a model without clients.
// `context` has no unsaved change and no undo manager. False and *error when a page cannot be read or
// saved (the store is then not marked, and the next open tries again).
bool storeMissing(ManagedObjectContext &context, Error *error);

// Tells queries how a client's "primaryName" and "secondaryName" read in stored terms.
void registerQueryEquivalents();

} // namespace ClientDefaults
