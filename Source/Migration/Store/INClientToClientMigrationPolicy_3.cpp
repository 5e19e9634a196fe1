/*
 * Runs after the base policy has mapped every client. Each migrated client is given the default
 * client group parameter's object and takes the value of the "@counter" custom field as its
 * counterValue. Only after every client has been handled is the counter field removed from the
 * destination.
 */
#include "Migration/Store/INClientToClientMigrationPolicy_3.h"

#include "Migration/Store/INMigrationCounters.h"
#include "Migration/Store/INMigrationParameters.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INClientToClientMigrationPolicy_3::endEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                         Error *error)
{
    if (!EntityMigrationPolicy::endEntityMapping(mapping, manager, error))
        return false;
    const bool done = manager.enumerateDestinationObjects(QStringLiteral("Client"), [&](ManagedObject &client, Error *) {
        ManagedObject *group
            = INMigrationParameters::objectValue(manager.destinationContext(), QStringLiteral("INDefaultClientGroup"));
        client.setValueForKey(group ? group->toVariant() : QVariant(), QStringLiteral("clientGroup"));
        INMigrationCounters::assignCounter(QStringLiteral("@counter"), client, QStringLiteral("counterValue"));
        return true;
    }, error);
    // A failed enumeration returns before the field is removed, so the counter values are not lost
    // to a partial pass.
    if (!done)
        return false;
    INMigrationCounters::removeCounterField(manager.destinationContext(), QStringLiteral("Client"),
                                            QStringLiteral("@counter"));
    return true;
}
