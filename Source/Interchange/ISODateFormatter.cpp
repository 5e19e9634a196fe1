/*
 * Reads and writes ISO 8601 dates. A Parser runs over the UTF-8 bytes of the text: it picks a date
 * form from the count of leading hyphens and the length of the first digit run, then reads an
 * optional time and zone, leaving any text after them unread. Forms that omit the year, century or
 * decade take them from today's date, read at most once per parse. dateComponentsFromString turns
 * a parse into fields and dateFromString into a QDateTime. stringFromDate writes the calendar,
 * ordinal or week form, with time and offset when set.
 */
#include "Interchange/ISODateFormatter.h"

#include "Platform/Core/Assert.h"
#include "Platform/Core/GenericException.h"

#include <QByteArray>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII blanks only; a non-ASCII space arrives as several UTF-8 bytes and is not matched.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int daysInYear(int year)
{
    return QDate::isLeapYear(year) ? 366 : 365;
}

int weeksInYear(int year)
{
    // 28 December always lies in the last week of its year.
    return QDate(year, 12, 28).weekNumber();
}

// The date a week form names: day `weekday` (Monday 1) of week `week` of the week-numbering year.
QDate dateOfWeek(int year, int week, int weekday)
{
    // 4 January always lies in week 1.
    const QDate fourth(year, 1, 4);
    // dayOfWeek runs from Monday 1 to Sunday 7, so this steps back to the Monday of week 1. For
    // 2020, 4 January is a Saturday (6), giving Monday 30 December 2019.
    const QDate monday = fourth.addDays(1 - fourth.dayOfWeek());
    // 2020-W01-3 is 30 December 2019 plus no weeks and 2 days, that is 1 January 2020. The product
    // is widened to qint64 before adding.
    return monday.addDays(qint64(week - 1) * 7 + weekday - 1);
}

// One parse of one text: a cursor over its UTF-8 bytes.
//
// Date forms (n digits after h leading hyphens):
//   YYYYMMDD  YYYYDDD  YYMMDD  YYYY[-MM[-DD] | -DDD | -MMDD | -Www[-D]]  YY[-MM[-DD] | -DDD | -MMDD | -M]
//   YYWww[-D]  YY (a century)  -YYMM[-DD]  -YY[-MM]  --MM[-DD]  --MMDD  ---DD  -DDD  -Www[-D]  -W-D
//   T<time> (today)
// Time after "T" or one blank: hh[:mm[:ss]] with decimal fractions on the last part, or the compact
// hhmm and hhmmss; zone: Z, or +hh[[:]mm] / -hh[[:]mm].
class Parser
{
public:
    // Keeps pointers into text, which must outlive the parser.
    Parser(const QByteArray &text, const QByteArray &separator, bool strict)
        : m_begin(text.constData())
        , m_p(text.constData())
        , m_end(text.constData() + text.size())
        , m_separator(separator)
        , m_strict(strict)
    { }

    // Succeeds once date, time and zone have been read; whatever follows is left unread, and
    // length() tells how far the parse went.
    bool parse()
    {
        if (m_strict) {
            if (m_p < m_end && isSpace(*m_p))
                return false;
        } else {
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
        }
        // location() counts from here, so skipped blanks lie before the range rather than in it.
        m_start = m_p;
        if (!parseDate() || !parseTime() || !parseZone())
            return false;
        return true;
    }

    // Both are counted in bytes of the UTF-8 text.
    qsizetype location() const { return m_start - m_begin; }
    qsizetype length() const { return m_p - m_start; }

