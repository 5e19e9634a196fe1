/*
 * Checks how placeholder values become text through the plain, boolean, date and decimal
 * formatters. Each call takes a value and an ILPlaceholder whose settings pick the output. Decimal
 * cases build placeholders with decimalPlaceholder and pass a row's DecimalFormatter, or none, to
 * ILPlaceholderDecimalFormatter; the expected strings show whether the placeholder's preset, the
 * row formatter or the locale decides the separators and currency. Results that depend on the
 * locale pin it with ScopedLocale or an explicit QLocale and time zone, so they do not vary with
 * the machine. The last test gives two decimal formatters one shared Formatters store and repeats
 * every call, to show that stored formatters keep each row's currency and each placeholder's
 * notation apart.
 */
#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/ILPlaceholderBooleanFormatter.h"
#include "Layout/Placeholders/ILPlaceholderDateFormatter.h"
#include "Layout/Placeholders/ILPlaceholderDecimalFormatter.h"
#include "Layout/Placeholders/PlaceholderTestSupport.h"
#include "Platform/Foundation/Decimal.h"
#include "TestDecimals.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// A fresh placeholder marked as a decimal value, so a test can change one without touching
// another. The defaults give separator preset 0, display type 0 (a plain number, not an amount)
// and currency type 0.
std::shared_ptr<ILPlaceholder> decimalPlaceholder(qint64 decimalType, qint64 displayType = 0, qint64 currencyType = 0)
{
    auto placeholder = std::make_shared<ILPlaceholder>();
    placeholder->setValueType(ILPlaceholder::DecimalValue);
    placeholder->setDecimalType(decimalType);
    placeholder->setDecimalDisplayType(displayType);
    placeholder->setCurrencyType(currencyType);
    return placeholder;
}

} // namespace

// With a default placeholder, strings pass through unchanged and other values become their
// description. The double keeps its one decimal, and the decimal drops its trailing zero:
// "1234.50" gives "1234.5". The UTC date takes the "yyyy-MM-dd HH:mm:ss +0000" form.
TEST(ILPlaceholderFormatter, Text_StringsAsTheyAreOtherValuesAsTheirDescription)
{
    const ILPlaceholderFormatter formatter;
    const ILPlaceholder placeholder;
    EXPECT_EQ(formatter.stringFromValue(QStringLiteral("as is"), placeholder), QStringLiteral("as is"));
    EXPECT_EQ(formatter.stringFromValue(12.5, placeholder), QStringLiteral("12.5"));
    EXPECT_EQ(formatter.stringFromValue(qint64(42), placeholder), QStringLiteral("42"));
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.50"), placeholder), QStringLiteral("1234.5"));
    EXPECT_EQ(formatter.stringFromValue(QDateTime(QDate(2024, 1, 31), QTime(8, 30), Qt::UTC), placeholder),
              QStringLiteral("2024-01-31 08:30:00 +0000"));
}

TEST(ILPlaceholderFormatter, Boolean_TrueAndFalseTexts)
{
    const ILPlaceholderBooleanFormatter formatter;
    ILPlaceholder placeholder;
    placeholder.setBoolTrueValue(QStringLiteral("yes"));
    placeholder.setBoolFalseValue(QStringLiteral("no"));
    // Integers and decimals count by zero or not zero: 3 and 0.5 are true, 0 and 0.00 are false.
    // Among strings, "YES", " t" and "007" read as true, while "no", "000", an empty string and an
    // invalid QVariant read as false.
    const struct
    {
        QVariant value;
        const char *text;
    } cases[] = {
        { true, "yes" },
        { false, "no" },
        { qint64(0), "no" },
        { qint64(3), "yes" },
        { decimalValue("0.00"), "no" },
        { decimalValue("0.5"), "yes" },
        { QStringLiteral("YES"), "yes" },
        { QStringLiteral(" t"), "yes" },
        { QStringLiteral("007"), "yes" },
        { QStringLiteral("no"), "no" },
        { QStringLiteral("000"), "no" },
        { QString(), "no" },
        { QVariant(), "no" },
    };
    // The expected text is streamed into the failure message, so a failing case can be told from
    // the others.
    for (const auto &testCase : cases)
        EXPECT_EQ(formatter.stringFromValue(testCase.value, placeholder), QLatin1String(testCase.text))
            << testCase.text;
    // No text for a value: nothing is shown.
    placeholder.setBoolFalseValue(QString());
    // isNull, not isEmpty: a value whose text is cleared yields a null string.
    EXPECT_TRUE(formatter.stringFromValue(false, placeholder).isNull());
}

