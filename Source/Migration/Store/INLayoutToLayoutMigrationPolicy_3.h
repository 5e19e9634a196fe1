// Step to model 3: a layout record's old layout type becomes its scope, its file the layout package of
// the same name ("<name>.alayout").
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INLayoutToLayoutMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
};
