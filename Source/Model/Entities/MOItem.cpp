/*
 * Each attribute and relationship is read and written under its key through the base class's
 * generic value storage. On top of these, the net price becomes a gross price through the tax rule
 * of the item group's tax group for a client group, and a gross is turned back into a net. Stock
 * on hand is the sum of stock movements less the quantity sold, both read as sums the context
 * keeps for each item; lines with two quantities are added through a separate fetch. computedKeys
 * ties every derived value to the keys it is built from, so that a change to a price, a tax rule,
 * a line or a stock movement refreshes the values that depend on it.
 */
#include "Model/Entities/MOItem.h"

#include "Additions/ColorLabel.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Derived/INKeptStock.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Links/INMultiplierProxy.h"
#include "Model/Quantities/StockQuantities.h"
#include "Model/Support/DeletionRefusal.h"
#include "Model/Taxes/INTaxCalculator.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

QString MOItem::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOItem::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOItem::counterValue() const
{
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOItem::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

QString MOItem::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOItem::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

QString MOItem::desc() const
{
    return stringValue(QStringLiteral("desc"));
}

void MOItem::setDesc(const QString &value)
{
    setStringValue(value, QStringLiteral("desc"));
}

QString MOItem::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOItem::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

std::optional<Decimal> MOItem::price() const
{
    return optionalDecimalValue(QStringLiteral("price"));
}

void MOItem::setPrice(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("price"));
}

std::optional<Decimal> MOItem::costPrice() const
{
    return optionalDecimalValue(QStringLiteral("costPrice"));
}

void MOItem::setCostPrice(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("costPrice"));
}

int MOItem::labelColorIndex() const
{
    return intValue(QStringLiteral("labelColorIndex"));
}

void MOItem::setLabelColorIndex(int value)
{
    setIntValue(value, QStringLiteral("labelColorIndex"));
}

MOCategory *MOItem::category() const
{
    return relatedObject<MOCategory>(QStringLiteral("category"));
}

void MOItem::setCategory(MOCategory *object)
{
    setRelatedObject(object, QStringLiteral("category"));
}

MOUnit *MOItem::unit() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit"));
}

void MOItem::setUnit(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit"));
}

MOItemGroup *MOItem::itemGroup() const
{
    return relatedObject<MOItemGroup>(QStringLiteral("itemGroup"));
}

void MOItem::setItemGroup(MOItemGroup *object)
{
    setRelatedObject(object, QStringLiteral("itemGroup"));
}

MOCurrency *MOItem::currency() const
{
    return relatedObject<MOCurrency>(QStringLiteral("currency"));
}

void MOItem::setCurrency(MOCurrency *object)
{
    setRelatedObject(object, QStringLiteral("currency"));
}

QList<MOPriceRule *> MOItem::priceRules() const
{
    return relatedObjects<MOPriceRule>(QStringLiteral("priceRules"));
}

void MOItem::addToPriceRules(MOPriceRule *object)
{
    addObject(QStringLiteral("priceRules"), object);
}

void MOItem::removeFromPriceRules(MOPriceRule *object)
{
    removeObject(QStringLiteral("priceRules"), object);
}

QList<MOStock *> MOItem::stocks() const
{
    return relatedObjects<MOStock>(QStringLiteral("stocks"));
}

void MOItem::addToStocks(MOStock *object)
{
    addObject(QStringLiteral("stocks"), object);
}

void MOItem::removeFromStocks(MOStock *object)
{
    removeObject(QStringLiteral("stocks"), object);
}

QList<MOLineItem *> MOItem::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOItem::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOItem::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}

// --- Rules --------------------------------------------------------------------------------------------

bool MOItem::canDelete(Error *error) const
{
    // Only document lines block deletion; stock movements and price rules attached to the item do
    // not stop it here.
    if (!lineItems().isEmpty())
        return DeletionRefusal::refuse(error, "This item is being used by other documents");
    return true;
}

