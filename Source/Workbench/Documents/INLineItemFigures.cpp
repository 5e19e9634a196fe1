/*
 * Converts a line's figures between stored decimals and the text a field shows. text formats
 * quantities with a quantity formatter tied to the quantity's unit, prices with one shared price
 * formatter, and discount rates with a shared formatter of up to four fractional digits. read
 * parses the same keys back and refuses text that is no figure, giving a localized reason. The
 * units and item groups offered in pop-ups are fetched from the context in a fixed sort order. Tax
 * titles come from the document's rule for a group's tax group.
 */
#include "Workbench/Documents/INLineItemFigures.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Documents/INQuantityFormatter.h"

#include <memory>

namespace INLineItemFigures {

namespace {

constexpr int kRateFractionDigits = 4;

// This is a function-local static, built on first use and shared by every call.
const INPriceFormatter &priceFormatter()
{
    static const INPriceFormatter formatter;
    return formatter;
}

const DecimalFormatter &rateFormatter()
{
    // No fraction digits are required and at most four are shown: 10 shows as "10" and 12.5 as
    // "12.5".
    static const std::unique_ptr<DecimalFormatter> formatter = [] {
        auto made = std::make_unique<DecimalFormatter>();
        made->setMinimumFractionDigits(0);
        made->setMaximumFractionDigits(kRateFractionDigits);
        return made;
    }();
    return *formatter;
}

// The key of the unit a quantity is counted in.
QString unitKey(const QString &quantityKey)
{
    // Any key other than the two typed quantities, including the combined "quantity", is counted
    // in unit3.
    if (quantityKey == kQuantity1)
        return QStringLiteral("unit1");
    if (quantityKey == kQuantity2)
        return QStringLiteral("unit2");
    return QStringLiteral("unit3");
}

INQuantityFormatter quantityFormatter(const MOLineItem &lineItem, const QString &key)
{
    // The lambda captures the line by reference, so the formatter must be used while the caller's
    // line is alive, as text and read do. The const_cast hands the callback a mutable pointer.
    return INQuantityFormatter(unitKey(key), [&lineItem] { return const_cast<MOLineItem *>(&lineItem); });
}

template<class Entity> QList<Entity *> fetchAll(ManagedObjectContext &context, const QString &sortKey)
{
    QList<Entity *> all;
    // The fetch has no predicate, so it returns every object of the entity, sorted by sortKey.
    const FetchRequest request(QString::fromLatin1(Entity::kEntityName), {}, { SortDescriptor(sortKey) });
    for (ManagedObject *object : context.executeFetchRequest(request))
        if (auto *entity = dynamic_cast<Entity *>(object))
            all.append(entity);
    return all;
}

} // namespace

QString text(const MOLineItem &lineItem, const QString &key)
{
    // The combined "quantity" is shown here but cannot be read back: read accepts only the two
    // typed quantities.
    if (key == kQuantity1 || key == kQuantity2 || key == QStringLiteral("quantity")) {
        const std::optional<Decimal> quantity = key == kQuantity1 ? lineItem.quantity1()
            : key == kQuantity2                                  ? lineItem.quantity2()
                                                                 : lineItem.quantity();
        return quantityFormatter(lineItem, key).stringForObjectValue(DecimalAdditions::valueFromOptionalDecimal(quantity));
    }
    if (key == kPrice)
        return priceFormatter().stringForObjectValue(DecimalAdditions::valueFromOptionalDecimal(lineItem.price()));
    if (key == kDiscountRate) {
        const std::optional<Decimal> rate = lineItem.discountRate();
        // An unset rate gives empty text, not "0".
        return rate ? rateFormatter().toString(*rate) : QString();
    }
    return {};
}

bool read(const MOLineItem &lineItem, const QString &key, const QString &text, QVariant *value, QString *reason)
{
    if (key == kQuantity1 || key == kQuantity2)
        return quantityFormatter(lineItem, key).getObjectValue(value, text, reason);
    if (key == kPrice)
        return priceFormatter().getObjectValue(value, text, reason);
    // Any key without a parser returns false and leaves reason untouched.
    if (key != kDiscountRate)
        return false;
    // Spaces around the text and one trailing percent sign are dropped, so "15%" becomes "15".
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('%')))
        number.chop(1);
    // Empty text, or a bare "%", clears the rate: the value is a null QVariant and the read
    // succeeds.
    if (number.trimmed().isEmpty()) {
        *value = QVariant();
        return true;
    }
    bool ok = false;
    const Decimal rate = rateFormatter().fromString(number, &ok);
    // Both bounds are inclusive, so 0 and 100 pass while -1 or 100.5 is refused. The reason quotes
    // the trimmed text as the user typed it.
    if (!ok || rate < Decimal(0) || rate > Decimal(100)) {
        if (reason)
            *reason = localizedAppString(QStringLiteral("\"%1\" is not a discount: type a percentage from 0 to 100."))
                          .arg(text.trimmed());
        return false;
    }
    *value = DecimalAdditions::valueFromOptionalDecimal(rate);
    return true;
}

QList<MOUnit *> units(ManagedObjectContext &context)
{
    return fetchAll<MOUnit>(context, QStringLiteral("order"));
}

QList<MOItemGroup *> itemGroups(ManagedObjectContext &context)
{
    return fetchAll<MOItemGroup>(context, QStringLiteral("name"));
}

QString taxTitle(const MOItemGroup *group, const MOEntry *entry)
{
    // No group, no entry, or no rule for the group's tax group all give "Not Taxable".
    const MOTaxRule *rule = group && entry ? entry->taxRuleForTaxGroup(group->taxGroup()) : nullptr;
    return rule ? rule->buttonTitle() : localizedAppString(QStringLiteral("Not Taxable"));
}

QString itemGroupTitle(const MOItemGroup &group, const MOEntry *entry)
{
    // A group named "Services" for which the document has no rule reads "Services (Not Taxable)".
    return QStringLiteral("%1 (%2)").arg(group.name(), taxTitle(&group, entry));
}

} // namespace INLineItemFigures
