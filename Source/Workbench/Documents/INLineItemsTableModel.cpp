/*
 * Presents one document's lines as a ten-column table model whose edits and drops all go through
 * the lines editor. reload() snapshots the entry's ordered lines, holds each one, indexes them by
 * row and subscribes to the context's change notifications. takeChange() then refreshes only the
 * rows updated in place, plus the subtotals below them, or else reloads everything. lineHasCell()
 * decides per line type which cells exist, which drives data(), setData() and flags(). Dragged
 * lines are written with MOBase's pasteboard writing; incoming data becomes an editor Drag, which
 * the editor validates and performs.
 */
#include "Workbench/Documents/INLineItemsTableModel.h"

#include "Additions/ContextAdditions.h"
#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Documents/INCatalogInspectorController.h"
#include "Workbench/Documents/INLineItemFigures.h"

#include <QFont>
#include <QPalette>
#include <QMimeData>
#include <QSize>

#include <algorithm>

namespace {

// Items and additional costs are the line types with quantity, unit, price, discount and tax
// cells; lineHasCell's default case rests on this.
bool carriesAmounts(const MOLineItem &line)
{
    return line.type() == MOLineItem::kItem || line.type() == MOLineItem::kAdditionalCost;
}

// Items and notes carry a description; data() top-aligns every cell of such rows.
bool carriesDescription(const MOLineItem &line)
{
    return line.type() == MOLineItem::kItem || line.type() == MOLineItem::kNote;
}

// One formatter, built on first use and shared by every model, formats the Total column.
const INPriceFormatter &tablePriceFormatter()
{
    static const INPriceFormatter formatter;
    return formatter;
}

} // namespace

INLineItemsTableModel::INLineItemsTableModel(INEntryLineItemsEditor &editor, QObject *parent)
    : QAbstractTableModel(parent)
    , m_editor(editor)
{ }

INLineItemsTableModel::~INLineItemsTableModel()
{
    // Stops the context from calling takeChange on a model being destroyed.
    disconnect(m_changes);
}

void INLineItemsTableModel::reload()
{
    MOEntry *entry = m_editor.entry();
    const QList<MOLineItem *> lines = entry ? entry->orderedLineItems() : QList<MOLineItem *>();
    // Lines are compared pointer by pointer and in order; a first reload, before any subscription
    // exists, always resets.
    if (lines == m_lines && m_changes) {
        // The same lines in the same order: only values changed, so the cell being typed in, the current
        // cell and the selection stay where they are.
        if (!m_lines.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_lines.size()) - 1, ColumnCount - 1));
        return;
    }
    // A reset drops the view's editors, current cell and selection and makes it read every row
    // again.
    beginResetModel();
    disconnect(m_changes);
    m_lines = lines;
    // Holds and the row index are rebuilt together with m_lines, so m_rows maps each shown line to
    // its row, e.g. the third line to 2.
    m_holds.clear();
    m_rows.clear();
    for (int row = 0; row < m_lines.size(); ++row) {
        m_holds.append(ManagedObjectHold(m_lines.at(row)));
        m_rows.insert(m_lines.at(row), row);
    }
    // Without an entry or a context no subscription is made, and the rows stay as they are until
    // the next reload.
    if (ManagedObjectContext *context = entry ? entry->managedObjectContext() : nullptr)
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this,
                            [this](const ObjectsChange &change) { takeChange(change); });
    endResetModel();
}

// Returns false when only a full reload will do: inserted or deleted objects, an updated object
// that is no line, a line of this document that is not shown, or a shown line whose order or entry
// changed. Otherwise it appends the row of each updated shown line and returns true, even when no
// row was added.
bool INLineItemsTableModel::rowsChangedInPlace(const ObjectsChange &change, QList<int> *rows) const
{
    if (!change.inserted.isEmpty() || !change.deleted.isEmpty())
        return false;
    const MOEntry *entry = m_editor.entry();
    for (ManagedObject *object : change.updated) {
        const auto *line = dynamic_cast<const MOLineItem *>(object);
        if (!line)
            return false; // the document, a unit, a tax: what every row may show
        const auto found = m_rows.constFind(line);
        if (found == m_rows.cend()) {
            // A line of another document changes nothing here; one that came here changed our document too.
            if (line->entry() == entry)
                return false;
            continue;
        }
        const QStringList keys = change.changedKeys.value(object);
        // A changed order or entry moves rows, which dataChanged cannot express.
        if (keys.contains(QStringLiteral("order")) || keys.contains(QStringLiteral("entry")))
            return false;
        rows->append(*found);
    }
    return true;
}

