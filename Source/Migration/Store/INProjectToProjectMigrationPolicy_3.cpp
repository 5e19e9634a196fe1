/*
 * Once the base policy has ended the Project mapping, copies each destination project's "@counter"
 * custom field into its counterValue through INMigrationCounters, then removes that field from
 * Project.
 */
#include "Migration/Store/INProjectToProjectMigrationPolicy_3.h"

#include "Migration/Store/INMigrationCounters.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INProjectToProjectMigrationPolicy_3::endEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                           Error *error)
{
    if (!EntityMigrationPolicy::endEntityMapping(mapping, manager, error))
        return false;
    const bool done = manager.enumerateDestinationObjects(QStringLiteral("Project"), [](ManagedObject &project, Error *) {
        INMigrationCounters::assignCounter(QStringLiteral("@counter"), project, QStringLiteral("counterValue"));
        return true;
    }, error);
    // The field is removed only after every project has been read and the enumeration succeeded,
    // so a failed pass leaves the field still readable.
    if (!done)
        return false;
    INMigrationCounters::removeCounterField(manager.destinationContext(), QStringLiteral("Project"),
                                            QStringLiteral("@counter"));
    return true;
}
