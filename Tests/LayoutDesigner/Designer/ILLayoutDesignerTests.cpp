#include "LayoutDesigner/Designer/ILLayoutDesigner.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Resolution/ILLayoutResolver.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"
#include "LayoutDesigner/Designer/ILPlaceholderScriptWindowController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerViewletController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerPageSetupViewController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerRowInfoViewController.h"
#include "LayoutDesigner/Inspector/INBezahlCodeViewController.h"
#include "LayoutDesigner/Tiles/ILGraphicDragView.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Text/FontSubstitution.h"
#include "Platform/Text/TextLayout.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/ColorWells/VQColorWell.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include "Layout/LayoutTestSupport.h"
#include "LayoutDesigner/CanvasMouse.h"
#include "LayoutDesigner/CanvasTestSupport.h"
#include "Layout/ShippedLayoutSamples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <typeindex>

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
    // The first text on the first page the user may change.
    ILGraphic *firstText()
    {
        ILGraphic *text = nullptr;
        page().enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
            if (graphic.parent() && !graphic.isLocked() && !graphic.plainText().isEmpty())
                text = &graphic;
            return !text;
        });
        return text;
    }
    void select(ILGraphic *graphic)
    {
        canvas().selectGraphics(graphic ? std::vector<ILGraphic *> { graphic } : std::vector<ILGraphic *> {},
                                ILCanvasSelection::Mode::Replace);
        emit canvas().didChange();
        QTest::qWait(20);
    }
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

    // A text box from the palette, dropped on an empty place of the first page.
    ILGraphic::Ptr dropTextBox()
    {
        dropTile(canvas(), *designer.inspector()->tiles().front(), onCanvas(emptySpot(QSizeF(160, 30))));
        return page().graphics().back();
    }

    std::shared_ptr<ILLayout> layout = defaultLayout();
    ILLayoutDesigner designer;
};

// Words in Helvetica at `size` points, followed by the document number's placeholder when asked.
AttributedString helveticaText(const QString &words, double size, bool placeholder)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = size;
    AttributedString text(words, attributes);
    if (placeholder)
        text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
            *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")), attributes));
    return text;
}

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
    CanvasMouse::press(canvas, start);
    CanvasMouse::moveHeld(canvas, start + QPointF(dx, 0));
    EXPECT_DOUBLE_EQ(canvas.rectForGraphic(*box).left(), edge + 3);
    CanvasMouse::moveHeld(canvas, start + QPointF(dx + 1, 0));
    EXPECT_DOUBLE_EQ(canvas.mouseTracking().alignmentPoint().x(), edge) << "a guide shows while snapped";
    CanvasMouse::release(canvas, start + QPointF(dx + 1, 0));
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

// Pixels of the fill of key-path tokens inside `area` of the canvas, as the canvas paints them.
int tokenPixelsOnCanvas(ILCanvas &canvas, const QRect &area)
{
    const QImage image = canvas.grab(area).toImage();
    return CanvasTestSupport::tokenPixels(image, image.rect());
}

TEST(ILLayoutDesigner, PlaceholdersOfTheLayout_ShowAsTokensOnTheCanvas)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    // The shipped layout's texts that hold a key-path placeholder (the sender, the number, the date).
    std::vector<ILGraphic *> withPlaceholders;
    d.page().enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
        bool keyPath = false;
        PlaceholderAttachments::enumeratePlaceholders(graphic.attributedText(), [&](int, const std::shared_ptr<ILPlaceholder> &placeholder, bool &stop) {
            keyPath = stop = placeholder->type() == ILPlaceholder::KeyPathType;
        });
        if (keyPath && !graphic.isHidden() && graphic.graphics().empty() && graphic.width() > 20 && graphic.height() > 8)
            withPlaceholders.push_back(&graphic);
        return true;
    });
    ASSERT_GE(withPlaceholders.size(), 3u);
    for (ILGraphic *graphic : withPlaceholders) {
        const QRect area = canvas.rectForGraphic(*graphic).toAlignedRect();
        EXPECT_GT(tokenPixelsOnCanvas(canvas, area), 20) << graphic->plainText().toStdString();
    }
    // The same place with the placeholders' titles as plain text shows no token.
    ILGraphic &first = *withPlaceholders.front();
    TextAttributes plain = first.attributedText().attributesAt(0);
    plain.attachment.reset();
    first.setAttributedText(AttributedString(QStringLiteral("My Company Company"), plain));
    QApplication::processEvents();
    EXPECT_EQ(tokenPixelsOnCanvas(canvas, canvas.rectForGraphic(first).toAlignedRect()), 0);
}

// The graphics below `graphic` in order, without the rows a table holds.
std::vector<ILGraphic *> graphicsOutsideTables(ILGraphic &graphic)
{
    std::vector<ILGraphic *> graphics;
    graphic.enumerateGraphics([&](ILGraphic &each, const QList<int> &) {
        graphics.push_back(&each);
        return !dynamic_cast<ILTableGraphic *>(&each);
    });
    return graphics;
}

bool holdsPlaceholder(const ILGraphic &graphic)
{
    bool found = false;
    PlaceholderAttachments::enumeratePlaceholders(graphic.attributedText(),
                                                  [&](int, const std::shared_ptr<ILPlaceholder> &, bool &stop) { found = stop = true; });
    return found;
}