    QDate date;
    // At most 24, and 24 only with zero minutes, seconds and milliseconds, which parseTime
    // enforces.
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Rounded from a fraction; a rounding up to 1000 is carried into second.
    int millisecond = 0;
    bool dayOfYearForm = false; // ordinal and week forms count the day from 1 January
    std::optional<int> offset; // seconds east of UTC, when the text names a zone

private:
    bool at(char c) const { return m_p < m_end && *m_p == c; }
    bool digitAt(qsizetype ahead = 0) const { return m_p + ahead < m_end && isDigit(m_p[ahead]); }
    int digitRun() const
    {
        int n = 0;
        while (m_p + n < m_end && isDigit(m_p[n]))
            ++n;
        return n;
    }
    // Reads `count` digits (the caller checked they are there).
    int take(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i)
            value = value * 10 + (*m_p++ - '0');
        return value;
    }
    // Compares the whole separator byte by byte, since it may be several UTF-8 bytes.
    bool atSeparator() const
    {
        return m_end - m_p >= m_separator.size() && std::equal(m_separator.begin(), m_separator.end(), m_p);
    }

    // Cached so that every part of one parse uses the same day, and a form reading both the year
    // and the month cannot straddle midnight.
    QDate today() const
    {
        if (!m_today)
            m_today = QDate::currentDate();
        return *m_today;
    }
    // For a today in 2024, century() is 2000 and decade() is 2020.
    int century() const { return today().year() / 100 * 100; }
    int decade() const { return today().year() / 10 * 10; }

    bool calendar(int year, int month, int day)
    {
        // QDate rejects year 0, month 13 or 30 February, so those fail here.
        date = QDate(year, month, day);
        return date.isValid();
    }
    bool ordinal(int year, int dayOfYear)
    {
        dayOfYearForm = true;
        // 2023-366 fails; 2024-366, a leap year, is 31 December.
        if (year == 0 || dayOfYear < 1 || dayOfYear > daysInYear(year))
            return false;
        date = QDate(year, 1, 1).addDays(dayOfYear - 1);
        return date.isValid();
    }
    // After "W": ww, then optionally "-" and the weekday D (one or two digits; Monday when absent).
    bool weekForm(int year)
    {
        ++m_p;
        const int run = digitRun();
        // Lenient "2024-W" with no week number reads as 1 January.
        if (run == 0) {
            if (m_strict)
                return false;
            return calendar(year, 1, 1);
        }
        // At most two digits for the week, so the compact 2024W015 reads week 1, day 5.
        const int week = take(std::min(run, 2));
        int weekday = 1;
        const bool dash = at('-') && digitAt(1);
        if (dash)
            ++m_p;
        // Two digits are allowed because weekDateStringForDate writes the weekday as 01 to 07.
        if (digitAt()) {
            const int dayRun = digitRun();
            if (dayRun > 2)
                return false;
            weekday = take(dayRun);
        }
        dayOfYearForm = true;
        // weeksInYear gives 52 or 53, so 2020-W53 is valid and 2021-W53 fails.
        if (year == 0 || week < 1 || week > weeksInYear(year) || weekday < 1 || weekday > 7)
            return false;
        date = dateOfWeek(year, week, weekday);
        return date.isValid();
    }
    // "-DD" after a month, when present: exactly two digits.
    bool optionalDay(int year, int month)
    {
        // A hyphen with no digit after it stays unread and the day is the first: 2024-03 is 1
        // March.
        if (at('-') && digitAt(1)) {
            ++m_p;
            if (digitRun() != 2)
                return false;
            return calendar(year, month, take(2));
        }
        return calendar(year, month, 1);
    }
    // After "YYYY-" or "YY-": MM[-DD], DDD, MMDD, or (lenient, two-digit years only) M.
    bool monthOrDay(int year, bool oneDigitMonth)
    {
        // The run length picks the form: 1 is a lenient month (24-3), 2 is MM[-DD], 3 is an
        // ordinal day (2024-075), 4 is MMDD (2024-0315).
        switch (digitRun()) {
        case 1:
            if (!oneDigitMonth || m_strict)
                return false;
            return calendar(year, take(1), 1);
        case 2:
            return optionalDay(year, take(2));
        case 3:
            return ordinal(year, take(3));
        case 4: {
            const int month = take(2);
            return calendar(year, month, take(2));
        }
        default:
            return false;
        }
    }

    bool parseDate()
    {
        // The T<time> form: the date is today and a time must follow, so a T with no digit fails.
        if (at('T')) {
            ++m_p;
            if (!digitAt())
                return false;
            date = today();
            m_timeRequired = true;
            return true;
        }
        int hyphens = 0;
        while (at('-')) {
            ++hyphens;
            ++m_p;
        }
        const int n = digitRun();
        // Five digits, or nine and more, fit no form.
        if (n >= 9 || n == 5)
            return false;
        switch (n) {
        case 8: {
            if (hyphens != 0)
                return false;
            const int year = take(4);
            const int month = take(2);
            return calendar(year, month, take(2));
        }
        // 2024075 is the 75th day of 2024.
        case 7: {
            if (hyphens != 0)
                return false;
            const int year = take(4);
            return ordinal(year, take(3));
        }
        case 6: {
            if (hyphens != 0)
                return false;
            // 240315 is 15 March of year 24 of today's century.
            const int year = century() + take(2);
            const int month = take(2);
            return calendar(year, month, take(2));
        }
        case 4:
            return fourDigits(hyphens);
        case 3:
            // -DDD is a day of today's year; three digits with no hyphen name nothing.
            if (hyphens == 0 || (hyphens > 2 && !m_strict))
                return false;
            return ordinal(today().year(), take(3));
        case 2:
            return twoDigits(hyphens, take(2), false);
        case 1:
            // Strict reads -4W15 as week 15 of year 4 of today's decade; lenient reads a one-digit
            // year or month through the two-digit forms.
            if (m_strict) {
                // The implied-decade week form: -YWww[-D] or -Y-Www[-D].
                if (hyphens != 1)
                    return false;
                const int year = decade() + take(1);
                if (at('-') && m_p + 1 < m_end && m_p[1] == 'W')
                    ++m_p;
                return at('W') && weekForm(year);
            }
            return twoDigits(hyphens, take(1), true);
        case 0:
            // With no digits, only -Www and -W-D remain.
            return weekOfToday(hyphens);
        }
        return false;
    }

    bool fourDigits(int hyphens)
    {
        const int value = take(4);
        // --MMDD: 0315 splits into month 3 and day 15 of today's year.
        if (hyphens == 2)
            return calendar(today().year(), value / 100, value % 100);
        if (hyphens == 1) {
            // -YYMM[-DD]: a year of today's century.
            return optionalDay(century() + value / 100, value % 100);
        }
        if (hyphens != 0)
            return false;
        const bool dash = at('-');
        if (dash)
            ++m_p;
        if (at('W'))
            return weekForm(value);
        // A year alone is 1 January. A hyphen not followed by a digit is put back, so it is
        // neither read nor counted in length().
        if (!digitAt()) {
            if (dash)
                --m_p;
            return calendar(value, 1, 1);
        }
        return monthOrDay(value, false);
    }

    bool twoDigits(int hyphens, int value, bool oneDigit)
    {
        switch (hyphens) {
        case 0: {
            // YY- and YYWww take the year in today's century.
            const int year = century() + value;
            if (at('-')) {
                ++m_p;
                if (at('W'))
                    return weekForm(year);
                return monthOrDay(year, true);
            }
            if (at('W'))
                return weekForm(year);
            // A century alone: its first year.
            return calendar(value * 100, 1, 1);
        }
        case 1: {
            // -YY is in today's century, lenient -Y in today's decade; with -MM it is the first of
            // that month.
            const int year = (oneDigit ? decade() : century()) + value;
            if (at('-') && digitAt(1)) {
                ++m_p;
                if (digitRun() != 2)
                    return false;
                return calendar(year, take(2), 1);
            }
            return calendar(year, 1, 1);
        }
        case 2:
            // --MM[-DD] in today's year.
            return optionalDay(today().year(), value);
        case 3:
            // ---DD: a day of today's month, with year and month from one cached today.
            return calendar(today().year(), today().month(), value);
        default:
            return false;
        }
    }

    bool weekOfToday(int hyphens)
    {
        // -Www needs exactly one hyphen; -W-D also takes two when lenient.
        if (!(hyphens == 1 || (hyphens == 2 && !m_strict)) || !at('W'))
            return false;
        if (m_p + 1 < m_end && m_p[1] == '-') {
            // -W-D: day D of the current week.
            m_p += 2;
            if (digitRun() != 1)
                return false;
            const int weekday = take(1);
            if (weekday < 1 || weekday > 7)
                return false;
            dayOfYearForm = true;
            // Moves within today's week: on a Friday (5), -W-2 goes back 3 days to Tuesday.
            date = today().addDays(weekday - today().dayOfWeek());
            return true;
        }
        if (hyphens != 1)
            return false;
        // The week-numbering year, which can differ from the calendar year around New Year.
        int weekYear = 0;
        today().weekNumber(&weekYear);
        return weekForm(weekYear);
    }

    // Digits, then optionally "." or "," and more digits: the whole part and the fraction in
    // billionths.
    bool decimal(int maxWholeDigits, int *whole, qint64 *billionths)
    {
        const int run = digitRun();
        if (run < 1 || run > maxWholeDigits)
            return false;
        *whole = take(run);
        *billionths = 0;
        // A comma or full stop counts as a decimal mark only when a digit follows and it is not
        // the time separator. With separator ",", the text 12,30 is therefore hours and minutes.
        if ((at('.') || at(',')) && digitAt(1) && !atSeparator()) {
            ++m_p;
            // Each digit is worth a tenth of the one before, so .5 adds 500000000. From the tenth
            // digit on, scale is 0, so further digits are read and dropped.
            qint64 scale = 100000000;
            while (digitAt()) {
                *billionths += (*m_p++ - '0') * scale;
                scale /= 10;
            }
        }
        return true;
    }

    bool parseTime()
    {
        // One T or blank may stand between date and time; after the T<time> form the T is already
        // read.
        if (!m_timeRequired && (at('T') || (m_p < m_end && isSpace(*m_p))))
            ++m_p;
        // Having no time is fine unless the date form demanded one.
        if (!digitAt())
            return !m_timeRequired;
        const int run = digitRun();
        qint64 billionths = 0;
        // Four or six digits are compact: 1230 is 12:30 and 123045.5 is 12:30:45.500.
        if (run == 4 || run == 6) {
            // Compact: hhmm or hhmmss, a fraction on the last part.
            hour = take(2);
            if (run == 4) {
                if (!decimal(2, &minute, &billionths))
                    return false;
                setSecondsFromMinuteFraction(billionths);
            } else {
                minute = take(2);
                if (!decimal(2, &second, &billionths))
                    return false;
                // Rounded to the nearest millisecond: .9996 gives 1000, which the step below
                // carries into the second.
                millisecond = int((billionths + 500000) / 1000000);
            }
        } else if (run <= 2) {
            hour = take(run);
            if (atSeparator()) {
                m_p += m_separator.size();
                // With a comma or full stop as separator, fractions cannot be told apart from
                // separators, so minutes and seconds are whole numbers of one or two digits.
                if (m_separator == "," || m_separator == ".") {
                    if (!digitAt() || digitRun() > 2)
                        return false;
                    minute = take(digitRun());
                    if (atSeparator()) {
                        m_p += m_separator.size();
                        if (!digitAt() || digitRun() > 2)
                            return false;
                        second = take(digitRun());
                    }
                } else {
                    if (!decimal(2, &minute, &billionths))
                        return false;
                    // A fraction of the minute gives the seconds, and then no seconds part is
                    // read: 12:30.5 is 12:30:30.
                    if (billionths > 0) {
                        setSecondsFromMinuteFraction(billionths);
                    } else if (atSeparator()) {
                        m_p += m_separator.size();
                        if (!decimal(2, &second, &billionths))
                            return false;
                        millisecond = int((billionths + 500000) / 1000000);
                    }
                }
            }
        } else {
            return false;
        }
        if (millisecond == 1000) {
            millisecond = 0;
            ++second;
        }
        // 24:00:00 is the end of the day; dateFromString turns it into midnight of the next.
        if (hour == 24)
            return minute == 0 && second == 0 && millisecond == 0;
        return hour <= 23 && minute <= 59 && second <= 59;
    }

    void setSecondsFromMinuteFraction(qint64 billionths)
    {
        // The minute fraction times 60, rounded to milliseconds: 0.5 (500000000) gives 30000, that
        // is 30 s and 0 ms.
        const qint64 milliseconds = (billionths * 60 + 500000) / 1000000;
        second = int(milliseconds / 1000);
        millisecond = int(milliseconds % 1000);
    }

    bool parseZone()
    {
        const char *before = m_p;
        if (!m_strict && m_p < m_end && isSpace(*m_p))
            ++m_p;
        if (at('Z')) {
            ++m_p;
            offset = 0;
            return true;
        }
        if (at('+') || at('-')) {
            const int sign = *m_p == '-' ? -1 : 1;
            ++m_p;
            const int run = digitRun();
            // A sign with no digits is no zone; the cursor goes back so the sign stays unread.
            if (run == 0) {
                m_p = before;
                return true;
            }
            // Up to two hour digits, then minutes with or without the separator: +0530 and +05:30
            // both give 19800 seconds, and -0330 gives -12600.
            const int hours = take(std::min(run, 2));
            int minutes = 0;
            const char *afterHours = m_p;
            if (atSeparator())
                m_p += m_separator.size();
            if (digitAt()) {
                const int minuteRun = digitRun();
                if (minuteRun > 2)
                    return false;
                minutes = take(minuteRun);
            } else {
                // A separator without minute digits after it stays unread.
                m_p = afterHours;
            }
            const int seconds = hours * 3600 + minutes * 60;
            if (minutes > 59 || seconds > ISODateFormatter::kMaxOffsetSeconds)
                return false;
            offset = sign * seconds;
            return true;
        }
        m_p = before;
        return true;
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    const char *m_start = nullptr;
    QByteArray m_separator;
    bool m_strict;
    // Read only by the forms that leave out the year (reading the clock costs more than most parses).
    mutable std::optional<QDate> m_today;
    // Set by the T<time> form; parseTime then must find digits and does not skip a further T.
    bool m_timeRequired = false;
};

