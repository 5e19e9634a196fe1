// The amounts of a document: sums of its lines, the document discount, and net, tax and gross per tax
// group.
#include "Additions/DecimalAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Taxes/INTaxableInfo.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

// The position of each item line of a document, the value of its cached "itemPositions".
struct MOEntryItemPositions
{
    // Keyed by the line object itself; a line that is not an item line, or not of this document,
    // has no entry.
    QHash<const MOLineItem *, int> byLine;
    bool operator==(const MOEntryItemPositions &other) const = default;
};
// Registers the struct with Qt's meta-type system so computeItemPositions can return it inside a
// QVariant and positionOfItemLine can take it back out.
Q_DECLARE_METATYPE(MOEntryItemPositions)

namespace {

// Discount rates and required payments are percentages, so products are divided by this.
const Decimal kHundred(100);

// Adds up one optional amount, chosen by member-function pointer, over the given lines; lines
// where it is none are skipped, so the totals 5, none and 7 sum to 12, and an empty list gives
// zero.
Decimal sumOf(const QList<MOLineItem *> &lines, std::optional<Decimal> (MOLineItem::*amount)() const)
{
    Decimal sum;
    for (const MOLineItem *line : lines) {
        if (const std::optional<Decimal> value = (line->*amount)())
            sum += *value;
    }
    return sum;
}

// Null both when the line has no item group and when its item group has no tax group;
// freshGroupTotals files both cases under the one null group.
const MOTaxGroup *taxGroupOf(const MOLineItem &line)
{
    const MOItemGroup *group = line.itemGroup();
    return group ? group->taxGroup() : nullptr;
}

} // namespace

QList<MOLineItem *> MOEntry::lineItemsForType(const QString &type) const
{
    return lineItemsForTypes({ type });
}

// lineItems() returns a list by value, so removeIf filters only this copy and never the
// relationship; lines keep their relationship order.
QList<MOLineItem *> MOEntry::lineItemsForTypes(const QStringList &types) const
{
    QList<MOLineItem *> lines = lineItems();
    lines.removeIf([&types](const MOLineItem *line) { return !types.contains(line->type()); });
    return lines;
}

QList<MOLineItem *> MOEntry::orderedLineItems() const
{
    return MOLineItem::sortedByOrder(lineItems());
}

// Example: item lines with orders 3, 1, 3, 5 sort to 1, 3, 3, 5; lower_bound finds the first 3 at
// index 1, so both order-3 lines get position 2, order 1 gets 1 and order 5 gets 4.
QVariant MOEntry::computeItemPositions() const
{
    // A line's position counts the item lines of strictly lower order, so lines of equal order share one.
    QList<const MOLineItem *> items;
    for (const MOLineItem *line : lineItems()) {
        if (line->type() == MOLineItem::kItem)
            items.append(line);
    }
    QList<int> orders;
    orders.reserve(items.size());
    for (const MOLineItem *line : items)
        orders.append(line->order());
    QList<int> sorted = orders;
    std::sort(sorted.begin(), sorted.end());
    MOEntryItemPositions positions;
    positions.byLine.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The distance to the first sorted value not below this line's order is the number of item
        // lines with a strictly lower order.
        const auto lower = std::lower_bound(sorted.cbegin(), sorted.cend(), orders[i]);
        positions.byLine.insert(items[i], 1 + int(lower - sorted.cbegin()));
    }
    return QVariant::fromValue(positions);
}

std::optional<int> MOEntry::positionOfItemLine(const MOLineItem &line) const
{
    // Reads the whole position table from the cached "itemPositions" value, computed once by
    // computeItemPositions, and looks up this one line.
    const MOEntryItemPositions positions = derivedValue(QStringLiteral("itemPositions")).value<MOEntryItemPositions>();
    const auto found = positions.byLine.constFind(&line);
    return found == positions.byLine.cend() ? std::nullopt : std::optional<int>(*found);
}

Decimal MOEntry::subtotal() const
{
    return sumOf(lineItemsForType(MOLineItem::kItem), &MOLineItem::total);
}

Decimal MOEntry::additionalCosts() const
{
    return sumOf(lineItemsForType(MOLineItem::kAdditionalCost), &MOLineItem::total);
}

Decimal MOEntry::cost() const
{
    return sumOf(lineItemsForTypes({ MOLineItem::kItem, MOLineItem::kAdditionalCost }), &MOLineItem::cost);
}

Decimal MOEntry::totalQuantity() const
{
    return sumOf(lineItemsForType(MOLineItem::kItem), &MOLineItem::quantity);
}

