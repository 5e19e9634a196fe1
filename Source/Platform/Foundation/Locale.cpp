/*
 * Builds a Locale by parsing the identifier with ICU, then copies out its language and country
 * codes, its currency code and three number symbols. Each part that ICU cannot supply stays empty.
 * current() feeds in the name of the default QLocale.
 */
#include "Platform/Foundation/Locale.h"

#include "Platform/Foundation/IcuText.h"

#include <QLocale>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucurr.h>

using IcuText::fromUnicode;

Locale::Locale(const QString &identifier)
    : m_identifier(identifier)
{
    const QByteArray name = identifier.toUtf8();
    const icu::Locale locale(name.constData());
    m_languageCode = QString::fromLatin1(locale.getLanguage());
    m_countryCode = QString::fromLatin1(locale.getCountry());

    UErrorCode status = U_ZERO_ERROR;
    UChar currency[4] = {};
    ucurr_forLocale(locale.getName(), currency, 4, &status);
    // A code that fills all four units comes back unterminated with a warning, and only its first
    // three units are taken. Any error leaves the code empty.
    if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        m_currencyCode = IcuText::fromUChars(currency);
    else if (status == U_STRING_NOT_TERMINATED_WARNING)
        m_currencyCode = IcuText::fromUChars(currency, 3);

    status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    // When ICU fails here, the currency symbol and both separators stay empty.
    if (U_SUCCESS(status)) {
        m_currencySymbol = fromUnicode(symbols.getConstSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
        m_decimalSeparator = fromUnicode(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        m_groupingSeparator =
            fromUnicode(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
}

Locale Locale::current()
{
    return Locale(QLocale().name());
}
