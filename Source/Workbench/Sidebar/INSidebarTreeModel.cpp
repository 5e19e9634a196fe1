/*
 * Exposes the sidebar item tree to Qt views as a one-column item model. Each index carries its
 * item as the internal pointer, and the root stands for the invalid index. The model registers as
 * the root's observer and turns the item callbacks for insert, remove, move and change into the
 * matching begin and end row calls and dataChanged. Counts are fetched lazily: data calls the
 * count callback with a fresh request number, and setCount accepts only the answer to the latest
 * request. markOutOfDate and invalidateCounts start a new round while the old value stays shown.
 * Drag and drop carries the raw addresses of this model and its nodes, and only reorders siblings.
 */
#include "Workbench/Sidebar/INSidebarTreeModel.h"

#include "ViewsAndControls/Controls/Icons.h"
#include "Workbench/Content/INContentControllerRegistry.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>

const QString INSidebarTreeModel::kNodeMimeType = QStringLiteral("private.node");

INSidebarTreeModel::INSidebarTreeModel(INSidebarItem *root, QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(root)
{
    m_root->setObserver(this);
}

INSidebarTreeModel::~INSidebarTreeModel()
{
    // Another model may have taken over the root since, so only this model's own registration is
    // cleared.
    if (m_root->observer() == this)
        m_root->setObserver(nullptr);
}

INSidebarItem *INSidebarTreeModel::itemForIndex(const QModelIndex &index) const
{
    // The invalid index stands for the root, so the top-level rows are the root's children.
    return index.isValid() ? static_cast<INSidebarItem *>(index.internalPointer()) : m_root;
}

QModelIndex INSidebarTreeModel::indexForItem(const INSidebarItem *item) const
{
    // The root and detached items have no index, and neither does an item that its parent no
    // longer lists.
    if (!item || item == m_root || !item->parent())
        return {};
    const qsizetype row = item->parent()->indexOfChild(item);
    return row < 0 ? QModelIndex() : createIndex(int(row), 0, const_cast<INSidebarItem *>(item));
}

bool INSidebarTreeModel::isGroup(const INSidebarItem *item) const
{
    // The direct children of the root are the section headers.
    return item && item->parent() == m_root;
}

QModelIndex INSidebarTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const INSidebarItem *owner = itemForIndex(parent);
    // Only column 0 exists, and rows out of range give the invalid index.
    if (column != 0 || row < 0 || row >= owner->children().size())
        return {};
    return createIndex(row, 0, owner->children().at(row));
}

QModelIndex INSidebarTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexForItem(itemForIndex(child)->parent());
}

int INSidebarTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(itemForIndex(parent)->children().size());
}

int INSidebarTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant INSidebarTreeModel::data(const QModelIndex &index, int role) const
{
    INSidebarItem *item = itemForIndex(index);
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->title();
    case Qt::DecorationRole:
        return isGroup(item) || item->image().isEmpty() ? QVariant() : QVariant(Icons::icon(item->image()));
    case GroupRole:
        return isGroup(item);
    case IdentifierRole:
        return item->identifier();
    case CountRole: {
        // Headers never show a count, and without a callback no count is asked for.
        if (isGroup(item) || !m_countRequest)
            return {};
        Count &count = m_counts[item];
        // A request is made only when the value is out of date and none is pending, so repeated
        // paints ask only once.
        if (!count.current && !count.request) {
            count.request = ++m_lastRequest;
            // The answer may come at once, into the table the reference points into.
            m_countRequest(item, count.request);
        }
        // An out-of-date value is still returned, so the old count stays shown while the new one
        // is awaited.
        const std::optional<qsizetype> shown = m_counts.value(item).value;
        return shown ? QVariant(qint64(*shown)) : QVariant();
    }
    default:
        return {};
    }
}

bool INSidebarTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    INSidebarItem *item = itemForIndex(index);
    if (!index.isValid() || role != Qt::EditRole || !item->allowsEditingTitle())
        return false;
    const QString title = value.toString().trimmed();
    // A title of only spaces is refused, and the old title is kept.
    if (title.isEmpty())
        return false;
    item->setTitle(title);
    return true;
}

bool INSidebarTreeModel::opensPane(const INSidebarItem *item)
{
    return item && INContentControllerRegistry::shared().isRegistered(item->contentControllerKey());
}

Qt::ItemFlags INSidebarTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const INSidebarItem *item = itemForIndex(index);
    Qt::ItemFlags flags = Qt::ItemIsDropEnabled;
    // Headers are enabled but never selectable. A node is selectable only when its controller key
    // is registered, and is disabled otherwise.
    if (isGroup(item))
        flags |= Qt::ItemIsEnabled;
    else if (opensPane(item))
        flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (item->allowsEditingTitle())
        flags |= Qt::ItemIsEditable;
    if (item->reordersByDragging())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList INSidebarTreeModel::mimeTypes() const
{
    return { kNodeMimeType, QStringLiteral("text/uri-list") };
}

QMimeData *INSidebarTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The model and the node: a drop takes only nodes of this very outline, among their own siblings.
    stream << quintptr(this);
    // Nodes that cannot be dragged are left out of the payload.
    for (const QModelIndex &index : indexes) {
        const INSidebarItem *item = itemForIndex(index);
        if (index.isValid() && item->reordersByDragging())
            stream << quintptr(item);
    }
    auto *data = new QMimeData;
    data->setData(kNodeMimeType, payload);
    return data;
}

Qt::DropActions INSidebarTreeModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions INSidebarTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

