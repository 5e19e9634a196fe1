// A fetch of the objects whose key is one of many values, a batch of values per statement: one
// statement holding every value of a large sync would pass what SQLite takes in one expression.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Error;
class ManagedObject;
class ManagedObjectContext;

// The objects of `entityName` whose `key` is one of `values`. A batch that fails sets `error` and is
// left out; the others are still given. Between batches the turn of the context's SaveWriteScope runs,
// when one lives (a sync taking in tens of thousands of objects looks them up so).
QList<ManagedObject *> fetchWhereKeyIsOneOf(ManagedObjectContext &context, const QString &entityName, const QString &key,
                                            const QStringList &values, Error *error = nullptr);
