// The default document layout parameter ("INLayoutEntry") of an old store may name a layout of another
// kind; it then names the last document layout instead (the migrated one). The layout it names is looked
// up in the store it belongs to, the source store, and its kind is the scope its legacy layout key stands
// for. Other parameters: as the base.
#pragma once

#include "Migration/Store/INParameterToParameterMigrationPolicy.h"

class IND2PDefaultLayoutMigrationPolicy : public INParameterToParameterMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
};
