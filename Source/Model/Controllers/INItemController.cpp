/*
 * Creates items in the controller's context from one insert helper: a new item filled with the
 * context's defaults, an item built from a document line, or a copy of an existing item. None of
 * them links the new item to the line or item it came from.
 */
#include "Model/Controllers/INItemController.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace {

MOItem *insertItem(ManagedObjectContext &context)
{
    return context.insertNewObject<MOItem>(QString::fromLatin1(MOItem::kEntityName));
}

} // namespace

INItemController::INItemController(ManagedObjectContext &context)
    : m_context(context)
{ }

MOItem *INItemController::createDefaultItem(NumberTearing tearing)
{
    MOItem *item = insertItem(m_context);
    item->setUnit(MOUnit::defaultUnit(m_context));
    item->setCategory(MOCategory::defaultCategory(m_context));
    item->setItemGroup(MOItemGroup::defaultItemGroupInManagedObjectContext(m_context));
    item->setCurrency(MOCurrency::defaultLocale(m_context));
    // Only TearNext takes the next number from the number roll; otherwise no number is assigned
    // here.
    if (tearing == NumberTearing::TearNext)
        INNumberRoll::assignNextNumberToEntity(*item);
    return item;
}

MOItem *INItemController::createItemFromLineItem(const MOLineItem *lineItem)
{
    // A null line gives null without inserting anything.
    if (!lineItem)
        return nullptr;
    AMBREL_ASSERT(lineItem->managedObjectContext() == &m_context, "the line belongs to the controller's context");
    MOItem *item = insertItem(m_context);
    const MOEntry *entry = lineItem->entry();
    // The item group first: it decides the taxes between a gross line price and the item's net price.
    item->setItemGroup(lineItem->itemGroup());
    // A document that calculates with tax holds gross line prices, so the price goes through the
    // client group's gross setter. A line of no document, or of one without tax, is taken as net.
    if (entry && entry->calculatesWithTax())
        item->setGrossForClientGroup(lineItem->price(), entry->preferredClientGroup());
    else
        item->setPrice(lineItem->price());
    item->setCostPrice(lineItem->costPrice());
    // A line of no document gives an item with no currency.
    item->setCurrency(entry ? entry->currency() : nullptr);
    item->setDesc(lineItem->desc());
    // The line's item number becomes the item's number, so no new number is drawn from the roll.
    item->setNr(lineItem->itemNr());
    item->setUnit(lineItem->unit1());
    item->setTitle(lineItem->title());
    return item;
}

MOItem *INItemController::duplicateItem(const MOItem *item)
{
    if (!item)
        return nullptr;
    AMBREL_ASSERT(item->managedObjectContext() == &m_context, "the item belongs to the controller's context");
    // The copy keeps the original's number, and only the fields set below carry over.
    MOItem *copy = insertItem(m_context);
    copy->setItemGroup(item->itemGroup());
    copy->setPrice(item->price());
    copy->setCostPrice(item->costPrice());
    copy->setCurrency(item->currency());
    copy->setDesc(item->desc());
    copy->setLabelColorIndex(item->labelColorIndex());
    copy->setNr(item->nr());
    copy->setComments(item->comments());
    copy->setTitle(item->title());
    copy->setUnit(item->unit());
    copy->setCategory(item->category());
    return copy;
}
