/*
 * Builds user-facing names and currency previews for a Locale with ICU. Names are given in the
 * language of the current QLocale, read again on every call, and the ICU locale on each side is
 * made from its identifier string.
 */
#include "Additions/LocaleAdditions.h"

#include "Additions/DecimalAdditions.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/IcuText.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/ucurr.h>

namespace {

using IcuText::fromUnicode;

icu::Locale icuLocale(const QString &identifier)
{
    // The identifier is passed to ICU as UTF-8 bytes, and ICU parses it as a locale ID.
    return icu::Locale(identifier.toUtf8().constData());
}

icu::Locale displayLocale()
{
    return icuLocale(QLocale().name());
}

} // namespace

namespace LocaleAdditions {

QString currencyName(const Locale &locale)
{
    if (locale.currencyCode().isEmpty())
        return {};
    const QByteArray display = QLocale().name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    // ucurr_getName takes the currency code as UTF-16 and also sets `length`, so the result is
    // copied by that length instead of being read to a terminator.
    const UChar *name = ucurr_getName(reinterpret_cast<const UChar *>(locale.currencyCode().utf16()), display.constData(),
                                      UCURR_LONG_NAME, &isChoiceFormat, &length, &status);
    // On failure the code itself is answered, so a locale that has a currency always gets some
    // text.
    if (U_FAILURE(status) || !name)
        return locale.currencyCode();
    return IcuText::fromUChars(name, length);
}

QString countryName(const Locale &locale)
{
    icu::UnicodeString name;
    // The country is named in the language of displayLocale(), so a change of the current locale
    // shows on the next call.
    icuLocale(locale.identifier()).getDisplayCountry(displayLocale(), name);
    return fromUnicode(name);
}

QString langName(const Locale &locale)
{
    icu::UnicodeString name;
    icuLocale(locale.identifier()).getDisplayLanguage(displayLocale(), name);
    return fromUnicode(name);
}

QString currencyPreview(const Locale &locale)
{
    // The sample amount is read with "." whatever the locale.
    return currencyFromNumber(locale, QVariant::fromValue(Decimal::fromString(u"1234.56")));
}

QString currencyPreviewWithCountry(const Locale &locale)
{
    return QStringLiteral("%1 (%2)").arg(countryName(locale), currencyPreview(locale));
}

QString currencyFromNumber(const Locale &locale, const QVariant &number)
{
    // A new formatter is made on each call from the locale's identifier, so no formatter is shared
    // between calls or threads.
    const DecimalFormatter formatter(locale.identifier(), DecimalFormatter::Style::Currency);
    // Null, and anything else that is not a number, formats as 0.
    const Decimal value = DecimalAdditions::decimalFromValue(number);
    return formatter.toString(value.isNaN() ? Decimal() : value);
}

} // namespace LocaleAdditions
