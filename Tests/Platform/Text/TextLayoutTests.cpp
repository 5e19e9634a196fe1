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
    QImage image = PointDevice::makeImage(QSize(120, 60));
    QPainter painter(&image);
    const auto draw = [&](const AttributedString &text) {
        TextLayout::textBounds(text, QRectF(0, 0, 100, 60), 100, &painter);
    };
    const AttributedString first = sample(QStringLiteral("first"));
    draw(first);
    for (int i = 0; i < TextLayout::kKeptLayoutsInScope - 1; ++i)
        draw(sample(QString::number(i)));
    draw(first); // drawn again: now the most recent
    draw(sample(QStringLiteral("one more"))); // the oldest, "0", makes room
    const int made = TextLayout::layoutsMadeInScope();
    EXPECT_EQ(made, TextLayout::kKeptLayoutsInScope + 1);
    draw(first);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made);
    draw(sample(QStringLiteral("0")));
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1); // and "1" makes room
    // Its size is still known without a layout; drawing it needs one.
    TextLayout::usedSize(sample(QStringLiteral("1")), 100);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1);
    draw(sample(QStringLiteral("1")));
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 2);
}

// A rendering measures every text of its pages before it draws the first.
TEST(TextLayout, ReuseScope_MeasuresEachTextOnce_AndDrawsItAsAloneAfterItsLayoutWasDropped)
{
    const int count = 3 * TextLayout::kKeptLayoutsInScope;
    const AttributedString wrapped = sample(QStringLiteral("Wireframes for eight page types"));
    const QSizeF freshSize = TextLayout::usedSize(wrapped, 60);
    const QImage freshImage = drawn(wrapped, 60);
    const TextLayout::ReuseScope scope;
    EXPECT_EQ(TextLayout::usedSize(wrapped, 60), freshSize);
    for (int i = 0; i < count; ++i)
        TextLayout::usedSize(sample(QStringLiteral("Line %1").arg(i)), 100);
    const int made = TextLayout::layoutsMadeInScope();
    EXPECT_EQ(made, count + 1);
    for (int i = 0; i < count; ++i) {
        const AttributedString line = sample(QStringLiteral("Line %1").arg(i));
        EXPECT_EQ(TextLayout::linesBounds(line, QRectF(0, 0, 100, 20), 100).height(),
                  TextLayout::usedSize(line, 100).height());
    }
    EXPECT_EQ(TextLayout::usedSize(wrapped, 60), freshSize);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made) << "every size was kept";
    EXPECT_EQ(drawn(wrapped, 60), freshImage);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1) << "its layout had made room for later ones";
}