// Each text with placeholders of the default invoice layout, printed with the sample invoice (plus a
// note and an additional cost with descriptions, so that every placeholder of the rows has a value) and
// shown with tokens on the canvas: the shown text takes no more room than its graphic or the largest of
// its printed copies, whichever is larger: no taller (a token is as high as the printed line) and no
// wider (a token's title is cut short rather than running out of its column or onto another line). So
// where the printed text fits its graphic, the shown text does too.
TEST(ILLayoutDesigner, DefaultLayout_TokensFitWhereThePrintedTextFits)
{
    const std::shared_ptr<ILLayout> layout = defaultLayout();
    ILDataSource source;
    ShippedLayoutSamples::fillInvoice(source);
    source.addItemRowWithID("Note", { { "item", QVariantMap { { "title", "Hosting" }, { "desc", "Invoiced separately." } } } });
    const QVariantMap cost = ShippedLayoutSamples::lineItem(0, "Style guide", "Sent by courier", "1", "", "0", "0.00");
    source.addItemRowWithID("AdditionalCost", { { "item", cost }, { "line", cost } });
    QList<Error> errors;
    const auto pages = ILLayoutResolver::resolveUsingLayout(*layout, source, errors, QDateTime(QDate(2024, 3, 14), QTime(10, 0)));
    ASSERT_TRUE(errors.isEmpty()) << errors.front().toString().toStdString();
    ASSERT_FALSE(pages.empty());

    // The room the printed copies of each shown text take, at most.
    std::map<const ILGraphic *, QSizeF> printedRoom;
    std::map<const ILGraphic *, QString> shownIn;
    const auto collect = [&](ILGraphic &shown, ILGraphic &printed, const QString &name) {
        const std::vector<ILGraphic *> shownGraphics = graphicsOutsideTables(shown);
        const std::vector<ILGraphic *> printedGraphics = graphicsOutsideTables(printed);
        ASSERT_EQ(shownGraphics.size(), printedGraphics.size()) << name.toStdString();
        for (size_t i = 0; i < shownGraphics.size(); ++i) {
            const ILGraphic *graphic = shownGraphics[i];
            if (graphic->isHidden() || !holdsPlaceholder(*graphic))
                continue;
            const QRectF interior = graphic->interiorBounds();
            const QSizeF lines = TextLayout::linesBounds(printedGraphics[i]->attributedText(), interior, interior.width()).size();
            printedRoom[graphic] = printedRoom[graphic].expandedTo(lines);
            shownIn[graphic] = name;
        }
    };
    for (const auto &page : pages) {
        if (page->isTableHidden())
            continue;
        for (const ILGraphic::Ptr &row : page->table()->graphics()) {
            const auto *printedRow = dynamic_cast<const ILTableRowGraphic *>(row.get());
            if (!printedRow || printedRow == ILTableRowGraphic::pagebreak().get())
                continue;
            if (const auto shownRow = layout->tableRowForRowID(printedRow->rowID()))
                collect(*shownRow, *row, printedRow->rowID());
        }
    }
    collect(*layout->pages().front(), *pages.front(), QStringLiteral("first page"));

    ILCanvasTextDrawer drawer;
    std::set<QString> where;
    int fitting = 0;
    for (const auto &[graphic, room] : printedRoom) {
        const QRectF interior = graphic->interiorBounds();
        const std::unique_ptr<QTextDocument> document = drawer.layOut(graphic->attributedText(), interior.width());
        const std::string text = shownIn[graphic].toStdString() + ": " + graphic->plainText().toStdString();
        EXPECT_LE(document->documentLayout()->documentSize().height(), std::max(interior.height(), room.height()) + 0.01) << text;
        EXPECT_LE(document->idealWidth(), std::max(interior.width(), room.width()) + 0.5) << text;
        where.insert(shownIn[graphic]);
        if (room.height() <= interior.height() + 0.01 && room.width() <= interior.width() + 0.01)
            ++fitting;
    }
    for (const char *name : { "Item", "Note", "AdditionalCost", "Discount", "Tax", "Payment", "OpenBalance", "first page" })
        EXPECT_EQ(where.count(QString::fromLatin1(name)), 1U) << name;
    EXPECT_GE(printedRoom.size(), 30U);
    EXPECT_GE(fitting, 10);
}

