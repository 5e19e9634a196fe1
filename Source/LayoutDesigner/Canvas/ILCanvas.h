// The designer's editing surface: a painted widget, placed in a QScrollArea, over the root graphics of a
// layout (its pages, or its rows page). It paints the graphics with the layout engine's own drawing code
// and repaints only the rectangles of graphics that report a change; mouse, keyboard, clipboard, context
// menu, in-place text editing and drops go to the canvas model and its gestures. The designer is its
// delegate. Owned by its scroll area; main thread only.
#pragma once

#include "LayoutDesigner/Canvas/ILCanvasModel.h"
#include "LayoutDesigner/Canvas/ILCanvasMouseTracking.h"
#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QImage>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class ILCanvasDelegate;
class QMenu;
class QScrollArea;

class ILCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit ILCanvas(QWidget *parent = nullptr);
    ~ILCanvas() override;

    // Puts a new canvas into a new scroll area, which owns it.
    static ILCanvas *makeInScrollArea(QScrollArea *&scrollArea, QWidget *parent = nullptr);

    ILCanvasDelegate *delegate() const { return m_delegate; }
    void setDelegate(ILCanvasDelegate *delegate) { m_delegate = delegate; }
    ILCanvasModel &model() { return m_model; }
    const ILCanvasModel &model() const { return m_model; }
    const ILCanvasMouseTracking &mouseTracking() const { return m_tracking; }

    const std::vector<ILGraphic::Ptr> &graphics() const { return m_model.geometry().graphics(); }
    // New content: ends text editing, clears the selection, repaints, tells the delegate.
    void setGraphics(std::vector<ILGraphic::Ptr> graphics);
    // Undo goes through this manager; after undo and redo the selection follows the tree.
    void setUndoManager(UndoManager *undoManager);
    // What image files dropped onto the canvas become.
    using GraphicFactory = std::function<ILGraphic::Ptr()>;
    void setGraphicFactory(GraphicFactory factory) { m_graphicFactory = std::move(factory); }

    std::vector<ILGraphic *> selectedGraphics() const { return m_model.selection().selectedGraphicPointers(); }
    void selectGraphics(const std::vector<ILGraphic *> &graphics, ILCanvasSelection::Mode mode);
    QRectF rectForGraphic(const ILGraphic &graphic) const { return m_model.geometry().rectForGraphic(graphic); }
    QRectF contentBounds() const { return m_model.geometry().contentBounds(); }
    // Sets the canvas's size from the content and the scroll area's viewport.
    void adjustFrameSize();

    // Accessory views: a widget kept beside a graphic as it moves (the flags of
    // ILCanvasGeometry::accessoryOrigin). The canvas takes the view; a graphic has one at most, a new one
    // replaces the old. New graphics remove them all.
    void setAccessoryView(QWidget *view, ILGraphic &graphic, int xPosition, int yPosition);
    QWidget *accessoryViewForGraphic(const ILGraphic &graphic) const;
    void removeAccessoryViewForGraphic(const ILGraphic &graphic);
    // Gives the graphic's view back to the caller (who owns it now) instead of deleting it.
    QWidget *takeAccessoryViewForGraphic(const ILGraphic &graphic);
    void removeAccessoryViews();
    void repositionAccessoryViews();

    // Text editing in place: an editor over the graphic's text area, every keystroke going to the
    // graphic. The delegate may give the editor; else the canvas's own.
    void startTextEditingForGraphic(ILGraphic &graphic);
    void endEditing();
    bool isEditing() const { return m_editingGraphic != nullptr; }
    ILGraphic *editingGraphic() const { return m_editingGraphic.get(); }
    QTextEdit *preparedEditor() const { return m_preparedEditor; }
    // The hyperlink in a small editor below the graphic, closed by a click elsewhere.
    void startHyperlinkEditingForGraphic(ILGraphic &graphic);
    ILGraphic *editingHyperlinkGraphic() const { return m_editingHyperlinkGraphic.get(); }
    QTextEdit *hyperlinkEditor() const { return m_hyperlinkEditor; }

    // Edit commands (beep where nothing can be done).
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void duplicate();
    void selectAll();
    // The keyboard's way to a graphic: selects the one after (or before) the last selected, in the
    // order of the trees, round again at the end; false when there is none.
    bool selectNextGraphic(bool forward);
    // A graphic asked for without a drop (a palette tile from the keyboard): centred in the container a
    // paste would go to, else in the first page, and selected. Null (with a beep) without a page.
    ILGraphic *insertGraphic(ILGraphic::Ptr graphic);
    // The context menu of the selection, below its last graphic (the keyboard's context menu).
    void showContextMenuForSelection();

    // The context menu of the graphics; the caller owns it.
    QMenu *menuForGraphics(const std::vector<ILGraphic *> &graphics);

    // The placeholder whose token is drawn under `point` (on the page or in a table's rows), whose
    // whole title the canvas shows as the tooltip there; null if none.
    std::shared_ptr<ILPlaceholder> placeholderAtPoint(const QPointF &point);

    // The rectangles painted since the last call (what a change costs).
    QList<QRectF> takeInvalidatedRects();

signals:
    // The selection or the graphics may have changed (a gesture ended, a key, a command, a drop, undo).
    void didChange();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startTracking(QMouseEvent *event);
    // Ctrl+Tab and Ctrl+Shift+Tab: the focus goes to the next (previous) widget that takes it by Tab.
    void leaveByKeyboard(bool forward);
    void execMenuForSelection(const QPoint &globalPosition);
    void scrollToGraphic(const ILGraphic &graphic);
    void observeRoots();
    void updateCursor(const QPointF &point);
    void invalidate(const QRectF &rect);
    void undoManagerDidChangeTree();
    void bindEditor(QTextEdit &editor, ILGraphic &graphic);
    void fitEditorToText();
    ILGraphic *dropContainerAt(const QPointF &point, bool offersFiles) const;

    ILCanvasModel m_model;
    ILCanvasMouseTracking m_tracking;
    ILCanvasDelegate *m_delegate = nullptr;
    GraphicFactory m_graphicFactory;
    std::vector<NotificationCenter::Observation> m_rootObservations;
    QPointer<UndoManager> m_undoManager;
    std::vector<QMetaObject::Connection> m_undoConnections;
    std::vector<ILGraphic *> m_selectionAtPress;
    ILGraphic::Ptr m_editingGraphic;
    QPointer<QTextEdit> m_preparedEditor;
    QTextEdit *m_ownEditor = nullptr;
    QMetaObject::Connection m_editorConnection;
    QMetaObject::Connection m_editorSizeConnection;
    ILGraphic::Ptr m_editingHyperlinkGraphic;
    QPointer<QTextEdit> m_hyperlinkEditor;
    const ILGraphic *m_dropTarget = nullptr;
    QList<QRectF> m_invalidated;
    ILCanvasTextDrawer m_textDrawer;
    // What the painter draws the graphics on, kept between paints.
    QImage m_bitmap;
    struct Accessory
    {
        std::weak_ptr<ILGraphic> graphic;
        const ILGraphic *key;
        QPointer<QWidget> view;
        int xPosition;
        int yPosition;
    };
    std::vector<Accessory> m_accessories;
};
