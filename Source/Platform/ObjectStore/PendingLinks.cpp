/*
 * Keeps the index of pending objects by to-one target. build ranks the inserted objects before the
 * changed ones; add and indexSlot record each object's place and the target of each of its to-one
 * slots; pointingAt turns one target's list back into pending order. leave drops only an object's
 * place, and pointingAt uses the places as its filter, so entries in m_byTarget for objects that
 * left stay until clear.
 */
#include "Platform/ObjectStore/PendingLinks.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <algorithm>

void PendingLinks::build(const std::vector<ManagedObject *> &inserted, const std::vector<ManagedObject *> &changed)
{
    // Clearing also resets both counters, so each build starts the inserted places at 0 and the
    // changed ones at kChangedFirst.
    clear();
    m_built = true;
    m_order.reserve(qsizetype(inserted.size() + changed.size()));
    for (ManagedObject *object : inserted)
        add(*object, true);
    for (ManagedObject *object : changed)
        add(*object, false);
}

void PendingLinks::clear()
{
    m_built = false;
    m_nextInserted = 0;
    m_nextChanged = kChangedFirst;
    m_order.clear();
    m_byTarget.clear();
}

void PendingLinks::add(ManagedObject &object, bool inserted)
{
    // An object listed twice keeps its first place, as a walk over the lists would meet it first.
    const quint64 place = inserted ? m_nextInserted++ : m_nextChanged++;
    // Example: an object first added as changed at place kChangedFirst, then entered as inserted
    // at place 3, keeps 3, since std::min takes the lower place.
    auto found = m_order.find(&object);
    if (found == m_order.end())
        m_order.insert(&object, place);
    else
        *found = std::min(*found, place);
    const EntityDescription &entity = object.entity();
    // The loop starts at attributeCount; indexSlot itself passes over anything that is not a
    // to-one relationship.
    for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index)
        indexSlot(object, index);
}

void PendingLinks::indexSlot(ManagedObject &object, int index)
{
    const RelationshipDescription *relationship = object.entity().relationshipAt(index);
    // An object without a place is not pending, so a change to one of its slots adds no entry.
    if (!relationship || relationship->toMany || !m_order.contains(&object))
        return;
    const std::optional<QVariant> value = object.loadedValueAt(index); // pending objects are loaded
    ManagedObject *target = value ? ManagedObject::fromVariant(*value) : nullptr;
    if (!target)
        return;
    std::vector<ManagedObject *> &pointing = m_byTarget[target];
    // Only a repeat of the last entry is skipped; an older duplicate (an object pointing away and
    // back again) stays, and pointingAt removes it.
    if (pointing.empty() || pointing.back() != &object)
        pointing.push_back(&object);
}

std::vector<ManagedObject *> PendingLinks::pointingAt(const ManagedObject *target) const
{
    const auto found = m_byTarget.constFind(target);
    if (found == m_byTarget.cend())
        return {};
    std::vector<std::pair<quint64, ManagedObject *>> placed;
    placed.reserve(found->size());
    for (ManagedObject *object : *found) {
        // Objects that left the pending ones are only compared, never read: they may be gone.
        const auto order = m_order.constFind(object);
        if (order != m_order.cend())
            placed.emplace_back(*order, object);
    }
    // Sorting by place and then dropping equal pairs leaves each object once, in pending order.
    std::sort(placed.begin(), placed.end());
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    std::vector<ManagedObject *> objects;
    objects.reserve(placed.size());
    for (const auto &[place, object] : placed)
        objects.push_back(object);
    return objects;
}
