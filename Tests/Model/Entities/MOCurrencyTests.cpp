/*
 * Tests MOCurrency objects in a managed object context: the symbol, name and exchange rate a new
 * currency takes from the locale, how the rounding unit sets the formatter's fraction digits, the
 * fixed list of supported rounding units, lookup and creation by ISO code or symbol, choice of the
 * default currency, and refusal to delete a currency in use. Each test inserts objects into
 * `context` and reads them back through typed accessors and key-value access. Tests that loop over
 * cases roll the context back first, so each case starts without currencies.
 */
#include "Model/ModelFixture.h"
#include "Model/ScopedLocale.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/Locale.h"
#include "TestDecimals.h"

#include <functional>

namespace {

// Fixture adding a counter of stored currencies and a locale member that a test can switch with
// set().
class MOCurrencyTest : public ModelTest
{
protected:
    // Counts every Currency object in the context, unsaved inserts included (two bare inserts
    // already count as 2), so a test can tell whether a lookup created a currency.
    int currencyCount() { return int(context->countForFetchRequest(FetchRequest(QStringLiteral("Currency")))); }

    ScopedLocale locale;
};

// A currency follows its locale string: symbol and name change as soon as the locale does. An
// empty locale gives no locale object and an empty name rather than falling back to the current
// locale.
TEST_F(MOCurrencyTest, NewCurrency_FormatsInTheCurrentLocaleAtRateOne)
{
    auto *currency = insert<MOCurrency>();
    EXPECT_EQ(currency->locale(), QStringLiteral("en_US"));
    EXPECT_EQ(currency->exchange(), Decimal(1));
    EXPECT_EQ(currency->symbol(), QStringLiteral("$"));
    EXPECT_EQ(currency->name(), QStringLiteral("US Dollar"));
    currency->setLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(currency->valueForKey(QStringLiteral("symbol")).toString(), QStringLiteral("€"));
    EXPECT_EQ(currency->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Euro"));
    currency->setLocale(QString());
    EXPECT_EQ(currency->localeObject(), nullptr);
    EXPECT_TRUE(currency->name().isEmpty());
}

// A currency shows as many fraction digits as its rounding unit has.
TEST_F(MOCurrencyTest, Formatter_ShowsTheFractionDigitsOfTheRoundingUnit)
{
    // One rounding unit, the fraction digits it must give, and how the preview amount prints with
    // them.
    struct Case
    {
        const char *rounding;
        int digits;
        const char *preview;
    };
    // The digits follow the decimal places of the unit, not its size: 0.5 gives one digit and
    // prints 1,234.6, while 0.05 and 0.01 both give two. Without a rounding unit no fraction
    // digits are shown, as with a unit of 1.
    const Case cases[] = {
        { "1", 0, "$1,235" },       { "0.5", 1, "$1,234.6" },     { "0.05", 2, "$1,234.57" },
        { "0.01", 2, "$1,234.57" }, { "0.001", 3, "$1,234.568" }, { "0.000005", 6, "$1,234.567891" },
        { nullptr, 0, "$1,235" },
    };
    auto *currency = insert<MOCurrency>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rounding ? c.rounding : "none");
        // A null text in the table stands for clearing the rounding, passed as an empty optional.
        currency->setRounding(c.rounding ? std::optional<Decimal>(dec(c.rounding)) : std::nullopt);
        // The formatter is made fresh on each call and owned by the caller, so it reflects the
        // rounding just set.
        const std::unique_ptr<DecimalFormatter> formatter = currency->numberFormatter();
        EXPECT_EQ(formatter->minimumFractionDigits(), c.digits);
        EXPECT_EQ(formatter->maximumFractionDigits(), c.digits);
        EXPECT_EQ(currency->valueForKey(QStringLiteral("preview")).toString(), QString::fromUtf8(c.preview));
    }
    // The name-and-preview text is the currency's name followed by its preview in parentheses,
    // here at two digits.
    currency->setRounding(dec("0.01"));
    EXPECT_EQ(currency->previewWithName(), QStringLiteral("US Dollar ($1,234.57)"));
}

// Powers of ten from 1 down to 0.000001 come first, then the half steps 0.5 down to 0.000005;
// thirteen units in all, in that order.
TEST_F(MOCurrencyTest, SupportedRoundingValues_AreTheThirteenUnitsInOrder)
{
    QStringList texts;
    for (const Decimal &unit : MOCurrency::supportedCurrencyRoundingValues())
        texts.append(unit.toString());
    EXPECT_EQ(texts.join(QLatin1Char(' ')),
              QStringLiteral("1 0.1 0.01 0.001 0.0001 0.00001 0.000001 0.5 0.05 0.005 0.0005 0.00005 0.000005"));
}

