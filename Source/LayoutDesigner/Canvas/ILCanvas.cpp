/*
 * Shows a layout's pages as an editable Qt widget. Mouse, key, context-menu, clipboard and
 * drag-and-drop events become calls on m_model, whose geometry, selection and clipboard hold the
 * document state, while m_tracking turns press, drag and release into gestures. The model asks for
 * repaints through the two callbacks set in the constructor, and paintEvent hands each dirty piece
 * to ILCanvasPainter. Dirty notifications from each root graphic keep accessory views, the
 * in-place editor and the frame size in step. An optional delegate hears of selection, editing,
 * paste and drop, can refuse pastes and can supply editors, and most handlers end by emitting
 * didChange.
 */
#include "LayoutDesigner/Canvas/ILCanvas.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "LayoutDesigner/Canvas/ILCanvasDelegate.h"
#include "LayoutDesigner/Canvas/ILCanvasPainter.h"
#include "LayoutDesigner/Tiles/ILGraphicDragView.h"
#include "Platform/Graphics/LayoutImage.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolTip>

#include <cmath>
#include <optional>
#include <utility>

namespace {

// Fixed size of the hyperlink popup, applied with resize when the popup is made in
// startHyperlinkEditingForGraphic.
constexpr QSize kHyperlinkEditorSize(400, 40);
// The in-place editor grows with its text up to this size, in points.
constexpr double kMaximumEditorExtent = 1000;

// The text of an editor, read the way its kind keeps it.
AttributedString editorText(const QTextEdit &editor)
{
    // Both delegate-supplied editors and the canvas's own QTextEdit reach bindEditor, so the
    // reading goes through the placeholder view's attributedString when it is one, and through the
    // document otherwise.
    if (const auto *placeholders = qobject_cast<const ILPlaceholderTextView *>(&editor))
        return placeholders->attributedString();
    return AttributedString::fromTextDocument(*editor.document());
}

// Writes with the accessor that editorText reads with, so the text loaded into an editor and the
// text read back out take the same path for each kind of editor.
void setEditorText(QTextEdit &editor, const AttributedString &text)
{
    if (auto *placeholders = qobject_cast<ILPlaceholderTextView *>(&editor))
        placeholders->setAttributedString(text);
    else
        text.writeTo(*editor.document());
}

bool offersLocalFiles(const QMimeData &mime)
{
    // An empty URL list gives false, so a drag of text or of remote links is refused unless it
    // also carries the graphic pasteboard type.
    const QList<QUrl> urls = mime.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

ILCanvas::ILCanvas(QWidget *parent)
    : QWidget(parent)
    , m_tracking(m_model)
{
    // Strong focus takes keys after a click or Tab. Mouse tracking delivers moves with no button
    // held, so updateCursor can show resize handles on hover. Opaque painting tells Qt not to
    // erase first, so each paint event must cover its region itself.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The model's first callback invalidates one rect through invalidate, which records it and
    // repaints it. The second callback invalidates the whole widget.
    m_model.setView({ [this](const QRectF &rect) { invalidate(rect); }, [this] { invalidate(rect()); } });
}

ILCanvas::~ILCanvas()
{
    // A gesture in progress is dropped and an open text edit is closed, so the delegate still
    // hears the end of editing while the canvas exists.
    m_tracking.cancel();
    endEditing();
}

ILCanvas *ILCanvas::makeInScrollArea(QScrollArea *&scrollArea, QWidget *parent)
{
    // widgetResizable is off so the canvas keeps the size adjustFrameSize computes and the area
    // scrolls it. The event filter on the viewport, which becomes the canvas's parent through
    // setWidget, sends its Resize events to eventFilter.
    scrollArea = new QScrollArea(parent);
    scrollArea->setBackgroundRole(QPalette::Mid);
    scrollArea->setWidgetResizable(false);
    auto *canvas = new ILCanvas;
    scrollArea->setWidget(canvas);
    scrollArea->viewport()->installEventFilter(canvas);
    // First sizing, now that the viewport is the parent whose size is measured.
    canvas->adjustFrameSize();
    return canvas;
}

void ILCanvas::setGraphics(std::vector<ILGraphic::Ptr> graphics)
{
    // Gesture, editor and accessory views all refer to graphics of the old tree, so they are ended
    // before the model takes the new graphics. The root observations are then rebuilt for the new
    // roots.
    m_tracking.cancel();
    endEditing();
    removeAccessoryViews();
    m_model.setGraphics(std::move(graphics));
    observeRoots();
    adjustFrameSize();
    update();
    if (m_delegate)
        m_delegate->canvasDocumentDidChange(*this);
    emit didChange();
}

void ILCanvas::observeRoots()
{
    // The old list is replaced by one observation for each current root graphic.
    m_rootObservations.clear();
    for (const ILGraphic::Ptr &root : m_model.geometry().graphics()) {
        m_rootObservations.push_back(NotificationCenter::defaultCenter().observe(
            ILGraphic::kDidBecomeDirtyNotification, root.get(), [this](const Notification &notification) {
                // A notification that carries no graphic is ignored.
                ILGraphic *graphic = ILGraphic::graphicFromNotification(notification);
                if (!graphic)
                    return;
                // A graphic that moved takes its accessory view along (it may be inside the one changed).
                repositionAccessoryViews();
                // The edited graphic may grow with its text: the editor stays on it.
                fitEditorToText();
                // A root is a page, and its size feeds the frame size. Any other graphic only
                // needs its own area repainted, which the model works out.
                if (m_model.geometry().isRoot(graphic)) {
                    // A page that changes its size moves the pages below it.
                    adjustFrameSize();
                    update();
                    return;
                }
                m_model.invalidateGraphic(*graphic);
            }));
    }
}

void ILCanvas::setUndoManager(UndoManager *undoManager)
{
    // Connections to the previous manager are cut first, so a replaced manager no longer reaches
    // this canvas. A null manager leaves none in place.
    for (const QMetaObject::Connection &connection : m_undoConnections)
        disconnect(connection);
    m_undoConnections.clear();
    m_undoManager = undoManager;
    m_model.setUndoManager(undoManager);
    if (!undoManager)
        return;
    m_undoConnections.push_back(connect(undoManager, &UndoManager::didUndo, this, [this] { undoManagerDidChangeTree(); }));
    m_undoConnections.push_back(connect(undoManager, &UndoManager::didRedo, this, [this] { undoManagerDidChangeTree(); }));
}

void ILCanvas::undoManagerDidChangeTree()
{
    // Undo or redo may add, remove or reorder graphics, so the model is told that the structure
    // changed, not just an area.
    m_model.structureDidChange();
    emit didChange();
}

void ILCanvas::adjustFrameSize()
{
    QSizeF viewport;
    // Without a parent the viewport size stays an empty QSizeF.
    if (QWidget *host = parentWidget())
        viewport = host->size();
    const QSizeF size = m_model.geometry().frameSizeForViewport(viewport);
    // Sizes are rounded up to whole pixels, and the width goes to the geometry before the resize.
    // For example, a computed 612.3 by 1584.2 becomes a frame of 613 by 1585.
    m_model.geometry().setFrameWidth(std::ceil(size.width()));
    resize(QSizeF(std::ceil(size.width()), std::ceil(size.height())).toSize());
    // The pages are centred in the frame: what sits on them moves with them.
    repositionAccessoryViews();
    fitEditorToText();
}

// Accessory views ----------------------------------------------------------------------------------------

void ILCanvas::setAccessoryView(QWidget *view, ILGraphic &graphic, int xPosition, int yPosition)
{
    // Any view already held for this graphic is deleted first, so each graphic has at most one. A
    // null view only removes.
    removeAccessoryViewForGraphic(graphic);
    if (!view)
        return;
    view->setParent(this);
    // The weak pointer tells when the graphic is gone. The raw address is the lookup key, and it
    // still matches after expiry so the entry can be removed.
    m_accessories.push_back({ graphic.weak_from_this(), &graphic, view, xPosition, yPosition });
    repositionAccessoryViews();
    view->show();
}

QWidget *ILCanvas::accessoryViewForGraphic(const ILGraphic &graphic) const
{
    for (const Accessory &accessory : m_accessories) {
        // Lookup is by address. An entry whose graphic has expired answers nullptr even though it
        // stays in the list.
        if (accessory.key == &graphic && !accessory.graphic.expired())
            return accessory.view;
    }
    return nullptr;
}

void ILCanvas::removeAccessoryViewForGraphic(const ILGraphic &graphic)
{
    // Every entry for the graphic is dropped, and its view is hidden and deleted later rather than
    // at once.
    std::erase_if(m_accessories, [&graphic](Accessory &accessory) {
        if (accessory.key != &graphic)
            return false;
        if (accessory.view) {
            accessory.view->hide();
            accessory.view->deleteLater();
        }
        return true;
    });
}

QWidget *ILCanvas::takeAccessoryViewForGraphic(const ILGraphic &graphic)
{
    // The view goes to the caller and is neither hidden nor deleted. It is answered only while the
    // graphic lives, but the entry is removed either way.
    QWidget *view = accessoryViewForGraphic(graphic);
    std::erase_if(m_accessories, [&graphic](const Accessory &accessory) { return accessory.key == &graphic; });
    return view;
}

void ILCanvas::removeAccessoryViews()
{
    // Every view is hidden and deleted later, and the list is emptied.
    for (Accessory &accessory : m_accessories) {
        if (accessory.view) {
            accessory.view->hide();
            accessory.view->deleteLater();
        }
    }
    m_accessories.clear();
}

void ILCanvas::repositionAccessoryViews()
{
    for (const Accessory &accessory : m_accessories) {
        const ILGraphic::Ptr graphic = accessory.graphic.lock();
        // Expired graphics and null views are skipped, and their entries stay in the list.
        if (!graphic || !accessory.view)
            continue;
        // A graphic taken off the canvas (undo of its adding) hides its view until it comes back.
        const bool shown = !m_model.geometry().indexPathForGraphic(graphic.get()).isEmpty();
        accessory.view->setVisible(shown);
        if (shown) {
            // The view's top-left is placed from the graphic's canvas rect, the view's own size
            // and the stored x and y positions.
            const QPointF origin = ILCanvasGeometry::accessoryOrigin(rectForGraphic(*graphic), accessory.view->size(),
                                                                     accessory.xPosition, accessory.yPosition);
            accessory.view->move(origin.toPoint());
        }
    }
}

bool ILCanvas::eventFilter(QObject *watched, QEvent *event)
{
    // Escape ends editing in place; the keys go back to the canvas.
    if (watched == m_preparedEditor && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_editingGraphic) {
        endEditing();
        return true;
    }
    // Only the viewport's Resize events reach this branch, through the filter installed by
    // makeInScrollArea.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        adjustFrameSize();
    // A popup hides itself when the user clicks elsewhere, so its teardown is done here. The
    // graphic is taken out first, the filter is removed, the popup is deleted later, and then the
    // delegate is told.
    if (watched == m_hyperlinkEditor && event->type() == QEvent::Hide) {
        const ILGraphic::Ptr graphic = std::exchange(m_editingHyperlinkGraphic, nullptr);
        m_hyperlinkEditor->removeEventFilter(this);
        m_hyperlinkEditor->deleteLater();
        m_hyperlinkEditor = nullptr;
        if (m_delegate && graphic)
            m_delegate->canvasDidFinishHyperlinkEditingForGraphic(*this, *graphic);
    }
    // Resize and Hide events are not consumed, so the watched widgets still handle them.
    return QWidget::eventFilter(watched, event);
}

void ILCanvas::invalidate(const QRectF &rect)
{
    // The rect is kept for takeInvalidatedRects, and its repaint uses the rect rounded outward to
    // whole pixels.
    m_invalidated.append(rect);
    update(rect.toAlignedRect());
}

QList<QRectF> ILCanvas::takeInvalidatedRects()
{
    // Answers the rects gathered since the last call and leaves the list empty.
    return std::exchange(m_invalidated, {});
}

// Painting ------------------------------------------------------------------------------------------------

void ILCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The overlays are the snapping point and the rubber band from the current gesture, plus the
    // highlight of the drop target.
    const ILCanvasOverlays overlays { m_tracking.alignmentPoint(), m_tracking.rubberBand(), m_dropTarget };
    // A snapping guide and the moved graphic lie far apart: each piece is painted alone, not everything
    // between them. A region in many pieces (many graphics moved) is painted whole, in one go.
    constexpr int kMostPiecesPaintedAlone = 8;
    const QRegion &region = event->region();
    // event->rect() is the bounding rect of the region. For example, 12 pieces are painted as that
    // one rect, while 3 pieces mean three clipped calls.
    if (region.rectCount() > kMostPiecesPaintedAlone) {
        ILCanvasPainter::paint(painter, event->rect(), m_model, overlays, palette(), devicePixelRatioF(), m_textDrawer, m_bitmap);
        return;
    }
    for (const QRect &piece : region) {
        // Each pixel is painted once: the selection's translucent frames must not add up.
        painter.setClipRect(piece);
        ILCanvasPainter::paint(painter, piece, m_model, overlays, palette(), devicePixelRatioF(), m_textDrawer, m_bitmap);
    }
}

// Mouse --------------------------------------------------------------------------------------------------

void ILCanvas::mousePressEvent(QMouseEvent *event)
{
    // Any press closes an open text edit first. Buttons other than the left go on to QWidget,
    // which turns a right click into contextMenuEvent.
    endEditing();
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    startTracking(event);
}

void ILCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    endEditing();
    if (event->button() != Qt::LeftButton)
        return;
    // A double click on a graphic goes to the delegate instead of starting a gesture. On empty
    // canvas it is tracked as a press.
    if (ILGraphic *graphic = m_model.geometry().graphicAtPoint(event->position())) {
        if (m_delegate)
            m_delegate->canvasDidDoubleClickOnGraphic(*this, *graphic);
        return;
    }
    startTracking(event);
}

