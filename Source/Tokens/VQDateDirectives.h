// Formats a date with one calendar directive of the token language ("%d", "%Y", "%B") through ICU, in
// a given time zone and locale. Safe on any thread: each thread keeps the ICU formatters it made.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

class VQDateDirectives
{
public:
    // `format` is "%" followed by one directive letter and literal text: "%d." gives the day of month
    // and a full stop. Directives: d e m b B y Y j a A H M S x X (see README.md); an unknown directive
    // is copied as it stands. The date's fields are those of `zone`.
    static QString format(const QDateTime &date, QStringView format, const QTimeZone &zone, const QLocale &locale);

    // The date in the locale's short date style, without time, in `zone`.
    static QString shortDate(const QDateTime &date, const QTimeZone &zone, const QLocale &locale);

    // The locale's date styles, without time.
    enum class DateStyle { Short = 1, Medium = 2, Long = 3, Full = 4 };
    static QString dateInStyle(const QDateTime &date, DateStyle style, const QTimeZone &zone, const QLocale &locale);
};
