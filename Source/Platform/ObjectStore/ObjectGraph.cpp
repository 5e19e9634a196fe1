#include "Platform/ObjectStore/ObjectGraph.h"

#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <algorithm>
#include <utility>

namespace {

// Members of a to-many value are listed once. The searches run from the back, where the member most
// recently added stands (undo and rollback take members out in reverse), and compare pointers without
// casting each member: a unit or group can hold hundreds of thousands of lines.
qsizetype lastIndexOf(const QVariantList &list, const ManagedObject *object)
{
    const KeyValueCoding *target = object;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (KeyValue::object(list.at(i)) == target)
            return i;
    }
    return -1;
}

bool listContains(const QVariantList &list, const ManagedObject *object)
{
    return lastIndexOf(list, object) >= 0;
}

void listRemove(QVariantList &list, const ManagedObject *object)
{
    const qsizetype index = lastIndexOf(list, object);
    if (index >= 0)
        list.removeAt(index);
}

// Whether `destination` may be related to `object` through `relationship`. Objects of another context are
// a programming error; an object of the wrong entity can come from outside data (a change file naming the
// wrong object) and is refused with a warning.
bool fits(const ManagedObject &object, const RelationshipDescription &relationship, const ManagedObject &destination)
{
    AMBREL_ASSERT(destination.managedObjectContext() == object.managedObjectContext(), "object of another context");
    if (destination.entity().isKindOf(relationship.destination))
        return true;
    qWarning("A %s cannot be the \"%s\" of a %s", qPrintable(destination.entity().name()),
             qPrintable(relationship.name), qPrintable(object.entity().name()));
    return false;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

void ObjectGraph::prepareChange(ManagedObject &object)
{
    if (ManagedObjectContext *context = object.managedObjectContext())
        context->willChangeObject(&object);
    object.ensureLoaded();
    if (!object.has(ManagedObject::Inserted) && !object.m_committed) {
        object.m_committed = std::make_unique<PropertySlots>(object.propertySlots());
        object.m_changedSlots = 0;
    }
}

void ObjectGraph::setAttribute(ManagedObject &object, int index, const QVariant &value)
{
    const AttributeDescription *attribute = object.entity().attributeAt(index);
    AMBREL_ASSERT(attribute, "not an attribute");
    if (!object.isValid())
        return;
    object.ensureLoaded();
    const QVariant coerced = attribute->coerced(value);
    if (value.isValid() && !coerced.isValid()) {
        // Text that is no number, say: refused rather than stored as null, so the old value stays.
        qWarning("\"%s\" of a %s cannot take the value %s", qPrintable(attribute->name),
                 qPrintable(object.entity().name()), qPrintable(value.toString()));
        return;
    }
    QVariant &slot = object.propertySlots()[std::size_t(index)];
    if (sameValue(slot, coerced))
        return;
    prepareChange(object);
    object.willChangeValueForKey(attribute->name);
    QVariant old = std::exchange(slot, coerced);
    ManagedObjectContext *context = object.managedObjectContext();
    if (context)
        context->storedValueDidChange(&object, index);
    object.didChangeValueForKey(attribute->name);
    if (context) {
        context->noteUpdated(&object, index);
        if (context->undoEnabled()) {
            ManagedObject *target = &object;
            context->registerUndo(target, [target, index, old = std::move(old)] { setAttribute(*target, index, old); });
        }
    }
}

void ObjectGraph::setPrimitive(ManagedObject &object, int index, const QVariant &value)
{
    if (!object.isValid())
        return;
    prepareChange(object);
    if (const AttributeDescription *attribute = object.entity().attributeAt(index))
        object.propertySlots()[std::size_t(index)] = attribute->coerced(value);
    else
        object.propertySlots()[std::size_t(index)] = value;
    if (ManagedObjectContext *context = object.managedObjectContext()) {
        context->storedValueDidChange(&object, index);
        context->noteUpdated(&object, index);
    }
}

void ObjectGraph::changeSide(ManagedObject &object, const RelationshipDescription &relationship, ManagedObject &other,
                             bool add, bool notify, bool mayHold)
{
    if (ManagedObjectContext *context = object.managedObjectContext())
        context->waitForWrite();
    const int index = object.entity().indexOf(&relationship);
    // A fault's one-to-many sides are unloaded as well (reading its row loads none of them): joining a
    // new line to a client or an item that is a fault does not read the client's or the item's row.
    ManagedObjectContext *faultContext = object.has(ManagedObject::Loaded) ? nullptr : object.managedObjectContext();
    if (faultContext && relationship.toMany && !relationship.isManyToMany() && !object.has(ManagedObject::Invalid)
        && !object.hasObservers()) {
        faultContext->storedValueDidChange(&object, index);
        return;
    }
    object.ensureLoaded();
    QVariant &slot = object.propertySlots()[std::size_t(index)];
    if (!relationship.toMany) {
        prepareChange(object);
        if (notify)
            object.willChangeValueForKey(relationship.name);
        slot = add ? other.toVariant() : QVariant();
        if (ManagedObjectContext *context = object.managedObjectContext())
            context->storedValueDidChange(&object, index);
        if (notify)
            object.didChangeValueForKey(relationship.name);
    } else {
        // An unloaded one-to-many side nobody watches is left alone: it is not stored, and reading it later
        // finds the new state from the other side. Many-to-many sides are stored, so both are loaded.
        if (!slot.isValid()) {
            if (!relationship.isManyToMany() && !object.hasObservers()) {
                // Still a change of what the object reaches through it.
                if (ManagedObjectContext *context = object.managedObjectContext())
                    context->storedValueDidChange(&object, index);
                return;
            }
            // Read now, after the other side may have changed: the list can hold `other` already.
            object.toMany(index);
            mayHold = true;
        }
        const bool holds = mayHold && listContains(slot.toList(), &other);
        if (holds == add)
            return;
        prepareChange(object);
        // Most edges (every line joining its document) have nobody to tell: no list made for them.
        notify = notify && object.hasObservers();
        const QVariantList changed = notify ? QVariantList { other.toVariant() } : QVariantList();
        const auto kind = add ? KeyValueChange::Insertion : KeyValueChange::Removal;
        if (notify)
            object.willChange(kind, relationship.name, changed);
        // Changed in place: copying the list for every edge made filling a large side quadratic.
        auto *list = static_cast<QVariantList *>(slot.data());
        if (add)
            list->append(other.toVariant());
        else
            listRemove(*list, &other);
        if (ManagedObjectContext *context = object.managedObjectContext())
            context->storedValueDidChange(&object, index);
        if (notify)
            object.didChange(kind, relationship.name, changed);
    }
    if (ManagedObjectContext *context = object.managedObjectContext())
        context->noteUpdated(&object, index);
}

bool ObjectGraph::toManySideMayHold(ManagedObject &object, const RelationshipDescription &relationship,
                                    ManagedObject &other)
{
    if (!relationship.toMany || relationship.inverse->toMany)
        return true;
    other.ensureLoaded();
    const int inverseIndex = other.entity().indexOf(relationship.inverse);
    return ManagedObject::fromVariant(other.propertySlots()[std::size_t(inverseIndex)]) == &object;
}

void ObjectGraph::connect(ManagedObject &source, const RelationshipDescription &relationship,
                          ManagedObject &destination, bool notifySource, bool notifyDestination)
{
    // Asked before either side changes, while the to-one side still tells where the edge stood.
    const bool farMayHold = toManySideMayHold(destination, *relationship.inverse, source);
    const bool nearMayHold = toManySideMayHold(source, relationship, destination);
    // The far side first, so that a to-many side loaded on the way does not yet see the new edge.
    changeSide(destination, *relationship.inverse, source, true, notifyDestination, farMayHold);
    changeSide(source, relationship, destination, true, notifySource, nearMayHold);
    ManagedObjectContext *context = source.managedObjectContext();
    if (context && context->undoEnabled()) {
        ManagedObject *s = &source;
        ManagedObject *d = &destination;
        const RelationshipDescription *r = &relationship;
        context->registerUndo(s, [s, r, d, held = ManagedObjectHold(d)] { disconnect(*s, *r, *d, true); });
    }
}

void ObjectGraph::disconnect(ManagedObject &source, const RelationshipDescription &relationship,
                             ManagedObject &destination, bool notifySource, bool notifyDestination)
{
    changeSide(destination, *relationship.inverse, source, false, notifyDestination);
    changeSide(source, relationship, destination, false, notifySource);
    ManagedObjectContext *context = source.managedObjectContext();
    if (context && context->undoEnabled()) {
        ManagedObject *s = &source;
        ManagedObject *d = &destination;
        const RelationshipDescription *r = &relationship;
        context->registerUndo(s, [s, r, d, held = ManagedObjectHold(d)] { connect(*s, *r, *d, true); });
    }
}

void ObjectGraph::attach(ManagedObject &source, const RelationshipDescription &relationship, ManagedObject &destination)
{
    const RelationshipDescription &inverse = *relationship.inverse;
    if (inverse.toMany) {
        connect(source, relationship, destination, false);
        return;
    }
    destination.ensureLoaded();
    const int inverseIndex = destination.entity().indexOf(&inverse);
    ManagedObject *former = ManagedObject::fromVariant(destination.propertySlots()[std::size_t(inverseIndex)]);
    destination.willChangeValueForKey(inverse.name);
    if (former && former != &source)
        disconnect(*former, relationship, destination, true, false);
    connect(source, relationship, destination, false, false);
    destination.didChangeValueForKey(inverse.name);
}

void ObjectGraph::setToOne(ManagedObject &object, int index, ManagedObject *destination)
{
    const RelationshipDescription *relationship = object.entity().relationshipAt(index);
    AMBREL_ASSERT(relationship && !relationship->toMany, "not a to-one relationship");
    if (!object.isValid() || (destination && (!destination->isValid() || !fits(object, *relationship, *destination))))
        return;
    object.ensureLoaded();
    ManagedObject *old = ManagedObject::fromVariant(object.propertySlots()[std::size_t(index)]);
    if (old == destination)
        return;
    object.willChangeValueForKey(relationship->name);
    if (old)
        disconnect(object, *relationship, *old, false);
    if (destination) {
        attach(object, *relationship, *destination);
    }
    object.didChangeValueForKey(relationship->name);
}

void ObjectGraph::addToMany(ManagedObject &object, int index, ManagedObject *destination)
{
    const RelationshipDescription *relationship = object.entity().relationshipAt(index);
    AMBREL_ASSERT(relationship && relationship->toMany, "not a to-many relationship");
    if (!destination || !object.isValid() || !destination->isValid() || !fits(object, *relationship, *destination))
        return;
    if (listContains(object.toMany(index), destination))
        return;
    const QVariantList changed { destination->toVariant() };
    object.willChange(KeyValueChange::Insertion, relationship->name, changed);
    attach(object, *relationship, *destination);
    object.didChange(KeyValueChange::Insertion, relationship->name, changed);
}

void ObjectGraph::removeFromToMany(ManagedObject &object, int index, ManagedObject *destination)
{
    const RelationshipDescription *relationship = object.entity().relationshipAt(index);
    AMBREL_ASSERT(relationship && relationship->toMany, "not a to-many relationship");
    if (!destination || !object.isValid() || !listContains(object.toMany(index), destination))
        return;
    const QVariantList changed { destination->toVariant() };
    object.willChange(KeyValueChange::Removal, relationship->name, changed);
    disconnect(object, *relationship, *destination, false);
    object.didChange(KeyValueChange::Removal, relationship->name, changed);
}

void ObjectGraph::setToMany(ManagedObject &object, int index, const QList<ManagedObject *> &destinations)
{
    const RelationshipDescription *relationship = object.entity().relationshipAt(index);
    AMBREL_ASSERT(relationship && relationship->toMany, "not a to-many relationship");
    if (!object.isValid())
        return;
    const QVariantList current = object.toMany(index);
    QList<ManagedObject *> removed;
    for (const QVariant &element : current) {
        ManagedObject *member = ManagedObject::fromVariant(element);
        if (!destinations.contains(member))
            removed.append(member);
    }
    QList<ManagedObject *> added;
    for (ManagedObject *destination : destinations) {
        if (destination && destination->isValid() && !listContains(current, destination) && !added.contains(destination)
            && fits(object, *relationship, *destination)) {
            added.append(destination);
        }
    }
    if (removed.isEmpty() && added.isEmpty())
        return;
    object.willChangeValueForKey(relationship->name);
    for (ManagedObject *member : std::as_const(removed))
        disconnect(object, *relationship, *member, false);
    for (ManagedObject *member : std::as_const(added)) {
        attach(object, *relationship, *member);
    }
    object.didChangeValueForKey(relationship->name);
}
