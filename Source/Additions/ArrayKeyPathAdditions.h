// Filtering, sorting and splitting lists of key-value values (stored objects, proxies, records) by
// predicate and key path. Pure; safe on any thread whose objects the lists hold.
#pragma once

#include "Platform/Core/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace ArrayAdditions {

// The elements the predicate built from `format` and `arguments` accepts, in their order. A malformed
// format is an error (filled into *error) and gives an empty list.
QVariantList filteredArrayUsingPredicateFormat(const QVariantList &list, const QString &format,
                                               const QVariantList &arguments = {}, Error *error = nullptr);

// Sorted ascending by the first key path, ties by the next, and so on (stable).
QVariantList sortedArrayUsingKeys(const QVariantList &list, const QStringList &keyPaths);

// One group per distinct value of the key path ("%K = %@" equality: numbers numerically, null with
// null), each holding its elements in the list's order. Groups come in the order their values first
// appear.
QList<QVariantList> arrayBySplittingByKeyPath(const QVariantList &list, const QString &keyPath);

// One record per group of arrayBySplittingByKeyPath: the group under `collectionKey` and, unless it is
// null, the key path's value of the group's last element under the key path itself.
QList<QVariantMap> arrayBySplittingByKey(const QVariantList &list, const QString &keyPath,
                                         const QString &collectionKey);

} // namespace ArrayAdditions
