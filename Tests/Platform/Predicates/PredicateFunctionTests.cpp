/*
 * Checks the predicate function registry and the date-range filters built on it. Named functions
 * are registered globally, looked up by name when a parsed predicate calls FUNCTION(operand,
 * 'name', ...), and their result is compared inside the predicate. The StoredFilters fixture saves
 * the registered now() in SetUp, lets each test replace it with a chosen instant, and puts the
 * saved one back in TearDown, so the range functions receive a known operand. The range functions
 * turn that instant into pairs of local midnights, and the tests check which entry dates fall
 * between them, both ends included.
 */
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// A QDateTime built without a time spec is local time, so the range bounds and the test dates
// share the machine's zone.
QDateTime localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0));
}

// Returns the two-element list that BETWEEN compares against, lower bound first.
QVariant range(QDate start, QDate end)
{
    return QVariantList { localMidnight(start), localMidnight(end) };
}

// Converts the instant to local time before taking its date, so a UTC now() still picks the local
// calendar day.
QDate dateOf(const QVariant &operand)
{
    return operand.toDateTime().toLocalTime().date();
}

// Stand-ins for the date ranges that the model layer registers, built the same way: [start, next start].
void registerRanges()
{
    using Registry = PredicateFunctionRegistry;
    // Example: now at noon of day D gives [D 00:00, D+1 00:00] in local time.
    Registry::registerFunction(QStringLiteral("rangeForCurrentDay"),
                               [](const QVariant &now) { return range(dateOf(now), dateOf(now).addDays(1)); });
    Registry::registerFunction(QStringLiteral("rangeForPreviousDay"),
                               [](const QVariant &now) { return range(dateOf(now).addDays(-1), dateOf(now)); });
    // The first of the month is rebuilt from year and month, so addMonths(1) lands on the next
    // month's first; from December this wraps into January of the next year.
    Registry::registerFunction(QStringLiteral("rangeForCurrentMonth"), [](const QVariant &now) {
        const QDate first(dateOf(now).year(), dateOf(now).month(), 1);
        return range(first, first.addMonths(1));
    });
    Registry::registerFunction(QStringLiteral("rangeForPreviousMonth"), [](const QVariant &now) {
        const QDate first(dateOf(now).year(), dateOf(now).month(), 1);
        return range(first.addMonths(-1), first);
    });
    Registry::registerFunction(QStringLiteral("rangeForCurrentYear"), [](const QVariant &now) {
        const QDate first(dateOf(now).year(), 1, 1);
        return range(first, first.addYears(1));
    });
    // The previous year runs from the first of January a year back up to this year's first of
    // January, which it includes.
    Registry::registerFunction(QStringLiteral("rangeForPreviousYear"), [](const QVariant &now) {
        const QDate first(dateOf(now).year(), 1, 1);
        return range(first.addYears(-1), first);
    });
}

// Fixes now() for one test and puts the built-in back afterwards.
class StoredFilters : public ::testing::Test
{
protected:
    // Saves now() before any test replaces it; registerRanges only adds the range names and leaves
    // now() untouched.
    void SetUp() override
    {
        m_builtInNow = PredicateFunctionRegistry::function(QStringLiteral("now"));
        registerRanges();
    }
    // Restores the saved now(), so later tests, including those outside this fixture, get the
    // built-in again.
    void TearDown() override { PredicateFunctionRegistry::registerFunction(QStringLiteral("now"), m_builtInNow); }

    void setNow(const QDateTime &now)
    {
        // Captures the instant by value, and the registered function ignores its operand.
        PredicateFunctionRegistry::registerFunction(QStringLiteral("now"), [now](const QVariant &) { return now; });
    }

