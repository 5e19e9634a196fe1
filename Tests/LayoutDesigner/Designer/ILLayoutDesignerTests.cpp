#include "LayoutDesigner/Designer/ILLayoutDesigner.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "LayoutDesigner/Designer/ILPlaceholderScriptWindowController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerViewletController.h"
#include "LayoutDesigner/Tiles/ILGraphicDragView.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

#include "Layout/LayoutTestSupport.h"
#include "Layout/ShippedLayoutSamples.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Action = ILLayoutDesigner::DoubleClickAction;

struct DoubleClickCase
{
    const char *name;
    std::function<ILGraphic::Ptr()> make;
    Action action;
};

class ILLayoutDesignerDoubleClick : public testing::TestWithParam<DoubleClickCase>
{ };

TEST_P(ILLayoutDesignerDoubleClick, GoesByLockTableCustomImageThenText)
{
    EXPECT_EQ(ILLayoutDesigner::doubleClickActionForGraphic(*GetParam().make()), GetParam().action);
}

ILGraphic::Ptr withImage()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ILGraphic::Ptr graphic = ILResolvableGraphic::make();
    graphic->setImage(LayoutImage::fromImage(image));
    return graphic;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ILLayoutDesignerDoubleClick,
    testing::Values(
        DoubleClickCase { "LockedTable",
                          [] {
                              ILGraphic::Ptr table = ILTableGraphic::makeWithScope(QStringLiteral("Entry"));
                              table->setLocked(true);
                              return table;
                          },
                          Action::None },
        DoubleClickCase { "Table", [] { return ILTableGraphic::makeWithScope(QStringLiteral("Entry")); }, Action::ShowRows },
        DoubleClickCase { "PaymentCode", [] { return INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry")); },
                          Action::EditCustomGraphic },
        DoubleClickCase { "Image", withImage, Action::ChooseImage },
        DoubleClickCase { "Text", [] { return ILResolvableGraphic::make(); }, Action::EditText }),
    [](const testing::TestParamInfo<DoubleClickCase> &info) { return std::string(info.param.name); });

std::shared_ptr<ILLayout> defaultLayout()
{
    Error error;
    auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"), &error);
    EXPECT_TRUE(layout) << error.toString().toStdString();
    return layout;
}

QString renderedText(const ILLayout &layout)
{
    ILDataSource source;
    ShippedLayoutSamples::fillInvoice(source);
    return LayoutTestSupport::textOf(layout.PDFDocumentWithDataSource(source, QDateTime(QDate(2024, 3, 14), QTime(10, 0))));
}

// A mouse event with the buttons held, as a real drag sends them.
void sendMouse(QWidget &widget, QEvent::Type type, const QPointF &point, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, widget.mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Drags `mime` onto the canvas and lets go at `point`, through the canvas's own drag events.
void drop(ILCanvas &canvas, QMimeData &mime, const QPointF &point)
{
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &enter);
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
    QDropEvent dropped(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &dropped);
}

// Drops what a tile carries onto the canvas at `point`.
void dropTile(ILCanvas &canvas, const ILGraphicDragView &tile, const QPointF &point)
{
    std::unique_ptr<QMimeData> mime(tile.mimeDataForDrag());
    drop(canvas, *mime, point);
}

// The left and top edges of every graphic on the canvas, in canvas coordinates.
struct Edges
{
    explicit Edges(const ILCanvas &canvas)
    {
        for (const ILGraphic::Ptr &root : canvas.graphics()) {
            root->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
                const QRectF rect = canvas.rectForGraphic(graphic);
                lefts.push_back(rect.left());
                tops.push_back(rect.top());
                return true;
            });
        }
    }
    static bool noneNear(const std::vector<double> &edges, double value, double margin = 12)
    {
        return std::none_of(edges.begin(), edges.end(), [&](double edge) { return std::abs(edge - value) < margin; });
    }
    // A left edge right of `from` with no other left edge within 12 points.
    double lonelyLeft(double from) const
    {
        for (double edge : lefts) {
            if (edge > from && std::count_if(lefts.begin(), lefts.end(), [&](double other) { return std::abs(other - edge) < 12; }) == 1)
                return edge;
        }
        return -1;
    }

    std::vector<double> lefts;
    std::vector<double> tops;
};

