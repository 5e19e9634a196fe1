#include "Model/Currencies/CurrencyRounding.h"

#include <unicode/ucurr.h>

namespace CurrencyRounding {

const QList<Decimal> &supportedRoundingValues()
{
    // Read from text with "." whatever the user's locale: these are exact units, not figures to show.
    static const QList<Decimal> values = [] {
        QList<Decimal> list;
        for (const char *text : { "1", "0.1", "0.01", "0.001", "0.0001", "0.00001", "0.000001", "0.5", "0.05", "0.005",
                                  "0.0005", "0.00005", "0.000005" })
            list.append(Decimal::fromString(QString::fromLatin1(text)));
        return list;
    }();
    return values;
}

Decimal roundingUnitForCode(const QString &isoCode)
{
    const Decimal unsure = Decimal::fromString(u"0.01");
    constexpr int kCodeLength = 3;
    if (isoCode.size() != kCodeLength)
        return unsure;
    const QString code = isoCode.toUpper();
    // ICU answers the usual two digits for codes it does not know; only a code it knows is trusted.
    UErrorCode status = U_ZERO_ERROR;
    if (!ucurr_isAvailable(reinterpret_cast<const UChar *>(code.utf16()), U_DATE_MIN, U_DATE_MAX, &status)
        || U_FAILURE(status))
        return unsure;
    status = U_ZERO_ERROR;
    const int32_t digits = ucurr_getDefaultFractionDigits(reinterpret_cast<const UChar *>(code.utf16()), &status);
    if (U_FAILURE(status) || digits < 0 || digits > 6)
        return unsure;
    return Decimal(1, -digits);
}

} // namespace CurrencyRounding
