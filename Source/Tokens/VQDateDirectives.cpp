#include "Tokens/VQDateDirectives.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::Locale icuLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toUtf8().constData());
}

// The ICU zone of a Qt zone. A zone ICU does not know by its id (a POSIX TZ string, a bare offset)
// becomes a fixed zone with the offset the Qt zone has at `at`.
std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone &zone, const QDateTime &at)
{
    const QTimeZone valid = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QByteArray id = valid.id();
    std::unique_ptr<icu::TimeZone> result(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    if (result && *result != icu::TimeZone::getUnknown())
        return result;
    const int offsetMs = valid.offsetFromUtc(at) * 1000;
    return std::make_unique<icu::SimpleTimeZone>(offsetMs, icu::UnicodeString::fromUTF8(id.constData()));
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString formatWith(icu::DateFormat *formatter, const QDateTime &date, const QTimeZone &zone)
{
    if (!formatter)
        return QString();
    formatter->adoptTimeZone(icuZone(zone, date).release());
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    return toQString(out);
}

QString formatPattern(const char *pattern, const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(pattern, -1, US_INV), icuLocale(locale), status);
    if (U_FAILURE(status))
        return QString();
    return formatWith(&formatter, date, zone);
}

QString formatStyle(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle, const QDateTime &date,
                    const QTimeZone &zone, const QLocale &locale)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icuLocale(locale)));
    return formatWith(formatter.get(), date, zone);
}

// The calendar directives and the ICU (Unicode TR35) patterns that write the same field.
struct Directive
{
    char16_t letter;
    const char *pattern;
};
constexpr Directive kDirectives[] = {
    {u'd', "dd"},   {u'e', "d"},    {u'm', "MM"},   {u'b', "MMM"}, {u'B', "MMMM"}, {u'y', "yy"},
    {u'Y', "yyyy"}, {u'j', "DDD"},  {u'a', "EEE"},  {u'A', "EEEE"}, {u'H', "HH"},  {u'M', "mm"},
    {u'S', "ss"},
};

} // namespace

QString VQDateDirectives::format(const QDateTime &date, QStringView format, const QTimeZone &zone,
                                 const QLocale &locale)
{
    if (!date.isValid() || format.size() < 2 || format.front() != u'%')
        return format.toString();
    const char16_t letter = format[1].unicode();
    const QStringView rest = format.mid(2);
    QString field;
    if (letter == u'x') {
        field = formatStyle(icu::DateFormat::kShort, icu::DateFormat::kNone, date, zone, locale);
    } else if (letter == u'X') {
        field = formatStyle(icu::DateFormat::kNone, icu::DateFormat::kMedium, date, zone, locale);
    } else {
        const Directive *found = nullptr;
        for (const Directive &directive : kDirectives) {
            if (directive.letter == letter)
                found = &directive;
        }
        if (!found)
            return format.toString();
        field = formatPattern(found->pattern, date, zone, locale);
    }
    return field + rest.toString();
}

QString VQDateDirectives::shortDate(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    return dateInStyle(date, DateStyle::Short, zone, locale);
}

QString VQDateDirectives::dateInStyle(const QDateTime &date, DateStyle style, const QTimeZone &zone,
                                      const QLocale &locale)
{
    if (!date.isValid())
        return QString();
    icu::DateFormat::EStyle icuStyle = icu::DateFormat::kShort;
    switch (style) {
    case DateStyle::Short:
        icuStyle = icu::DateFormat::kShort;
        break;
    case DateStyle::Medium:
        icuStyle = icu::DateFormat::kMedium;
        break;
    case DateStyle::Long:
        icuStyle = icu::DateFormat::kLong;
        break;
    case DateStyle::Full:
        icuStyle = icu::DateFormat::kFull;
        break;
    }
    return formatStyle(icuStyle, icu::DateFormat::kNone, date, zone, locale);
}