// Two existing currencies, one of them stored as the INDefaultCurrency parameter. An exact code
// finds its currency; an empty code gives the default currency; "*" and "EU?" are not treated as
// patterns; an unknown code with false as last argument gives null. The count staying 2 shows none
// of these lookups created anything.
TEST_F(MOCurrencyTest, CurrencyForCode_FindsExistingCurrenciesExactly)
{
    auto *euro = insert<MOCurrency>();
    euro->setCode(QStringLiteral("EUR"));
    auto *dollar = insert<MOCurrency>();
    dollar->setCode(QStringLiteral("USD"));
    ContextParameters::setParameterObjectValue(*context, dollar->toVariant(), QStringLiteral("INDefaultCurrency"));

    EXPECT_EQ(MOCurrency::currencyForCode(QStringLiteral("EUR"), *context, true), euro);
    EXPECT_EQ(MOCurrency::currencyForCode(QString(), *context, false), dollar);
    EXPECT_EQ(MOCurrency::currencyForCode(QStringLiteral("*"), *context, false), nullptr);
    EXPECT_EQ(MOCurrency::currencyForCode(QStringLiteral("EU?"), *context, false), nullptr);
    EXPECT_EQ(MOCurrency::currencyForCode(QStringLiteral("CHF"), *context, false), nullptr);
    EXPECT_EQ(currencyCount(), 2);
}

// A currency made from an ISO code or a symbol is stored under its ISO code, in a locale that uses it,
// with the rounding unit of that code.
TEST_F(MOCurrencyTest, CurrencyForCode_MakesTheCurrencyOfACodeOrSymbol)
{
    // Text passed to currencyForCode, the ISO code the made currency must carry, and that code's
    // rounding unit.
    struct Case
    {
        const char *text;
        const char *code;
        const char *rounding;
    };
    // The rounding unit comes from the code: yen has no minor unit (1), dinar three places
    // (0.001), euro and franc two. The euro sign resolves to EUR.
    const Case cases[] = {
        { "JPY", "JPY", "1" },  { "EUR", "EUR", "0.01" }, { "KWD", "KWD", "0.001" },
        { "€", "EUR", "0.01" }, { "CHF", "CHF", "0.01" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Discards the currency made in the previous case, so the count of 1 proves this lookup
        // made exactly one.
        context->rollback();
        MOCurrency *made = MOCurrency::currencyForCode(QString::fromUtf8(c.text), *context, true);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->code(), QString::fromLatin1(c.code));
        EXPECT_EQ(made->rounding(), std::optional<Decimal>(dec(c.rounding)));
        // The made currency's locale must itself use the code, so formatting shows the right
        // symbol.
        ASSERT_NE(made->localeObject(), nullptr);
        EXPECT_EQ(made->localeObject()->currencyCode(), QString::fromLatin1(c.code));
        EXPECT_EQ(currencyCount(), 1);
    }
}

// With the current locale set to de_DE, a euro made by code takes that locale because it uses the
// euro. Looking up the euro sign afterwards must return that same object, not make a second euro.
TEST_F(MOCurrencyTest, CurrencyForSymbol_ReusesTheCurrencyOfItsCode)
{
    locale.set("de_DE");
    MOCurrency *byCode = MOCurrency::currencyForCode(QStringLiteral("EUR"), *context, true);
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->locale(), QStringLiteral("de_DE")) << "the current locale when it uses the currency";
    EXPECT_EQ(MOCurrency::currencyForCode(QStringLiteral("€"), *context, true), byCode);
    EXPECT_EQ(currencyCount(), 1);
}

// With creation allowed, unknown codes, empty text, a currency name and a doubled symbol all give
// null and add no currency.
TEST_F(MOCurrencyTest, CurrencyForUnknownText_CreatesNothing)
{
    for (const char *text : { "XYZ", "", "Dollar", "€€" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MOCurrency::currencyForCode(QString::fromUtf8(text), *context, true), nullptr);
    }
    EXPECT_EQ(currencyCount(), 0);
}

// No currency is the default until one is asked; asking the first makes it the default, while the
// second still reads false. Setting the second to false keeps the first as default; setting it to
// true through key-value access makes the second the one returned.
TEST_F(MOCurrencyTest, FirstCurrencyAsked_BecomesTheDefault)
{
    auto *first = insert<MOCurrency>();
    auto *second = insert<MOCurrency>();
    EXPECT_EQ(MOCurrency::defaultLocale(*context), nullptr);
    EXPECT_TRUE(first->isDefault());
    EXPECT_FALSE(second->valueForKey(QStringLiteral("isDefault")).toBool());
    second->setIsDefault(false);
    EXPECT_EQ(MOCurrency::defaultLocale(*context), first);
    second->setValueForKey(true, QStringLiteral("isDefault"));
    EXPECT_EQ(MOCurrency::defaultLocale(*context), second);
}

// A fresh currency may be deleted. Each use, by an item or by a payment, is tried on its own: the
// rollback removes the previous use and its currency, and a new currency is inserted before the
// use is applied.
TEST_F(MOCurrencyTest, CurrencyInUse_CannotBeDeleted)
{
    auto *currency = insert<MOCurrency>();
    EXPECT_TRUE(currency->canDelete(nullptr));
    for (const std::function<void()> &use : std::initializer_list<std::function<void()>> {
             [&] { insert<MOItem>()->setCurrency(currency); }, [&] { insert<MOPayment>()->setCurrency(currency); } }) {
        context->rollback();
        currency = insert<MOCurrency>();
        use();
        Error error;
        EXPECT_TRUE(currency->isInUse());
        // Deletion is refused and the error carries the message shown to the user.
        EXPECT_FALSE(currency->canDelete(&error));
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("This currency is being used by other items."));
    }
}

} // namespace
