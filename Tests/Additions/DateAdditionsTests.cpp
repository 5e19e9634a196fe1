/*
 * Tests the DateAdditions calendar helpers with the calendar zone set to Berlin in SetUp, so every
 * expected value is a Berlin wall-clock time built by at. It covers period starts, and month and
 * year arithmetic that rolls overflowing days into the next month. It also covers day steps across
 * daylight saving, and ranges that end one millisecond before the next boundary compared with
 * half-open ranges. Finally it covers comparisons, locale-dependent text and the fallback to the
 * system zone. Tests that change QLocale's default set it back to C at the end.
 */
#include "Additions/DateAdditions.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace DateAdditions;

namespace {

// Every test runs in a zone with daylight saving (Berlin: 29 March 2026 02:00 → 03:00).
class DateAdditionsTest : public ::testing::Test
{
protected:
    void SetUp() override { setCalendarTimeZone(QTimeZone("Europe/Berlin")); }
    // The calendar zone is process-wide, so it is cleared here; otherwise later tests would still
    // see Berlin.
    void TearDown() override { setCalendarTimeZone(QTimeZone()); }

    // Builds an instant from Berlin wall-clock fields, the form the helpers return, so equality
    // compares the same instants.
    static QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone("Europe/Berlin"));
    }
};

} // namespace

TEST_F(DateAdditionsTest, PeriodStarts)
{
    const QDateTime wednesday = at(2026, 12, 16, 15, 30);
    EXPECT_EQ(midnight(wednesday), at(2026, 12, 16));
    EXPECT_EQ(tomorrow(wednesday), at(2026, 12, 17));
    EXPECT_EQ(yesterday(wednesday), at(2026, 12, 15));
    EXPECT_EQ(nextWeek(wednesday), at(2026, 12, 23));
    EXPECT_EQ(lastWeek(wednesday), at(2026, 12, 9));
    EXPECT_EQ(beginOfMonth(wednesday), at(2026, 12, 1));
    EXPECT_EQ(beginOfNextMonth(at(2026, 12, 15)), at(2027, 1, 1));
    EXPECT_EQ(beginOfLastMonth(at(2026, 1, 15)), at(2025, 12, 1));
    EXPECT_EQ(beginOfYear(wednesday), at(2026, 1, 1));
    EXPECT_EQ(beginOfNextYear(wednesday), at(2027, 1, 1));
    EXPECT_EQ(beginOfLastYear(wednesday), at(2025, 1, 1));
    // nextMonth rolls over and drops the time of day: 31 January 2027 plus a month is 31 February,
    // which becomes 3 March at midnight. 29 February 2024 plus a year becomes 1 March 2025.
    EXPECT_EQ(nextMonth(at(2027, 1, 31, 9)), at(2027, 3, 3));
    EXPECT_EQ(nextYear(at(2024, 2, 29)), at(2025, 3, 1));
    // Overflowing fields roll on: month 13 is January 2027 and day 32 of it is 1 February, while
    // day 0 is the last day of the month before.
    EXPECT_EQ(dateWithYearMonthDay(2026, 13, 32), at(2027, 2, 1));
    EXPECT_EQ(dateWithYearMonthDay(2026, 3, 0), at(2026, 2, 28));
    // A UTC instant late in the evening is already the next day in Berlin.
    EXPECT_EQ(midnight(QDateTime(QDate(2026, 12, 16), QTime(23, 30), QTimeZone::utc())), at(2026, 12, 17));
}

TEST_F(DateAdditionsTest, BeginOfWeek_IsTheSundayStartingTheWeek)
{
    EXPECT_EQ(beginOfWeek(at(2026, 12, 13, 18)), at(2026, 12, 13)); // a Sunday is its own start
    EXPECT_EQ(beginOfWeek(at(2026, 12, 19, 18)), at(2026, 12, 13)); // Saturday: six days before
    EXPECT_EQ(beginOfWeek(at(2026, 1, 2)), at(2025, 12, 28));       // across a year
}

