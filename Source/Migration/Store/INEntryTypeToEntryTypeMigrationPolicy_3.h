// Step to model 3: a built-in document type gets its balance type (invoices 1, credit notes -1); the
// header and footer texts of every type become composed token strings.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INEntryTypeToEntryTypeMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
};
