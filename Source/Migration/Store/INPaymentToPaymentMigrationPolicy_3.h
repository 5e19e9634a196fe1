// Step to model 3: a payment gets the currency of its code; payments end with non-negative amounts and
// the sign in their direction, outgoing on documents that credit (credit notes).
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INPaymentToPaymentMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
