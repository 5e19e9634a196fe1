// The groups and sums under a report's table: what the listed objects add up to, per kind.
//
//   kind       groups                                  each group
//   Entry      the currencies of the listed documents  count, net, tax, gross
//              (those without one last)
//   Payment    the payments' currencies (a payment's   count, amount
//              own, else its document's)
//   Item       the categories' titles, then items      count
//              without one
//   Client     one                                     count
//
// Every figure comes from the store: one grouped count and sum per report (documents through the net and
// gross they keep: INEntriesTotalsCalculator); no listed object is read to add it up. Groups come in a
// defined order (codes and titles sorted, the group without one last) and empty groups are left out.
// Headless; main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Predicates/Predicate.h"

#include <QList>
#include <QString>

class ManagedObjectContext;

struct INReportSummary
{
    struct Figure
    {
        const char *title; // English: "Net", "Tax", "Gross", "Amount"
        Decimal value;
    };
    struct Group
    {
        QString title; // a currency code, a category's title; empty for the group without one
        qsizetype count = 0;
        QList<Figure> figures;
    };

    QList<Group> groups;
    // Why the store could not add up (the groups are then empty); null otherwise.
    Error error;

    // The summary of the objects of `entityName` that `predicate` (null: all) lets through.
    static INReportSummary compute(ManagedObjectContext &context, const QString &entityName,
                                   const PredicatePtr &predicate);
    // One line per group, as the page shows it: "EUR   12 documents   Net 1,000.00   Tax …".
    QString text(const QString &entityName) const;
};
