/*
 * Represents one line of a document or template: stored attributes are read and written by key,
 * and derived values are built from them in a chain from quantity through subtotal, discount and
 * rounded total to the share of the document discount and the tax. The price, both quantities, the
 * discount rate and the order are written through setValueRefreshingSubtotals, which records an
 * undo action and makes every Subtotal line of the document announce a change of
 * sumOfPreviousTotals. setOrders renumbers many lines as one undo step and refreshes each
 * document's subtotals once. computedKeys builds one static table of the derived keys with the key
 * paths each is computed from, and willSave deletes a line flagged for it that is detached at save
 * time.
 */
#include "Model/Entities/MOLineItem.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOTemplate.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Entities/SubtotalRefreshHold.h"
#include "Model/ModelLog.h"
#include "Model/Quantities/StockQuantities.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Undo/UndoManager.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// A rate of 100 % takes the whole amount.
const Decimal kFullRate(100);

// Used by quantityTimes: a missing unit amount counts like zero, so the result is zero rather than
// missing.
bool isZeroOrMissing(const std::optional<Decimal> &value)
{
    return !value || value->isZero();
}

// A quantity written through units: the quantity, the units and what of a unit shapes the text.
QStringList quantityTextInputs(const QString &quantity, const QStringList &units)
{
    // For example, ("quantity1", {"unit1"}) gives eight paths: "quantity1", "unit1", then
    // "unit1.format" through "unit1.maxScale".
    QStringList inputs { quantity };
    for (const QString &unit : units) {
        inputs << unit;
        for (const char *key : { "format", "displayString", "plural", "type", "minScale", "maxScale" })
            inputs << unit + QLatin1Char('.') + QLatin1String(key);
    }
    return inputs;
}

} // namespace

// The values of the stored "type" attribute; comparisons with them are exact and case-sensitive.
const QString MOLineItem::kItem = QStringLiteral("Item");
const QString MOLineItem::kNote = QStringLiteral("Note");
const QString MOLineItem::kTitle = QStringLiteral("Title");
const QString MOLineItem::kSubtotal = QStringLiteral("Subtotal");
const QString MOLineItem::kPagebreak = QStringLiteral("Pagebreak");
const QString MOLineItem::kAdditionalCost = QStringLiteral("AdditionalCost");

// True only for one of the six type constants above; any other string, the empty one included, is
// refused.
bool MOLineItem::isValidLineItemType(const QString &type)
{
    return type == kItem || type == kNote || type == kTitle || type == kSubtotal || type == kPagebreak
        || type == kAdditionalCost;
}

// Takes the list by value and returns it reordered. The sort is stable, so lines with equal orders
// keep their input order: lines A, B, C with orders 2, 1, 2 come back as B, A, C.
QList<MOLineItem *> MOLineItem::sortedByOrder(QList<MOLineItem *> lines)
{
    // Each order read once, not twice per comparison: reading a value goes through key-value coding.
    std::vector<std::pair<int, MOLineItem *>> ordered;
    ordered.reserve(std::size_t(lines.size()));
    for (MOLineItem *line : std::as_const(lines))
        ordered.emplace_back(line->order(), line);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each slot is overwritten with the sorted pointer; the list keeps its length, and no line is
    // added or lost.
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i] = ordered[std::size_t(i)].second;
    return lines;
}

QString MOLineItem::type() const
{
    return stringValue(QStringLiteral("type"));
}

void MOLineItem::setType(const QString &value)
{
    setStringValue(value, QStringLiteral("type"));
}

int MOLineItem::order() const
{
    return intValue(QStringLiteral("order"));
}

void MOLineItem::setOrder(int value)
{
    // Order is stored as a 64-bit integer. The undo action calls setOrder with the previous value,
    // so undoing it also goes through the refreshing setter.
    setValueRefreshingSubtotals(qint64(value), QStringLiteral("order"), [](MOBase &line, const QVariant &previous) {
        static_cast<MOLineItem &>(line).setOrder(previous.toInt());
    });
}

