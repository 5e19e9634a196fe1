// Step to model 3: the store owner's two free fields become the custom fields "Custom 1" and "Custom 2".
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INStoreOwnerToStoreOwnerMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
