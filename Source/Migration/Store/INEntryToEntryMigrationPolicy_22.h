// Step to model 22: of a document's references to other documents one remains, as its source entry
// ("referenceEntry"): the migrated counterpart of one of them, whichever was migrated first.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INEntryToEntryMigrationPolicy_22 : public EntityMigrationPolicy
{
public:
    // Set with the relationships, once every document has its counterpart.
    bool createRelationships(ManagedObject &source, ManagedObject &destination, const EntityMapping &mapping,
                             MigrationManager &manager, Error *error) override;
};
