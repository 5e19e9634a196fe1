// A client's default contact and address as its row stores them, so that queries join them: stored once
// for a file written before every save kept them (MOClient::willSave keeps them since), and the client's
// names given to queries in those stored terms. Used on the thread of the context it is given.
#pragma once

#include "Platform/Core/Error.h"

#include <functional>

class ManagedObjectContext;

namespace ClientDefaults {

// The store's metadata key, true once every client of the store has its defaults stored.
inline constexpr char kStoredKey[] = "AmbrelClientDefaultsStored";

// Told how far the repair got, 0 to 1, after each page.
using Progress = std::function<void(double progress)>;

// Stores the repaired defaults of every client, a page at a time, in the context's store and marks the
// store as done (the mark written with the store's next write); nothing for a store already marked, one without clients or a model without clients.
// `context` has no unsaved change and no undo manager. It runs once per older file, at its open, and
// takes a while for many clients: `progress` (may be empty) is told how far it got. False and *error when
// a page cannot be read or saved (the store is then not marked, and the next open tries again).
bool storeMissing(ManagedObjectContext &context, Error *error, const Progress &progress = {});

// Tells queries how a client's "primaryName" and "secondaryName" read in stored terms.
void registerQueryEquivalents();

} // namespace ClientDefaults
