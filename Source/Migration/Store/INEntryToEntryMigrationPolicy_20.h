// Step to model 20: the six built-in document types become document-type objects carrying what older
// stores kept in per-type parameters ("INDocumentLabel<type>" ...). A built-in type the store already has
// as an object (migrated by the document-type mapping before this one) is completed, never made twice;
// each gets the balance type, stock modifier and cost-price setting a new database gives it. Every
// document then belongs to the type its type name names.
#pragma once

#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

#include <QHash>
#include <QString>

class INEntryToEntryMigrationPolicy_20 : public EntityMigrationPolicy
{
public:
    bool beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;

private:
    // Document types by type name, as made or found in the begin hook (saved, so their IDs last).
    QHash<QString, ManagedObjectID> m_types;
};
