// Names and previews of a locale for the user: its currency, country and language named in the
// display language (that of the current locale), and amounts in its currency format. Any thread.
#pragma once

#include "Platform/Foundation/Locale.h"

#include <QString>
#include <QVariant>

namespace LocaleAdditions {

QString currencyName(const Locale &locale);
QString countryName(const Locale &locale);
QString langName(const Locale &locale);
// 1234.56 in the locale's currency format ("1.234,56 €" for de_DE).
QString currencyPreview(const Locale &locale);
// "<country name> (<currency preview>)".
QString currencyPreviewWithCountry(const Locale &locale);
// The number (a Decimal, an integer or a real) in the locale's currency format; null gives 0.
QString currencyFromNumber(const Locale &locale, const QVariant &number);

} // namespace LocaleAdditions
