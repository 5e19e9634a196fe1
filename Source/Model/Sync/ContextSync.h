// What the sync layer keeps on an object-store context: the change set that records the context's saves,
// the look-up of objects by unique id, and the handing out of unique ids to new objects. Free functions
// on the context; used on the context's thread.
#pragma once

#include "Model/Sync/SPChangeSet.h"
#include "Platform/Core/Error.h"

#include <QList>
#include <QString>

#include <memory>

class ManagedObject;
class ManagedObjectContext;

namespace ContextSync {

// The change set attached to the context, or null. While one is attached every save records its
// inserts, updates and deletes into it; while none is, saves record nothing.
SPChangeSet *currentChangeSet(const ManagedObjectContext &context);
// Attaches `changeSet` (the context keeps it alive while attached); null detaches.
void setCurrentChangeSet(ManagedObjectContext &context, std::shared_ptr<SPChangeSet> changeSet);

// The object whose unique id this is: the last of the objects of the id's entity with exactly that id;
// null when the id names no entity of the model or nothing matches, and null with *error when the store
// cannot be read (so a caller never takes a failed read for an object that does not exist).
ManagedObject *objectForUniqueID(ManagedObjectContext &context, const QString &uniqueID, Error *error = nullptr);

// Gives each object that has no unique id a new one for its entity and answers those objects; objects
// that have one are left alone.
QList<ManagedObject *> obtainUniqueIDsForObjects(const QList<ManagedObject *> &objects);

} // namespace ContextSync
