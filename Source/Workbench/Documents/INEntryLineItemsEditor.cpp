/*
 * Decides which rows a line command applies to and carries out each change of a document's lines.
 * The row arithmetic (the applicable rows, the insertion index, the row height) is static and
 * touches no store. Each command that changes lines first builds an INEntryChange over the
 * context, the document and a step name, and stops when it tests false, with the reason left in
 * `error`. The ordering itself is left to INEntryLineItemController and INLineItemController.
 * Lines that are taken out are deleted from the context only after the document has let go of
 * them.
 */
#include "Workbench/Documents/INEntryLineItemsEditor.h"

#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INLineItemController.h"
#include "Model/Controllers/INTemplateController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOTemplate.h"
#include "Model/Entities/SubtotalRefreshHold.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INEntryLock.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Sorts, then std::unique drops adjacent repeats, so {3, 1, 3} becomes {1, 3}. Each command then
// sees each row once, in display order.
QList<qsizetype> sortedUnique(QList<qsizetype> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

bool INEntryLineItemsEditor::canEdit() const
{
    // The same lock check the commands make, but without an error, so callers can enable or
    // disable controls ahead of time.
    return INEntryLock::canChange(m_entry);
}

QString INEntryLineItemsEditor::lineItemTypeForSenderTag(int tag)
{
    // The array's order is the tag order: tag 3 gives kSubtotal and tag 5 gives kAdditionalCost.
    static const QString types[] = { MOLineItem::kItem,     MOLineItem::kTitle,     MOLineItem::kNote,
                                     MOLineItem::kSubtotal, MOLineItem::kPagebreak, MOLineItem::kAdditionalCost };
    AMBREL_ASSERT(tag >= 0 && tag <= 5, "Sender tag is greater then 5");
    return types[tag];
}

QList<qsizetype> INEntryLineItemsEditor::applicableRows(QList<qsizetype> selectedRows, qsizetype clickedRow)
{
    // Example: selected {4, 2, 2} with row 7 clicked sorts to {2, 4}, which has two rows and is
    // returned. Selected {2} with row 7 clicked gives {7}. Nothing selected and nothing clicked
    // (-1) gives {}.
    selectedRows = sortedUnique(std::move(selectedRows));
    if (clickedRow < 0 || selectedRows.size() > 1)
        return selectedRows;
    return { clickedRow };
}

qsizetype INEntryLineItemsEditor::insertionIndex(const QList<qsizetype> &rows)
{
    // max_element means the rows need not be sorted: {5, 2} gives 6. An empty list gives kAppend.
    return rows.isEmpty() ? kAppend : *std::max_element(rows.begin(), rows.end()) + 1;
}

MOLineItem *INEntryLineItemsEditor::insertLineItemOfType(const QString &type, const QList<qsizetype> &rows,
                                                         Error *error)
{
    // The change lives until the method returns, so the insertion happens under it. When it is
    // refused the document is untouched and null is returned.
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Add Line"), error);
    if (!change)
        return nullptr;
    MOLineItem *line
        = INEntryLineItemController(*m_context).insertDefaultLineItemWithType(type, insertionIndex(rows), m_entry);
    return line;
}

QList<MOLineItem *> INEntryLineItemsEditor::duplicateLineItems(const QList<qsizetype> &rows, Error *error)
{
    const QList<qsizetype> applicable = sortedUnique(rows);
    // A request without rows returns before a change is opened, so no undo step is named and
    // `error` is left as it was.
    if (applicable.isEmpty())
        return {};
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Duplicate Lines"), error);
    if (!change)
        return {};
    // The rows index the display order, which is read before any copy is inserted.
    const QList<MOLineItem *> lines = m_entry->orderedLineItems();
    INLineItemController lineItems(*m_context);
    QList<MOLineItem *> copies;
    for (qsizetype row : applicable) {
        // A row outside the lines is skipped without complaint. The copies keep the ascending
        // order of their rows.
        if (row >= 0 && row < lines.size())
            if (MOLineItem *copy = lineItems.duplicateLineItem(lines.at(row)))
                copies.append(copy);
    }
    INEntryLineItemController(*m_context).insertLineItems(copies, insertionIndex(applicable), m_entry);
    return copies;
}

bool INEntryLineItemsEditor::removeLineItems(const QList<qsizetype> &rows, Error *error)
{
    QList<qsizetype> applicable;
    // Out-of-range rows are filtered out before the change is opened. A selection with no valid
    // row therefore returns false without an error and without an undo step.
    const qsizetype count = m_entry ? m_entry->lineItems().size() : 0;
    for (qsizetype row : sortedUnique(rows))
        if (row >= 0 && row < count)
            applicable.append(row);
    if (applicable.isEmpty())
        return false;
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Remove Lines"), error);
    if (!change)
        return false;
    const QList<MOLineItem *> removed
        = INEntryLineItemController(*m_context).removeLineItemsAtIndexSet(applicable, m_entry);
    // The removed lines are deleted only after the controller has taken them out of the document.
    ContextAdditions::deleteEntities(*m_context, QList<ManagedObject *>(removed.begin(), removed.end()));
    return true;
}

bool INEntryLineItemsEditor::moveLineItem(qsizetype row, int direction, Error *error)
{
    // The lock is checked first with `error`, so only a locked document reports a reason. A move
    // that is out of range or blocked at the boundary returns false with `error` untouched.
    if (!INEntryLock::canChange(m_entry, error))
        return false;
    const QList<MOLineItem *> lines = m_entry->orderedLineItems();
    // Any negative direction means up. Zero or any positive value means down.
    const qsizetype target = row + (direction < 0 ? -1 : 1);
    if (row < 0 || row >= lines.size() || target < 0 || target >= lines.size())
        return false;
    const bool isCost = lines.at(row)->type() == MOLineItem::kAdditionalCost;
    // A move is refused when exactly one of the two lines is an additional cost. Moves within the
    // regular lines and within the costs are allowed.
    if (isCost != (lines.at(target)->type() == MOLineItem::kAdditionalCost))
        return false; // additional costs stay below every other line
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Move Line"), error);
    if (!change)
        return false;
    // moveLineItemAtIndex counts `to` before the move: one place down is row + 2.
    INEntryLineItemController(*m_context).moveLineItemAtIndex(row, direction < 0 ? target : row + 2, m_entry);
    return true;
}

// A drag counts as regular when it carries any catalogue items or any line that is not an
// additional cost. For example, with the first cost at row 5, a regular drop at row 5 is refused
// and one at row 4 is accepted, while a drag of costs only is refused at row 3. With no cost line,
// any row between rows is accepted.
INEntryLineItemsEditor::DropOperation INEntryLineItemsEditor::validateDrop(const Drag &drag, qsizetype proposedRow,
                                                                           bool betweenRows) const
{
    if (!betweenRows || proposedRow < 0 || !INEntryLock::canChange(m_entry))
        return DropOperation::None;
    const bool regular = !drag.items.isEmpty()
        || std::any_of(drag.lineItems.begin(), drag.lineItems.end(),
                       [](const MOLineItem *line) { return line->type() != MOLineItem::kAdditionalCost; });
    // Neither regular lines nor cost lines: the drag carries nothing.
    if (!regular && drag.lineItems.isEmpty())
        return DropOperation::None;
    const qsizetype firstCost = INEntryLineItemController::indexOfFirstAdditionalCostLineItemForEntry(m_entry);
    if (firstCost != INEntryLineItemController::kNotFound) {
        if (regular && proposedRow >= firstCost)
            return DropOperation::None;
        if (!regular && proposedRow < firstCost)
            return DropOperation::None;
    }
    // Whether the drop moves or copies depends only on where the drag started, not on what it
    // carries.
    return drag.fromThisTable ? DropOperation::Move : DropOperation::Copy;
}

bool INEntryLineItemsEditor::performDrop(const Drag &drag, qsizetype row, bool usesCostPrices, Error *error,
                                         QList<MOLineItem *> *placed)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Move Lines"), error);
    if (!change)
        return false;
    // The hold is kept for the whole reordering and insertion below.
    const SubtotalRefreshHold subtotals(m_entry);
    QList<MOLineItem *> lines = m_entry->orderedLineItems();
    // A row past the end is taken as the end, and a negative row as the top.
    row = std::clamp<qsizetype>(row, 0, lines.size());
    // This document's lines move together and keep their order among themselves, whichever way they go.
    QList<MOLineItem *> moved;
    QList<MOLineItem *> foreign;
    for (MOLineItem *line : drag.lineItems) {
        if (line->entry() == m_entry)
            moved.append(line);
        else
            foreign.append(line);
    }
    if (!moved.isEmpty()) {
        std::sort(moved.begin(), moved.end(),
                  [](const MOLineItem *a, const MOLineItem *b) { return a->order() < b->order(); });
        // One pass over the lines: looking each moved line up in the list made a long drag quadratic.
        const QSet<MOLineItem *> movedLines(moved.begin(), moved.end());
        QList<MOLineItem *> staying;
        staying.reserve(lines.size());
        // The target row, counted among the lines that stay. For example, with lines A B C D E,
        // moving B and D to row 4 (before E): A, C and E stay, and B (at 1) and D (at 3) both
        // stand before row 4, so the target becomes 2. The result is A C B D E.
        qsizetype target = row;
        for (qsizetype position = 0; position < lines.size(); ++position) {
            if (!movedLines.contains(lines.at(position)))
                staying.append(lines.at(position));
            else if (position < row)
                --target;
        }
        // first and sliced are within range because the target never exceeds the number of staying
        // lines before the row.
        lines = staying.first(target) + moved + staying.sliced(target);
        // The lines are renumbered in their new sequence, which is what fixes the new order.
        INEntryLineItemController::updateOrdersForLineItems(lines);
        // The copies and the new lines from items go right after the moved block; in the example
        // that is row 4.
        row = target + moved.size();
    }
    INEntryLineItemController controller(*m_context);
    // Lines of another document are copied: moving them by their order here would move this document's
    // lines instead.
    const QList<MOLineItem *> copies = controller.insertNewLineItemsUsingLineItems(foreign, row, m_entry);
    row += copies.size();
    const QList<MOLineItem *> fromItems = controller.insertNewLineItemsWithItems(drag.items, row, m_entry);
    // The lines in the order they now stand from the drop row: moved lines, copies, then lines
    // made from items.
    if (placed)
        *placed = moved + copies + fromItems;
    // Only lines made from items take the cost price. Moved and copied lines keep the price they
    // had.
    if (usesCostPrices) {
        for (MOLineItem *line : fromItems) {
            if (const MOItem *item = line->item())
                line->setPrice(item->costPrice());
        }
    }
    return true;
}

