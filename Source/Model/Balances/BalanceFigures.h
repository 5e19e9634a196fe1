// What clients and projects read of documents and payments to sum their balances. The figures a document
// computes ("totalBalance", "paymentStatus") and the signed and converted amounts its and a payment's
// views give ("native.balancer.gross") are read by key path here, so the document rules and the views
// stay the one place that computes them. Free functions; used on the objects' context thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QSet>
#include <QString>

class KeyValueCoding;
class MOEntry;

namespace BalanceFigures {

// A decimal figure read by key path; none reads as 0.
Decimal amount(const KeyValueCoding &object, const QString &keyPath);
// The sum of that figure over the objects.
template<class T> Decimal sum(const QList<T *> &objects, const QString &keyPath)
{
    Decimal total;
    for (const T *object : objects)
        total += amount(*object, keyPath);
    return total;
}

// The distinct payment statuses of the documents.
QSet<QString> paymentStatuses(const QList<MOEntry *> &entries);

} // namespace BalanceFigures
