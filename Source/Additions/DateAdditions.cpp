/*
 * Does calendar arithmetic in one shared calendar time zone: the system zone by default, or a zone
 * set through `setCalendarTimeZone`. Every operation first converts its instant into that zone
 * with `local`. It then works on the calendar date and turns the result back into an instant with
 * `startOf` or `withTime`. Year-month-day values go through `normalisedDate`, so out-of-range
 * months and days roll over. The zone and a short-lived copy of the system zone are shared state
 * behind one mutex. Formatting and month names go through ICU in the current or preferred locale.
 */
#include "Additions/DateAdditions.h"

#include "Platform/Foundation/IcuText.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

// Guards `g_zone` and the three `g_systemZone*` variables below; every read and write of them
// holds it.
std::mutex g_zoneMutex;
QTimeZone g_zone; // invalid: the system zone
// The system's zone as last asked, when, and under which TZ variable. Asking reads the system's zone
// setting from the disk each time, and a list sorted by the next date of recurring documents asks for each
// of thousands of them; a zone the user changes while the application runs still counts within a second,
// a change of the TZ variable at once.
QTimeZone g_systemZone;
// Steady clock, so a change of the wall clock does not stretch or shorten how long the copy is
// kept.
std::chrono::steady_clock::time_point g_systemZoneAsked;
// Empty when TZ is unset, otherwise "=" followed by its value (see `calendarTimeZone`).
QByteArray g_systemZoneVariable;
constexpr std::chrono::seconds kSystemZoneKept { 1 };

// The date as seen in the calendar zone.
QDateTime local(const QDateTime &date)
{
    // Keeps the instant and changes only how it reads, so `.date()` on the result is the
    // calendar-zone day.
    return date.toTimeZone(DateAdditions::calendarTimeZone());
}

QDateTime startOf(const QDate &day)
{
    return day.startOfDay(DateAdditions::calendarTimeZone());
}

// Year, month and day with the calendar's roll-over: month 13 is January of the next year, day 0 the
// last day of the previous month, day 31 of a 30-day month the 1st of the next.
QDate normalisedDate(int year, int month, int day)
{
    const int monthIndex = month - 1;
    // Division rounds towards zero, so negative indices need the adjusted form. Month 0 (index -1)
    // gives a shift of -1 and December; month -11 (index -12) gives -1 and January; month 13 gives
    // +1 and January.
    const int yearShift = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    year += yearShift;
    month = monthIndex - yearShift * 12 + 1;
    // QDate has no year 0; the proleptic Gregorian calendar counts 1 BC as year -1.
    if (year == 0)
        year = yearShift > 0 ? 1 : -1;
    // Starting from the 1st and adding `day - 1` days handles any day value, negative ones
    // included.
    return QDate(year, month, 1).addDays(day - 1);
}

QDateTime withTime(const QDate &day, const QTime &time)
{
    const QTimeZone zone = DateAdditions::calendarTimeZone();
    const QDateTime result(day, time, zone);
    // An invalid day or time is returned as it is; only a valid pair that fails is treated as a
    // gap.
    if (result.isValid() || !day.isValid() || !time.isValid())
        return result;
    // The wall-clock time falls in a daylight-saving gap, where QDateTime is invalid. Read it with the
    // offset in force before the gap, which moves it forward by the gap's length (02:30 on the night the
    // clocks go from 02:00 to 03:00 becomes 03:30), as calendars do.
    const QDateTime asUtc(day, time, QTimeZone::utc());
    // The offset one day earlier is taken as the offset before the gap.
    const int offsetBefore = zone.offsetFromUtc(asUtc.addDays(-1));
    return asUtc.addSecs(-offsetBefore).toTimeZone(zone);
}

QVariantList range(const QDateTime &start, const QDateTime &end)
{
    return {start, end};
}