void INLineItemsTableModel::takeChange(const ObjectsChange &change)
{
    // Typing into a line of a long document must not refresh every row (their heights, widths and texts).
    QList<int> rows;
    if (!rowsChangedInPlace(change, &rows)) {
        reload();
        return;
    }
    // Only lines of other documents changed.
    if (rows.isEmpty())
        return;
    // A subtotal adds up the lines above it.
    const int first = *std::min_element(rows.cbegin(), rows.cend());
    // Every subtotal below the first changed row is added: with row 4 changed and subtotals at
    // rows 2 and 7, row 7 is refreshed but not row 2.
    for (int row = first + 1; row < m_lines.size(); ++row)
        if (m_lines.at(row)->type() == MOLineItem::kSubtotal)
            rows.append(row);
    // Sorting and removing duplicates lets consecutive rows form runs: rows 3, 4, 5 and 9 send two
    // signals, one for rows 3 to 5 and one for row 9.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (qsizetype start = 0; start < rows.size();) {
        qsizetype end = start;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
            ++end;
        emit dataChanged(index(rows.at(start), 0), index(rows.at(end), ColumnCount - 1));
        start = end + 1;
    }
}

// False for a row outside the table as well as for a line without a description.
bool INLineItemsTableModel::hasDescription(int row) const
{
    const MOLineItem *line = lineItemAtRow(row);
    return line && carriesDescription(*line);
}

MOLineItem *INLineItemsTableModel::lineItemAtRow(int row) const
{
    // Any row outside the table, including -1 from an invalid index, gives null, and every caller
    // checks for it.
    return row >= 0 && row < m_lines.size() ? m_lines.at(row) : nullptr;
}

int INLineItemsTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: no index has child rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

int INLineItemsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool INLineItemsTableModel::isChoiceColumn(int column)
{
    return column == UnitColumn || column == Unit2Column || column == TaxColumn;
}

bool INLineItemsTableModel::anyLineUsesSecondQuantity() const
{
    // Only item lines count, as in lineHasCell for the second quantity's cells.
    return std::any_of(m_lines.begin(), m_lines.end(), [](const MOLineItem *line) {
        return line->type() == MOLineItem::kItem && line->usesSecondQuantity();
    });
}

namespace {

// The figure a column shows and takes as typed text; empty for the other columns.
QString figureKey(int column)
{
    // Title, description, unit, tax and total columns give an empty key, which setData takes as
    // "not typed as a figure".
    switch (column) {
    case INLineItemsTableModel::QuantityColumn:
        return INLineItemFigures::kQuantity1;
    case INLineItemsTableModel::Quantity2Column:
        return INLineItemFigures::kQuantity2;
    case INLineItemsTableModel::PriceColumn:
        return INLineItemFigures::kPrice;
    case INLineItemsTableModel::DiscountColumn:
        return INLineItemFigures::kDiscountRate;
    default:
        return {};
    }
}

// The relationship a pop-up column chooses.
QString choiceKey(int column)
{
    switch (column) {
    case INLineItemsTableModel::UnitColumn:
        return QStringLiteral("unit1");
    case INLineItemsTableModel::Unit2Column:
        return QStringLiteral("unit2");
    case INLineItemsTableModel::TaxColumn:
        return QStringLiteral("itemGroup");
    default:
        return {};
    }
}

// Whether the line has the cell at all: amounts on items and additional costs, the second quantity on
// items that multiply two quantities, a description on items and notes.
bool lineHasCell(const MOLineItem &line, int column)
{
    // A page break has no title cell, so data() shows "Page Break" there instead; a subtotal has a
    // title and a total only.
    switch (column) {
    case INLineItemsTableModel::TitleColumn:
        return line.type() != MOLineItem::kPagebreak;
    case INLineItemsTableModel::DescriptionColumn:
        return carriesDescription(line);
    case INLineItemsTableModel::Quantity2Column:
    case INLineItemsTableModel::Unit2Column:
        return line.type() == MOLineItem::kItem && line.usesSecondQuantity();
    case INLineItemsTableModel::TotalColumn:
        return carriesAmounts(line) || line.type() == MOLineItem::kSubtotal;
    default:
        return carriesAmounts(line);
    }
}

} // namespace