// Renumbers many lines as one undo step. Each new order is written as a primitive value between
// change announcements, so no per-line undo action is recorded and no per-line subtotal refresh
// runs; subtotals are refreshed once per document afterwards.
void MOLineItem::setOrders(const QList<MOLineItem *> &lines, const QList<int> &orders)
{
    // Precondition: orders[i] is the new order of lines[i].
    AMBREL_ASSERT(lines.size() == orders.size(), "one order for each line");
    if (lines.isEmpty())
        return;
    // The first line's context and undo manager serve all the lines.
    ManagedObjectContext *context = lines.first()->managedObjectContext();
    UndoManager *undoManager = context ? context->undoManager() : nullptr;
    // Pending changes are processed before undo registration is turned off and again before it is
    // turned back on, so that the writes in between are processed while no undo is recorded.
    if (context)
        context->processPendingChanges();
    if (undoManager)
        undoManager->disableUndoRegistration();
    const QString key = QStringLiteral("order");
    QList<int> previous;
    previous.reserve(lines.size());
    QList<MOLineItem *> oneLinePerDocument;
    QSet<const MOEntry *> documents;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        MOLineItem *line = lines.at(index);
        // The previous order is taken before the write; the undo step restores these values.
        previous.append(line->order());
        // Observers of "order" still learn of each change even though the setter is bypassed.
        line->willChangeValueForKey(key);
        line->setPrimitiveValue(qint64(orders.at(index)), key);
        line->didChangeValueForKey(key);
        const MOEntry *document = line->entry();
        // invalidateTotalPricesOfSubtotals walks the whole document of the line it is called on,
        // so one line per document is enough: five lines spread over two documents give two
        // refresh passes.
        if (document && !documents.contains(document)) {
            documents.insert(document);
            oneLinePerDocument.append(line);
        }
    }
    for (MOLineItem *line : std::as_const(oneLinePerDocument))
        line->invalidateTotalPricesOfSubtotals();
    if (context)
        context->processPendingChanges();
    if (undoManager) {
        undoManager->enableUndoRegistration();
        // The step holds the lines, so that releasing unused objects keeps them while it stands.
        std::vector<ManagedObjectHold> held(lines.cbegin(), lines.cend());
        // Undo runs setOrders again with the saved orders, taking the same batch path in reverse;
        // it is registered against the first line.
        undoManager->registerUndo(lines.first(), [lines, previous, held = std::move(held)] { setOrders(lines, previous); });
    }
}

QString MOLineItem::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOLineItem::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

QString MOLineItem::desc() const
{
    return stringValue(QStringLiteral("desc"));
}

void MOLineItem::setDesc(const QString &value)
{
    setStringValue(value, QStringLiteral("desc"));
}

QString MOLineItem::itemNr() const
{
    return stringValue(QStringLiteral("itemNr"));
}

void MOLineItem::setItemNr(const QString &value)
{
    setStringValue(value, QStringLiteral("itemNr"));
}

std::optional<Decimal> MOLineItem::price() const
{
    return optionalDecimalValue(QStringLiteral("price"));
}

void MOLineItem::setPrice(const std::optional<Decimal> &value)
{
    setValueRefreshingSubtotals(DecimalAdditions::valueFromOptionalDecimal(value),
                                QStringLiteral("price"), [](MOBase &line, const QVariant &previous) {
                                    static_cast<MOLineItem &>(line).setPrice(DecimalAdditions::optionalDecimalFromValue(previous));
                                });
}

std::optional<Decimal> MOLineItem::costPrice() const
{
    return optionalDecimalValue(QStringLiteral("costPrice"));
}

void MOLineItem::setCostPrice(const std::optional<Decimal> &value)
{
    // The cost price feeds only cost, never total, so it is written without refreshing subtotals.
    setDecimalValue(value, QStringLiteral("costPrice"));
}

std::optional<Decimal> MOLineItem::quantity1() const
{
    return optionalDecimalValue(QStringLiteral("quantity1"));
}

void MOLineItem::setQuantity1(const std::optional<Decimal> &value)
{
    setValueRefreshingSubtotals(DecimalAdditions::valueFromOptionalDecimal(value),
                                QStringLiteral("quantity1"), [](MOBase &line, const QVariant &previous) {
                                    static_cast<MOLineItem &>(line).setQuantity1(DecimalAdditions::optionalDecimalFromValue(previous));
                                });
}