QList<MOItem *> INEntryLineItemsEditor::catalogItemsMatching(const QString &text, int limit) const
{
    const QString typed = text.trimmed();
    // Blank text or a limit of zero or less returns nothing, without asking the store.
    if (typed.isEmpty() || limit <= 0)
        return {};
    FetchRequest request(QString::fromLatin1(MOItem::kEntityName),
                         Predicate::parse(QStringLiteral("nr BEGINSWITH[c] %@ OR title CONTAINS[c] %@"),
                                          { typed, typed }),
                         { SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) });
    // The limit is applied by the fetch itself rather than by trimming the results.
    request.fetchLimit = limit;
    QList<MOItem *> items;
    for (ManagedObject *object : m_context->executeFetchRequest(request))
        if (auto *item = dynamic_cast<MOItem *>(object))
            items.append(item);
    return items;
}

MOLineItem *INEntryLineItemsEditor::replaceLineItemWithItem(MOLineItem *lineItem, MOItem *item, bool usesCostPrices,
                                                            Error *error)
{
    // Only a line of the shown document may be replaced.
    if (!lineItem || !item || lineItem->entry() != m_entry)
        return nullptr;
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Add Item"), error);
    if (!change)
        return nullptr;
    // The row is read before the removal, so the new line is inserted into the same place.
    const qsizetype row = m_entry->orderedLineItems().indexOf(lineItem);
    INEntryLineItemController controller(*m_context);
    const QList<MOLineItem *> removed = controller.removeLineItemsAtIndexSet({ row }, m_entry);
    const QList<MOLineItem *> made = controller.insertNewLineItemsWithItems({ item }, row, m_entry);
    if (made.isEmpty())
        return nullptr;
    MOLineItem *line = made.first();
    // The typed line's quantity is carried over only when quantity1() tests true. Otherwise the
    // new line keeps the quantity it was made with.
    if (lineItem->quantity1())
        line->setQuantity1(lineItem->quantity1());
    if (usesCostPrices)
        line->setPrice(item->costPrice());
    // The replaced line is deleted only after its successor stands in the document.
    ContextAdditions::deleteEntities(*m_context, QList<ManagedObject *>(removed.begin(), removed.end()));
    return line;
}

