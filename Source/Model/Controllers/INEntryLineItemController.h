// The order of a document's lines: the single place where lines join a document, move in it or leave it.
// Orders stay dense from 0 and additional-cost lines stay at the end. Positions and indexes count the
// document's lines in ascending order. Holds nothing but its context (and the defaults it looked up);
// made for each use on the context's thread. Nothing here saves.
#pragma once

#include <QList>
#include <QString>

#include <limits>
#include <optional>

class ManagedObjectContext;
class MOEntry;
class MOItem;
class MOItemGroup;
class MOLineItem;
class MOUnit;

class INEntryLineItemController
{
public:
    // What indexOfFirstAdditionalCostLineItemForEntry answers for a document without additional costs.
    static constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();

    explicit INEntryLineItemController(ManagedObjectContext &context);
    INEntryLineItemController(const INEntryLineItemController &) = delete;
    INEntryLineItemController &operator=(const INEntryLineItemController &) = delete;

    // Puts the line into the document at `index`: an additional cost always goes to the end; any other
    // line asked to go past the first additional cost (one that is not the first line) goes just before
    // it. The lines from that position on move down by one.
    void insertLineItem(MOLineItem *lineItem, qsizetype index, MOEntry *entry);
    void appendLineItem(MOLineItem *lineItem, MOEntry *entry);
    // A new line of the type at `index`; an "Item" line starts in the default item group and unit.
    MOLineItem *insertDefaultLineItemWithType(const QString &type, qsizetype index, MOEntry *entry);
    // The same line in no document yet, for callers that insert many lines at once (insertLineItems). The
    // default item group and unit are looked up once per controller.
    MOLineItem *newDefaultLineItemWithType(const QString &type);
    // A line for each item, priced in the document's currency (a document without a rate counts as
    // rate 1), at gross prices for the document's client group when it calculates with tax; inserted at
    // index, index + 1, ….
    QList<MOLineItem *> insertNewLineItemsWithItems(const QList<MOItem *> &items, qsizetype index, MOEntry *entry);
    // Copies of the lines, inserted at index, index + 1, ….
    QList<MOLineItem *> insertNewLineItemsUsingLineItems(const QList<MOLineItem *> &lineItems, qsizetype index,
                                                         MOEntry *entry);
    // Lines of no document, inserted together in their given order at `index` (placed as insertLineItem
    // places one line; additional costs among them go to the end), in one pass over the document's lines.
    void insertLineItems(const QList<MOLineItem *> &lineItems, qsizetype index, MOEntry *entry);

    // Moves a line; `to` counts positions before the move, so a line moved further down lands just above
    // the line that was at `to` (and `to` = `from` + 1 moves it one place down). Both are clamped to the
    // document's lines.
    void moveLineItemAtIndex(qsizetype from, qsizetype to, MOEntry *entry);
    // Takes the lines at these positions out of the document and renumbers the rest. The lines are not
    // deleted: the caller deletes them, puts them elsewhere, or keeps them for undo. When the context
    // records no undo, nothing could bring them back, so those still in no document or template when
    // the context saves are deleted then.
    QList<MOLineItem *> removeLineItemsAtIndexSet(const QList<qsizetype> &indexes, MOEntry *entry);

    // The position of the first additional-cost line; kNotFound without one.
    static qsizetype indexOfFirstAdditionalCostLineItemForEntry(const MOEntry *entry);
    // Sets each line's order to its position in the list, as one change (one undo step).
    static void updateOrdersForLineItems(const QList<MOLineItem *> &lineItems);

private:
    static qsizetype indexOfFirstAdditionalCostLineItem(const QList<MOLineItem *> &lines);
    void checkEntry(const MOEntry *entry) const;

    ManagedObjectContext &m_context;
    // Looked up at the first "Item" line made: a fetch of the database's parameters each.
    std::optional<MOItemGroup *> m_defaultItemGroup;
    std::optional<MOUnit *> m_defaultUnit;
};