std::optional<Decimal> MOLineItem::quantity2() const
{
    return optionalDecimalValue(QStringLiteral("quantity2"));
}

void MOLineItem::setQuantity2(const std::optional<Decimal> &value)
{
    setValueRefreshingSubtotals(DecimalAdditions::valueFromOptionalDecimal(value),
                                QStringLiteral("quantity2"), [](MOBase &line, const QVariant &previous) {
                                    static_cast<MOLineItem &>(line).setQuantity2(DecimalAdditions::optionalDecimalFromValue(previous));
                                });
}

// When true, the line's quantity is quantity1 times quantity2 and its unit is unit3 instead of
// unit1.
bool MOLineItem::usesSecondQuantity() const
{
    return boolValue(QStringLiteral("usesSecondQuantity"));
}

void MOLineItem::setUsesSecondQuantity(bool value)
{
    setBoolValue(value, QStringLiteral("usesSecondQuantity"));
}

std::optional<Decimal> MOLineItem::discountRate() const
{
    return optionalDecimalValue(QStringLiteral("discountRate"));
}

void MOLineItem::setDiscountRate(const std::optional<Decimal> &value)
{
    setValueRefreshingSubtotals(DecimalAdditions::valueFromOptionalDecimal(value),
                                QStringLiteral("discountRate"), [](MOBase &line, const QVariant &previous) {
                                    static_cast<MOLineItem &>(line).setDiscountRate(DecimalAdditions::optionalDecimalFromValue(previous));
                                });
}

QDateTime MOLineItem::actionDate() const
{
    return dateValue(QStringLiteral("actionDate"));
}

void MOLineItem::setActionDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("actionDate"));
}

std::optional<Decimal> MOLineItem::priceRate() const
{
    return optionalDecimalValue(QStringLiteral("priceRate"));
}

void MOLineItem::setPriceRate(const std::optional<Decimal> &value)
{
    // Written without an undo action of its own and without refreshing subtotals, unlike price.
    setDecimalValue(value, QStringLiteral("priceRate"));
}

std::optional<int> MOLineItem::subtype() const
{
    return optionalIntValue(QStringLiteral("subtype"));
}

void MOLineItem::setSubtype(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("subtype"));
}

MOEntry *MOLineItem::entry() const
{
    return relatedObject<MOEntry>(QStringLiteral("entry"));
}

void MOLineItem::setEntry(MOEntry *object)
{
    setRelatedObject(object, QStringLiteral("entry"));
}

MOTemplate *MOLineItem::lineItemTemplate() const
{
    return relatedObject<MOTemplate>(QStringLiteral("lineItemTemplate"));
}

void MOLineItem::setLineItemTemplate(MOTemplate *object)
{
    setRelatedObject(object, QStringLiteral("lineItemTemplate"));
}

MOItem *MOLineItem::item() const
{
    return relatedObject<MOItem>(QStringLiteral("item"));
}

void MOLineItem::setItem(MOItem *object)
{
    setRelatedObject(object, QStringLiteral("item"));
}

MOItemGroup *MOLineItem::itemGroup() const
{
    return relatedObject<MOItemGroup>(QStringLiteral("itemGroup"));
}

void MOLineItem::setItemGroup(MOItemGroup *object)
{
    setRelatedObject(object, QStringLiteral("itemGroup"));
}

MOUnit *MOLineItem::unit1() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit1"));
}

void MOLineItem::setUnit1(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit1"));
}

MOUnit *MOLineItem::unit2() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit2"));
}

void MOLineItem::setUnit2(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit2"));
}

MOUnit *MOLineItem::unit3() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit3"));
}

void MOLineItem::setUnit3(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit3"));
}

MOStock *MOLineItem::stock() const
{
    return relatedObject<MOStock>(QStringLiteral("stock"));
}

void MOLineItem::setStock(MOStock *object)
{
    setRelatedObject(object, QStringLiteral("stock"));
}

QString MOLineItem::attributeContext() const
{
    return QStringLiteral("LineItem");
}

// --- Amounts ------------------------------------------------------------------------------------------

