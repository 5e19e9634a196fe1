// What the canvas draws: the same pixels as the reference drawing of a small page (made before the canvas
// kept its text layouts), the same pixels after a gesture or after a text changed as a fresh canvas draws,
// any part painted alone as it is in the whole; and a move lays out no text again.
#include "LayoutDesigner/Canvas/ILCanvas.h"

#include "Layout/Graphics/ILResolvableGraphic.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "LayoutDesigner/Canvas/ILCanvasPainter.h"
#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"
#include "Platform/Undo/UndoManager.h"

#include "LayoutDesigner/CanvasMouse.h"
#include "LayoutDesigner/CanvasTestSupport.h"
#include "TestData.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

TextAttributes attributes(double size, ParagraphStyle::Alignment alignment = ParagraphStyle::Natural, bool bold = false)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = size;
    attributes.bold = bold;
    attributes.paragraphStyle.alignment = alignment;
    return attributes;
}

AttributedString numberText(double size)
{
    AttributedString text(QStringLiteral("No. "), attributes(size));
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")), attributes(size)));
    return text;
}

ILGraphic::Ptr addGraphic(ILGraphic &parent, const QRectF &bounds, const AttributedString &text = {})
{
    ILGraphic::Ptr graphic = ILResolvableGraphic::make();
    graphic->setBounds(bounds);
    if (!text.isEmpty())
        graphic->setAttributedText(text);
    parent.addGraphic(graphic);
    return graphic;
}

// A page 320 × 220 points with what a layout holds: plain texts (left, centred and wrapping, one wider
// than its box), a text with a placeholder token, a filled and framed box, a line, a locked text; the
// token text and the box selected.
struct Page
{
    Page()
    {
        page->setBounds(QRectF(0, 0, 320, 220));
        page->setFillType(ILGraphic::SolidFill);
        page->setSolidColor(Qt::white);
        addGraphic(*page, QRectF(20, 15, 180, 20), AttributedString(QStringLiteral("Invoice 2026-001"), attributes(14, ParagraphStyle::Natural, true)));
        addGraphic(*page, QRectF(20, 45, 90, 40), AttributedString(QStringLiteral("Centred words that wrap in the box"), attributes(9, ParagraphStyle::Center)));
        addGraphic(*page, QRectF(130, 50, 40, 16), AttributedString(QStringLiteral("Unbreakable_overflowing_word"), attributes(10)));
        token = addGraphic(*page, QRectF(20, 100, 150, 22), numberText(12));
        box = addGraphic(*page, QRectF(190, 100, 100, 60), AttributedString(QStringLiteral("Total 1.234,56"), attributes(11, ParagraphStyle::Right)));
        box->setFillType(ILGraphic::SolidFill);
        box->setSolidColor(QColor(255, 240, 180));
        box->setLineStyle(1);
        box->setLineWidth(1.5);
        box->setLineColor(QColor(40, 40, 160));
        const ILGraphic::Ptr line = addGraphic(*page, QRectF(20, 140, 150, 0));
        line->setStrokeType(ILGraphic::HorizontalLine);
        line->setLineStyle(1);
        line->setLineWidth(1);
        line->setLineColor(Qt::black);
        locked = addGraphic(*page, QRectF(20, 170, 120, 30), AttributedString(QStringLiteral("Locked footer\nsecond line"), attributes(8)));
        locked->setLocked(true);
        page->setUndoManager(&undo);
    }

    UndoManager undo;
    ILGraphic::Ptr page = ILResolvableGraphic::make();
    ILGraphic::Ptr token;
    ILGraphic::Ptr box;
    ILGraphic::Ptr locked;
};

