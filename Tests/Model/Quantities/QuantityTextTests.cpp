/*
 * Checks that QuantityText reads plain numbers in the current locale, and times written with
 * colons or h and m marks, as decimal hours. It also checks that a quantity is split back into
 * hours and minutes text. Each parse case sets its own locale through the fixture before reading,
 * so cases of different locales share one loop.
 */
#include "Model/Quantities/QuantityText.h"

#include "Model/ScopedLocale.h"

#include <gtest/gtest.h>

namespace {

class QuantityTextTest : public ::testing::Test
{
protected:
    ScopedLocale locale;
};

// One parse case: the text read under a locale and the decimal hours expected, written as text.
struct Case
{
    const char *locale;
    const char *text;
    const char *quantity; // null: not a quantity
};

TEST_F(QuantityTextTest, Parse_ReadsNumbersAndTimes)
{
    const Case cases[] = {
        { "en_US", "2.5", "2.5" },     { "en_US", "1,250.5", "1250.5" }, { "de_DE", "2,5", "2.5" },
        { "de_DE", "1,5h", "1.5" },    { "en_US", "2:30", "2.5" },       { "en_US", "2h30", "2.5" },
        { "en_US", "2h30m", "2.5" },   { "en_US", "2H 30M", "2.5" },     { "en_US", "2:30h", "2.5" },
        { "en_US", " 2h ", "2" },      { "en_US", "2:", "2" },           { "en_US", "30m", "0.5" },
        { "en_US", "90m", "1.5" },     { "en_US", "-1:30", "-1.5" },     { "en_US", "-30m", "-0.5" },
        { "en_US", "+0:45", "0.75" },  { "en_US", "-3", "-3" },          { "en_US", "0", "0" },
        { "en_US", "abc", nullptr },   { "en_US", "2:xx", nullptr },     { "en_US", "2:-30", nullptr },
        { "en_US", "1:2:3", nullptr }, { "en_US", "h", nullptr },        { "en_US", "m", nullptr },
        { "en_US", "--2", nullptr },   { "en_US", "2hh", nullptr },      { "en_US", "2 apples", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        locale.set(c.locale);
        // Seeded with 99 so a failed read can be seen to leave the value unchanged.
        std::optional<Decimal> quantity = Decimal(99);
        Error error;
        const bool read = QuantityText::parse(QString::fromUtf8(c.text), &quantity, &error);
        if (c.quantity) {
            EXPECT_TRUE(read) << error.localizedDescription().toStdString();
            // Minutes count as sixtieths of an hour, so "2h30" and "2:30" both give 2 plus 30/60,
            // which is 2.5.
            EXPECT_EQ(quantity, std::optional<Decimal>(Decimal::fromString(QString::fromLatin1(c.quantity))));
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(quantity, std::optional<Decimal>(Decimal(99))) << "left alone";
            // A failed read must name the offending text in its error message.
            EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.text)));
        }
    }
}

TEST_F(QuantityTextTest, Parse_EmptyTextIsNoQuantity)
{
    std::optional<Decimal> quantity = Decimal(1);
    // Blank text counts as read, yet empties the quantity instead of leaving it alone.
    EXPECT_TRUE(QuantityText::parse(QStringLiteral("  "), &quantity));
    EXPECT_FALSE(quantity.has_value());
}

TEST_F(QuantityTextTest, HoursAndMinutes_RoundToTheMinuteAndSignOnce)
{
    struct TimeCase
    {
        const char *quantity;
        const char *hours;
        const char *minutes;
    };
    // The sign goes only on the hours and minutes round to the nearest one: -0.5 gives "-0" and
    // "30", -0.0001 rounds to "0" and "00", and 1.9999 rounds up to "2" and "00".
    const TimeCase cases[] = {
        { "1.5", "1", "30" },   { "0.25", "0", "15" },   { "1.3333333333", "1", "20" }, { "1.9999", "2", "00" },
        { "-0.5", "-0", "30" }, { "-1.25", "-1", "15" }, { "-0.0001", "0", "00" },      { "100", "100", "00" },
    };
    for (const TimeCase &c : cases) {
        SCOPED_TRACE(c.quantity);
        const QuantityText::HoursAndMinutes time
            = QuantityText::hoursAndMinutes(Decimal::fromString(QString::fromLatin1(c.quantity)));
        EXPECT_EQ(time.hours, QString::fromLatin1(c.hours));
        EXPECT_EQ(time.minutes, QString::fromLatin1(c.minutes));
    }
}

} // namespace