// Empty for a row without a line, a line without a context, or a column that is no pop-up.
// Otherwise the first entry is always the null "none" choice, followed by the context's item
// groups or units in the order INLineItemFigures gives them.
QList<INLineItemsTableModel::Choice> INLineItemsTableModel::choices(const QModelIndex &index) const
{
    MOLineItem *line = lineItemAtRow(index.row());
    ManagedObjectContext *context = line ? line->managedObjectContext() : nullptr;
    if (!context || !isChoiceColumn(index.column()))
        return {};
    QList<Choice> offered;
    if (index.column() == TaxColumn) {
        offered.append({ localizedAppString(QStringLiteral("Not Taxable")), QVariant() });
        for (MOItemGroup *group : INLineItemFigures::itemGroups(*context))
            offered.append({ INLineItemFigures::itemGroupTitle(*group, m_editor.entry()), KeyValue::fromObject(group) });
        return offered;
    }
    offered.append({ localizedAppString(QStringLiteral("No Unit")), QVariant() });
    for (MOUnit *unit : INLineItemFigures::units(*context))
        offered.append({ unit->displayString(), KeyValue::fromObject(unit) });
    return offered;
}

QVariant INLineItemsTableModel::data(const QModelIndex &index, int role) const
{
    MOLineItem *line = lineItemAtRow(index.row());
    if (!line)
        return {};
    const QString type = line->type();
    const int column = index.column();
    // Title and subtotal rows are bold in every column, before any check of the cell.
    if (role == Qt::FontRole && (type == MOLineItem::kTitle || type == MOLineItem::kSubtotal)) {
        QFont font;
        font.setBold(true);
        return font;
    }
    // Item and note rows are tall enough for a description: every cell reads from the top line.
    const Qt::Alignment vertical = carriesDescription(*line) ? Qt::AlignTop : Qt::AlignVCenter;
    // Text and pop-up columns are left-aligned and figures right-aligned, each combined with the
    // row's vertical alignment.
    if (role == Qt::TextAlignmentRole)
        return int((column == TitleColumn || column == DescriptionColumn || isChoiceColumn(column) ? Qt::AlignLeft
                                                                                                   : Qt::AlignRight)
                   | vertical);
    if (role == Qt::ForegroundRole && column == DescriptionColumn)
        return QPalette().brush(QPalette::PlaceholderText);
    // Only the title column gives a height hint, taken from the editor's rowHeight for this line;
    // a width of -1 leaves the width to the view.
    if (role == Qt::SizeHintRole && column == TitleColumn)
        return QSize(-1, int(INEntryLineItemsEditor::rowHeight(*line, false, std::nullopt, 0, {})));
    // The chosen object is read through key-value coding, before the display roles are handled.
    if (role == ChoiceRole && isChoiceColumn(column) && lineHasCell(*line, column))
        return line->valueForKey(choiceKey(column));
    // Any other role, such as a tooltip, has no value.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Cells a line does not have read as empty text, except a page break's title.
    if (!lineHasCell(*line, column))
        return column == TitleColumn ? localizedAppString(QStringLiteral("Page Break")) : QString();
    switch (column) {
    case TitleColumn:
        // Only the displayed text of an untitled subtotal reads "Subtotal"; editing starts from
        // the empty title, so the placeholder is never stored back.
        if (type == MOLineItem::kSubtotal && line->title().isEmpty() && role == Qt::DisplayRole)
            return localizedAppString(QStringLiteral("Subtotal"));
        return line->title();
    case DescriptionColumn:
        return line->desc();
    case UnitColumn:
        return line->unit1() ? line->unit1()->displayString() : QString();
    case Unit2Column:
        return line->unit2() ? line->unit2()->displayString() : QString();
    case TaxColumn:
        return INLineItemFigures::taxTitle(line->itemGroup(), m_editor.entry());
    case TotalColumn:
        // A subtotal shows the sum of the totals above it rather than a total of its own.
        if (type == MOLineItem::kSubtotal)
            return tablePriceFormatter().stringForObjectValue(line->valueForKey(QStringLiteral("sumOfPreviousTotals")));
        return tablePriceFormatter().stringForObjectValue(line->valueForKey(QStringLiteral("total")));
    default:
        // Quantities, price and discount are formatted by INLineItemFigures under the column's
        // figure key.
        return INLineItemFigures::text(*line, figureKey(column));
    }
}

