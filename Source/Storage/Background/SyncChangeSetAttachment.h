// The sync change set attached to an object-store context: the change capture of stored objects
// records each save of the context into it, and the sync adapter attaches and detaches it. It is kept
// as the context's dynamic property "kSyncChangeSetKey" holding a std::shared_ptr<SPChangeSet>; every
// layer that records or attaches uses that property, so the capture needs no link to this library.
// A change set is used only on the thread of the context it is attached to.
#pragma once

#include "Model/SPChangeSet.h"

#include <memory>

class ManagedObjectContext;

namespace SyncChangeSetAttachment {

extern const char *const kPropertyName; // "kSyncChangeSetKey"

// The attached change set, or null when none is (saves then record nothing).
std::shared_ptr<SPChangeSet> changeSet(const ManagedObjectContext &context);
// Attaches `changeSet`; null detaches.
void attach(ManagedObjectContext &context, std::shared_ptr<SPChangeSet> changeSet);

} // namespace SyncChangeSetAttachment
