/*
 * Keeps a sidebar section's children in step with the objects of one entity in a managed object
 * context. fetchEntities queries the entity with the fetch predicate and sort descriptors.
 * reloadChildren turns the result into child nodes through makeItemWithRepresentedObject, reusing
 * the nodes that already exist. contextDidChange runs the reload again whenever a context change
 * touches the entity. Dragging a child rewrites "sidebarOrder" on every child's object, which is
 * the default sort key, so the next fetch keeps the dragged order.
 */
#include "Workbench/Sidebar/INSidebarManagedSection.h"

#include "Additions/ContextAdditions.h"
#include "Platform/Core/Assert.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Workbench/INWorkbench.h"

INSidebarManagedSection::INSidebarManagedSection(const QString &contentControllerKey, const QString &entityName,
                                                 ManagedObjectContext *context)
    : INSidebarItem(contentControllerKey)
    , m_entityName(entityName)
    , m_sortDescriptors{ SortDescriptor(QStringLiteral("sidebarOrder"), true) }
    , m_context(context)
{
    AMBREL_ASSERT(context, "A managed sidebar section needs a context");
    // The context is also the connection's receiver, so the connection ends when the context is
    // destroyed. The destructor disconnects as well, so the lambda never runs on a destroyed
    // section.
    m_observation = QObject::connect(context, &ManagedObjectContext::objectsDidChange, context,
                                     [this](const ObjectsChange &change) { contextDidChange(change); });
}

INSidebarManagedSection::~INSidebarManagedSection()
{
    QObject::disconnect(m_observation);
}

QList<ManagedObject *> INSidebarManagedSection::fetchEntities() const
{
    // The context is held weakly and may be gone; the section then fetches nothing.
    if (!m_context)
        return {};
    FetchRequest request(m_entityName, m_fetchPredicate, m_sortDescriptors);
    Error error;
    QList<ManagedObject *> objects = m_context->executeFetchRequest(request, &error);
    // A failed fetch is logged, not reported, and the returned list is used as it is.
    if (!error.isNull())
        ContextAdditions::logError(error);
    return objects;
}

void INSidebarManagedSection::reloadChildren()
{
    QList<INSidebarItem *> order;
    std::vector<std::unique_ptr<INSidebarItem>> made;
    for (ManagedObject *object : fetchEntities()) {
        const QVariant represented = KeyValue::fromObject(object);
        INSidebarItem *node = nullptr;
        // An existing child is kept when itemForRepresentedObject returns the child itself, so
        // each child decides what counts as its object.
        for (INSidebarItem *child : children()) {
            if (child->itemForRepresentedObject(represented) == child) {
                node = child;
                break;
            }
        }
        if (!node) {
            std::unique_ptr<INSidebarItem> fresh = makeItemWithRepresentedObject(object);
            // Objects that no node is made for are left out. With the base factory that is every
            // object, so a plain section stays empty.
            if (!fresh)
                continue;
            node = fresh.get();
            made.push_back(std::move(fresh));
        }
        // Reused nodes get the freshly wrapped object as well.
        node->setRepresentedObject(represented);
        order.append(node);
    }
    // The new list in fetch order, together with ownership of the nodes made in this pass, goes to
    // replaceChildren.
    replaceChildren(order, std::move(made));
}

std::unique_ptr<INSidebarItem> INSidebarManagedSection::makeItemWithRepresentedObject(ManagedObject *object)
{
    Q_UNUSED(object);
    return nullptr;
}

bool INSidebarManagedSection::moveChild(INSidebarItem *child, qsizetype index)
{
    if (!INSidebarItem::moveChild(child, index))
        return false;
    // Positions follow the children after the move. Moving the third of four children to the front
    // stores 0 on the moved one, then 1, 2 and 3 on the others in their new order.
    int position = 0;
    for (INSidebarItem *node : children()) {
        if (KeyValueCoding *object = KeyValue::object(node->representedObject()))
            object->setValueForKey(qint64(position), QStringLiteral("sidebarOrder"));
        ++position;
    }
    return true;
}

void INSidebarManagedSection::loadSidebarOrders(const INDocumentParams *params)
{
    Q_UNUSED(params);
}

void INSidebarManagedSection::saveSidebarOrders(INDocumentParams *params) const
{
    Q_UNUSED(params);
}

bool INSidebarManagedSection::concernsChange(const ObjectsChange &change) const
{
    const auto ofEntity = [this](const QList<ManagedObject *> &objects) {
        for (ManagedObject *object : objects) {
            if (object->entity().name() == m_entityName)
                return true;
        }
        return false;
    };
    // A single inserted, deleted or updated object of the entity is enough; objects of other
    // entities never cause a reload.
    return ofEntity(change.inserted) || ofEntity(change.deleted) || ofEntity(change.updated);
}

void INSidebarManagedSection::contextDidChange(const ObjectsChange &change)
{
    if (!concernsChange(change))
        return;
    const qsizetype before = children().size();
    reloadChildren();
    // Only a growth in the child count counts as an addition, and the last child is the one
    // revealed. A reload that adds one node and removes another reveals nothing.
    if (children().size() > before && m_context) {
        if (INWorkbench *workbench = INWorkbench::workbenchForManagedObjectContext(m_context))
            workbench->expandParentsForSidebarNodeWithRepresentedObject(children().last()->representedObject());
    }
}
