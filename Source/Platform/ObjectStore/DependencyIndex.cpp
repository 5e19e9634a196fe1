#include "Platform/ObjectStore/DependencyIndex.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// Most ways back are a step or two to one object: kept off the heap.
using Reached = QVarLengthArray<ManagedObject *, 8>;

// The objects reached from `changed` back along `inverse` (the first step at `firstStepIndex` among the
// changed object's properties); false where the way leaves what is in memory or reaches too many. A list
// on the way is read where it is held, not converted.
bool walkBack(ManagedObject &changed, const std::vector<const RelationshipDescription *> &inverse, int firstStepIndex,
              Reached &reached)
{
    reached = { &changed };
    Reached next;
    bool first = true;
    for (const RelationshipDescription *step : inverse) {
        next.clear();
        for (ManagedObject *object : std::as_const(reached)) {
            // The first step starts at the changed object, of the entity the dependent was registered for.
            const std::optional<QVariant> value
                = object->loadedValueAt(first ? firstStepIndex : object->entity().indexOf(step));
            if (!value)
                return false;
            if (!step->toMany) {
                if (ManagedObject *destination = ManagedObject::fromVariant(*value))
                    next.push_back(destination);
                continue;
            }
            const auto addMembers = [&next](const QVariantList &members) {
                for (const QVariant &element : members) {
                    if (ManagedObject *member = ManagedObject::fromVariant(element))
                        next.push_back(member);
                }
            };
            if (value->metaType() == QMetaType::fromType<QVariantList>())
                addMembers(*static_cast<const QVariantList *>(value->constData()));
            else
                addMembers(value->toList());
        }
        first = false;
        if (std::size_t(next.size()) > DependencyIndex::kMaxObjectsReached)
            return false;
        reached = next;
    }
    return true;
}

// The dependent's value goes stale in the objects of its entity reached, or in every object of its entity
// (its slot's generation) where the way back left what is in memory.
template<class Dependent, class Generations>
void invalidateReached(const Reached &reached, bool inMemory, const Dependent &dependent, Generations &generations)
{
    if (!inMemory) {
        ++(*generations[dependent.entity])[std::size_t(dependent.slot)];
        return;
    }
    for (ManagedObject *object : reached) {
        if (&object->entity() == dependent.entity)
            object->invalidateDependentValue(dependent.slot);
    }
}

} // namespace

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
            if (std::find(dependents.begin(), dependents.end(), ofConcrete) != dependents.end())
                continue;
            // Beside the dependents of the same way back: valueDidChange walks it once for all of them.
            const auto sameWay = std::find_if(dependents.rbegin(), dependents.rend(), [&ofConcrete](const Dependent &other) {
                return other.inverse == ofConcrete.inverse && other.firstStepIndex == ofConcrete.firstStepIndex;
            });
            dependents.insert(sameWay.base(), ofConcrete);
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
    const Dependents &dependents = (*found)[std::size_t(index)];
    for (auto run = dependents.cbegin(); run != dependents.cend();) {
        // The dependents of one way back stand together (addDependency): a document's amounts all follow
        // its lines' prices, and the way from a line to its document is walked once for all of them.
        const auto end = std::find_if(run + 1, dependents.cend(), [&run](const Dependent &other) {
            return other.inverse != run->inverse || other.firstStepIndex != run->firstStepIndex;
        });
        if (end - run == 1) {
            invalidate(object, *run);
        } else {
            Reached reached;
            const bool inMemory = walkBack(object, run->inverse, run->firstStepIndex, reached);
            for (auto dependent = run; dependent != end; ++dependent)
                invalidateReached(reached, inMemory, *dependent, m_generations);
        }
        run = end;
    }
}

void DependencyIndex::invalidate(ManagedObject &changed, const Dependent &dependent)
{
    Reached reached;
    const bool inMemory = walkBack(changed, dependent.inverse, dependent.firstStepIndex, reached);
    invalidateReached(reached, inMemory, dependent, m_generations);
}

void DependencyIndex::invalidateAll()
{
    for (const auto &[dependent, generations] : m_generations) {
        for (Generation &generation : *generations)
            ++generation;
    }
}
