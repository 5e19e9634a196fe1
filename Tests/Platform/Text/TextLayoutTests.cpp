#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

AttributedString sample(const QString &text, const QColor &colour = {})
{
    TextAttributes a;
    a.fontFamily = QStringLiteral("Helvetica");
    a.fontSize = 10;
    a.foregroundColor = colour;
    return AttributedString(text, a);
}

QImage drawn(const AttributedString &text, double width)
{
    QImage image = PointDevice::makeImage(QSize(120, 60));
    QPainter painter(&image);
    TextLayout::textBounds(text, QRectF(0, 0, width, 60), width, &painter);
    return image;
}

} // namespace

TEST(TextLayout, ReuseScope_LaysOutATextOnceForMeasuringAndDrawingAtOneWidth)
{
    const AttributedString text = sample(QStringLiteral("Wireframes for eight page types"));
    const QSizeF fresh = TextLayout::usedSize(text, 100);
    const QImage freshImage = drawn(text, 100);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 0);
    {
        const TextLayout::ReuseScope scope;
        EXPECT_EQ(TextLayout::usedSize(text, 100), fresh);
        EXPECT_EQ(drawn(text, 100), freshImage);
        // An equal text made apart is the same text.
        EXPECT_EQ(TextLayout::usedSize(sample(QStringLiteral("Wireframes for eight page types")), 100), fresh);
        EXPECT_EQ(TextLayout::layoutsMadeInScope(), 1);

        // Another width, colour or wording is laid out on its own, and measures as it would alone.
        const struct
        {
            AttributedString text;
            double width;
        } others[] = {
            { text, 60 },
            { sample(text.string(), Qt::red), 100 },
            { sample(QStringLiteral("Visual design system")), 100 },
        };
        int made = 1;
        for (const auto &other : others) {
            const QSizeF alone = [&] {
                const TextLayout::ReuseScope nested;
                return TextLayout::usedSize(other.text, other.width);
            }();
            EXPECT_EQ(TextLayout::layoutsMadeInScope(), ++made) << "a nested scope keeps the outer one's layouts";
            EXPECT_EQ(TextLayout::usedSize(other.text, other.width), alone);
            EXPECT_EQ(TextLayout::layoutsMadeInScope(), made);
        }
        EXPECT_LT(TextLayout::usedSize(text, 60).width(), fresh.width());
    }
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 0);
}

TEST(TextLayout, ReuseScope_KeepsOnlyTheMostRecentlyUsedLayouts)
{
    const TextLayout::ReuseScope scope;
    const AttributedString first = sample(QStringLiteral("first"));
    TextLayout::usedSize(first, 100);
    for (int i = 0; i < TextLayout::kKeptLayouts - 1; ++i)
        TextLayout::usedSize(sample(QString::number(i)), 100);
    TextLayout::usedSize(first, 100); // used again: now the most recent
    TextLayout::usedSize(sample(QStringLiteral("one more")), 100); // the oldest, "0", makes room
    const int made = TextLayout::layoutsMadeInScope();
    EXPECT_EQ(made, TextLayout::kKeptLayouts + 1);
    TextLayout::usedSize(first, 100);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made);
    TextLayout::usedSize(sample(QStringLiteral("0")), 100);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1);
}
