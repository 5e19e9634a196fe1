/*
 * Shared look-ups for the store migration policies, all working on the destination context or the
 * migration manager. Attribute matches return the last hit, except currencies, which return the
 * first. unitForText creates a Unit when none is found, so it returns an object for any text.
 * taxTerms turns a TaxRule's numbered mode and rate attributes into calculator terms.
 */
#include "Migration/Store/INMigrationLookups.h"

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

namespace INMigrationLookups {

ManagedObject *instanceOf(MigrationManager &manager, const EntityMapping &mapping, const ManagedObject &source)
{
    const QList<ManagedObject *> instances = manager.destinationInstances(mapping.name, source);
    // When a mapping made several instances from one source, the last one is used.
    return instances.isEmpty() ? nullptr : instances.last();
}

ManagedObject *lastObjectWithValue(ManagedObjectContext &context, const QString &entity, const QString &key,
                                   const QVariant &value)
{
    const QList<ManagedObject *> matches
        = context.executeFetchRequest(FetchRequest(entity, Predicate::parse(QStringLiteral("%K == %@"), { key, value })));
    return matches.isEmpty() ? nullptr : matches.last();
}

ManagedObject *currencyForCode(ManagedObjectContext &context, const QString &code)
{
    // An empty code returns null without fetching.
    if (code.isEmpty())
        return nullptr;
    const QList<ManagedObject *> matches = context.executeFetchRequest(
        FetchRequest(QStringLiteral("Currency"), Predicate::parse(QStringLiteral("code == %@"), { code })));
    // Unlike the other look-ups, the first match is taken.
    return matches.isEmpty() ? nullptr : matches.first();
}

ManagedObject *unitForText(ManagedObjectContext &context, const QString &text)
{
    // An existing unit with that display string is reused, so repeated texts share one unit.
    if (ManagedObject *unit = lastObjectWithValue(context, QStringLiteral("Unit"), QStringLiteral("displayString"), text))
        return unit;
    ManagedObject *unit = context.insertNewObject(QStringLiteral("Unit"));
    unit->setValueForKey(text, QStringLiteral("displayString"));
    unit->setValueForKey(text, QStringLiteral("plural"));
    unit->setValueForKey(0, QStringLiteral("type"));
    unit->setValueForKey(0, QStringLiteral("minScale"));
    unit->setValueForKey(7, QStringLiteral("maxScale"));
    unit->setValueForKey(QStringLiteral("<t><quantity/> <unit/></t>"), QStringLiteral("format"));
    // The count is taken after the insert. Minus one, it puts the new unit after the existing
    // ones: three existing units give it order 3.
    const qsizetype units = context.countForFetchRequest(FetchRequest(QStringLiteral("Unit")));
    unit->setValueForKey(int(units - 1), QStringLiteral("order"));
    return unit;
}

INTaxCalculator::Terms taxTerms(const ManagedObject &taxRule)
{
    INTaxCalculator::Terms terms;
    // One mode and one rate per tax slot, read from "tax1Mode"/"tax1Rate" up to the slot count.
    for (int index = 0; index < INTaxCalculator::kTaxCount; ++index) {
        const QString number = QString::number(index + 1);
        const QVariant mode = taxRule.valueForKey(QStringLiteral("tax%1Mode").arg(number));
        // An unset mode marks the slot as unused.
        terms.modes[std::size_t(index)] = mode.isValid() ? mode.toInt() : INTaxCalculator::kNotUsed;
        const QVariant rate = taxRule.valueForKey(QStringLiteral("tax%1Rate").arg(number));
        // A rate is kept only for a used slot holding a Decimal; any other slot keeps the default
        // rate of Terms.
        if (terms.modes[std::size_t(index)] != INTaxCalculator::kNotUsed && rate.metaType() == QMetaType::fromType<Decimal>())
            terms.rates[std::size_t(index)] = rate.value<Decimal>();
    }
    return terms;
}

} // namespace INMigrationLookups