TEST(ILPlaceholderFormatter, Date_StylesAndOwnFormat)
{
    // Locale and zone are passed in, so the styles below read the same on any machine.
    const ILPlaceholderDateFormatter formatter(QLocale(QStringLiteral("en_US")), QTimeZone::utc());
    const QDateTime date(QDate(2024, 1, 31), QTime(23, 30), Qt::UTC);
    ILPlaceholder placeholder;
    // Types 1 to 4 go from the shortest style to the fullest. Type 9 lies beyond them and gives
    // the same text as 4.
    const struct
    {
        qint64 dateType;
        const char *text;
    } styles[] = {
        { 1, "1/31/24" },
        { 2, "Jan 31, 2024" },
        { 3, "January 31, 2024" },
        { 4, "Wednesday, January 31, 2024" },
        { 9, "Wednesday, January 31, 2024" },
    };
    for (const auto &style : styles) {
        placeholder.setDateType(style.dateType);
        EXPECT_EQ(formatter.stringFromValue(date, placeholder), QLatin1String(style.text)) << style.dateType;
    }
    // Date type 0 hands the choice to the placeholder's own format. In that markup the element's
    // inner text is not shown, only the year it stands for.
    placeholder.setDateType(0);
    placeholder.setDateFormat(QStringLiteral("<t><date_Y>year</date_Y></t>"));
    EXPECT_EQ(formatter.stringFromValue(date, placeholder), QStringLiteral("2024"));
    placeholder.setDateFormat(ILPlaceholder::kDefaultDateFormat);
    // The default format is a two-digit year, month and day with slashes: 31 January 2024 gives
    // "24/01/31".
    EXPECT_EQ(formatter.stringFromValue(date, placeholder), QStringLiteral("24/01/31"));
    // The user's time zone decides the day.
    const ILPlaceholderDateFormatter east(QLocale(QStringLiteral("en_US")), QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    // 23:30 UTC on 31 January is 08:30 on 1 February in Tokyo (nine hours ahead), so the same
    // instant shows as "24/02/01".
    EXPECT_EQ(east.stringFromValue(date, placeholder), QStringLiteral("24/02/01"));

    // A string is not taken as a date, even one that reads like a date: no text.
    EXPECT_TRUE(formatter.stringFromValue(QStringLiteral("2024-01-31"), placeholder).isNull());
    Error error;
    // The element is never closed. The formatter returns a null string and fills in the error it
    // was handed, which starts out null.
    placeholder.setDateFormat(QStringLiteral("<t><date_Y>"));
    EXPECT_TRUE(formatter.stringFromValue(date, placeholder, &error).isNull());
    EXPECT_FALSE(error.isNull());
}

TEST(ILPlaceholderFormatter, Decimal_SeparatorPresetsOverrideTheLocale)
{
    // Both the current locale and the row formatter are German. Preset 0 (and 7) follow them,
    // while the other presets give fixed separators whatever the locale: 1 gives "1,234.50", 4
    // gives "1'234,50".
    const ScopedLocale german("de_DE");
    const DecimalFormatter row(QStringLiteral("de_DE"));
    const ILPlaceholderDecimalFormatter formatter(&row);
    const struct
    {
        qint64 decimalType;
        const char *text;
    } cases[] = {
        { 0, "1.234,50" }, { 1, "1,234.50" }, { 2, "1 234.50" }, { 3, "1 234,50" },
        { 4, "1'234,50" }, { 5, "1'234.50" }, { 7, "1.234,50" },
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(testCase.decimalType)),
                  QLatin1String(testCase.text))
            << testCase.decimalType;
    }
    // The custom type takes its separators and scale from the placeholder itself. For -1234567.25,
    // a max scale of 3 keeps the two digits it has, and min 0 adds no zeros: "-1_234_567·25".
    auto own = decimalPlaceholder(ILPlaceholder::kCustomDecimalType);
    own->setDecimalSep(QStringLiteral("·"));
    own->setDecimalGrp(QStringLiteral("_"));
    own->setDecimalMinScale(0);
    own->setDecimalMaxScale(3);
    EXPECT_EQ(formatter.stringFromValue(decimalValue("-1234567.25"), *own), QStringLiteral("-1_234_567·25"));
    // Numbers of any kind; anything else gives no text.
    EXPECT_EQ(formatter.stringFromValue(qint64(7), *decimalPlaceholder(4)), QStringLiteral("7,00"));
    // A double is formatted like a decimal, padded to two digits. A string gives no text even when
    // it reads as a number.
    EXPECT_EQ(formatter.stringFromValue(0.5, *decimalPlaceholder(1)), QStringLiteral("0.50"));
    EXPECT_TRUE(formatter.stringFromValue(QStringLiteral("12"), *decimalPlaceholder(1)).isNull());
}

TEST(ILPlaceholderFormatter, Decimal_ScaleIsHeldToWhatCanBeShown)
{
    // No row formatter here. Preset 1 still groups with a comma, as the second case shows.
    const ILPlaceholderDecimalFormatter formatter(nullptr);
    auto placeholder = decimalPlaceholder(1);
    placeholder->setDecimalMinScale(3);
    placeholder->setDecimalMaxScale(1);
    // The minimum is above the maximum, and the minimum wins: 1.5 is padded to three digits.
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1.5"), *placeholder), QStringLiteral("1.500"));
    placeholder->setDecimalMinScale(-4);
    placeholder->setDecimalMaxScale(0);
    // A negative minimum acts as zero. With max 0, 1234.5 is rounded to a whole number, half going
    // up, to "1,235".
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *placeholder), QStringLiteral("1,235"));
}

