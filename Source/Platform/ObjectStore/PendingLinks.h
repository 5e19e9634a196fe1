// The pending objects of a context (inserted, or changed since the last save) by the object each of their
// to-one relationships names. Reading a to-many value while objects are pending adds the unsaved edges to
// what the store holds; looking them up here costs the edges to that one object, where looking at every
// pending object made a save that reads each client's contacts in the willSave of 25,000 changed clients
// quadratic. Built on first use and kept up while the same changes stay pending. An entry may name an
// object that points elsewhere by now: the caller checks each edge it is given.
#pragma once

#include <QHash>

#include <vector>

class ManagedObject;

class PendingLinks
{
public:
    bool isBuilt() const { return m_built; }
    // Indexes the pending objects: the inserted ones before the changed ones, each list in its order.
    void build(const std::vector<ManagedObject *> &inserted, const std::vector<ManagedObject *> &changed);
    // The pending changes are gone (saved, rolled back, reset): the index goes until its next use.
    void clear();

    // The object joins the pending inserted or changed objects, after those there already; or leaves them.
    void enter(ManagedObject &object, bool inserted)
    {
        if (m_built)
            add(object, inserted);
    }
    void leave(const ManagedObject &object)
    {
        if (m_built)
            m_order.remove(&object);
    }
    // A stored value of the object changed (`index`: its property).
    void valueDidChange(ManagedObject &object, int index)
    {
        if (m_built)
            indexSlot(object, index);
    }

    // The pending objects with a to-one relationship that may name `target`, each once, in the order of
    // the pending objects (the inserted ones first).
    std::vector<ManagedObject *> pointingAt(const ManagedObject *target) const;

private:
    void add(ManagedObject &object, bool inserted);
    void indexSlot(ManagedObject &object, int index);

    bool m_built = false;
    // Each pending object's place: inserted ones count from 0, changed ones from kChangedFirst.
    static constexpr quint64 kChangedFirst = quint64(1) << 62;
    quint64 m_nextInserted = 0;
    quint64 m_nextChanged = kChangedFirst;
    QHash<const ManagedObject *, quint64> m_order;
    QHash<const ManagedObject *, std::vector<ManagedObject *>> m_byTarget;
};
