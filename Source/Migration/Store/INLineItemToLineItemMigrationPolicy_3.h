// Step to model 3: a line item joins the item group of its tax pair; its price is the old net price, or
// the gross price when its document calculated with tax; its rebate becomes its discount rate and its
// unit text its first unit.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INLineItemToLineItemMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
};