void ILCanvas::startTracking(QMouseEvent *event)
{
    // Focus is taken so the following keys reach the canvas. The selection is recorded so the
    // release can tell whether it changed.
    setFocus(Qt::MouseFocusReason);
    m_selectionAtPress = selectedGraphics();
    if (m_delegate)
        m_delegate->canvasWillBecomeFirstResponder(*this);
    m_tracking.mousePressed(event->position(), event->modifiers());
}

void ILCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // A move is a drag only with the left button held while a gesture is running. Any other move
    // just updates the cursor.
    if ((event->buttons() & Qt::LeftButton) && m_tracking.gesture() != ILCanvasMouseTracking::Gesture::None) {
        m_tracking.mouseDragged(event->position());
        return;
    }
    updateCursor(event->position());
}

void ILCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tracking.mouseReleased(event->position());
    // The delegate hears of a selection change only when the selection after release differs from
    // the one recorded at press.
    if (m_delegate && selectedGraphics() != m_selectionAtPress)
        m_delegate->canvasDidChangeSelection(*this);
    updateCursor(event->position());
    emit didChange();
}

void ILCanvas::updateCursor(const QPointF &point)
{
    for (const ILGraphic::Ptr &graphic : m_model.selection().selectedGraphics()) {
        // Locked graphics and graphics being edited show no handles. The first selected graphic
        // with a handle under the point decides the cursor, and a negative index means no handle.
        if (graphic->isLocked() || graphic->isEditingText())
            continue;
        const int handle =
            ILResizeHandles::handleIndexAtPoint(graphic->handleMasks(), point, rectForGraphic(*graphic));
        if (handle >= 0) {
            setCursor(ILResizeHandles::handleCursorForIndex(handle));
            return;
        }
    }
    unsetCursor();
}