// The inclusive form for BETWEEN: the last millisecond before `end`.
QVariantList inclusiveRange(const QDateTime &start, const QDateTime &end)
{
    return {start, end.addMSecs(-1)};
}

icu::Locale currentIcuLocale()
{
    // Qt's locale name, such as "de_DE", is used directly as the ICU locale id.
    return icu::Locale(QLocale().name().toUtf8().constData());
}

QString format(const QDateTime &date, icu::DateFormat &formatter)
{
    const QByteArray zoneId = DateAdditions::calendarTimeZone().id();
    // The formatter takes ownership of the new zone, so each call replaces the zone left by the
    // previous call.
    formatter.adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.constData()))));
    icu::UnicodeString text;
    formatter.format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return IcuText::fromUnicode(text);
}

QString preferredLanguage()
{
    const QVariantList languages = UserDefaults::standard().arrayValue(QStringLiteral("AppleLanguages"));
    // An empty first entry counts as no preference and falls through to Qt's interface languages,
    // then to "en".
    if (!languages.isEmpty() && !languages.first().toString().isEmpty())
        return languages.first().toString();
    const QStringList interfaceLanguages = QLocale().uiLanguages();
    return interfaceLanguages.isEmpty() ? QStringLiteral("en") : interfaceLanguages.first();
}

} // namespace

