// The state and the editing commands of the canvas, apart from any widget: the root graphics and their
// geometry, the selection, the clipboard, and the commands of the keyboard, the Edit menu and the
// arrange menu. Each command that changes the tree rebuilds the selection, and the owner calls
// structureDidChange() after undo and redo. What must be painted again is told to the view through
// two callbacks. Owned by the canvas widget (or a test); main thread only.
#pragma once

#include "LayoutDesigner/Canvas/ILCanvasClipboard.h"
#include "LayoutDesigner/Canvas/ILCanvasGeometry.h"
#include "LayoutDesigner/Canvas/ILCanvasSelection.h"
#include "Platform/Undo/UndoManager.h"

#include <QPointer>

#include <functional>

class QMimeData;

class ILCanvasModel
{
public:
    // Changes repaint the graphic's rectangle grown by this (2 points plus a handle's half-size), so
    // selection frames and handles go with it.
    static constexpr double kInvalidationMargin = 4.5;
    static constexpr double kArrowStep = 1;
    static constexpr double kLargeArrowStep = 5;

    struct View
    {
        std::function<void(const QRectF &rect)> invalidateRect;
        std::function<void()> invalidateAll;
    };

    ILCanvasModel();
    ILCanvasModel(const ILCanvasModel &) = delete;
    ILCanvasModel &operator=(const ILCanvasModel &) = delete;

    void setView(View view) { m_view = std::move(view); }
    const ILCanvasGeometry &geometry() const { return m_geometry; }
    ILCanvasGeometry &geometry() { return m_geometry; }
    const ILCanvasSelection &selection() const { return m_selection; }
    ILCanvasSelection &selection() { return m_selection; }
    ILCanvasClipboard &clipboard() { return m_clipboard; }

    // New content: the selection is cleared and pastes count from the copied coordinates again.
    void setGraphics(std::vector<ILGraphic::Ptr> graphics);
    UndoManager *undoManager() const { return m_undoManager; }
    void setUndoManager(UndoManager *undoManager) { m_undoManager = undoManager; }

    void invalidateRect(const QRectF &rect) const;
    void invalidateGraphic(const ILGraphic &graphic) const;
    void invalidateAll() const;
    // After undo, redo or any change of the tree made elsewhere: the selection follows the tree.
    void structureDidChange();

    // Keyboard: Ctrl+D duplicates; Delete and Backspace delete; the arrows move by 1 point, by 5 with
    // Alt. Answers whether the key was one of these.
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers, QMimeData &pasteboard);

    // Moves the selected top graphics that are not locked.
    void moveSelectedGraphicsBy(double dx, double dy);
    // Removes the selected top graphics that are not locked; they leave the selection.
    void deleteSelectedGraphics();

    // Edit commands; false where the desktop beeps (nothing to copy, nowhere to paste).
    bool copy(QMimeData &pasteboard);
    bool cut(QMimeData &pasteboard);
    using DidPaste = std::function<void(ILGraphic &graphic, ILGraphic &container)>;
    bool paste(const QMimeData &pasteboard, const ILCanvasClipboard::ShouldPaste &shouldPaste = {},
               const DidPaste &didPaste = {});
    bool duplicate(QMimeData &pasteboard, const ILCanvasClipboard::ShouldPaste &shouldPaste = {},
                   const DidPaste &didPaste = {});

    // Arrange: the selected top graphics, in selection order.
    void sendSelectedGraphicsBackward();
    void bringSelectedGraphicsForward();
    void sendSelectedGraphicsToBack();
    void bringSelectedGraphicsToFront();
    enum class Edge { Left, Right, Top, Bottom };
    void alignSelectedGraphics(Edge edge);

    // Text of every selected graphic (not only the top ones).
    void setTextAlignment(int alignment);
    void changeFont(const std::function<QFont(const QFont &)> &convert);
    void setTextColor(const QColor &colour);

private:
    void reorderSelectedGraphics(void (ILGraphic::*reorder)());

    ILCanvasGeometry m_geometry;
    ILCanvasSelection m_selection;
    ILCanvasClipboard m_clipboard;
    QPointer<UndoManager> m_undoManager;
    View m_view;
};