// The token under the pointer shows its whole title as the canvas's tooltip, on the rows page and in
// the page's table alike; the Item row's position number among them, though its column cuts it short.
TEST(ILLayoutDesigner, TokenUnderThePointer_ShowsItsWholeTitle)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    const auto item = d.layout->tableRowForRowID(QStringLiteral("Item"));
    ASSERT_NE(item, nullptr);
    // The narrowest text of the row with a placeholder: the position number's.
    ILGraphic *narrowest = nullptr;
    item->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
        if (&graphic != item.get() && holdsPlaceholder(graphic) && (!narrowest || graphic.width() < narrowest->width()))
            narrowest = &graphic;
        return true;
    });
    ASSERT_NE(narrowest, nullptr);
    QString title;
    PlaceholderAttachments::enumeratePlaceholders(narrowest->attributedText(), [&](int, const std::shared_ptr<ILPlaceholder> &placeholder, bool &stop) {
        title = placeholder->localizedTitle();
        stop = true;
    });
    ILCanvasTextDrawer drawer;
    const double width = narrowest->interiorBounds().width();
    ASSERT_LT(drawer.layOut(narrowest->attributedText(), width)->idealWidth(),
              drawer.layOut(narrowest->attributedText(), TextLayout::kContainerHeight)->idealWidth())
        << "the column cuts the title short";

    // In the page's table the rows stand one below the other: the title is found down the column.
    const QRectF table = canvas.rectForGraphic(*d.layout->pages().front()->table());
    const QRectF inRow = item->convertRectFromGraphic(narrowest->interiorBounds(), narrowest->parent());
    const double x = table.left() + inRow.left() + 3;
    std::set<QString> titles;
    for (double y = table.top(); y < table.bottom(); y += 1) {
        if (const auto placeholder = canvas.placeholderAtPoint(QPointF(x, y)))
            titles.insert(placeholder->localizedTitle());
    }
    EXPECT_EQ(titles.count(title), 1U);
    EXPECT_EQ(canvas.placeholderAtPoint(QPointF(table.left() - 5, table.top() + 40)), nullptr) << "beside the table";

    d.designer.setContentSight(ILLayoutDesigner::RowsSight);
    QApplication::processEvents();
    const QRectF interior = canvas.model().geometry().convertRectFromGraphic(narrowest->interiorBounds(), *narrowest->parent());
    const QPoint onToken = QPointF(interior.left() + 3, interior.center().y()).toPoint();
    QHelpEvent help(QEvent::ToolTip, onToken, canvas.mapToGlobal(onToken));
    QApplication::sendEvent(&canvas, &help);
    EXPECT_EQ(QToolTip::text(), title);
    const QPoint away = QPointF(interior.left() + 3, interior.top() - 40).toPoint();
    QHelpEvent elsewhere(QEvent::ToolTip, away, canvas.mapToGlobal(away));
    QApplication::sendEvent(&canvas, &elsewhere);
    // The tip hides after a short delay of its own.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 5000)) << QToolTip::text().toStdString();
}

TEST(ILLayoutDesigner, TextEditedInPlace_KeepsTheSizeItHasOnTheCanvas)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    const ILGraphic::Ptr box = d.dropTextBox();
    box->setAttributedText(helveticaText(QStringLiteral("Total "), 20, true));
    box->setBounds(QRectF(box->origin(), QSizeF(400, 30)));

    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.rectForGraphic(*box).center().toPoint());
    ASSERT_TRUE(canvas.isEditing());
    QTextDocument &edited = *canvas.preparedEditor()->document();
    ILCanvasTextDrawer drawer;
    const std::unique_ptr<QTextDocument> drawn = drawer.layOut(box->attributedText(), box->interiorBounds().width());
    // As high and as wide as on the canvas, the token too: not a third larger, as at 96 dpi.
    ASSERT_GT(canvas.logicalDpiY(), 72) << "the screen's resolution must differ from the canvas's";
    EXPECT_NEAR(edited.size().height(), drawn->size().height(), 0.5);
    EXPECT_NEAR(edited.idealWidth(), drawn->idealWidth(), 0.5);
}

// A text in a box edited in place, then typed on at its end.
struct EditorGrowthCase
{
    const char *name;
    QString words;
    bool placeholder;
    QSizeF box;
};

void PrintTo(const EditorGrowthCase &c, std::ostream *os)
{
    *os << c.name;
}

class ILLayoutDesignerEditorGrowth : public testing::TestWithParam<EditorGrowthCase>
{ };