std::shared_ptr<ILPlaceholder> ILCanvas::placeholderAtPoint(const QPointF &point)
{
    const ILCanvasGeometry &geometry = m_model.geometry();
    ILGraphic *graphic = geometry.graphicAtPoint(point);
    if (!graphic)
        return nullptr;
    auto *table = dynamic_cast<ILTableGraphic *>(graphic);
    // Graphics other than tables, and tables without a layout or a parent, hit-test their own
    // text. The interior goes into canvas coordinates through the parent, or for a root through
    // its page offset.
    if (!table || !table->layout() || !table->parent()) {
        const QRectF interior = graphic->parent()
            ? geometry.convertRectFromGraphic(graphic->interiorBounds(), *graphic->parent())
            : graphic->interiorBounds().translated(geometry.offsetForRootGraphic(graphic->root()));
        return m_textDrawer.placeholderAt(graphic->attributedText(), interior, point);
    }
    // A table shows the row templates stacked from its top, as ILTableGraphic::drawRows places them.
    const QPointF inPage = geometry.convertPointToGraphic(point, *table->parent());
    // Row tops are tracked in the page's coordinates, starting at the table's top, and hidden rows
    // take no room. For example, a table at y 100 with rows 20 and 30 high puts a point at y 125
    // in the second row.
    double y = table->bounds().y();
    for (const auto &row : table->layout()->rows()) {
        if (row->isHidden())
            continue;
        const QRectF rowBounds = row->drawingBounds();
        const QPointF shift(table->bounds().x() + 0.5 - rowBounds.x(), y - rowBounds.y());
        y += rowBounds.height();
        // Each row's bottom is exclusive, so a point exactly on a row's bottom edge belongs to the
        // next row.
        if (inPage.y() >= y)
            continue;
        ILGraphic *found = row->graphicAtPoint(inPage - shift);
        if (!found)
            return nullptr;
        // When the row itself is hit, its interior is used. Otherwise the inner graphic's interior
        // is converted into the row and shifted by the row's origin. The shift then moves it onto
        // the page, and the page is converted to the canvas.
        const QRectF inRow = found == row.get()
            ? found->interiorBounds()
            : row->convertRectFromGraphic(found->interiorBounds(), found->parent()).translated(row->origin());
        return m_textDrawer.placeholderAt(found->attributedText(),
                                          geometry.convertRectFromGraphic(inRow.translated(shift), *table->parent()),
                                          point);
    }
    // A point below every visible row finds no placeholder.
    return nullptr;
}

