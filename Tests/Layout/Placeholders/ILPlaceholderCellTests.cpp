#include "Layout/Placeholders/ILPlaceholderCell.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<ILPlaceholder> ofKind(int type, bool builtIn = false)
{
    auto placeholder = std::make_shared<ILPlaceholder>(type);
    placeholder->setBuiltInScript(builtIn);
    placeholder->setAttributeName(QStringLiteral("aaa"));
    return placeholder;
}

QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue);
}

// The token drawn on a transparent bitmap twice its size, at (2, 2).
QImage drawn(ILPlaceholderCell &cell, bool inSelection = false)
{
    const QSizeF size = cell.cellSize();
    QImage image = PointDevice::makeImage(QSize(int(size.width()) + 4, int(size.height()) + 4));
    QPainter painter(&image);
    cell.draw(painter, QRectF(QPointF(2, 2), size), inSelection);
    return image;
}

} // namespace

TEST(ILPlaceholderCell, Colours_ByKindSelectionAndValidity)
{
    const struct
    {
        std::shared_ptr<ILPlaceholder> placeholder;
        QColor fill;
        QColor selectedFill;
        QColor stroke;
    } cases[] = {
        { ofKind(0), rgb(0.871f, 0.906f, 0.973f), rgb(0.349f, 0.545f, 0.925f), rgb(0.643f, 0.741f, 0.925f) },
        { ofKind(2, true), rgb(0.871f, 0.906f, 0.973f), rgb(0.349f, 0.545f, 0.925f), rgb(0.643f, 0.741f, 0.925f) },
        { ofKind(1), rgb(0.911f, 0.711f, 0.718f), rgb(0.761f, 0.561f, 0.588f), rgb(0.761f, 0.561f, 0.588f) },
        { ofKind(2), rgb(0.911f, 0.711f, 0.718f), rgb(0.711f, 0.511f, 0.518f), rgb(0.701f, 0.501f, 0.508f) },
        // A kind outside the three is held to the nearest.
        { ofKind(9), rgb(0.911f, 0.711f, 0.718f), rgb(0.711f, 0.511f, 0.518f), rgb(0.701f, 0.501f, 0.508f) },
    };
    for (const auto &testCase : cases) {
        ILPlaceholderCell cell(testCase.placeholder);
        EXPECT_EQ(cell.fillColor(), testCase.fill);
        EXPECT_EQ(cell.strokeColor(), testCase.stroke);
        cell.setHighlighted(true);
        EXPECT_EQ(cell.fillColor(), testCase.selectedFill);
        cell.setHighlighted(false);
        cell.setState(true);
        EXPECT_EQ(cell.fillColor(), testCase.selectedFill);
        cell.setState(false);
        // Not valid where it stands: filled red whatever its kind, the stroke unchanged.
        cell.setEnabled(false);
        EXPECT_EQ(cell.fillColor(), QColor(Qt::red));
        EXPECT_EQ(cell.strokeColor(), testCase.stroke);
    }
}

TEST(ILPlaceholderCell, Size_IsTheTitleInTheFontAroundIt)
{
    ILPlaceholderCell cell(
        ILPlaceholder::placeholderWithKeyPath(QStringLiteral("primaryName"), QStringLiteral("client")));
    EXPECT_EQ(cell.stringValue(), QStringLiteral("Client Name"));
    TextAttributes large;
    large.fontSize = 24;
    cell.setTextAttributes(large);
    const QSizeF size = cell.cellSize();
    EXPECT_EQ(
        size,
        TextLayout::usedSize(AttributedString(QStringLiteral("Client Name"), large), TextLayout::kContainerHeight));
    TextAttributes small;
    small.fontSize = 8;
    cell.setTextAttributes(small);
    EXPECT_LT(cell.cellSize().width(), size.width());
    // The title sits on the baseline: offset by the font's descender.
    EXPECT_EQ(cell.cellBaselineOffset().x(), 0);
    EXPECT_LT(cell.cellBaselineOffset().y(), 0);

    ILPlaceholderCell untitled(ILPlaceholder::scriptPlaceholder());
    EXPECT_TRUE(untitled.stringValue().isEmpty());
    EXPECT_EQ(untitled.cellBaselineOffset(), QPointF(0, 0));
}

TEST(ILPlaceholderCell, Drawing_SelectedOnlyWhileInTheSelection)
{
    ILPlaceholderCell cell(ofKind(1));
    TextAttributes large;
    large.fontSize = 30;
    cell.setTextAttributes(large);
    const QSizeF size = cell.cellSize();
    // A point of the pill above the lower-case title.
    const QPoint inside(int(2 + size.width() / 2), 5);

    const QImage normal = drawn(cell);
    EXPECT_EQ(normal.pixelColor(inside).rgb(), cell.fillColor().rgb());
    const QImage selected = drawn(cell, true);
    cell.setState(true);
    EXPECT_EQ(selected.pixelColor(inside).rgb(), cell.fillColor().rgb());
    cell.setState(false);
    // Drawing in the selection leaves the cell as it was.
    EXPECT_FALSE(cell.state());
    // Outside the pill nothing is drawn.
    EXPECT_EQ(normal.pixelColor(0, 0).alpha(), 0);
}

TEST(ILPlaceholderCell, UserScripts_ShowTheScriptSymbolInsteadOfTheTitle)
{
    const QImage &symbol = ILPlaceholderCell::scriptImage();
    ASSERT_FALSE(symbol.isNull());
    bool inked = false;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x)
            inked = inked || symbol.pixelColor(x, y).alpha() > 128;
    }
    EXPECT_TRUE(inked);

    auto userScript = ofKind(2);
    userScript->setTitle(QStringLiteral("WWWWWWWW"));
    auto builtIn = ofKind(2, true);
    builtIn->setTitle(QStringLiteral("WWWWWWWW"));
    ILPlaceholderCell user(userScript);
    ILPlaceholderCell titled(builtIn);
    user.setTextAttributes({});
    titled.setTextAttributes({});
    // Same size, same colours apart from the kind: the interiors differ because one shows the symbol.
    QImage userImage = PointDevice::makeImage(QSize(100, 30));
    QImage titledImage = PointDevice::makeImage(QSize(100, 30));
    {
        QPainter painter(&userImage);
        user.drawInterior(painter, QRectF(0, 0, 100, 30));
    }
    {
        QPainter painter(&titledImage);
        titled.drawInterior(painter, QRectF(0, 0, 100, 30));
    }
    EXPECT_NE(userImage, titledImage);
    // The symbol keeps its proportions: it is as high as the frame and centred.
    EXPECT_EQ(userImage.pixelColor(2, 15).alpha(), 0);
}

// A frame narrower than the title gets the title cut short with an ellipsis, inside the frame (and the
// 4 points it may use on the right): no glyph falls outside, and more than the ellipsis is shown.
TEST(ILPlaceholderCell, TitleWiderThanTheFrame_IsElidedInsideIt)
{
    auto placeholder = ofKind(2, true);
    placeholder->setTitle(QStringLiteral("Document Requested Payment"));
    ILPlaceholderCell cell(placeholder);
    cell.setTextAttributes({});
    const double height = cell.cellSize().height();
    ASSERT_GT(cell.cellSize().width(), 80);
    QImage image = PointDevice::makeImage(QSize(200, int(height) + 2));
    {
        QPainter painter(&image);
        cell.drawInterior(painter, QRectF(40, 0, 56, height));
    }
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0)
                ++(x >= 40 && x < 40 + 56 + 4 ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 60);
}