// "+0100", "-0330"; "Z" within a minute of UTC when `zoneLetter`.
QString offsetDesignator(int seconds, bool zoneLetter)
{
    // Offsets under a minute either way become Z when allowed; otherwise seconds are dropped, so
    // -12600 gives -0330.
    if (zoneLetter && seconds > -60 && seconds < 60)
        return QStringLiteral("Z");
    const int magnitude = std::abs(seconds);
    return QString::asprintf("%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

// The zone of a fixed offset. Qt's offset zones stop at ±14:00, short of the ±18:00 the text may
// name; beyond that a zone of our own carries the offset, so the text is read at its own offset and not
// in the system zone.
QTimeZone fixedOffsetZone(int seconds)
{
    if (seconds == 0)
        return QTimeZone::utc();
    if (seconds >= QTimeZone::MinUtcOffsetSecs && seconds <= QTimeZone::MaxUtcOffsetSecs)
        return QTimeZone(seconds);
    // For 54000 seconds the name is UTC+1500.
    const QString name = QStringLiteral("UTC") + offsetDesignator(seconds, false);
    return QTimeZone(name.toLatin1(), seconds, name, name);
}

} // namespace

ISODateFormatter::ISODateFormatter(QTimeZone systemZone)
    : m_systemZone(systemZone.isValid() ? std::move(systemZone) : QTimeZone::utc())
{
}

QString ISODateFormatter::stringFromDate(const QDateTime &date) const
{
    // A valid default zone wins over the system zone.
    return stringFromDate(date, m_defaultTimeZone.isValid() ? m_defaultTimeZone : m_systemZone);
}

QString ISODateFormatter::stringFromDate(const QDateTime &date, const QTimeZone &zone) const
{
    if (!date.isValid())
        return {};
    // An invalid zone passed in falls back to the system zone.
    const QDateTime local = date.toTimeZone(zone.isValid() ? zone : m_systemZone);
    const QDate day = local.date();
    if (day.year() < 1 || day.year() > 9999)
        return {}; // no four-digit year: a text the parser would not read back
    QString text;
    switch (m_format) {
    case Format::Calendar:
        text = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
        break;
    case Format::Ordinal:
        // Day of year in three digits: 15 March 2024 is 2024-075.
        text = QString::asprintf("%04d-%03d", day.year(), day.dayOfYear());
        break;
    case Format::Week:
        // The week form converts on its own and returns its whole text from there.
        return weekDateStringForDate(date, zone);
    default:
        throw GenericException(QStringLiteral("self.format was %1, not calendar (%2), week (%3), or ordinal (%4)")
                                   .arg(int(m_format))
                                   .arg(0)
                                   .arg(2)
                                   .arg(1));
    }
    // The calendar and ordinal forms may write Z for UTC.
    if (m_includeTime)
        text += timeAndZone(local, true);
    return text;
}

QString ISODateFormatter::weekDateStringForDate(const QDateTime &date, const QTimeZone &zone) const
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toTimeZone(zone.isValid() ? zone : m_systemZone);
    if (local.date().year() < 1 || local.date().year() > 9999)
        return {};
    int weekYear = 0;
    // The week-numbering year can differ from the calendar year: 1 January 2021 is written
    // 2020-W53-05.
    const int week = local.date().weekNumber(&weekYear);
    QString text = QString::asprintf("%d-W%02d-%02d", weekYear, week, local.date().dayOfWeek());
    // The week form always writes a numeric offset, +0000 for UTC.
    if (m_includeTime)
        text += timeAndZone(local, false);
    return text;
}