std::optional<Decimal> MOLineItem::combinedQuantity() const
{
    // quantity1 is multiplied by quantity2 only when the second quantity is used and present:
    // quantity1 3 and quantity2 2.5 give 7.5, a missing quantity2 leaves 3, and a missing
    // quantity1 gives nothing.
    std::optional<Decimal> result = quantity1();
    if (result && usesSecondQuantity()) {
        if (const std::optional<Decimal> second = quantity2())
            *result *= *second;
    }
    return result;
}

std::optional<Decimal> MOLineItem::quantity() const
{
    // A line without a price has no quantity, even if its quantity fields are filled.
    return price() ? combinedQuantity() : std::nullopt;
}

MOUnit *MOLineItem::unit() const
{
    return usesSecondQuantity() ? unit3() : unit1();
}

// Scales a per-unit amount by the line's quantity, with the line's own price deciding whether a
// quantity exists.
std::optional<Decimal> MOLineItem::quantityTimes(const std::optional<Decimal> &unitAmount) const
{
    return quantityTimes(unitAmount, price());
}

std::optional<Decimal> MOLineItem::quantityTimes(const std::optional<Decimal> &unitAmount,
                                                 const std::optional<Decimal> &unitPrice) const
{
    // Checked before the price, so a zero or missing unit amount gives 0 even on a priceless line;
    // cost() of a line without a cost price is 0.
    if (isZeroOrMissing(unitAmount))
        return Decimal();
    // A line without a price has no quantity.
    const std::optional<Decimal> amount = unitPrice ? combinedQuantity() : std::nullopt;
    if (!amount)
        return std::nullopt;
    // For example, quantity 3 and unit amount 12.50 give 37.50.
    return *amount * *unitAmount;
}

std::optional<Decimal> MOLineItem::subtotal() const
{
    const std::optional<Decimal> unitPrice = price();
    // The price serves as both the amount and the presence test: price 10 with quantity1 3 gives
    // 30, price 0 gives 0, and price 10 with no quantity1 gives nothing.
    return quantityTimes(unitPrice, unitPrice);
}

std::optional<Decimal> MOLineItem::discountOf(const std::optional<Decimal> &amount) const
{
    // Without a rate the discount is 0 even if the amount is missing; with a rate but no amount it
    // is missing. Subtotal 30 at rate 15 gives 30 × 15 / 100 = 4.5.
    const std::optional<Decimal> rate = discountRate();
    if (!rate)
        return Decimal();
    if (!amount)
        return std::nullopt;
    return *amount * *rate / kFullRate;
}

std::optional<Decimal> MOLineItem::discount() const
{
    return discountOf(subtotal());
}

std::optional<Decimal> MOLineItem::total() const
{
    const MOEntry *document = entry();
    // The rounding unit is the document's p1rounding; a line without a document passes no unit.
    return totalRoundedBy(document ? document->p1rounding() : std::nullopt);
}

std::optional<Decimal> MOLineItem::totalRoundedBy(const std::optional<Decimal> &unit) const
{
    const std::optional<Decimal> amount = subtotal();
    const std::optional<Decimal> off = discountOf(amount);
    // A missing subtotal, or a missing discount, makes the total missing. With subtotal 30 and
    // discount 4.5 the amount rounded is 25.5.
    if (!amount || !off)
        return std::nullopt;
    return DecimalAdditions::decimalNumberByRounding(*amount - *off, unit);
}

std::optional<Decimal> MOLineItem::cost() const
{
    return quantityTimes(costPrice());
}

std::optional<Decimal> MOLineItem::entryDiscount() const
{
    const MOEntry *document = entry();
    // Only Item lines take a share of the document discount; every other type, AdditionalCost
    // included, gets 0, as does a line without a document.
    if (type() != kItem || !document)
        return Decimal();
    return document->discountForAmount(total());
}

bool MOLineItem::carriesAmounts() const
{
    // Only Item and AdditionalCost lines are taxed; Note, Title, Subtotal and Pagebreak lines give
    // 0 tax.
    const QString lineType = type();
    return lineType == kItem || lineType == kAdditionalCost;
}

