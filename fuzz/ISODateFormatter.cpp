// Dates arrive in interchange files and API requests. Whatever the text, parsing must not crash, a
// date it reads must be the date and time the text names in the zone it names (or the system zone),
// never rolled over into another, and it must write and read back as the same instant.
#include "Interchange/ISODateFormatter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QTimeZone berlin("Europe/Berlin");
    static const ISODateFormatter lenient(berlin);
    static const ISODateFormatter strict = [] {
        ISODateFormatter formatter(QTimeZone::utc());
        formatter.setParsesStrictly(true);
        return formatter;
    }();
    static const ISODateFormatter writer = [] {
        ISODateFormatter formatter(QTimeZone::utc());
        formatter.setIncludeTime(true);
        return formatter;
    }();
    for (const ISODateFormatter *formatter : {&lenient, &strict}) {
        ISODateFormatter::Range range;
        const QDateTime date = formatter->dateFromString(text, nullptr, &range);
        if (!date.isValid())
            continue;
        if (range.location < 0 || range.location + range.length > text.toUtf8().size())
            std::abort();
        QTimeZone named;
        const std::optional<ISODateComponents> parts = formatter->dateComponentsFromString(text, &named);
        if (!parts)
            std::abort();
        QDate day = parts->month == 0 ? QDate(parts->year, 1, 1).addDays(parts->day - 1)
                                      : QDate(parts->year, parts->month, parts->day);
        if (parts->hour == 24)
            day = day.addDays(1);
        const QDateTime shown = date.toTimeZone(named.isValid() ? named : formatter == &lenient ? berlin : QTimeZone::utc());
        if (shown.date() != day
            || shown.time() != QTime(parts->hour % 24, parts->minute, parts->second, parts->millisecond))
            std::abort();
        const QDateTime whole = date.addMSecs(-date.time().msec());
        const QString written = writer.stringFromDate(whole, QTimeZone::utc());
        if (!written.isEmpty() && writer.dateFromString(written) != whole)
            std::abort();
    }
    return 0;
}