// Keyboard and edit commands -------------------------------------------------------------------------------

bool ILCanvas::event(QEvent *event)
{
    // Gestures and keys move graphics, and a moved graphic measures its text again: the layouts kept for
    // painting serve.
    std::optional<TextLayout::ReuseScope> keepLayouts;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease
        || type == QEvent::KeyPress)
        keepLayouts.emplace(m_textDrawer.printedLayouts());
    if (type == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::shared_ptr<ILPlaceholder> placeholder = placeholderAtPoint(help->pos()))
            QToolTip::showText(help->globalPos(), placeholder->localizedTitle(), this);
        else
            QToolTip::hideText();
        // The event is consumed in both cases, so QWidget never shows a tooltip of its own over
        // the canvas.
        return true;
    }
    // Tab walks the graphics, as it walks the cells of a list; Ctrl+Tab leaves the canvas.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            // With nothing selectable, Tab falls through and moves focus as usual.
            if (selectNextGraphic(forward))
                return true;
        }
    }
    return QWidget::event(event);
}

void ILCanvas::leaveByKeyboard(bool forward)
{
    // Along the focus chain by hand: the scroll area's own way would scroll this whole canvas into view
    // on the way out, moving the page away from the selection.
    for (QWidget *next = forward ? nextInFocusChain() : previousInFocusChain(); next && next != this;
         next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
        // The first visible, enabled widget in the same window that takes Tab focus and has no
        // focus proxy gets focus. When the walk comes back round to the canvas, focus stays here.
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() && !next->focusProxy()
            && next->window() == window()) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void ILCanvas::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Ctrl+Tab leaves the canvas, and with Shift it goes backward.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        leaveByKeyboard(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    // The scroll area pages and scrolls the canvas.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
        // An ignored key event goes on to the parent widgets, where the scroll area handles it.
        event->ignore();
        return;
    }
    // The Menu key or Shift+F10 opens the menu at the selection, as a keyboard context menu does.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        showContextMenuForSelection();
        return;
    }
    // Return does what a double click on the last selected graphic does (edit its text, and so on).
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ILGraphic *graphic = m_model.selection().lastSelectedGraphic();
        if (graphic && m_delegate)
            m_delegate->canvasDidDoubleClickOnGraphic(*this, *graphic);
        emit didChange();
        return;
    }
    // Edit shortcuts are tried in this order. Undo and Redo do nothing when the manager is missing
    // or has nothing to undo or redo.
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Undo) && m_undoManager && m_undoManager->canUndo())
        m_undoManager->undo();
    else if (event->matches(QKeySequence::Redo) && m_undoManager && m_undoManager->canRedo())
        m_undoManager->redo();
    else if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier))
        duplicate();
    else {
        // The model's key handling takes mime data to write into, which is thrown away here.
        QMimeData unused;
        // Every other key is the canvas's, used or not: typing on the canvas changes nothing.
        m_model.keyPressed(event->key(), event->modifiers(), unused);
    }
    // Keys may move graphics under a still pointer, so the cursor is worked out again for the
    // pointer's current position.
    updateCursor(mapFromGlobal(QCursor::pos()));
    emit didChange();
}

