#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INEntryRecurringController.h"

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

} // namespace