namespace DateAdditions {

QTimeZone calendarTimeZone()
{
    std::lock_guard lock(g_zoneMutex);
    if (g_zone.isValid())
        return g_zone;
    const auto now = std::chrono::steady_clock::now();
    // The "=" prefix keeps a TZ that is set but empty apart from an unset one, so switching
    // between the two also forces a re-read.
    const QByteArray variable = qEnvironmentVariableIsSet("TZ") ? "=" + qgetenv("TZ") : QByteArray();
    // The system zone is read again when none is held, when the copy is a second old, or when TZ
    // has changed.
    if (!g_systemZone.isValid() || now - g_systemZoneAsked >= kSystemZoneKept || variable != g_systemZoneVariable) {
        g_systemZone = QTimeZone::systemTimeZone();
        g_systemZoneAsked = now;
        g_systemZoneVariable = variable;
    }
    return g_systemZone;
}

void setCalendarTimeZone(const QTimeZone &zone)
{
    std::lock_guard lock(g_zoneMutex);
    g_zone = zone;
    // Dropping the copy makes the next call read the system zone afresh once a null zone is set
    // again.
    g_systemZone = QTimeZone();
}

QDateTime dateWithYearMonthDay(int year, int month, int day)
{
    return startOf(normalisedDate(year, month, day));
}

QDateTime midnight(const QDateTime &date)
{
    return startOf(local(date).date());
}

QDateTime tomorrow(const QDateTime &date)
{
    return startOf(local(date).date().addDays(1));
}

QDateTime yesterday(const QDateTime &date)
{
    return startOf(local(date).date().addDays(-1));
}

QDateTime nextWeek(const QDateTime &date)
{
    return startOf(local(date).date().addDays(7));
}

QDateTime lastWeek(const QDateTime &date)
{
    return startOf(local(date).date().addDays(-7));
}

QDateTime beginOfWeek(const QDateTime &date)
{
    const QDate day = local(date).date();
    // For example, a Wednesday (Qt 3) becomes 4 and moves back 3 days to Sunday; a Sunday (Qt 7)
    // becomes 1 and stays.
    const int weekdayFromSunday = day.dayOfWeek() % 7 + 1; // Qt: Monday 1 ... Sunday 7
    return startOf(day.addDays(1 - weekdayFromSunday));
}

QDateTime beginOfMonth(const QDateTime &date)
{
    const QDate day = local(date).date();
    return dateWithYearMonthDay(day.year(), day.month(), 1);
}

QDateTime beginOfNextMonth(const QDateTime &date)
{
    const QDate day = local(date).date();
    return dateWithYearMonthDay(day.year(), day.month() + 1, 1);
}

QDateTime beginOfLastMonth(const QDateTime &date)
{
    const QDate day = local(date).date();
    return dateWithYearMonthDay(day.year(), day.month() - 1, 1);
}

QDateTime beginOfYear(const QDateTime &date)
{
    return dateWithYearMonthDay(local(date).date().year(), 1, 1);
}

QDateTime beginOfNextYear(const QDateTime &date)
{
    return dateWithYearMonthDay(local(date).date().year() + 1, 1, 1);
}

QDateTime beginOfLastYear(const QDateTime &date)
{
    return dateWithYearMonthDay(local(date).date().year() - 1, 1, 1);
}

QDateTime nextMonth(const QDateTime &date)
{
    const QDate day = local(date).date();
    // The time of day is dropped. 31 January gives "31 February", which rolls over to 3 March (2
    // March in a leap year).
    return dateWithYearMonthDay(day.year(), day.month() + 1, day.day());
}

QDateTime nextYear(const QDateTime &date)
{
    const QDate day = local(date).date();
    return dateWithYearMonthDay(day.year() + 1, day.month(), day.day());
}

QDateTime dateByAddingDays(const QDateTime &date, int days)
{
    const QDateTime here = local(date);
    // Adding calendar days and then restoring the wall-clock time keeps 09:00 at 09:00 across a
    // daylight-saving change, where adding 24-hour spans would not.
    return withTime(here.date().addDays(days), here.time());
}

QDateTime dateByAddingWeeks(const QDateTime &date, int weeks)
{
    return dateByAddingDays(date, 7 * weeks);
}

QDateTime dateByAddingMonths(const QDateTime &date, int months)
{
    // QDate::addMonths clamps 31 January to 28 February; the calendar rule rolls over instead.
    const QDateTime here = local(date);
    const QDate day = here.date();
    return withTime(normalisedDate(day.year(), day.month() + months, day.day()), here.time());
}

QDateTime dateByAddingYears(const QDateTime &date, int years)
{
    const QDateTime here = local(date);
    const QDate day = here.date();
    return withTime(normalisedDate(day.year() + years, day.month(), day.day()), here.time());
}

QVariantList rangeForToday(const QDateTime &now)
{
    return range(midnight(now), tomorrow(now));
}

QVariantList rangeForYesterday(const QDateTime &now)
{
    return range(yesterday(now), midnight(now));
}

QVariantList rangeForThisWeek(const QDateTime &now)
{
    const QDateTime start = beginOfWeek(now);
    // The end is seven calendar days after the Sunday start, so a week with a clock change still
    // ends on the next Sunday's midnight.
    return range(start, nextWeek(start));
}

QVariantList rangeForLastWeek(const QDateTime &now)
{
    const QDateTime start = beginOfWeek(now);
    return range(lastWeek(start), start);
}

QVariantList rangeForThisMonth(const QDateTime &now)
{
    return range(beginOfMonth(now), beginOfNextMonth(now));
}

QVariantList rangeForLastMonth(const QDateTime &now)
{
    return range(beginOfLastMonth(now), beginOfMonth(now));
}

QVariantList rangeForThisYear(const QDateTime &now)
{
    return range(beginOfYear(now), beginOfNextYear(now));
}

QVariantList rangeForLastYear(const QDateTime &now)
{
    return range(beginOfLastYear(now), beginOfYear(now));
}

QVariantList rangeForCurrentDay(const QDateTime &receiver)
{
    // These ranges pair the same boundaries as the half-open ones above, passed through
    // `inclusiveRange`.
    return inclusiveRange(midnight(receiver), tomorrow(receiver));
}

QVariantList rangeForNextDay(const QDateTime &receiver)
{
    const QDateTime start = tomorrow(receiver);
    // The start of the day after tomorrow closes the range.
    return inclusiveRange(start, tomorrow(start));
}

QVariantList rangeForPreviousDay(const QDateTime &receiver)
{
    return inclusiveRange(yesterday(receiver), midnight(receiver));
}

QVariantList rangeForCurrentMonth(const QDateTime &receiver)
{
    return inclusiveRange(beginOfMonth(receiver), beginOfNextMonth(receiver));
}

QVariantList rangeForNextMonth(const QDateTime &receiver)
{
    const QDateTime start = beginOfNextMonth(receiver);
    return inclusiveRange(start, beginOfNextMonth(start));
}

QVariantList rangeForPreviousMonth(const QDateTime &receiver)
{
    return inclusiveRange(beginOfLastMonth(receiver), beginOfMonth(receiver));
}

QVariantList rangeForCurrentYear(const QDateTime &receiver)
{
    return inclusiveRange(beginOfYear(receiver), beginOfNextYear(receiver));
}

QVariantList rangeForNextYear(const QDateTime &receiver)
{
    const QDateTime start = beginOfNextYear(receiver);
    return inclusiveRange(start, beginOfNextYear(start));
}

QVariantList rangeForPreviousYear(const QDateTime &receiver)
{
    return inclusiveRange(beginOfLastYear(receiver), beginOfYear(receiver));
}

QVariantList rangeForNextDays(const QDateTime &receiver, int days)
{
    const QDateTime start = midnight(receiver);
    // `dateByAddingDays` keeps the 00:00 reading of `start`, so the end is the midnight `days`
    // days later, and zero days gives an end before the start.
    return inclusiveRange(start, dateByAddingDays(start, days));
}

QVariantList rangeForNextMonths(const QDateTime &receiver, int months)
{
    const QDateTime start = midnight(receiver);
    return inclusiveRange(start, dateByAddingMonths(start, months));
}

bool isBetweenDate(const QDateTime &date, const QDateTime &start, const QDateTime &end)
{
    return start <= date && date < end;
}

bool isEarlierThen(const QDateTime &date, const QDateTime &other)
{
    // Only calendar days in the calendar zone are compared, so 23:59 and 00:01 of the next day
    // count as different days.
    return local(date).date() < local(other).date();
}

bool isEarlierThenToday(const QDateTime &date, const QDateTime &now)
{
    return isEarlierThen(date, now);
}

bool isLaterThenToday(const QDateTime &date, const QDateTime &now)
{
    return local(date).date() > local(now).date();
}

int daysBetweenDate(const QDateTime &a, const QDateTime &b)
{
    // Times of day play no part: 23:00 to 01:00 of the next day counts as 1.
    return static_cast<int>(local(a).date().daysTo(local(b).date()));
}

DateComponents dateComponentsWithUnits(const QDateTime &date, int units)
{
    const QDateTime here = local(date);
    DateComponents components;
    // Fields not asked for in `units` stay 0.
    if (units & Year)
        components.year = here.date().year();
    if (units & Month)
        components.month = here.date().month();
    if (units & Day)
        components.day = here.date().day();
    if (units & Hour)
        components.hour = here.time().hour();
    if (units & Minute)
        components.minute = here.time().minute();
    if (units & Second)
        components.second = here.time().second();
    if (units & Weekday)
        components.weekday = here.date().dayOfWeek() % 7 + 1;
    return components;
}

DateComponents dateComponents(const QDateTime &date)
{
    return dateComponentsWithUnits(date, Year | Month | Day);
}

DateComponents dateTimeComponents(const QDateTime &date)
{
    return dateComponentsWithUnits(date, Year | Month | Day | Hour | Minute | Second);
}

int year(const QDateTime &date)
{
    return local(date).date().year();
}

int month(const QDateTime &date)
{
    return local(date).date().month();
}

int day(const QDateTime &date)
{
    return local(date).date().day();
}

QString shortFormat(const QDateTime &date)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, currentIcuLocale()));
    // If ICU cannot make a formatter, the result is an empty string.
    return formatter ? format(date, *formatter) : QString();
}