// The zero-rate test comes first, so a document without a discount answers zero even for a missing
// amount. Example: amount 200 at rate 5 gives 200 × 5 / 100 = 10, unrounded.
std::optional<Decimal> MOEntry::discountForAmount(const std::optional<Decimal> &amount) const
{
    const Decimal rate = discountRate();
    if (rate.isZero())
        return Decimal();
    if (!amount)
        return std::nullopt;
    return *amount * rate / kHundred;
}

// subtotal always has a value here; only the final figure is rounded, by the document's own
// rounding unit or else the currency's.
Decimal MOEntry::discount() const
{
    return DecimalAdditions::decimalNumberByRounding(discountForAmount(subtotal()).value_or(Decimal()), p1rounding());
}

// The row's kept figure is used only inside a context and only while no unsaved change reaches
// this document; a key never written yields an invalid QVariant and falls through to compute().
template<typename Compute> Decimal MOEntry::keptOr(const QString &keptKey, Compute compute) const
{
    if (managedObjectContext() && !INKeptBalance::unsavedChangesReach(*this)) {
        const QVariant kept = primitiveValue(keptKey);
        if (kept.isValid())
            return kept.value<Decimal>();
    }
    return compute();
}

// A kept amount is answered before the cache: caching it would copy the row's figure into a slot of
// its own per object, which a list reading every document's gross paid for in allocations.
Decimal MOEntry::net() const
{
    return keptOr(QStringLiteral("keptNet"), [this] { return derivedValue(QStringLiteral("net")).value<Decimal>(); });
}

Decimal MOEntry::gross() const
{
    return keptOr(QStringLiteral("keptGross"),
                  [this] { return derivedValue(QStringLiteral("gross")).value<Decimal>(); });
}

Decimal MOEntry::tax() const
{
    return keptOr(QStringLiteral("keptTax"), [this] { return derivedValue(QStringLiteral("tax")).value<Decimal>(); });
}

// Uses net (after discount, without tax), so a document calculating with tax still compares
// tax-free figures against the cost of both item and additional-cost lines.
Decimal MOEntry::margin() const
{
    return net() - cost();
}

// The fallback is in three steps: a client whose own group is null yields null here, and the
// database default is never reached in that case.
MOClientGroup *MOEntry::preferredClientGroup() const
{
    if (MOClientGroup *own = clientGroup())
        return own;
    if (const MOClient *buyer = client())
        return buyer->clientGroup();
    // A draft without a client yet is taxed as the database taxes a new client, not free of tax.
    ManagedObjectContext *context = managedObjectContext();
    // Without a context there is no default to look up, so the result is null and
    // taxRuleForTaxGroup finds no rule.
    return context ? MOClientGroup::defaultClientGroupInManagedObjectContext(*context) : nullptr;
}

MOTaxRule *MOEntry::taxRuleForTaxGroup(const MOTaxGroup *group) const
{
    return group ? group->taxRuleForClientGroup(preferredClientGroup()) : nullptr;
}

// When neither the document nor its currency sets a unit, both roundings are none.
std::optional<Decimal> MOEntry::p1rounding() const
{
    if (const std::optional<Decimal> own = rounding())
        return own;
    return p2rounding();
}

std::optional<Decimal> MOEntry::p2rounding() const
{
    const MOCurrency *money = currency();
    return money ? money->rounding() : std::nullopt;
}

// Groups come in the order their first line appears in lineItems(), as freshGroupTotals builds
// them.
QList<MOTaxGroup *> MOEntry::taxGroups() const
{
    QList<MOTaxGroup *> groups;
    for (const GroupTotals &totals : groupTotals()) {
        // GroupTotals holds the group as const; the public list hands out mutable pointers.
        if (totals.group)
            groups.append(const_cast<MOTaxGroup *>(totals.group));
    }
    return groups;
}

QList<MOEntry::GroupTotals> MOEntry::groupTotals() const
{
    return derivedValue(QStringLiteral("groupTotals")).value<QList<GroupTotals>>();
}

QVariant MOEntry::computeGroupTotals() const
{
    return QVariant::fromValue(freshGroupTotals());
}

