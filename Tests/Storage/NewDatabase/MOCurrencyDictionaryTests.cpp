/*
 * Checks that MOCurrencyDictionary turns a locale into a currency map holding the ISO code, the
 * locale name and the currency's rounding step, and that a locale without a country gives an empty
 * map.
 */
#include "Storage/NewDatabase/MOCurrencyDictionary.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

// The rounding follows the currency's minor digits: two for EUR and CHF give 0.01, none for JPY
// gives 1, and three for KWD gives 0.001.
TEST(MOCurrencyDictionary, Locale_GivesItsCurrencyCodeIdentifierAndRounding)
{
    const struct
    {
        const char *locale;
        const char *code;
        const char *rounding;
    } cases[] = {
        { "de_DE", "EUR", "0.01" },
        { "ja_JP", "JPY", "1" },
        { "ar_KW", "KWD", "0.001" },
        { "de_CH", "CHF", "0.01" },
    };
    for (const auto &test : cases) {
        const QVariantMap currency
            = MOCurrencyDictionary::toMOCurrencyDictionary(Locale(QString::fromLatin1(test.locale)));
        EXPECT_EQ(currency.value("code").toString().toStdString(), test.code) << test.locale;
        EXPECT_EQ(currency.value("locale").toString().toStdString(), test.locale);
        EXPECT_EQ(currency.value("rounding").value<Decimal>(), Decimal::fromString(QString::fromLatin1(test.rounding)))
            << test.locale;
    }
}

TEST(MOCurrencyDictionary, LocaleWithoutCountry_HasNoCurrency)
{
    EXPECT_TRUE(MOCurrencyDictionary::toMOCurrencyDictionary(Locale(QStringLiteral("en"))).isEmpty());
}
