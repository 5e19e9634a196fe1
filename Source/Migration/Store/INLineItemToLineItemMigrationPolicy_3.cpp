/*
 * Completes a migrated line item for model 3. It joins the item group named after its tax pair,
 * takes its rebate as discount rate, gets a unit for its unit text, and receives a price. The
 * price is the stored net price. When the line's document calculates with tax, the taxes of the
 * first rule of the group's tax group are added on top.
 */
#include "Migration/Store/INLineItemToLineItemMigrationPolicy_3.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Migration/Store/INMigrationManagedObjects_3.h"
#include "Model/Taxes/INTaxCalculator.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INLineItemToLineItemMigrationPolicy_3::createDestinationInstances(ManagedObject &source,
                                                                       const EntityMapping &mapping,
                                                                       MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *lineItem = INMigrationLookups::instanceOf(manager, mapping, source);
    if (!lineItem)
        return true;
    ManagedObjectContext &destination = manager.destinationContext();
    const QString groupName
        = INMigrationManagedObjects_3::nameForTaxPair(INMigrationManagedObjects_3::lineItemTaxPair(source));
    // Null when no group has the name. The line item then keeps no group, and no gross price can
    // be derived.
    ManagedObject *group
        = INMigrationLookups::lastObjectWithValue(destination, QStringLiteral("ItemGroup"), QStringLiteral("name"), groupName);
    if (group)
        lineItem->setValueForKey(group->toVariant(), QStringLiteral("itemGroup"));

    const QVariant netPrice = source.valueForKey(QStringLiteral("netPrice"));
    QVariant price = netPrice;
    const ManagedObject *entry = source.relatedObject(QStringLiteral("entry"));
    // The gross conversion needs a Decimal net price and a related document marked
    // calculatesWithTax. Otherwise the net value, even an unset one, is copied as it stands.
    if (netPrice.metaType() == QMetaType::fromType<Decimal>() && entry
        && entry->valueForKey(QStringLiteral("calculatesWithTax")).toBool()) {
        // A gross-priced document kept net prices: the price now carries the taxes of the line's rule.
        const ManagedObject *taxGroup = group ? group->relatedObject(QStringLiteral("taxGroup")) : nullptr;
        const QList<ManagedObject *> rules
            = taxGroup ? taxGroup->relatedObjects(QStringLiteral("taxRules")) : QList<ManagedObject *>();
        const Decimal net = netPrice.value<Decimal>();
        // Without a group, a tax group or a rule, the net price is kept even on a gross document.
        if (!rules.isEmpty()) {
            // For example, when the calculator yields 19 of tax on a net 100, the price becomes
            // 119. An empty result adds zero.
            const std::optional<Decimal> tax
                = INTaxCalculator::taxForNet(net, INMigrationLookups::taxTerms(*rules.first()), std::nullopt);
            price = QVariant::fromValue(net + tax.value_or(Decimal()));
        }
    }
    lineItem->setValueForKey(price, QStringLiteral("price"));
    lineItem->setValueForKey(source.valueForKey(QStringLiteral("rebate")), QStringLiteral("discountRate"));
    const QString unit = source.valueForKey(QStringLiteral("unit")).toString();
    // A null unit text leaves unit1 unset, unlike items, which get a unit for the empty text.
    if (!unit.isNull())
        lineItem->setValueForKey(INMigrationLookups::unitForText(destination, unit)->toVariant(), QStringLiteral("unit1"));
    return true;
}
