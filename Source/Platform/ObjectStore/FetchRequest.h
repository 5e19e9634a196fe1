// What a fetch asks for: the objects of an entity (and its sub-entities), optionally filtered by a
// predicate, sorted, and cut to an offset and a limit. A plain value.
#pragma once

#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

struct FetchRequest
{
    QString entityName;
    PredicatePtr predicate; // null: every object
    QList<SortDescriptor> sortDescriptors; // empty: insertion order (stored objects, then new ones)
    int fetchLimit = 0; // 0: no limit
    int fetchOffset = 0; // objects of the order skipped before the limit counts
    bool includesSubentities = true;
    // Key paths of relationships whose objects are read with the results, in batches
    // (ManagedObjectContext::prefetch).
    QStringList relationshipKeyPathsForPrefetching;
    // Above 0, the results may be faults whose values are read on first use: a fetch that SQL filters and
    // orders whole reads only the keys, so a list of 100,000 objects costs its keys until rows are shown.
    // FetchedResults reads its rows this many at a time; a single fault read on its own reads up to
    // ManagedObjectContext::kFaultBatchSize others with it. 0: every result is read whole.
    int fetchBatchSize = 0;
    // With a fetch batch size, the stored properties (attributes and to-one relationships) FetchedResults
    // reads of the rows it shows, where the caller knows what it shows: a list of amounts reads no text
    // of the documents. Each such row is a fault that holds these values; asking another property reads
    // its whole row. Empty: whole rows.
    QStringList propertiesToFetch;

    FetchRequest() = default;
    explicit FetchRequest(QString entity, PredicatePtr filter = {}, QList<SortDescriptor> sort = {})
        : entityName(std::move(entity))
        , predicate(std::move(filter))
        , sortDescriptors(std::move(sort))
    { }
};
