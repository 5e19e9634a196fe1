/*
 * Tests the colour-label table and ColorAdditions. It covers the eight label names, lookup by
 * index, name and four-character scripting code, the one gradient kept per label and its pressed
 * and light variants, and the mapping from payment status to label. It also covers hex parsing and
 * per-component scaling. Indexes outside the table fall back to index 0, white, for names, codes
 * and gradients, and unknown codes map back to 0.
 */
#include "Additions/ColorAdditions.h"
#include "Additions/ColorLabel.h"

#include <gtest/gtest.h>

using namespace ColorLabel;

TEST(ColorLabel, NamesAndIndexes)
{
    EXPECT_EQ(names(), (QStringList{"white", "red", "orange", "yellow", "green", "blue", "purple", "gray"}));
    EXPECT_EQ(nameForIndex(4), QStringLiteral("green"));
    EXPECT_EQ(nameForIndex(9), QStringLiteral("white"));
    EXPECT_EQ(nameForIndex(-1), QStringLiteral("white"));
    EXPECT_EQ(indexForName(QStringLiteral("red")), 1);
    // Name lookup is case-sensitive and answers nullopt for an empty or unknown name, with no
    // fallback to white.
    EXPECT_EQ(indexForName(QStringLiteral("Red")), std::nullopt);
    EXPECT_EQ(indexForName(QString()), std::nullopt);
}

TEST(ColorLabel, ScriptingCodes)
{
    // The characters are packed with the first one in the highest byte, as the expected value for
    // "CRed" shows.
    EXPECT_EQ(fourCharCode("CRed"), 0x43526564u);
    EXPECT_EQ(indexForScriptingCode(fourCharCode("CRed")), 1);
    EXPECT_EQ(indexForScriptingCode(fourCharCode("CGry")), 7);
    EXPECT_EQ(indexForScriptingCode(fourCharCode("CWhi")), 0);
    EXPECT_EQ(indexForScriptingCode(fourCharCode("XXXX")), 0);
    EXPECT_EQ(scriptingCodeForIndex(5), fourCharCode("CBlu"));
    EXPECT_EQ(scriptingCodeForIndex(8), fourCharCode("CWhi"));
    EXPECT_EQ(scriptingCodeForIndex(-3), fourCharCode("CWhi"));
    // Going from each index to its code and back checks that the two lookup directions agree for
    // the whole table.
    for (int index = 0; index < kCount; ++index)
        EXPECT_EQ(indexForScriptingCode(scriptingCodeForIndex(index)), index);
}

TEST(ColorLabel, Gradients_SharedPerIndexAndSafeOutsideTheTable)
{
    // The same address on each call shows one gradient is kept per index rather than rebuilt, and
    // it equals a freshly made one.
    EXPECT_EQ(&gradientForIndex(1), &gradientForIndex(1));
    EXPECT_EQ(gradientForIndex(1), makeGradient(1));
    EXPECT_NEAR(gradientForIndex(1).firstColor().redF(), 0.984, 0.001);
    EXPECT_NEAR(gradientForIndex(5).secondColor().blueF(), 1.0, 0.001);
    // Blue runs from light to dark.
    EXPECT_GT(gradientForIndex(5).firstColor().lightnessF(), gradientForIndex(5).secondColor().lightnessF());
    EXPECT_EQ(&gradientForIndex(8), &gradientForIndex(0));
    EXPECT_EQ(&gradientForIndex(-1), &gradientForIndex(0));
}

TEST(ColorLabel, GradientUtilities)
{
    const Gradient red = makeGradient(1);
    const Gradient pressed = red.pressed();
    // pressed scales each stop's HSV value by 0.85 and keeps the hue; light halves the saturation
    // and keeps two stops.
    EXPECT_NEAR(pressed.firstColor().valueF(), red.firstColor().valueF() * 0.85, 0.01);
    EXPECT_NEAR(pressed.firstColor().hsvHueF(), red.firstColor().hsvHueF(), 0.01);
    const Gradient light = red.light();
    EXPECT_NEAR(light.secondColor().hsvSaturationF(), red.secondColor().hsvSaturationF() * 0.5, 0.01);
    EXPECT_EQ(light.stops().size(), 2);
    EXPECT_NEAR(Gradient::blackline().firstColor().redF(), 0.3, 0.001);
    EXPECT_NEAR(Gradient::spotlight().secondColor().blueF(), 0.965, 0.001);
    const QColor translucent = QColor::fromRgbF(0.5f, 0.2f, 0.1f, 0.4f);
    // Scaling a translucent colour leaves its alpha alone, and a factor that would push a
    // component past 1 is held at 1.
    EXPECT_NEAR(ColorAdditions::colorByMultiplying(translucent, 2, 1, 1).alphaF(), 0.4, 0.01);
    EXPECT_NEAR(ColorAdditions::colorByMultiplying(translucent, 3, 1, 1).valueF(), 1.0, 0.001); // kept in range
}

TEST(ColorLabel, PaymentStatus)
{
    struct Case {
        const char *status;
        unsigned label;
    };
    // Status matching is exact and case-sensitive: "Paid", an unknown status and the empty string
    // all give label 0.
    for (const Case &c : {Case{"overdue", 1}, Case{"partial", 5}, Case{"paid", 4}, Case{"open", 2}, Case{"", 0},
                          Case{"Paid", 0}, Case{"unknown", 0}})
        EXPECT_EQ(colorLabelForPaymentStatus(QString::fromLatin1(c.status)), c.label) << c.status;
}

TEST(ColorAdditions, HexRGB_ReadsComponentsAndFallsBackToBlack)
{
    struct Case {
        const char *text;
        QColor expected;
    };
    // A bare, "#"-prefixed or "0x"-prefixed six-digit value is accepted; empty or unparsable text
    // gives opaque black.
    const Case cases[] = {
        {"FF8000", QColor(255, 128, 0)},
        {"#e7e7e7", QColor(0xE7, 0xE7, 0xE7)},
        {"0x0000ff", QColor(0, 0, 255)},
        {"", QColor(Qt::black)},
        {"not a colour", QColor(Qt::black)},
    };
    for (const Case &c : cases) {
        const QColor color = ColorAdditions::colorFromHexRGB(QString::fromLatin1(c.text));
        EXPECT_EQ(color, c.expected) << c.text;
        EXPECT_EQ(color.alpha(), 255) << c.text;
    }
    EXPECT_NEAR(ColorAdditions::colorFromHexRGB(QStringLiteral("FF8000")).greenF(), 128.0 / 255.0, 1e-6);
}

TEST(ColorAdditions, MultiplyingRGBA_ScalesEachComponentWithinRange)
{
    // Worked values: red 0.5×2 = 1.0, green 0.4×0.5 = 0.2, blue 0.8×2 = 1.6 held to 1.0, alpha
    // 1×0.5 = 0.5.
    const QColor color = ColorAdditions::colorByMultiplyingRGBA(QColor::fromRgbF(0.5f, 0.4f, 0.8f, 1.0f), 2, 0.5, 2, 0.5);
    EXPECT_NEAR(color.redF(), 1.0, 1e-3);
    EXPECT_NEAR(color.greenF(), 0.2, 1e-3);
    EXPECT_NEAR(color.blueF(), 1.0, 1e-3); // clamped
    EXPECT_NEAR(color.alphaF(), 0.5, 1e-3);
}