bool INEntryLineItemsEditor::applyRules(Error *error)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Apply Price Rules"), error);
    if (!change)
        return false;
    const SubtotalRefreshHold subtotals(m_entry);
    // Every line is visited, whatever its type. The hold lasts the whole loop.
    for (MOLineItem *line : m_entry->lineItems())
        line->applyPriceRule(line->conformingPriceRule());
    return true;
}

bool INEntryLineItemsEditor::toggleUsesSecondQuantity(MOLineItem *lineItem, Error *error)
{
    if (!lineItem)
        return false;
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Second Quantity"), error);
    if (!change)
        return false;
    // Flips the flag inside the change, so the toggle is a single undo step.
    lineItem->setUsesSecondQuantity(!lineItem->usesSecondQuantity());
    return true;
}

bool INEntryLineItemsEditor::setRounding(const std::optional<Decimal> &rounding, Error *error)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Rounding"), error);
    if (!change)
        return false;
    // An empty optional is passed as it is; the lines menu offers it as "No Rounding".
    m_entry->setRounding(rounding);
    return true;
}

bool INEntryLineItemsEditor::typeIntoLineItem(MOLineItem *lineItem, Error *error,
                                              const std::function<void(MOLineItem &)> &set)
{
    // Both setters go through here: a line of another document is refused before a change is
    // opened, and the setter runs inside the "Typing" change.
    if (!lineItem || lineItem->entry() != m_entry)
        return false;
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Typing"), error);
    if (!change)
        return false;
    set(*lineItem);
    return true;
}