bool INLineItemsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    MOLineItem *line = lineItemAtRow(index.row());
    // A value that is no MOItem reaches the editor as null, whatever the column. On success the
    // table reloads at once and signals with continueTyping set, so the view can select the new
    // line.
    if (line && role == CatalogItemRole) {
        Error error;
        MOLineItem *made = m_editor.replaceLineItemWithItem(line, dynamic_cast<MOItem *>(KeyValue::object(value)),
                                                            INCatalogInspectorController::usesCostPrices(), &error);
        if (!made) {
            emit editRefused(error.localizedDescription(), index);
            return false;
        }
        reload();
        emit lineItemsPlaced({ made }, true);
        return true;
    }
    const int column = index.column();
    // Only Qt::EditRole writes, and only into cells the line has.
    if (!line || role != Qt::EditRole || !lineHasCell(*line, column))
        return false;
    QVariant stored = value;
    QString key;
    if (column == TitleColumn) {
        key = QStringLiteral("title");
    } else if (column == DescriptionColumn) {
        key = QStringLiteral("desc");
    } else if (isChoiceColumn(column)) {
        key = choiceKey(column);
    } else if (!(key = figureKey(column)).isEmpty()) {
        QString reason;
        if (!INLineItemFigures::read(*line, key, value.toString(), &stored, &reason)) {
            emit editRefused(reason, index);
            return false;
        }
    } else {
        // The Total column has no key, so it is never written.
        return false;
    }
    Error error;
    // No reload follows here, unlike the catalogue path; the row is left to refresh through the
    // context's change notification.
    if (!m_editor.setLineItemValue(line, stored, key, &error)) {
        emit editRefused(error.localizedDescription(), index);
        return false;
    }
    return true;
}

Qt::ItemFlags INLineItemsTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The root index takes drops while the document can be edited, which is how drops below the
    // last row, or into an empty document, become possible.
    if (!index.isValid())
        return m_editor.canEdit() ? flags | Qt::ItemIsDropEnabled : flags;
    MOLineItem *line = lineItemAtRow(index.row());
    // Dragging is allowed even when editing is not.
    if (line)
        flags |= Qt::ItemIsDragEnabled; // a locked document's lines may still be copied elsewhere
    if (!line || !m_editor.canEdit())
        return flags;
    // Total is never editable, and neither is a cell the line lacks.
    const bool editable = index.column() != TotalColumn && lineHasCell(*line, index.column());
    return editable ? flags | Qt::ItemIsEditable : flags;
}

