/*
 * Builds line items from catalogue items, and copies of line items, inside the controller's
 * context. The overload taking a currency code only looks up a rate and passes it on to the
 * overload taking a rate, which converts the item's price and cost price through
 * convertFromItemCurrency. Every object made here is inserted into the context and left for the
 * caller to attach and save.
 */
#include "Model/Controllers/INLineItemController.h"

#include "Model/Controllers/INCurrencyExchangeController.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

INLineItemController::INLineItemController(ManagedObjectContext &context)
    : m_context(context)
{ }

MOLineItem *INLineItemController::createLineItemFromItem(MOItem *item, const std::optional<Decimal> &exchangeRate)
{
    // A null item returns before anything is inserted, so no half-filled line is left in the
    // context.
    if (!item)
        return nullptr;
    AMBREL_ASSERT(item->managedObjectContext() == &m_context, "the item belongs to the controller's context");
    auto *line = m_context.insertNewObject<MOLineItem>(QString::fromLatin1(MOLineItem::kEntityName));
    line->setType(MOLineItem::kItem);
    line->setItem(item);
    // An empty rate, which the code overload passes when no currency has the code, keeps the
    // item's figures unconverted.
    if (exchangeRate) {
        line->setPrice(convertFromItemCurrency(*item, item->price(), exchangeRate));
        line->setCostPrice(convertFromItemCurrency(*item, item->costPrice(), exchangeRate));
    } else {
        line->setPrice(item->price());
        line->setCostPrice(item->costPrice());
    }
    line->setDesc(item->desc());
    line->setItemNr(item->nr());
    line->setItemGroup(item->itemGroup());
    line->setTitle(item->title());
    line->setUnit1(item->unit());
    // Quantity starts at one; the second quantity and the second and third units keep whatever a
    // new object holds.
    line->setQuantity1(Decimal::one());
    return line;
}

std::optional<Decimal> INLineItemController::convertFromItemCurrency(const MOItem &item,
                                                                     const std::optional<Decimal> &amount,
                                                                     const std::optional<Decimal> &exchangeRate)
{
    // The item's own currency, rather than any currency of the same code, says what its prices mean.
    const MOCurrency *currency = item.currency();
    // An item without a currency passes no source rate, and the outcome is then whatever
    // INCurrencyExchangeController::convert gives for that.
    return INCurrencyExchangeController::convert(
        amount, currency ? std::optional<Decimal>(currency->exchange()) : std::nullopt, exchangeRate);
}

MOLineItem *INLineItemController::createLineItemFromItem(MOItem *item, const QString &currencyCode)
{
    // The exchange controller is a temporary on the same context, used for this one lookup.
    return createLineItemFromItem(
        item, INCurrencyExchangeController(m_context).exchangeRateForCurrencyWithCode(currencyCode));
}

MOLineItem *INLineItemController::duplicateLineItem(const MOLineItem *lineItem)
{
    // A null line returns before anything is inserted.
    if (!lineItem)
        return nullptr;
    AMBREL_ASSERT(lineItem->managedObjectContext() == &m_context, "the line belongs to the controller's context");
    auto *copy = m_context.insertNewObject<MOLineItem>(QString::fromLatin1(MOLineItem::kEntityName));
    copy->setActionDate(lineItem->actionDate());
    copy->setCostPrice(lineItem->costPrice());
    copy->setDesc(lineItem->desc());
    copy->setItemNr(lineItem->itemNr());
    // The copy refers to the same catalogue item; the item itself is not copied.
    copy->setItem(lineItem->item());
    copy->setQuantity1(lineItem->quantity1());
    copy->setQuantity2(lineItem->quantity2());
    copy->setPrice(lineItem->price());
    copy->setOrder(lineItem->order());
    copy->setDiscountRate(lineItem->discountRate());
    copy->setTitle(lineItem->title());
    copy->setType(lineItem->type());
    copy->setUnit1(lineItem->unit1());
    copy->setUnit2(lineItem->unit2());
    copy->setUnit3(lineItem->unit3());
    copy->setUsesSecondQuantity(lineItem->usesSecondQuantity());
    copy->setItemGroup(lineItem->itemGroup());
    // No document or template is set on the copy, so the caller must attach it, as
    // INTemplateController does.
    return copy;
}
