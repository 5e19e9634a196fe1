// What clients, projects and payments read of documents and payments to sum their balances. The amounts
// a document computes itself ("gross", "totalPaid", "totalBalance", "paymentStatus") are read by key
// here and nowhere else, so the document rules stay the one place that computes them.
// Free functions; used on the objects' context thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QSet>
#include <QString>

class MOEntry;
class MOPayment;

namespace BalanceFigures {

// A decimal figure the document computes, read by key; none reads as 0.
Decimal entryAmount(const MOEntry &entry, const QString &key);
QString entryPaymentStatus(const MOEntry &entry);
// The distinct payment statuses of the documents.
QSet<QString> paymentStatuses(const QList<MOEntry *> &entries);

bool isSent(const MOEntry &entry);
// The document type's balance type: 1 invoice-like, -1 credit-note-like, 0 otherwise and without a type.
int balanceType(const MOEntry &entry);
// The figure in the default currency with the balance sign: amount × balance type ÷ the document's own
// rate (a rate of 0 or none counts as 1).
Decimal nativeBalanced(const MOEntry &entry, const QString &key);
// The payment's amount in the default currency, negative when paid out: ÷ the payment currency's
// exchange rate (0 or none counts as 1).
Decimal nativeSignedAmount(const MOPayment &payment);

} // namespace BalanceFigures
