// What a client's payment status comes down to in stored terms, so that the clients pane's status filters
// are one query: each sent document's status read from its kept balance and gross (columns of its row,
// Derived/INKeptBalance), and the client's open balance figured in SQL from the kept gross and the
// payments (ObjectClassRegistry value equivalents). Free functions; predicates are immutable and serve any
// thread.
//
// The terms read kept figures, which describe a stored row only where no unsaved change of the context reaches
// it (INKeptBalance::storedClientsReached): only the classes' equivalents for such rows
// (QueryEquivalent::whenUnchanged, sureWhenUnchanged) name them.
// They cover the invoices and credit notes in the base currency (a rate of none, 0 or 1) that keep their
// balance and gross; another sent document with a balance is "unsettled" and leaves its client to memory, as
// a payment without a document in another currency does.
#pragma once

#include <QDateTime>
#include <QVariantList>

#include "Platform/Predicates/Predicate.h"

namespace BalanceEquivalents {

// The document's key whose equivalent only a context without unsaved changes reads: the payment status of
// a sent invoice or credit note that SQL settles; nil for another sent document of a type that keeps a
// balance; empty for the others.
inline constexpr const char *kSettledStatus = "settledPaymentStatus";

// The payment's boolean key: a payment of no document in a currency whose exchange rate is not 1.
inline constexpr const char *kUnassignedInOtherCurrency = "isUnassignedInOtherCurrency";

// Registers the stored terms of the figures below with ObjectClassRegistry.
void registerValueEquivalents();

// Where the document's settled status is one of `statuses` (nil: the document is unsettled), with `today`
// the midnight that starts the current day; exact over documents of a saved store.
PredicatePtr settledStatusEquivalent(const QVariantList &statuses, const QDateTime &today);

// The clients that may have one of `statuses` (exact in SQL): those with an unsettled document or payment,
// or a document whose settled status is one of them, and of the clients SQL settles only those it finds
// with the status.
PredicatePtr clientStatusCandidates(const QVariantList &statuses);

// Among clientStatusCandidates, the clients that surely have the status: those SQL settles, none of whose
// documents is unsettled and none of whose payments without a document is in another currency (the
// candidates hold only those of them it finds with the status, so their status is not figured twice).
PredicatePtr settledClient();

} // namespace BalanceEquivalents