void ILCanvas::copy()
{
    auto mime = std::make_unique<QMimeData>();
    // When the model has nothing to copy it beeps and leaves the clipboard untouched. On success
    // the clipboard takes ownership of the mime data.
    if (!m_model.copy(*mime)) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setMimeData(mime.release());
}

void ILCanvas::cut()
{
    auto mime = std::make_unique<QMimeData>();
    // Same path as copy, and the selection is also removed, so didChange is emitted.
    if (!m_model.cut(*mime)) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setMimeData(mime.release());
    emit didChange();
}

void ILCanvas::paste()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime) {
        QApplication::beep();
        return;
    }
    // The clipboard's data may change while graphics are added; read it into our own copy first.
    QMimeData pasteboard;
    // Only the array-of-graphics format is carried over. Any other clipboard content gives the
    // model nothing to paste.
    pasteboard.setData(ILGraphic::kArrayPasteboardType, mime->data(ILGraphic::kArrayPasteboardType));
    const bool pasted = m_model.paste(
        pasteboard,
        [this](ILGraphic &graphic, ILGraphic &container) {
            // Without a delegate every graphic is refused, so pasting needs a delegate that allows
            // it.
            return m_delegate && m_delegate->canvasShouldPasteGraphic(*this, graphic, container);
        },
        [this](ILGraphic &graphic, ILGraphic &container) {
            if (m_delegate)
                m_delegate->canvasDidPasteGraphic(*this, graphic, container);
        });
    if (!pasted)
        QApplication::beep();
    emit didChange();
}

void ILCanvas::deleteSelection()
{
    // Deletes through the model, which keeps the selection and the undo record.
    m_model.deleteSelectedGraphics();
    emit didChange();
}

void ILCanvas::duplicate()
{
    // Duplicating goes through the system clipboard. Paste runs only when the copy left graphics
    // in the model's clipboard.
    copy();
    if (!m_model.clipboard().pasteboardGraphics().empty())
        paste();
}

void ILCanvas::selectGraphics(const std::vector<ILGraphic *> &graphics, ILCanvasSelection::Mode mode)
{
    m_model.selection().selectGraphics(graphics, mode);
    emit didChange();
}

bool ILCanvas::selectNextGraphic(bool forward)
{
    std::vector<ILGraphic *> order;
    // Graphics are collected in enumeration order across pages, with the pages themselves and
    // unselectable graphics left out.
    for (const ILGraphic::Ptr &root : m_model.geometry().graphics()) {
        root->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
            if (&graphic != root.get() && graphic.isSelectable())
                order.push_back(&graphic);
            return true;
        });
    }
    if (order.empty())
        return false;
    const auto last = std::find(order.begin(), order.end(), m_model.selection().lastSelectedGraphic());
    size_t next = 0;
    if (last != order.end()) {
        const size_t at = size_t(last - order.begin());
        // The index wraps around. With 3 graphics, forward from index 2 gives 0 and backward from
        // 0 gives 2. With no last selection, forward starts at 0 and backward at the end.
        next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
    } else if (!forward) {
        next = order.size() - 1;
    }
    m_model.selection().selectGraphics({ order[next] }, ILCanvasSelection::Mode::Replace);
    scrollToGraphic(*order[next]);
    if (m_delegate)
        m_delegate->canvasDidChangeSelection(*this);
    emit didChange();
    return true;
}

void ILCanvas::scrollToGraphic(const ILGraphic &graphic)
{
    QWidget *viewport = parentWidget();
    // The canvas sits in the scroll area's viewport, so the area is the grandparent. Without one,
    // nothing scrolls.
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    if (!area)
        return;
    const QRect rect = rectForGraphic(graphic).toAlignedRect();
    // The margin reaches 20 pixels beyond the rect on each side. For example, a 100 by 40 rect
    // asks for margins of 70 and 40 around its centre.
    area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2 + 20, rect.height() / 2 + 20);
}