INSidebarItem *INSidebarTreeModel::draggedChild(const QMimeData *data, const INSidebarItem *target) const
{
    if (!data || !data->hasFormat(kNodeMimeType))
        return nullptr;
    QByteArray payload = data->data(kNodeMimeType);
    QDataStream stream(&payload, QIODevice::ReadOnly);
    quintptr model = 0;
    quintptr node = 0;
    stream >> model >> node;
    // Only the first node in the payload is used. Data from another model or from a stream that is
    // cut short is refused.
    if (stream.status() != QDataStream::Ok || model != quintptr(this))
        return nullptr;
    // Compared by address before anything is read through it.
    for (INSidebarItem *child : target->children()) {
        if (quintptr(child) == node)
            return child;
    }
    return nullptr;
}

bool INSidebarTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                         const QModelIndex &parent) const
{
    const INSidebarItem *target = itemForIndex(parent);
    // A row of -1 under a valid parent is a drop onto the item itself. The item decides such a
    // drop, and only for data that is not a sidebar node.
    if (row < 0 && parent.isValid())
        return !data->hasFormat(kNodeMimeType) && target->validateDrop(*data) != Qt::IgnoreAction;
    // For a drop between rows, the dragged node must be a child of the target, so nodes move only
    // among their siblings.
    return draggedChild(data, target) != nullptr;
}

bool INSidebarTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    INSidebarItem *target = itemForIndex(parent);
    if (row < 0)
        return target->acceptDrop(*data);
    INSidebarItem *moved = draggedChild(data, target);
    // The drop row among the target's children becomes the new index passed to moveChild.
    if (!moved || !moved->reordersByDragging() || !target->moveChild(moved, row))
        return false;
    // This callback is called only after a successful move.
    if (m_didReorder)
        m_didReorder(target);
    // The view must not remove the dragged row: the node moved already.
    return false;
}

void INSidebarTreeModel::setCount(const INSidebarItem *item, quint64 request, std::optional<qsizetype> count)
{
    const auto known = m_counts.find(item);
    // Answers to a request that is no longer the latest are dropped. With request 7 pending, a
    // late answer to request 5 changes nothing.
    if (known == m_counts.end() || known->request != request)
        return;
    const bool changed = known->value != count;
    known->value = count;
    known->current = true;
    known->request = 0;
    const QModelIndex index = indexForItem(item);
    // Views are told only when the number differs, and never for a detached item.
    if (changed && index.isValid())
        emit dataChanged(index, index, { CountRole });
}

void INSidebarTreeModel::markOutOfDate(const INSidebarItem *item)
{
    const auto known = m_counts.find(item);
    if (known == m_counts.end())
        return;
    known->current = false;
    // Clearing the request drops any answer still on its way, and the next data call asks again.
    known->request = 0;
}

void INSidebarTreeModel::invalidateCounts()
{
    // Every node counted so far is asked again at once (its count stays shown until the new one is in).
    const QList<const INSidebarItem *> counted = m_counts.keys();
    for (const INSidebarItem *item : counted) {
        Count &count = m_counts[item];
        count.current = false;
        // The new request numbers make every answer still on its way obsolete.
        count.request = ++m_lastRequest;
        if (m_countRequest)
            m_countRequest(item, count.request);
    }
}

qsizetype INSidebarTreeModel::countsAwaited() const
{
    return std::count_if(m_counts.cbegin(), m_counts.cend(), [](const Count &count) { return count.request != 0; });
}

bool INSidebarTreeModel::isCountAwaited(const INSidebarItem *item) const
{
    const auto known = m_counts.constFind(item);
    return known != m_counts.cend() && known->request != 0;
}

std::optional<qsizetype> INSidebarTreeModel::currentCount(const INSidebarItem *item) const
{
    const auto known = m_counts.constFind(item);
    // Returns nothing while the value is out of date, even though that value is still shown.
    return known != m_counts.cend() && known->current ? known->value : std::nullopt;
}

void INSidebarTreeModel::forgetCounts(const INSidebarItem *item)
{
    // The entries of the whole subtree are removed, so a removed node leaves no count behind.
    m_counts.remove(item);
    for (const INSidebarItem *child : item->children())
        forgetCounts(child);
}

void INSidebarTreeModel::sidebarItemWillInsertChild(INSidebarItem *parent, qsizetype row)
{
    beginInsertRows(indexForItem(parent), int(row), int(row));
}

void INSidebarTreeModel::sidebarItemDidInsertChild(INSidebarItem *)
{
    endInsertRows();
}

void INSidebarTreeModel::sidebarItemWillRemoveChild(INSidebarItem *parent, qsizetype row)
{
    // Counts are dropped while the child is still listed, before its row goes.
    forgetCounts(parent->children().at(row));
    beginRemoveRows(indexForItem(parent), int(row), int(row));
}

void INSidebarTreeModel::sidebarItemDidRemoveChild(INSidebarItem *)
{
    endRemoveRows();
}

void INSidebarTreeModel::sidebarItemWillMoveChild(INSidebarItem *parent, qsizetype from, qsizetype to)
{
    const QModelIndex index = indexForItem(parent);
    // Qt wants the destination as a position before the move. Moving row 1 down to 3 passes 4, and
    // moving row 3 up to 1 passes 1.
    beginMoveRows(index, int(from), int(from), index, int(to > from ? to + 1 : to));
}

void INSidebarTreeModel::sidebarItemDidMoveChild(INSidebarItem *)
{
    endMoveRows();
}

void INSidebarTreeModel::sidebarItemDidChange(INSidebarItem *item)
{
    // The change makes the item's count out of date. The dataChanged for all roles makes the view
    // read the item again, which asks for a new count.
    markOutOfDate(item);
    const QModelIndex index = indexForItem(item);
    if (index.isValid())
        emit dataChanged(index, index);
}