namespace {

// The rule of the item group's tax group for the client group (made when the pair has none).
const MOTaxRule *ruleFor(const MOItem &item, MOClientGroup *clientGroup)
{
    // A missing item group or a missing tax group both give a null rule, which is passed on to the
    // tax calculator unchanged.
    const MOItemGroup *group = item.itemGroup();
    const MOTaxGroup *taxGroup = group ? group->taxGroup() : nullptr;
    return taxGroup ? taxGroup->taxRuleForClientGroup(clientGroup) : nullptr;
}

MOClientGroup *defaultClientGroup(const MOItem &item)
{
    ManagedObjectContext *context = item.managedObjectContext();
    // An item not in a context has no default client group, so the gross is computed with a null
    // client group.
    return context ? MOClientGroup::defaultClientGroupInManagedObjectContext(*context) : nullptr;
}

Decimal orZero(const std::optional<Decimal> &value)
{
    // A missing price counts as 0 in the stock valuations. For example, 12 in stock with no cost
    // price is valued at 0 rather than at nothing.
    return value.value_or(Decimal());
}

} // namespace

std::optional<Decimal> MOItem::grossForClientGroup(MOClientGroup *clientGroup) const
{
    const std::optional<Decimal> net = price();
    // Without a net price there is nothing to tax, so the gross is none as well.
    if (!net)
        return std::nullopt;
    // Exact: a document that takes this gross as its line price multiplies it first and rounds once at
    // the end; formatting rounds only what is shown.
    return *net + *INTaxCalculator::taxForNet(net, ruleFor(*this, clientGroup), std::nullopt);
}

void MOItem::setGrossForClientGroup(const std::optional<Decimal> &gross, MOClientGroup *clientGroup)
{
    // The gross is converted back to a net under the same rule, and only the net is stored; the
    // gross is never kept.
    setPrice(INTaxCalculator::netForGross(gross, ruleFor(*this, clientGroup)));
}

std::optional<Decimal> MOItem::grossPrice() const
{
    // Both the getter and the setter use the context's default client group, which is looked up
    // again on every call.
    return grossForClientGroup(defaultClientGroup(*this));
}

void MOItem::setGrossPrice(const std::optional<Decimal> &gross)
{
    setGrossForClientGroup(gross, defaultClientGroup(*this));
}

QString MOItem::labelColorName() const
{
    return ColorLabel::nameForIndex(labelColorIndex());
}

void MOItem::setLabelColorName(const QString &name)
{
    // An unknown name has no index and stores 0.
    setLabelColorIndex(ColorLabel::indexForName(name).value_or(0));
}

std::unique_ptr<DecimalFormatter> MOItem::numberFormatter() const
{
    // The currency's own formatter is used when the item has a currency; otherwise the base
    // entity's formatter is used.
    std::unique_ptr<DecimalFormatter> formatter
        = currency() ? currency()->numberFormatter() : MOAttributedEntity::numberFormatter();
    // The ten fraction digits are applied only when a formatter was returned.
    if (formatter)
        formatter->setMaximumFractionDigits(10);
    return formatter;
}

QList<MOPriceRule *> MOItem::orderedPriceRules() const
{
    QList<MOPriceRule *> rules = priceRules();
    // The sort is stable, so rules with the same order keep the order in which they were fetched.
    // For example, orders 2, 1a, 1b come out as 1a, 1b, 2.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const MOPriceRule *a, const MOPriceRule *b) { return a->order() < b->order(); });
    return rules;
}

namespace {

using StockQuantities::kOneQuantity;
using StockQuantities::kSoldLines;
using StockQuantities::kTwoQuantities;

// A sum over the item's objects of an entity that the store keeps for each item and adds up exactly,
// pending changes included: an item of a database kept for years has thousands of lines and bookings,
// and a document finalised asks for each of its items.
Decimal keptSum(const MOItem &item, const FetchRequest &request, const QString &sum)
{
    ManagedObjectContext *context = item.managedObjectContext();
    // An item outside a context sums to 0.
    if (!context)
        return Decimal();
    return DecimalAdditions::decimalFromValue(
        context->keptSumForFetchRequest(request, QStringLiteral("item"), const_cast<MOItem *>(&item), sum));
}

// The requests of those sums, made once: a list filtered by stock asks them of every item, and the
// context keeps each one's plan while its predicate is the same.
const FetchRequest &stockRequest()
{
    // The function-local static is built on the first call only and then shared by every item.
    static const FetchRequest request(QString::fromLatin1(MOStock::kEntityName));
    return request;
}

// The lines sold in one quantity, or in two (`twoQuantities`).
const FetchRequest &soldLinesRequest(bool twoQuantities)
{
    // Both predicates are parsed once, on the first call. Each one joins the sold-lines condition
    // with either the one-quantity or the two-quantity condition.
    static const FetchRequest one(QString::fromLatin1(MOLineItem::kEntityName),
                                  Predicate::parse(kSoldLines + kOneQuantity));
    static const FetchRequest two(QString::fromLatin1(MOLineItem::kEntityName),
                                  Predicate::parse(kSoldLines + kTwoQuantities));
    return twoQuantities ? two : one;
}

} // namespace

