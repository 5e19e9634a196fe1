/*
 * After the base class creates a unit's destination instance, it looks that instance up and
 * applies MOUnit's preset for the old formatterId, then sets its order to 0; a unit that cannot be
 * found is left as the base made it.
 */
#include "Migration/Store/INUnitToUnitMigrationPolicy_3.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/ManagedObject.h"

bool INUnitToUnitMigrationPolicy_3::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                               MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    if (ManagedObject *unit = INMigrationLookups::instanceOf(manager, mapping, source)) {
        // A missing or non-numeric formatterId reads as 0 through toInt.
        MOUnit::assignValuesForFormatterId(source.valueForKey(QStringLiteral("formatterId")).toInt(), *unit);
        unit->setValueForKey(0, QStringLiteral("order"));
    }
    return true;
}
