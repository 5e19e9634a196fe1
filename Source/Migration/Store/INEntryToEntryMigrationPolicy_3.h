// Step to model 3: the documents a document created become links; a document gets the currency of its
// code; its header and footer become composed token strings; its counter custom fields become its
// counters, and those fields go.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INEntryToEntryMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
