// What leaves the stock and what is left of it, in stored terms. A line of a sent document whose type takes
// goods out of stock has sold its quantity (its first quantity, times the second where it uses one); an
// item's stock left is its booked stock less what its lines sold. The same terms let queries figure both in
// SQL (ObjectClassRegistry::registerValueEquivalent), so the inventory's "In Stock" and "Sold out" lists
// and its order by stock are queries rather than a computation per item.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QList>
#include <QString>

class ManagedObjectContext;
class MOEntry;
class MOItem;
class MOLineItem;

namespace StockQuantities {

// Predicate formats over a line: sold at all, sold in one quantity, sold in two.
extern const QString kSoldLines;
extern const QString kOneQuantity; // appended to kSoldLines
extern const QString kTwoQuantities; // appended to kSoldLines

// Whether the lines of the document take what they sell out of stock: it is sent, and its type takes
// goods out.
bool takesFromStock(const MOEntry *entry);
// The line's key "soldQuantity": what it took out of stock, zero where it took nothing.
Decimal soldQuantity(const MOLineItem &line);
// The same where the caller knows whether the line's document takes from stock (asked once a document
// for the lines of many).
Decimal soldQuantity(const MOLineItem &line, bool documentTakesFromStock);

// What is left of each item's stock, as MOItem::sumOfAvailableItemsInStock gives it (pending changes
// included), for many items at once: three queries for up to a few hundred items rather than three each.
// False and *error when the store cannot be read.
bool stockLeftOfItems(ManagedObjectContext &context, const QList<MOItem *> &items, QHash<const MOItem *, Decimal> *left,
                      Error *error);

// Registers the stored terms of the line's "soldQuantity" and of the item's "sumOfAvailableItemsInStock",
// with the figure the item keeps of the latter ("keptStockLeft").
void registerValueEquivalents();

} // namespace StockQuantities
