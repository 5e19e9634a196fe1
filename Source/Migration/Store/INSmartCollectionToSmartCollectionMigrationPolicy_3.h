// Step to model 3: a saved search keeps its filter with the comparisons rewritten for the key paths that
// changed ("entryStatus" becomes "isSent", "totalPriceIncludingTax" "gross", "entryType.identifier" the
// document type's unique id). Subclasses name the entity the search lists; this class keeps the one the
// mapping gave.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"
#include "Platform/Predicates/Predicate.h"

#include <QString>

class ComparisonPredicate;

class INSmartCollectionToSmartCollectionMigrationPolicy_3 : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;

    // The entity the migrated search lists; empty: as mapped.
    virtual QString targetEntityName() const;

    // The comparison rewritten for model 3, or the comparison itself when its key path did not change.
    static PredicatePtr rewrittenComparison(const std::shared_ptr<const ComparisonPredicate> &comparison,
                                            MigrationManager &manager);
};
