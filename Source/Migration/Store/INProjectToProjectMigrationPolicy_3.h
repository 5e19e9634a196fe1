// Step to model 3: the counter custom field of projects becomes their number counter.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INProjectToProjectMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
