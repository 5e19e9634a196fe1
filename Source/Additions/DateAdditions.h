// Calendar operations the business rules share: starts of days, weeks, months and years, calendar
// arithmetic for due dates and recurring documents, named date ranges for stored filters, fields and
// month names. All calendar work happens in the calendar time zone (the system's, replaceable in tests);
// results are instants in that zone. Pure functions, safe on any thread, except those noted.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariantList>

namespace DateAdditions {

// The zone in which days begin. Tests set a zone with daylight saving; null restores the system zone.
QTimeZone calendarTimeZone();
void setCalendarTimeZone(const QTimeZone &zone);

// Day and period starts, at 00:00 (or the first instant of the day where 00:00 does not exist).
// A day or month out of range rolls over into the neighbouring month or year.
QDateTime dateWithYearMonthDay(int year, int month, int day);
QDateTime midnight(const QDateTime &date);
QDateTime tomorrow(const QDateTime &date);
QDateTime yesterday(const QDateTime &date);
QDateTime nextWeek(const QDateTime &date);
QDateTime lastWeek(const QDateTime &date);
QDateTime beginOfWeek(const QDateTime &date); // the Sunday that starts the date's week
QDateTime beginOfMonth(const QDateTime &date);
QDateTime beginOfNextMonth(const QDateTime &date);
QDateTime beginOfLastMonth(const QDateTime &date);
QDateTime beginOfYear(const QDateTime &date);
QDateTime beginOfNextYear(const QDateTime &date);
QDateTime beginOfLastYear(const QDateTime &date);
QDateTime nextMonth(const QDateTime &date); // same day, month + 1, at 00:00 (rolling over)
QDateTime nextYear(const QDateTime &date);

// Arithmetic keeping the wall-clock time. A day the new month lacks rolls over: 31 January + 1 month
// is 3 March (2 March in a leap year); 29 February + 1 year is 1 March.
QDateTime dateByAddingDays(const QDateTime &date, int days);
QDateTime dateByAddingWeeks(const QDateTime &date, int weeks);
QDateTime dateByAddingMonths(const QDateTime &date, int months);
QDateTime dateByAddingYears(const QDateTime &date, int years);

// Ranges relative to `now` as (start, end) with end on the next boundary: [start, end).
QVariantList rangeForToday(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForYesterday(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForThisWeek(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForLastWeek(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForThisMonth(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForLastMonth(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForThisYear(const QDateTime &now = QDateTime::currentDateTime());
QVariantList rangeForLastYear(const QDateTime &now = QDateTime::currentDateTime());

// The ranges stored filters call by name ("entryDate BETWEEN FUNCTION(now(), 'rangeForCurrentMonth')").
// BETWEEN includes both ends, so each range ends one millisecond before the next boundary: an instant
// at exactly midnight of the 1st belongs to one month only.
QVariantList rangeForCurrentDay(const QDateTime &receiver);
QVariantList rangeForNextDay(const QDateTime &receiver);
QVariantList rangeForPreviousDay(const QDateTime &receiver);
QVariantList rangeForCurrentMonth(const QDateTime &receiver);
QVariantList rangeForNextMonth(const QDateTime &receiver);
QVariantList rangeForPreviousMonth(const QDateTime &receiver);
QVariantList rangeForCurrentYear(const QDateTime &receiver);
QVariantList rangeForNextYear(const QDateTime &receiver);
QVariantList rangeForPreviousYear(const QDateTime &receiver);
QVariantList rangeForNextDays(const QDateTime &receiver, int days);
QVariantList rangeForNextMonths(const QDateTime &receiver, int months);

// Comparisons.
bool isBetweenDate(const QDateTime &date, const QDateTime &start, const QDateTime &end); // start <= date < end
bool isEarlierThen(const QDateTime &date, const QDateTime &other); // by day
bool isEarlierThenToday(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
bool isLaterThenToday(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
// Calendar days from the start of a's day to the start of b's day (negative when b is earlier).
int daysBetweenDate(const QDateTime &a, const QDateTime &b);

// Fields.
enum CalendarUnit { Year = 0x1, Month = 0x2, Day = 0x4, Hour = 0x8, Minute = 0x10, Second = 0x20, Weekday = 0x40 };
struct DateComponents
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int weekday = 0; // 1 Sunday ... 7 Saturday
    bool operator==(const DateComponents &) const = default;
};
DateComponents dateComponentsWithUnits(const QDateTime &date, int units);
DateComponents dateComponents(const QDateTime &date);     // year, month, day
DateComponents dateTimeComponents(const QDateTime &date); // also hour, minute, second
int year(const QDateTime &date);
int month(const QDateTime &date);
int day(const QDateTime &date);

// Text, in the current locale. `stringWithFormat` takes a Unicode (TR35) date pattern; main thread only.
QString shortFormat(const QDateTime &date);
// The short date style as a Qt date format (QDateTimeEdit::setDisplayFormat), so that a date field reads
// as shortFormat writes: the fields of its pattern (year, month, day, weekday) in Qt's letters.
QString shortFormatPattern();
QString stringWithFormat(const QDateTime &date, const QString &pattern);
QString monthName(const QDateTime &date);
// Month 1-12 in the language the user prefers first ("AppleLanguages", else the interface language).
QString monthName(int month, bool abbreviated = false);

// The instant shifted by the calendar zone's offset from GMT at that instant.
QDateTime GMTFromLocalDate(const QDateTime &date);
QDateTime localDateFromGMT(const QDateTime &date);

} // namespace DateAdditions
