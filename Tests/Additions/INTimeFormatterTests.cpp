/*
 * Checks a formatter between decimal hours and h:mm text under a German default locale. The
 * fixture sets that locale before each test and resets it to C afterwards. Printing rounds to
 * whole minutes; parsing accepts h:mm or plain hours and reports text it cannot read.
 */
#include "Additions/INTimeFormatter.h"
#include "TestDecimals.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
class INTimeFormatterTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    INTimeFormatter formatter;
};
} // namespace

TEST_F(INTimeFormatterTest, Print_SignOnceAndRoundedMinutes)
{
    struct Case {
        const char *hours;
        const char *text;
    };
    // Rounding carries into the hours, as 1.999 gives 2:00. A value that rounds to zero minutes
    // prints without a sign.
    const Case cases[] = {
        {"1.5", "1:30"}, {"-1.5", "-1:30"}, {"-0.5", "-0:30"}, {"0", "0:00"}, {"1.999", "2:00"},
        {"0.0001", "0:00"}, {"-0.001", "0:00"}, {"12.25", "12:15"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(dec(c.hours))), QString::fromLatin1(c.text))
            << c.hours;
    // An integer prints as whole hours; a non-numeric value prints as an empty string.
    EXPECT_EQ(formatter.stringForObjectValue(QVariant(qint64(3))), QStringLiteral("3:00"));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant(QStringLiteral("x"))), QString());
}

TEST_F(INTimeFormatterTest, Parse_RoundTripsAndAppliesTheSignOnce)
{
    for (const char *text : {"1:20", "-1:30", "0:05", "10:00", "-0:45", "2:59"}) {
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, QString::fromLatin1(text))) << text;
        EXPECT_EQ(formatter.stringForObjectValue(value), QString::fromLatin1(text));
    }
    QVariant value;
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("-1:30")));
    // The minus sign applies to the whole time, so -1:30 is -1.5 hours and not -0.5.
    EXPECT_EQ(value.value<Decimal>(), dec("-1.5"));
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("1,5"))); // hours in the locale's notation
    EXPECT_EQ(value.value<Decimal>(), dec("1.5"));
    // Blank text counts as success and leaves an invalid value.
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("  ")));
    EXPECT_FALSE(value.isValid());
}

TEST_F(INTimeFormatterTest, Parse_ReportsUnreadableTextAndKeepsTheValue)
{
    for (const char *text : {"abc", "1:xx", "1:2:3", ":30", "1:-30", "--1", "1h"}) {
        QVariant value = QVariant::fromValue(dec("7"));
        QString error;
        EXPECT_FALSE(formatter.getObjectValue(&value, QString::fromLatin1(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(value.value<Decimal>(), dec("7")) << text;
    }
}