    // Evaluates against a map whose only key is entryDate, passing the date in UTC while the range
    // bounds are local times, so a match depends on comparing instants rather than zones.
    bool matches(const char *format, const QDateTime &entryDate)
    {
        const PredicatePtr predicate = Predicate::parse(QString::fromLatin1(format));
        // A parse failure is recorded with the format text, and matches then returns false instead
        // of dereferencing a null predicate.
        EXPECT_TRUE(predicate) << format;
        return predicate && predicate->evaluate(QVariantMap { { QStringLiteral("entryDate"), entryDate.toUTC() } });
    }

private:
    // Holds the function that was registered as now() at SetUp, put back at TearDown.
    PredicateFunctionRegistry::Function m_builtInNow;
};

// The last millisecond of a day, one millisecond before the next midnight.
const QTime kLastMillisecond(23, 59, 59, 999);

} // namespace

// The instant taken before parsing satisfies SELF <= now(), while one hour later does not, so
// now() is evaluated as the current time.
TEST(PredicateFunctionRegistry, Now_IsBuiltInAndCurrent)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const PredicatePtr predicate = Predicate::parse(QStringLiteral("SELF <= now()"));
    ASSERT_TRUE(predicate);
    EXPECT_TRUE(predicate->evaluate(QVariant(before)));
    EXPECT_FALSE(predicate->evaluate(QVariant(before.addSecs(3600))));
    EXPECT_TRUE(PredicateFunctionRegistry::function(QStringLiteral("now")));
}

// A throwing function and an unknown name both evaluate as nil, a BETWEEN against a nil range is
// false instead of an error, and function() returns an empty function for an unknown name.
TEST(PredicateFunctionRegistry, UnknownOrFailingFunctions_EvaluateAsNil)
{
    PredicateFunctionRegistry::registerFunction(
        QStringLiteral("testThrows"), [](const QVariant &) -> QVariant { throw std::runtime_error("broken"); });
    EXPECT_TRUE(Predicate::parse(QStringLiteral("FUNCTION(SELF, 'testThrows') == nil"))->evaluate(QVariant(1)));
    EXPECT_TRUE(Predicate::parse(QStringLiteral("FUNCTION(SELF, 'noSuchFunction') == nil"))->evaluate(QVariant(1)));
    EXPECT_FALSE(
        Predicate::parse(QStringLiteral("SELF BETWEEN FUNCTION(now(), 'noSuchRange')"))->evaluate(QVariant(1)));
    EXPECT_FALSE(PredicateFunctionRegistry::function(QStringLiteral("noSuchFunction")));
}

TEST(PredicateFunctionRegistry, Functions_GetOperandAndArguments)
{
    // A name ending in a colon takes arguments: the extra FUNCTION arguments arrive in the list,
    // so 7 * 3 = 21, and with none the lambda falls back to factor 1.
    PredicateFunctionRegistry::registerFunctionWithArguments(
        QStringLiteral("testScaled:"), [](const QVariant &operand, const QVariantList &arguments) {
            return operand.toLongLong() * (arguments.isEmpty() ? 1 : arguments.first().toLongLong());
        });
    EXPECT_TRUE(Predicate::parse(QStringLiteral("FUNCTION(SELF, 'testScaled:', 3) == 21"))->evaluate(QVariant(7)));
    // The operand here is the key path value, resolved against the map before the function is
    // called.
    EXPECT_TRUE(Predicate::parse(QStringLiteral("FUNCTION(value, 'testScaled:') == 7"))
                    ->evaluate(QVariantMap { { QStringLiteral("value"), 7 } }));
    // The function looked up for this name can be called with an operand alone, giving 4 * 1 = 4
    // as qint64.
    EXPECT_EQ(PredicateFunctionRegistry::function(QStringLiteral("testScaled:"))(QVariant(4)), QVariant(qint64(4)));
}

