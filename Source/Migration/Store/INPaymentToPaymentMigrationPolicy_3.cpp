/*
 * Adds currencies and normalises payment directions. createDestinationInstances links each
 * migrated payment to the destination currency named by the source's currencyCode.
 * endEntityMapping then goes over every destination Payment: it starts from isOutgoing, forces
 * outgoing when the document's balance type is -1, and flips the direction when a negative Decimal
 * amount is made positive. Here the base endEntityMapping runs after that pass.
 */
#include "Migration/Store/INPaymentToPaymentMigrationPolicy_3.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

namespace {

// The balance type of the payment's document: that of its document type, or, for a document of a
// built-in type kept only by name, that type's.
int balanceTypeOfEntry(const ManagedObject *entry)
{
    // A payment without a document gets 0, which never forces it to be outgoing.
    if (!entry)
        return 0;
    // A related document type takes precedence; the name stored in "type" is consulted only when
    // there is none.
    if (const ManagedObject *type = entry->relatedObject(QStringLiteral("entryType")))
        return type->valueForKey(QStringLiteral("balanceType")).toInt();
    return MOEntry::balanceTypeForEntryTypeName(entry->valueForKey(QStringLiteral("type")).toString());
}

} // namespace

bool INPaymentToPaymentMigrationPolicy_3::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                                     MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *payment = INMigrationLookups::instanceOf(manager, mapping, source);
    if (!payment)
        return true;
    // When no currency matches the code, the payment's currency stays unset.
    if (ManagedObject *currency = INMigrationLookups::currencyForCode(
            manager.destinationContext(), source.valueForKey(QStringLiteral("currencyCode")).toString()))
        payment->setValueForKey(currency->toVariant(), QStringLiteral("currency"));
    return true;
}

bool INPaymentToPaymentMigrationPolicy_3::endEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                           Error *error)
{
    const bool done = manager.enumerateDestinationObjects(QStringLiteral("Payment"), [](ManagedObject &payment, Error *) {
        bool outgoing = payment.valueForKey(QStringLiteral("isOutgoing")).toBool();
        // A document with balance type -1 makes the payment outgoing whatever its stored flag
        // says.
        if (balanceTypeOfEntry(payment.relatedObject(QStringLiteral("entry"))) == -1)
            outgoing = true;
        const QVariant amount = payment.valueForKey(QStringLiteral("amount"));
        // Only Decimal amounts are examined; an amount of any other type keeps its value and never
        // flips the direction. Example: isOutgoing false on a document with balance type -1 and an
        // amount of -50 becomes outgoing true, is then flipped to false, and the amount is stored
        // as 50.
        if (amount.metaType() == QMetaType::fromType<Decimal>() && amount.value<Decimal>().isNegative()) {
            outgoing = !outgoing;
            payment.setValueForKey(QVariant::fromValue(-amount.value<Decimal>()), QStringLiteral("amount"));
        }
        payment.setValueForKey(outgoing, QStringLiteral("isOutgoing"));
        return true;
    }, error);
    // If the enumeration fails, the base endEntityMapping is not called.
    return done && EntityMigrationPolicy::endEntityMapping(mapping, manager, error);
}
