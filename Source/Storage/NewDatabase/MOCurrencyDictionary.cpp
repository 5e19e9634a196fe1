/*
 * Builds the Currency attribute values for a locale: its currency code, its identifier and the
 * code's rounding unit; a locale without a currency code gives an empty map, which
 * insertCurrencies treats as failure.
 */
#include "Storage/NewDatabase/MOCurrencyDictionary.h"

#include "Model/Currencies/CurrencyRounding.h"
#include "Platform/Foundation/Locale.h"

namespace MOCurrencyDictionary {

QVariantMap toMOCurrencyDictionary(const Locale &locale)
{
    const QString &code = locale.currencyCode();
    if (code.isEmpty())
        return {};
    return { { QStringLiteral("code"), code },
             { QStringLiteral("locale"), locale.identifier() },
             { QStringLiteral("rounding"), QVariant::fromValue(CurrencyRounding::roundingUnitForCode(code)) } };
}

} // namespace MOCurrencyDictionary
