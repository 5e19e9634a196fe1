/*
 * Gives a migrated document its single "referenceEntry" once the base relationships are made. It
 * takes the first of the source's "referenceEntries" whose counterpart the mapping has already
 * produced.
 */
#include "Migration/Store/INEntryToEntryMigrationPolicy_22.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INEntryToEntryMigrationPolicy_22::createRelationships(ManagedObject &source, ManagedObject &destination,
                                                           const EntityMapping &mapping, MigrationManager &manager,
                                                           Error *error)
{
    if (!EntityMigrationPolicy::createRelationships(source, destination, mapping, manager, error))
        return false;
    // The order of the source relationship decides which one is picked. References without a
    // migrated counterpart are skipped; when none has one, the document gets no source entry.
    for (const ManagedObject *reference : source.relatedObjects(QStringLiteral("referenceEntries"))) {
        if (ManagedObject *counterpart = INMigrationLookups::instanceOf(manager, mapping, *reference)) {
            destination.setValueForKey(counterpart->toVariant(), QStringLiteral("referenceEntry"));
            break;
        }
    }
    return true;
}