// Builds one entry per distinct tax group, the null group included, in the order of the first line
// met; lines of any other type are skipped. Each line's total is rounded by p1rounding before it
// is added, so rounding happens per line and not per sum.
QList<MOEntry::GroupTotals> MOEntry::freshGroupTotals() const
{
    QList<GroupTotals> result;
    const std::optional<Decimal> unit = p1rounding();
    for (const MOLineItem *line : lineItems()) {
        const QString type = line->type();
        const bool item = type == MOLineItem::kItem;
        if (!item && type != MOLineItem::kAdditionalCost)
            continue;
        const MOTaxGroup *group = taxGroupOf(*line);
        auto found = std::find_if(result.begin(), result.end(),
                                  [group](const GroupTotals &totals) { return totals.group == group; });
        if (found == result.end()) {
            // A line without a total still creates its group's entry, with zero totals.
            result.append(GroupTotals { group, {}, {}, {} });
            found = std::prev(result.end());
        }
        if (const std::optional<Decimal> lineTotal = line->totalRoundedBy(unit))
            (item ? found->items : found->additionalCosts) += *lineTotal;
    }
    // Tax is taken once per group on the group's discounted total, so net, gross and tax all reuse
    // it instead of asking the tax calculator again.
    for (GroupTotals &totals : result)
        totals.tax = taxForAmount(totalOfGroup(totals), totals.group);
    return result;
}

// Example: items 100 and additional costs 20 at a 10% discount give 100 + 20 − 10 = 110.
Decimal MOEntry::totalOfGroup(const GroupTotals &totals) const
{
    // The document discount applies to items only, never to additional costs.
    return totals.items + totals.additionalCosts - discountForAmount(totals.items).value_or(Decimal());
}

Decimal MOEntry::totalForTaxGroup(const MOTaxGroup *group) const
{
    for (const GroupTotals &totals : groupTotals()) {
        if (totals.group == group)
            return totalOfGroup(totals);
    }
    // A group with no lines in the document has a total of zero.
    return {};
}

// The tax is worked out only when the total includes it; otherwise the net is the total itself.
Decimal MOEntry::netOfTotal(const Decimal &total, const MOTaxGroup *group) const
{
    return netWithTax(total, calculatesWithTax() ? taxForAmount(total, group) : std::nullopt);
}

Decimal MOEntry::grossOfTotal(const Decimal &total, const MOTaxGroup *group) const
{
    return grossWithTax(total, calculatesWithTax() ? std::nullopt : taxForAmount(total, group));
}

// Example with tax included: total 119 and tax 19 give a net of 100, rounded by the currency's
// unit.
Decimal MOEntry::netWithTax(const Decimal &total, const std::optional<Decimal> &tax) const
{
    if (!calculatesWithTax())
        return DecimalAdditions::decimalNumberByRounding(total, p2rounding());
    return DecimalAdditions::decimalNumberByRounding(total - tax.value_or(Decimal()), p2rounding());
}

// The mirror of netWithTax: with tax included the total already is the gross; otherwise the tax is
// added.
Decimal MOEntry::grossWithTax(const Decimal &total, const std::optional<Decimal> &tax) const
{
    if (calculatesWithTax())
        return DecimalAdditions::decimalNumberByRounding(total, p2rounding());
    return DecimalAdditions::decimalNumberByRounding(total + tax.value_or(Decimal()), p2rounding());
}

Decimal MOEntry::netForTaxGroup(const MOTaxGroup *group) const
{
    return netOfTotal(totalForTaxGroup(group), group);
}

Decimal MOEntry::grossForTaxGroup(const MOTaxGroup *group) const
{
    return grossOfTotal(totalForTaxGroup(group), group);
}

// A gross amount is first turned into its net under the rule's terms; the tax of that net is
// rounded by p2rounding and, when `taxes` is given, broken down into it.
std::optional<Decimal> MOEntry::taxForAmount(const std::optional<Decimal> &amount, const MOTaxGroup *group,
                                             INTaxCalculator::Taxes *taxes) const
{
    const INTaxCalculator::Terms terms = INTaxCalculator::extractModes(taxRuleForTaxGroup(group));
    const std::optional<Decimal> net = calculatesWithTax() ? INTaxCalculator::netForGross(amount, terms) : amount;
    return INTaxCalculator::taxForNet(net, terms, p2rounding(), taxes);
}

Decimal MOEntry::taxForTaxGroup(const MOTaxGroup *group, INTaxCalculator::Taxes *taxes) const
{
    return taxForAmount(totalForTaxGroup(group), group, taxes).value_or(Decimal());
}

Decimal MOEntry::netForTaxGroups(const QList<MOTaxGroup *> &groups) const
{
    Decimal sum;
    for (const MOTaxGroup *group : groups)
        sum += netForTaxGroup(group);
    return sum;
}

// Sums per-group figures, each rounded by itself, so the document's net can differ from rounding
// the sum of all lines at once.
Decimal MOEntry::freshNet() const
{
    Decimal sum;
    for (const GroupTotals &totals : groupTotals())
        sum += netWithTax(totalOfGroup(totals), totals.tax);
    return sum;
}

Decimal MOEntry::freshGross() const
{
    Decimal sum;
    for (const GroupTotals &totals : groupTotals())
        sum += grossWithTax(totalOfGroup(totals), totals.tax);
    return sum;
}

