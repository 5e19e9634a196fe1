#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"

#include "Layout/Placeholders/ILPlaceholderCell.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include "LayoutDesigner/CanvasTestSupport.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

TextAttributes attributesOfSize(double size)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = size;
    return attributes;
}

// "No. " followed by the placeholder of the entry's number.
AttributedString numberText(double size)
{
    AttributedString text(QStringLiteral("No. "), attributesOfSize(size));
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")), attributesOfSize(size)));
    return text;
}

QString numberTitle()
{
    return ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry"))->localizedTitle();
}

using CanvasTestSupport::tokenPixels;

class ILCanvasTextDrawerSize : public testing::TestWithParam<double>
{ };

// On the canvas's 72-dpi device a token is as wide as its title in the text's font, padding aside, at
// any size (measured at the screen's resolution it would be a third larger at 96 dpi).
TEST_P(ILCanvasTextDrawerSize, TokenTakesTheRoomOfItsTitleInTheTextsFont)
{
    const double size = GetParam();
    ILCanvasTextDrawer drawer;
    const std::unique_ptr<QTextDocument> document = drawer.layOut(numberText(size), 1000);

    const QTextBlock block = document->firstBlock();
    int tokens = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().objectType() == PlaceholderTokenRenderer::kObjectType) {
            EXPECT_EQ(it.fragment().position(), 4);
            ++tokens;
        }
    }
    EXPECT_EQ(tokens, 1);

    const double prefix = TextLayout::usedSize(AttributedString(QStringLiteral("No. "), attributesOfSize(size)), 1000).width();
    const double title = TextLayout::usedSize(AttributedString(numberTitle(), attributesOfSize(size)), 1000).width();
    EXPECT_NEAR(document->idealWidth() - prefix, title + 2 * PlaceholderTokenRenderer::kPadding, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ILCanvasTextDrawerSize, testing::Values(9.0, 12.0, 24.0));

TEST(ILCanvasTextDrawer, Placeholder_IsDrawnAsATokenWherePrintingDrawsNothing)
{
    const AttributedString text = numberText(14);
    const QRectF interior(10, 10, 300, 40);
    const auto drawn = [&](bool onScreen) {
        QImage image = PointDevice::makeImage(QSize(320, 60));
        image.fill(Qt::white);
        QPainter painter(&image);
        ILCanvasTextDrawer drawer;
        if (onScreen)
            drawer.draw(text, interior, painter, QRectF(image.rect()));
        else
            TextLayout::textBounds(text, interior, interior.width(), &painter);
        return image;
    };
    const double prefix = TextLayout::usedSize(AttributedString(QStringLiteral("No. "), attributesOfSize(14)), 1000).width();
    // Where the token stands: right of "No. ", across the text's line.
    const QRect token(int(interior.left() + prefix) + 1, 10, 60, 40);
    EXPECT_GT(tokenPixels(drawn(true), token), 40);
    EXPECT_EQ(tokenPixels(drawn(false), QRect(0, 0, 320, 60)), 0);
    EXPECT_EQ(tokenPixels(drawn(true), QRect(0, 0, int(interior.left() + prefix), 60)), 0) << "nothing left of the token";
}

TEST(ILCanvasTextDrawer, TextWithoutPlaceholders_IsDrawnExactlyAsItPrints)
{
    TextAttributes attributes = attributesOfSize(13);
    attributes.paragraphStyle.alignment = ParagraphStyle::Center;
    const AttributedString text(QStringLiteral("Invoice\nsecond line"), attributes);
    const QRectF interior(5, 5, 200, 60);
    QImage screen = PointDevice::makeImage(QSize(210, 70));
    QImage printed = screen;
    screen.fill(Qt::white);
    printed.fill(Qt::white);
    {
        QPainter painter(&screen);
        ILCanvasTextDrawer drawer;
        drawer.draw(text, interior, painter, QRectF(screen.rect()));
    }
    {
        QPainter painter(&printed);
        TextLayout::textBounds(text, interior, interior.width(), &painter);
    }
    EXPECT_EQ(screen, printed);
}

} // namespace
