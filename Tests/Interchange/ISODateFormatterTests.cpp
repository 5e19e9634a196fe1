/*
 * Checks ISODateFormatter in both directions. Writing puts an instant in calendar, ordinal or week
 * form at a zone's offset. Reading turns the many ISO 8601 forms back into instants, compared here
 * in UTC. stringFromDate writes the wall clock of the zone passed, or of the formatter's default
 * zone when none is passed, followed by that zone's offset at that instant. dateFromString can
 * also report the zone written in the text and the range of text it read. The form, time part,
 * separator and strictness are set on a formatter before the calls that depend on them.
 */
#include "Interchange/ISODateFormatter.h"

#include "Platform/Core/Assert.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kPlusOne(3600);

// Builds a UTC instant from its parts, milliseconds included, so expected values read as UTC.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// A Berlin formatter that also writes the time, in the given form, calendar by default.
ISODateFormatter writer(ISODateFormatter::Format format = ISODateFormatter::Format::Calendar)
{
    ISODateFormatter formatter(kBerlin);
    formatter.setIncludeTime(true);
    formatter.setFormat(format);
    return formatter;
}

} // namespace

// 08:05 UTC is 09:05 at +01:00 and 04:35 at -03:30. The offset is written without a colon, UTC as
// Z, and milliseconds are dropped, so 30.750 s is written as :30.
TEST(ISODateFormatter, CalendarFormWithTime_WritesWallClockAndOffset)
{
    const ISODateFormatter formatter = writer();
    const QDateTime instant = utc(2014, 3, 7, 8, 5);
    EXPECT_EQ(formatter.stringFromDate(instant, kPlusOne), QStringLiteral("2014-03-07T09:05:00+0100"));
    EXPECT_EQ(formatter.stringFromDate(instant, QTimeZone::utc()), QStringLiteral("2014-03-07T08:05:00Z"));
    EXPECT_EQ(formatter.stringFromDate(instant, QTimeZone(-(3 * 3600 + 1800))),
              QStringLiteral("2014-03-07T04:35:00-0330"));
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 3, 7, 8, 5, 30, 750), QTimeZone::utc()),
              QStringLiteral("2014-03-07T08:05:30Z"));
}

TEST(ISODateFormatter, ZoneOffset_IsTheOffsetAtTheDateWritten)
{
    // Whenever this runs, a January date in Berlin is an hour east of UTC and a July date two.
    ISODateFormatter formatter = writer();
    formatter.setDefaultTimeZone(kBerlin);
    // With no zone argument, the default zone's offset at each instant is written: 09:00 UTC is
    // 10:00 in January and 11:00 in July.
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 1, 15, 9)), QStringLiteral("2014-01-15T10:00:00+0100"));
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 7, 15, 9)), QStringLiteral("2014-07-15T11:00:00+0200"));
}

TEST(ISODateFormatter, DateOnlyAndOrdinalForms_Write)
{
    ISODateFormatter formatter(kBerlin);
    // Date-only output is the default, so noon UTC on 7 March is written 2014-03-07.
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 3, 7, 12)), QStringLiteral("2014-03-07"));
    formatter.setFormat(ISODateFormatter::Format::Ordinal);
    // Day 066 is 31 days of January plus 28 of February plus 7.
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 3, 7, 12)), QStringLiteral("2014-066"));
    formatter.setTimeSeparator(u'.');
    formatter.setIncludeTime(true);
    // The chosen separator takes the place of each colon in the time.
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 3, 7, 12), QTimeZone::utc()), QStringLiteral("2014-066T12.00.00Z"));
}

