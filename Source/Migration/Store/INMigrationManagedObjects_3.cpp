/*
 * Derives tax pairs and item-group names from objects of the old model and registers the value
 * functions that the model-3 mapping expressions call by name. A tax pair is a list of Decimal
 * rates: the line item's or item's own tax first, then a second tax taken from documents. Pairs
 * travel through the registry as QVariant lists and are read back by dropping non-Decimal
 * elements. Registration runs once per process behind a once flag.
 */
#include "Migration/Store/INMigrationManagedObjects_3.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <mutex>

namespace INMigrationManagedObjects_3 {

namespace {

// A stored rate, or none when it is not set.
std::optional<Decimal> rate(const QVariant &value)
{
    // Anything that is not a Decimal, including an unset value, counts as no rate.
    if (value.metaType() != QMetaType::fromType<Decimal>())
        return std::nullopt;
    return value.value<Decimal>();
}

std::optional<Decimal> secondTaxOf(const ManagedObject &lineItem)
{
    // The second tax belongs to the line item's document, not to the line item.
    const ManagedObject *entry = lineItem.relatedObject(QStringLiteral("entry"));
    return entry ? rate(entry->valueForKey(QStringLiteral("secondTax"))) : std::nullopt;
}

QVariant pairToVariant(const TaxPair &pair)
{
    QVariantList list;
    // Each rate becomes one QVariant holding a Decimal, so pairFromVariant can read it back.
    for (const Decimal &value : pair)
        list.append(QVariant::fromValue(value));
    return list;
}

TaxPair pairFromVariant(const QVariant &value)
{
    TaxPair pair;
    // Elements that are not Decimal are dropped, so a list of 19 and a string gives a one-rate
    // pair.
    for (const QVariant &element : value.toList()) {
        if (const std::optional<Decimal> parsed = rate(element))
            pair.append(*parsed);
    }
    return pair;
}

} // namespace

TaxPair lineItemTaxPair(const ManagedObject &lineItem)
{
    // The order is tax first, then the second tax. When the tax is unset but the document has a
    // second tax, that second tax alone sits at index 0 and names the group "Group7".
    TaxPair pair;
    if (const std::optional<Decimal> tax = rate(lineItem.valueForKey(QStringLiteral("tax"))))
        pair.append(*tax);
    if (const std::optional<Decimal> second = secondTaxOf(lineItem))
        pair.append(*second);
    return pair;
}

TaxPair itemTaxPair(const ManagedObject &item)
{
    TaxPair pair;
    if (const std::optional<Decimal> tax = rate(item.valueForKey(QStringLiteral("tax"))))
        pair.append(*tax);
    // A majority vote over the item's line items. A tie, such as 2 with and 2 without, adds no
    // second tax.
    int withSecond = 0;
    int withoutSecond = 0;
    std::optional<Decimal> second;
    for (const ManagedObject *lineItem : item.relatedObjects(QStringLiteral("lineItems"))) {
        // Holds the second tax of the last such line item, so with differing second taxes the last
        // one seen wins.
        if (const std::optional<Decimal> found = secondTaxOf(*lineItem)) {
            ++withSecond;
            second = found;
        } else {
            ++withoutSecond;
        }
    }
    if (withSecond > withoutSecond && second)
        pair.append(*second);
    return pair;
}

QString nameForTaxPair(const TaxPair &pair, const QString &prefix)
{
    // The prefix is passed through localizedAppString, so the word depends on the app's string
    // tables.
    QString name = localizedAppString(prefix);
    if (!pair.isEmpty())
        name += pair.at(0).toString();
    if (pair.size() > 1)
        name += QLatin1Char('_') + pair.at(1).toString();
    return name;
}

QString stringByDeletingStringAfterBlank(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // "Invoice No" gives "Invoice"; a text without a blank comes back whole.
    return blank < 0 ? text : text.left(blank);
}

QString stringByDeletingStringBeforeBlank(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // "Invoice No" gives "No", " ab" gives "ab", and "ab " stays "ab " because its only blank is
    // the last character.
    return blank < 0 || blank == text.size() - 1 ? text : text.mid(blank + 1);
}

void registerValueFunctions()
{
    // call_once makes concurrent or repeated calls register the functions just once.
    static std::once_flag once;
    std::call_once(once, [] {
        // Operands are converted back to objects. A non-object operand gives null, and the
        // functions below then return null.
        auto object = [](const QVariant &operand) { return ManagedObject::fromVariant(operand); };
        PredicateFunctionRegistry::registerFunction(QStringLiteral("localeMigration_currencyCode"),
                                                    [object](const QVariant &operand) -> QVariant {
            const ManagedObject *source = object(operand);
            const QString identifier = source ? source->valueForKey(QStringLiteral("locale")).toString() : QString();
            // A source without a locale identifier, or a locale without a currency, yields null
            // rather than an empty code.
            if (identifier.isEmpty())
                return {};
            const QString code = Locale(identifier).currencyCode();
            return code.isEmpty() ? QVariant() : QVariant(code);
        });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("stringByDeletingStringAfterBlank"), [](const QVariant &operand) -> QVariant {
                // A null operand stays null instead of becoming an empty string.
                return operand.isNull() ? QVariant() : QVariant(stringByDeletingStringAfterBlank(operand.toString()));
            });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("stringByDeletingStringBeforeBlank"), [](const QVariant &operand) -> QVariant {
                return operand.isNull() ? QVariant() : QVariant(stringByDeletingStringBeforeBlank(operand.toString()));
            });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("_INMigrationManagedObjects_3_lineItem_taxPair"), [object](const QVariant &operand) {
                const ManagedObject *source = object(operand);
                return source ? pairToVariant(lineItemTaxPair(*source)) : QVariant();
            });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("_INMigrationManagedObjects_3_item_taxPair"), [object](const QVariant &operand) {
                const ManagedObject *source = object(operand);
                return source ? pairToVariant(itemTaxPair(*source)) : QVariant();
            });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("_INMigrationManagedObjects_3_lineItem_itemGroupName"), [object](const QVariant &operand) {
                const ManagedObject *source = object(operand);
                return source ? QVariant(nameForTaxPair(lineItemTaxPair(*source))) : QVariant();
            });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("_INMigrationManagedObjects_3_item_itemGroupName"), [object](const QVariant &operand) {
                const ManagedObject *source = object(operand);
                return source ? QVariant(nameForTaxPair(itemTaxPair(*source))) : QVariant();
            });
        PredicateFunctionRegistry::registerFunction(
            QStringLiteral("_INMigrationManagedObjects_3_itemGroupNameForTaxPair:"),
            [](const QVariant &operand) { return QVariant(nameForTaxPair(pairFromVariant(operand))); });
    });
}

} // namespace INMigrationManagedObjects_3
