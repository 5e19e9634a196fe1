/*
 * Formats a date with one directive letter. The letter maps to an ICU pattern or to a pair of date
 * and time styles, and a formatter is made or reused per thread, keyed by pattern or styles
 * together with the locale. Before each format the formatter is given the ICU zone for the Qt
 * zone, unless it already holds that zone by id. A zone ICU does not know becomes a fixed offset
 * taken at the formatted date, and it is set again on every call. Each thread's cache is emptied
 * whole once it holds 64 formatters.
 */
#include "Tokens/VQDateDirectives.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <functional>
#include <memory>
#include <unordered_map>

namespace {

icu::Locale icuLocale(const QLocale &locale)
{
    // The C locale is given ICU's POSIX English locale instead of its Qt name.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toUtf8().constData());
}

// The ICU zone of a Qt zone, and whether it stands for the zone at every date. A zone ICU does not know
// by its id (a POSIX TZ string, a bare offset) becomes a fixed zone with the offset the Qt zone has at `at`.
std::pair<std::unique_ptr<icu::TimeZone>, bool> icuZone(const QTimeZone &valid, const QDateTime &at)
{
    const QByteArray id = valid.id();
    std::unique_ptr<icu::TimeZone> result(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    // For an id it does not know, ICU returns its unknown zone rather than null, so that zone is
    // compared as well.
    if (result && *result != icu::TimeZone::getUnknown())
        return { std::move(result), true };
    // Qt gives the offset in seconds and ICU takes milliseconds: an offset of +3600 s becomes
    // 3600000 ms. That offset holds only near `at`, hence false.
    const int offsetMs = valid.offsetFromUtc(at) * 1000;
    return { std::make_unique<icu::SimpleTimeZone>(offsetMs, icu::UnicodeString::fromUTF8(id.constData())), false };
}

QString toQString(const icu::UnicodeString &text)
{
    // ICU and Qt strings are both UTF-16, so the code units are copied as they stand.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Making an ICU formatter reads its locale's data, which costs far more than formatting (a rendering
// formats a date on every page): each thread keeps the formatters it made, by pattern or styles and
// locale, with the zone last given to each.
struct KeptFormatter
{
    std::unique_ptr<icu::DateFormat> formatter;
    QByteArray zone; // empty while the zone set depends on the date formatted
};

constexpr qsizetype kKeptFormatters = 64;

KeptFormatter *keptFormatter(const QString &key, const std::function<icu::DateFormat *()> &make)
{
    // One map per thread, so formatters are never shared between threads and need no lock.
    thread_local std::unordered_map<QString, KeptFormatter> kept;
    const auto found = kept.find(key);
    if (found != kept.end())
        return &found->second;
    std::unique_ptr<icu::DateFormat> formatter(make());
    // A formatter that cannot be made is not kept; formatWith then returns an empty string.
    if (!formatter)
        return nullptr;
    // At the limit the whole cache is dropped rather than one entry. Pointers returned earlier
    // become invalid, but each one is used only in the call that fetched it.
    if (qsizetype(kept.size()) >= kKeptFormatters)
        kept.clear();
    return &kept.emplace(key, KeptFormatter { std::move(formatter), {} }).first->second;
}

QString formatWith(KeptFormatter *kept, const QDateTime &date, const QTimeZone &zone)
{
    if (!kept)
        return QString();
    const QTimeZone valid = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QByteArray id = valid.id();
    // An empty kept zone marks a formatter that is new or holds a fixed-offset fallback, so the
    // zone is built again for this date. For example, a POSIX TZ string gets its summer or winter
    // offset anew on each call.
    if (kept->zone.isEmpty() || kept->zone != id) {
        auto [icu, atEveryDate] = icuZone(valid, date);
        kept->formatter->adoptTimeZone(icu.release());
        kept->zone = atEveryDate ? id : QByteArray();
    }
    icu::UnicodeString out;
    // The date is passed as its UTC instant in milliseconds; the adopted zone decides which fields
    // are written.
    kept->formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    return toQString(out);
}

QString formatPattern(const char *pattern, const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    // For example "dd|fr_FR". The pattern letters before '|' keep these keys apart from the
    // digit-and-space style keys.
    const QString key = QLatin1String(pattern) + u'|' + locale.name();
    return formatWith(keptFormatter(key,
                                    [&]() -> icu::DateFormat * {
                                        UErrorCode status = U_ZERO_ERROR;
                                        auto formatter = std::make_unique<icu::SimpleDateFormat>(
                                            icu::UnicodeString(pattern, -1, US_INV), icuLocale(locale), status);
                                        return U_FAILURE(status) ? nullptr : formatter.release();
                                    }),
                      date, zone);
}

QString formatStyle(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle, const QDateTime &date,
                    const QTimeZone &zone, const QLocale &locale)
{
    const QString key = QStringLiteral("%1 %2|%3").arg(int(dateStyle)).arg(int(timeStyle)).arg(locale.name());
    return formatWith(
        keptFormatter(key,
                      [&] { return icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icuLocale(locale)); }),
        date, zone);
}

// The calendar directives and the ICU (Unicode TR35) patterns that write the same field.
struct Directive
{
    char16_t letter;
    const char *pattern;
};
// Each directive letter is paired with the pattern that writes the same field; 'x' and 'X' use
// locale styles instead and are handled in format.
constexpr Directive kDirectives[] = {
    {u'd', "dd"},   {u'e', "d"},    {u'm', "MM"},   {u'b', "MMM"}, {u'B', "MMMM"}, {u'y', "yy"},
    {u'Y', "yyyy"}, {u'j', "DDD"},  {u'a', "EEE"},  {u'A', "EEEE"}, {u'H', "HH"},  {u'M', "mm"},
    {u'S', "ss"},
};

} // namespace

QString VQDateDirectives::format(const QDateTime &date, QStringView format, const QTimeZone &zone,
                                 const QLocale &locale)
{
    // An invalid date, a text shorter than two characters, or a text without a leading '%' is
    // returned unchanged.
    if (!date.isValid() || format.size() < 2 || format.front() != u'%')
        return format.toString();
    const char16_t letter = format[1].unicode();
    const QStringView rest = format.mid(2);
    QString field;
    if (letter == u'x') {
        // 'x' is the locale's short date without time; 'X' is the medium time without date.
        field = formatStyle(icu::DateFormat::kShort, icu::DateFormat::kNone, date, zone, locale);
    } else if (letter == u'X') {
        field = formatStyle(icu::DateFormat::kNone, icu::DateFormat::kMedium, date, zone, locale);
    } else {
        const Directive *found = nullptr;
        // A linear scan over a small table whose letters are unique.
        for (const Directive &directive : kDirectives) {
            if (directive.letter == letter)
                found = &directive;
        }
        if (!found)
            return format.toString();
        field = formatPattern(found->pattern, date, zone, locale);
    }
    // Literal text after the letter is appended unchanged: "%d." for the third of a month gives
    // "03.".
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
    // The default also covers any style value that no case names.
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
