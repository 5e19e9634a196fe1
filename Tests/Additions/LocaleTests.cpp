/*
 * Checks the Locale wrapper's accessors, currency previews and display names. It also checks the
 * shared INLocales table, which hands out one Locale per identifier and lists locales by currency.
 * The fixture sets an American default locale, which decides the language of the names, and resets
 * it to C afterwards.
 */
#include "Additions/INLocales.h"
#include "Additions/LocaleAdditions.h"
#include "Platform/Foundation/Decimal.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace LocaleAdditions;

namespace {
class LocaleTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};
} // namespace

TEST_F(LocaleTest, Accessors)
{
    const Locale german(QStringLiteral("de_DE"));
    EXPECT_EQ(german.identifier(), QStringLiteral("de_DE"));
    EXPECT_EQ(german.languageCode(), QStringLiteral("de"));
    EXPECT_EQ(german.countryCode(), QStringLiteral("DE"));
    EXPECT_EQ(german.currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(german.currencySymbol(), QStringLiteral("€"));
    EXPECT_EQ(german.decimalSeparator(), QStringLiteral(","));
    EXPECT_EQ(german.groupingSeparator(), QStringLiteral("."));
    // The names come out in English because they follow the default locale, not the locale being
    // described.
    EXPECT_EQ(currencyName(german), QStringLiteral("Euro"));
    EXPECT_EQ(countryName(german), QStringLiteral("Germany"));
    EXPECT_EQ(langName(german), QStringLiteral("German"));
    // A language without a country has no currency code.
    EXPECT_EQ(Locale(QStringLiteral("de")).currencyCode(), QString());
    EXPECT_EQ(Locale(QStringLiteral("ja_JP")).currencyCode(), QStringLiteral("JPY"));
}

TEST_F(LocaleTest, CurrencyPreviews)
{
    const Locale german(QStringLiteral("de_DE"));
    // German previews put the symbol after the amount, behind a non-breaking space.
    EXPECT_EQ(currencyPreview(german), QStringLiteral("1.234,56\u00a0€"));
    EXPECT_EQ(currencyPreviewWithCountry(german), QStringLiteral("Germany (1.234,56\u00a0€)"));
    EXPECT_EQ(currencyPreview(Locale(QStringLiteral("en_US"))), QStringLiteral("$1,234.56"));
    EXPECT_EQ(currencyFromNumber(german, QVariant()), QStringLiteral("0,00\u00a0€"));
    EXPECT_EQ(currencyFromNumber(german, QVariant(qint64(5))), QStringLiteral("5,00\u00a0€"));
    // Yen has no decimal places, so 1234.5 rounds to 1,235.
    EXPECT_EQ(currencyFromNumber(Locale(QStringLiteral("ja_JP")), QVariant::fromValue(Decimal::fromString(u"1234.5"))),
              QStringLiteral("￥1,235"));
    // With a German default, the same call names the country in German; TearDown restores the
    // default afterwards.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(countryName(Locale(QStringLiteral("fr_CH"))), QStringLiteral("Schweiz"));
}

TEST(INLocales, SameObjectPerIdentifier_AlsoForUnlistedOnes)
{
    INLocales &table = INLocales::sharedLocales();
    EXPECT_GT(table.availableLocales().size(), 100);
    // Each lookup gives the same address, because the table returns one object per identifier.
    EXPECT_EQ(&table.localeForIdentifier(QStringLiteral("de_DE")), &table.localeForIdentifier(QStringLiteral("de_DE")));
    // An identifier not in the list still gets an object, and that object is kept for later
    // lookups.
    const Locale &odd = table.localeForIdentifier(QStringLiteral("xx_YY"));
    EXPECT_EQ(&odd, &table.localeForIdentifier(QStringLiteral("xx_YY")));
    EXPECT_EQ(odd.identifier(), QStringLiteral("xx_YY"));
    EXPECT_FALSE(odd.decimalSeparator().isEmpty()); // root data stands in
}

TEST(INLocales, ByCurrencyCodeAndSymbol)
{
    INLocales &table = INLocales::sharedLocales();
    // Every returned locale must use euros, with the German and French ones among them and the
    // American one absent.
    const QList<const Locale *> euro = table.localesForCurrencyCode(QStringLiteral("EUR"));
    EXPECT_GT(euro.size(), 10);
    for (const Locale *locale : euro)
        EXPECT_EQ(locale->currencyCode(), QStringLiteral("EUR"));
    const auto hasIdentifier = [](const QList<const Locale *> &locales, const char *identifier) {
        return std::any_of(locales.begin(), locales.end(),
                           [&](const Locale *l) { return l->identifier() == QLatin1String(identifier); });
    };
    EXPECT_TRUE(hasIdentifier(euro, "de_DE"));
    EXPECT_TRUE(hasIdentifier(euro, "fr_FR"));
    EXPECT_FALSE(hasIdentifier(euro, "en_US"));
    EXPECT_TRUE(table.localesForCurrencyCode(QStringLiteral("QQQ")).isEmpty());
    EXPECT_TRUE(hasIdentifier(table.localesForCurrencySymbol(QStringLiteral("€")), "de_DE"));
}
