// Deleting a settings object (a unit, payment type, document type, tax, client or item group, currency)
// from a settings page: the object's own rule decides, and a refusal tells the user how many objects
// still use it, counted by the store, so nothing is left pointing at a deleted object. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

class ManagedObject;
class ManagedObjectContext;

namespace INPreferenceDeletion {

// How many stored objects use the object through the relationships that keep it from being deleted
// (0 for an entity without such relationships).
qsizetype usageCount(ManagedObjectContext &context, ManagedObject &object);

// Deletes the object when its rule allows it. A refusal answers false with *why: the object's reason
// followed by how many objects use it, when any do.
bool deleteObject(ManagedObjectContext &context, ManagedObject *object, QString *why);

} // namespace INPreferenceDeletion
