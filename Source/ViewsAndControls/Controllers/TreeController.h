// A tree of objects for outline views, as a Qt item model: the top-level objects (a fetch of an entity
// kept up to date from its context, or objects the owner gives), each node's children read from a key
// path of its object ("children", "subcategories") and followed through key-value observing, ordered by
// the same sort descriptors on every level, with a selection of index paths. Children are read when a
// view first asks for them. Changes arrive as row inserts, removals and moves under their parent.
// Main thread only.
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"
#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrangedColumn.h"
#include "ViewsAndControls/Controllers/IndexPath.h"
#include "ViewsAndControls/Controllers/ListDiff.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMultiHash>
#include <QPointer>

#include <memory>
#include <vector>

class QTreeView;

class TreeController : public QAbstractItemModel, private KeyValueObserver
{
    Q_OBJECT

public:
    explicit TreeController(QObject *parent = nullptr);
    ~TreeController() override;

    // The top level: the entity's objects matching the predicate, followed as the context changes.
    bool setFetch(ManagedObjectContext *context, const QString &entityName, PredicatePtr predicate = {},
                  Error *error = nullptr);
    // The top level as given. Stored objects among the nodes are followed through their context.
    void setContent(const QVariantList &objects);

    // Where a node's children are read; a node without a list there is a leaf.
    const QString &childrenKeyPath() const { return m_childrenKeyPath; }
    void setChildrenKeyPath(const QString &keyPath);
    // Nodes whose value here is true are leaves without their children being read.
    void setLeafKeyPath(const QString &keyPath) { m_leafKeyPath = keyPath; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);
    void setColumns(const QList<ArrangedColumn> &columns);

    QVariant objectForIndex(const QModelIndex &index) const;
    // The first node (depth first, each node before its children) that stands for the object.
    QModelIndex indexOfObject(const QVariant &object) const;
    // Its index path; nothing when no node stands for it.
    std::optional<IndexPath> indexPathOfObject(const QVariant &object) const;
    // The same search below the node at `below` (its children and their descendants).
    std::optional<IndexPath> indexPathOfObject(const QVariant &object, const QModelIndex &below) const;

    QItemSelectionModel *selectionModel() const { return m_selection; }
    // In outline order.
    QVariantList selectedObjects() const;
    QList<IndexPath> selectionIndexPaths() const;
    bool setSelectionIndexPaths(const QList<IndexPath> &paths);
    // Makes the object's node the selection, showing it; whether it is selected now.
    bool selectObject(const QVariant &object);

    // Shows the tree in the view with this controller's selection model.
    void attachView(QTreeView *view);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void arrangedObjectsChanged();
    void selectedObjectsChanged();

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(const Node *node, int column = 0) const;
    int rowOf(const Node *node) const;
    // Reads the node's children when nobody has asked for them yet (quietly: no view knows them).
    void ensureChildren(Node *node) const;
    QVariantList arrangedChildren(const Node *node) const;
    std::unique_ptr<Node> makeNode(const QVariant &object, Node *parent) const;
    // Stops following the node and everything below it.
    void release(Node *node) const;
    // Brings the node's children to `after`, row by row.
    void rearrangeChildren(Node *node, const QVariantList &after);
    void applyFetchedChange(const FetchedResultsChange &change);
    void contextDidChange(const ObjectsChange &change);
    void watchContext(ManagedObjectContext *context);
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *context) override;
    void selectionDidChange();

    std::unique_ptr<Node> m_root;
    QString m_childrenKeyPath;
    QString m_leafKeyPath;
    QList<SortDescriptor> m_sortDescriptors;
    QList<ArrangedColumn> m_columns;
    std::unique_ptr<FetchedResults> m_results;
    QPointer<ManagedObjectContext> m_context;
    QMetaObject::Connection m_contextConnection;
    // The nodes that stand for each object, to find them when the object changes.
    mutable QMultiHash<const void *, Node *> m_nodesByObject;
    QItemSelectionModel *m_selection;
    QVariantList m_lastSelection;
};
