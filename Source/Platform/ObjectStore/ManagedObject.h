// A stored object: the values of one entity instance, read and written by key with key-value coding and
// observing, with automatic inverse relationships and undo. Owned by its ManagedObjectContext, which keeps
// it (also once deleted or after a reset) until the context is destroyed or lets go of it in
// releaseUnusedObjects (callers that keep it longer hold it: ManagedObjectHold); used on the context's
// thread.
//
// Entity classes subclass it, register with ObjectClassRegistry and write typed accessors on top of
// value/setValue:
//     QString number() const { return value("number").toString(); }
//     void setNumber(const QString &number) { setValue(number, "number"); }
//     MOClient *client() const { return relatedObject<MOClient>("client"); }
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/PropertySlots.h"
#include "Platform/Predicates/Predicate.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class ComparisonPredicate;
class EntityDescription;
class ManagedObjectContext;
struct RelationshipDescription;
struct StoredKey;

class ManagedObject : public KeyValueObservable, public KeyValueObserver
{
public:
    ManagedObject();
    ~ManagedObject() override;

    ManagedObjectContext *managedObjectContext() const { return m_context; }
    const EntityDescription &entity() const { return *m_entity; }
    // Temporary until the object is first saved.
    const ManagedObjectID &objectID() const { return m_objectID; }

    // Pending state in the context: inserted and not yet saved, changed since the last save, deleted and
    // not yet saved. `isUpdated` holds only while some stored value differs from the saved one.
    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool hasChanges() const { return isInserted() || isUpdated() || isDeleted(); }
    // False once the object left its context: its deletion was saved or merged, its insertion undone, the
    // context was reset, or its row vanished from the store. Such an object still answers its last values;
    // changes to it, and relationships to it, are ignored.
    bool isValid() const;
    // Whether the object's values have not been read from the store yet (they are on first use).
    bool isFault() const { return !has(Loaded) && !has(Invalid); }
    // Whether the object is a fault that holds some of its stored values, read for a list that shows only
    // those (FetchRequest::propertiesToFetch): they are answered as they are, any other reads the row.
    bool isPartlyRead() const { return isFault() && m_partlyRead != 0; }
    // The value of a key as the object holds it, without reading anything from the store: nothing for an
    // unknown key, a fault, or a to-many value not read yet.
    std::optional<QVariant> loadedValue(const QString &key) const;
    // The same for the property at `index` of the object's entity.
    std::optional<QVariant> loadedValueAt(int index) const;

    // The stored values that differ from the saved ones (for a new object: every value that is set).
    // To-one values are objects, to-many values lists of objects, a cleared value is null. Transient
    // attributes are never changes.
    QVariantMap changedValues() const;
    // The saved values of these keys (all stored keys when empty); a new object has none.
    QVariantMap committedValuesForKeys(const QStringList &keys = {}) const;

    // Key-value coding: attributes and relationships by name; to-many values are lists of objects.
    // Setting notifies observers, keeps inverses and registers undo. Unknown keys go to the
    // *UndefinedKey hooks.
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // A value for a key the object has neither stored nor computed is dropped with a warning; tests
    // fail on it (AMBREL_ASSERT_IN_TESTS), since it is always a misspelt or forgotten key.
    void setValueForUndefinedKey(const QVariant &value, const QString &key) override;

    // To-many changes by object; the inverse is kept and observers hear an insertion or removal.
    void addObject(const QString &key, ManagedObject *object);
    void removeObject(const QString &key, ManagedObject *object);

    ManagedObject *relatedObject(const QString &key) const;
    QList<ManagedObject *> relatedObjects(const QString &key) const;
    template<class T> T *relatedObject(const QString &key) const { return dynamic_cast<T *>(relatedObject(key)); }
    template<class T> QList<T *> relatedObjects(const QString &key) const
    {
        QList<T *> result;
        for (ManagedObject *object : relatedObjects(key)) {
            if (T *typed = dynamic_cast<T *>(object))
                result.append(typed);
        }
        return result;
    }

    QVariant toVariant() { return KeyValue::fromObject(this); }
    // The object a key-value value holds, or null.
    static ManagedObject *fromVariant(const QVariant &value);

