/*
 * Checks how ILGraphic paints. A subclass logs each overridable drawing step, which shows the
 * order drawGraphic calls them in and which steps drop out off screen, for lines, with an outline
 * and during text editing. The other tests render real bitmaps or PDF data and sample pixels, page
 * sizes, extracted text and PDF objects. They cover stroked sides, centred images, whole-pixel
 * bitmap sizes, hidden graphics, gradient coverage and clipping of children to their parent. The
 * PDF test runs the pdftotext and qpdf tools and reads their standard output, so its text checks
 * fail when either tool is absent.
 */
#include "Layout/Graphics/ILGraphic.h"
#include "Platform/Archive/ForgedEntry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Text/RtfCodec.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records the drawing steps in the order they run.
class RecordingGraphic : public ILGraphic
{
public:
    // Each override appends its name and then calls the base method, so the base drawing still
    // happens and the log keeps the order in which drawGraphic reaches the steps; paint clears it
    // before each run.
    QStringList steps;
    void fill(ILDrawingContext &c, const QPainterPath &p) override { steps << "fill"; ILGraphic::fill(c, p); }
    void drawImage(ILDrawingContext &c) override { steps << "image"; ILGraphic::drawImage(c); }
    void drawContent(ILDrawingContext &c) override { steps << "content"; ILGraphic::drawContent(c); }
    void drawText(ILDrawingContext &c) override { steps << "text"; ILGraphic::drawText(c); }
    void drawHyperlink(ILDrawingContext &c) override { steps << "hyperlink"; ILGraphic::drawHyperlink(c); }
    void drawGraphics(ILDrawingContext &c) override { steps << "graphics"; ILGraphic::drawGraphics(c); }
    void stroke(ILDrawingContext &c, const QPainterPath &p) override { steps << "stroke"; ILGraphic::stroke(c, p); }
    void drawEditingFrame(ILDrawingContext &c) override { steps << "frame"; ILGraphic::drawEditingFrame(c); }
};

// A 50 × 50 opaque green image. Centred in a 200 × 100 frame it covers 75..124 by 25..74, the
// square the centred-image test samples around.
QImage picture()
{
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::green);
    return image;
}

// Sets everything that gives a drawing step its work: solid fill, image, text and the editing
// frame. Line colour and width stay unset so the outline does not suppress the frame, and the
// stroke type picks the shape.
std::shared_ptr<RecordingGraphic> fullGraphic(int strokeType)
{
    auto g = std::make_shared<RecordingGraphic>();
    g->setBounds(QRectF(0, 0, 200, 100));
    g->setFillType(ILGraphic::SolidFill);
    g->setSolidColor(Qt::yellow);
    g->setScaleType(ILGraphic::Centred);
    g->setImage(LayoutImage::fromImage(picture()));
    g->setPlainText(QStringLiteral("Text"));
    g->setShouldDrawEditingFrame(true);
    g->setStrokeType(strokeType);
    return g;
}

// Paints into a 300 × 300 offscreen image, passing the screen flag as the context's second field
// and leaving the last two empty, and returns only the steps of this run.
QStringList paint(RecordingGraphic &g, bool screen)
{
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    ILDrawingContext context{painter, screen, nullptr, {}};
    g.steps.clear();
    g.drawGraphic(context);
    return g.steps;
}

} // namespace

// The full order expected when every step applies; the later checks take one step away at a time
// by going off screen, giving the outline a colour and width, and starting text editing.
TEST(ILGraphicDrawing, PaintOrder_IsFillImageContentTextLinkChildrenOutlineFrame)
{
    auto g = fullGraphic(ILGraphic::Rectangle);
    EXPECT_EQ(paint(*g, true), QStringList({"fill", "image", "content", "text", "hyperlink", "graphics", "stroke", "frame"}));
    // No editing frame outside the screen, nor with a visible outline.
    EXPECT_EQ(paint(*g, false).contains("frame"), false);
    // A black 1-point line makes the outline visible, which must drop the editing frame.
    g->setLineColor(Qt::black);
    g->setLineWidth(1);
    EXPECT_EQ(paint(*g, true).contains("frame"), false);
    // Text being edited in place is not drawn by the graphic.
    g->willStartTextEditing();
    EXPECT_EQ(paint(*g, true).contains("text"), false);

    // A vertical line skips fill and image entirely even though both are set on it.
    auto line = fullGraphic(ILGraphic::VerticalLine);
    EXPECT_EQ(paint(*line, true), QStringList({"content", "text", "hyperlink", "graphics", "stroke", "frame"}));
}

