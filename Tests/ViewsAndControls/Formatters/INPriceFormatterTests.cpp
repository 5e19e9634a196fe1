/*
 * Checks a price formatter built from a locale and, optionally, a currency code. getObjectValue
 * reads typed text into a Decimal or refuses it with a reason and leaves the value as it was.
 * stringForObjectValue shows a Decimal in the locale's notation with two fraction digits.
 * cleanedText shows the text that reaches the number parser, with the sign reported separately.
 */
#include "ViewsAndControls/Formatters/INPriceFormatter.h"

#include "Platform/Foundation/Decimal.h"

#include <gtest/gtest.h>

namespace {

// One typed price with its locale and currency, and the expected decimal in C notation or null
// when the text must be refused.
struct PriceCase
{
    const char *locale;
    const char *currency;
    // The text is UTF-16 so it can carry symbols such as € and U+2212.
    const char16_t *text;
    const char *expected; // null: refused
};

} // namespace

TEST(INPriceFormatter, TypedPrices_ReadAsPeopleMeanThem)
{
    // Accepted: the symbol before or after, the code in any letter case, Swiss apostrophe
    // grouping, and four negative forms (leading '-', typographic minus, accounting parentheses,
    // trailing '-') that all give -12.5. Refused: stray letters, another currency's code, percent,
    // a doubled sign, a bare symbol, and two decimal points.
    const PriceCase cases[] = {
        {"de_DE", "EUR", u"€12,50", "12.5"},
        {"de_DE", "EUR", u"12,50 €", "12.5"},
        {"en_US", "EUR", u"12.50 EUR", "12.5"},
        {"en_US", "USD", u"$1,234.56", "1234.56"},
        {"en_US", "USD", u"usd 3", "3"},
        {"de_CH", "CHF", u"CHF 1'234.50", "1234.5"},
        {"en_US", "USD", u"-12.50", "-12.5"},
        {"en_US", "USD", u"\u221212.50", "-12.5"}, // the typographic minus
        {"en_US", "USD", u"($12.50)", "-12.5"}, // accounting parentheses
        {"en_US", "USD", u"12.50-", "-12.5"},
        {"en_US", "USD", u"  7  ", "7"},
        {"en_US", "USD", u"12abc50", nullptr}, // letters are never dropped silently
        {"en_US", "USD", u"12.50 EUR", nullptr}, // another currency's code
        {"en_US", "USD", u"12%", nullptr},
        {"en_US", "USD", u"--12", nullptr},
        {"en_US", "USD", u"$", nullptr},
        {"en_US", "USD", u"1.2.3", nullptr},
    };
    for (const PriceCase &c : cases) {
        const INPriceFormatter formatter(QString::fromLatin1(c.locale), QString::fromLatin1(c.currency));
        const QString text = QString::fromUtf16(c.text);
        // The value starts as a marker string so a refusal can be shown to leave it unwritten.
        QVariant value = QStringLiteral("untouched");
        QString why;
        const bool ok = formatter.getObjectValue(&value, text, &why);
        if (c.expected) {
            ASSERT_TRUE(ok) << text.toStdString() << " in " << c.locale;
            EXPECT_EQ(value.value<Decimal>(), Decimal::fromString(QString::fromLatin1(c.expected)))
                << text.toStdString() << " in " << c.locale;
        } else {
            EXPECT_FALSE(ok) << text.toStdString() << " in " << c.locale;
            EXPECT_EQ(value.toString(), QStringLiteral("untouched"));
            EXPECT_FALSE(why.isEmpty());
        }
    }
}

// Text that is only spaces counts as success with an invalid QVariant, so clearing a field clears
// the value rather than being refused.
TEST(INPriceFormatter, EmptyText_IsNoValue)
{
    const INPriceFormatter formatter(QStringLiteral("en_US"));
    QVariant value = 1;
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("  ")));
    EXPECT_FALSE(value.isValid());
}

TEST(INPriceFormatter, Numbers_ShowInTheLocalesNotationWithTwoDigits)
{
    // de_DE groups with '.' and separates decimals with ',': 1234.5 shows as "1.234,50". en_US
    // shows 3 as "3.00" with no symbol, and an invalid value shows as empty text.
    EXPECT_EQ(INPriceFormatter(QStringLiteral("de_DE")).stringForObjectValue(QVariant::fromValue(Decimal::fromString(u"1234.5"))),
              QStringLiteral("1.234,50"));
    EXPECT_EQ(INPriceFormatter(QStringLiteral("en_US")).stringForObjectValue(QVariant::fromValue(Decimal(3))),
              QStringLiteral("3.00"));
    EXPECT_EQ(INPriceFormatter(QStringLiteral("en_US")).stringForObjectValue(QVariant()), QString());
}

TEST(INPriceFormatter, CleanedText_IsWhatTheNumberFormatterReads)
{
    const INPriceFormatter formatter(QStringLiteral("de_DE"), QStringLiteral("EUR"));
    bool negative = false;
    // The euro sign is removed but the decimal comma stays for the de_DE number parser; no sign
    // was present, so negative stays false.
    EXPECT_EQ(formatter.cleanedText(QStringLiteral("€12,50"), &negative), QStringLiteral("12,50"));
    EXPECT_FALSE(negative);
}