// The editor shows the whole text where the canvas draws it: lines broken at the graphic's width,
// centred on it, nothing scrolled out of sight.
void expectWholeTextInPlace(ILCanvas &canvas, const ILGraphic &box, const char *when)
{
    SCOPED_TRACE(when);
    QTextEdit &editor = *canvas.preparedEditor();
    const QRectF interior = canvas.model().geometry().convertRectFromGraphic(box.interiorBounds(), *box.parent());
    const QSizeF used = editor.document()->size();
    EXPECT_EQ(editor.document()->textWidth(), std::round(interior.width()));
    EXPECT_EQ(editor.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(editor.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(editor.verticalScrollBar()->value(), 0);
    EXPECT_GE(editor.viewport()->height(), used.height() - 0.5);
    EXPECT_GE(editor.viewport()->width(), used.width() - 0.5);
    EXPECT_NEAR(editor.geometry().left(), interior.left(), 1);
    EXPECT_NEAR(QRectF(editor.geometry()).center().y(), interior.center().y(), 1);
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    EXPECT_GE(editor.cursorRect(QTextCursor(editor.document())).top(), 0);
    EXPECT_LE(editor.cursorRect(end).bottom(), editor.viewport()->height());
}

TEST_P(ILLayoutDesignerEditorGrowth, GrowsWithItsTextAndNeverScrolls)
{
    const EditorGrowthCase &c = GetParam();
    Designer d;
    ILCanvas &canvas = d.canvas();
    const ILGraphic::Ptr box = d.dropTextBox();
    box->setAttributedText(helveticaText(c.words, 18, c.placeholder));
    box->setBounds(QRectF(d.emptySpot(c.box), c.box));

    // (A box that follows its text has no height without printable text: no double click reaches it.)
    canvas.startTextEditingForGraphic(*box);
    ASSERT_TRUE(canvas.isEditing());
    QTextEdit &editor = *canvas.preparedEditor();
    expectWholeTextInPlace(canvas, *box, "as editing starts");

    const int height = editor.height();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&editor, QStringLiteral(" and then a few words more for the next lines"));
    EXPECT_TRUE(box->plainText().endsWith(QStringLiteral("lines")));
    expectWholeTextInPlace(canvas, *box, "after typing");
    EXPECT_GT(editor.height(), height);

    // A wider window centres the pages anew; the editor goes along.
    d.designer.view()->resize(1500, 800);
    QApplication::processEvents();
    expectWholeTextInPlace(canvas, *box, "after the window widened");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ILLayoutDesignerEditorGrowth,
    testing::Values(EditorGrowthCase { "OneShortLine", QStringLiteral("Total"), false, QSizeF(200, 30) },
                    EditorGrowthCase { "WrapsPastItsBox", QStringLiteral("My Company Company No. "), true, QSizeF(290, 26) },
                    EditorGrowthCase { "TokenWiderThanItsBox", QString(), true, QSizeF(30, 26) },
                    EditorGrowthCase { "Empty", QString(), false, QSizeF(120, 20) }),
    [](const testing::TestParamInfo<EditorGrowthCase> &info) { return std::string(info.param.name); });

// Where a widget lies in the designer's view.
QRect placeInView(const QWidget &widget, QWidget &view)
{
    return QRect(widget.mapTo(&view, QPoint(0, 0)), widget.size());
}

// One graphic of each kind on the first page, and nothing and the page itself: what the inspector
// shows panels for.
std::vector<ILGraphic *> oneOfEachKind(ILGraphic &page)
{
    std::vector<ILGraphic *> graphics { nullptr, &page };
    std::set<std::type_index> kinds;
    page.enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
        if (graphic.parent() && graphic.isSelectable() && kinds.insert(typeid(graphic)).second)
            graphics.push_back(&graphic);
        return true;
    });
    return graphics;
}

struct InspectorFitCase
{
    const char *name;
    // The view's size; smaller than it may be is its minimum.
    QSize size;
};

class ILLayoutDesignerInspectorFit : public testing::TestWithParam<InspectorFitCase>
{ };

// The inspector scrolls up and down only: at any size of the window its panels fit across, its vertical
// bar lies inside the window, and the canvas keeps its place whatever the selection shows (a canvas that
// moved under the pointer when a click selected a graphic would drop the next drag elsewhere).
TEST_P(ILLayoutDesignerInspectorFit, PanelsWholeBarInsideCanvasStill)
{
    Designer d;
    QWidget &view = *d.designer.view();
    view.resize(GetParam().size.expandedTo(view.minimumSizeHint()));
    auto *area = view.findChild<QScrollArea *>(QStringLiteral("inspectorArea"));
    ASSERT_NE(area, nullptr);
    const std::vector<ILGraphic *> selections = oneOfEachKind(d.page());
    ASSERT_GE(selections.size(), 4U) << "graphics and a table on the default layout";
    std::optional<QRect> canvasPlace;
    for (ILGraphic *selected : selections) {
        const std::string what = selected ? typeid(*selected).name() : "nothing";
        d.select(selected);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << what;
        EXPECT_GE(area->viewport()->width(), area->widget()->minimumSizeHint().width()) << what;
        EXPECT_LE(placeInView(*area, view).right(), view.rect().right()) << what;
        if (area->verticalScrollBar()->isVisible()) {
            EXPECT_TRUE(view.rect().contains(placeInView(*area->verticalScrollBar(), view))) << what;
        }
        const QRect place = placeInView(*d.canvas().parentWidget(), view);
        if (!canvasPlace)
            canvasPlace = place;
        EXPECT_EQ(place, *canvasPlace) << what;
    }
    // Lower than the panels of a text: the vertical bar shows them.
    d.select(d.firstText());
    if (view.height() < 600) {
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    }
    // With AMBREL_SCREENSHOT_DIR set, a picture of the view at this size to look at.
    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(view.grab().save(QDir(folder).filePath(QStringLiteral("LayoutDesignerInspector%1.png").arg(QLatin1String(GetParam().name)))));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ILLayoutDesignerInspectorFit,
                         testing::Values(InspectorFitCase { "Default", QSize(1180, 760) },
                                         InspectorFitCase { "Low", QSize(1000, 420) },
                                         InspectorFitCase { "Smallest", QSize(0, 0) }),
                         [](const testing::TestParamInfo<InspectorFitCase> &info) { return std::string(info.param.name); });

// A font of a long name widens the inspector rather than cutting its button.
TEST(ILLayoutDesigner, Inspector_GrowsForALongFontName)
{
    Designer d;
    QWidget &view = *d.designer.view();
    view.resize(1180, 760);
    auto *area = view.findChild<QScrollArea *>(QStringLiteral("inspectorArea"));
    auto *fontButton = area->findChild<QPushButton *>(QStringLiteral("fontButton"));
    ASSERT_NE(fontButton, nullptr);
    ILGraphic *text = d.firstText();
    ASSERT_NE(text, nullptr);
    d.select(text);
    const int before = area->width();
    QFont font = text->font();
    font.setFamily(QStringLiteral("Grotesque Condensed Display Extra Long Family"));
    text->setFont(font);
    emit d.canvas().didChange();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->width() > before; }, 2000));
    EXPECT_GE(fontButton->width(), fontButton->minimumSizeHint().width()) << fontButton->text().toStdString();
    EXPECT_GE(area->viewport()->width(), area->widget()->minimumSizeHint().width());
    EXPECT_LE(placeInView(*area, view).right(), view.rect().right());
}