TEST(ILPlaceholderFormatter, Currency_TheRowFormattersCurrencyAndDigits)
{
    // A German currency row. Display type 1 shows the value as an amount: the number, a no-break
    // space and the euro sign.
    auto row = std::make_unique<DecimalFormatter>(QStringLiteral("de_DE"), DecimalFormatter::Style::Currency);
    const ILPlaceholderDecimalFormatter formatter(row.get());
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(4, 1, 0)),
              QStringLiteral("1.234,50\u00a0€"));
    // A currency whose rounding shows no digits keeps showing none.
    row->setMinimumFractionDigits(0);
    row->setMaximumFractionDigits(0);
    const ILPlaceholderDecimalFormatter whole(row.get());
    EXPECT_EQ(whole.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(0, 1, 0)),
              QStringLiteral("1.235\u00a0€"));
    // Its copy is its own: the row's formatter is unchanged.
    EXPECT_EQ(row->style(), DecimalFormatter::Style::Currency);
    EXPECT_EQ(row->maximumFractionDigits(), 0);
}

TEST(ILPlaceholderFormatter, Currency_OwnFormatWrapsTheNumber)
{
    // A Swiss currency row: the code is CHF, grouping uses an apostrophe and decimals a comma, as
    // the expected texts show.
    const DecimalFormatter row(QStringLiteral("de_CH"), DecimalFormatter::Style::Currency);
    const ILPlaceholderDecimalFormatter formatter(&row);
    auto placeholder = decimalPlaceholder(4, 1, ILPlaceholder::kCustomCurrencyType);
    // With the custom currency type, <code> becomes the row's currency code and <number> the
    // formatted number. The words inside the elements are not shown.
    placeholder->setCurrencyFormat(QStringLiteral("<t><code>c</code> <number>n</number></t>"));
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *placeholder), QStringLiteral("CHF 1'234,50"));
    placeholder->setCurrencyFormat(QStringLiteral("<t><number>n</number> <symbol>s</symbol></t>"));
    // <symbol> gives "CHF" for this row, and the whole number 5 still gets two digits.
    EXPECT_EQ(formatter.stringFromValue(decimalValue("5"), *placeholder), QStringLiteral("5,00 CHF"));
    // An empty format shows the number alone.
    placeholder->setCurrencyFormat(QString());
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *placeholder), QStringLiteral("1'234,50"));
    // A leftover own currency format does not dress a value shown as a plain number.
    auto number = decimalPlaceholder(4, 0, ILPlaceholder::kCustomCurrencyType);
    number->setCurrencyFormat(QStringLiteral("<t><code>c</code> <number>n</number></t>"));
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *number), QStringLiteral("1'234,50"));
}

TEST(ILPlaceholderFormatter, Decimal_WithoutRowFormatterUsesTheCurrentLocale)
{
    const ScopedLocale english("en_US");
    const ILPlaceholderDecimalFormatter formatter(nullptr);
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(0)), QStringLiteral("1,234.50"));
    // With no row formatter the current locale decides. Display type 1 then gives "1,234.5": no
    // currency sign and no padding to two digits.
    EXPECT_EQ(formatter.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(0, 1, 0)), QStringLiteral("1,234.5"));
}

// A rendering shares the number formatters of all its placeholders: rows in different currencies and
// placeholders with different notations must each still get their own.
TEST(ILPlaceholderFormatter, SharedFormatters_KeepEachRowsCurrencyAndEachPlaceholdersNotation)
{
    // One store for the whole rendering, handed to both formatters. The euro row sets its currency
    // code itself.
    ILPlaceholderDecimalFormatter::Formatters shared;
    const DecimalFormatter pounds(QStringLiteral("en_GB"), DecimalFormatter::Style::Currency);
    DecimalFormatter euros(QStringLiteral("de_DE"), DecimalFormatter::Style::Currency);
    euros.setCurrencyCode(QStringLiteral("EUR"));
    const ILPlaceholderDecimalFormatter first(&pounds, &shared);
    const ILPlaceholderDecimalFormatter second(&euros, &shared);
    const auto currency = decimalPlaceholder(0, 1, 0);
    const auto preset = decimalPlaceholder(5);
    // The second round reuses whatever the first round stored. Getting the same texts again shows
    // nothing stored for one row or preset reaches another.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(first.stringFromValue(decimalValue("1234.5"), *currency), QStringLiteral("£1,234.50"));
        EXPECT_EQ(second.stringFromValue(decimalValue("1234.5"), *currency), QStringLiteral("1.234,50\u00a0€"));
        // Preset 0 follows each row's locale: commas for grouping on the British row, points on
        // the German one. Preset 5 gives "1'234.50" even on the German row.
        EXPECT_EQ(first.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(0)), QStringLiteral("1,234.50"));
        EXPECT_EQ(second.stringFromValue(decimalValue("1234.5"), *decimalPlaceholder(0)), QStringLiteral("1.234,50"));
        EXPECT_EQ(second.stringFromValue(decimalValue("1234.5"), *preset), QStringLiteral("1'234.50"));
    }
}
