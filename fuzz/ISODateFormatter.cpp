// Dates arrive in interchange files and API requests. Whatever the text, parsing must not crash, and a
// date it reads must write and read back as the same instant.
#include "Interchange/ISODateFormatter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const ISODateFormatter lenient(QTimeZone("Europe/Berlin"));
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
        const QDateTime whole = date.addMSecs(-date.time().msec());
        const QString written = writer.stringFromDate(whole, QTimeZone::utc());
        if (!written.isEmpty() && writer.dateFromString(written) != whole)
            std::abort();
    }
    return 0;
}
