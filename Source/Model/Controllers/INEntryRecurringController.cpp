#include "Model/Controllers/INEntryRecurringController.h"

#include "Additions/DateAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const QString INEntryRecurringController::kDaily = QStringLiteral("daily");
const QString INEntryRecurringController::kWeekly = QStringLiteral("weekly");
const QString INEntryRecurringController::kMonthly = QStringLiteral("monthly");
const QString INEntryRecurringController::kYearly = QStringLiteral("yearly");

INEntryRecurringController::INEntryRecurringController(ManagedObjectContext &context)
    : m_context(context)
{ }

QDateTime INEntryRecurringController::upcomingInstantiationDateForEntry(const MOEntry &entry)
{
    const QString mode = entry.recurringMode();
    const std::optional<int> period = entry.recurringPeriod();
    const QDateTime date = entry.entryDate();
    if (mode.isNull() || !period || !date.isValid())
        return {};
    if (mode == kDaily)
        return DateAdditions::dateByAddingDays(date, *period);
    if (mode == kWeekly)
        return DateAdditions::dateByAddingWeeks(date, *period);
    if (mode == kMonthly)
        return DateAdditions::dateByAddingMonths(date, *period);
    if (mode == kYearly)
        return DateAdditions::dateByAddingYears(date, *period);
    return {};
}

PredicatePtr INEntryRecurringController::upcomingInstantiationDateCandidates(const QDateTime &earliest,
                                                                         const QDateTime &latest)
{
    if (!earliest.isValid() && !latest.isValid())
        return {};
    constexpr qint64 kDay = 24 * 60 * 60 * 1000;
    // The calendar's periods in days (a month 28 to 31, a year 365 or 366); two days more on each side
    // for any change of the zone's offset between the two dates.
    constexpr qint64 kSlack = 2 * kDay;
    const struct
    {
        const QString &mode;
        qint64 shortestDays;
        qint64 longestDays;
    } modes[] = { { kDaily, 1, 1 }, { kWeekly, 7, 7 }, { kMonthly, 28, 31 }, { kYearly, 365, 366 } };
    // Periods grouped so that the bounds of a group's ends hold for each period in it; the last is open.
    const struct
    {
        int first;
        int last; // 0: no end
    } groups[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 6 }, { 7, 12 }, { 13, 24 }, { 25, 0 } };
    QStringList terms;
    QVariantList arguments;
    QVariantList names;
    for (const auto &mode : modes) {
        names.append(mode.mode);
        for (const auto &group : groups) {
            QString term = QStringLiteral("recurringMode == %@ AND recurringPeriod >= %@");
            arguments << mode.mode << group.first;
            if (group.last) {
                term += QStringLiteral(" AND recurringPeriod <= %@");
                arguments << group.last;
            }
            if (latest.isValid()) {
                term += QStringLiteral(" AND entryDate <= %@");
                arguments << latest.addMSecs(-(group.first * mode.shortestDays * kDay - kSlack));
            }
            if (earliest.isValid() && group.last) {
                term += QStringLiteral(" AND entryDate >= %@");
                arguments << earliest.addMSecs(-(group.last * mode.longestDays * kDay + kSlack));
            }
            terms.append(QLatin1Char('(') + term + QLatin1Char(')'));
        }
    }
    // A period of zero or less puts the next date on or before the document date.
    QString backwards = QStringLiteral("recurringMode IN %@ AND recurringPeriod <= 0");
    arguments.append(QVariant(names));
    if (earliest.isValid()) {
        backwards += QStringLiteral(" AND entryDate >= %@");
        arguments.append(earliest.addMSecs(-kSlack));
    }
    terms.append(QLatin1Char('(') + backwards + QLatin1Char(')'));
    // Every term asks for a mode; asked first and once, it passes over the documents that do not recur
    // (nearly all) at one test each instead of one per term: the scan of 100,000 documents costs a third.
    return Predicate::parse(QStringLiteral("recurringMode != nil AND (") + terms.join(QStringLiteral(" OR "))
                                + QLatin1Char(')'),
                            arguments);
}

MOEntry *INEntryRecurringController::createUpcomingEntryFromEntry(MOEntry *entry)
{
    AMBREL_ASSERT(entry && entry->managedObjectContext() == &m_context, "a document of the controller's context");
    if (entry->recurringMode().isNull() || !entry->recurringPeriod())
        return nullptr;
    // Without a next date the new document would be undated and the series could never go on from it.
    const QDateTime next = upcomingInstantiationDateForEntry(*entry);
    if (!next.isValid())
        return nullptr;

    MOEntry *upcoming = INEntryController(m_context).createEntryWithType(entry->entryType(), entry);
    entry->addDestinationEntry(upcoming);
    INEntryLineItemController(m_context).insertNewLineItemsUsingLineItems(entry->orderedLineItems(), 0, upcoming);
    upcoming->setEntryDate(next);
    upcoming->setRecurringMode(entry->recurringMode());
    upcoming->setRecurringPeriod(entry->recurringPeriod());
    entry->setRecurringMode(QString());
    entry->setRecurringPeriod(std::nullopt);
    return upcoming;
}
