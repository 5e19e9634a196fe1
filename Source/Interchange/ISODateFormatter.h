// The one ISO 8601 printer and parser of the system: calendar (2014-03-07), ordinal (2014-066) and week
// (2014-W10-05) forms, with an optional time of day and zone offset. The interchange file and the JSON
// API write dates with the time included and read them with the default, lenient settings. Each user
// keeps its own instance; not safe for use from two threads at once.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// What a parsed text names. `month` is 0 for the ordinal and week forms, whose `day` counts from
// 1 January; `hour` 24 only stands for the end of the day (24:00:00).
struct ISODateComponents
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const ISODateComponents &) const = default;
};

class ISODateFormatter
{
public:
    enum class Format { Calendar = 0, Ordinal = 1, Week = 2 };

    // Where a parsed text lies in the UTF-8 bytes of the string (after skipped leading white space).
    struct Range
    {
        qsizetype location = -1; // -1: not found
        qsizetype length = 0;
    };

    // Offsets beyond ±18:00 name no zone of this world and are refused.
    static constexpr int kMaxOffsetSeconds = 18 * 3600;

    // `systemZone` is the zone of texts that name none, and of writing when no default zone is set.
    explicit ISODateFormatter(QTimeZone systemZone = QTimeZone::systemTimeZone());

    // Writing. The zone of `stringFromDate(date)`: the default zone, or the system zone when none is set.
    QTimeZone defaultTimeZone() const { return m_defaultTimeZone; }
    void setDefaultTimeZone(const QTimeZone &zone) { m_defaultTimeZone = zone; }
    Format format() const { return m_format; }
    void setFormat(Format format) { m_format = format; }
    // Separates hours, minutes and seconds; ":" by default. NUL is refused when parsing.
    QChar timeSeparator() const { return m_timeSeparator; }
    void setTimeSeparator(QChar separator) { m_timeSeparator = separator; }
    bool includeTime() const { return m_includeTime; }
    void setIncludeTime(bool include) { m_includeTime = include; }
    bool parsesStrictly() const { return m_parsesStrictly; }
    void setParsesStrictly(bool strict) { m_parsesStrictly = strict; }

    // "2014-03-07", or with the time "2014-03-07T09:05:00+0100" ("Z" at UTC): the wall-clock time in
    // the zone and the zone's offset at that instant. Seconds are whole. An invalid date, or one outside
    // the years 1 to 9999 in that zone, gives "".
    QString stringFromDate(const QDateTime &date) const;
    QString stringFromDate(const QDateTime &date, const QTimeZone &zone) const;
    QString weekDateStringForDate(const QDateTime &date, const QTimeZone &zone) const;

    // Parsing. Nothing for text that names no date, or whose fields are out of range (month 13, 30
    // February, minute 60, an offset beyond ±18:00): a date never differs from its text. `zone`
    // receives the zone the text names (invalid when none), `range` where the parsed text lies;
    // characters after it are not looked at.
    std::optional<ISODateComponents> dateComponentsFromString(QStringView text, QTimeZone *zone = nullptr,
                                                              Range *range = nullptr) const;
    // The instant of the text; a text without zone is read in the system zone. A wall-clock time that
    // the system zone skips (a daylight-saving gap) gives nothing. Invalid for text that does not parse.
    QDateTime dateFromString(QStringView text, QTimeZone *zone = nullptr, Range *range = nullptr) const;

    static QString replaceColonsInString(const QString &text, QChar separator);

private:
    QString timeAndZone(const QDateTime &local, bool zoneLetter) const;

    QTimeZone m_systemZone;
    QTimeZone m_defaultTimeZone;
    Format m_format = Format::Calendar;
    QChar m_timeSeparator = u':';
    bool m_includeTime = false;
    bool m_parsesStrictly = false;
};
