/*
 * Checks the text form of points, sizes and rects: "{x, y}" and "{{x, y}, {w, h}}". Numbers are
 * written in the shortest form that reads back as the same double. Reading accepts extra spaces
 * but refuses wrong nesting, trailing text, a wrong count of numbers, and values that are not
 * finite or overflow; a refused text gives an empty value and clears ok.
 */
#include "Platform/Archive/GeometryStrings.h"

#include <gtest/gtest.h>

TEST(GeometryStrings, Written_InShortestExactForm)
{
    EXPECT_EQ(GeometryStrings::fromPoint(QPointF(1.5, -2)), QStringLiteral("{1.5, -2}"));
    EXPECT_EQ(GeometryStrings::fromSize(QSizeF(595, 842)), QStringLiteral("{595, 842}"));
    EXPECT_EQ(GeometryStrings::fromRect(QRectF(100, 300, 400, 0.1)), QStringLiteral("{{100, 300}, {400, 0.1}}"));
}

TEST(GeometryStrings, Read_ToleratesSpacesAndRefusesMalformedText)
{
    const struct
    {
        const char *text;
        bool ok;
        QRectF rect;
    } cases[] = {
        { "{{1, 2}, {3, 4}}", true, QRectF(1, 2, 3, 4) },
        { " { {1.5,2e1} ,{ -3 , 4} } ", true, QRectF(1.5, 20, -3, 4) },
        { "{{0, 0}, {0, 0}}", true, QRectF() },
        { "", false, QRectF() },
        { "{{1, 2}, {3, 4}", false, QRectF() },
        { "{{1, 2}, {3, 4}} extra", false, QRectF() },
        { "{{1, 2}, {3}}", false, QRectF() },
        { "{{nan, 2}, {3, 4}}", false, QRectF() },
        { "{{inf, 2}, {3, 4}}", false, QRectF() },
        { "{{1e999, 2}, {3, 4}}", false, QRectF() },
        { "{{1,, 2}, {3, 4}}", false, QRectF() },
    };
    for (const auto &testCase : cases) {
        // Starting ok at the opposite of the expected outcome proves the parser sets it both ways.
        bool ok = !testCase.ok;
        EXPECT_EQ(GeometryStrings::rectFromString(QString::fromLatin1(testCase.text), &ok), testCase.rect)
            << testCase.text;
        EXPECT_EQ(ok, testCase.ok) << testCase.text;
    }
    bool ok = false;
    EXPECT_EQ(GeometryStrings::pointFromString(u"{3, 4}", &ok), QPointF(3, 4));
    EXPECT_TRUE(ok);
    // Three numbers for a size is malformed, so the result is an empty size.
    EXPECT_EQ(GeometryStrings::sizeFromString(u"{3, 4, 5}", &ok), QSizeF());
    EXPECT_FALSE(ok);
}

TEST(GeometryStrings, RoundTrip_KeepsEveryDoubleExactly)
{
    // These doubles have no short exact decimal form, so they test the shortest exact writing.
    const QRectF rect(0.1 + 0.2, 1.0 / 3.0, 1e-300, 123456789.123456789);
    bool ok = false;
    const QRectF back = GeometryStrings::rectFromString(GeometryStrings::fromRect(rect), &ok);
    EXPECT_TRUE(ok);
    // Compares each double exactly, because QRectF's own equality is fuzzy and would hide a
    // last-bit loss.
    EXPECT_EQ(back.x(), rect.x());
    EXPECT_EQ(back.y(), rect.y());
    EXPECT_EQ(back.width(), rect.width());
    EXPECT_EQ(back.height(), rect.height());
}
