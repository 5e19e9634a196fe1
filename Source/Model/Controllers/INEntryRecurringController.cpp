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
