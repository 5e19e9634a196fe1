#include "Platform/ObjectStore/DependencyIndex.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"

#include <QVarLengthArray>

#include <algorithm>

DependencyIndex::DependencyIndex() = default;

DependencyIndex::~DependencyIndex() = default;

bool DependencyIndex::isRegistered(const EntityDescription &dependent) const
{
    return m_generations.count(&dependent) > 0;
}

void DependencyIndex::registerDependent(const EntityDescription &dependent, int slotCount)
{
    auto &generations = m_generations[&dependent];
    if (!generations)
        generations = std::make_unique<std::vector<Generation>>(std::size_t(std::max(slotCount, 0)), 0);
}

const DependencyIndex::Generation *DependencyIndex::generations(const EntityDescription &dependent) const
{
    const auto found = m_generations.find(&dependent);
    return found == m_generations.end() ? nullptr : found->second->data();
}

bool DependencyIndex::addDependency(const EntityDescription &dependent, int slot, const QStringList &path)
{
    if (path.isEmpty())
        return false;
    // Each relationship crossed is an input too: changing it changes what the rest of the path reaches.
    struct Leaf
    {
        const EntityDescription *entity;
        QString key;
        std::vector<const RelationshipDescription *> forward;
    };
    std::vector<Leaf> leaves;
    std::vector<const RelationshipDescription *> forward;
    const EntityDescription *entity = &dependent;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        const RelationshipDescription *relationship = entity->relationship(path[i]);
        if (!relationship)
            return false;
        leaves.push_back({ entity, path[i], forward });
        // "lineItems.entry" leads back to where it started: the step there and back is no step.
        if (!forward.empty() && forward.back()->toMany && relationship == forward.back()->inverse
            && !relationship->toMany)
            forward.pop_back();
        else
            forward.push_back(relationship);
        entity = relationship->destination;
    }
    if (entity->propertyIndex(path.back()) < 0)
        return false;
    leaves.push_back({ entity, path.back(), forward });
    for (const Leaf &leaf : leaves) {
        Dependent added { &dependent, slot, {} };
        for (auto step = leaf.forward.rbegin(); step != leaf.forward.rend(); ++step)
            added.inverse.push_back((*step)->inverse);
        for (const EntityDescription *concrete : leaf.entity->concreteEntities()) {
            std::vector<Dependents> &byProperty = m_dependents[concrete];
            byProperty.resize(std::size_t(concrete->propertyCount()));
            Dependents &dependents = byProperty[std::size_t(concrete->propertyIndex(leaf.key))];
            Dependent ofConcrete = added;
            if (!ofConcrete.inverse.empty())
                ofConcrete.firstStepIndex = concrete->propertyIndex(ofConcrete.inverse.front()->name);
            if (std::find(dependents.begin(), dependents.end(), ofConcrete) == dependents.end())
                dependents.push_back(ofConcrete);
        }
    }
    return true;
}

void DependencyIndex::valueDidChange(ManagedObject &object, int index)
{
    const auto found = m_dependents.constFind(&object.entity());
    if (found == m_dependents.cend() || std::size_t(index) >= found->size())
        return;
    // Read in place: invalidating changes generations and objects' slots, never the index itself, and
    // this runs for every stored value set (a copy cost an allocation per dependent on each of them).
    for (const Dependent &dependent : (*found)[std::size_t(index)])
        invalidate(object, dependent);
}

void DependencyIndex::invalidate(ManagedObject &changed, const Dependent &dependent)
{
    // Most ways back are a step or two to one object: kept off the heap.
    QVarLengthArray<ManagedObject *, 8> reached { &changed };
    QVarLengthArray<ManagedObject *, 8> next;
    bool first = true;
    for (const RelationshipDescription *step : dependent.inverse) {
        next.clear();
        for (ManagedObject *object : reached) {
            // The first step starts at the changed object, of the entity the dependent was registered for.
            const std::optional<QVariant> value
                = first ? object->loadedValueAt(dependent.firstStepIndex) : object->loadedValue(step->name);
            if (!value) {
                // Not in memory: finding the dependents would read the store, so all of them go stale.
                ++(*m_generations[dependent.entity])[std::size_t(dependent.slot)];
                return;
            }
            if (!step->toMany) {
                if (ManagedObject *destination = ManagedObject::fromVariant(*value))
                    next.push_back(destination);
                continue;
            }
            for (const QVariant &element : value->toList()) {
                if (ManagedObject *member = ManagedObject::fromVariant(element))
                    next.push_back(member);
            }
        }
        first = false;
        if (std::size_t(next.size()) > kMaxObjectsReached) {
            ++(*m_generations[dependent.entity])[std::size_t(dependent.slot)];
            return;
        }
        reached = next;
    }
    for (ManagedObject *object : reached) {
        if (&object->entity() == dependent.entity)
            object->invalidateDependentValue(dependent.slot);
    }
}

void DependencyIndex::invalidateAll()
{
    for (const auto &[dependent, generations] : m_generations) {
        for (Generation &generation : *generations)
            ++generation;
    }
}
