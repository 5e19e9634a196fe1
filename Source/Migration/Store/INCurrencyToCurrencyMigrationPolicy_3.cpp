/*
 * After the base policy copies a currency, its counterpart gets a rounding of 0.01.
 */
#include "Migration/Store/INCurrencyToCurrencyMigrationPolicy_3.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObject.h"

bool INCurrencyToCurrencyMigrationPolicy_3::createDestinationInstances(ManagedObject &source,
                                                                       const EntityMapping &mapping,
                                                                       MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    if (ManagedObject *currency = INMigrationLookups::instanceOf(manager, mapping, source))
        currency->setValueForKey(QVariant::fromValue(Decimal::fromString(u"0.01")), QStringLiteral("rounding"));
    return true;
}