Decimal MOEntry::freshTax() const
{
    // Lines without a tax group carry no tax.
    Decimal sum;
    for (const GroupTotals &totals : groupTotals()) {
        if (totals.group)
            sum += totals.tax.value_or(Decimal());
    }
    return sum;
}

// The cache fill also goes through keptOr, so while no unsaved change reaches the document the
// cached value is the row's kept figure.
QVariant MOEntry::computeNet() const
{
    return QVariant::fromValue(keptOr(QStringLiteral("keptNet"), [this] { return freshNet(); }));
}

QVariant MOEntry::computeGross() const
{
    return QVariant::fromValue(keptOr(QStringLiteral("keptGross"), [this] { return freshGross(); }));
}

QVariant MOEntry::computeTax() const
{
    return QVariant::fromValue(keptOr(QStringLiteral("keptTax"), [this] { return freshTax(); }));
}

// Writes a kept amount only when it is missing or numerically different, and reports true only
// when keptGross was written.
bool MOEntry::refreshKeptAmounts()
{
    // Through the cached amounts: each line of a document saved asks again, and the cache computes once
    // until an input changes (the context has changes while it saves, so they are computed, not kept).
    const std::pair<QString, Decimal> amounts[] = { { QStringLiteral("keptNet"), net() },
                                                    { QStringLiteral("keptGross"), gross() },
                                                    { QStringLiteral("keptTax"), tax() } };
    bool grossMoved = false;
    for (const auto &[key, amount] : amounts) {
        const QVariant now = primitiveValue(key);
        // Numeric equality is equality of the stored text (which drops trailing zeros), without writing
        // both out for every line of every document saved.
        if (!now.isValid() || now.value<Decimal>() != amount) {
            setPrimitiveValue(QVariant::fromValue(amount), key);
            grossMoved = grossMoved || key == QLatin1String("keptGross");
        }
    }
    if (ManagedObjectContext *context = managedObjectContext())
        context->keepValues(this);
    return grossMoved;
}

// Only groups with a rule that uses tax 1 count; groups without a rule go to nonTaxableNet.
Decimal MOEntry::taxableNet() const
{
    QList<MOTaxGroup *> taxable;
    for (MOTaxGroup *group : taxGroups()) {
        const MOTaxRule *rule = taxRuleForTaxGroup(group);
        if (rule && rule->isTaxable1())
            taxable.append(group);
    }
    return netForTaxGroups(taxable);
}

Decimal MOEntry::nonTaxableNet() const
{
    QList<MOTaxGroup *> untaxed;
    for (MOTaxGroup *group : taxGroups()) {
        const MOTaxRule *rule = taxRuleForTaxGroup(group);
        if (!rule || !rule->isTaxable1())
            untaxed.append(group);
    }
    // taxGroups omits the null group, so the lines without a tax group are added here on their
    // own.
    return netForTaxGroups(untaxed) + netForTaxGroup(nullptr);
}

// Example: gross 1190 with a required payment of 30 gives 1190 × 30 / 100 = 357, rounded by
// p1rounding.
Decimal MOEntry::requestedCharge() const
{
    const std::optional<Decimal> share = requiredPayment();
    if (!share)
        return gross();
    return DecimalAdditions::decimalNumberByRounding(gross() * *share / kHundred, p1rounding());
}

std::unique_ptr<DecimalFormatter> MOEntry::numberFormatter() const
{
    const MOCurrency *money = currency();
    return money ? money->numberFormatter() : MOAttributedEntity::numberFormatter();
}

// Slots in m_taxableInfos are reused by index and assigned over in place, so pointers from earlier
// calls keep pointing at live objects; the vector only grows, and slots beyond the current group
// count keep their old summaries.
QList<INTaxableInfo *> MOEntry::jsTaxableInfos() const
{
    const QList<MOTaxGroup *> groups = taxGroups();
    const auto kind = calculatesWithTax() ? INTaxableInfo::Amount::IncludesTax : INTaxableInfo::Amount::ExcludesTax;
    QList<INTaxableInfo *> infos;
    for (qsizetype index = 0; index < groups.size(); ++index) {
        INTaxableInfo info(taxRuleForTaxGroup(groups[index]), totalForTaxGroup(groups[index]), kind);
        // The heap objects behind the unique_ptrs do not move when push_back reallocates the
        // vector, so pointers already handed out stay valid.
        if (std::size_t(index) < m_taxableInfos.size())
            *m_taxableInfos[std::size_t(index)] = info;
        else
            m_taxableInfos.push_back(std::make_unique<INTaxableInfo>(info));
        infos.append(m_taxableInfos[std::size_t(index)].get());
    }
    return infos;
}
