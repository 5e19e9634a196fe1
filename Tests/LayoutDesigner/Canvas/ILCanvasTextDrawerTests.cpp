/*
 * Tests ILCanvasTextDrawer, which lays out and draws attributed text for the canvas with each
 * placeholder shown as a filled token bearing its localized title. The reference is TextLayout,
 * the printing path. A token must be as wide as its title plus padding on both sides. Text with
 * tokens must take the same lines and line heights as the printed text with a short value in
 * place, within the given width. placeholderAt must find a token where draw paints it. Text
 * without placeholders must draw pixel for pixel as it prints. The helpers build "No. " followed
 * by the entry-number placeholder in Helvetica at a given size.
 */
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

// Only the family and size are set; every other attribute keeps its default.
TextAttributes attributesOfSize(double size)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = size;
    return attributes;
}

// "No. " followed by the placeholder of the entry's number.
AttributedString numberTextOfSize(double size)
{
    AttributedString text(QStringLiteral("No. "), attributesOfSize(size));
    // The placeholder is one character appended after the four characters of "No. ", so it sits at
    // index 4. The tests below rely on that index.
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")), attributesOfSize(size)));
    return text;
}

// The title a token shows for the entry number, used to derive the expected token widths.
QString numberTitle()
{
    return ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry"))->localizedTitle();
}

using CanvasTestSupport::tokenPixels;

// Parameterized by font size in points.
class ILCanvasTextDrawerSize : public testing::TestWithParam<double>
{ };

// On the canvas's 72-dpi device a token is as wide as its title in the text's font, padding aside, at
// any size (measured at the screen's resolution it would be a third larger at 96 dpi).
TEST_P(ILCanvasTextDrawerSize, TokenTakesTheRoomOfItsTitleInTheTextsFont)
{
    const double size = GetParam();
    ILCanvasTextDrawer drawer;
    // A width of 1000 leaves room, so no title needs cutting.
    const std::unique_ptr<QTextDocument> document = drawer.layOut(numberTextOfSize(size), 1000);

    const QTextBlock block = document->firstBlock();
    int tokens = 0;
    // Counts the fragments whose character format carries the token renderer's object type.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().objectType() == PlaceholderTokenRenderer::kObjectType) {
            // The token follows "No. ", whose characters occupy positions 0 to 3.
            EXPECT_EQ(it.fragment().position(), 4);
            ++tokens;
        }
    }
    EXPECT_EQ(tokens, 1);

    const double prefix = TextLayout::usedSize(AttributedString(QStringLiteral("No. "), attributesOfSize(size)), 1000).width();
    const double title = TextLayout::usedSize(AttributedString(numberTitle(), attributesOfSize(size)), 1000).width();
    // The document's width minus the prefix leaves the token, which must be the title's printed
    // width plus kPadding on each side, within one point.
    EXPECT_NEAR(document->idealWidth() - prefix, title + 2 * PlaceholderTokenRenderer::kPadding, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ILCanvasTextDrawerSize, testing::Values(9.0, 12.0, 24.0));

// A text in pieces: words, or the entry number's placeholder, which prints as `value`.
struct Piece
{
    QString words; // empty for the placeholder
    double size;
};

// Builds the text from its pieces. A null value puts the real placeholder in each gap; any other
// value prints that string at the piece's size instead.
AttributedString joined(const std::vector<Piece> &pieces, const QString &value)
{
    AttributedString text;
    for (const Piece &piece : pieces) {
        if (!piece.words.isEmpty())
            text.append(AttributedString(piece.words, attributesOfSize(piece.size)));
        else if (value.isNull())
            text.append(numberTextOfSize(piece.size).mid(4, 1));
        else
            text.append(AttributedString(value, attributesOfSize(piece.size)));
    }
    return text;
}

struct FitCase
{
    const char *name;
    std::vector<Piece> pieces;
    QString value; // what the placeholder prints
    // The layout width, used both for printing and for the token layout.
    double width;
};

class ILCanvasTextDrawerFit : public testing::TestWithParam<FitCase>
{ };

