/*
 * Presents a tree of objects as a Qt item model. The top level comes from a fetch or a given list,
 * and each node's children are read lazily from a key path the first time a view asks through
 * index or rowCount. Once a level has been read, it is observed, and every change is applied by
 * diffing the old and new child lists with ListDiff and replaying the removals, insertions and
 * moves as model signals. Views attached through attachView share one selection model, and
 * selectedObjectsChanged fires only when the selected objects really differ. Store changes refresh
 * rows, re-sort siblings and drop deleted given roots.
 */
#include "ViewsAndControls/Controllers/TreeController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Controllers/TableViewAdditions.h"

#include <QTreeView>

// One place in the tree, owned by its parent's children vector; the root holds no object.
// childrenRead makes each level load once, and observed is set only after a level is read and
// cleared on release.
struct TreeController::Node
{
    QVariant object;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool childrenRead = false;
    KeyValueObservable *observed = nullptr; // the object, while its children are followed
};

namespace {

// Nodes are keyed by the key-value object behind a value; a value without one has no identity and
// is never entered in m_nodesByObject.
const void *identityOf(const QVariant &object)
{
    return KeyValue::object(object);
}

} // namespace

TreeController::TreeController(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
    , m_selection(new QItemSelectionModel(this, this))
{
    // The root has nothing to read children from, so it is marked read; its children come only
    // from setFetch, setContent or the fetched results.
    m_root->childrenRead = true;
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
}

TreeController::~TreeController()
{
    disconnect(m_contextConnection);
    // Key-value registrations go with this observer; nothing else to undo.
}

// --- Content ----------------------------------------------------------------------------------------

bool TreeController::setFetch(ManagedObjectContext *context, const QString &entityName, PredicatePtr predicate,
                              Error *error)
{
    // The request carries the current sort descriptors, so the fetched roots already come in order
    // and are not sorted again here.
    m_results = std::make_unique<FetchedResults>(*context, FetchRequest(entityName, std::move(predicate), m_sortDescriptors));
    connect(m_results.get(), &FetchedResults::didChangeContent, this,
            [this](const FetchedResultsChange &change) { applyFetchedChange(change); });
    const bool fetched = m_results->performFetch(error);
    watchContext(context);
    QVariantList roots;
    for (ManagedObject *object : m_results->fetchedObjects())
        roots.append(object->toVariant());
    // The roots are rearranged even when the fetch fails, from whatever fetchedObjects then holds.
    rearrangeChildren(m_root.get(), roots);
    return fetched;
}

void TreeController::setContent(const QVariantList &objects)
{
    // Without fetched results the top level counts as given, which changes how contextDidChange
    // and setSortDescriptors treat the root.
    m_results.reset();
    // Only the first stored object's context is watched; the loop stops there.
    for (const QVariant &object : objects) {
        if (ManagedObject *stored = ManagedObject::fromVariant(object)) {
            watchContext(stored->managedObjectContext());
            break;
        }
    }
    QVariantList roots = objects;
    if (!m_sortDescriptors.isEmpty())
        SortDescriptor::sort(roots, m_sortDescriptors);
    rearrangeChildren(m_root.get(), roots);
}

void TreeController::watchContext(ManagedObjectContext *context)
{
    // Keeping the same context keeps its single connection; otherwise the old connection is cut
    // first, so changes are never delivered twice.
    if (context == m_context)
        return;
    disconnect(m_contextConnection);
    m_context = context;
    if (context) {
        m_contextConnection = connect(context, &ManagedObjectContext::objectsDidChange, this,
                                      [this](const ObjectsChange &change) { contextDidChange(change); });
    }
}

void TreeController::setChildrenKeyPath(const QString &keyPath)
{
    beginResetModel();
    // Release must run before m_childrenKeyPath changes, because it removes each observer with the
    // key path it was added with.
    for (auto &child : m_root->children)
        release(child.get());
    const QVariantList roots = [&] {
        QVariantList objects;
        for (const auto &child : m_root->children)
            objects.append(child->object);
        return objects;
    }();
    m_root->children.clear();
    m_childrenKeyPath = keyPath;
    // The rebuilt roots start unread, so every level is read again from the new key path once a
    // view asks.
    for (const QVariant &object : roots)
        m_root->children.push_back(makeNode(object, m_root.get()));
    endResetModel();
}

void TreeController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    if (descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    // The fetch is run again so that the top level comes from the store in the new order.
    if (m_results) {
        FetchRequest request = m_results->fetchRequest();
        request.sortDescriptors = descriptors;
        m_results->setFetchRequest(request);
        m_results->performFetch();
    }
    // Every level that was read is put in the new order, step by step, under its parent.
    std::vector<Node *> pending{m_root.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        // Unread levels are skipped; arrangedChildren sorts them when they are read.
        if (!node->childrenRead)
            continue;
        QVariantList after;
        // A fetched top level takes the fetched order, while every other level is sorted here.
        // Since the entries stay the same, the diff gives only moves.
        if (node == m_root.get() && m_results) {
            for (ManagedObject *object : m_results->fetchedObjects())
                after.append(object->toVariant());
        } else {
            for (const auto &child : node->children)
                after.append(child->object);
            SortDescriptor::sort(after, m_sortDescriptors);
        }
        rearrangeChildren(node, after);
        for (const auto &child : node->children)
            pending.push_back(child.get());
    }
}

void TreeController::setColumns(const QList<ArrangedColumn> &columns)
{
    // A reset, since the column count can change.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// --- Nodes ------------------------------------------------------------------------------------------

std::unique_ptr<TreeController::Node> TreeController::makeNode(const QVariant &object, Node *parent) const
{
    // Called from lazy reads inside const model methods, so m_nodesByObject is changed from const
    // callers.
    auto node = std::make_unique<Node>();
    node->object = object;
    node->parent = parent;
    if (const void *identity = identityOf(object))
        m_nodesByObject.insert(identity, node.get());
    return node;
}

// Unregisters a node and its whole subtree, deepest first, without freeing any of them; the caller
// erases the unique_ptr afterwards.
void TreeController::release(Node *node) const
{
    for (auto &child : node->children)
        release(child.get());
    if (node->observed) {
        node->observed->removeObserver(const_cast<TreeController *>(this), m_childrenKeyPath, node);
        node->observed = nullptr;
    }
    if (const void *identity = identityOf(node->object))
        m_nodesByObject.remove(identity, node);
}

QVariantList TreeController::arrangedChildren(const Node *node) const
{
    // Without a children key path the tree is flat, and every node is a leaf.
    if (m_childrenKeyPath.isEmpty())
        return {};
    // A true leaf value wins even when the children key path would give children.
    if (!m_leafKeyPath.isEmpty() && KeyValue::valueForKeyPath(node->object, m_leafKeyPath).toBool())
        return {};
    const QVariant value = KeyValue::valueForKeyPath(node->object, m_childrenKeyPath);
    // Any value other than a QVariantList gives no children.
    QVariantList children = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
    if (!m_sortDescriptors.isEmpty())
        SortDescriptor::sort(children, m_sortDescriptors);
    return children;
}

void TreeController::ensureChildren(Node *node) const
{
    if (node->childrenRead)
        return;
    // The flag is set before reading, so an empty level is not read again either.
    node->childrenRead = true;
    for (const QVariant &child : arrangedChildren(node))
        node->children.push_back(makeNode(child, node));
    // From now on views know these children: follow them.
    if (auto *observable = dynamic_cast<KeyValueObservable *>(KeyValue::object(node->object));
        observable && !m_childrenKeyPath.isEmpty()) {
        node->observed = observable;
        // The node is the observation context, so observeValueForKeyPath knows which level to
        // reread; release removes the observer with that same node.
        observable->addObserver(const_cast<TreeController *>(this), m_childrenKeyPath, KeyValueObservable::New, node);
    }
}

// Diffs the node's current children against `after` and applies each step to the children between
// the matching begin and end calls, so the rows match the model signals at every step.
void TreeController::rearrangeChildren(Node *node, const QVariantList &after)
{
    QVariantList before;
    for (const auto &child : node->children)
        before.append(child->object);
    const QModelIndex parent = node == m_root.get() ? QModelIndex() : indexOfNode(node);
    const QList<ListDiff::Step> steps = ListDiff::steps(before, after);
    for (const ListDiff::Step &step : steps) {
        switch (step.kind) {
        case ListDiff::Step::Remove: {
            beginRemoveRows(parent, int(step.from), int(step.from));
            // Released before the erase, so the subtree's observers and map entries go with it.
            release(node->children[step.from].get());
            node->children.erase(node->children.begin() + step.from);
            endRemoveRows();
            break;
        }
        case ListDiff::Step::Insert:
            beginInsertRows(parent, int(step.to), int(step.to));
            // A new node starts unread; its children are read only when a view asks.
            node->children.insert(node->children.begin() + step.to, makeNode(step.object, node));
            endInsertRows();
            break;
        case ListDiff::Step::Move: {
            // ListDiff counts `to` after the entry has left, while Qt counts the destination
            // before the move. In five rows, moving row 1 to `to` 3 gives Qt destination 4, while
            // moving row 3 to `to` 1 stays at 1.
            const int destination = int(step.to > step.from ? step.to + 1 : step.to);
            if (beginMoveRows(parent, int(step.from), int(step.from), parent, destination)) {
                std::unique_ptr<Node> moving = std::move(node->children[step.from]);
                node->children.erase(node->children.begin() + step.from);
                node->children.insert(node->children.begin() + step.to, std::move(moving));
                endMoveRows();
            }
            break;
        }
        }
    }
    // Signalled only when some step was applied.
    if (!steps.isEmpty())
        emit arrangedObjectsChanged();
}

void TreeController::applyFetchedChange(const FetchedResultsChange &)
{
    // The top level is short enough to compare as a whole; the steps come out the same.
    QVariantList roots;
    // The change itself is ignored; the whole top level is diffed again.
    for (ManagedObject *object : m_results->fetchedObjects())
        roots.append(object->toVariant());
    rearrangeChildren(m_root.get(), roots);
}

void TreeController::observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *context)
{
    // The context is the node whose level was observed in ensureChildren; that level is reread,
    // which also sorts it, and then diffed.
    Node *node = static_cast<Node *>(context);
    rearrangeChildren(node, arrangedChildren(node));
}

void TreeController::contextDidChange(const ObjectsChange &change)
{
    // Given top-level objects that were deleted leave (fetched ones leave through the fetched results,
    // children through their parent's relationship).
    if (!m_results) {
        // Roots are kept when they are not stored objects, or when they are stored, valid and not
        // deleted.
        QVariantList roots;
        for (const auto &child : m_root->children) {
            const ManagedObject *stored = ManagedObject::fromVariant(child->object);
            if (!stored || !(stored->isDeleted() || !stored->isValid()))
                roots.append(child->object);
        }
        // Only removals are possible here, so a change in count means something left.
        if (roots.size() != qsizetype(m_root->children.size()))
            rearrangeChildren(m_root.get(), roots);
    }
    for (const ManagedObject *object : change.updated) {
        // Every place where the updated object sits in the tree, found through its identity.
        const QList<Node *> nodes = m_nodesByObject.values(static_cast<const KeyValueCoding *>(object));
        for (Node *node : nodes) {
            const QModelIndex changed = indexOfNode(node);
            // Covers every column of the row, from the first to the last.
            emit dataChanged(changed, indexOfNode(node, columnCount() - 1));
            // A changed sort key moves the node among its siblings.
            Node *parent = node->parent;
            // A fetched top level is skipped because the fetched results reorder it. The siblings
            // are the same entries, so the rearrange only moves nodes, and the pointers in `nodes`
            // stay alive.
            if (!m_sortDescriptors.isEmpty() && parent && (parent != m_root.get() || !m_results)) {
                QVariantList siblings;
                for (const auto &sibling : parent->children)
                    siblings.append(sibling->object);
                SortDescriptor::sort(siblings, m_sortDescriptors);
                rearrangeChildren(parent, siblings);
            }
        }
    }
}

TreeController::Node *TreeController::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the root.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

int TreeController::rowOf(const Node *node) const
{
    // A linear scan; the node must not be the root, since the root has no parent.
    const auto &siblings = node->parent->children;
    for (std::size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == node)
            return int(row);
    }
    return -1;
}

