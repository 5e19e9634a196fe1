// The currency a locale stands for, as the attribute values of a new Currency: its ISO code, the locale
// whose conventions format its amounts, and the rounding unit of that code (so amounts show the code's
// usual fraction digits: two for EUR, none for JPY). Any thread.
#pragma once

#include <QVariantMap>

class Locale;

namespace MOCurrencyDictionary {

// {"code", "locale", "rounding"}; empty for a locale that names no country and so no currency.
QVariantMap toMOCurrencyDictionary(const Locale &locale);

} // namespace MOCurrencyDictionary
