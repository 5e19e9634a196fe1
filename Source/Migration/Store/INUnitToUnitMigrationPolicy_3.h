// Step to model 3: a unit takes the presentation preset of its old formatter id and the order 0.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INUnitToUnitMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
};