TEST(ILLayoutDesigner, NaturalTextAlignment_ShowsInTheInspectorAsLeft)
{
    Designer d;
    ILGraphic &box = *d.dropTextBox();
    auto *combo = d.designer.inspector()->findChild<QComboBox *>(QStringLiteral("alignmentCombo"));
    ASSERT_NE(combo, nullptr);
    for (const auto &[stored, shown] : { std::pair { ParagraphStyle::Natural, 0 }, std::pair { ParagraphStyle::Center, 2 } }) {
        box.setTextAlignment(stored);
        d.designer.inspector()->setSelection({ &box });
        EXPECT_EQ(combo->currentIndex(), shown);
    }
    // Choosing an alignment stores it as chosen.
    combo->activated(1);
    EXPECT_EQ(box.textAlignment(), ParagraphStyle::Right);
}

TEST(ILLayoutDesigner, PaymentCode_DoubleClickShowsItsInspectorOverIt)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    const auto code = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
    code->setBounds(QRectF(d.emptySpot(QSizeF(80, 80)), QSizeF(80, 80)));
    d.page().addGraphic(code);

    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.rectForGraphic(*code).center().toPoint());
    VQPopover *popover = d.designer.customGraphicPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isShown());
    auto *inspector = qobject_cast<INBezahlCodeViewController *>(popover->contentWidget());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->graphic(), code);
    // An edit there is a step of the layout's undo.
    auto *bic = inspector->findChild<QLineEdit *>(QStringLiteral("bicEdit"));
    ASSERT_NE(bic, nullptr);
    bic->setText(QStringLiteral("COBADEFFXXX"));
    emit bic->editingFinished();
    EXPECT_EQ(code->BIC(), QStringLiteral("COBADEFFXXX"));
    d.layout->undoManager()->undo();
    EXPECT_TRUE(code->BIC().isEmpty());
    EXPECT_TRUE(bic->text().isEmpty());
    popover->performClose();
    EXPECT_FALSE(popover->isShown());
}

// The accessory button beside a graphic of the canvas.
QToolButton *accessoryButton(ILCanvas &canvas, const ILGraphic &graphic)
{
    return qobject_cast<QToolButton *>(canvas.accessoryViewForGraphic(graphic));
}

TEST(ILLayoutDesigner, PageButtons_BesideEachPageOpenItsSetup)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    d.designer.addBlankPage();
    QApplication::processEvents();
    const size_t pages = d.layout->pages().size();
    ASSERT_GE(pages, 2u);
    for (const ILLayout::PagePtr &page : d.layout->pages()) {
        QToolButton *button = accessoryButton(canvas, *page);
        ASSERT_NE(button, nullptr);
        const QRectF rect = canvas.rectForGraphic(*page);
        EXPECT_EQ(button->pos(), QPoint(int(std::round(rect.right())) + 2, int(std::round(rect.top())) - 2));
    }

    // The second page's button opens the setup of the second page; a PDF becomes its background.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("background.pdf"));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ILGraphic::PDFDataForGraphics({ ILGraphicDragView::defaultGraphic() }));
    }
    d.designer.setOpenPanel([&](const QString &, const QString &) { return pdf; });
    const ILLayout::PagePtr second = d.layout->pages()[1];
    accessoryButton(canvas, *second)->click();
    VQPopover *popover = d.designer.pageSetupPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isShown());
    auto *setup = qobject_cast<ILLayoutDesignerPageSetupViewController *>(popover->contentWidget());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->representedObject(), second);
    EXPECT_TRUE(setup->chooseBackground());
    EXPECT_FALSE(second->image().isNull());
    EXPECT_TRUE(d.layout->pages().front()->image().isNull());
    setup->removeBackground();
    EXPECT_TRUE(second->image().isNull());
    QApplication::processEvents();

    // Remove Page takes that page away, with its button; undo brings both back.
    setup->removePage();
    EXPECT_EQ(d.layout->pages().size(), pages - 1);
    EXPECT_EQ(canvas.graphics().size(), pages - 1);
    EXPECT_FALSE(popover->isShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(canvas.findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly).size(), qsizetype(pages - 1));
    d.layout->undoManager()->undo();
    EXPECT_EQ(d.layout->pages().size(), pages);
    EXPECT_EQ(d.layout->pages()[1], second);
    EXPECT_NE(accessoryButton(canvas, *second), nullptr);
}

