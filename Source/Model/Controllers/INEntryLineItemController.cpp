/*
 * Keeps the order values of a document's lines consistent as lines are added, moved and removed.
 * Every insertion path builds its lines and hands them to insertLineItems. That method computes
 * new orders for the shifted old lines and for the new ones, then writes them in one
 * MOLineItem::setOrders call. Moving and removing rebuild the ordered list and pass it to
 * updateOrdersForLineItems, which writes only the orders that differ from their positions. The
 * default item group and unit are kept in the controller once looked up.
 */
#include "Model/Controllers/INEntryLineItemController.h"

#include "Model/Controllers/INCurrencyExchangeController.h"
#include "Model/Controllers/INLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <vector>

INEntryLineItemController::INEntryLineItemController(ManagedObjectContext &context)
    : m_context(context)
{ }

void INEntryLineItemController::checkEntry(const MOEntry *entry) const
{
    AMBREL_ASSERT(entry && entry->managedObjectContext() == &m_context, "a document of the controller's context");
}

void INEntryLineItemController::insertLineItem(MOLineItem *lineItem, qsizetype index, MOEntry *entry)
{
    // A single line takes the batch path, so the placement rules live in one place.
    insertLineItems({ lineItem }, index, entry);
}

void INEntryLineItemController::appendLineItem(MOLineItem *lineItem, MOEntry *entry)
{
    checkEntry(entry);
    // The current count is the index. insertLineItems still moves a regular line in front of an
    // additional cost that is not the first line.
    insertLineItem(lineItem, entry->lineItems().size(), entry);
}

MOLineItem *INEntryLineItemController::insertDefaultLineItemWithType(const QString &type, qsizetype index,
                                                                     MOEntry *entry)
{
    checkEntry(entry);
    MOLineItem *line = newDefaultLineItemWithType(type);
    insertLineItem(line, index, entry);
    return line;
}

MOLineItem *INEntryLineItemController::newDefaultLineItemWithType(const QString &type)
{
    AMBREL_ASSERT(MOLineItem::isValidLineItemType(type), "one of the six line types");
    auto *line = m_context.insertNewObject<MOLineItem>(QString::fromLatin1(MOLineItem::kEntityName));
    line->setType(type);
    if (type == MOLineItem::kItem) {
        // The optional tells "not looked up" from "looked up". A null answer is kept too and is
        // not fetched again.
        if (!m_defaultItemGroup)
            m_defaultItemGroup = MOItemGroup::defaultItemGroupInManagedObjectContext(m_context);
        if (!m_defaultUnit)
            m_defaultUnit = MOUnit::defaultUnit(m_context);
        line->setItemGroup(*m_defaultItemGroup);
        line->setUnit1(*m_defaultUnit);
    }
    return line;
}

QList<MOLineItem *> INEntryLineItemController::insertNewLineItemsWithItems(const QList<MOItem *> &items,
                                                                           qsizetype index, MOEntry *entry)
{
    checkEntry(entry);
    // Without a stored rate the document counts as rate 1; an item of another currency is still converted.
    const Decimal rate = INCurrencyExchangeController::effectiveExchange(entry->currencyRate());
    INLineItemController lineItems(m_context);
    QList<MOLineItem *> lines;
    for (MOItem *item : items) {
        // A line the line controller could not make is skipped, so the result can be shorter than
        // `items` and the inserted lines stay contiguous.
        MOLineItem *line = lineItems.createLineItemFromItem(item, rate);
        if (!line)
            continue;
        // With tax, the price set from the item is replaced by the client group's gross price,
        // converted at the same rate.
        if (entry->calculatesWithTax())
            line->setPrice(INLineItemController::convertFromItemCurrency(
                *item, item->grossForClientGroup(entry->preferredClientGroup()), rate));
        lines.append(line);
    }
    insertLineItems(lines, index, entry);
    return lines;
}

QList<MOLineItem *> INEntryLineItemController::insertNewLineItemsUsingLineItems(const QList<MOLineItem *> &lineItems,
                                                                                qsizetype index, MOEntry *entry)
{
    checkEntry(entry);
    INLineItemController controller(m_context);
    QList<MOLineItem *> copies;
    for (const MOLineItem *lineItem : lineItems) {
        // Lines that could not be duplicated are left out of the copies.
        if (MOLineItem *copy = controller.duplicateLineItem(lineItem))
            copies.append(copy);
    }
    insertLineItems(copies, index, entry);
    return copies;
}

