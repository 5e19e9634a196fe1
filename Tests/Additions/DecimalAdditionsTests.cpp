/*
 * Checks rounding to a unit, decimal scale, negation, and the split of decimal hours into hours
 * and minutes.
 */
#include "Additions/DecimalAdditions.h"
#include "TestDecimals.h"

#include <gtest/gtest.h>

using namespace DecimalAdditions;

TEST(DecimalAdditions, RoundingToUnit_Table)
{
    struct Case {
        const char *value;
        const char *unit; // null: no unit
        const char *expected;
    };
    // Halves round away from zero, and the unit acts as a step: 1.025 over 0.05 is 20.5 steps,
    // rounded to 21, which is 1.05.
    const Case cases[] = {
        {"1.005", "0.01", "1.01"}, {"-1.005", "0.01", "-1.01"}, {"7", "5", "5"},       {"7.5", "5", "10"},
        {"2.5", "1", "3"},         {"-2.5", "1", "-3"},         {"2.4999", "1", "2"}, {"1.025", "0.05", "1.05"},
        {"3.14159", nullptr, "3.14159"},
        // A unit of zero or below means no rounding (never NaN).
        {"3.14159", "0", "3.14159"}, {"3.14159", "-0.05", "3.14159"},
    };
    for (const Case &c : cases) {
        const std::optional<Decimal> unit = c.unit ? std::optional<Decimal>(dec(c.unit)) : std::nullopt;
        EXPECT_EQ(decimalNumberByRounding(dec(c.value), unit).toString(), QString::fromLatin1(c.expected))
            << c.value << " to " << (c.unit ? c.unit : "nothing");
    }
}

TEST(DecimalAdditions, ScaleNegationAndTime)
{
    EXPECT_EQ(decimalScale(dec("12.50")), 1);
    EXPECT_EQ(decimalScale(dec("3")), 0);
    // Scale counts at most 12 places and ignores trailing zeros, so a 1 in the 13th place leaves
    // 2.0000000000001 at 0.
    EXPECT_EQ(decimalScale(dec("0.1234567890123456")), 12);
    EXPECT_EQ(decimalScale(dec("2.0000000000001")), 0);
    EXPECT_EQ(negatedValue(dec("2.5")), dec("-2.5"));
    EXPECT_EQ(timeComponents(dec("1.5")), (TimeComponents{1, 30}));
    // Minutes are truncated: 0.999 hours is 59.94 minutes, which gives 59. Huge values clamp the
    // hours, and NaN gives zero.
    EXPECT_EQ(timeComponents(dec("1.999")), (TimeComponents{1, 59}));
    EXPECT_EQ(timeComponents(dec("-1.5")), (TimeComponents{-1, -30}));
    EXPECT_EQ(timeComponents(dec("1e20")).hours, std::numeric_limits<qint32>::max() / 60);
    EXPECT_EQ(timeComponents(Decimal::notANumber()), (TimeComponents{0, 0}));
}