// Weeks start on Monday and belong to the year that owns them, so dates near New Year can fall in
// a neighbouring year. 1 January 2021 is the Friday (05) of week 53 of 2020, and 31 December 2024
// is the Tuesday of week 1 of 2025.
TEST(ISODateFormatter, WeekForm_WritesTheWeekNumberingYear)
{
    ISODateFormatter formatter(QTimeZone::utc());
    formatter.setFormat(ISODateFormatter::Format::Week);
    const struct {
        QDateTime date;
        const char *text;
    } cases[] = {
        {utc(2021, 1, 1), "2020-W53-05"},
        {utc(2024, 12, 31), "2025-W01-02"},
        {utc(2024, 1, 1), "2024-W01-01"},
        {utc(2014, 3, 7), "2014-W10-05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatter.stringFromDate(c.date), QString::fromLatin1(c.text)) << c.text;
    formatter.setIncludeTime(true);
    // With no zone argument, the default UTC is written as +0000, whereas UTC passed explicitly,
    // as in the ordinal test, is written Z.
    EXPECT_EQ(formatter.stringFromDate(utc(2014, 3, 7, 8, 5)), QStringLiteral("2014-W10-05T08:05:00+0000"));
    // The day of the week is the day in the zone written: New Year's night in Berlin is already Friday.
    EXPECT_EQ(formatter.stringFromDate(utc(2020, 12, 31, 23, 30), kBerlin), QStringLiteral("2020-W53-05T00:30:00+0100"));
}

// A reduced form fills a missing month or day with 1, a leading T takes today's date, and a
// two-digit year takes the current century. A leading -- or - starts a form with no year or no
// century, and "20" alone is a century, giving 2000. A fraction applies to the last time part
// written, so 09:05.5 is 09:05:30. An offset may be given in hours alone, with or without a colon,
// up to ±18:00, so 09:05+18:00 is 15:05 UTC the day before. 24:00:00 is midnight at the start of
// the next day.
TEST(ISODateFormatter, Parsing_ReadsTheFormsOfTheFormat)
{
    const ISODateFormatter formatter(QTimeZone::utc());
    const QDate today = QDate::currentDate();
    const int year = today.year();
    const struct {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"2014-03-07", utc(2014, 3, 7)},
        {"20140307", utc(2014, 3, 7)},
        {"2014", utc(2014, 1, 1)},
        {"2014-03", utc(2014, 3, 1)},
        {"2014-066", utc(2014, 3, 7)},
        {"2014066", utc(2014, 3, 7)},
        {"2014-0307", utc(2014, 3, 7)},
        {"2014-W10-5", utc(2014, 3, 7)},
        {"2014W105", utc(2014, 3, 7)},
        {"2020-W53-05", utc(2021, 1, 1)},
        {"2025-W01-02", utc(2024, 12, 31)},
        {"  2014-03-07", utc(2014, 3, 7)},
        {"2014-03-07T09:05:00Z", utc(2014, 3, 7, 9, 5)},
        {"2014-03-07T09:05:30.75+01:00", utc(2014, 3, 7, 8, 5, 30, 750)},
        {"2014-03-07T09:05:00+0100", utc(2014, 3, 7, 8, 5)},
        {"2014-03-07T09:05:00-03:30", utc(2014, 3, 7, 12, 35)},
        {"2014-03-07T09:05.5", utc(2014, 3, 7, 9, 5, 30)},
        {"2014-03-07 09:05", utc(2014, 3, 7, 9, 5)},
        {"2014-03-07T0905", utc(2014, 3, 7, 9, 5)},
        {"20140307T090500Z", utc(2014, 3, 7, 9, 5)},
        {"20140307T090530,5+01", utc(2014, 3, 7, 8, 5, 30, 500)},
        {"T0905", utc(year, today.month(), today.day(), 9, 5)},
        {"T09:05:30Z", utc(year, today.month(), today.day(), 9, 5, 30)},
        {"2014-03-07T09:05+18:00", utc(2014, 3, 6, 15, 5)},
        {"2014-03-07T09:05-18:00", utc(2014, 3, 8, 3, 5)},
        {"2014-03-07T24:00:00", utc(2014, 3, 8)},
        {"14-03-07", utc(year / 100 * 100 + 14, 3, 7)},
        {"--03-07", utc(year, 3, 7)},
        {"--0307", utc(year, 3, 7)},
        {"--03", utc(year, 3, 1)},
        {"-14-03", utc(year / 100 * 100 + 14, 3, 1)},
        {"-1403", utc(year / 100 * 100 + 14, 3, 1)},
        {"20", utc(2000, 1, 1)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatter.dateFromString(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Every refusal returns an invalid date, sets the range location to -1 and clears the zone passed
// in, which held +01:00 before. Months, days, ordinal days, weeks, hours, minutes, seconds and
// offsets are each checked against the real year: 2014 has no week 53 and 2013 no day 366, while
// 2015-W53 and 2012-366 are accepted below.
TEST(ISODateFormatter, Parsing_RefusesTextThatNamesNoSuchDate)
{
    const ISODateFormatter formatter(QTimeZone::utc());
    const char *cases[] = {
        "", "   ", "abc", "T", "Tx", "201403071", "20143", "2014-13-01", "2014-02-30", "2013-02-29", "2013-366",
        "2014-000", "2014-W54-1", "2014-W53-1", "2014-W10-8",
        "2014-W00-1", "2014-03-07T25:00", "2014-03-07T09:60", "2014-03-07T09:05:60", "2014-03-07T24:00:01",
        "2014-03-07T09:05+19:00", "2014-03-07T09:05-18:01", "2014-03-07T09:05+01:75", "2014-03-07T09051",
        "2014-03-07T090", "2014-1",
    };
    for (const char *text : cases) {
        ISODateFormatter::Range range;
        QTimeZone zone(3600);
        EXPECT_FALSE(formatter.dateFromString(QString::fromLatin1(text), &zone, &range).isValid()) << text;
        EXPECT_EQ(range.location, -1) << text;
        EXPECT_FALSE(zone.isValid()) << text;
    }
    EXPECT_TRUE(formatter.dateFromString(u"2015-W53-1").isValid());
    EXPECT_TRUE(formatter.dateFromString(u"2012-366").isValid());
}

TEST(ISODateFormatter, TextWithoutZone_IsReadInTheSystemZoneAtItsOwnOffset)
{
    const ISODateFormatter formatter(kBerlin);
    QTimeZone zone(3600);
    // Text with no offset is read as Berlin wall-clock time at that date's own offset: 10:00 is
    // 09:00 UTC in January and 08:00 UTC in July. The zone out-parameter is cleared because the
    // text named no zone.
    EXPECT_EQ(formatter.dateFromString(u"2014-01-15T10:00:00", &zone), utc(2014, 1, 15, 9));
    EXPECT_FALSE(zone.isValid());
    EXPECT_EQ(formatter.dateFromString(u"2014-07-15T10:00:00"), utc(2014, 7, 15, 8));
    // 02:30 on the last Sunday of March does not exist in Berlin.
    EXPECT_FALSE(formatter.dateFromString(u"2014-03-30T02:30:00").isValid());
}

TEST(ISODateFormatter, Parsing_ReportsZoneAndRange)
{
    const ISODateFormatter formatter(kBerlin);
    QTimeZone zone;
    ISODateFormatter::Range range;
    // The range covers only the date text, starting after the two leading blanks: 24 characters
    // for 2014-03-07T09:05:00+0100, with " and more" left out.
    ASSERT_TRUE(formatter.dateFromString(u"  2014-03-07T09:05:00+0100 and more", &zone, &range).isValid());
    EXPECT_EQ(zone.offsetFromUtc(QDateTime::currentDateTimeUtc()), 3600);
    EXPECT_EQ(range.location, 2);
    EXPECT_EQ(range.length, 24);
    // A Z after a date alone still reports UTC, and the range is 11 characters.
    ASSERT_TRUE(formatter.dateFromString(u"2014-03-07Z", &zone, &range).isValid());
    EXPECT_EQ(zone, QTimeZone::utc());
    EXPECT_EQ(range.length, 11);
    // Offsets beyond the ±14:00 of the zones in use are still offsets of the text.
    ASSERT_TRUE(formatter.dateFromString(u"2014-03-07T09:05-17:30", &zone).isValid());
    EXPECT_TRUE(zone.isValid());
    EXPECT_EQ(zone.offsetFromUtc(QDateTime::currentDateTimeUtc()), -(17 * 3600 + 1800));
}

TEST(ISODateFormatter, StrictParsing_RefusesLeadingBlanksAndLenientForms)
{
    ISODateFormatter formatter(QTimeZone::utc());
    // Strict parsing refuses leading blanks and a week marker with no week, while lenient parsing
    // reads 2014-W as 1 January.
    formatter.setParsesStrictly(true);
    EXPECT_FALSE(formatter.dateFromString(u"  2014-03-07").isValid());
    EXPECT_FALSE(formatter.dateFromString(u"2014-W").isValid());
    EXPECT_TRUE(formatter.dateFromString(u"2014-03-07").isValid());
    formatter.setParsesStrictly(false);
    EXPECT_EQ(formatter.dateFromString(u"2014-W"), utc(2014, 1, 1));
}

TEST(ISODateFormatter, OtherTimeSeparator_IsReadWhenNotStrict)
{
    ISODateFormatter formatter(QTimeZone::utc());
    formatter.setTimeSeparator(u'.');
    // When not strict, the configured separator is read in place of colons.
    EXPECT_EQ(formatter.dateFromString(u"2014-03-07T09.05.30Z"), utc(2014, 3, 7, 9, 5, 30));
    formatter.setTimeSeparator(QChar());
    // A null separator breaks a precondition, and any read throws AssertionFailure, even one with
    // no time in it.
    EXPECT_THROW(formatter.dateFromString(u"2014-03-07"), AssertionFailure);
}

TEST(ISODateFormatter, WrittenText_ReadsBackAsTheSameInstantAcrossDaylightSaving)
{
    ISODateFormatter formatter = writer();
    formatter.setDefaultTimeZone(kBerlin);
    // 29 and 31 March lie on either side of the spring change and have different offsets. 02:30 on
    // 26 October falls in the hour that occurs twice, so the written offset must lead back to the
    // same instant.
    for (const QDateTime &instant : {QDateTime(QDate(2014, 3, 29), QTime(0, 0), kBerlin),
                                     QDateTime(QDate(2014, 3, 31), QTime(0, 0), kBerlin),
                                     QDateTime(QDate(2014, 10, 26), QTime(2, 30), kBerlin)}) {
        const QString text = formatter.stringFromDate(instant);
        EXPECT_EQ(formatter.dateFromString(text), instant) << text.toStdString();
    }
}

TEST(ISODateFormatter, DatesOutsideFourDigitYears_AreNotWritten)
{
    // Midnight of 1 January of the year 1 in Berlin is still the year before in UTC.
    const ISODateFormatter formatter = writer();
    // Only years 1 to 9999 in the zone being written are written, and outside that range the
    // result is an empty string. Year 10000 at noon UTC gives nothing, while the last day of 9999
    // is still written.
    EXPECT_EQ(formatter.stringFromDate(QDateTime(QDate(1, 1, 1), QTime(0, 0), kBerlin), QTimeZone::utc()), QString());
    EXPECT_EQ(formatter.stringFromDate(QDateTime(QDate(10000, 1, 1), QTime(12, 0), QTimeZone::utc())), QString());
    EXPECT_EQ(formatter.stringFromDate(QDateTime(QDate(9999, 12, 31), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc()),
              QStringLiteral("9999-12-31T12:00:00Z"));
}