TEST(ILLayoutDesigner, PlaceholderButton_SitsBesideTheEditedGraphicWhileItsTextIsEdited)
{
    Designer d;
    ILCanvas &canvas = d.canvas();
    const ILGraphic::Ptr box = d.dropTextBox();
    auto *well = d.designer.inspector()->findChild<VQColorWell *>(QStringLiteral("textColorWell"));
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(well->isEnabled());

    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.rectForGraphic(*box).center().toPoint());
    ASSERT_TRUE(canvas.isEditing());
    auto *editor = qobject_cast<ILPlaceholderTextView *>(canvas.preparedEditor());
    ASSERT_NE(editor, nullptr);
    QToolButton *button = editor->accessoryButton();
    EXPECT_EQ(canvas.accessoryViewForGraphic(*box), button);
    const QRectF rect = canvas.rectForGraphic(*box);
    EXPECT_EQ(button->pos(), QPoint(int(std::round(rect.right())) + 2, int(std::round(rect.top())) - 2));
    EXPECT_TRUE(button->isVisible());
    // The mouse leaving the editor leaves the button where it is; the colours are the editor's.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editor, &leave);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(well->isEnabled());

    // Ending the editing takes the button away with its editor and binds the well again.
    canvas.endEditing();
    EXPECT_EQ(canvas.accessoryViewForGraphic(*box), nullptr);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(well->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A page edited as a text lends its setup button's place and gets the button back afterwards.
    canvas.startTextEditingForGraphic(d.page());
    auto *pageEditor = qobject_cast<ILPlaceholderTextView *>(canvas.preparedEditor());
    ASSERT_NE(pageEditor, nullptr);
    EXPECT_EQ(canvas.accessoryViewForGraphic(d.page()), pageEditor->accessoryButton());
    canvas.endEditing();
    QToolButton *setup = accessoryButton(canvas, d.page());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->toolTip(), QStringLiteral("Page Setup"));
}

TEST(ILLayoutDesigner, RowButtons_OnTheRowsPageOpenTheRowsInformation)
{
    Designer d;
    d.designer.setContentSight(ILLayoutDesigner::RowsSight);
    ILCanvas &canvas = d.canvas();
    ASSERT_FALSE(d.layout->rows().empty());
    for (const ILLayout::RowPtr &row : d.layout->rows())
        EXPECT_NE(accessoryButton(canvas, *row), nullptr) << row->rowID().toStdString();
    EXPECT_EQ(accessoryButton(canvas, *d.layout->pages().front()), nullptr);

    const ILLayout::RowPtr row = d.layout->rows().back();
    accessoryButton(canvas, *row)->click();
    VQPopover *popover = d.designer.rowInfoPopover();
    ASSERT_NE(popover, nullptr);
    auto *info = qobject_cast<ILLayoutDesignerRowInfoViewController *>(popover->contentWidget());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->representedObject(), row);
    auto *rowID = info->findChild<QLabel *>(QStringLiteral("rowIDValue"));
    EXPECT_EQ(rowID->text(), row->rowID());
    const bool wasHidden = row->isHidden();
    info->findChild<QCheckBox *>(QStringLiteral("hiddenCheck"))->click();
    EXPECT_EQ(row->isHidden(), !wasHidden);
    d.layout->undoManager()->undo();
    EXPECT_EQ(row->isHidden(), wasHidden);
    popover->performClose();

    // Back on the pages, the buttons are the pages' again.
    d.designer.setContentSight(ILLayoutDesigner::PagesSight);
    EXPECT_NE(accessoryButton(canvas, *d.layout->pages().front()), nullptr);
    EXPECT_EQ(accessoryButton(canvas, *row), nullptr);
}

