/*
 * Figures stock from stored data in two ways that must agree: per line through the objects
 * (takesFromStock, soldQuantity) and in bulk through store queries built from the same predicate
 * formats (stockLeftOfItems). The formats split sold lines into those sold in one quantity and
 * those sold in two; the query path sums the first kind in the store and multiplies the second
 * kind in memory. registerValueEquivalents hands the same formats to ObjectClassRegistry, so
 * queries can filter and sort by a line's sold quantity and an item's stock left.
 */
#include "Model/Quantities/StockQuantities.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOStock.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/Predicates/Predicate.h"

namespace StockQuantities {

// A line sold at all: its document is sent, its type's stock modifier is -1, and it has a first
// quantity; the tests of takesFromStock plus the quantity.
const QString kSoldLines
    = QStringLiteral("entry.sentDate != nil AND entry.entryType.stockModifier == -1 AND quantity1 != nil");
// The two suffixes negate each other, so a line kSoldLines matches falls under exactly one of them
// and is counted once.
const QString kOneQuantity = QStringLiteral(" AND (usesSecondQuantity != YES OR quantity2 == nil)");
const QString kTwoQuantities = QStringLiteral(" AND usesSecondQuantity == YES AND quantity2 != nil");

bool takesFromStock(const MOEntry *entry)
{
    // A null entry, or an entry without a type, takes nothing from stock.
    const MOEntryType *type = entry ? entry->entryType() : nullptr;
    return type && type->stockModifier() == -1 && entry->isSent();
}

Decimal soldQuantity(const MOLineItem &line)
{
    // Looks up the line's document on each call; callers going through many lines of one document
    // use the two-argument form.
    return soldQuantity(line, takesFromStock(line.entry()));
}

Decimal soldQuantity(const MOLineItem &line, bool documentTakesFromStock)
{
    // kSoldLines read through the objects: judged as a predicate for every line, it was most of what
    // keeping the stock figures cost a save of many lines (an import's pages). A line without a first
    // quantity has no combined one.
    return documentTakesFromStock ? line.combinedQuantity().value_or(Decimal()) : Decimal();
}

bool stockLeftOfItems(ManagedObjectContext &context, const QList<MOItem *> &items, QHash<const MOItem *, Decimal> *left,
                      Error *error)
{
    // Groups are told apart by the items' ids, which new items have too.
    QHash<QString, const MOItem *> byID;
    // Each item starts at zero, so an item with no stock rows and no sales still appears in *left;
    // a duplicate item is set only once.
    QVariantList members;
    for (const MOItem *item : items) {
        left->insert(item, Decimal());
        byID.insert(item->uniqueID(), item);
        members.append(const_cast<MOItem *>(item)->toVariant());
    }
    // No items: nothing to query, and *left keeps only what it held before.
    if (members.isEmpty())
        return true;
    const QString ofItems = QStringLiteral("item IN %@");
    const QStringList byItem { QStringLiteral("item.uniqueID") };
    // Runs one grouped sum query over the entity and adds each group's sum (or takes it away, with
    // subtracted) to the item whose id the group key carries; groups of ids not asked for are
    // ignored.
    auto add = [&](const char *entity, const QString &format, const QString &summed, bool subtracted) {
        Error readError;
        const QList<FetchedGroup> groups = groupedAggregatesForFetchRequest(
            context, FetchRequest(QString::fromLatin1(entity), Predicate::parse(format, QVariantList { QVariant(members) })), byItem,
            { summed }, &readError);
        if (!readError.isNull())
            return Error::set(error, readError);
        for (const FetchedGroup &group : groups) {
            if (const MOItem *item = byID.value(group.keys.value(0).toString()))
                (*left)[item] += subtracted ? -group.sums.value(0) : group.sums.value(0);
        }
        return true;
    };
    if (!add(MOStock::kEntityName, ofItems, QStringLiteral("quantity"), false)
        || !add(MOLineItem::kEntityName, ofItems + QStringLiteral(" AND ") + kSoldLines + kOneQuantity,
                QStringLiteral("quantity1"), true))
        return false;
    // Lines with two quantities are few; they are multiplied here, as the item does.
    Error readError;
    const QList<ManagedObject *> twofold = context.executeFetchRequest(
        FetchRequest(QString::fromLatin1(MOLineItem::kEntityName),
                     Predicate::parse(ofItems + QStringLiteral(" AND ") + kSoldLines + kTwoQuantities, QVariantList { QVariant(members) })),
        &readError);
    if (!readError.isNull())
        return Error::set(error, readError);
    // Lines whose item is not one of those asked for are skipped; a line without a combined
    // quantity subtracts nothing.
    for (ManagedObject *object : twofold) {
        const auto *line = dynamic_cast<const MOLineItem *>(object);
        const MOItem *item = line ? line->item() : nullptr;
        if (!item || !left->contains(item))
            continue;
        if (const std::optional<Decimal> quantity = line->combinedQuantity())
            (*left)[item] -= *quantity;
    }
    return true;
}

void registerValueEquivalents()
{
    using Term = ObjectClassRegistry::ValueTerm;
    // Each term names the stored keys and the predicate under which they count; the second term
    // names both quantities, for the lines that multiply them.
    ObjectClassRegistry::registerValueEquivalent(
        QStringLiteral("MOLineItem"), QStringLiteral("soldQuantity"),
        { Term { { QStringLiteral("quantity1") }, Predicate::parse(kSoldLines + kOneQuantity), false },
          Term { { QStringLiteral("quantity1"), QStringLiteral("quantity2") },
                 Predicate::parse(kSoldLines + kTwoQuantities),
                 false } });
    // The sold term carries true where the stock term carries false: it is the part taken away, as
    // stockLeftOfItems subtracts it.
    ObjectClassRegistry::registerValueEquivalent(
        QStringLiteral("MOItem"), QStringLiteral("sumOfAvailableItemsInStock"),
        { Term { { QStringLiteral("stocks.@sum.quantity") }, {}, false },
          Term { { QStringLiteral("lineItems.@sum.soldQuantity") }, {}, true } },
        QStringLiteral("keptStockLeft"));
}

} // namespace StockQuantities