std::optional<Decimal> MOLineItem::tax() const
{
    if (!carriesAmounts())
        return Decimal();
    const MOEntry *document = entry();
    const std::optional<Decimal> amount = total();
    const std::optional<Decimal> share = entryDiscount();
    // Tax is missing when the document, the total or the discount share is missing.
    if (!document || !amount || !share)
        return std::nullopt;
    const MOItemGroup *group = itemGroup();
    // Taxed on the total less the document-discount share, under the item group's tax group or
    // none: total 25.5 with share 2.55 taxes 22.95. An AdditionalCost line has share 0, so its
    // whole total is taxed.
    return document->taxForAmount(*amount - *share, group ? group->taxGroup() : nullptr);
}

// Meant for Subtotal lines: the sum of the Item totals from the nearest Subtotal line above down
// to this line.
Decimal MOLineItem::sumOfPreviousTotals() const
{
    const MOEntry *document = entry();
    if (!document)
        return {};
    const int ownOrder = order();
    QList<MOLineItem *> above;
    for (MOLineItem *line : document->orderedLineItems()) {
        // Only Item and Subtotal lines strictly above this line's order are collected;
        // AdditionalCost lines and lines of equal order are left out.
        if ((line->type() == kItem || line->type() == kSubtotal) && line->order() < ownOrder)
            above.append(line);
    }
    Decimal sum;
    // The walk starts from the end of the collected list, so it goes upward only if
    // orderedLineItems lists lines by ascending order. With items of order 1 (10) and 2 (20), a
    // subtotal at 3, an item at 4 (5) and a subtotal at 5, the subtotal at 3 gives 30 and the one
    // at 5 gives 5. Missing totals are skipped.
    for (auto it = above.crbegin(); it != above.crend(); ++it) {
        if ((*it)->type() == kSubtotal)
            break;
        if (const std::optional<Decimal> lineTotal = (*it)->total())
            sum += *lineTotal;
    }
    return sum;
}

std::optional<int> MOLineItem::position() const
{
    const MOEntry *document = entry();
    // Only Item lines in a document have a position; the document numbers them.
    if (type() != kItem || !document)
        return std::nullopt;
    return document->positionOfItemLine(*this);
}

std::unique_ptr<DecimalFormatter> MOLineItem::numberFormatter() const
{
    const MOEntry *document = entry();
    const MOCurrency *currency = document ? document->currency() : nullptr;
    if (!currency)
        return MOAttributedEntity::numberFormatter();
    std::unique_ptr<DecimalFormatter> formatter = currency->numberFormatter();
    // With rounding on, the currency's formatter shows exactly as many fraction digits as
    // p1rounding has: a unit of 0.05 gives two digits, a unit of 1 gives none, and no unit gives
    // none either.
    if (document->rounding()) {
        const std::optional<Decimal> unit = document->p1rounding();
        const int digits = unit ? DecimalAdditions::decimalScale(*unit) : 0;
        formatter->setMinimumFractionDigits(digits);
        formatter->setMaximumFractionDigits(digits);
    }
    return formatter;
}

// --- Quantities as text -------------------------------------------------------------------------------

QString MOLineItem::formattedQuantityWithUnit(const std::optional<Decimal> &quantity, const MOUnit *unit)
{
    // A missing quantity gives empty text; without a unit the shared formatter of units writes the
    // bare number.
    if (!quantity)
        return {};
    return unit ? unit->resolvedFormatWithQuantity(*quantity) : MOUnit::sharedNumberFormatter().toString(*quantity);
}

QString MOLineItem::formattedQuantity1() const
{
    return formattedQuantityWithUnit(quantity1(), unit1());
}

QString MOLineItem::formattedQuantity2() const
{
    return formattedQuantityWithUnit(quantity2(), unit2());
}

QString MOLineItem::formattedQuantity() const
{
    if (!usesSecondQuantity())
        return formattedQuantity1();
    const MOUnit *combined = unit3();
    // A combined unit3 writes both quantities, each with its own unit, such as "3 m x 2.5 m",
    // instead of their product.
    if (combined && combined->formatsCombined())
        return QStringLiteral("%1 x %2").arg(formattedQuantity1(), formattedQuantity2());
    // The product of the quantities, as a one-quantity line shows its quantity with or without a price.
    return formattedQuantityWithUnit(combinedQuantity(), combined);
}

