// Step to model 3: a saved search of catalogue items becomes a saved search listing "Item".
#pragma once

#include "Migration/Store/INSmartCollectionToSmartCollectionMigrationPolicy_3.h"

class INSmartCategoryToSmartCollectionMigrationPolicy_3 : public INSmartCollectionToSmartCollectionMigrationPolicy_3
{
public:
    QString targetEntityName() const override { return QStringLiteral("Item"); }
};
