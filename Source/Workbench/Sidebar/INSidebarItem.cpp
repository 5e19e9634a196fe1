/*
 * Keeps the sidebar tree. Each node owns its children in a vector of unique pointers mirrored by a
 * list of raw pointers for callers, and every change goes through takeChild and insertChild
 * wrapped in will/did calls to the observer of the nearest ancestor that has one. Saved orders and
 * rebuilt child lists are applied by diffing child lists by pointer identity, so unchanged nodes
 * keep their identity in the outline.
 */
#include "Workbench/Sidebar/INSidebarItem.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Storage/Document/INDocumentParams.h"
#include "ViewsAndControls/Controllers/ListDiff.h"

#include <algorithm>

const QString INSidebarItem::kOrderParameterPrefix = QStringLiteral("INSidebarOrder_");

namespace {

// A child's address as a QVariant: ListDiff compares these, so two entries match only when they
// are the same object, whatever they show.
QVariant entryOf(const INSidebarItem *item)
{
    return QVariant::fromValue(quintptr(item));
}

} // namespace

INSidebarItem::INSidebarItem(const QString &contentControllerKey)
    : m_contentControllerKey(contentControllerKey)
{
}

INSidebarItem::~INSidebarItem() = default;

INSidebarItemObserver *INSidebarItem::observer() const
{
    const INSidebarItem *item = this;
    // Walks up to the first node with an observer or to the root; a detached subtree with none
    // answers null, and its changes are reported to no one.
    while (item->m_parent && !item->m_observer)
        item = item->m_parent;
    return item->m_observer;
}

qsizetype INSidebarItem::indexOfChild(const INSidebarItem *child) const
{
    return m_childList.indexOf(const_cast<INSidebarItem *>(child));
}

// Removes from both lists at the same index, keeping them in step; no observer is told, so callers
// wrap it. The index must be a valid row.
std::unique_ptr<INSidebarItem> INSidebarItem::takeChild(qsizetype index)
{
    std::unique_ptr<INSidebarItem> child = std::move(m_children[size_t(index)]);
    m_children.erase(m_children.begin() + index);
    m_childList.removeAt(index);
    child->m_parent = nullptr;
    return child;
}

// Like takeChild it tells no one; index may equal the child count to append.
void INSidebarItem::insertChild(qsizetype index, std::unique_ptr<INSidebarItem> child)
{
    child->m_parent = this;
    m_childList.insert(index, child.get());
    m_children.insert(m_children.begin() + index, std::move(child));
}

void INSidebarItem::addChild(std::unique_ptr<INSidebarItem> child)
{
    INSidebarItemObserver *watcher = observer();
    const qsizetype row = m_childList.size();
    if (watcher)
        watcher->sidebarItemWillInsertChild(this, row);
    insertChild(row, std::move(child));
    if (watcher)
        watcher->sidebarItemDidInsertChild(this);
}

bool INSidebarItem::moveChild(INSidebarItem *child, qsizetype index)
{
    const qsizetype from = indexOfChild(child);
    if (from < 0)
        return false;
    // The index counts rows before the child is taken out: moving row 1 to index 4 among five
    // children gives 3, since later rows shift down once it leaves. An index past the end is
    // clamped to the last row: 9 among five gives 4.
    qsizetype to = from < index ? index - 1 : index;
    to = std::clamp<qsizetype>(to, 0, m_childList.size() - 1);
    // A move onto its own row tells the observer nothing but still succeeds.
    if (to == from)
        return true;
    INSidebarItemObserver *watcher = observer();
    if (watcher)
        watcher->sidebarItemWillMoveChild(this, from, to);
    std::unique_ptr<INSidebarItem> moved = takeChild(from);
    insertChild(to, std::move(moved));
    if (watcher)
        watcher->sidebarItemDidMoveChild(this);
    return true;
}

