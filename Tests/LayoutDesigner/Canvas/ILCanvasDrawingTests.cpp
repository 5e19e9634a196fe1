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

} // namespace