QString shortFormatPattern()
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, currentIcuLocale()));
    // A null formatter also fails the cast and gets the fixed fallback pattern.
    const auto *simple = dynamic_cast<const icu::SimpleDateFormat *>(formatter.get());
    if (!simple)
        return QStringLiteral("yyyy-MM-dd");
    icu::UnicodeString icuPattern;
    simple->toPattern(icuPattern);
    const QString pattern = IcuText::fromUnicode(icuPattern);
    // Quoted text reads alike in both ('' a quote); a run of one field letter maps to Qt's letters for it,
    // and fields Qt has not (an era) are left out.
    QString result;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A quote that is never closed copies the rest of the pattern as quoted text.
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            result += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        switch (c.unicode()) {
        case 'y':
        case 'Y':
        case 'u':
            // Only a run of exactly two letters keeps the two-digit year; "y", "yyy" and longer
            // all become "yyyy".
            result += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            result += QString(std::min<qsizetype>(run, 4), QLatin1Char('M'));
            break;
        case 'd':
            result += QString(std::min<qsizetype>(run, 2), QLatin1Char('d'));
            break;
        case 'E':
        case 'c':
        case 'e':
            result += run <= 3 ? QStringLiteral("ddd") : QStringLiteral("dddd");
            break;
        default:
            // Field letters without a case above are dropped. Other characters, such as separators
            // and spaces, are copied with their whole run.
            if (!c.isLetter())
                result += pattern.mid(i, run);
            break;
        }
        i += run;
    }
    return result;
}