QString ISODateFormatter::timeAndZone(const QDateTime &local, bool zoneLetter) const
{
    const QChar separator = m_timeSeparator.isNull() ? QChar(u':') : m_timeSeparator;
    // Whole seconds only; 14:05:09.750 is written T14:05:09.
    const QTime time = local.time();
    // The offset in force at the instant written, not at the moment of writing.
    return u'T'
        + replaceColonsInString(QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second()),
                                separator)
        + offsetDesignator(local.offsetFromUtc(), zoneLetter);
}

std::optional<ISODateComponents> ISODateFormatter::dateComponentsFromString(QStringView text, QTimeZone *zone,
                                                                            Range *range) const
{
    AMBREL_ASSERT(!m_timeSeparator.isNull(), "Time separator must not be NUL.");
    // Out parameters are cleared first, so a failed parse leaves them empty.
    if (zone)
        *zone = QTimeZone();
    if (range)
        *range = Range();
    // Strict parsing always uses the colon, whatever separator is set.
    const QString separator = m_parsesStrictly ? QStringLiteral(":") : QString(m_timeSeparator);
    const QByteArray utf8 = text.toUtf8();
    Parser parser(utf8, separator.toUtf8(), m_parsesStrictly);
    if (!parser.parse())
        return std::nullopt;
    ISODateComponents components;
    components.year = parser.date.year();
    // Ordinal and week forms give the day of the year and leave month unset. A week date lands in
    // its calendar year, so 2020-W53-5 gives year 2021, day 1.
    if (parser.dayOfYearForm) {
        components.day = parser.date.dayOfYear();
    } else {
        components.month = parser.date.month();
        components.day = parser.date.day();
    }
    components.hour = parser.hour;
    components.minute = parser.minute;
    components.second = parser.second;
    components.millisecond = parser.millisecond;
    // A zone only when the text named one; otherwise *zone stays invalid.
    if (zone && parser.offset)
        *zone = fixedOffsetZone(*parser.offset);
    if (range)
        *range = {parser.location(), parser.length()};
    return components;
}