QString MOLineItem::unitString() const
{
    const MOUnit *lineUnit = unit();
    // quantity() is missing for a line without a price, so the unit's display string gets no
    // quantity then.
    return lineUnit ? lineUnit->displayStringForQuantity(quantity()) : QString();
}

// --- Price rules --------------------------------------------------------------------------------------

MOPriceRule *MOLineItem::conformingPriceRule() const
{
    const MOItem *catalogueItem = item();
    if (!catalogueItem)
        return nullptr;
    // The first rule, in the item's order, whose condition holds for this line wins; a line
    // without an item gets no rule.
    for (MOPriceRule *rule : catalogueItem->orderedPriceRules()) {
        // A rule with an empty condition is never chosen.
        if (rule->predicate().isEmpty())
            continue;
        Error error;
        const PredicatePtr condition = Predicate::fromArchivedData(rule->predicate(), &error);
        // A condition that cannot be decoded is logged and skipped, and the search goes on with
        // the next rule.
        if (!condition) {
            ModelLog::warning(QStringLiteral("Price rule %1: its condition cannot be read: %2")
                                  .arg(rule->storedUniqueID(), error.localizedDescription()));
            continue;
        }
        if (condition->evaluate(this))
            return rule;
    }
    return nullptr;
}

void MOLineItem::applyPriceRule(const MOPriceRule *rule)
{
    // Only actionType 0 writes the price, and it does so through setPrice, so applying a rule is
    // undoable and refreshes subtotals; a null rule or any other action type changes nothing here.
    if (rule && rule->actionType() == 0)
        setPrice(rule->amount());
}

// --- Undoable setters ---------------------------------------------------------------------------------

void MOLineItem::setValueRefreshingSubtotals(const QVariant &value, const QString &key, const UndoAction &undoAction)
{
    // The refresh of the subtotal lines is handed to setValueWithUndo as a callback along with the
    // undo action.
    setValueWithUndo(value, key, undoAction, [this] { invalidateTotalPricesOfSubtotals(); });
}

void MOLineItem::invalidateTotalPricesOfSubtotals()
{
    MOEntry *document = entry();
    // Nothing is refreshed for a line without a document, or while
    // SubtotalRefreshHold::deferRefresh returns true for its document.
    if (!document || SubtotalRefreshHold::deferRefresh(document))
        return;
    const QString key = QStringLiteral("sumOfPreviousTotals");
    // sumOfPreviousTotals is registered with no input keys, so this announcement on every Subtotal
    // line is how its observers learn that it changed.
    for (MOLineItem *line : document->lineItems()) {
        if (line->type() == kSubtotal) {
            line->willChangeValueForKey(key);
            line->didChangeValueForKey(key);
        }
    }
}

