/*
 * Completes migrated items for model 3 in two passes. For each source item, once the mapping has
 * made its instance, it links the item group named after the item's tax pair, the currency of its
 * code, and a unit that is found or created for its unit text. After the whole entity is mapped,
 * every destination Item takes its "@counter" value as counterValue, and only then is the Item
 * "@counter" field removed.
 */
#include "Migration/Store/INItemToItemMigrationPolicy_3.h"

#include "Migration/Store/INMigrationCounters.h"
#include "Migration/Store/INMigrationLookups.h"
#include "Migration/Store/INMigrationManagedObjects_3.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INItemToItemMigrationPolicy_3::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                               MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *item = INMigrationLookups::instanceOf(manager, mapping, source);
    if (!item)
        return true;
    ManagedObjectContext &destination = manager.destinationContext();
    // The name comes from the item's tax and, when most of its line items carry a second tax, that
    // tax too: 19 and 7 give "Group19_7", with the first word localised.
    const QString groupName
        = INMigrationManagedObjects_3::nameForTaxPair(INMigrationManagedObjects_3::itemTaxPair(source));
    // The groups must already exist. When none has the name, the item keeps no group.
    if (ManagedObject *group
        = INMigrationLookups::lastObjectWithValue(destination, QStringLiteral("ItemGroup"), QStringLiteral("name"), groupName))
        item->setValueForKey(group->toVariant(), QStringLiteral("itemGroup"));
    // An empty or unknown currency code leaves the currency unset.
    if (ManagedObject *currency = INMigrationLookups::currencyForCode(
            destination, source.valueForKey(QStringLiteral("currencyCode")).toString()))
        item->setValueForKey(currency->toVariant(), QStringLiteral("currency"));
    const QString unit = source.valueForKey(QStringLiteral("unit")).toString();
    // A null unit text is turned into an empty string, so the lookup matches, or creates, a unit
    // named "". As a result the item always gets a unit.
    item->setValueForKey(INMigrationLookups::unitForText(destination, unit.isNull() ? QStringLiteral("") : unit)->toVariant(),
                         QStringLiteral("unit"));
    return true;
}

bool INItemToItemMigrationPolicy_3::endEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                     Error *error)
{
    if (!EntityMigrationPolicy::endEntityMapping(mapping, manager, error))
        return false;
    // Walks the destination Items, not the source instances, so every Item in the destination
    // takes part.
    const bool done = manager.enumerateDestinationObjects(QStringLiteral("Item"), [](ManagedObject &item, Error *) {
        INMigrationCounters::assignCounter(QStringLiteral("@counter"), item, QStringLiteral("counterValue"));
        return true;
    }, error);
    if (!done)
        return false;
    // Removed only after every Item has consumed its value.
    INMigrationCounters::removeCounterField(manager.destinationContext(), QStringLiteral("Item"),
                                            QStringLiteral("@counter"));
    return true;
}
