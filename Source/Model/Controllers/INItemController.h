// Catalogue items made with the database's defaults, from a document line, or as copies of another item.
// Holds nothing but its context; made for each use on the context's thread. Nothing here saves.
#pragma once

#include "Model/Controllers/NumberTearing.h"

class ManagedObjectContext;
class MOItem;
class MOLineItem;

class INItemController
{
public:
    explicit INItemController(ManagedObjectContext &context);
    INItemController(const INItemController &) = delete;
    INItemController &operator=(const INItemController &) = delete;

    // A new item in the default unit, category, item group and currency.
    MOItem *createDefaultItem(NumberTearing tearing);
    // A new item with the line's prices in the line's document currency, texts, number, unit and item
    // group; no number is torn. A line of a document that calculates with tax holds a gross price, which
    // the item keeps as the net price inside it. Null for no line.
    MOItem *createItemFromLineItem(const MOLineItem *lineItem);
    // A new item with the item's content, its number included (callers that want a new one tear it
    // afterwards). Null for no item.
    MOItem *duplicateItem(const MOItem *item);

private:
    ManagedObjectContext &m_context;
};
