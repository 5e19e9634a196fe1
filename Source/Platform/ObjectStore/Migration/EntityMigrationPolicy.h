// The hooks one entity mapping runs during a migration step. The manager runs three stages, each for every
// entity mapping in the mapping model's order before the next stage starts: creation (begin, then create
// destination instances once per source object), relationships (once per source object and destination
// instance), end. A begin hook therefore sees the instances of the mappings before it. The base class does what the mapping model says; subclasses add what it cannot express,
// usually calling the base hook first. A hook that fails returns false with *error, which stops the step.
//
// One policy object serves one entity mapping for one step. Objects handed to a hook belong to the
// manager's current contexts, which are replaced between batches: keep object IDs or keys across calls,
// never object pointers. Used on the migrating thread.
#pragma once

#include "Platform/Core/Error.h"

struct EntityMapping;
class ManagedObject;
class MigrationManager;

class EntityMigrationPolicy
{
public:
    virtual ~EntityMigrationPolicy();

    // Once, before the first source object of the mapping. Nothing here.
    virtual bool beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error);
    // Once per source object: a destination instance of a Copy mapping with its attributes set from the
    // mapping's expressions (same-named attributes copied), associated with the source object.
    virtual bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                            MigrationManager &manager, Error *error);
    // Once per source object and each of its destination instances under this mapping: the relationships
    // of the mapping, their source objects replaced by their destination instances.
    virtual bool createRelationships(ManagedObject &source, ManagedObject &destination, const EntityMapping &mapping,
                                     MigrationManager &manager, Error *error);
    // Once, after every relationship of every mapping is set. Nothing here.
    virtual bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error);
};