TEST_F(DateAdditionsTest, AddingMonthsAndYears_RollsOverLikeTheCalendar)
{
    struct Case {
        QDateTime from;
        int months;
        QDateTime expected;
    };
    const Case cases[] = {
        {at(2027, 1, 31, 10, 15), 1, at(2027, 3, 3, 10, 15)}, // QDate::addMonths would clamp to 28 February
        {at(2028, 1, 31, 10, 15), 1, at(2028, 3, 2, 10, 15)}, // leap year
        {at(2026, 3, 31), -1, at(2026, 3, 3)},
        {at(2026, 11, 30), 3, at(2027, 3, 2)},
        {at(2026, 5, 15), -17, at(2024, 12, 15)},
        {at(2026, 5, 15), 0, at(2026, 5, 15)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dateByAddingMonths(c.from, c.months), c.expected) << c.from.toString().toStdString();
    // 29 February plus one year rolls to 1 March, but plus four years lands on a leap year and
    // stays 29 February.
    EXPECT_EQ(dateByAddingYears(at(2024, 2, 29, 8), 1), at(2025, 3, 1, 8));
    EXPECT_EQ(dateByAddingYears(at(2024, 2, 29, 8), 4), at(2028, 2, 29, 8));
    EXPECT_EQ(dateByAddingWeeks(at(2026, 12, 28), 1), at(2027, 1, 4));
}

TEST_F(DateAdditionsTest, AddingDaysAcrossDaylightSaving_KeepsTheWallClock)
{
    const QDateTime before = at(2026, 3, 28, 9, 30); // UTC+1
    const QDateTime after = dateByAddingDays(before, 1); // UTC+2
    EXPECT_EQ(after, at(2026, 3, 29, 9, 30));
    // The wall clock stays at 09:30, so across the spring change one day is only 23 hours of real
    // time.
    EXPECT_EQ(before.secsTo(after), 23 * 3600);
    EXPECT_EQ(dateByAddingDays(at(2026, 10, 25, 9, 30), -1), at(2026, 10, 24, 9, 30));
    EXPECT_EQ(tomorrow(at(2026, 3, 28, 23, 59)), at(2026, 3, 29));
    // daysBetweenDate counts calendar days: noon on 28 March to 01:00 on 30 March is 2, although
    // fewer than 48 hours pass.
    EXPECT_EQ(daysBetweenDate(at(2026, 3, 28, 12), at(2026, 3, 30, 1)), 2);
}

TEST_F(DateAdditionsTest, WallClockTimeInTheSpringGap_MovesForwardInsteadOfBecomingInvalid)
{
    // 29 March 2026 has no 02:00 to 02:59 in Berlin.
    struct Case {
        QDateTime result;
        QDateTime expected;
    };
    // Each time inside the missing hour moves forward by one hour and keeps its minutes (02:30
    // becomes 03:30); a time after the gap is left as it is.
    const Case cases[] = {
        {dateByAddingDays(at(2026, 3, 28, 2, 30), 1), at(2026, 3, 29, 3, 30)},
        {dateByAddingWeeks(at(2026, 3, 22, 2, 0), 1), at(2026, 3, 29, 3, 0)},
        {dateByAddingMonths(at(2026, 1, 29, 2, 30), 2), at(2026, 3, 29, 3, 30)},
        {dateByAddingDays(at(2026, 3, 29, 3, 30), -1), at(2026, 3, 28, 3, 30)}, // outside the gap: kept
        {dateByAddingYears(at(2025, 3, 29, 2, 59), 1), at(2026, 3, 29, 3, 59)},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.result.isValid());
        EXPECT_EQ(c.result, c.expected) << c.expected.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(DateAdditionsTest, FunctionRanges_EndOneMillisecondBeforeTheNextBoundary)
{
    const QDateTime now = at(2026, 12, 16, 15, 30);
    // Checks a two-element range: the start, and the next boundary less one millisecond.
    const auto expect = [](const QVariantList &range, const QDateTime &start, const QDateTime &nextBoundary) {
        ASSERT_EQ(range.size(), 2);
        EXPECT_EQ(range.at(0).toDateTime(), start);
        EXPECT_EQ(range.at(1).toDateTime(), nextBoundary.addMSecs(-1));
    };
    expect(rangeForCurrentDay(now), at(2026, 12, 16), at(2026, 12, 17));
    expect(rangeForNextDay(now), at(2026, 12, 17), at(2026, 12, 18));
    expect(rangeForPreviousDay(now), at(2026, 12, 15), at(2026, 12, 16));
    expect(rangeForCurrentMonth(now), at(2026, 12, 1), at(2027, 1, 1));
    expect(rangeForNextMonth(now), at(2027, 1, 1), at(2027, 2, 1));
    expect(rangeForPreviousMonth(now), at(2026, 11, 1), at(2026, 12, 1));
    expect(rangeForCurrentYear(now), at(2026, 1, 1), at(2027, 1, 1));
    expect(rangeForNextYear(now), at(2027, 1, 1), at(2028, 1, 1));
    expect(rangeForPreviousYear(now), at(2025, 1, 1), at(2026, 1, 1));
    expect(rangeForNextDays(now, 10), at(2026, 12, 16), at(2026, 12, 26));
    // The next-days and next-months ranges start at today's midnight, not at now, and count whole
    // days or months from there.
    expect(rangeForNextMonths(now, 2), at(2026, 12, 16), at(2027, 2, 16));

    // An instant at exactly midnight of the 1st falls in one month's range, not in two (BETWEEN includes both ends).
    const QDateTime firstOfJanuary = at(2027, 1, 1);
    // The test counts both ends as inside, so only the millisecond gap keeps 1 January out of
    // December's range.
    const auto between = [](const QDateTime &date, const QVariantList &range) {
        return range.at(0).toDateTime() <= date && date <= range.at(1).toDateTime();
    };
    EXPECT_FALSE(between(firstOfJanuary, rangeForCurrentMonth(now)));
    EXPECT_TRUE(between(firstOfJanuary, rangeForNextMonth(now)));
    EXPECT_TRUE(between(at(2026, 12, 31, 23, 59, 59).addMSecs(999), rangeForCurrentMonth(now)));
}

TEST_F(DateAdditionsTest, NowRanges_AreHalfOpen)
{
    const QDateTime now = at(2026, 12, 16, 15, 30);
    // These ranges end exactly at the next boundary, so the end instant is also the start of the
    // following range.
    EXPECT_EQ(rangeForToday(now), (QVariantList{at(2026, 12, 16), at(2026, 12, 17)}));
    EXPECT_EQ(rangeForYesterday(now), (QVariantList{at(2026, 12, 15), at(2026, 12, 16)}));
    // The week runs from Sunday 13 December, the same start beginOfWeek gives.
    EXPECT_EQ(rangeForThisWeek(now), (QVariantList{at(2026, 12, 13), at(2026, 12, 20)}));
    EXPECT_EQ(rangeForLastWeek(now), (QVariantList{at(2026, 12, 6), at(2026, 12, 13)}));
    EXPECT_EQ(rangeForThisMonth(now), (QVariantList{at(2026, 12, 1), at(2027, 1, 1)}));
    EXPECT_EQ(rangeForLastMonth(now), (QVariantList{at(2026, 11, 1), at(2026, 12, 1)}));
    EXPECT_EQ(rangeForThisYear(now), (QVariantList{at(2026, 1, 1), at(2027, 1, 1)}));
    EXPECT_EQ(rangeForLastYear(now), (QVariantList{at(2025, 1, 1), at(2026, 1, 1)}));
}

TEST_F(DateAdditionsTest, Comparisons)
{
    // isBetweenDate includes the start and excludes the end.
    EXPECT_TRUE(isBetweenDate(at(2026, 1, 1), at(2026, 1, 1), at(2026, 2, 1)));
    EXPECT_FALSE(isBetweenDate(at(2026, 2, 1), at(2026, 1, 1), at(2026, 2, 1)));
    // Calendar days are compared, so two minutes across midnight count as 1, and the sign follows
    // the argument order.
    EXPECT_EQ(daysBetweenDate(at(2026, 5, 4, 23, 59), at(2026, 5, 5, 0, 1)), 1);
    EXPECT_EQ(daysBetweenDate(at(2026, 5, 5, 0, 1), at(2026, 5, 4, 23, 59)), -1);
    EXPECT_TRUE(isEarlierThen(at(2026, 5, 4, 23, 59), at(2026, 5, 5, 0, 1)));
    // isEarlierThen is true only for an earlier calendar day, so two times on 5 May are not
    // earlier one than the other.
    EXPECT_FALSE(isEarlierThen(at(2026, 5, 5, 0, 1), at(2026, 5, 5, 23, 0)));
    const QDateTime now = at(2026, 5, 5, 12);
    // Today is taken from the now argument: midnight of today is not earlier than today, and only
    // the next midnight is later.
    EXPECT_TRUE(isEarlierThenToday(at(2026, 5, 4, 23), now));
    EXPECT_FALSE(isEarlierThenToday(at(2026, 5, 5, 0), now));
    EXPECT_TRUE(isLaterThenToday(at(2026, 5, 6, 0), now));
    EXPECT_FALSE(isLaterThenToday(at(2026, 5, 5, 23, 59), now));
}

// A date field with the short style's Qt format shows a date as shortFormat writes it, in every locale.
TEST_F(DateAdditionsTest, ShortFormatPattern_ShowsDatesAsShortFormatWritesThem)
{
    const QStringList locales { QStringLiteral("C"),     QStringLiteral("en_US"), QStringLiteral("en_GB"),
                                QStringLiteral("de_DE"), QStringLiteral("fr_FR"), QStringLiteral("nl_NL"),
                                QStringLiteral("ja_JP"), QStringLiteral("fi_FI"), QStringLiteral("pt_BR") };
    for (const QString &name : locales) {
        SCOPED_TRACE(name.toStdString());
        // shortFormatPattern and shortFormat both follow the default locale, so it is set before
        // each pattern is made.
        QLocale::setDefault(QLocale(name));
        const QString pattern = shortFormatPattern();
        for (const QDateTime &date : { at(2026, 3, 8, 12), at(2024, 12, 31, 12), at(2031, 10, 1, 12) })
            EXPECT_EQ(QLocale().toString(date.date(), pattern), shortFormat(date)) << pattern.toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(DateAdditionsTest, FieldsAndText)
{
    const QDateTime date = at(2026, 3, 8, 7, 6, 5);
    // dateComponents fills only the date fields and leaves the time fields zero.
    EXPECT_EQ(dateComponents(date), (DateComponents{2026, 3, 8, 0, 0, 0, 0}));
    EXPECT_EQ(dateTimeComponents(date), (DateComponents{2026, 3, 8, 7, 6, 5, 0}));
    EXPECT_EQ(dateComponentsWithUnits(date, Weekday | Hour).weekday, 1); // a Sunday
    EXPECT_EQ(year(date), 2026);
    EXPECT_EQ(month(date), 3);
    EXPECT_EQ(day(date), 8);

    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(stringWithFormat(date, QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2026-03-08 07:06"));
    EXPECT_EQ(stringWithFormat(date, QStringLiteral("d. MMMM yyyy")), QStringLiteral("8. März 2026"));
    // The German short style writes a two-digit year.
    EXPECT_EQ(shortFormat(date), QStringLiteral("08.03.26"));
    EXPECT_EQ(monthName(3), QStringLiteral("März"));
    EXPECT_EQ(monthName(date), QStringLiteral("März"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(monthName(12, true), QStringLiteral("Dec"));
    EXPECT_EQ(monthName(12, false), QStringLiteral("December"));
    EXPECT_EQ(monthName(13), QStringLiteral("January")); // months past the year's run on into the next
    EXPECT_EQ(monthName(0), QStringLiteral("December"));
    // Names given before in another language are not given again.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(monthName(12), QStringLiteral("Dezember"));
    QLocale::setDefault(QLocale::c());

    // GMTFromLocalDate subtracts the zone's offset, one hour on 8 March before the change;
    // localDateFromGMT adds two hours in July.
    EXPECT_EQ(GMTFromLocalDate(date), date.addSecs(-3600));
    EXPECT_EQ(localDateFromGMT(at(2026, 7, 1)), at(2026, 7, 1).addSecs(7200));
}

namespace {

// Without a zone of its own the calendar follows the system's, kept between asks (asking reads the
// system's setting from the disk): a change of the TZ variable counts at once, as does a zone set or
// cleared.
TEST(DateAdditionsSystemZone, FollowsTheSystemsZone)
{
    // TZ is saved here and restored below, so the process's zone is left as it was found.
    const QByteArray before = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/New_York");
    EXPECT_EQ(DateAdditions::calendarTimeZone().id(), QByteArray("America/New_York"));
    // New York in July is four hours behind UTC and Tokyo is nine ahead, so built dates use the
    // zone the calendar follows.
    EXPECT_EQ(DateAdditions::dateWithYearMonthDay(2024, 7, 1).offsetFromUtc(), -4 * 3600);
    qputenv("TZ", "Asia/Tokyo");
    EXPECT_EQ(DateAdditions::calendarTimeZone().id(), QByteArray("Asia/Tokyo"));
    EXPECT_EQ(DateAdditions::dateWithYearMonthDay(2024, 7, 1).offsetFromUtc(), 9 * 3600);

    DateAdditions::setCalendarTimeZone(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(DateAdditions::calendarTimeZone().id(), QByteArray("Europe/Berlin")) << "a zone set counts at once";
    DateAdditions::setCalendarTimeZone(QTimeZone());
    EXPECT_EQ(DateAdditions::calendarTimeZone().id(), QByteArray("Asia/Tokyo")) << "so does clearing it";

    if (hadZone)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    // Once TZ is restored, the calendar zone matches Qt's system zone again.
    EXPECT_EQ(DateAdditions::calendarTimeZone().id(), QTimeZone::systemTimeZone().id());
}

} // namespace
