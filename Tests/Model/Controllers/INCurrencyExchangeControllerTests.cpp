/*
 * Tests the currency controller. It has a static conversion that scales an amount by the target
 * rate over the source rate, and it reads and writes rates by currency code in the fixture's
 * context. The first test runs plain value cases through the conversion. The second inserts two
 * currencies that share a code, next to the fixture's own currency, and checks which rate is read
 * and which currencies a new rate reaches.
 */
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INCurrencyExchangeController.h"

namespace {

using INCurrencyExchangeControllerTest = OperationsTest;

TEST(INCurrencyExchangeController, Convert_MultipliesByTheQuotientOfTheRates)
{
    struct Case
    {
        const char *amount;
        const char *from;
        const char *to;
        const char *expected; // null: none
    };
    // A missing rate counts as 1, and so does a source rate of 0. For example, 100 from 0 to 3
    // gives 100 * 3 / 1 = 300, and 100 from 3 to none gives 100 / 3. The 1.1 to 1.21 case gives
    // 100 * 1.21 / 1.1 = 110. A missing amount converts to none.
    const Case cases[] = {
        { "100", "2", "3", "150" },      { "100", "0", "3", "300" },
        { "100", nullptr, "3", "300" },  { "100", "3", nullptr, "33.333333333333333333333333333333333333" },
        { "100", "1.1", "1.21", "110" }, { "-7.5", "2", "2", "-7.5" },
        { "0", "2", "5", "0" },          { nullptr, "2", "3", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.amount ? c.amount : "(none)") + " from " + (c.from ? c.from : "(none)") + " to "
                     + (c.to ? c.to : "(none)"));
        // Both sides are optional Decimals, so a missing expected value only matches a result that
        // is also missing.
        const std::optional<Decimal> converted
            = INCurrencyExchangeController::convert(optionalDec(c.amount), optionalDec(c.from), optionalDec(c.to));
        EXPECT_EQ(converted, optionalDec(c.expected));
    }
}

// Codes match exactly; of several currencies with one code the last one's rate counts.
TEST_F(INCurrencyExchangeControllerTest, Rates_AreLookedUpAndSetByExactCode)
{
    auto *dollar = insert<MOCurrency>();
    dollar->setCode(QStringLiteral("USD"));
    dollar->setExchange(dec("1.08"));
    auto *secondDollar = insert<MOCurrency>();
    secondDollar->setCode(QStringLiteral("USD"));
    secondDollar->setExchange(dec("1.09"));
    INCurrencyExchangeController controller(*context);

    EXPECT_EQ(controller.currenciesForCode(QStringLiteral("USD")), QList<MOCurrency *>({ dollar, secondDollar }));
    EXPECT_EQ(controller.exchangeRateForCurrencyWithCode(QStringLiteral("USD")), dec("1.09"));
    EXPECT_EQ(controller.exchangeRateForCurrencyWithCode(QStringLiteral("EUR")), dec("1"));
    // Lookup uses neither wildcards nor case folding, and an empty code finds nothing, so each of
    // these yields no rate.
    for (const char *code : { "US*", "?SD", "usd", "CHF", "" })
        EXPECT_FALSE(controller.exchangeRateForCurrencyWithCode(QString::fromLatin1(code))) << code;

    // Setting a rate writes it to every currency with that code, here both dollars, and leaves
    // other codes alone.
    controller.setExchangeRate(dec("1.1"), QStringLiteral("USD"));
    EXPECT_EQ(dollar->exchange(), dec("1.1"));
    EXPECT_EQ(secondDollar->exchange(), dec("1.1"));
    EXPECT_EQ(currency->exchange(), dec("1"));
    // A pattern-like code matches no currency when setting either, so the EUR rate stays 1.
    controller.setExchangeRate(dec("9"), QStringLiteral("*"));
    EXPECT_EQ(currency->exchange(), dec("1"));
}

} // namespace
