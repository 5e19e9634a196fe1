// What the sync layer keeps on an object-store context: the change set that records the context's saves,
// where the saves hand their records, the look-up of objects by unique id, and the handing out of unique
// ids to new objects. Free functions on the context; used on the context's thread.
#pragma once

#include "Model/Sync/SPChangeSet.h"
#include "Model/Sync/SPSaveRecordSink.h"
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

// While on, saves of the context record only what was changed in the turns of the context's own work
// (ManagedObjectContext::changeMadeInTurns): a sync's apply, whose own values are not this device's
// changes, records so what the window changed meanwhile, which is.
void setRecordingOnlyChangesInTurns(ManagedObjectContext &context, bool on);
bool recordsOnlyChangesInTurns(const ManagedObjectContext &context);

// The sink of the saves of every context on the context's store (attached to the main context by the
// sync layer), or null; set on the context's thread.
std::shared_ptr<SPSaveRecordSink> saveRecordSink(const ManagedObjectContext &context);
void setSaveRecordSink(ManagedObjectContext &context, std::shared_ptr<SPSaveRecordSink> sink);
// From now on every save of `context` records into a change set of its own, attached as the current
// one and emptied when a save begins, and hands it to `sink` inside the save's transaction (the save's
// metadata comes from the sink). Answers that change set; a null sink ends the recording.
std::shared_ptr<SPChangeSet> recordSavesInto(ManagedObjectContext &context, std::shared_ptr<SPSaveRecordSink> sink);

// The object whose unique id this is: the last of the objects of the id's entity with exactly that id;
// null when the id names no entity of the model or nothing matches, and null with *error when the store
// cannot be read (so a caller never takes a failed read for an object that does not exist).
ManagedObject *objectForUniqueID(ManagedObjectContext &context, const QString &uniqueID, Error *error = nullptr);
// An object with this unique id: without `override` the one the context has already (looked up as
// above), else, or when there is none, a new object of the id's entity carrying the id. Null when the id
// names no entity that can be made, and null with *error when the look-up cannot read the store.
ManagedObject *insertNewObjectWithUniqueID(ManagedObjectContext &context, const QString &uniqueID, bool override,
                                           Error *error = nullptr);

// Gives each object that has no unique id a new one for its entity and answers those objects; objects
// that have one are left alone.
QList<ManagedObject *> obtainUniqueIDsForObjects(const QList<ManagedObject *> &objects);

} // namespace ContextSync
