/*
 * Checks that the formatter reads what a user types as a number format into its stored composed
 * string, or refuses it with a reason. It also checks that a value it read is shown again exactly
 * as it was typed. Each parameter pairs the typed text with a roll and the expected outcome, and a
 * separate test covers empty text.
 */
#include "Workbench/Settings/INNumberFormatFormatter.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *text;
    INNumberFormatFormatter::Roll roll;
    const char *composed; // null: refused; "*": read, whatever its composed form
};

class INNumberFormatFormatterTest : public ::testing::TestWithParam<Case>
{
};

// What a user types is read into the stored composed string, or refused with a reason.
TEST_P(INNumberFormatFormatterTest, ReadsOrRefuses)
{
    const Case &test = GetParam();
    // The roll decides which placeholders are allowed: "{client_nr}" and "{ccounter_…}" are read
    // under Documents but refused under Entities.
    const INNumberFormatFormatter formatter(test.roll);
    // Presetting the value lets the refused branch prove that a failed read leaves the output
    // untouched.
    QVariant value = QStringLiteral("unchanged");
    QString why;
    const bool read = formatter.getObjectValue(&value, QString::fromUtf8(test.text), &why);
    if (!test.composed) {
        EXPECT_FALSE(read);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(value.toString(), QStringLiteral("unchanged"));
        return;
    }
    // ASSERT stops the test here, so the round trip never runs on a value that was not read; the
    // reason is printed on failure.
    ASSERT_TRUE(read) << why.toStdString();
    if (QByteArrayView(test.composed) != "*") {
        EXPECT_EQ(value.toString(), QString::fromUtf8(test.composed));
    }
    // And shown again as it was typed.
    EXPECT_EQ(formatter.stringForObjectValue(value), QString::fromUtf8(test.text));
}

using Roll = INNumberFormatFormatter::Roll;

INSTANTIATE_TEST_SUITE_P(Formats, INNumberFormatFormatterTest,
                         ::testing::Values(Case { "INV-{date_Y}-{counter_4}", Roll::Documents,
                                                  "<t>INV-<date_Y>year</date_Y>-<counter_4>counter</counter_4></t>" },
                                           Case { "{client_nr}/{ccounter_2}", Roll::Documents, "*" },
                                           Case { "K & Co <{counter_1}>", Roll::Entities, "*" },
                                           Case { "INV-{counter_4", Roll::Documents, nullptr },
                                           Case { "INV-counter_4}", Roll::Documents, nullptr },
                                           Case { "{counter_7}", Roll::Documents, nullptr },
                                           Case { "{nonsense}", Roll::Documents, nullptr },
                                           Case { "{ccounter_4}", Roll::Entities, nullptr },
                                           Case { "{client_nr}", Roll::Entities, nullptr },
                                           Case { "{a b}", Roll::Documents, nullptr }));

TEST(INNumberFormatFormatter, EmptyTextIsNoFormat)
{
    QVariant value = QStringLiteral("x");
    // Empty text is accepted rather than refused, and it clears the value to null.
    EXPECT_TRUE(INNumberFormatFormatter().getObjectValue(&value, QString()));
    EXPECT_TRUE(value.isNull());
}

} // namespace