void INEntryLineItemController::insertLineItems(const QList<MOLineItem *> &lineItems, qsizetype index, MOEntry *entry)
{
    checkEntry(entry);
    AMBREL_ASSERT(index >= 0, "a line position is not negative");
    // Nothing is read or renumbered for an empty list.
    if (lineItems.isEmpty())
        return;
    // One pass over the document's lines and one renumbering change for all new lines together: inserting
    // them one by one read and renumbered the whole document per line, so a long paste or a posted
    // document of thousands of lines cost the square of their count.
    QList<MOLineItem *> regular;
    QList<MOLineItem *> costs;
    for (MOLineItem *lineItem : lineItems) {
        AMBREL_ASSERT(lineItem && lineItem->managedObjectContext() == &m_context, "a line of the controller's context");
        (lineItem->type() == MOLineItem::kAdditionalCost ? costs : regular).append(lineItem);
    }
    const QList<MOLineItem *> lines = entry->lineItems();
    const qsizetype count = lines.size();
    // Example: 5 lines, index 9, first cost at position 3. The position becomes min(9, 5) = 5 and
    // then 3, so new regular lines go just before the cost.
    qsizetype position = std::min(index, count);
    const qsizetype firstCost = indexOfFirstAdditionalCostLineItem(lines);
    // firstCost > 0: a cost that is the document's first line does not pull new lines to the top.
    if (firstCost != kNotFound && firstCost > 0 && firstCost < position)
        position = firstCost;
    const qsizetype added = regular.size();
    QList<MOLineItem *> changed;
    QList<int> orders;
    if (added > 0) {
        for (MOLineItem *line : lines) {
            // This compares stored orders, not list positions, so it relies on orders being dense
            // from 0. Example: orders 0–4, position 3, two lines added: the old 3 and 4 become 5
            // and 6, and the new lines take 3 and 4.
            if (line->order() >= position) {
                changed.append(line);
                orders.append(int(line->order() + added));
            }
        }
    }
    for (qsizetype i = 0; i < added; ++i) {
        changed.append(regular.at(i));
        orders.append(int(position + i));
    }
    // Additional costs go to the end, after the lines they follow in the list.
    for (qsizetype i = 0; i < costs.size(); ++i) {
        changed.append(costs.at(i));
        // Costs are ordered after all old lines and all new regular lines, in their given order.
        orders.append(int(count + added + i));
    }
    // One call writes every changed order, shifted and new alike.
    MOLineItem::setOrders(changed, orders);
    for (MOLineItem *lineItem : lineItems) {
        // Clearing the flag stops a line that was removed earlier and inserted again from being
        // deleted at save.
        lineItem->setDeletesWhenDetachedAtSave(false);
        lineItem->setEntry(entry);
    }
}

void INEntryLineItemController::moveLineItemAtIndex(qsizetype from, qsizetype to, MOEntry *entry)
{
    checkEntry(entry);
    AMBREL_ASSERT(from >= 0 && to >= 0, "line positions are not negative");
    QList<MOLineItem *> lines = entry->orderedLineItems();
    if (lines.isEmpty())
        return;
    const qsizetype count = lines.size();
    from = std::min(from, count - 1);
    MOLineItem *moved = lines.takeAt(from);
    to = std::min(to, count);
    // Example: 4 lines, from 1 to 3. After the take there are 3 lines; 3 > 2, so `to` becomes 2
    // and the line lands above the one that was at 3. From 2 to 0, `to` stays 0.
    if (to > from + 1)
        --to;
    else
        to = std::min(to, lines.size());
    lines.insert(to, moved);
    updateOrdersForLineItems(lines);
}

QList<MOLineItem *> INEntryLineItemController::removeLineItemsAtIndexSet(const QList<qsizetype> &indexes,
                                                                         MOEntry *entry)
{
    checkEntry(entry);
    const QList<MOLineItem *> lines = entry->orderedLineItems();
    // Marked in one pass: asking the list of indexes for each line made removing many lines quadratic.
    std::vector<bool> marked(std::size_t(lines.size()), false);
    for (qsizetype index : indexes) {
        // A repeated index only marks its line again, so it is removed once.
        AMBREL_ASSERT(index >= 0 && index < lines.size(), "a position of one of the document's lines");
        marked[std::size_t(index)] = true;
    }
    QList<MOLineItem *> removed;
    QList<MOLineItem *> remaining;
    for (qsizetype position = 0; position < lines.size(); ++position)
        (marked[std::size_t(position)] ? removed : remaining).append(lines.at(position));
    // Orders are rewritten from the remaining list before the lines leave the document, so removed
    // lines keep their old order values.
    updateOrdersForLineItems(remaining);

    const UndoManager *undo = m_context.undoManager();
    // With undo recording on, removed lines are kept so undo can restore them; otherwise they are
    // flagged to be deleted at save.
    const bool keptForUndo = undo && undo->isUndoRegistrationEnabled();
    for (MOLineItem *line : std::as_const(removed)) {
        entry->removeFromLineItems(line);
        line->setDeletesWhenDetachedAtSave(!keptForUndo);
    }
    return removed;
}

qsizetype INEntryLineItemController::indexOfFirstAdditionalCostLineItemForEntry(const MOEntry *entry)
{
    return indexOfFirstAdditionalCostLineItem(entry->lineItems());
}

qsizetype INEntryLineItemController::indexOfFirstAdditionalCostLineItem(const QList<MOLineItem *> &lines)
{
    // The position of the lowest-ordered additional cost (equal orders keep their place, as when sorted),
    // found without sorting the lines.
    qsizetype first = -1;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (lines.at(index)->type() == MOLineItem::kAdditionalCost
            && (first < 0 || lines.at(index)->order() < lines.at(first)->order()))
            first = index;
    }
    if (first < 0)
        return kNotFound;
    const int firstOrder = lines.at(first)->order();
    // Counting the lines that sort before it gives its position in ascending order. Example:
    // orders [2, 0, 3 (cost), 1] give first = 2, firstOrder = 3 and three lower orders, so
    // position 3.
    qsizetype position = 0;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int order = lines.at(index)->order();
        if (order < firstOrder || (order == firstOrder && index < first))
            ++position;
    }
    return position;
}

void INEntryLineItemController::updateOrdersForLineItems(const QList<MOLineItem *> &lineItems)
{
    QList<MOLineItem *> changed;
    QList<int> orders;
    for (qsizetype position = 0; position < lineItems.size(); ++position) {
        // Only lines whose order differs are written, so an already dense list makes an empty
        // change.
        if (lineItems.at(position)->order() != position) {
            changed.append(lineItems.at(position));
            orders.append(int(position));
        }
    }
    MOLineItem::setOrders(changed, orders);
}