Decimal MOItem::sumOfStock() const
{
    return keptSum(*this, stockRequest(), QStringLiteral("@sum.quantity"));
}

Decimal MOItem::sumOfSoldItems() const
{
    // Every line of a sent document whose type takes goods out of stock counts, priced or not: what left
    // the stock does not depend on what was charged for it. A line's quantity is its first quantity, times
    // the second where it uses one.
    Decimal sold = keptSum(*this, soldLinesRequest(false), QStringLiteral("@sum.quantity1"));
    // First the one-quantity lines are summed by their first quantity. For example, lines of 3 and
    // 5 give 8.
    ManagedObjectContext *context = managedObjectContext();
    // Lines with two quantities are few (their count is kept too, so most items read none); they are
    // multiplied here.
    if (!context || keptSum(*this, soldLinesRequest(true), QStringLiteral("@sum.usesSecondQuantity")) == Decimal())
        return sold;
    // Unlike the kept sums, a plain fetch is not scoped to the item, so "item == %@" is added. The
    // item itself is passed as the argument through toVariant, which needs a non-const object.
    const FetchRequest twofold(QString::fromLatin1(MOLineItem::kEntityName),
                               Predicate::parse(QStringLiteral("item == %@ AND ") + kSoldLines + kTwoQuantities,
                                                { const_cast<MOItem *>(this)->toVariant() }));
    for (ManagedObject *object : context->executeFetchRequest(twofold)) {
        const auto *line = dynamic_cast<const MOLineItem *>(object);
        // Objects that are not lines, and lines without a combined quantity, add nothing. For
        // example, a line of 2 × 4 adds its combined quantity to the earlier 8.
        if (const std::optional<Decimal> quantity = line ? line->combinedQuantity() : std::nullopt)
            sold += *quantity;
    }
    return sold;
}

Decimal MOItem::sumOfAvailableItemsInStock() const
{
    // The result can be negative when more has been sold than booked into stock. For example, a
    // stock of 10 with 12 sold leaves -2.
    return sumOfStock() - sumOfSoldItems();
}

std::optional<Decimal> MOItem::keptStockLeft() const
{
    const QVariant value = primitiveValue(QStringLiteral("keptStockLeft"));
    // An unset primitive value reads as none rather than 0.
    return value.isValid() ? std::optional<Decimal>(value.value<Decimal>()) : std::nullopt;
}

void MOItem::keepStockLeft(const std::optional<Decimal> &value)
{
    // A kept figure: the primitive setter keeps it out of undo and change reports.
    if (keptStockLeft() != value)
        setPrimitiveValue(value ? QVariant::fromValue(*value) : QVariant(), QStringLiteral("keptStockLeft"));
    // keepValues is called on every call, whether or not the value changed.
    if (ManagedObjectContext *context = managedObjectContext())
        context->keepValues(this);
}

std::optional<QSet<qint64>> MOItem::rowsUnsavedChangesReach(ManagedObjectContext &context) const
{
    // Only the context is consulted; the item's own values play no part in the answer.
    return INKeptStock::storedItemsReached(context);
}

Decimal MOItem::totalPriceOfAvailableItemsInStock() const
{
    // The available quantity times the net price. For example, 5 left at 20 gives 100.
    return sumOfAvailableItemsInStock() * orZero(price());
}

Decimal MOItem::totalCostPriceOfAvailableItemsInStock() const
{
    return sumOfAvailableItemsInStock() * orZero(costPrice());
}

Decimal MOItem::totalGrossPriceOfAvailableItemsInStock() const
{
    // The gross price here is the one for the default client group, so it takes that group's tax
    // rule.
    return sumOfAvailableItemsInStock() * orZero(grossPrice());
}

KeyValueCoding *MOItem::available() const
{
    // The proxy multiplies the amounts read through it by the current available quantity.
    return proxyWithMultiplier(sumOfAvailableItemsInStock());
}

