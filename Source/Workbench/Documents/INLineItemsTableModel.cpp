#include "Workbench/Documents/INLineItemsTableModel.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INQuantityFormatter.h"

#include <QFont>
#include <QSize>

namespace {

bool carriesAmounts(const MOLineItem &line)
{
    return line.type() == MOLineItem::kItem || line.type() == MOLineItem::kAdditionalCost;
}

const INPriceFormatter &priceFormatter()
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
    disconnect(m_changes);
}

void INLineItemsTableModel::reload()
{
    MOEntry *entry = m_editor.entry();
    const QList<MOLineItem *> lines = entry ? entry->orderedLineItems() : QList<MOLineItem *>();
    if (lines == m_lines && m_changes) {
        // The same lines in the same order: only values changed, so the cell being typed in, the current
        // cell and the selection stay where they are.
        if (!m_lines.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_lines.size()) - 1, ColumnCount - 1));
        return;
    }
    beginResetModel();
    disconnect(m_changes);
    m_lines = lines;
    if (ManagedObjectContext *context = entry ? entry->managedObjectContext() : nullptr)
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this, [this] { reload(); });
    endResetModel();
}

MOLineItem *INLineItemsTableModel::lineItemAtRow(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines.at(row) : nullptr;
}

int INLineItemsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int INLineItemsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant INLineItemsTableModel::data(const QModelIndex &index, int role) const
{
    MOLineItem *line = lineItemAtRow(index.row());
    if (!line)
        return {};
    const QString type = line->type();
    if (role == Qt::FontRole && (type == MOLineItem::kTitle || type == MOLineItem::kSubtotal)) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole && index.column() != TitleColumn && index.column() != UnitColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::SizeHintRole && index.column() == TitleColumn)
        return QSize(-1, int(INEntryLineItemsEditor::rowHeight(*line, false, std::nullopt, 0, {})));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case TitleColumn:
        if (type == MOLineItem::kPagebreak)
            return localizedAppString(QStringLiteral("Page Break"));
        if (type == MOLineItem::kSubtotal && line->title().isEmpty() && role == Qt::DisplayRole)
            return localizedAppString(QStringLiteral("Subtotal"));
        return line->title();
    case QuantityColumn:
        if (!carriesAmounts(*line))
            return {};
        return INQuantityFormatter(QStringLiteral("unit1"), [line] { return line; })
            .stringForObjectValue(DecimalAdditions::valueFromOptionalDecimal(line->quantity1()));
    case UnitColumn:
        return carriesAmounts(*line) && line->unit1() ? line->unit1()->displayString() : QString();
    case PriceColumn:
        return carriesAmounts(*line)
            ? priceFormatter().stringForObjectValue(DecimalAdditions::valueFromOptionalDecimal(line->price()))
            : QString();
    case TotalColumn:
        if (type == MOLineItem::kSubtotal)
            return priceFormatter().stringForObjectValue(line->valueForKey(QStringLiteral("sumOfPreviousTotals")));
        return carriesAmounts(*line) ? priceFormatter().stringForObjectValue(line->valueForKey(QStringLiteral("total")))
                                     : QString();
    default:
        return {};
    }
}

bool INLineItemsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    MOLineItem *line = lineItemAtRow(index.row());
    if (!line || role != Qt::EditRole)
        return false;
    QVariant stored = value;
    QString key;
    QString reason;
    switch (index.column()) {
    case TitleColumn:
        key = QStringLiteral("title");
        break;
    case QuantityColumn:
        key = QStringLiteral("quantity1");
        if (!INQuantityFormatter(QStringLiteral("unit1"), [line] {
                 return line;
             }).getObjectValue(&stored, value.toString(), &reason)) {
            emit editRefused(reason);
            return false;
        }
        break;
    case PriceColumn:
        key = QStringLiteral("price");
        if (!priceFormatter().getObjectValue(&stored, value.toString(), &reason)) {
            emit editRefused(reason);
            return false;
        }
        break;
    default:
        return false;
    }
    Error error;
    if (!m_editor.setLineItemValue(line, stored, key, &error)) {
        emit editRefused(error.localizedDescription());
        return false;
    }
    return true;
}

Qt::ItemFlags INLineItemsTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    MOLineItem *line = lineItemAtRow(index.row());
    if (!line || !m_editor.canEdit())
        return flags;
    const bool editable = index.column() == TitleColumn                     ? line->type() != MOLineItem::kPagebreak
        : index.column() == QuantityColumn || index.column() == PriceColumn ? carriesAmounts(*line)
                                                                            : false;
    return editable ? flags | Qt::ItemIsEditable : flags;
}

QVariant INLineItemsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *titles[] = { "Description", "Quantity", "Unit", "Price", "Total" };
    return section >= 0 && section < ColumnCount ? localizedAppString(QString::fromLatin1(titles[section]))
                                                 : QVariant();
}