TEST(ILLayoutDesigner, FontButton_ShowsTheSelectionsFontAndChangesOnlyWhatWasChosen)
{
    Designer d;
    const ILGraphic::Ptr first = d.dropTextBox();
    const ILGraphic::Ptr second = d.dropTextBox();
    first->setFont(FontSubstitution::font(QStringLiteral("Times"), 10, true));
    second->setFont(FontSubstitution::font(QStringLiteral("Helvetica"), 12));
    QApplication::processEvents();
    ILLayoutDesignerViewletController &inspector = *d.designer.inspector();
    auto *button = inspector.findChild<QPushButton *>(QStringLiteral("fontButton"));
    ASSERT_NE(button, nullptr);
    inspector.setSelection({ second.get() });
    EXPECT_EQ(button->text(), QStringLiteral("Helvetica 12 pt"));
    inspector.setSelection({ first.get(), second.get() });
    EXPECT_EQ(button->text(), QStringLiteral("Multiple Fonts"));

    // The panel shows the last selected text's font; only the size is changed there.
    QFont shown;
    inspector.setChooseFont([&](QFont &font) {
        shown = font;
        font.setPointSizeF(20);
        return true;
    });
    button->click();
    EXPECT_EQ(shown.family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(first->font().family(), QStringLiteral("Times"));
    EXPECT_TRUE(first->font().bold());
    EXPECT_EQ(first->font().pointSizeF(), 20);
    EXPECT_EQ(second->font().pointSizeF(), 20);
    d.layout->undoManager()->undo();
    EXPECT_EQ(first->font().pointSizeF(), 10);
    EXPECT_EQ(second->font().pointSizeF(), 12);

    // A cancelled panel changes nothing.
    inspector.setChooseFont([](QFont &font) {
        font.setPointSizeF(30);
        return false;
    });
    button->click();
    EXPECT_EQ(second->font().pointSizeF(), 12);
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


// A key to whatever widget has the focus, as the keyboard sends it: one turn of the event loop each.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    QTest::keyClick(focus, key, modifiers);
    QTest::qWait(1);
}

// Presses Tab until `reached` holds for the focus widget; false after a whole round without it.
bool tabUntil(const std::function<bool(QWidget *)> &reached)
{
    for (int i = 0; i < 200; ++i) {
        if (reached(QApplication::focusWidget()))
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

struct KeyboardDesigner : Designer
{
    KeyboardDesigner()
    {
        designer.view()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(designer.view()));
        canvas().setFocus(Qt::OtherFocusReason);
    }
    ILGraphic *selected()
    {
        const std::vector<ILGraphic *> selection = canvas().selectedGraphics();
        return selection.size() == 1 ? selection.front() : nullptr;
    }
};

TEST(ILLayoutDesignerKeyboard, OnTheCanvas_TabSelectsArrowsMoveReturnEditsAndUndoTakesBack)
{
    KeyboardDesigner d;
    ILCanvas &canvas = d.canvas();
    ASSERT_EQ(QApplication::focusWidget(), &canvas);

    // Tab walks the graphics in the order of the pages, round again at either end.
    std::vector<ILGraphic *> order;
    for (const ILGraphic::Ptr &page : canvas.graphics()) {
        page->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
            if (&graphic != page.get() && graphic.isSelectable())
                order.push_back(&graphic);
            return true;
        });
    }
    ASSERT_GE(order.size(), 3u);
    press(Qt::Key_Tab);
    EXPECT_EQ(d.selected(), order[0]);
    press(Qt::Key_Tab);
    EXPECT_EQ(d.selected(), order[1]);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(d.selected(), order.back());
    EXPECT_EQ(QApplication::focusWidget(), &canvas) << "Tab stays on the canvas while it has graphics";

    // To the first text that may be changed.
    const auto text = std::find_if(order.begin(), order.end(), [](ILGraphic *graphic) {
        return !graphic->isLocked() && !graphic->plainText().isEmpty() && graphic->graphics().empty();
    });
    ASSERT_NE(text, order.end());
    ILGraphic &graphic = **text;
    while (d.selected() != &graphic)
        press(Qt::Key_Tab);

    // Arrows move it, Alt by five points; undo takes each key back, redo does it again.
    const QPointF origin = graphic.origin();
    press(Qt::Key_Right);
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(graphic.origin(), origin + QPointF(1, 5));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(graphic.origin(), origin + QPointF(1, 0));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(graphic.origin(), origin);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(graphic.origin(), origin + QPointF(1, 0));
    press(Qt::Key_Z, Qt::ControlModifier);

    // Return edits its text in place, Escape ends the editing and gives the keys back to the canvas.
    const QString before = graphic.plainText();
    press(Qt::Key_Return);
    ASSERT_TRUE(canvas.isEditing());
    EXPECT_EQ(QApplication::focusWidget(), canvas.preparedEditor());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(canvas.isEditing());
    EXPECT_EQ(graphic.plainText(), QStringLiteral("Typed"));
    EXPECT_EQ(QApplication::focusWidget(), &canvas);
    while (graphic.plainText() != before && d.layout->undoManager()->canUndo())
        press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(graphic.plainText(), before);

    // Select all and Delete take away every graphic that is not locked; undo brings them back.
    const size_t count = d.page().graphics().size();
    const auto unlocked = std::count_if(d.page().graphics().begin(), d.page().graphics().end(), [](const ILGraphic::Ptr &child) {
        return !child->isLocked() && child->isSelectable();
    });
    ASSERT_GT(unlocked, 0);
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_GT(canvas.selectedGraphics().size(), 1u);
    press(Qt::Key_Delete);
    EXPECT_EQ(d.page().graphics().size(), count - size_t(unlocked));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.page().graphics().size(), count);

    // The menu key opens the selection's context menu; Escape closes it.
    press(Qt::Key_Tab);
    QStringList items;
    QTimer::singleShot(0, [&items] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                items.append(action->text());
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    press(Qt::Key_Menu);
    EXPECT_TRUE(items.contains(QStringLiteral("Bring To Front"))) << items.join(u'|').toStdString();
}

TEST(ILLayoutDesignerKeyboard, CtrlTabLeavesForTheInspectorWhoseTilesFieldsAndButtonsWork)
{
    KeyboardDesigner d;
    ILCanvas &canvas = d.canvas();
    ILLayoutDesignerViewletController &inspector = *d.designer.inspector();
    press(Qt::Key_Tab);
    ASSERT_NE(d.selected(), nullptr);

    // Ctrl+Tab leaves the canvas for the inspector, the canvas staying where it was scrolled to; its
    // text tile puts a text box on the page, selected, and hands the keys back to the canvas.
    auto *area = qobject_cast<QScrollArea *>(canvas.parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    const int scrolled = area->verticalScrollBar()->value();
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), &canvas);
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
    ILGraphicDragView *tile = inspector.tiles().front();
    ASSERT_TRUE(tabUntil([tile](QWidget *focus) { return focus == tile; }));
    const size_t count = d.page().graphics().size();
    press(Qt::Key_Space);
    ASSERT_EQ(d.page().graphics().size(), count + 1);
    const ILGraphic::Ptr added = d.page().graphics().back();
    EXPECT_EQ(added->plainText(), QStringLiteral("Text"));
    EXPECT_TRUE(QRectF(QPointF(), d.page().size()).contains(added->bounds()));
    EXPECT_EQ(d.selected(), added.get());
    EXPECT_EQ(QApplication::focusWidget(), &canvas);

    // The inspector's fields change the selection.
    press(Qt::Key_Tab, Qt::ControlModifier);
    auto *x = inspector.findChild<QDoubleSpinBox *>(QStringLiteral("xSpin"));
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(tabUntil([x](QWidget *focus) { return focus == x || focus->parentWidget() == x; }));
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123"));
    press(Qt::Key_Return);
    EXPECT_EQ(added->x(), 123);

    // The page's setup button is on the way too: Space opens its popover, Escape closes it.
    QToolButton *setup = accessoryButton(canvas, d.page());
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(tabUntil([setup](QWidget *focus) { return focus == setup; }));
    press(Qt::Key_Space);
    VQPopover *popover = d.designer.pageSetupPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isShown());
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isShown());

    // Back on the canvas, undo takes the field's change and then the new box back.
    d.designer.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.designer.view()));
    canvas.setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(added->x(), 123);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.page().graphics().size(), count);
}

