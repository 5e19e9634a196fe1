/*
 * Checks that a locale-driven formatter prints and parses decimal values without going through
 * binary floating point, in plain and currency styles. Fraction-digit limits and separators set on
 * the formatter override what the locale would choose, and parsing accepts the formatter's own
 * output back.
 */
#include "Platform/Foundation/DecimalFormatter.h"
#include "TestDecimals.h"

#include <gtest/gtest.h>

TEST(DecimalFormatter, PrintsInTheLocaleNotation)
{
    DecimalFormatter german(QStringLiteral("de_DE"));
    // German notation groups thousands with "." and splits the fraction with ",", so 1234.5 prints
    // as "1.234,5".
    EXPECT_EQ(german.toString(dec("1234.5")), QStringLiteral("1.234,5"));
    EXPECT_EQ(german.decimalSeparator(), QStringLiteral(","));
    EXPECT_EQ(german.groupingSeparator(), QStringLiteral("."));
    DecimalFormatter english(QStringLiteral("en_US"));
    // Exact beyond what a double holds.
    EXPECT_EQ(english.toString(dec("12345678901234567890.123456789")), QStringLiteral("12,345,678,901,234,567,890.123456789"));
    // With at most two fraction digits, 1.005 has a tie at the third digit and goes to 1.01, and
    // -1.005 to -1.01, so halves round away from zero; a double near 1.005 lies just below it and
    // would give 1.00.
    english.setMaximumFractionDigits(2);
    EXPECT_EQ(english.toString(dec("1.005")), QStringLiteral("1.01"));
    EXPECT_EQ(english.toString(dec("-1.005")), QStringLiteral("-1.01"));
}

TEST(DecimalFormatter, CurrencyStyle_UsesTheLocaleCurrency)
{
    DecimalFormatter german(QStringLiteral("de_DE"), DecimalFormatter::Style::Currency);
    // The symbol follows the amount after a no-break space (U+00A0), and the currency style adds
    // two fraction digits.
    EXPECT_EQ(german.toString(dec("1234.56")), QStringLiteral("1.234,56\u00a0€"));
    EXPECT_EQ(german.currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(german.currencySymbol(), QStringLiteral("€"));
    // Another currency code keeps the German notation and digits but prints the code where the
    // symbol stood.
    german.setCurrencyCode(QStringLiteral("CHF"));
    EXPECT_EQ(german.toString(dec("5")), QStringLiteral("5,00\u00a0CHF"));
}

TEST(DecimalFormatter, Parse_ExactAndStrict)
{
    DecimalFormatter german(QStringLiteral("de_DE"));
    bool ok = false;
    // Blanks around the text are skipped and the grouping dots are accepted.
    EXPECT_EQ(german.fromString(u" 1.234,56 ", &ok), dec("1234.56"));
    EXPECT_TRUE(ok);
    // Whatever the locale, the parsed value's own toString prints with "." and no grouping.
    EXPECT_EQ(german.fromString(u"0,1", &ok).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(german.fromString(u"-98765432109876543210,0123456789", &ok).toString(),
              QStringLiteral("-98765432109876543210.0123456789"));
    // Parsing is strict: empty text, letters, trailing letters and a string such as "1,2,3x" all
    // give NaN and set ok to false.
    for (const char16_t *bad : {u"", u"abc", u"12abc", u"1,2,3x"}) {
        EXPECT_TRUE(german.fromString(bad, &ok).isNaN());
        EXPECT_FALSE(ok);
    }
    DecimalFormatter currency(QStringLiteral("de_DE"), DecimalFormatter::Style::Currency);
    EXPECT_EQ(currency.fromString(u"1.234,56\u00a0€", &ok), dec("1234.56"));
    EXPECT_TRUE(ok);
}

TEST(DecimalFormatter, OwnSeparators_ReplaceTheLocaleOnesInEveryStyle)
{
    DecimalFormatter plain(QStringLiteral("en_US"));
    plain.setMinimumFractionDigits(2);
    plain.setMaximumFractionDigits(2);
    plain.setGroupingSeparator(QStringLiteral("'"));
    plain.setDecimalSeparator(QStringLiteral(","));
    EXPECT_EQ(plain.toString(dec("1234.5")), QStringLiteral("1'234,50"));
    EXPECT_EQ(plain.toString(dec("-1234567.5")), QStringLiteral("-1'234'567,50"));
    EXPECT_EQ(plain.minimumFractionDigits(), 2);
    EXPECT_EQ(plain.maximumFractionDigits(), 2);
    // A separator may be longer than one character, and it parses back.
    plain.setGroupingSeparator(QStringLiteral(" "));
    bool ok = false;
    EXPECT_EQ(plain.fromString(u"1 234,50", &ok), dec("1234.5"));
    EXPECT_TRUE(ok);

    // Only containment is checked, because where this locale puts the currency sign is not part of
    // the test.
    DecimalFormatter currency(QStringLiteral("de_CH"), DecimalFormatter::Style::Currency);
    currency.setDecimalSeparator(QStringLiteral(","));
    currency.setGroupingSeparator(QStringLiteral(" "));
    EXPECT_TRUE(currency.toString(dec("1234.5")).contains(QStringLiteral("1 234,50")));
}
