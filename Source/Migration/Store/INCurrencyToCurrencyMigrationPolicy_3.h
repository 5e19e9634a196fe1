// Step to model 3: every currency rounds to 0.01, as amounts were rounded before.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INCurrencyToCurrencyMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
};
