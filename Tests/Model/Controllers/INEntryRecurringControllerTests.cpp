#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INEntryRecurringController.h"

#include "Additions/DateAdditions.h"
#include "Platform/ObjectStore/QueryDifferential.h"

#include <QTimeZone>

#include <utility>

namespace {

class INEntryRecurringControllerTest : public OperationsTest
{
protected:
    MOEntry *recurring(const char *mode, std::optional<int> period, const QDateTime &date)
    {
        MOEntry *entry = document();
        entry->setRecurringMode(mode ? QString::fromLatin1(mode) : QString());
        entry->setRecurringPeriod(period);
        entry->setEntryDate(date);
        return entry;
    }
};

TEST_F(INEntryRecurringControllerTest, UpcomingDate_AddsThePeriodInTheCalendar)
{
    struct Case
    {
        const char *mode;
        std::optional<int> period;
        QDateTime date;
        QDateTime expected;
    };
    const Case cases[] = {
        { "daily", 3, day(2024, 1, 30, 9), day(2024, 2, 2, 9) },
        { "weekly", 2, day(2024, 3, 20, 9), day(2024, 4, 3, 9) }, // across the clock change: same wall time
        { "monthly", 1, day(2023, 1, 31), day(2023, 3, 3) }, // 31 February rolls over
        { "monthly", 1, day(2024, 1, 31), day(2024, 3, 2) }, // in a leap year
        { "monthly", 12, day(2024, 5, 15), day(2025, 5, 15) },
        { "yearly", 1, day(2024, 2, 29), day(2025, 3, 1) },
        { "yearly", 0, day(2024, 6, 1), day(2024, 6, 1) },
        { "hourly", 1, day(2024, 6, 1), QDateTime() },
        { "Monthly", 1, day(2024, 6, 1), QDateTime() },
        { "weekly", std::nullopt, day(2024, 6, 1), QDateTime() },
        { "weekly", 1, QDateTime(), QDateTime() },
        { nullptr, 1, day(2024, 6, 1), QDateTime() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "(none)") + " from " + c.date.toString(Qt::ISODate).toStdString());
        MOEntry *entry = recurring(c.mode, c.period, c.date);
        EXPECT_EQ(INEntryRecurringController::upcomingInstantiationDateForEntry(*entry), c.expected);
        EXPECT_EQ(entry->valueForKey(QStringLiteral("upcomingInstantiationDate")).toDateTime(), c.expected);
    }
}

// The next document continues the series: same type and client, the base's rate, copies of the lines in
// their order with their prices, one period later, linked to the base, which gives up the recurrence.
TEST_F(INEntryRecurringControllerTest, NextDocument_TakesOverTheRecurrence)
{
    MOEntry *current = recurring("monthly", 1, day(2023, 1, 31));
    current->setCurrencyRate(dec("1.1"));
    current->setCurrencyFetchedAt(day(2023, 1, 30));
    MOLineItem *second = line(current, MOLineItem::kItem, "2", "20");
    MOLineItem *first = line(current, MOLineItem::kItem, "1", "10");
    MOLineItem *cost = line(current, MOLineItem::kAdditionalCost, "1", "5");
    first->setOrder(0);
    second->setOrder(1);
    cost->setOrder(2);

    MOEntry *next = INEntryRecurringController(*context).createUpcomingEntryFromEntry(current);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->entryType(), current->entryType());
    EXPECT_EQ(next->client(), client);
    EXPECT_EQ(next->currencyRate(), dec("1.1"));
    EXPECT_EQ(next->currencyFetchedAt(), day(2023, 1, 30));
    EXPECT_EQ(next->entryDate(), day(2023, 3, 3));
    EXPECT_EQ(next->recurringMode(), QStringLiteral("monthly"));
    EXPECT_EQ(next->recurringPeriod(), 1);
    EXPECT_TRUE(current->recurringMode().isNull());
    EXPECT_FALSE(current->recurringPeriod());
    EXPECT_EQ(current->destinationEntries(), QList<MOEntry *>({ next }));
    EXPECT_FALSE(next->isSent());

    const QList<MOLineItem *> copies = next->orderedLineItems();
    ASSERT_EQ(copies.size(), 3);
    const QList<MOLineItem *> originals { first, second, cost };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copies[i], originals[i]);
        EXPECT_EQ(copies[i]->order(), i);
        EXPECT_EQ(copies[i]->type(), originals[i]->type());
        EXPECT_EQ(copies[i]->price(), originals[i]->price());
        EXPECT_EQ(copies[i]->quantity1(), originals[i]->quantity1());
    }
    EXPECT_EQ(current->lineItems().size(), 3);
    EXPECT_EQ(next->gross(), current->gross());

    MOEntry *third = INEntryRecurringController(*context).createUpcomingEntryFromEntry(next);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->entryDate(), day(2023, 4, 3));
    EXPECT_EQ(INEntryRecurringController(*context).createUpcomingEntryFromEntry(current), nullptr)
        << "only the newest document carries the recurrence";
    save();
}