// The page in a canvas of its own, in a scroll area of a fixed size, shown.
struct Shown
{
    explicit Shown(Page &page)
    {
        canvas = ILCanvas::makeInScrollArea(scrollArea);
        scrollArea->resize(420, 320);
        canvas->setUndoManager(&page.undo);
        canvas->setGraphics({ page.page });
        canvas->selectGraphics({ page.token.get(), page.box.get() }, ILCanvasSelection::Mode::Replace);
        scrollArea->show();
        QApplication::processEvents();
    }
    ~Shown() { delete scrollArea; }
    QImage image() const { return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

    QScrollArea *scrollArea = nullptr;
    ILCanvas *canvas = nullptr;
};

// Compares, and on a difference keeps the drawing beside the test's files for a look.
void expectSameImage(const QImage &actual, const QImage &expected, const QString &name)
{
    const bool same = !expected.isNull() && actual == expected;
    if (!same)
        actual.save(QDir::temp().filePath(QStringLiteral("ambrel-%1-actual.png").arg(name)));
    EXPECT_TRUE(same) << name.toStdString() << ": drawn differently (the drawing is in the temporary folder)";
}

TEST(ILCanvasDrawing, Page_IsDrawnAsTheReference)
{
    Page page;
    Shown shown(page);
    const QImage reference(testDataPath(QStringLiteral("LayoutDesigner/data/canvas-reference.png")));
    expectSameImage(shown.image(), reference.convertToFormat(QImage::Format_ARGB32_Premultiplied), QStringLiteral("canvas-reference"));
}

struct ChangeCase
{
    const char *name;
    std::function<void(Page &)> change;
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ILCanvasDrawingAfterChange : public testing::TestWithParam<ChangeCase>
{ };

// The canvas keeps its texts' layouts: after a change it draws what a canvas made afresh draws.
TEST_P(ILCanvasDrawingAfterChange, IsDrawnAsByAFreshCanvas)
{
    Page page;
    Shown shown(page);
    const QImage before = shown.image();
    GetParam().change(page);
    const QImage after = shown.image();
    EXPECT_NE(after, before) << "the change shows";
    expectSameImage(after, Shown(page).image(), QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ILCanvasDrawingAfterChange,
    testing::Values(
        ChangeCase { "Text", [](Page &p) { p.box->setAttributedText(AttributedString(QStringLiteral("Total 9.876,50"), attributes(11, ParagraphStyle::Right))); } },
        ChangeCase { "FontSize", [](Page &p) { p.box->setAttributedText(AttributedString(QStringLiteral("Total 1.234,56"), attributes(13, ParagraphStyle::Right))); } },
        ChangeCase { "Bold", [](Page &p) { p.box->setAttributedText(AttributedString(QStringLiteral("Total 1.234,56"), attributes(11, ParagraphStyle::Right, true))); } },
        ChangeCase { "Alignment", [](Page &p) { p.box->setAttributedText(AttributedString(QStringLiteral("Total 1.234,56"), attributes(11, ParagraphStyle::Left))); } },
        ChangeCase { "Width", [](Page &p) { p.box->setBounds(QRectF(190, 100, 60, 60)); } },
        ChangeCase { "TokenFontSize", [](Page &p) { p.token->setAttributedText(numberText(15)); } },
        ChangeCase { "TokenWidth", [](Page &p) { p.token->setBounds(QRectF(20, 100, 90, 40)); } }),
    [](const testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

// A part of the canvas painted alone (as a repaint after a move paints it) holds the same pixels as that
// part of the canvas painted whole: the texts left out near a part are those that do not reach it.
TEST(ILCanvasDrawing, PartPaintedAlone_IsThatPartOfTheWhole)
{
    Page page;
    // A token wider than its box reaches out of it on the right: the box is narrower than the least a
    // token takes (its padding and an ellipsis).
    addGraphic(*page.page, QRectF(236, 185, 6, 20), numberText(12).mid(4, 1));
    ILCanvasModel model;
    model.geometry().setFrameWidth(400);
    model.setGraphics({ page.page });
    model.selection().selectGraphics({ page.token.get(), page.box.get() }, ILCanvasSelection::Mode::Replace);
    ILCanvasTextDrawer drawer;
    const QRect whole(QPoint(0, 0), model.geometry().frameSizeForViewport(QSizeF(400, 300)).toSize());
    // One bitmap through all paints, as the canvas keeps it: nothing of the whole shows in a part.
    QImage kept;
    const auto painted = [&](const QRect &dirty) {
        QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setClipRect(dirty);
        ILCanvasPainter::paint(painter, dirty, model, {}, QPalette(), 1.0, drawer, kept);
        return image;
    };
    const QImage all = painted(whole);
    const QPointF page0 = model.geometry().rectForGraphic(*page.page).topLeft();
    const QList<QRect> parts {
        QRectF(page0 + QPointF(60, 95), QSizeF(50, 30)).toRect(), // through the token
        QRectF(page0 + QPointF(30, 60), QSizeF(40, 12)).toRect(), // through the centred lines
        QRectF(page0 + QPointF(150, 28), QSizeF(30, 20)).toRect(), // the overflowing word's first line, above its box
        QRectF(page0 + QPointF(185, 95), QSizeF(12, 70)).toRect(), // the box's frame and handles
        QRectF(page0 + QPointF(0, 0), QSizeF(8, 220)).toRect(), // the page's left edge, no text
        QRectF(page0 + QPointF(240, 180), QSizeF(40, 30)).toRect(), // the token out of its box, alone
    };
    EXPECT_GT(CanvasTestSupport::tokenPixels(all, parts.back()), 50) << "the token reaches that far";
    for (const QRect &part : parts) {
        const QImage alone = painted(part);
        EXPECT_TRUE(alone.copy(part) == all.copy(part)) << "part at " << part.x() << "," << part.y();
    }
}

// Drags a graphic across the others and back, repainting at every step as a user's screen does.
void dragAcrossAndBack(ILCanvas &canvas, const ILGraphic &graphic)
{
    const QPointF start = canvas.rectForGraphic(graphic).center();
    CanvasMouse::press(canvas, start);
    for (const QPointF &by : { QPointF(30, 4), QPointF(60, 12), QPointF(110, 35), QPointF(60, 12), QPointF(0, 0) }) {
        CanvasMouse::moveHeld(canvas, start + by);
        canvas.repaint();
    }
    CanvasMouse::release(canvas, start);
}

TEST(ILCanvasDrawing, MovesAndTheirUndo_LayOutNoTextAgain)
{
    Page page;
    Shown shown(page);
    ILCanvas &canvas = *shown.canvas;
    const int before = TextLayout::layoutsMade();

    dragAcrossAndBack(canvas, *page.token);
    canvas.setFocus();
    for (Qt::Key key : { Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up }) {
        QTest::keyClick(&canvas, key);
        canvas.repaint();
    }
    canvas.selectAll();
    QTest::keyClick(&canvas, Qt::Key_Right);
    canvas.repaint();
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    canvas.repaint();

    EXPECT_EQ(TextLayout::layoutsMade(), before) << "texts laid out again by moves";

    // A changed text is laid out for the canvas once (the count sees the canvas's layouts).
    page.box->setAttributedText(AttributedString(QStringLiteral("Total 9.999,99"), attributes(11)));
    const int changed = TextLayout::layoutsMade();
    canvas.repaint();
    canvas.repaint();
    EXPECT_EQ(TextLayout::layoutsMade(), changed + 1);
}

} // namespace