    // Lifecycle hooks; the base versions do nothing.
    virtual void awakeFromInsert(); // after insertion into a context
    virtual void awakeFromFetch(); // after the object's values were first read from the store
    virtual void willSave(); // inside save, before anything is written; pending state answers
    virtual void didSave(); // after a successful save
    virtual void prepareForDeletion(); // when the deletion is processed, before delete rules run
    virtual void awakeFromUndo(); // after undo brought back the deleted object
    virtual void willTurnIntoFault(); // before refresh or reset drops the object's values

    // A value this object caches (its slot `slot`) depends on a stored value that changed; the context's
    // DependencyIndex calls this. The base caches nothing.
    virtual void invalidateDependentValue(int slot);

    // Whether valueForKey answers this stored key with something other than its stored value (a default
    // repaired on reading, a fallback). Queries judge such keys in memory rather than from the store's
    // column, so a class that answers a stored key itself must say so here; the base answers no. Asked
    // of an object that belongs to no context (ObjectClassRegistry::prototypeForEntity).
    virtual bool answersStoredKeyItself(const QString &key) const;
    // What a comparison of a key this class computes ("isDraft == YES") comes down to in stored key paths of
    // the object, so that queries can run it in SQL. The comparison's left side is the key, its right side
    // a constant. `exact`: the predicate holds exactly where the comparison does; otherwise it holds at least
    // there, and memory decides among the objects it gives, after reading what `prefetch` names for all
    // of them in a few queries (relationship key paths, as ManagedObjectContext::prefetch takes them). A
    // null predicate: nothing (the base's answer). Asked of an object that belongs to no context.
    // `whenUnchanged`, when given, takes the place of `predicate` in a context that holds no unsaved change,
    // or whose unsaved changes the class can tell the rows of (rowsUnsavedChangesReach): it may read kept
    // values (which the class reads only then) to narrow further. `sureWhenUnchanged`, with
    // it, holds for the objects it gives that surely match: a count need not read them. With
    // `sureOnlyAmongThem` it holds so only among the objects whenUnchanged gives (it leaves out what that
    // leaves out, which then need not be figured twice).
    struct QueryEquivalent
    {
        PredicatePtr predicate;
        bool exact = false;
        QStringList prefetch;
        PredicatePtr whenUnchanged;
        PredicatePtr sureWhenUnchanged;
        bool sureOnlyAmongThem = false;
    };
    virtual QueryEquivalent queryEquivalent(const ComparisonPredicate &comparison) const;
    // The keys of the stored rows of this class whose judgement by kept values (whenUnchanged above, an order
    // equivalent) the unsaved changes of `context` may have moved: those rows are judged in memory with the
    // changed objects, and the others by their kept values, so an edit waiting to be saved does not leave
    // every row to memory. None where the class cannot tell (the base's answer): then nothing is read from
    // kept values while something is unsaved. Asked of an object that belongs to no context.
    virtual std::optional<QSet<qint64>> rowsUnsavedChangesReach(ManagedObjectContext &context) const;

    // Observations of other objects reach here; the base ignores them.
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *context) override;

protected:
    // Shorthands for accessors.
    QVariant value(const QString &key) const { return valueForKey(key); }
    void setValue(const QVariant &value, const QString &key) { setValueForKey(value, key); }

    // The value without notifying anyone, keeping inverses or registering undo; for accessors that announce
    // their change themselves with willChangeValueForKey / didChangeValueForKey.
    QVariant primitiveValue(const QString &key) const;
    void setPrimitiveValue(const QVariant &value, const QString &key);
    // The stored value of an attribute or to-one relationship in its slot, without a copy (read from
    // the store first when the object is a fault); what valueForKey of this class answers for it. Null
    // for another key. Valid until the object changes or lets go of its values.
    const QVariant *storedValueInPlace(const QString &key) const;