// A document that does not recur, or whose next date cannot be told, makes no document and keeps its
// recurrence.
TEST_F(INEntryRecurringControllerTest, NextDocument_WithoutNextDateIsNotMade)
{
    struct Case
    {
        const char *mode;
        std::optional<int> period;
        QDateTime date;
    };
    const Case cases[] = {
        { "weekly", std::nullopt, day(2024, 6, 1) },
        { nullptr, 2, day(2024, 6, 1) },
        { "hourly", 2, day(2024, 6, 1) },
        { "weekly", 2, QDateTime() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(none)");
        MOEntry *entry = recurring(c.mode, c.period, c.date);
        line(entry, MOLineItem::kItem, "1", "10");
        const qsizetype entries = countOf("Entry");
        EXPECT_EQ(INEntryRecurringController(*context).createUpcomingEntryFromEntry(entry), nullptr);
        EXPECT_EQ(countOf("Entry"), entries);
        EXPECT_EQ(entry->recurringPeriod(), c.period);
        EXPECT_TRUE(entry->destinationLinks().isEmpty());
    }
}

// Lists filtered by the next date ("Next 2 months") narrow the documents in SQL by the dates their periods
// allow and give exactly what the calendar gives in memory: at the bounds to the millisecond, across
// month ends, leap days, a clock change and a day a zone skipped, for every mode and period (none, zero,
// backwards, long), with changes not yet saved.
TEST_F(INEntryRecurringControllerTest, NextDateFilters_NarrowInSqlAndGiveWhatTheCalendarGives)
{
    for (const char *zone : { "Europe/Berlin", "Pacific/Apia" }) {
        SCOPED_TRACE(zone);
        DateAdditions::setCalendarTimeZone(QTimeZone(zone));
        const QList<QDateTime> dates { day(2023, 1, 31, 9), day(2024, 2, 29), day(2024, 3, 31, 2),
                                       day(2011, 12, 29, 12), day(2024, 10, 27, 2) };
        const std::optional<int> periods[] = { std::nullopt, -2, 0, 1, 2, 3, 5, 12, 13, 30 };
        QList<MOEntry *> series;
        for (const char *mode : { "daily", "weekly", "monthly", "yearly", "hourly" }) {
            for (const std::optional<int> period : periods) {
                for (const QDateTime &date : dates)
                    series.append(recurring(mode, period, date));
            }
        }
        series.append(recurring("monthly", 1, QDateTime()));
        series.append(recurring(nullptr, 1, dates.first()));
        save();
        // Pending: a period lengthened, a document dated anew, one deleted, one new.
        series.at(40)->setRecurringPeriod(24);
        series.at(61)->setEntryDate(day(2025, 1, 31));
        context->deleteObject(std::exchange(series[75], nullptr));
        series.append(recurring("weekly", 3, day(2024, 12, 30, 23)));
        context->processPendingChanges();

        // Bounds at next dates themselves and a millisecond either side of them.
        QList<QDateTime> bounds { day(2000, 1, 1), day(2030, 1, 1) };
        for (int index : { 15, 73, 115, 127, 166 }) {
            const QDateTime next = INEntryRecurringController::upcomingInstantiationDateForEntry(*series.at(index));
            ASSERT_TRUE(next.isValid()) << index;
            bounds << next << next.addMSecs(-1) << next.addMSecs(1);
        }
        const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
        for (const QDateTime &bound : bounds) {
            SCOPED_TRACE(bound.toString(Qt::ISODateWithMs).toStdString());
            for (const char *format : { "upcomingInstantiationDate between %@", "upcomingInstantiationDate < %@",
                                        "upcomingInstantiationDate <= %@", "upcomingInstantiationDate > %@",
                                        "upcomingInstantiationDate >= %@", "upcomingInstantiationDate == %@" }) {
                const QVariant argument = QString::fromLatin1(format).contains(QLatin1String("between"))
                    ? QVariant(QVariantList { epoch, bound })
                    : QVariant(bound);
                FetchRequest request(QStringLiteral("Entry"), Predicate::parse(QString::fromLatin1(format), { argument }),
                                     { SortDescriptor(QStringLiteral("upcomingInstantiationDate"), true) });
                const QString difference = QueryDifferential::mismatch(*context, request);
                EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
            }
        }

        // What SQL hands to the calendar for the next two months from a day in 2024: the series whose next
        // date may fall then, not every series.
        const auto comparison = std::dynamic_pointer_cast<const ComparisonPredicate>(
            Predicate::parse(QStringLiteral("upcomingInstantiationDate between %@"),
                             { QVariant(QVariantList { epoch, day(2024, 4, 30) }) }));
        const ManagedObject::QueryEquivalent equivalent = MOEntry().queryEquivalent(*comparison);
        ASSERT_TRUE(equivalent.predicate);
        EXPECT_FALSE(equivalent.exact);
        const qsizetype candidates = context->countForFetchRequest(FetchRequest(QStringLiteral("Entry"), equivalent.predicate));
        const qsizetype matching = context->countForFetchRequest(FetchRequest(QStringLiteral("Entry"), comparison));
        EXPECT_GE(candidates, matching);
        EXPECT_LT(candidates, matching + matching / 2) << "of " << series.size() << " series";

        for (MOEntry *entry : series) {
            if (entry)
                context->deleteObject(entry);
        }
        save();
    }
}

} // namespace