QDateTime ISODateFormatter::dateFromString(QStringView text, QTimeZone *zone, Range *range) const
{
    QTimeZone found;
    Range where;
    // Read into locals, so zone and range are set only on success.
    const std::optional<ISODateComponents> components = dateComponentsFromString(text, &found, &where);
    if (zone)
        *zone = QTimeZone();
    if (range)
        *range = Range();
    if (!components)
        return {};
    // A month of 0 marks the day-of-year form: year 2024, day 75 is 15 March.
    QDate day = components->month == 0 ? QDate(components->year, 1, 1).addDays(components->day - 1)
                                        : QDate(components->year, components->month, components->day);
    QTime time(components->hour % 24, components->minute, components->second, components->millisecond);
    // Hour 24 becomes 0 through the modulo and moves to the next day: 2024-03-15T24:00 is
    // 2024-03-16 00:00.
    if (components->hour == 24)
        day = day.addDays(1);
    // Without an offset in the text, the system zone is used, not the default zone.
    const QTimeZone readIn = found.isValid() ? found : m_systemZone;
    const QDateTime result(day, time, readIn);
    if (!result.isValid() || result.date() != day || result.time() != time)
        return {}; // a wall-clock time the zone skips
    if (zone)
        *zone = found;
    if (range)
        *range = where;
    return result;
}

QString ISODateFormatter::replaceColonsInString(const QString &text, QChar separator)
{
    // No copy is made when the separator is already the colon.
    if (separator == u':')
        return text;
    QString replaced = text;
    replaced.replace(u':', separator);
    return replaced;
}