TEST(ILGraphicDrawing, ExcludedSides_AreNotStroked)
{
    // Strokes a child at 10,10 sized 80 × 80 with a 2-point black line inside a root of line style
    // 0, then samples the midpoint of each edge. The right and bottom checks also try one pixel
    // inward, since the far edge at 90 may land on either pixel.
    const auto strokedSides = [](int mask) {
        auto g = ILGraphic::make();
        g->setBounds(QRectF(10, 10, 80, 80));
        g->setLineColor(Qt::black);
        g->setLineWidth(2);
        g->setExcludedRectLineMask(mask);
        auto root = ILGraphic::make();
        root->setBounds(QRectF(0, 0, 100, 100));
        root->setLineStyle(0);
        root->addGraphic(g);
        const QImage image = root->bitmapRepresentation();
        // A pixel counts as stroked when its alpha is above half.
        const auto dark = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) > 128; };
        QString sides;
        if (dark(10, 50)) sides += "L";
        if (dark(90, 50) || dark(89, 50)) sides += "R";
        if (dark(50, 10)) sides += "T";
        if (dark(50, 90) || dark(50, 89)) sides += "B";
        return sides;
    };
    EXPECT_EQ(strokedSides(0), QStringLiteral("LRTB"));
    EXPECT_EQ(strokedSides(ILGraphic::ExcludeLeft | ILGraphic::ExcludeTop), QStringLiteral("RB"));
    // The mask 15 must leave no side stroked, and the static path helper returns an empty path for
    // it.
    EXPECT_EQ(strokedSides(15), QString());
    EXPECT_TRUE(ILGraphic::bezierPathWithExcludedRectLineMask(15, QRectF(0, 0, 5, 5)).isEmpty());
}

TEST(ILGraphicDrawing, CentredImage_IsDrawnAtItsOwnSizeInTheMiddle)
{
    // Only the 75..124 by 25..74 square may be painted; the transparent pixels just outside both
    // corners show the image is neither scaled nor shifted.
    auto g = ILGraphic::make();
    g->setBounds(QRectF(0, 0, 200, 100));
    g->setLineStyle(0);
    g->setScaleType(ILGraphic::Centred);
    g->setImage(LayoutImage::fromImage(picture()));
    const QImage image = g->bitmapRepresentation();
    EXPECT_EQ(image.pixelColor(76, 26), QColor(Qt::green));
    EXPECT_EQ(qAlpha(image.pixel(74, 24)), 0);
    EXPECT_EQ(qAlpha(image.pixel(126, 76)), 0);
}

TEST(ILGraphicDrawing, Bitmap_HasWholePixelsPerPoint)
{
    // A 100.5-wide frame at origin 3,4 gives a 100 × 20 bitmap: the fractional width is dropped
    // and the origin adds nothing to the size.
    auto g = ILGraphic::make();
    g->setBounds(QRectF(3, 4, 100.5, 20));
    EXPECT_EQ(g->bitmapRepresentation().size(), QSize(100, 20));
}

TEST(ILGraphicDrawing, Pdf_OnePagePerGraphicOfItsDrawingBoundsWithLinksAndNoHiddenChildren)
{
    // Page one is 300 × 200 with a 4-point outline and comes out as 304 × 204, so a page covers
    // the drawing bounds, which grow by half the line width on each side. The unoutlined second
    // graphic keeps 100 × 50, and an empty list yields zero pages.
    auto page = ILGraphic::make();
    page->setBounds(QRectF(0, 0, 300, 200));
    page->setLineColor(Qt::black);
    page->setLineWidth(4);
    auto linked = ILGraphic::make();
    linked->setBounds(QRectF(10, 10, 100, 30));
    linked->setPlainText(QStringLiteral("Visit us"));
    linked->setAttributedHyperlink(AttributedString(QStringLiteral("https://example.com/a b")));
    page->addGraphic(linked);
    auto hidden = ILGraphic::make();
    hidden->setBounds(QRectF(10, 100, 200, 30));
    hidden->setPlainText(QStringLiteral("Secret"));
    hidden->setHidden(true);
    page->addGraphic(hidden);
    auto second = ILGraphic::make();
    second->setBounds(QRectF(0, 0, 100, 50));

    Error error;
    const QByteArray pdf = ILGraphic::PDFDataForGraphics({page, second}, &error);
    ASSERT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
    EXPECT_EQ(PdfEditing::pageCount(pdf, nullptr), 2);
    EXPECT_EQ(PdfEditing::pageSize(pdf, 0, nullptr), QSizeF(304, 204));
    EXPECT_EQ(PdfEditing::pageSize(pdf, 1, nullptr), QSizeF(100, 50));
    EXPECT_EQ(PdfEditing::pageCount(ILGraphic::PDFDataForGraphics({}, nullptr), nullptr), 0);

    // The PDF is written to a temporary file so the command-line tools can read it; the extracted
    // text must hold the linked child's words and not the hidden child's.
    QTemporaryDir dir;
    QFile file(dir.filePath("out.pdf"));
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    QProcess text;
    text.start("pdftotext", {file.fileName(), "-"});
    text.waitForFinished();
    const QString output = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(output.contains("Visit us"));
    EXPECT_FALSE(output.contains("Secret"));
    // The JSON dump of the objects must contain the hyperlink with its space written as %20.
    QProcess json;
    json.start("qpdf", {"--json=1", "--json-key=objects", file.fileName()});
    json.waitForFinished();
    const QString objects = QString::fromUtf8(json.readAllStandardOutput());
    EXPECT_TRUE(objects.contains("https://example.com/a%20b")) << objects.toStdString();
}