private:
    // primitiveValue of the property at this index of the entity.
    QVariant primitiveValueAt(int index) const;
    friend class ManagedObjectContext;
    friend class ManagedObjectHold;
    friend class ObjectGraph;
    friend class QueryExecutor;
    friend class SqliteStore;

    enum Flag : quint32 {
        Inserted = 1, // pending insert
        Deleted = 2, // pending delete
        Processed = 4, // delete rules of the pending delete ran
        Dirty = 8, // some stored value may differ from the saved one
        Loaded = 16, // the values were read (or the object is new)
        Invalid = 32, // left the context
        Registered = 64, // listed in the context's registry under its permanent ID
        // Bookkeeping of the context: what objectsDidChange will report, and whose willSave already ran.
        NotedInserted = 128,
        NotedUpdated = 256,
        NotedDeleted = 512,
        Announced = 1024,
        Kept = 2048, // marked while releaseUnusedObjects runs
        // Some to-one slots may hold their destination's stored key (StoredKey) rather than the object:
        // a row read for a list makes the objects it names only when they are asked for.
        KeysHeld = 4096,
    };
    static constexpr quint32 kNoted = NotedInserted | NotedUpdated | NotedDeleted;

    bool has(Flag flag) const { return m_flags & flag; }
    void set(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~quint32(flag)); }
    void ensureLoaded() const;
    QVariantList toMany(int index) const; // loads the slot first
    int checkedIndex(const QString &key) const;
    bool storedValueDiffers(int index) const;
    // A stored value may have come to differ from the saved one at `index` (its value set, its saved value
    // taken anew): a save compares only such values, not every value of every changed object.
    void noteSlotChanged(int index) { m_changedSlots |= quint64(1) << std::min(index, kLastChangedSlot); }
    bool slotMayDiffer(int index) const { return (m_changedSlots >> std::min(index, kLastChangedSlot)) & 1; }
    static constexpr int kLastChangedSlot = 63;
    // m_values, one slot per property, every to-one value an object (or null). A fault is made without
    // slots, so that a list of 100,000 faults costs no 100,000 blocks of empty values: they are made on
    // first use; a partly read fault's values move to their properties' slots then. Held keys become
    // their objects here.
    PropertySlots &propertySlots() const;
    // The same with held keys left as they are.
    PropertySlots &fullSlots() const;
    // The slot of the property at `index` among propertySlots(), a held key in it made its object; the
    // other slots stay as they are (no object is made for them).
    QVariant &slotAt(int index) const;
    // The slot of the property at `index` as the object holds it, without making slots: null in a fault
    // never read and for a property a partly read fault did not read. A to-one slot may hold a key.
    QVariant *heldSlot(int index) const;
    // The key a to-one slot holds in place of its object; null when it holds none.
    static const StoredKey *heldKey(const QVariant &slot);
    // Makes the objects of every key the object holds (before it leaves its context, whose objects
    // its values then name as they did).
    void makeObjectsOfHeldKeys() const;
    // The value read of a property, a held key made its object (primitiveValueAt, storedValueInPlace):
    // a partly read fault's slot when it read the property, else the loaded slot.
    QVariant &readSlot(int index) const;
    // Whether the slot at `index` holds the value read of a partly read fault.
    bool holdsPartlyRead(int index) const
    {
        return !has(Loaded) && index < kMaxPartlyRead && ((m_partlyRead >> index) & 1);
    }
    // Lets go of the values of a partly read fault; whether it held any.
    bool dropPartlyRead();
    static constexpr int kMaxPartlyRead = 64;

    ManagedObjectContext *m_context = nullptr;
    const EntityDescription *m_entity = nullptr;
    ManagedObjectID m_objectID;
    // One slot per property (none yet in a fault never asked, and in a partly read fault one per property
    // read, in the order of their indexes: read through propertySlots() or heldSlot()); a to-many slot is
    // null until loaded, then a QVariantList of objects.
    mutable PropertySlots m_values;
    // The saved values, copied when the object first changes after a save; null while unchanged.
    mutable std::unique_ptr<PropertySlots> m_committed;
    quint32 m_flags = 0;
    int m_holds = 0; // ManagedObjectHolds alive
    // Of a fault, a bit per property index whose value its slots hold (read partly for a list); none once
    // the whole row is read. Entities of more properties than bits are read whole.
    quint64 m_partlyRead = 0;
    // A bit per property index whose value may differ from m_committed's, the last bit standing for every
    // index from it on; cleared when the saved values are taken aside.
    quint64 m_changedSlots = 0;
};
