// Counts and sums by group, in one query per table rather than one per group: what a report of a year's
// documents per currency asks of a large store.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

class ManagedObjectContext;

// One group: the values its objects share, how many they are, and their sums.
struct FetchedGroup
{
    QVariantList keys; // one per group key path; null for nil
    qint64 count = 0;
    QList<Decimal> sums; // one per summed key path, exact; zero where no object holds a number
    QList<qint64> summed; // one per summed key path: how many objects hold a number there
};

// The objects context.executeFetchRequest(request) would give, grouped by their values of `groupKeyPaths`
// (stored attributes other than decimals, doubles and property lists, reached through to-one
// relationships; nil where a relationship on the way is nil), each group with its count and the sums of
// the numbers each of `sumKeyPaths` reads. Pending changes count as they are. Groups in no particular
// order; empty and *error when the store cannot be read. Grouped in memory where SQL cannot judge the
// predicate or read a key path.
QList<FetchedGroup> groupedAggregatesForFetchRequest(ManagedObjectContext &context, const FetchRequest &request,
                                                     const QStringList &groupKeyPaths, const QStringList &sumKeyPaths,
                                                     Error *error = nullptr);