KeyValueCoding *MOItem::native() const
{
    // An item without a currency passes none to reciprocalOfRate.
    const MOCurrency *money = currency();
    return proxyWithMultiplier(
        INMultiplierProxy::reciprocalOfRate(money ? std::optional<Decimal>(money->exchange()) : std::nullopt));
}

const INComputedKeyTable *MOItem::computedKeys() const
{
    // The table is built once by the lambda that is called right away and is then shared by every
    // item.
    static const INComputedKeyTable table = [] {
        // These are the keys the gross depends on: the net, the tax group, the currency's
        // rounding, and each of the three tax modes and rates of the group's rules.
        const QStringList grossInputs {
            QStringLiteral("price"),
            QStringLiteral("itemGroup.taxGroup"),
            QStringLiteral("currency.rounding"),
            QStringLiteral("itemGroup.taxGroup.taxRules.tax1Mode"),
            QStringLiteral("itemGroup.taxGroup.taxRules.tax2Mode"),
            QStringLiteral("itemGroup.taxGroup.taxRules.tax3Mode"),
            QStringLiteral("itemGroup.taxGroup.taxRules.tax1Rate"),
            QStringLiteral("itemGroup.taxGroup.taxRules.tax2Rate"),
            QStringLiteral("itemGroup.taxGroup.taxRules.tax3Rate"),
        };
        // A line's quantities, the send date of its document and the stock modifier of its type
        // all decide whether and how much it counts as sold.
        const QStringList soldInputs {
            QStringLiteral("lineItems.quantity1"),
            QStringLiteral("lineItems.quantity2"),
            QStringLiteral("lineItems.usesSecondQuantity"),
            QStringLiteral("lineItems.entry.sentDate"),
            QStringLiteral("lineItems.entry.entryType.stockModifier"),
        };
        const QString available = QStringLiteral("sumOfAvailableItemsInStock");
        INComputedKeyTable keys;
        // grossPrice is registered with its setter, so setting it through the table stores a net
        // price.
        keys.add(QStringLiteral("grossPrice"), &MOItem::grossPrice, grossInputs, &MOItem::setGrossPrice);
        // The formatted prices also change with the currency's locale and rounding.
        for (const QString &price : { QStringLiteral("price"), QStringLiteral("grossPrice") }) {
            // The key name is captured by value so that each lambda formats its own price.
            keys.add(price + kCurrencySuffix, [price](const MOBase &item) { return item.valueAsCurrency(price); },
                     { price, QStringLiteral("currency.locale"), QStringLiteral("currency.rounding") });
        }
        // sumOfStock and sumOfSoldItems feed sumOfAvailableItemsInStock, which in turn feeds the
        // three totals and "available". A changed stock movement or line therefore reaches all of
        // them through this chain.
        keys.add(QStringLiteral("labelColorName"), &MOItem::labelColorName, { QStringLiteral("labelColorIndex") },
                 &MOItem::setLabelColorName)
            .add(QStringLiteral("orderedPriceRules"), &MOItem::orderedPriceRules,
                 { QStringLiteral("priceRules"), QStringLiteral("priceRules.order") })
            .add(QStringLiteral("sumOfStock"), &MOItem::sumOfStock, { QStringLiteral("stocks.quantity") })
            .add(QStringLiteral("sumOfSoldItems"), &MOItem::sumOfSoldItems, soldInputs)
            .add(available, &MOItem::sumOfAvailableItemsInStock,
                 { QStringLiteral("sumOfStock"), QStringLiteral("sumOfSoldItems") })
            .add(QStringLiteral("totalPriceOfAvailableItemsInStock"), &MOItem::totalPriceOfAvailableItemsInStock,
                 { available, QStringLiteral("price") })
            .add(QStringLiteral("totalCostPriceOfAvailableItemsInStock"),
                 &MOItem::totalCostPriceOfAvailableItemsInStock, { available, QStringLiteral("costPrice") })
            .add(QStringLiteral("totalGrossPriceOfAvailableItemsInStock"),
                 &MOItem::totalGrossPriceOfAvailableItemsInStock, { available, QStringLiteral("grossPrice") })
            .add(QStringLiteral("available"), &MOItem::available, { available })
            .add(QStringLiteral("native"), &MOItem::native, { QStringLiteral("currency.exchange") });
        return keys;
    }();
    // The address stays valid for the life of the program because the table is static.
    return &table;
}