ILGraphic *ILCanvas::insertGraphic(ILGraphic::Ptr graphic)
{
    // The container is the paste target for the last selected graphic, or else the first page.
    // With neither, or with a null graphic, it beeps.
    ILGraphic *container = m_model.clipboard().pasteTarget(m_model.selection().lastSelectedGraphic());
    if (!container && !graphics().empty())
        container = graphics().front().get();
    if (!container || !graphic) {
        QApplication::beep();
        return nullptr;
    }
    const QSizeF size = graphic->size();
    // Centred in the container and rounded. For example, a 100-wide graphic in a 600-wide
    // container goes to x 250.
    graphic->setOrigin(QPointF(std::round((container->width() - size.width()) / 2),
                               std::round((container->height() - size.height()) / 2)));
    container->addGraphic(graphic);
    m_model.selection().selectGraphics({ graphic.get() }, ILCanvasSelection::Mode::Replace);
    scrollToGraphic(*graphic);
    if (m_delegate)
        m_delegate->canvasDidAddGraphicFromDrag(*this, *graphic);
    emit didChange();
    return graphic.get();
}

void ILCanvas::selectAll()
{
    std::vector<ILGraphic *> all;
    for (const ILGraphic::Ptr &root : m_model.geometry().graphics()) {
        // Only the direct children of each page are selected, not the graphics nested inside them.
        for (const ILGraphic::Ptr &child : root->graphics())
            all.push_back(child.get());
    }
    m_model.selection().selectGraphics(all, ILCanvasSelection::Mode::Replace);
    emit didChange();
}

// Context menu -----------------------------------------------------------------------------------------

void ILCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    endEditing();
    // A keyboard request opens the menu at the selection. A click on empty canvas shows no menu.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showContextMenuForSelection();
        return;
    }
    ILGraphic *graphic = m_model.geometry().graphicAtPoint(event->pos());
    if (!graphic)
        return;
    // Right-clicking an unselected graphic selects it alone, while a graphic already selected
    // keeps the whole selection for the menu.
    if (!m_model.selection().isGraphicSelected(graphic))
        m_model.selection().selectGraphics({ graphic }, ILCanvasSelection::Mode::Replace);
    execMenuForSelection(event->globalPos());
}

void ILCanvas::showContextMenuForSelection()
{
    endEditing();
    const ILGraphic *graphic = m_model.selection().lastSelectedGraphic();
    if (!graphic)
        return;
    const QRectF rect = rectForGraphic(*graphic);
    // Anchored at the bottom-left of the last selected graphic, in global coordinates.
    execMenuForSelection(mapToGlobal(QPointF(rect.left(), rect.bottom()).toPoint()));
}

void ILCanvas::execMenuForSelection(const QPoint &globalPosition)
{
    // exec blocks until the menu closes, and the unique_ptr deletes the menu afterwards even
    // though it has a parent.
    std::unique_ptr<QMenu> menu(menuForGraphics(selectedGraphics()));
    menu->exec(globalPosition);
    emit didChange();
}

QMenu *ILCanvas::menuForGraphics(const std::vector<ILGraphic *> &graphics)
{
    auto *menu = new QMenu(this);
    menu->addAction(tr("Send Backward"), this, [this] { m_model.sendSelectedGraphicsBackward(); });
    menu->addAction(tr("Bring Forward"), this, [this] { m_model.bringSelectedGraphicsForward(); });
    menu->addAction(tr("Send To Back"), this, [this] { m_model.sendSelectedGraphicsToBack(); });
    menu->addAction(tr("Bring To Front"), this, [this] { m_model.bringSelectedGraphicsToFront(); });
    // Alignment is offered only for two or more graphics. The hyperlink item is offered when at
    // least one graphic is unlocked, and it edits the last selected graphic.
    if (graphics.size() > 1) {
        using Edge = ILCanvasModel::Edge;
        menu->addSeparator();
        menu->addAction(tr("Align Left Edges"), this, [this] { m_model.alignSelectedGraphics(Edge::Left); });
        menu->addAction(tr("Align Right Edges"), this, [this] { m_model.alignSelectedGraphics(Edge::Right); });
        menu->addAction(tr("Align Top Edges"), this, [this] { m_model.alignSelectedGraphics(Edge::Top); });
        menu->addAction(tr("Align Bottom Edges"), this, [this] { m_model.alignSelectedGraphics(Edge::Bottom); });
    }
    if (std::any_of(graphics.begin(), graphics.end(), [](const ILGraphic *graphic) { return !graphic->isLocked(); })) {
        menu->addSeparator();
        menu->addAction(tr("Hyperlink..."), this, [this] {
            if (ILGraphic *graphic = m_model.selection().lastSelectedGraphic())
                startHyperlinkEditingForGraphic(*graphic);
        });
    }
    // The delegate can add to or change the menu before it is shown.
    if (m_delegate)
        m_delegate->canvasWillDisplayMenu(*this, *menu, graphics);
    return menu;
}

// Text editing -----------------------------------------------------------------------------------------

void ILCanvas::bindEditor(QTextEdit &editor, ILGraphic &graphic)
{
    // The text is loaded before the connection exists, so loading it does not write back into the
    // graphic.
    setEditorText(editor, graphic.attributedText());
    std::weak_ptr<ILGraphic> weak = graphic.weak_from_this();
    // The weak pointer means an editor that outlives its graphic writes nothing. The editor is
    // captured by reference.
    m_editorConnection = connect(&editor, &QTextEdit::textChanged, this, [weak, &editor] {
        if (const ILGraphic::Ptr target = weak.lock())
            target->setAttributedText(editorText(editor));
    });
}

