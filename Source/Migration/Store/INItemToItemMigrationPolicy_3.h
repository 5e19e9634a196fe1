// Step to model 3: an item joins the item group of its tax pair, gets the currency of its currency code
// and the unit named by its unit text; its counter custom field becomes its number counter.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INItemToItemMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
