// Step to model 3: taxes become tax groups with one tax rule for the "Taxable" client group, and item
// groups over them, one per distinct tax pair of the old line items and items; the client groups
// "Taxable" (the default) and "Non Taxable" are made; the default tax's pair gives the default tax and
// item group. Runs in the begin hook of its mapping, which comes before items, line items and clients.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

class INTaxObjectsMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
};
