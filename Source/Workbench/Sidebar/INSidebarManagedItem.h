// A sidebar node whose title is its stored object's "title": it shows the object's title as it changes,
// and renaming the node in place renames the object. With followsPredicate, the node's predicate is the
// stored collection's predicate, likewise followed. Main thread only.
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"
#include "Workbench/Sidebar/INSidebarItem.h"

#include <QPointer>

class INSidebarManagedItem : public INSidebarItem, private KeyValueObserver
{
public:
    explicit INSidebarManagedItem(const QString &contentControllerKey = {});
    ~INSidebarManagedItem() override;

    QString title() const override;
    void setTitle(const QString &title) override;
    PredicatePtr predicate() const override;
    void setRepresentedObject(const QVariant &object) override;

    // The node's predicate is its object's "predicate" (a smart collection's).
    bool followsPredicate() const { return m_followsPredicate; }
    void setFollowsPredicate(bool follows) { m_followsPredicate = follows; }

private:
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *context) override;
    void stopObserving();

    KeyValueObservable *m_observed = nullptr;
    bool m_followsPredicate = false;
};
