/*
 * Builds the tax structure of the new model before the tax mapping's instances are made. It first
 * reads three source parameters: the default tax's rate, the second tax's name and whether the
 * second tax is cumulative. It then scans the old Tax, LineItem and Item objects to collect rate
 * names and the distinct tax pairs, with line items' pairs listed before items' pairs. From these
 * it makes the "Taxable" and "Non Taxable" client groups. For each pair it makes a TaxGroup, a
 * TaxRule bound to "Taxable", and an ItemGroup, and it marks the default tax's groups.
 */
#include "Migration/Store/INTaxObjectsMigrationPolicy_3.h"

#include "Migration/Store/INMigrationManagedObjects_3.h"
#include "Migration/Store/INMigrationParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

#include <QHash>

using TaxPair = INMigrationManagedObjects_3::TaxPair;

namespace {

// The distinct pairs in the order first met.
void addPair(QList<TaxPair> &pairs, const TaxPair &pair)
{
    // A linear search over pairs compared by value keeps each pair once, in the order first met.
    if (!pairs.contains(pair))
        pairs.append(pair);
}

} // namespace

bool INTaxObjectsMigrationPolicy_3::beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                       Error *error)
{
    if (!EntityMigrationPolicy::beginEntityMapping(mapping, manager, error))
        return false;

    // defaultRate stays empty when there is no INDefaultTax object or its value is not a Decimal,
    // and then no default tax or item group is set.
    std::optional<Decimal> defaultRate;
    if (const ManagedObject *defaultTax
        = INMigrationParameters::objectValue(manager.sourceContext(), QStringLiteral("INDefaultTax"))) {
        const QVariant value = defaultTax->valueForKey(QStringLiteral("value"));
        if (value.metaType() == QMetaType::fromType<Decimal>())
            defaultRate = value.value<Decimal>();
    }
    const QVariant secondTaxName = INMigrationParameters::value(manager.sourceContext(), QStringLiteral("INSecondTaxName"));
    const bool cumulative
        = INMigrationParameters::value(manager.sourceContext(), QStringLiteral("INCalculatesCumulativeSecondTax")).toBool();

    // The name of each rate; of two taxes with one rate the one read last names it.
    QHash<Decimal, QString> rateNames;
    QList<TaxPair> pairs;
    // The scans are chained with &&, so the first one that fails skips the rest. It returns false
    // with its error before anything is inserted into the destination.
    const bool read
        = manager.enumerateSourceObjects(QStringLiteral("Tax"), [&](ManagedObject &tax, Error *) {
              const QVariant value = tax.valueForKey(QStringLiteral("value"));
              // A value that is not a Decimal reads as a default Decimal, so all such taxes share
              // one key in rateNames.
              const Decimal rate = value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>() : Decimal();
              rateNames.insert(rate, tax.valueForKey(QStringLiteral("name")).toString());
              return true;
          }, error)
        && manager.enumerateSourceObjects(QStringLiteral("LineItem"), [&](ManagedObject &lineItem, Error *) {
               addPair(pairs, INMigrationManagedObjects_3::lineItemTaxPair(lineItem));
               return true;
           }, error)
        // Items are taxed by their own pair too: an item never sold, or sold only under another pair, keeps
        // its tax.
        && manager.enumerateSourceObjects(QStringLiteral("Item"), [&](ManagedObject &item, Error *) {
               addPair(pairs, INMigrationManagedObjects_3::itemTaxPair(item));
               return true;
           }, error);
    if (!read)
        return false;

    ManagedObjectContext &destination = manager.destinationContext();
    // "Taxable" becomes INDefaultClientGroup and is the only group that rules are made for. "Non
    // Taxable" only gets an ID.
    ManagedObject *taxable = destination.insertNewObject(QStringLiteral("ClientGroup"));
    taxable->setValueForKey(localizedAppString(QStringLiteral("Taxable")), QStringLiteral("name"));
    ManagedObject *nonTaxable = destination.insertNewObject(QStringLiteral("ClientGroup"));
    nonTaxable->setValueForKey(localizedAppString(QStringLiteral("Non Taxable")), QStringLiteral("name"));
    INMigrationParameters::setValue(destination, taxable->toVariant(), QStringLiteral("INDefaultClientGroup"));
    INMigrationParameters::obtainUniqueID(*nonTaxable);

    bool defaultIsSingle = false;
    for (int n = 0; n < pairs.size(); ++n) {
        const TaxPair &pair = pairs.at(n);
        ManagedObject *taxGroup = destination.insertNewObject(QStringLiteral("TaxGroup"));
        ManagedObject *rule = destination.insertNewObject(QStringLiteral("TaxRule"));
        rule->setValueForKey(taxable->toVariant(), QStringLiteral("clientGroup"));
        rule->setValueForKey(taxGroup->toVariant(), QStringLiteral("taxGroup"));
        // All three modes start at -1. Only the taxes the pair has overwrite theirs below, and
        // tax3Mode keeps -1 for every rule.
        for (const char *mode : { "tax1Mode", "tax2Mode", "tax3Mode" })
            rule->setValueForKey(-1, QString::fromLatin1(mode));
        if (!pair.isEmpty()) {
            rule->setValueForKey(QVariant::fromValue(pair.at(0)), QStringLiteral("tax1Rate"));
            // A rate that no old Tax object had leaves tax1Name unset.
            if (rateNames.contains(pair.at(0)))
                rule->setValueForKey(rateNames.value(pair.at(0)), QStringLiteral("tax1Name"));
            rule->setValueForKey(0, QStringLiteral("tax1Mode"));
        }
        if (pair.size() > 1) {
            rule->setValueForKey(QVariant::fromValue(pair.at(1)), QStringLiteral("tax2Rate"));
            // A valid, non-null INSecondTaxName names every second tax. Otherwise the name comes
            // from the rate's tax, or is empty if no tax had that rate.
            const QString name = secondTaxName.isValid() && !secondTaxName.isNull() ? secondTaxName.toString()
                                                                                    : rateNames.value(pair.at(1));
            rule->setValueForKey(name, QStringLiteral("tax2Name"));
            rule->setValueForKey(cumulative ? 1 : 0, QStringLiteral("tax2Mode"));
        }
        taxGroup->setValueForKey(INMigrationManagedObjects_3::nameForTaxPair(pair, QStringLiteral("Tax")),
                                 QStringLiteral("name"));
        // The short name is "0" followed by the pair's index: the third pair gives "02" and the
        // eleventh gives "010".
        taxGroup->setValueForKey(QStringLiteral("0%1").arg(n), QStringLiteral("shortName"));
        ManagedObject *itemGroup = destination.insertNewObject(QStringLiteral("ItemGroup"));
        itemGroup->setValueForKey(taxGroup->toVariant(), QStringLiteral("taxGroup"));
        itemGroup->setValueForKey(INMigrationManagedObjects_3::nameForTaxPair(pair), QStringLiteral("name"));
        for (ManagedObject *object : { taxGroup, rule, itemGroup })
            INMigrationParameters::obtainUniqueID(*object);
        // The default tax's own group, rather than one that adds a second tax to it.
        if (defaultRate && !pair.isEmpty() && pair.at(0) == *defaultRate && !defaultIsSingle) {
            INMigrationParameters::setValue(destination, taxGroup->toVariant(), QStringLiteral("INDefaultTaxGroup"));
            INMigrationParameters::setValue(destination, itemGroup->toVariant(), QStringLiteral("INDefaultItemGroup"));
            defaultIsSingle = pair.size() == 1;
        }
    }
    // With no pairs found, only the two client groups are made, and the mapping still succeeds.
    return true;
}
