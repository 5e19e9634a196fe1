// The value changes of managed objects with everything that goes with them: observers told, inverse
// relationships kept, undo registered, the objects marked changed in their context. Internal to the
// object store; used on the context's thread.
//
// Relationships change as edges: every change is taken apart into edges removed and added between two
// objects; each edge updates both sides, notifies the far side, and registers the opposite edge as its
// undo, so undoing replays the edges backwards and restores objects that lost a partner on the way.
#pragma once

#include <QList>
#include <QVariant>

class ManagedObject;
struct RelationshipDescription;

class ObjectGraph
{
public:
    static void setAttribute(ManagedObject &object, int index, const QVariant &value);
    static void setToOne(ManagedObject &object, int index, ManagedObject *destination);
    static void setToMany(ManagedObject &object, int index, const QList<ManagedObject *> &destinations);
    static void addToMany(ManagedObject &object, int index, ManagedObject *destination);
    static void removeFromToMany(ManagedObject &object, int index, ManagedObject *destination);
    // Without notification, inverses or undo; relationships are set on this side only.
    static void setPrimitive(ManagedObject &object, int index, const QVariant &value);

    // Before an object's values change: takes the saved values aside once, so changes can be told apart.
    static void prepareChange(ManagedObject &object);
    // Adds or removes one edge between `source` (through `relationship`) and `destination`.
    static void connect(ManagedObject &source, const RelationshipDescription &relationship, ManagedObject &destination,
                        bool notifySource, bool notifyDestination = true);
    static void disconnect(ManagedObject &source, const RelationshipDescription &relationship,
                           ManagedObject &destination, bool notifySource, bool notifyDestination = true);

private:
    // `mayHold` false: the caller knows the to-many side does not hold `other` yet, so it need not be
    // searched (an item group can hold the lines of thousands of documents). A side read here from the
    // store is searched all the same, as it already reflects the other side's change.
    static void changeSide(ManagedObject &object, const RelationshipDescription &relationship, ManagedObject &other,
                           bool add, bool notify, bool mayHold = true);
    // For a one-to-many pair, whether the to-many side of `source` and `destination` holds the other
    // object, read from the to-one side; true when the relationship is many-to-many (not known cheaply).
    static bool toManySideMayHold(ManagedObject &source, const RelationshipDescription &relationship,
                                  ManagedObject &destination);
    // Connects `destination` to `source`, taking it from the object it belonged to when its side is to-one;
    // the destination's observers then hear one change from the former owner to the new one.
    static void attach(ManagedObject &source, const RelationshipDescription &relationship, ManagedObject &destination);
};