void ILCanvas::startTextEditingForGraphic(ILGraphic &graphic)
{
    QTextEdit *editor = m_delegate ? m_delegate->canvasEditorForGraphic(*this, graphic) : nullptr;
    // The delegate's editor is reparented to the canvas. Otherwise the canvas's own transparent
    // editor is created on first use and kept for later edits.
    if (!editor) {
        if (!m_ownEditor) {
            m_ownEditor = new QTextEdit(this);
            m_ownEditor->setFrameStyle(QFrame::NoFrame);
            m_ownEditor->setAcceptRichText(true);
            m_ownEditor->viewport()->setAutoFillBackground(false);
            m_ownEditor->setStyleSheet(QStringLiteral("background: transparent"));
        }
        editor = m_ownEditor;
    } else {
        editor->setParent(this);
    }
    editor->setPlaceholderText(tr("Text"));
    editor->document()->setDocumentMargin(0);
    // Laid out on the 72-dpi device, as the canvas draws: one point per pixel, so the text keeps its size
    // and its line breaks while it is edited.
    editor->document()->documentLayout()->setPaintDevice(PointDevice::device());
    // Lines break at the graphic's width, as printed; the editor grows with its text instead of
    // scrolling, so the text stays where the canvas draws it.
    editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Wrap width is the graphic's interior width rounded to whole pixels. For example, 180.4 gives
    // 180.
    editor->setLineWrapColumnOrWidth(qRound(graphic.interiorBounds().width()));
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bindEditor(*editor, graphic);

    // The editing graphic and editor are recorded before fitEditorToText, which does nothing
    // without them.
    m_editingGraphic = graphic.shared_from_this();
    m_preparedEditor = editor;
    editor->installEventFilter(this);
    // Each change of the document's size refits the editor, so it grows as the user types.
    m_editorSizeConnection = connect(editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                                     this, [this] { fitEditorToText(); });
    fitEditorToText();
    editor->show();
    // Everything is selected, so typing replaces the old text.
    editor->selectAll();
    editor->setFocus(Qt::OtherFocusReason);
    update();

    // The graphic and then the delegate are told once the editor is up and focused.
    graphic.willStartTextEditing();
    if (m_delegate)
        m_delegate->canvasWillStartTextEditingForGraphic(*this, graphic);
}

void ILCanvas::fitEditorToText()
{
    QTextEdit *editor = m_preparedEditor.data();
    if (!editor || !m_editingGraphic)
        return;
    ILGraphic &graphic = *m_editingGraphic;
    // The interior in canvas coordinates is found as placeholderAtPoint finds it.
    const QRectF interior = graphic.parent()
        ? m_model.geometry().convertRectFromGraphic(graphic.interiorBounds(), *graphic.parent())
        : graphic.interiorBounds().translated(m_model.geometry().offsetForRootGraphic(graphic.root()));
    // At least the graphic's width (a token wider than it overflows to the right, as drawn), as high as
    // the text, centred on the graphic as the text is drawn there.
    const QSizeF used = editor->document()->size();
    // For example, an interior 200 wide centred at y 300 with a document of 150 by 40 gives an
    // editor 200 by 40 with its top at 280. A document 1500 wide is capped at 1000.
    const double width = std::min(std::max(interior.width(), used.width()), kMaximumEditorExtent);
    const double height = std::min(used.height(), kMaximumEditorExtent);
    editor->setGeometry(QRectF(interior.left(), interior.center().y() - height / 2, width, height).toAlignedRect());
    // Capped text could have scrolled, so both scroll bars go back to the start to keep the text
    // where the canvas draws it.
    editor->horizontalScrollBar()->setValue(0);
    editor->verticalScrollBar()->setValue(0);
}

void ILCanvas::endEditing()
{
    if (!m_editingGraphic)
        return;
    // The editing graphic is cleared first, so a call made again while finishing, such as from the
    // delegate, returns at once.
    const ILGraphic::Ptr graphic = std::exchange(m_editingGraphic, nullptr);
    if (m_delegate)
        m_delegate->canvasWillFinishTextEditingForGraphic(*this, *graphic);
    // The connections are cut before the editor hides, so nothing typed or resized afterwards
    // reaches the graphic.
    disconnect(m_editorConnection);
    disconnect(m_editorSizeConnection);
    if (QTextEdit *editor = m_preparedEditor.data()) {
        editor->removeEventFilter(this);
        // The canvas's own editor is only hidden and kept for reuse, while a delegate's editor is
        // deleted later.
        if (editor == m_ownEditor) {
            editor->hide();
        } else {
            editor->hide();
            editor->deleteLater();
        }
    }
    m_preparedEditor = nullptr;
    graphic->didFinishTextEditing();
    if (m_delegate)
        m_delegate->canvasDidFinishTextEditingForGraphic(*this, *graphic);
    // Focus goes back to the canvas so keys reach it again.
    setFocus(Qt::OtherFocusReason);
}

