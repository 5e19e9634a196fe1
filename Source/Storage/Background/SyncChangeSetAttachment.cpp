/*
 * Stores the sync change set as a QVariant holding a shared pointer, under the context's dynamic
 * property, and reads it back from there.
 */
#include "Storage/Background/SyncChangeSetAttachment.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace SyncChangeSetAttachment {

const char *const kPropertyName = "kSyncChangeSetKey";

std::shared_ptr<SPChangeSet> changeSet(const ManagedObjectContext &context)
{
    return context.property(kPropertyName).value<std::shared_ptr<SPChangeSet>>();
}

void attach(ManagedObjectContext &context, std::shared_ptr<SPChangeSet> changeSet)
{
    // An empty QVariant clears the property, so a later changeSet() converts it to a null pointer.
    context.setProperty(kPropertyName, changeSet ? QVariant::fromValue(std::move(changeSet)) : QVariant());
}

} // namespace SyncChangeSetAttachment
