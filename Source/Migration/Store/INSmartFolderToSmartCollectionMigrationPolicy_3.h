// Step to model 3: a saved search of documents becomes a saved search listing "Entry".
#pragma once

#include "Migration/Store/INSmartCollectionToSmartCollectionMigrationPolicy_3.h"

class INSmartFolderToSmartCollectionMigrationPolicy_3 : public INSmartCollectionToSmartCollectionMigrationPolicy_3
{
public:
    QString targetEntityName() const override { return QStringLiteral("Entry"); }
};