QVariant INLineItemsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // Short, so that the headers are no wider than the figures under them; the tips say them in full.
    static const char *titles[] = { "Title", "Description", "Qty", "Unit", "Qty 2",
                                    "Unit 2", "Price", "Disc. %", "Tax", "Total" };
    static const char *toolTips[] = { "The line's title",
                                      "The line's description, typed over several lines",
                                      "The quantity, in its unit",
                                      "The unit of the quantity",
                                      "The second quantity, multiplied with the first (Second Quantity in the line's menu)",
                                      "The unit of the second quantity",
                                      "The price of one unit",
                                      "The line's discount in per cent",
                                      "The taxes of the line's group",
                                      "The line's total after its discount" };
    // Guards the indexing of both ten-entry arrays.
    if (section < 0 || section >= ColumnCount)
        return {};
    // Both titles and tips are looked up in the app's string table.
    return localizedAppString(QString::fromLatin1(role == Qt::ToolTipRole ? toolTips[section] : titles[section]));
}

QStringList INLineItemsTableModel::mimeTypes() const
{
    // The one MIME type that drops into this table accept.
    return { QStringLiteral("text/uri-list") };
}

QMimeData *INLineItemsTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    // Indexes come per cell, so a row selected across ten columns appears ten times; each row is
    // kept once.
    for (const QModelIndex &index : indexes)
        if (lineItemAtRow(index.row()) && !rows.contains(index.row()))
            rows.append(index.row());
    // Sorted so the lines are written in table order, whatever the selection order was.
    std::sort(rows.begin(), rows.end());
    QList<MOBase *> lines;
    for (int row : rows)
        lines.append(m_lines.at(row));
    // The returned object belongs to the caller, as for any model's mimeData.
    auto *data = new QMimeData;
    MOBase::writeToPasteboard(lines, *data);
    return data;
}

Qt::DropActions INLineItemsTableModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions INLineItemsTableModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

INEntryLineItemsEditor::Drag INLineItemsTableModel::dragFromMimeData(const QMimeData &data) const
{
    INEntryLineItemsEditor::Drag drag;
    MOEntry *entry = m_editor.entry();
    ManagedObjectContext *context = entry ? entry->managedObjectContext() : nullptr;
    // Without a context, the drag names nothing.
    if (!context)
        return drag;
    // Objects that no longer exist, and objects of other kinds, are left out.
    ContextAdditions::enumerateEntitiesInDragInfo(*context, data, [&drag](ManagedObject *object, bool *) {
        if (auto *line = dynamic_cast<MOLineItem *>(object))
            drag.lineItems.append(line);
        else if (auto *item = dynamic_cast<MOItem *>(object))
            drag.items.append(item);
    });
    // Set only when there is at least one line and every line belongs to this document; catalogue
    // items do not count, so a drag of items alone is never from this table.
    drag.fromThisTable = !drag.lineItems.isEmpty()
        && std::all_of(drag.lineItems.begin(), drag.lineItems.end(),
                       [entry](const MOLineItem *line) { return line->entry() == entry; });
    return drag;
}

namespace {

// The row a drop lands above; -1 for a drop onto a row, which lines never take.
int dropRow(int row, const QModelIndex &parent, int rowCount)
{
    // For example, with 5 rows, row -1 under the root gives 5 (after the last line), and row 2
    // gives 2.
    if (parent.isValid())
        return -1;
    return row < 0 ? rowCount : row;
}

} // namespace

bool INLineItemsTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                            const QModelIndex &parent) const
{
    const int target = dropRow(row, parent, rowCount());
    if (!data || target < 0)
        return false;
    return m_editor.validateDrop(dragFromMimeData(*data), target, true) != INEntryLineItemsEditor::DropOperation::None;
}

bool INLineItemsTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                         const QModelIndex &parent)
{
    // The same check as during the drag is repeated before anything changes.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    QList<MOLineItem *> placed;
    Error error;
    // The drag is resolved again from the data, so objects deleted since the check are left out.
    if (!m_editor.performDrop(dragFromMimeData(*data), dropRow(row, parent, rowCount()),
                              INCatalogInspectorController::usesCostPrices(), &error, &placed)) {
        emit editRefused(error.localizedDescription());
        return false;
    }
    // The rows are rebuilt first, so the view can select the placed lines in their new rows.
    reload();
    emit lineItemsPlaced(placed, false);
    // The rows moved already: the dragging view must not remove anything.
    return false;
}
