// Step to model 3: every client joins the default client group; the counter custom field becomes the
// client's number counter and the field goes.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INClientToClientMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
