// Recurring documents: the newest document of a series carries the recurrence ("daily", "weekly",
// "monthly" or "yearly" times a period); the next document is made from it one period later and takes
// the recurrence over. Holds nothing but its context; made for each use on the context's thread.
// Nothing here saves.
#pragma once

#include "Platform/Predicates/Predicate.h"

#include <QDateTime>
#include <QString>

class ManagedObjectContext;
class MOEntry;

class INEntryRecurringController
{
public:
    static const QString kDaily; // "daily"
    static const QString kWeekly; // "weekly"
    static const QString kMonthly; // "monthly"
    static const QString kYearly; // "yearly"

    explicit INEntryRecurringController(ManagedObjectContext &context);
    INEntryRecurringController(const INEntryRecurringController &) = delete;
    INEntryRecurringController &operator=(const INEntryRecurringController &) = delete;

    // The document date plus the period in the calendar (a day a month lacks rolls over: 31 January + 1
    // month is 3 March); invalid when the document has no mode, no period or no date, or an unknown mode.
    static QDateTime upcomingInstantiationDateForEntry(const MOEntry &entry);
    // A predicate on stored values that holds for every document whose next date lies between `earliest`
    // and `latest` (both included; an invalid one bounds nothing), and for few others: the document dates
    // a period of each length allows, so that a query narrows the documents in SQL and the calendar
    // judges only those. Null when neither bounds anything.
    static PredicatePtr upcomingInstantiationDateCandidates(const QDateTime &earliest, const QDateTime &latest);
    // The next document of the series: made from the document with its type, linked as its destination,
    // with copies of its lines, dated one period later, and carrying the recurrence, which the document
    // gives up. Null, with nothing changed, for a document that does not recur or has no next date.
    MOEntry *createUpcomingEntryFromEntry(MOEntry *entry);

private:
    ManagedObjectContext &m_context;
};