// Shown with tokens, a text takes as many lines, each as high, as it does printed with a short value,
// and stays within its width: titles wider than their room are cut short.
TEST_P(ILCanvasTextDrawerFit, TokensTakeThePrintedLinesWithinTheWidth)
{
    const FitCase &fit = GetParam();
    const AttributedString printed = joined(fit.pieces, fit.value);
    const QSizeF printedSize = TextLayout::usedSize(printed, fit.width);
    // The case itself must be valid: the printed text has to fit in its width.
    ASSERT_LE(printedSize.width(), fit.width);
    ILCanvasTextDrawer drawer;
    // The same pieces, with tokens in place of the value.
    const std::unique_ptr<QTextDocument> document = drawer.layOut(joined(fit.pieces, QString()), fit.width);
    int tokens = 0;
    // Every block is walked, because a "\n" piece starts a new one.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            tokens += it.fragment().charFormat().objectType() == PlaceholderTokenRenderer::kObjectType ? 1 : 0;
    }
    EXPECT_GT(tokens, 0);
    // Line count and line heights must match the print, so the document's total height matches
    // within a hundredth of a point.
    EXPECT_NEAR(document->documentLayout()->documentSize().height(), printedSize.height(), 0.01);
    // Half a point of slack for rounding in the ideal width.
    EXPECT_LE(document->idealWidth(), fit.width + 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ILCanvasTextDrawerFit,
    testing::Values(FitCase { "TokenAlone", { { {}, 12 } }, QStringLiteral("42"), 300 },
                    FitCase { "TokenAfterWords", { { QStringLiteral("No. "), 9 }, { {}, 9 } }, QStringLiteral("42"), 300 },
                    FitCase { "TokenOverToken", { { {}, 10 }, { QStringLiteral("\n"), 10 }, { {}, 10 } }, QStringLiteral("7"), 200 },
                    FitCase { "TitleWiderThanItsColumn", { { {}, 8 } }, QStringLiteral("1"), 20 },
                    FitCase { "TwoTokensOnALineTheirTitlesWouldBreak",
                              { { {}, 9 }, { QStringLiteral(" "), 9 }, { {}, 9 } }, QStringLiteral("8 h"), 45 },
                    FitCase { "TokenAfterAParagraphThatFits",
                              { { QStringLiteral("Discount\n"), 9 }, { {}, 9 }, { QStringLiteral(" %"), 9 } },
                              QStringLiteral("5"), 40 },
                    FitCase { "SmallTokenBesideLargeWords", { { QStringLiteral("Total "), 20 }, { {}, 9 } },
                              QStringLiteral("2,762.48"), 300 },
                    FitCase { "WrappedWordsThenToken",
                              { { QStringLiteral("Payable within fourteen days of the date of "), 9 }, { {}, 9 } },
                              QStringLiteral("14.3."), 90 }),
    [](const testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

// Where no title needs cutting, tokens keep their whole titles.
TEST(ILCanvasTextDrawer, TokensWithRoom_KeepTheirTitles)
{
    ILCanvasTextDrawer drawer;
    const std::unique_ptr<QTextDocument> wide = drawer.layOut(numberTextOfSize(10), 400);
    // The unbounded layout uses TextLayout::kContainerHeight as its width. Equal ideal widths show
    // that 400 points cut nothing.
    const std::unique_ptr<QTextDocument> unbounded = drawer.layOut(numberTextOfSize(10), TextLayout::kContainerHeight);
    EXPECT_DOUBLE_EQ(wide->idealWidth(), unbounded->idealWidth());
    const double prefix = TextLayout::usedSize(AttributedString(QStringLiteral("No. "), attributesOfSize(10)), 1000).width();
    const double title = TextLayout::usedSize(AttributedString(numberTitle(), attributesOfSize(10)), 1000).width();
    EXPECT_NEAR(wide->idealWidth() - prefix, title + 2 * PlaceholderTokenRenderer::kPadding, 1.0);
}

// The token under a point is found where draw() puts it, its title cut short or not; nothing beside it.
TEST(ILCanvasTextDrawer, PlaceholderAt_FindsTheTokenWhereItIsDrawn)
{
    ILCanvasTextDrawer drawer;
    const AttributedString text = numberTextOfSize(12);
    const double prefix = TextLayout::usedSize(AttributedString(QStringLiteral("No. "), attributesOfSize(12)), 1000).width();
    const QRectF interior(100, 50, 300, 40);
    // The interior's vertical middle: 50 + 40 / 2 = 70.
    const double middle = interior.center().y();
    const std::shared_ptr<ILPlaceholder> found = drawer.placeholderAt(text, interior, QPointF(interior.left() + prefix + 5, middle));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->localizedTitle(), numberTitle());
    // Five points left of the token is still within "No. ".
    EXPECT_EQ(drawer.placeholderAt(text, interior, QPointF(interior.left() + prefix - 5, middle)), nullptr) << "on the words";
    // Two points below the interior's top lies above the line's glyphs.
    EXPECT_EQ(drawer.placeholderAt(text, interior, QPointF(interior.left() + prefix + 5, interior.top() + 2)), nullptr)
        << "above the line";
    // At x 398 the point is past the token, at the end of the line.
    EXPECT_EQ(drawer.placeholderAt(text, interior, QPointF(interior.right() - 2, middle)), nullptr) << "after the line";

    // Only 20 points remain for the token, so its title is cut. A hit 12 points in must still
    // report the whole placeholder.
    const QRectF narrow(100, 50, prefix + 20, 40);
    const std::shared_ptr<ILPlaceholder> cut = drawer.placeholderAt(text, narrow, QPointF(narrow.left() + prefix + 12, middle));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->localizedTitle(), numberTitle());
    EXPECT_EQ(drawer.placeholderAt(text, narrow, QPointF(narrow.right() + 4, middle)), nullptr);
}

TEST(ILCanvasTextDrawer, Placeholder_IsDrawnAsATokenWherePrintingDrawsNothing)
{
    const AttributedString text = numberTextOfSize(14);
    const QRectF interior(10, 10, 300, 40);
    // Paints on screen through the drawer, or through TextLayout::textBounds with a painter, which
    // is the printing path. It returns the image so the token's fill colour can be counted.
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
    // Printing paints no token fill anywhere in the image.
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
    // The copy is made before either fill; each fill then gives its image its own pixels.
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
    // QImage equality compares every pixel, so the centred two-line text must come out identical
    // on both paths.
    EXPECT_EQ(screen, printed);
}

} // namespace
