/*
 * Tests a decimal number type that keeps up to 38 significant digits with a power-of-ten exponent
 * and rounds beyond that, halves away from zero. The cases cover parsing plain and exponent text,
 * rounding to a scale or to a multiple of a unit in four modes, and exact arithmetic with division
 * to 38 digits. They also check how NaN spreads through operations, NaN on exponent overflow
 * against zero on underflow, ordering and hashing across scales, storage inside a QVariant, and a
 * seeded random parse of hostile text.
 */
#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A failed parse is recorded together with its text, but the value (then NaN) is still returned,
// so the calling check also reports the mismatch.
Decimal checkedDec(const char *text)
{
    bool ok = false;
    const Decimal value = Decimal::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

using Mode = Decimal::RoundingMode;

} // namespace

TEST(Decimal, FromString_ReadsPlainAndExponentForms)
{
    struct Case {
        const char *text;
        const char *printed;
    };
    // Printing drops trailing fraction zeros and leading integer zeros, and "-0.0" prints as "0"
    // with no sign; the last two rows have 41 and 39 significant digits, so the 39th digit decides
    // the rounding, and -99…9.5 carries up to -10^38.
    const Case cases[] = {
        {"0", "0"},           {"-12.345", "-12.345"}, {"+.5", "0.5"},       {"  7  ", "7"},
        {"1e-3", "0.001"},    {"1.50", "1.5"},        {"-0.0", "0"},        {"2E+3", "2000"},
        {"1.", "1"},          {"0.000123", "0.000123"}, {"00012", "12"},
        {"123456789012345678901234567890.12345678", "123456789012345678901234567890.12345678"},
        // Around the 18 digits read at a time, and leading zeros that are no digit of the value.
        {"123456789012345678", "123456789012345678"}, {"1234567890123456789", "1234567890123456789"},
        {"-0.00000000000000000000999999999999999999", "-0.00000000000000000000999999999999999999"},
        {"100000000000000000000000000000000000.07", "100000000000000000000000000000000000.07"},
        // More than 38 significant digits are rounded, halves away from zero.
        {"1.0000000000000000000000000000000000000500", "1.0000000000000000000000000000000000001"},
        {"-99999999999999999999999999999999999999.5", "-100000000000000000000000000000000000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkedDec(c.text).toString(), QString::fromLatin1(c.printed)) << c.text;
}

TEST(Decimal, FromString_RejectsWhatIsNotANumber)
{
    // An exponent too large to represent is rejected rather than read as infinity, and "NaN" is
    // rejected even though toString prints NaN as that text.
    for (const char *text : {"", " ", "abc", "1,5", "1.2.3", "--1", "1e", "1e+", "1ex", "e5", ".", "NaN", "1 2",
                             "1e999999"}) {
        bool ok = true;
        EXPECT_TRUE(Decimal::fromString(QString::fromLatin1(text), &ok).isNaN()) << text;
        EXPECT_FALSE(ok) << text;
    }
}

TEST(Decimal, RoundToScale_ModesTable)
{
    struct Case {
        const char *value;
        int scale;
        Mode mode;
        const char *expected;
    };
    // Plain rounds halves away from zero, and Bankers rounds halves to even (2.5 to 2, 3.5 to 4)
    // but rounds 2.51 up. Up goes toward plus infinity (-1.009 to -1) and Down toward minus
    // infinity (-1.001 to -1.01). A negative scale rounds left of the point, so 1234.5 at -2 gives
    // 1200, and 99.995 carries to 100.
    const Case cases[] = {
        {"1.005", 2, Mode::Plain, "1.01"},     {"-1.005", 2, Mode::Plain, "-1.01"},
        {"1.004", 2, Mode::Plain, "1"},        {"2.5", 0, Mode::Bankers, "2"},
        {"3.5", 0, Mode::Bankers, "4"},        {"-2.5", 0, Mode::Bankers, "-2"},
        {"2.51", 0, Mode::Bankers, "3"},       {"1.001", 2, Mode::Up, "1.01"},
        {"-1.009", 2, Mode::Up, "-1"},         {"1.009", 2, Mode::Down, "1"},
        {"-1.001", 2, Mode::Down, "-1.01"},    {"1234.5", -2, Mode::Plain, "1200"},
        {"1250", -2, Mode::Bankers, "1200"},   {"0.004", 2, Mode::Plain, "0"},
        {"1.5", 3, Mode::Plain, "1.5"},        {"0.0000001", 2, Mode::Up, "0.01"},
        {"99.995", 2, Mode::Plain, "100"},
        {"12345678901234567890.123456789012345678", 2, Mode::Plain, "12345678901234567890.12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkedDec(c.value).rounded(c.scale, c.mode).toString(), QString::fromLatin1(c.expected))
            << c.value << " scale " << c.scale << " mode " << int(c.mode);
}

TEST(Decimal, RoundToUnit_NearestMultiple)
{
    struct Case {
        const char *value;
        const char *unit;
        Mode mode;
        const char *expected;
    };
    // The value divided by the unit is rounded to a whole number and multiplied back: 1.23 / 0.25
    // = 4.92 becomes 5, giving 1.25. In the Bankers row, 12.5 / 5 = 2.5 goes to the even 2, giving
    // 10. With Up, -6 / 5 = -1.2 goes toward plus infinity to -1, giving -5.
    const Case cases[] = {
        {"7", "5", Mode::Plain, "5"},          {"7.5", "5", Mode::Plain, "10"},
        {"1.025", "0.05", Mode::Plain, "1.05"}, {"1.024", "0.05", Mode::Plain, "1"},
        {"-7.5", "5", Mode::Plain, "-10"},     {"7.5", "5", Mode::Bankers, "10"},
        {"12.5", "5", Mode::Bankers, "10"},    {"6", "5", Mode::Up, "10"},
        {"-6", "5", Mode::Up, "-5"},           {"9", "5", Mode::Down, "5"},
        {"1.23", "0.25", Mode::Plain, "1.25"}, {"100", "0.01", Mode::Plain, "100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkedDec(c.value).roundedToUnit(checkedDec(c.unit), c.mode).toString(),
                  QString::fromLatin1(c.expected))
            << c.value << " to " << c.unit;
}

// A zero, negative or NaN unit returns the value unchanged instead of NaN.
TEST(Decimal, RoundToUnit_ZeroNegativeOrNaNUnitMeansNoRounding)
{
    const Decimal value = checkedDec("7.123");
    EXPECT_EQ(value.roundedToUnit(Decimal()), value);
    EXPECT_EQ(value.roundedToUnit(checkedDec("-0.05")), value);
    EXPECT_EQ(value.roundedToUnit(Decimal::notANumber()), value);
    EXPECT_FALSE(value.roundedToUnit(Decimal()).isNaN());
}

TEST(Decimal, Arithmetic_ExactWithin38Digits)
{
    // Decimal fractions add exactly, so 0.1 + 0.2 is 0.3, unlike in binary doubles.
    EXPECT_EQ((checkedDec("0.1") + checkedDec("0.2")).toString(), QStringLiteral("0.3"));
    EXPECT_EQ((checkedDec("1.10") - checkedDec("1.1")).toString(), QStringLiteral("0"));
    EXPECT_EQ((checkedDec("-2.5") * checkedDec("4")).toString(), QStringLiteral("-10"));
    // The product still has 38 digits, so no digit is lost.
    EXPECT_EQ((checkedDec("12345678901234567890123456789012345678") * Decimal(3)).toString(),
              QStringLiteral("37037036703703703670370370367037037034"));
    EXPECT_EQ((checkedDec("19.99") * checkedDec("3.125")).toString(), QStringLiteral("62.46875"));
    EXPECT_EQ(checkedDec("1.5").multipliedByPowerOf10(3).toString(), QStringLiteral("1500"));
    EXPECT_EQ(checkedDec("1.5").multipliedByPowerOf10(-3).toString(), QStringLiteral("0.0015"));
}

// A value holds a Decimal in place (no allocation per amount read): copied, moved and read back through
// values, the largest mantissas of either sign, the smallest exponents and NaN keep every digit, and
// arithmetic on what comes out is exact.
TEST(Decimal, InAValue_IsHeldInPlace_AndKeepsEveryDigit)
{
    // The texts cover zero, both signs of the 38-digit maximum mantissa and large positive and
    // negative exponents.
    const char *const texts[] = { "0", "-0.01", "12345.67", "99999999999999999999999999999999999999",
                                  "-99999999999999999999999999999999999999", "1e-128", "-7e120" };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const Decimal decimal = checkedDec(text);
        const QVariant value = QVariant::fromValue(decimal);
        const auto *inside = static_cast<const char *>(value.constData());
        // The data pointer lies within the QVariant object itself, so the Decimal is stored inline
        // and not in a separate allocation.
        EXPECT_TRUE(inside >= reinterpret_cast<const char *>(&value)
                    && inside < reinterpret_cast<const char *>(&value + 1));
        // After the insert the list holds the value, 1, the value, the value; index 2 is moved
        // out, and the last and first copies must still compare equal.
        QVariantList values(3, value);
        values.insert(1, QVariant::fromValue(Decimal(1)));
        const QVariant moved = std::move(values[2]);
        EXPECT_EQ(moved.value<Decimal>().toString(), decimal.toString());
        EXPECT_EQ(values.last().value<Decimal>(), decimal);
        EXPECT_EQ((values.first().value<Decimal>() - decimal).toString(), QStringLiteral("0"));
    }
    const QVariant notANumber = QVariant::fromValue(Decimal::notANumber());
    // NaN survives a copy of the variant.
    EXPECT_TRUE(QVariant(notANumber).value<Decimal>().isNaN());
}

TEST(Decimal, Arithmetic_RoundsBeyond38Digits)
{
    // The sum needs 39 digits.
    EXPECT_EQ((checkedDec("99999999999999999999999999999999999999") + Decimal(1)).toString(),
              QStringLiteral("100000000000000000000000000000000000000"));
    // A tiny operand is below the 38th digit: below half, exactly half, above half.
    EXPECT_EQ((checkedDec("1e30") + checkedDec("0.5e-10")).toString(), QStringLiteral("1000000000000000000000000000000"));
    // After the subtraction the result has 30 integer digits, so 38 digits reach 10^-8. 10^30 -
    // 5·10^-9 has a 5 exactly at the 39th digit and rounds away from zero back to 10^30. With
    // 5.1·10^-9 the rest is below half, so the next line keeps the eight nines.
    EXPECT_EQ((checkedDec("1e30") - checkedDec("5e-9")).toString(), QStringLiteral("1000000000000000000000000000000"));
    EXPECT_EQ((checkedDec("1e30") - checkedDec("5.1e-9")).toString(), QStringLiteral("999999999999999999999999999999.99999999"));
    EXPECT_EQ((checkedDec("99999999999999999999999999999999999999") - checkedDec("1e-50")).toString(),
              QStringLiteral("99999999999999999999999999999999999999"));
    // A term 130 orders of magnitude smaller leaves the sum unchanged.
    EXPECT_EQ((checkedDec("1e30") + checkedDec("1e-100")).toString(), QStringLiteral("1000000000000000000000000000000"));
    // 38 nines squared.
    EXPECT_EQ((checkedDec("99999999999999999999999999999999999999") * checkedDec("99999999999999999999999999999999999999"))
                  .multipliedByPowerOf10(-38)
                  .toString(),
              QStringLiteral("99999999999999999999999999999999999998"));
}

TEST(Decimal, Divide_To38SignificantDigits)
{
    // Quotients stop at 38 significant digits, and the last digit is rounded: 2/3 ends in 7, 1/3
    // in 3.
    EXPECT_EQ((Decimal(100) / checkedDec("1.19")).toString(), QStringLiteral("84.033613445378151260504201680672268908"));
    EXPECT_EQ((Decimal(1) / Decimal(3)).toString(), QStringLiteral("0.33333333333333333333333333333333333333"));
    EXPECT_EQ((Decimal(-2) / Decimal(3)).toString(), QStringLiteral("-0.66666666666666666666666666666666666667"));
    EXPECT_EQ((Decimal(10) / checkedDec("0.25")).toString(), QStringLiteral("40"));
    EXPECT_EQ((Decimal(0) / Decimal(7)).toString(), QStringLiteral("0"));
    // (10^38 - 1) / 3 is exactly 38 threes, and the divisor's exponent adds 38 zeros; toString
    // prints all 76 digits without an exponent.
    EXPECT_EQ((checkedDec("99999999999999999999999999999999999999") / checkedDec("0.00000000000000000000000000000000000003"))
                  .toString(),
              QStringLiteral("3333333333333333333333333333333333333300000000000000000000000000000000000000"));
}

TEST(Decimal, NaNAndOverflow_Propagate)
{
    const Decimal nan = Decimal::notANumber();
    EXPECT_TRUE((nan + Decimal(1)).isNaN());
    EXPECT_TRUE((Decimal(1) - nan).isNaN());
    EXPECT_TRUE((nan * Decimal(0)).isNaN());
    EXPECT_TRUE((Decimal(1) / nan).isNaN());
    // Division by zero yields NaN, and the next line shows that this NaN carries through later
    // sums.
    EXPECT_TRUE((Decimal(1) / Decimal(0)).isNaN());
    EXPECT_TRUE(nan.rounded(2).isNaN());
    EXPECT_TRUE(nan.roundedToUnit(checkedDec("0.05")).isNaN());
    EXPECT_EQ(nan.toString(), QStringLiteral("NaN"));
    EXPECT_EQ(nan.toString(2), QStringLiteral("NaN"));
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    // A NaN converts to the integer 0.
    EXPECT_EQ(nan.toInt64(), 0);
    // Exponent overflow.
    const Decimal huge = checkedDec("1e120");
    EXPECT_FALSE(huge.isNaN());
    // 1e120 squared overflows the exponent and gives NaN, while a tiny product underflows to zero.
    EXPECT_TRUE((huge * huge).isNaN());
    EXPECT_TRUE((huge / checkedDec("1e-120")).isNaN());
    EXPECT_TRUE(huge.multipliedByPowerOf10(200).isNaN());
    EXPECT_TRUE((Decimal(1) / Decimal(0) + Decimal(1)).isNaN());
    // Underflow rounds towards zero instead.
    EXPECT_TRUE((checkedDec("1e-100") * checkedDec("1e-100")).isZero());
}

TEST(Decimal, Compare_NumericWithNaNFirst)
{
    EXPECT_EQ(checkedDec("1.0"), Decimal(1));
    EXPECT_LT(checkedDec("-2"), checkedDec("-1.5"));
    EXPECT_LT(checkedDec("0.001"), checkedDec("0.01"));
    EXPECT_GT(checkedDec("1e20"), checkedDec("99999999999999999999.9"));
    EXPECT_LT(checkedDec("-1e20"), checkedDec("-99999999999999999999.9"));
    // NaN sorts below every number and equals itself, so the ordering stays total.
    EXPECT_LT(Decimal::notANumber(), checkedDec("-1e100"));
    EXPECT_EQ(Decimal::notANumber(), Decimal::notANumber());
    EXPECT_EQ(Decimal(0), checkedDec("-0.000"));
    // Values equal in number hash alike whatever their scale, so a key inserted as 2.0 is found
    // with 2.
    EXPECT_EQ(qHash(checkedDec("1.50")), qHash(checkedDec("1.5")));
    EXPECT_EQ(qHash(Decimal(Decimal::kMaxDigits == 38 ? 100 : 0)), qHash(checkedDec("1e2")));
    QHash<Decimal, int> byValue;
    byValue.insert(checkedDec("2.0"), 1);
    EXPECT_EQ(byValue.value(Decimal(2)), 1);
}

TEST(Decimal, PrintAndConvert)
{
    // toString(n) rounds or pads to exactly n fraction digits, and -0.004 at two digits prints
    // "0.00" with no sign.
    EXPECT_EQ(checkedDec("1.5").toString(2), QStringLiteral("1.50"));
    EXPECT_EQ(checkedDec("1.005").toString(2), QStringLiteral("1.01"));
    EXPECT_EQ(checkedDec("-0.004").toString(2), QStringLiteral("0.00"));
    EXPECT_EQ(checkedDec("1e3").toString(1), QStringLiteral("1000.0"));
    EXPECT_EQ(checkedDec("12.7").toString(0), QStringLiteral("13"));
    // scale counts fraction digits after trailing zeros are dropped, so 1.50 has scale 1 and 1200
    // has scale 0.
    EXPECT_EQ(checkedDec("1.50").scale(), 1);
    EXPECT_EQ(checkedDec("1200").scale(), 0);
    EXPECT_EQ(checkedDec("0.125").scale(), 3);
    EXPECT_DOUBLE_EQ(checkedDec("-12.345").toDouble(), -12.345);
    // Conversion to int64 cuts toward zero and clamps at the int64 maximum for 1e30.
    EXPECT_EQ(checkedDec("-12.9").toInt64(), -12);
    EXPECT_EQ(checkedDec("1e30").toInt64(), std::numeric_limits<qint64>::max());
    // A double near 0.1 comes back as 0.1, not as its full binary expansion; NaN and infinity give
    // NaN.
    EXPECT_EQ(Decimal::fromDouble(0.1).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(Decimal::fromDouble(-1234.5678).toString(), QStringLiteral("-1234.5678"));
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(INFINITY).isNaN());
    // The two arguments are a mantissa and a power-of-ten exponent: 15 × 10^-1 is 1.5.
    EXPECT_EQ(Decimal(static_cast<__int128>(15), -1).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(Decimal(qint64(-7)).abs(), Decimal(7));
    EXPECT_EQ(QVariant::fromValue(checkedDec("2.5")).value<Decimal>(), checkedDec("2.5"));
}

TEST(Decimal, FromString_HostileTextNeverMisbehaves)
{
    // Random text from the characters numbers are made of, under the sanitizers: no crash, no UB, and
    // whatever reads as a number prints back to a number that reads the same.
    const QString alphabet = QStringLiteral("0123456789.eE+- x");
    // The fixed seed makes every run try the same 20000 strings, each 0 to 59 characters long.
    std::srand(38);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = std::rand() % 60;
        for (int i = 0; i < length; ++i)
            text += alphabet.at(std::rand() % alphabet.size());
        bool ok = false;
        const Decimal value = Decimal::fromString(text, &ok);
        // ok must be true exactly when the result is a number, and every accepted value must print
        // to text that parses back equal.
        EXPECT_EQ(ok, !value.isNaN()) << text.toStdString();
        if (ok) {
            EXPECT_EQ(Decimal::fromString(value.toString()), value) << text.toStdString();
        }
    }
    // 120 nines round to 10^120; 100,000 of them overflow the exponent.
    EXPECT_EQ(Decimal::fromString(QString(120, u'9')).toString(), QStringLiteral("1") + QString(120, u'0'));
    EXPECT_TRUE(Decimal::fromString(QString(100000, u'9')).isNaN());
    EXPECT_TRUE(Decimal::fromString(QStringLiteral("1e99999999999999999999")).isNaN());
    // A huge negative exponent underflows to zero, and a zero mantissa stays zero under any
    // exponent rather than overflowing.
    EXPECT_TRUE(Decimal::fromString(QStringLiteral("1e-99999999999999999999")).isZero());
    EXPECT_TRUE(Decimal::fromString(QStringLiteral("0e99999999999999999999")).isZero());
}