struct Designer
{
    Designer()
    {
        designer.view()->resize(1100, 800);
        designer.view()->show();
        designer.setLayout(layout);
        QApplication::processEvents();
    }
    ILCanvas &canvas() { return *designer.canvas(); }
    ILGraphic &page() { return *layout->pages().front(); }
    QPointF onCanvas(const QPointF &pagePoint) { return canvas().model().geometry().convertPointFromGraphic(pagePoint, page()); }
    // A place on the first page where the page itself is under the graphic's corner and centre (a drop
    // there goes to the page), and no edge lies within 6 points of its left and top edges, so nothing
    // snaps it there.
    QPointF emptySpot(const QSizeF &size)
    {
        const Edges edges(canvas());
        const ILCanvasGeometry &geometry = canvas().model().geometry();
        for (double y = 60; y < page().height() - size.height() - 60; y += 7) {
            for (double x = 30; x < page().width() - size.width() - 30; x += 7) {
                const QPointF corner = onCanvas(QPointF(x, y));
                const QPointF centre = onCanvas(QPointF(x, y) + QPointF(size.width() / 2, size.height() / 2));
                if (geometry.graphicAtPoint(corner) == &page() && geometry.graphicAtPoint(centre) == &page()
                    && Edges::noneNear(edges.lefts, corner.x(), 6) && Edges::noneNear(edges.tops, corner.y(), 6))
                    return QPointF(x, y);
            }
        }
        ADD_FAILURE() << "no empty place on the page";
        return {};
    }

    std::shared_ptr<ILLayout> layout = defaultLayout();
    ILLayoutDesigner designer;
};