TEST(ILGraphicDrawing, HiddenGraphicPaintedDirectly_IsVeiledEvenInPdf)
{
    // A hidden graphic that is itself the page, not a skipped child, is still drawn under a veil
    // in PDF output, so its centre renders near grey 128 instead of black.
    auto page = ILGraphic::make();
    page->setBounds(QRectF(0, 0, 100, 100));
    page->setFillType(ILGraphic::SolidFill);
    page->setSolidColor(Qt::black);
    page->setHidden(true);
    const QByteArray pdf = ILGraphic::PDFDataForGraphics({page}, nullptr);
    const QImage image = PdfRenderer::renderPage(pdf, 0, QSize(100, 100), nullptr);
    ASSERT_FALSE(image.isNull());
    // Black under white at half opacity.
    EXPECT_NEAR(qGray(image.pixel(50, 50)), 128, 8);
}

TEST(ILGraphicDrawing, GradientFill_CoversTheInteriorRectangleWhateverTheShape)
{
    // A gradient fills the whole bounding rectangle of the oval, while a solid fill follows the
    // oval's shape. Both gradient ends are red so the sampled colour does not depend on the
    // gradient's direction.
    auto oval = ILGraphic::make();
    oval->setBounds(QRectF(0, 0, 100, 60));
    oval->setStrokeType(ILGraphic::Oval);
    oval->setFillType(ILGraphic::GradientFill);
    oval->setBeginColor(Qt::red);
    oval->setEndColor(Qt::red);
    const QImage image = oval->bitmapRepresentation();
    // The corner lies outside the oval but inside its rectangle.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    oval->setFillType(ILGraphic::SolidFill);
    oval->setSolidColor(Qt::red);
    EXPECT_EQ(qAlpha(oval->bitmapRepresentation().pixel(2, 2)), 0);
}

// Children that paint well inside their parent are drawn without a clip; whatever reaches out of the
// parent must still be cut at its bounds.
TEST(ILGraphicDrawing, ChildrenReachingOutOfTheirParent_AreCutAtItsBounds)
{
    // Four lines at 30 points are far taller than the 10-point-high frame that the archived case
    // stores.
    TextAttributes big;
    big.fontSize = 30;
    big.foregroundColor = Qt::black;
    const AttributedString tall(QStringLiteral("A\nB\nC\nD"), big);
    const struct
    {
        const char *name;
        std::function<ILGraphic::Ptr()> child;
    } cases[] = {
        { "frame past the edge",
          [] {
              auto child = ILGraphic::make();
              child->setBounds(QRectF(60, 10, 80, 30));
              child->setFillType(ILGraphic::SolidFill);
              child->setSolidColor(Qt::red);
              return child;
          } },
        // Stored bounds are taken as they are: a text may stand out above and below its frame.
        { "text taller than its stored frame",
          [&tall] {
              // The class registration must come before graphicFromArchivedData, which the loop
              // asserts returns a graphic.
              ILGraphic::registerArchiveClasses(ArchiveClassRegistry::shared());
              const QByteArray archive
                  = KeyedArchiver::archivedData(ForgedEntry(QStringLiteral("ILGraphic"), [&tall](KeyedArchiver &a) {
                        a.encodeRect(QRectF(10, 45, 80, 10), QStringLiteral("bounds"));
                        a.encodeData(RtfCodec::write(tall), QStringLiteral("attributedText"));
                    }));
              return ILGraphic::graphicFromArchivedData(archive);
          } },
        { "a word wider than its frame",
          [&big] {
              // Two 30-point W characters cannot fit a 15-point-wide frame, so the word runs past
              // the parent's right edge at 150 in root coordinates.
              auto child = ILGraphic::make();
              child->setBounds(QRectF(80, 5, 15, 40));
              child->setAttributedText(AttributedString(QStringLiteral("WW"), big));
              return child;
          } },
    };
    // Each case sits in a parent at 50,50 sized 100 × 100 inside a 200 × 200 root. Every painted
    // pixel is classed by its centre against the parent's rectangle, and any painted pixel outside
    // fails the case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = ILGraphic::make();
        root->setBounds(QRectF(0, 0, 200, 200));
        auto parent = ILGraphic::make();
        parent->setBounds(QRectF(50, 50, 100, 100));
        root->addGraphic(parent);
        const ILGraphic::Ptr child = c.child();
        ASSERT_TRUE(child);
        parent->addGraphic(child);
        const QImage image = root->bitmapRepresentation();
        int outside = 0, inside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Fully transparent pixels are unpainted and skipped; adding 0.5 tests the pixel's
                // centre, so a pixel on the edge at 150 falls outside.
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                (QRectF(50, 50, 100, 100).contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside) += 1;
            }
        }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}