// Both midnights match because BETWEEN includes both ends, while one millisecond past the next
// midnight does not.
TEST_F(StoredFilters, CurrentDay_IncludesBothMidnights)
{
    setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    const char *today = "entryDate between FUNCTION(now(),'rangeForCurrentDay')";
    EXPECT_FALSE(matches(today, QDateTime(QDate(2026, 3, 9), kLastMillisecond)));
    EXPECT_TRUE(matches(today, localMidnight(QDate(2026, 3, 10))));
    EXPECT_TRUE(matches(today, QDateTime(QDate(2026, 3, 10), kLastMillisecond)));
    EXPECT_TRUE(matches(today, localMidnight(QDate(2026, 3, 11)))); // BETWEEN includes its end
    EXPECT_FALSE(matches(today, localMidnight(QDate(2026, 3, 11)).addMSecs(1)));

    // The previous-day range ends at today's midnight and starts at yesterday's, so the last
    // millisecond of the day before falls outside it.
    const char *yesterday = "entryDate between FUNCTION(now(),'rangeForPreviousDay')";
    EXPECT_TRUE(matches(yesterday, localMidnight(QDate(2026, 3, 9))));
    EXPECT_FALSE(matches(yesterday, QDateTime(QDate(2026, 3, 8), kLastMillisecond)));
}

// now is one millisecond into the new year, so the current month and year start at that midnight,
// the previous month is December and the previous year is the whole old year; each range's closing
// midnight still matches.
TEST_F(StoredFilters, MonthAndYear_AtTheTurnOfTheYear)
{
    setNow(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 1)));
    // Double quotes around the function name are accepted like single quotes, and so is the
    // keyword in either case.
    const char *thisMonth = "entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")";
    const char *lastMonth = "entryDate between FUNCTION(now(),'rangeForPreviousMonth')";
    const char *thisYear = "entryDate between FUNCTION(now(),'rangeForCurrentYear')";
    const char *lastYear = "entryDate between FUNCTION(now(),'rangeForPreviousYear')";
    const QDateTime newYear = localMidnight(QDate(2027, 1, 1));
    const QDateTime oldYearsEnd(QDate(2026, 12, 31), kLastMillisecond);

    EXPECT_TRUE(matches(thisMonth, newYear));
    EXPECT_FALSE(matches(thisMonth, oldYearsEnd));
    EXPECT_TRUE(matches(thisMonth, localMidnight(QDate(2027, 2, 1))));
    EXPECT_TRUE(matches(lastMonth, localMidnight(QDate(2026, 12, 1))));
    EXPECT_TRUE(matches(lastMonth, oldYearsEnd));
    EXPECT_FALSE(matches(lastMonth, QDateTime(QDate(2026, 11, 30), kLastMillisecond)));
    EXPECT_TRUE(matches(thisYear, newYear));
    EXPECT_FALSE(matches(thisYear, oldYearsEnd));
    EXPECT_TRUE(matches(lastYear, localMidnight(QDate(2026, 1, 1))));
    EXPECT_TRUE(matches(lastYear, oldYearsEnd));
    EXPECT_FALSE(matches(lastYear, QDateTime(QDate(2025, 12, 31), kLastMillisecond)));
}

// now is one second before the end of a leap day: the month still starts on the first of February,
// and the leap day's own midnight lies inside the current-day range.
TEST_F(StoredFilters, LeapDay_BelongsToFebruary)
{
    setNow(QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59)));
    const char *thisMonth = "entryDate BETWEEN FUNCTION(now(), 'rangeForCurrentMonth')";
    EXPECT_TRUE(matches(thisMonth, QDateTime(QDate(2028, 2, 29), QTime(8, 0))));
    EXPECT_TRUE(matches(thisMonth, localMidnight(QDate(2028, 2, 1))));
    EXPECT_FALSE(matches(thisMonth, QDateTime(QDate(2028, 1, 31), kLastMillisecond)));
    EXPECT_TRUE(
        matches("entryDate between FUNCTION(now(),'rangeForCurrentDay')", QDateTime(QDate(2028, 2, 29), QTime(0, 0))));
}