TEST(ILLayoutDesigner, DrawTypeMoveUndo_EachStepShowsInThePrintedLayout)
{
    Designer d;
    ASSERT_TRUE(d.layout);
    UndoManager &undo = *d.layout->undoManager();
    ILCanvas &canvas = d.canvas();
    const size_t childrenBefore = d.page().graphics().size();
    const QString before = renderedText(*d.layout);
    ASSERT_FALSE(before.contains(QStringLiteral("Order 2024-0117")));

    // Draw: the text tile dropped onto an empty part of the page.
    const QPointF spot = d.emptySpot(QSizeF(160, 30));
    const Edges edges(canvas);
    dropTile(canvas, *d.designer.inspector()->tiles().front(), d.onCanvas(spot));
    ASSERT_EQ(d.page().graphics().size(), childrenBefore + 1);
    const ILGraphic::Ptr box = d.page().graphics().back();
    EXPECT_EQ(box->origin(), spot);
    EXPECT_EQ(canvas.selectedGraphics(), (std::vector<ILGraphic *> { box.get() }));
    QTest::qWait(1);

    // Type: a double click opens the placeholder editor; text and a placeholder go in as typed.
    const QPointF inBox = canvas.rectForGraphic(*box).center();
    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, inBox.toPoint());
    ASSERT_TRUE(canvas.isEditing());
    auto *editor = qobject_cast<ILPlaceholderTextView *>(canvas.preparedEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Order "));
    editor->insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")));
    EXPECT_TRUE(box->plainText().startsWith(QStringLiteral("Order ")));
    QTest::qWait(1);
    // A click on the canvas ends the editing.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, d.onCanvas(QPointF(5, d.page().height() - 5)).toPoint());
    EXPECT_FALSE(canvas.isEditing());
    const QString typed = renderedText(*d.layout);
    EXPECT_TRUE(typed.contains(QStringLiteral("Order 2024-0117"))) << typed.toStdString();

    // Move with snapping: dragged to 3 points right of a lone left edge, the next movement lands it on
    // that edge and shows the guide.
    const QRectF original = box->bounds();
    const QRectF onScreen = canvas.rectForGraphic(*box);
    const double edge = edges.lonelyLeft(onScreen.left() + 20);
    ASSERT_GT(edge, 0);
    const QPointF start = onScreen.center();
    const double dx = edge + 3 - onScreen.left();
    sendMouse(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseMove, start + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.rectForGraphic(*box).left(), edge + 3);
    sendMouse(canvas, QEvent::MouseMove, start + QPointF(dx + 1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.mouseTracking().alignmentPoint().x(), edge) << "a guide shows while snapped";
    sendMouse(canvas, QEvent::MouseButtonRelease, start + QPointF(dx + 1, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(canvas.rectForGraphic(*box).left(), edge);
    EXPECT_EQ(box->y(), original.y());
    const QString moved = renderedText(*d.layout);
    EXPECT_TRUE(moved.contains(QStringLiteral("Order 2024-0117")));
    QTest::qWait(1);

    // Undo: the move in one step, then the typing, then the drop; the selection lets the graphic go.
    undo.undo();
    EXPECT_EQ(box->bounds(), original);
    while (undo.canUndo() && box->parent() && !box->plainText().startsWith(QStringLiteral("Text")))
        undo.undo();
    EXPECT_EQ(box->plainText(), QStringLiteral("Text"));
    EXPECT_FALSE(renderedText(*d.layout).contains(QStringLiteral("Order")));
    undo.undo();
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_EQ(d.page().graphics().size(), childrenBefore);
    EXPECT_TRUE(canvas.selectedGraphics().empty());
    // Delete with nothing selected removes nothing.
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(d.page().graphics().size(), childrenBefore);
}

TEST(ILLayoutDesigner, Repaint_CoversOnlyTheMovedGraphic)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    dropTile(canvas, *d.designer.inspector()->tiles()[1], d.onCanvas(d.emptySpot(QSizeF(110, 50))));
    const ILGraphic::Ptr box = d.page().graphics().back();
    canvas.takeInvalidatedRects();

    QTest::keyClick(&canvas, Qt::Key_Right);

    const QList<QRectF> painted = canvas.takeInvalidatedRects();
    ASSERT_FALSE(painted.isEmpty());
    QRectF united;
    for (const QRectF &rect : painted)
        united = united.united(rect);
    // The old and the new place, grown for the frame and handles: far less than the page.
    EXPECT_TRUE(united.contains(canvas.rectForGraphic(*box)));
    EXPECT_LT(united.width(), box->width() + 12);
    EXPECT_LT(united.height(), box->height() + 12);
}

TEST(ILLayoutDesigner, ScriptWindow_CancelKeepsTheScriptAndOkSavesIt)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    dropTile(canvas, *d.designer.inspector()->tiles()[1], d.onCanvas(d.emptySpot(QSizeF(110, 50))));
    auto *box = dynamic_cast<ILResolvableGraphic *>(d.page().graphics().back().get());
    ASSERT_NE(box, nullptr);
    box->setScriptContent(QStringLiteral("graphic.hidden = false"));

    for (const bool accept : { false, true }) {
        QTimer::singleShot(0, [accept] {
            auto *window = qobject_cast<ILPlaceholderScriptWindowController *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            window->setScriptContent(QStringLiteral("graphic.hidden = true"));
            accept ? window->accept() : window->reject();
        });
        d.designer.inspector()->findChild<QPushButton *>(QStringLiteral("scriptButton"))->click();
        EXPECT_EQ(box->scriptContent(), accept ? QStringLiteral("graphic.hidden = true") : QStringLiteral("graphic.hidden = false"));
    }
}

TEST(ILLayoutDesigner, SaveGraphic_PdfByItsExtensionInAnyCaseElseTheArchive)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    dropTile(canvas, *d.designer.inspector()->tiles()[1], d.onCanvas(d.emptySpot(QSizeF(110, 50))));
    QTemporaryDir dir;
    ASSERT_TRUE(d.designer.saveSelectedGraphic(dir.filePath(QStringLiteral("box.PDF"))));
    ASSERT_TRUE(d.designer.saveSelectedGraphic(dir.filePath(QStringLiteral("box.graphic"))));
    QFile pdf(dir.filePath(QStringLiteral("box.PDF")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfData = pdf.readAll();
    EXPECT_TRUE(pdfData.startsWith("%PDF"));
    EXPECT_EQ(PdfEditing::pageSize(pdfData, 0, nullptr).toSize(), QSize(100, 40));
    QFile archive(dir.filePath(QStringLiteral("box.graphic")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const ILGraphic::Ptr back = ILGraphic::graphicFromArchivedData(archive.readAll());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSizeF(100, 40));

    canvas.model().selection().clearSelection();
    EXPECT_FALSE(d.designer.saveSelectedGraphic(dir.filePath(QStringLiteral("none.pdf"))));
}

TEST(ILLayoutDesigner, PagesFromPdf_OnePagePerPdfPageAndNoneFromOtherFiles)
{
    Designer d;
    const size_t pagesBefore = d.layout->pages().size();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.pdf"));
    {
        const ILGraphic::Ptr a = ILGraphicDragView::defaultGraphic();
        const ILGraphic::Ptr b = ILGraphicDragView::defaultGraphic();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ILGraphic::PDFDataForGraphics({ a, b }));
    }
    ASSERT_TRUE(d.designer.addPagesFromPDFFile(path));
    EXPECT_EQ(d.layout->pages().size(), pagesBefore + 2);
    EXPECT_EQ(d.canvas().graphics().size(), pagesBefore + 2);
    EXPECT_EQ(d.layout->pages().back()->scope(), d.layout->scope());

    const QString text = dir.filePath(QStringLiteral("text.pdf"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a pdf");
    file.close();
    EXPECT_FALSE(d.designer.addPagesFromPDFFile(text));
    EXPECT_EQ(d.layout->pages().size(), pagesBefore + 2);
}

TEST(ILLayoutDesigner, ImageFile_DroppedOnThePageBecomesAGraphicCentredThere)
{
    Designer d;
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(image.save(path));
    const size_t before = d.page().graphics().size();
    const QPointF spot = d.emptySpot(QSizeF(60, 40)) + QPointF(30, 20);

    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.com/remote.png")) });
    const QPointF at = d.onCanvas(spot);
    drop(d.canvas(), mime, at);

    ASSERT_EQ(d.page().graphics().size(), before + 1);
    const ILGraphic::Ptr graphic = d.page().graphics().back();
    EXPECT_FALSE(graphic->image().isNull());
    EXPECT_EQ(graphic->bounds(), QRectF(spot - QPointF(20, 10), QSizeF(40, 20)));

    // Dropped again onto the graphic that shows an image: the image is replaced, nothing is added.
    QImage other(10, 10, QImage::Format_ARGB32);
    other.fill(Qt::green);
    const QString second = dir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(other.save(second));
    QMimeData again;
    again.setUrls({ QUrl::fromLocalFile(second) });
    const LayoutImage first = graphic->image();
    drop(d.canvas(), again, at);
    EXPECT_EQ(d.page().graphics().size(), before + 1);
    EXPECT_FALSE(graphic->image() == first);

    // Only a link elsewhere: nothing is fetched, nothing placed.
    QMimeData remote;
    remote.setUrls({ QUrl(QStringLiteral("https://example.com/remote.png")) });
    drop(d.canvas(), remote, d.onCanvas(d.emptySpot(QSizeF(60, 40))));
    EXPECT_EQ(d.page().graphics().size(), before + 1);
}

} // namespace