// The inspector is walked as it reads: the palette's tiles at its top come first, then the fields below.
TEST(ILLayoutDesignerKeyboard, InspectorTabOrder_TilesFirstThenTheFieldsBelowThem)
{
    KeyboardDesigner d;
    press(Qt::Key_Tab);
    ASSERT_NE(d.selected(), nullptr) << "a graphic selected, so the fields are shown";
    ILLayoutDesignerViewletController &inspector = *d.designer.inspector();
    const std::vector<ILGraphicDragView *> &tiles = inspector.tiles();
    ASSERT_EQ(tiles.size(), 3U);
    tiles.front()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tiles[1]);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tiles[2]);
    press(Qt::Key_Tab);
    auto *x = inspector.findChild<QDoubleSpinBox *>(QStringLiteral("xSpin"));
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == x || (focus && focus->parentWidget() == x)) << "the X field after the tiles";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tiles[2]);
}

// Walked by Tab in a window lower than a text's panels, each field scrolls into view whole, down to
// the last panel's button.
TEST(ILLayoutDesignerKeyboard, InspectorWalk_EachFieldScrollsIntoViewWhole)
{
    KeyboardDesigner d;
    d.designer.view()->resize(1000, 420);
    d.select(d.firstText());
    auto *area = d.designer.view()->findChild<QScrollArea *>(QStringLiteral("inspectorArea"));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    d.designer.inspector()->tiles().front()->setFocus(Qt::TabFocusReason);
    std::set<QString> walked;
    for (int step = 0; step < 60; ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !area->widget()->isAncestorOf(focus))
            break;
        QWidget *field = focus->parentWidget() && qobject_cast<QAbstractSpinBox *>(focus->parentWidget())
                             ? focus->parentWidget()
                             : focus;
        walked.insert(field->objectName());
        const QRect inViewport(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inViewport)) << field->objectName().toStdString();
        press(Qt::Key_Tab);
    }
    for (const char *name : { "textTile", "xSpin", "heightSpin", "leftBorderCheck", "alignmentCombo", "fontButton" })
        EXPECT_EQ(walked.count(QString::fromLatin1(name)), 1U) << name;
}

} // namespace

// Pictures of the designer over the default invoice layout to look at (AMBREL_SCREENSHOT_DIR): the
// view with a text selected, the whole first page, and the rows page.
TEST(ILLayoutDesignerScreenshots, DefaultInvoiceLayout)
{
    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    Designer d;
    d.designer.view()->resize(1180, 760);
    d.select(d.firstText());
    QTest::qWait(100);
    EXPECT_TRUE(d.designer.view()->grab().save(QDir(folder).filePath(QStringLiteral("DesignerDefaultSelected.png"))));
    EXPECT_TRUE(d.canvas().grab().save(QDir(folder).filePath(QStringLiteral("DesignerDefaultCanvas.png"))));
    d.designer.setContentSight(ILLayoutDesigner::RowsSight);
    QTest::qWait(100);
    EXPECT_TRUE(d.designer.view()->grab().save(QDir(folder).filePath(QStringLiteral("DesignerDefaultRows.png"))));
    EXPECT_TRUE(d.canvas().grab().save(QDir(folder).filePath(QStringLiteral("DesignerDefaultRowsCanvas.png"))));
}

// Pictures of a walk by keyboard alone (AMBREL_SCREENSHOT_DIR): a graphic selected by Tab on the
// canvas, moved by the arrows, then Ctrl+Tab into the inspector and on by Tab to the X field.
TEST(ILLayoutDesignerScreenshots, KeyboardWalk)
{
    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    KeyboardDesigner d;
    d.designer.view()->resize(1180, 760);
    const auto shoot = [&](const char *name) {
        QTest::qWait(50);
        EXPECT_TRUE(d.designer.view()->grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    };
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Tab);
    ASSERT_NE(d.selected(), nullptr);
    shoot("DesignerKeyboardSelected.png");
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Right);
    press(Qt::Key_Down, Qt::ShiftModifier);
    shoot("DesignerKeyboardMoved.png");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(d.designer.view()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(QApplication::focusWidget(), &d.canvas());
    shoot("DesignerKeyboardInspector.png");
    EXPECT_TRUE(tabUntil([](QWidget *focus) {
        return focus && (focus->objectName() == QStringLiteral("xSpin") || (focus->parentWidget() && focus->parentWidget()->objectName() == QStringLiteral("xSpin")));
    }));
    shoot("DesignerKeyboardField.png");
}
