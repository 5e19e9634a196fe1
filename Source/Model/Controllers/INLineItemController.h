// Line items made from catalogue items, priced in a document's currency, and copies of line items.
// Holds nothing but its context; made for each use on the context's thread. Nothing here saves.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>

#include <optional>

class ManagedObjectContext;
class MOItem;
class MOLineItem;

class INLineItemController
{
public:
    explicit INLineItemController(ManagedObjectContext &context);
    INLineItemController(const INLineItemController &) = delete;
    INLineItemController &operator=(const INLineItemController &) = delete;

    // A new "Item" line for the item, of quantity 1, with its texts, number, item group and unit. With a
    // rate, price and cost price are converted from the rate of the item's currency to it; without one
    // they are taken over as they are. Null for no item.
    MOLineItem *createLineItemFromItem(MOItem *item, const std::optional<Decimal> &exchangeRate);
    // The same with the rate of the currency with this code (none when no currency has it).
    MOLineItem *createLineItemFromItem(MOItem *item, const QString &currencyCode);
    // A new line with the line's content and order, belonging to no document. Null for no line.
    MOLineItem *duplicateLineItem(const MOLineItem *lineItem);

    // An amount of the item (its price, cost price or gross price) converted from the rate of the item's
    // currency to `exchangeRate`.
    static std::optional<Decimal> convertFromItemCurrency(const MOItem &item, const std::optional<Decimal> &amount,
                                                          const std::optional<Decimal> &exchangeRate);

private:
    ManagedObjectContext &m_context;
};