const INComputedKeyTable *MOLineItem::computedKeys() const
{
    // Built once, on the first call, and shared by every line item; each derived key is registered
    // with its getter and the key paths it is computed from.
    static const INComputedKeyTable table = [] {
        const QString rounding = QStringLiteral("entry.rounding");
        const QString currencyRounding = QStringLiteral("entry.currency.rounding");
        QStringList taxInputs { QStringLiteral("total"),
                                QStringLiteral("entryDiscount"),
                                QStringLiteral("type"),
                                QStringLiteral("itemGroup.taxGroup"),
                                QStringLiteral("entry.calculatesWithTax"),
                                QStringLiteral("entry.clientGroup"),
                                QStringLiteral("entry.client.clientGroup"),
                                currencyRounding };
        // Tax-rule terms are added through both paths to a client group, the document's own and
        // its client's, since either can appear among the tax inputs.
        taxInputs += MOTaxRule::keyPathsOfTermsThrough(QStringLiteral("entry.clientGroup.taxRules"));
        taxInputs += MOTaxRule::keyPathsOfTermsThrough(QStringLiteral("entry.client.clientGroup.taxRules"));
        INComputedKeyTable keys;
        // The price is an input of quantity because a priceless line has none.
        keys.add(QStringLiteral("quantity"), &MOLineItem::quantity,
                 { QStringLiteral("quantity1"), QStringLiteral("quantity2"), QStringLiteral("usesSecondQuantity"),
                   QStringLiteral("price") })
            .add(QStringLiteral("unit"), &MOLineItem::unit,
                 { QStringLiteral("usesSecondQuantity"), QStringLiteral("unit1"), QStringLiteral("unit3") })
            .add(QStringLiteral("subtotal"), &MOLineItem::subtotal,
                 { QStringLiteral("quantity"), QStringLiteral("price") })
            .add(QStringLiteral("discount"), &MOLineItem::discount,
                 { QStringLiteral("subtotal"), QStringLiteral("discountRate") })
            .add(QStringLiteral("total"), &MOLineItem::total,
                 { QStringLiteral("subtotal"), QStringLiteral("discount"), rounding, currencyRounding })
            .add(QStringLiteral("cost"), &MOLineItem::cost, { QStringLiteral("quantity"), QStringLiteral("costPrice") })
            .add(QStringLiteral("soldQuantity"),
                 [](const MOBase &line) {
                     // Computed outside this class by StockQuantities; it follows the quantities,
                     // the document's sent date and its type's stock modifier.
                     return QVariant::fromValue(StockQuantities::soldQuantity(static_cast<const MOLineItem &>(line)));
                 },
                 { QStringLiteral("quantity1"), QStringLiteral("quantity2"), QStringLiteral("usesSecondQuantity"),
                   QStringLiteral("entry.sentDate"), QStringLiteral("entry.entryType.stockModifier") })
            .add(QStringLiteral("entryDiscount"), &MOLineItem::entryDiscount,
                 { QStringLiteral("total"), QStringLiteral("type"), QStringLiteral("entry.discountRate") })
            .add(QStringLiteral("tax"), &MOLineItem::tax, taxInputs)
            .add(QStringLiteral("sumOfPreviousTotals"), &MOLineItem::sumOfPreviousTotals)
            .add(QStringLiteral("position"), &MOLineItem::position, { QStringLiteral("order"), QStringLiteral("type") })
            .add(QStringLiteral("formattedQuantity1"), &MOLineItem::formattedQuantity1,
                 quantityTextInputs(QStringLiteral("quantity1"), { QStringLiteral("unit1") }))
            .add(QStringLiteral("formattedQuantity2"), &MOLineItem::formattedQuantity2,
                 quantityTextInputs(QStringLiteral("quantity2"), { QStringLiteral("unit2") }))
            .add(QStringLiteral("formattedQuantity"), &MOLineItem::formattedQuantity,
                 quantityTextInputs(QStringLiteral("quantity1"),
                                    { QStringLiteral("unit1"), QStringLiteral("unit2"), QStringLiteral("unit3") })
                     << QStringLiteral("quantity2") << QStringLiteral("usesSecondQuantity")
                     << QStringLiteral("unit3.formatsCombined"))
            .add(QStringLiteral("unitString"), &MOLineItem::unitString,
                 { QStringLiteral("quantity"), QStringLiteral("usesSecondQuantity"), QStringLiteral("unit1"),
                   QStringLiteral("unit3"), QStringLiteral("unit1.displayString"), QStringLiteral("unit1.plural"),
                   QStringLiteral("unit3.displayString"), QStringLiteral("unit3.plural") })
            // Bindings and scripts change these through the setters: one undo step that refreshes the
            // subtotal lines.
            .writeStored(QStringLiteral("price"), &MOLineItem::setPrice)
            .writeStored(QStringLiteral("quantity1"), &MOLineItem::setQuantity1)
            .writeStored(QStringLiteral("quantity2"), &MOLineItem::setQuantity2)
            .writeStored(QStringLiteral("discountRate"), &MOLineItem::setDiscountRate)
            .writeStored(QStringLiteral("order"), &MOLineItem::setOrder);
        return keys;
    }();
    return &table;
}

void MOLineItem::willSave()
{
    // Deleted before the base records the save, so the change set carries a deletion, not an update.
    if (m_deletesWhenDetachedAtSave && !isDeleted() && !entry() && !lineItemTemplate()) {
        if (ManagedObjectContext *context = managedObjectContext())
            context->deleteObject(this);
    }
    MOAttributedEntity::willSave();
}