void INSidebarItem::replaceChildren(const QList<INSidebarItem *> &order, std::vector<std::unique_ptr<INSidebarItem>> made)
{
    QVariantList before;
    for (INSidebarItem *child : std::as_const(m_childList))
        before.append(entryOf(child));
    QVariantList after;
    for (INSidebarItem *child : order)
        after.append(entryOf(child));
    INSidebarItemObserver *watcher = observer();
    // Each step gets its own will/did pair; step.from and step.to are used as rows of the list as
    // it stands when that step is applied.
    for (const ListDiff::Step &step : ListDiff::steps(before, after)) {
        switch (step.kind) {
        case ListDiff::Step::Remove: {
            if (watcher)
                watcher->sidebarItemWillRemoveChild(this, step.from);
            // The removed child and its whole subtree are destroyed when `gone` leaves scope,
            // after the observer was told.
            std::unique_ptr<INSidebarItem> gone = takeChild(step.from);
            if (watcher)
                watcher->sidebarItemDidRemoveChild(this);
            break;
        }
        case ListDiff::Step::Move: {
            if (watcher)
                watcher->sidebarItemWillMoveChild(this, step.from, step.to);
            std::unique_ptr<INSidebarItem> moved = takeChild(step.from);
            insertChild(step.to, std::move(moved));
            if (watcher)
                watcher->sidebarItemDidMoveChild(this);
            break;
        }
        case ListDiff::Step::Insert: {
            // The address is turned back into a pointer only to look it up among `made`.
            const auto *wanted = reinterpret_cast<const INSidebarItem *>(step.object.value<quintptr>());
            const auto found = std::find_if(made.begin(), made.end(),
                                            [wanted](const std::unique_ptr<INSidebarItem> &item) { return item.get() == wanted; });
            // An entry of `order` that is neither a current child nor in `made` is skipped.
            if (found == made.end())
                break;
            if (watcher)
                watcher->sidebarItemWillInsertChild(this, step.to);
            insertChild(step.to, std::move(*found));
            // Erased so each node of `made` goes in once; any left over are destroyed when `made`
            // leaves scope.
            made.erase(found);
            if (watcher)
                watcher->sidebarItemDidInsertChild(this);
            break;
        }
        }
    }
}

INSidebarItem *INSidebarItem::enumerateItems(const std::function<bool(INSidebarItem *)> &block)
{
    if (block(this))
        return this;
    for (INSidebarItem *child : std::as_const(m_childList)) {
        if (INSidebarItem *found = child->enumerateItems(block))
            return found;
    }
    return nullptr;
}

INSidebarItem *INSidebarItem::itemForRepresentedObject(const QVariant &object)
{
    return enumerateItems([&object](INSidebarItem *item) {
        // Nodes with no represented object never match, even when `object` is itself null.
        return item->representedObject().isValid() && ValueComparison::isEqual(item->representedObject(), object);
    });
}

INSidebarItem *INSidebarItem::itemForIdentifier(const QString &identifier)
{
    // The first match in preorder wins, this node included, so a repeated identifier finds only
    // its first node.
    return enumerateItems([&identifier](INSidebarItem *item) { return item->identifier() == identifier; });
}

void INSidebarItem::setTitle(const QString &title)
{
    m_title = title;
    didChange();
}

void INSidebarItem::setPredicate(const PredicatePtr &predicate)
{
    m_predicate = predicate;
    didChange();
}

void INSidebarItem::setRepresentedObject(const QVariant &object)
{
    m_representedObject = object;
    // The hold is rebuilt with a null object when the new value is not a stored object, such as a
    // year number.
    m_representedHold = ManagedObjectHold(dynamic_cast<ManagedObject *>(KeyValue::object(object)));
}

void INSidebarItem::didChange()
{
    if (INSidebarItemObserver *watcher = observer())
        watcher->sidebarItemDidChange(this);
}

void INSidebarItem::loadSidebarOrders(const INDocumentParams *params)
{
    if (!params)
        return;
    // A missing key gives an empty list, which leaves the children in place below.
    const QVariantList saved = params->valueForKey(kOrderParameterPrefix + m_identifier).toList();
    QList<INSidebarItem *> order;
    for (const QVariant &identifier : saved) {
        // itemForIdentifier searches the whole subtree, this node and grandchildren included,
        // hence the parent check.
        INSidebarItem *found = itemForIdentifier(identifier.toString());
        // Only this node's own children can take a place among them.
        if (found && found->m_parent == this && !order.contains(found))
            order.append(found);
    }
    // Children absent from the saved list follow in their current order: saved [b, a] with
    // children [a, b, c] gives [b, a, c].
    for (INSidebarItem *child : std::as_const(m_childList)) {
        if (!order.contains(child))
            order.append(child);
    }
    for (INSidebarItem *child : std::as_const(order))
        child->loadSidebarOrders(params);
    // `order` holds exactly the current children, so nothing is inserted or removed, and nothing
    // made is needed.
    if (!saved.isEmpty())
        replaceChildren(order, {});
}

void INSidebarItem::saveSidebarOrders(INDocumentParams *params) const
{
    if (!params)
        return;
    QVariantList identifiers;
    for (const INSidebarItem *child : m_childList)
        identifiers.append(child->identifier());
    // Written for every node, recursively, even when it has no children, so a leaf stores an empty
    // list under its own identifier.
    params->setValueForKey(identifiers, kOrderParameterPrefix + m_identifier);
    for (const INSidebarItem *child : m_childList)
        child->saveSidebarOrders(params);
}

Qt::DropAction INSidebarItem::validateDrop(const QMimeData &data) const
{
    Q_UNUSED(data);
    return Qt::IgnoreAction;
}

bool INSidebarItem::acceptDrop(const QMimeData &data)
{
    Q_UNUSED(data);
    return false;
}