QModelIndex TreeController::indexOfNode(const Node *node, int column) const
{
    // The root maps to the invalid index, as Qt expects for the top level.
    if (!node || node == m_root.get())
        return {};
    return createIndex(rowOf(node), column, const_cast<Node *>(node));
}

// --- Finding and selecting --------------------------------------------------------------------------

QVariant TreeController::objectForIndex(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->object : QVariant();
}

std::optional<IndexPath> TreeController::indexPathOfObject(const QVariant &object, const QModelIndex &below) const
{
    // Depth first, each node before its children; reading children as the search goes.
    Node *start = nodeOf(below);
    std::vector<Node *> pending;
    // The search reads every level below `below`, and each level it reads is observed from then
    // on. `below` itself is never compared.
    ensureChildren(start);
    // Children are pushed in reverse so that the first child is popped first, which gives the
    // order the view shows.
    for (auto it = start->children.rbegin(); it != start->children.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        if (ListDiff::isSameEntry(node->object, object))
            return IndexPathAdditions::indexPathOf(indexOfNode(node));
        ensureChildren(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return std::nullopt;
}

std::optional<IndexPath> TreeController::indexPathOfObject(const QVariant &object) const
{
    return indexPathOfObject(object, QModelIndex());
}

QModelIndex TreeController::indexOfObject(const QVariant &object) const
{
    const std::optional<IndexPath> path = indexPathOfObject(object);
    // The path is turned back into an index, so a found object always gives a valid index.
    return path ? IndexPathAdditions::indexAtPath(this, *path) : QModelIndex();
}

QList<IndexPath> TreeController::selectionIndexPaths() const
{
    QList<IndexPath> paths;
    for (const QModelIndex &index : m_selection->selectedIndexes()) {
        // Rows are selected across all columns, so only column 0 is taken, giving one path per
        // row.
        if (index.column() == 0)
            paths.append(IndexPathAdditions::indexPathOf(index));
    }
    // QList<int> compares level by level, so sorting puts paths in outline order, [0] before [0,1]
    // before [1], which is the order filteredTopIndexPaths expects.
    std::sort(paths.begin(), paths.end());
    return paths;
}

QVariantList TreeController::selectedObjects() const
{
    QVariantList objects;
    for (const IndexPath &path : selectionIndexPaths())
        objects.append(objectForIndex(IndexPathAdditions::indexAtPath(this, path)));
    return objects;
}

bool TreeController::setSelectionIndexPaths(const QList<IndexPath> &paths)
{
    QItemSelection selection;
    QModelIndex first;
    for (const IndexPath &path : paths) {
        const QModelIndex index = IndexPathAdditions::indexAtPath(this, path);
        // Paths that no longer lead anywhere are skipped.
        if (!index.isValid())
            continue;
        selection.select(index, index.siblingAtColumn(columnCount() - 1));
        if (!first.isValid())
            first = index;
    }
    // The old selection is cleared even when no path was found.
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first.isValid())
        m_selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    return first.isValid();
}

bool TreeController::selectObject(const QVariant &object)
{
    const std::optional<IndexPath> path = indexPathOfObject(object);
    return path && setSelectionIndexPaths({*path});
}

void TreeController::selectionDidChange()
{
    const QVariantList selected = selectedObjects();
    // Entries are compared by identity or by value, so a refreshed selection of the same objects
    // emits nothing.
    if (selected.size() == m_lastSelection.size()
        && std::equal(selected.begin(), selected.end(), m_lastSelection.begin(), ListDiff::isSameEntry))
        return;
    m_lastSelection = selected;
    emit selectedObjectsChanged();
}

void TreeController::attachView(QTreeView *view)
{
    TableViewAdditions::attachModel(view, this, m_selection);
    view->setUniformRowHeights(true);
    // Showing a selected node means opening its parents.
    connect(m_selection, &QItemSelectionModel::currentChanged, view, [view](const QModelIndex &current) {
        for (QModelIndex parent = current.parent(); parent.isValid(); parent = parent.parent())
            view->expand(parent);
        view->scrollTo(current);
    });
}

// --- QAbstractItemModel ------------------------------------------------------------------------------

QModelIndex TreeController::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return {};
    Node *node = nodeOf(parent);
    // This is where a level is first read.
    ensureChildren(node);
    if (std::size_t(row) >= node->children.size())
        return {};
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex TreeController::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOfNode(nodeOf(child)->parent);
}

int TreeController::rowCount(const QModelIndex &parent) const
{
    // Only column 0 carries children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    Node *node = nodeOf(parent);
    ensureChildren(node);
    return int(node->children.size());
}

int TreeController::columnCount(const QModelIndex &) const
{
    // At least one column, even when no columns are set.
    return std::max<int>(1, int(m_columns.size()));
}

bool TreeController::hasChildren(const QModelIndex &parent) const
{
    // Going through rowCount reads the level, so a node shows an expand arrow only when it really
    // has children.
    return rowCount(parent) > 0;
}

QVariant TreeController::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QVariant object = nodeOf(index)->object;
    if (role == ItemRoles::ObjectRole)
        return object;
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
        return {};
    // With no columns set, column 0 gets a default ArrangedColumn.
    const ArrangedColumn column = m_columns.value(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment);
    return column.displayText(column.valueOf(object));
}

Qt::ItemFlags TreeController::flags(const QModelIndex &index) const
{
    // Nothing is editable, so editColumnWithIdentifier does nothing on this model.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant TreeController::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractItemModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return localizedAppString(m_columns[section].title);
    if (role == ItemRoles::ColumnIdentifierRole)
        return m_columns[section].name();
    return {};
}
