// Which cached values of which objects follow which stored values, by entity and key: a value of objects
// of a dependent entity (a document's gross) depends on paths of stored properties ("lineItems.price",
// "client.clientGroup"). When a stored value changes, the index walks from the changed object back along
// the inverse relationships of each path that ends in that key and invalidates the value of the objects it
// reaches; where the way back is not in memory (a to-many value never read, an object not read yet) it
// invalidates that value of every object of the dependent entity at once, through a generation counter.
// Nothing is observed per object and nothing is set up when objects are fetched. One per context, owned by
// it and used on its thread.
#pragma once

#include <QHash>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

class EntityDescription;
class ManagedObject;
struct RelationshipDescription;

class DependencyIndex
{
public:
    using Generation = quint64;
    // Objects reached on the way back beyond this many invalidate the value of every object instead.
    static constexpr std::size_t kMaxObjectsReached = 1024;

    DependencyIndex();
    ~DependencyIndex();
    DependencyIndex(const DependencyIndex &) = delete;
    DependencyIndex &operator=(const DependencyIndex &) = delete;

    // Whether the dependencies of values of `dependent` (a concrete entity) are registered; each dependent
    // entity registers once per context, before any of its values is cached.
    bool isRegistered(const EntityDescription &dependent) const;
    // Makes room for `slotCount` values of `dependent` and marks it registered.
    void registerDependent(const EntityDescription &dependent, int slotCount);
    // Value `slot` of objects of `dependent` depends on `path`: names of relationships leading from
    // `dependent`, then one stored attribute or relationship of the entity reached; the relationships
    // crossed count as inputs too. False, registering nothing, when a step is no property of the model
    // (callers expand computed keys first).
    bool addDependency(const EntityDescription &dependent, int slot, const QStringList &path);
    // The generations of the values of `dependent`, one per slot, valid while the index lives; null
    // before registration. A value cached at an older generation of its slot is stale.
    const Generation *generations(const EntityDescription &dependent) const;

    // A stored value of `object` (its property at `index`) changed: each dependent value reached is
    // invalidated through ManagedObject::invalidateDependentValue.
    void valueDidChange(ManagedObject &object, int index);
    // Every registered value is stale (values were replaced wholesale: rollback, refresh, reset).
    void invalidateAll();

private:
    struct Dependent
    {
        const EntityDescription *entity = nullptr;
        int slot = 0;
        std::vector<const RelationshipDescription *> inverse; // from the changed object back to the dependent
        // The first step's place among the changed object's properties: every stored value set walks
        // it, and finding it by name was most of the walk for an object in no dependent's reach.
        int firstStepIndex = -1;

        bool operator==(const Dependent &other) const = default;
    };
    using Dependents = std::vector<Dependent>; // of one key

    void invalidate(ManagedObject &changed, const Dependent &dependent);

    // By concrete entity of the changed object, then by property index.
    QHash<const EntityDescription *, std::vector<Dependents>> m_dependents;
    std::unordered_map<const EntityDescription *, std::unique_ptr<std::vector<Generation>>> m_generations;
};
