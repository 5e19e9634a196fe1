// A sidebar section whose nodes stand for stored objects (document types, categories, smart collections,
// the months of sent documents). It fetches its entity, makes a node per object (keeping the nodes of
// objects it had already), and reloads when the context reports a change of its entity; when a reload
// adds nodes, the section opens in the outline. Its order lives in the objects ("sidebarOrder"), so it
// saves nothing in the parameters. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Platform/Predicates/SortDescriptor.h"
#include "Workbench/Sidebar/INSidebarItem.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

class ManagedObject;
class ManagedObjectContext;
struct ObjectsChange;

class INSidebarManagedSection : public INSidebarItem
{
public:
    // `context` must not be null. The section is reloaded by its maker once it is in the tree.
    INSidebarManagedSection(const QString &contentControllerKey, const QString &entityName, ManagedObjectContext *context);
    ~INSidebarManagedSection() override;

    const QString &entityName() const { return m_entityName; }
    const PredicatePtr &fetchPredicate() const { return m_fetchPredicate; }
    void setFetchPredicate(const PredicatePtr &predicate) { m_fetchPredicate = predicate; }
    // One ascending descriptor on "sidebarOrder" to begin with.
    const QList<SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors) { m_sortDescriptors = descriptors; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }

    QList<ManagedObject *> fetchEntities() const;
    // Builds the child list from the fetched objects in fetch order.
    virtual void reloadChildren();
    // The node for an object; the section itself makes none.
    virtual std::unique_ptr<INSidebarItem> makeItemWithRepresentedObject(ManagedObject *object);

    // Moves as the base does, then gives every child's object its position as "sidebarOrder".
    bool moveChild(INSidebarItem *child, qsizetype index) override;
    void loadSidebarOrders(const INDocumentParams *params) override;
    void saveSidebarOrders(INDocumentParams *params) const override;

protected:
    // Whether a change of the context concerns this section (an object of its entity inserted, deleted
    // or updated); a section may narrow it to the keys it reads.
    virtual bool concernsChange(const ObjectsChange &change) const;

private:
    void contextDidChange(const ObjectsChange &change);

    QString m_entityName;
    PredicatePtr m_fetchPredicate;
    QList<SortDescriptor> m_sortDescriptors;
    QPointer<ManagedObjectContext> m_context;
    QMetaObject::Connection m_observation;
};
