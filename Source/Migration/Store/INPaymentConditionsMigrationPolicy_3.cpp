/*
 * Before the mapping runs, inserts into the destination one PaymentCondition for each pair of an
 * EntryType whose isAttachable is not YES and a PaymentType. For example, 3 such types and 2
 * payment types give 6 conditions.
 */
#include "Migration/Store/INPaymentConditionsMigrationPolicy_3.h"

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INPaymentConditionsMigrationPolicy_3::beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                              Error *error)
{
    if (!EntityMigrationPolicy::beginEntityMapping(mapping, manager, error))
        return false;
    ManagedObjectContext &destination = manager.destinationContext();
    const QList<ManagedObject *> types = destination.executeFetchRequest(
        FetchRequest(QStringLiteral("EntryType"), Predicate::parse(QStringLiteral("isAttachable != YES"))));
    const QList<ManagedObject *> paymentTypes = destination.executeFetchRequest(FetchRequest(QStringLiteral("PaymentType")));
    // If either fetch returns nothing, no condition is made. Existing conditions are not looked
    // for, so every call inserts the full set again.
    for (ManagedObject *type : types) {
        for (ManagedObject *paymentType : paymentTypes) {
            ManagedObject *condition = destination.insertNewObject(QStringLiteral("PaymentCondition"));
            condition->setValueForKey(type->toVariant(), QStringLiteral("entryType"));
            condition->setValueForKey(paymentType->toVariant(), QStringLiteral("paymentType"));
        }
    }
    return true;
}
