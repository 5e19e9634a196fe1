// Step to model 3: a payment condition for every document type that is not attachable and every payment
// type. Its mapping comes after document and payment types.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INPaymentConditionsMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
