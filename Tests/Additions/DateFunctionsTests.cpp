/*
 * Checks the date range functions that stored filters call through FUNCTION(now(), ...), with
 * now() replaced by a fixed instant, 16 December 2026 15:30 in Berlin. SetUp registers the range
 * functions and then the override. TearDown puts back the built-in now and clears the calendar
 * zone. matches parses a filter and evaluates it against one entry date.
 */
#include "Additions/DateAdditions.h"
#include "Additions/DateFunctions.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <gtest/gtest.h>

namespace {

// Stored filters evaluated with now() fixed, in a zone with daylight saving.
class DateFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DateAdditions::setCalendarTimeZone(QTimeZone("Europe/Berlin"));
        // Read before the override so that TearDown can restore it; otherwise later tests in the
        // process would keep the fixed date.
        m_builtInNow = PredicateFunctionRegistry::function(QStringLiteral("now"));
        DateAdditions::registerPredicateFunctions();
        const QDateTime now = at(2026, 12, 16, 15, 30);
        PredicateFunctionRegistry::registerFunction(QStringLiteral("now"), [now](const QVariant &) { return now; });
    }
    void TearDown() override
    {
        PredicateFunctionRegistry::registerFunction(QStringLiteral("now"), m_builtInNow);
        DateAdditions::setCalendarTimeZone(QTimeZone());
    }

    static QDateTime at(int y, int m, int d, int h = 0, int min = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Berlin"));
    }

    static bool matches(const QString &format, const QDateTime &entryDate)
    {
        const PredicatePtr predicate = Predicate::parse(format);
        EXPECT_TRUE(predicate) << format.toStdString();
        // The entry date is handed over in UTC, so the test checks that ranges compare instants:
        // midnight of 1 December in Berlin is 23:00 UTC on 30 November, yet it still falls in
        // December.
        return predicate && predicate->evaluate(QVariantMap{{QStringLiteral("entryDate"), entryDate.toUTC()}});
    }

private:
    PredicateFunctionRegistry::Function m_builtInNow;
};

} // namespace

TEST_F(DateFunctionsTest, StoredFilters_MatchTheirPeriodOnly)
{
    // Both spellings of BETWEEN and both quote styles must parse.
    const QString currentMonth = QStringLiteral("entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")");
    const QString previousMonth = QStringLiteral("entryDate between FUNCTION(now(),'rangeForPreviousMonth')");
    EXPECT_TRUE(matches(currentMonth, at(2026, 12, 1)));
    EXPECT_TRUE(matches(currentMonth, at(2026, 12, 31, 23, 59)));
    EXPECT_FALSE(matches(currentMonth, at(2027, 1, 1))); // midnight of the 1st: next month only
    EXPECT_TRUE(matches(previousMonth, at(2026, 11, 30, 23, 59)));
    EXPECT_FALSE(matches(previousMonth, at(2026, 12, 1)));

    const QString today = QStringLiteral("entryDate between FUNCTION(now(),'rangeForCurrentDay')");
    EXPECT_TRUE(matches(today, at(2026, 12, 16)));
    EXPECT_FALSE(matches(today, at(2026, 12, 17)));
    EXPECT_TRUE(matches(QStringLiteral("entryDate between FUNCTION(now(),'rangeForPreviousYear')"), at(2025, 7, 1)));
    EXPECT_FALSE(matches(QStringLiteral("entryDate between FUNCTION(now(),'rangeForCurrentYear')"), at(2027, 1, 1)));
}

TEST_F(DateFunctionsTest, CountedRangesAndBadReceivers)
{
    // The receiver is 15:30 but the range starts at midnight. Ten days cover 16 to 25 December and
    // end one millisecond before the 26th.
    const QVariant tenDays = PredicateFunctionRegistry::call(QStringLiteral("rangeForNextDays:"),
                                                             at(2026, 12, 16, 15, 30), {10});
    EXPECT_EQ(tenDays.toList(), (QVariantList{at(2026, 12, 16), at(2026, 12, 26).addMSecs(-1)}));
    const QVariant twoMonths = PredicateFunctionRegistry::call(QStringLiteral("rangeForNextMonths:"),
                                                               at(2026, 12, 16, 15, 30), {2});
    // Two months from 16 December cross into the next year and end one millisecond before 16
    // February.
    EXPECT_EQ(twoMonths.toList().value(1).toDateTime(), at(2027, 2, 16).addMSecs(-1));
    // A receiver that is not a date, or a counted function called without its count, gives an
    // invalid value rather than a range.
    EXPECT_FALSE(PredicateFunctionRegistry::call(QStringLiteral("rangeForCurrentMonth"), QStringLiteral("x")).isValid());
    EXPECT_FALSE(PredicateFunctionRegistry::call(QStringLiteral("rangeForNextDays:"), at(2026, 1, 1), {}).isValid());
}
