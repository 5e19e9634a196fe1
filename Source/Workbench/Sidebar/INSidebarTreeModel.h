// The sidebar tree as a Qt item model for the outline: sections are group rows (not selectable), nodes
// (selectable when their pane can be shown) show their title, image and the number of objects their list
// holds, which the workbench counts in the store (kept here until the data changes; asked for when the
// outline first shows the node, and the count it had stays shown until the new one is in). Nodes that reorder by dragging are dragged among their
// siblings; anything else dropped on a node is that node's to take (catalogue items on a category).
// Follows the tree change by change through INSidebarItemObserver. Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarItem.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>
#include <optional>

class INSidebarTreeModel : public QAbstractItemModel, private INSidebarItemObserver
{
    Q_OBJECT

public:
    static const QString kNodeMimeType; // "private.node"
    enum Role { CountRole = Qt::UserRole + 1, GroupRole, IdentifierRole };
    // Asked for the count of a node the outline shows whose count is unknown or out of date; the count
    // comes back through setCount with the request's number, at once or later.
    using CountRequest = std::function<void(const INSidebarItem *, quint64 request)>;

    explicit INSidebarTreeModel(INSidebarItem *root, QObject *parent = nullptr);
    ~INSidebarTreeModel() override;

    INSidebarItem *root() const { return m_root; }
    INSidebarItem *itemForIndex(const QModelIndex &index) const;
    QModelIndex indexForItem(const INSidebarItem *item) const;
    // A direct child of the root: a section header.
    bool isGroup(const INSidebarItem *item) const;
    // Whether the node's list pane can be shown: its key names a pane class the application has. Other
    // nodes are dimmed and cannot be selected, so the node selected is always the pane shown.
    static bool opensPane(const INSidebarItem *item);

    void setCountRequest(CountRequest request) { m_countRequest = std::move(request); }
    // The count of a node (none: the node shows no count), shown from now on. Taken only as the answer
    // to the node's latest request: not for a node taken out of the tree since, nor one whose count went
    // out of date again.
    void setCount(const INSidebarItem *item, quint64 request, std::optional<qsizetype> count);
    // Every count is out of date: each node counted so far is asked for again, and shows the count it
    // had until the new one is in.
    void invalidateCounts();
    // Nodes whose count was asked for and is not in yet.
    qsizetype countsAwaited() const;
    // Whether the node's count was asked for and is not in yet.
    bool isCountAwaited(const INSidebarItem *item) const;
    // The node's count while it is up to date (taken since the counts last went out of date); none else.
    std::optional<qsizetype> currentCount(const INSidebarItem *item) const;
    // Told after a reorder by dragging, with the parent whose children moved.
    void setDidReorder(std::function<void(INSidebarItem *)> didReorder) { m_didReorder = std::move(didReorder); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    // The node a drag of this model carries, when it is a child of `target`.
    INSidebarItem *draggedChild(const QMimeData *data, const INSidebarItem *target) const;
    void forgetCounts(const INSidebarItem *item);
    void markOutOfDate(const INSidebarItem *item);

    void sidebarItemWillInsertChild(INSidebarItem *parent, qsizetype row) override;
    void sidebarItemDidInsertChild(INSidebarItem *parent) override;
    void sidebarItemWillRemoveChild(INSidebarItem *parent, qsizetype row) override;
    void sidebarItemDidRemoveChild(INSidebarItem *parent) override;
    void sidebarItemWillMoveChild(INSidebarItem *parent, qsizetype from, qsizetype to) override;
    void sidebarItemDidMoveChild(INSidebarItem *parent) override;
    void sidebarItemDidChange(INSidebarItem *item) override;

    INSidebarItem *m_root;
    struct Count
    {
        std::optional<qsizetype> value;
        bool current = false;
        quint64 request = 0; // the request awaited, or 0
    };
    CountRequest m_countRequest;
    mutable quint64 m_lastRequest = 0;
    mutable QHash<const INSidebarItem *, Count> m_counts;
    std::function<void(INSidebarItem *)> m_didReorder;
};