QString stringWithFormat(const QDateTime &date, const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(
        IcuText::toUnicode(pattern), currentIcuLocale(), status);
    // A pattern ICU rejects gives an empty string.
    return U_SUCCESS(status) ? format(date, formatter) : QString();
}

QString monthName(const QDateTime &date)
{
    return monthName(month(date), false);
}

QString monthName(int month, bool abbreviated)
{
    // Made once per language and thread, the twelve names at once: a formatter costs far more than a
    // name, and an opening sidebar names a month for every month of its archive.
    thread_local QHash<QString, QStringList> namesByLanguage;
    // ICU locale ids use underscores, so "en-GB" becomes "en_GB".
    const QString language = preferredLanguage().replace(u'-', u'_');
    const QString key = language + (abbreviated ? QStringLiteral("/MMM") : QStringLiteral("/MMMM"));
    auto names = namesByLanguage.find(key);
    if (names == namesByLanguage.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(language.toUtf8().constData());
        icu::SimpleDateFormat formatter(icu::UnicodeString(abbreviated ? "MMM" : "MMMM"), locale, status);
        // A failure is not cached, so the next call with the same key tries again.
        if (U_FAILURE(status))
            return {};
        // Read in UTC so that no zone moves a month's first day into the neighbouring month.
        formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
        QStringList made;
        for (int each = 1; each <= 12; ++each) {
            icu::UnicodeString text;
            // The first days of 2012's months, read in UTC, name the twelve months in order.
            formatter.format(static_cast<UDate>(QDate(2012, each, 1).startOfDay(QTimeZone::utc()).toMSecsSinceEpoch()), text);
            made.append(IcuText::fromUnicode(text));
        }
        names = namesByLanguage.insert(key, made);
    }
    // The month wraps: 13 names January and 0 names December.
    return names->at(normalisedDate(2012, month, 1).month() - 1);
}

QDateTime GMTFromLocalDate(const QDateTime &date)
{
    // The offset is the one in force at `date`, so a date near a daylight-saving change shifts by
    // the offset on its own side of the change.
    return date.addSecs(-calendarTimeZone().offsetFromUtc(date));
}

QDateTime localDateFromGMT(const QDateTime &date)
{
    return date.addSecs(calendarTimeZone().offsetFromUtc(date));
}

} // namespace DateAdditions