bool INEntryLineItemsEditor::setLineItemValue(MOLineItem *lineItem, const QVariant &value, const QString &key,
                                              Error *error)
{
    // The lambda captures by reference, which holds because typeIntoLineItem calls it before
    // returning.
    return typeIntoLineItem(lineItem, error, [&](MOLineItem &line) { line.setValueForKey(value, key); });
}

bool INEntryLineItemsEditor::setLineItemAttributeValue(MOLineItem *lineItem, const QVariant &value,
                                                       const QString &name, Error *error)
{
    return typeIntoLineItem(lineItem, error, [&](MOLineItem &line) { line.setValueForAttributeName(value, name); });
}

MOTemplate *INEntryLineItemsEditor::saveAsTemplate(const QList<qsizetype> &selectedRows, const QString &name)
{
    if (!m_entry)
        return nullptr;
    const QList<MOLineItem *> lines = m_entry->orderedLineItems();
    QList<MOLineItem *> chosen;
    const QList<qsizetype> rows = sortedUnique(selectedRows);
    // Two or more distinct rows choose those lines, and in-range rows only are taken. One row or
    // none takes every line of the document.
    if (rows.size() >= 2) {
        for (qsizetype row : rows)
            if (row >= 0 && row < lines.size())
                chosen.append(lines.at(row));
    } else {
        chosen = lines;
    }
    // The undo group is opened by hand instead of through INEntryChange, so a locked document can
    // still be saved as a template.
    UndoManager *undo = m_context->undoManager();
    if (undo) {
        undo->beginUndoGrouping();
        undo->setActionName(localizedAppString(QStringLiteral("Save as Template")));
    }
    MOTemplate *made = INTemplateController(*m_context).createTemplateByDuplicatingLineItems(chosen);
    if (made)
        made->setName(name.trimmed().isEmpty() ? localizedAppString(QStringLiteral("Untitled Template"))
                                               : name.trimmed());
    // processPendingChanges runs before the group closes, so whatever it records falls into the
    // same group.
    m_context->processPendingChanges();
    if (undo)
        undo->endUndoGrouping();
    return made;
}

// Example with the defaults: an unselected item is 45. A title, subtotal or additional cost is 28
// whatever is asked.
double INEntryLineItemsEditor::rowHeight(const MOLineItem &lineItem, bool selected,
                                         const std::optional<QString> &editedText, double tableWidth,
                                         const TextMeasure &measure, const RowMetrics &metrics)
{
    const QString type = lineItem.type();
    if (type == MOLineItem::kPagebreak)
        return metrics.pagebreak;
    if (type == MOLineItem::kTitle || type == MOLineItem::kSubtotal || type == MOLineItem::kAdditionalCost)
        return metrics.heading;
    // Without a measure, or when unselected with one preview line, the description is never
    // measured.
    if ((!selected && metrics.previewLines <= 1) || !measure)
        return metrics.row;
    const QString text = editedText ? *editedText : lineItem.desc();
    if (text.isEmpty())
        return metrics.row;
    // The text is measured 120 narrower than the table, and no taller than 350.
    const double ideal = measure(text, tableWidth - 120, 350);
    if (!selected) {
        // The -0.01 lets a measure slightly above a whole number of lines count as that many
        // lines. For example, with textLine 17, a measure of 34.1 gives ceil(2.006 − 0.01) = 2
        // lines. A row of 27 with 2 preview lines is then 27 + 17 = 44, and a longer text is
        // clamped to the same 2 lines.
        const int lines = std::clamp(int(std::ceil(ideal / metrics.textLine - 0.01)), 1, metrics.previewLines);
        return metrics.row + (lines - 1) * metrics.textLine;
    }
    // A selected row grows with its text, plus a tenth: an ideal of 34 with textLine 17 and row 45
    // gives 37.4 − 17 + 45 = 65.4. It is never smaller than the plain row.
    return std::max<double>(metrics.row, ideal * 1.1 - metrics.textLine + metrics.row);
}