void ILCanvas::startHyperlinkEditingForGraphic(ILGraphic &graphic)
{
    // An open popup is hidden, and eventFilter finishes its editing and tells the delegate before
    // the new popup starts.
    if (m_hyperlinkEditor)
        m_hyperlinkEditor->hide();
    if (m_delegate)
        m_delegate->canvasWillStartHyperlinkEditingForGraphic(*this, graphic);
    m_editingHyperlinkGraphic = graphic.shared_from_this();
    // A separate popup window is made for each hyperlink edit. Its changes go to the graphic
    // through a weak pointer, as in bindEditor.
    auto *editor = new QTextEdit(this);
    editor->setWindowFlags(Qt::Popup);
    editor->setPlaceholderText(QStringLiteral("http://"));
    graphic.attributedHyperlink().writeTo(*editor->document());
    std::weak_ptr<ILGraphic> weak = graphic.weak_from_this();
    connect(editor, &QTextEdit::textChanged, this, [weak, editor] {
        if (const ILGraphic::Ptr target = weak.lock())
            target->setAttributedHyperlink(AttributedString::fromTextDocument(*editor->document()));
    });
    editor->resize(kHyperlinkEditorSize);
    // The popup is placed at the graphic's bottom-left, in global coordinates because it is a
    // top-level window.
    editor->move(mapToGlobal(rectForGraphic(graphic).bottomLeft().toPoint()));
    editor->installEventFilter(this);
    m_hyperlinkEditor = editor;
    editor->show();
    editor->setFocus(Qt::PopupFocusReason);
}

// Drag and drop ----------------------------------------------------------------------------------------

ILGraphic *ILCanvas::dropContainerAt(const QPointF &point, bool offersFiles) const
{
    // The graphic under the point chooses its drop container, which may depend on whether files
    // are offered.
    ILGraphic *graphic = m_model.geometry().graphicAtPoint(point);
    return graphic ? graphic->containerGraphicForDrag(offersFiles) : nullptr;
}

void ILCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // Entry is accepted for graphic data or any local file. Whether there is a real target is
    // decided per position in dragMoveEvent.
    if (mime->hasFormat(ILGraphic::kPasteboardType) || offersLocalFiles(*mime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ILCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const bool offersFiles = offersLocalFiles(*mime);
    const ILGraphic *target = mime->hasFormat(ILGraphic::kPasteboardType) || offersFiles
        ? dropContainerAt(event->position(), offersFiles)
        : nullptr;
    // Only a change of target repaints, which moves the drop highlight.
    if (target != m_dropTarget) {
        m_dropTarget = target;
        update();
    }
    if (target) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ILCanvas::dragLeaveEvent(QDragLeaveEvent *)
{
    // The highlight is cleared when the drag leaves.
    m_dropTarget = nullptr;
    update();
}

void ILCanvas::dropEvent(QDropEvent *event)
{
    // The highlight is cleared before the drop is handled, whatever the outcome.
    m_dropTarget = nullptr;
    update();
    const QMimeData *mime = event->mimeData();
    const bool offersFiles = offersLocalFiles(*mime);
    ILGraphic *container = dropContainerAt(event->position(), offersFiles);
    if (!container) {
        QApplication::beep();
        event->ignore();
        return;
    }
    // Both a dropped graphic and a dropped image are placed in the container's coordinates.
    const QPointF inContainer = m_model.geometry().convertPointToGraphic(event->position(), *container);
    ILGraphic *result = nullptr;
    if (mime->hasFormat(ILGraphic::kPasteboardType)) {
        if (ILGraphic::Ptr graphic = ILGraphic::readFromPasteboard(*mime, ILGraphic::kPasteboardType)) {
            // The graphic's corner where the dragged picture's corner was.
            graphic->setOrigin(inContainer - ILGraphicDragView::hotSpotOfDrag(*mime));
            container->addGraphic(graphic);
            m_model.selection().selectGraphics({ graphic.get() }, ILCanvasSelection::Mode::Replace);
            if (m_delegate)
                m_delegate->canvasDidAddGraphicFromDrag(*this, *graphic);
            result = graphic.get();
        }
    }
    // Only files on this computer: a link elsewhere is not fetched behind the user's back.
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        QFile file(url.toLocalFile());
        // Files that cannot be opened or are not images are skipped without a message, and the
        // remaining URLs are still tried.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Error error;
        const LayoutImage image = LayoutImage::fromData(file.readAll(), &error);
        if (image.isNull())
            continue;
        // A container that takes images shows the image itself. Otherwise a new graphic is centred
        // on the drop point; for example, a 101 by 51 image dropped at 300,200 gets its origin at
        // 250,175.
        if (container->acceptsDragOperationForImages()) {
            container->setImage(image);
            result = container;
        } else {
            ILGraphic::Ptr graphic = m_graphicFactory ? m_graphicFactory() : ILGraphic::make();
            graphic->setImage(image);
            const QSizeF size = image.size();
            graphic->setBounds(QRectF(inContainer - QPointF(std::floor(size.width() * 0.5), std::floor(size.height() * 0.5)), size));
            container->addGraphic(graphic);
            result = graphic.get();
        }
        // Each placed image replaces the selection, so after several files the last one placed
        // stays selected.
        m_model.selection().selectGraphics({ result }, ILCanvasSelection::Mode::Replace);
    }
    // The drop is accepted as a copy when anything was placed, and ignored otherwise. didChange is
    // emitted either way.
    if (result) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    emit didChange();
}
