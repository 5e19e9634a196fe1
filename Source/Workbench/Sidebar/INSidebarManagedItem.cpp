/*
 * Binds a sidebar node to a key-value object. The title is read from and written to the object's
 * "title". When the node follows the predicate, its predicate comes from the smart collection
 * behind it. setRepresentedObject drops the old object's registrations, then registers for changes
 * of "title" and "predicateData" on the new one. Each change notification marks the node changed
 * through didChange, and the registrations are dropped again when the node is destroyed.
 */
#include "Workbench/Sidebar/INSidebarManagedItem.h"

#include "Model/Entities/MOSmartCollection.h"
#include "Platform/KeyValue/KeyValueCoding.h"

namespace {
const QString kTitleKey = QStringLiteral("title");
// The stored form of a collection's predicate, which its "predicate" is read from.
const QString kSidebarPredicateDataKey = QStringLiteral("predicateData");
} // namespace

INSidebarManagedItem::INSidebarManagedItem(const QString &contentControllerKey)
    : INSidebarItem(contentControllerKey)
{
}

INSidebarManagedItem::~INSidebarManagedItem()
{
    stopObserving();
}

QString INSidebarManagedItem::title() const
{
    return KeyValue::valueForKey(representedObject(), kTitleKey).toString();
}

void INSidebarManagedItem::setTitle(const QString &title)
{
    // With no key-value object behind the node, the rename is dropped.
    if (KeyValueCoding *object = KeyValue::object(representedObject()))
        object->setValueForKey(title, kTitleKey);
}

PredicatePtr INSidebarManagedItem::predicate() const
{
    // A node that does not follow uses the predicate set on the base item.
    if (!m_followsPredicate)
        return INSidebarItem::predicate();
    if (auto *collection = dynamic_cast<MOSmartCollection *>(KeyValue::object(representedObject()))) {
        Error error;
        PredicatePtr stored = collection->predicate(&error);
        // A search that cannot be read lists nothing; it must never list everything.
        return error.isNull() ? stored : Predicate::falsePredicate();
    }
    // A node that follows but has no smart collection behind it has no predicate.
    return nullptr;
}

void INSidebarManagedItem::setRepresentedObject(const QVariant &object)
{
    // Setting the object that is already observed does nothing, so the registrations are never
    // doubled.
    if (KeyValue::object(object) == static_cast<KeyValueCoding *>(m_observed) && m_observed)
        return;
    stopObserving();
    INSidebarItem::setRepresentedObject(object);
    if (auto *observable = dynamic_cast<KeyValueObservable *>(KeyValue::object(object))) {
        m_observed = observable;
        observable->addObserver(this, kTitleKey, KeyValueObservable::New);
        observable->addObserver(this, kSidebarPredicateDataKey, KeyValueObservable::New);
    }
    // The node is marked changed in every case, even when the new object cannot be observed, so
    // views read the title and predicate again.
    didChange();
}

void INSidebarManagedItem::stopObserving()
{
    // An object that went away has already ended the registrations.
    if (!m_observed || !isObserving()) {
        m_observed = nullptr;
        return;
    }
    m_observed->removeObserver(this, kTitleKey);
    m_observed->removeObserver(this, kSidebarPredicateDataKey);
    m_observed = nullptr;
}

void INSidebarManagedItem::observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *)
{
    didChange();
}
