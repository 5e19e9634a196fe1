/*
 * Carries out the canvas commands on the graphics held by the geometry and the selection, and
 * reports what needs repainting through the View callbacks, either of which may be left unset. The
 * selection is built on the geometry and repaints through invalidateGraphic, so selection changes
 * and commands reach the view by the same path. Commands that remove or reorder graphics end in
 * structureDidChange, which rebuilds the selection and then repaints everything. Moves, alignment
 * and text changes request no repaint here.
 */
#include "LayoutDesigner/Canvas/ILCanvasModel.h"

#include "Layout/Geometry/ILAlignment.h"
#include "Platform/Undo/UndoManager.h"

ILCanvasModel::ILCanvasModel()
    : m_selection(m_geometry)
{
    // Captures this; copying is deleted, so the capture cannot end up pointing at a different
    // model.
    m_selection.setInvalidateGraphic([this](const ILGraphic &graphic) { invalidateGraphic(graphic); });
}

void ILCanvasModel::setGraphics(std::vector<ILGraphic::Ptr> graphics)
{
    // The selection is cleared first so that it holds nothing from the old content once the new
    // graphics are installed.
    m_selection.clearSelection();
    m_geometry.setGraphics(std::move(graphics));
    m_clipboard.reset();
    invalidateAll();
}

void ILCanvasModel::invalidateRect(const QRectF &rect) const
{
    // A null rectangle requests nothing. Any other rectangle grows by 4.5 on every side; for
    // example, (10, 10, 20, 20) becomes (5.5, 5.5, 29, 29).
    if (m_view.invalidateRect && !rect.isNull())
        m_view.invalidateRect(rect.adjusted(-kInvalidationMargin, -kInvalidationMargin, kInvalidationMargin,
                                            kInvalidationMargin));
}

void ILCanvasModel::invalidateGraphic(const ILGraphic &graphic) const
{
    // A graphic whose root is not one of the canvas roots (a graphic that has been removed, for
    // example) is not repainted, because rectForGraphic would otherwise place it below the last
    // root.
    if (!m_geometry.isRoot(const_cast<ILGraphic &>(graphic).root()))
        return;
    invalidateRect(m_geometry.rectForGraphic(graphic));
}

void ILCanvasModel::invalidateAll() const
{
    if (m_view.invalidateAll)
        m_view.invalidateAll();
}

void ILCanvasModel::structureDidChange()
{
    m_selection.rebuild();
    invalidateAll();
}

bool ILCanvasModel::keyPressed(int key, Qt::KeyboardModifiers modifiers, QMimeData &pasteboard)
{
    // Alt chooses the 5-point step for the arrow keys.
    const double step = modifiers & Qt::AltModifier ? kLargeArrowStep : kArrowStep;
    switch (key) {
    case Qt::Key_D:
        // D without Control is reported as unhandled, so the caller can handle it.
        if (!(modifiers & Qt::ControlModifier))
            return false;
        duplicate(pasteboard);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelectedGraphics();
        return true;
    case Qt::Key_Up:
        moveSelectedGraphicsBy(0, -step);
        return true;
    case Qt::Key_Down:
        moveSelectedGraphicsBy(0, step);
        return true;
    case Qt::Key_Left:
        moveSelectedGraphicsBy(-step, 0);
        return true;
    case Qt::Key_Right:
        moveSelectedGraphicsBy(step, 0);
        return true;
    default:
        return false;
    }
}

void ILCanvasModel::moveSelectedGraphicsBy(double dx, double dy)
{
    // Locked graphics are skipped without any signal to the caller.
    for (ILGraphic *graphic : m_selection.selectedTopGraphics()) {
        if (!graphic->isLocked())
            graphic->moveGraphicBy(dx, dy);
    }
}

void ILCanvasModel::deleteSelectedGraphics()
{
    for (ILGraphic *graphic : m_selection.selectedTopGraphics()) {
        if (!graphic->isLocked())
            graphic->removeFromParent();
    }
    // Runs even when every selected graphic was locked and nothing was removed.
    structureDidChange();
}

bool ILCanvasModel::copy(QMimeData &pasteboard)
{
    return m_clipboard.copy(m_selection.selectedTopGraphics(), pasteboard);
}

bool ILCanvasModel::cut(QMimeData &pasteboard)
{
    // The selection is deleted only after it has been copied.
    if (!copy(pasteboard))
        return false;
    deleteSelectedGraphics();
    return true;
}

bool ILCanvasModel::paste(const QMimeData &pasteboard, const ILCanvasClipboard::ShouldPaste &shouldPaste,
                          const DidPaste &didPaste)
{
    // The clipboard derives the container from the last selected graphic. If there is no
    // container, nothing is pasted and the command fails.
    ILGraphic *container = m_clipboard.pasteTarget(m_selection.lastSelectedGraphic());
    if (!container)
        return false;
    const std::vector<ILGraphic::Ptr> added = m_clipboard.paste(pasteboard, *container, shouldPaste);
    std::vector<ILGraphic *> pasted;
    for (const ILGraphic::Ptr &graphic : added) {
        // The callback sees each added graphic before the selection changes.
        if (didPaste)
            didPaste(*graphic, *container);
        pasted.push_back(graphic.get());
    }
    // The selection is rebuilt before the new graphics are selected, so it knows them. Pasting
    // nothing still returns true, because a container was found.
    if (!pasted.empty()) {
        m_selection.rebuild();
        m_selection.selectGraphics(pasted, ILCanvasSelection::Mode::Replace);
        invalidateGraphic(*container);
    }
    return true;
}

bool ILCanvasModel::duplicate(QMimeData &pasteboard, const ILCanvasClipboard::ShouldPaste &shouldPaste,
                              const DidPaste &didPaste)
{
    // Paste runs only if copy succeeded. The pasteboard passed in is overwritten with the copied
    // graphics.
    return copy(pasteboard) && paste(pasteboard, shouldPaste, didPaste);
}

void ILCanvasModel::reorderSelectedGraphics(void (ILGraphic::*reorder)())
{
    // Called through a member pointer, once per graphic in selection order. Unlike move and
    // delete, locked graphics are reordered too.
    for (ILGraphic *graphic : m_selection.selectedTopGraphics())
        (graphic->*reorder)();
    structureDidChange();
}

void ILCanvasModel::sendSelectedGraphicsBackward()
{
    reorderSelectedGraphics(&ILGraphic::sendBackward);
}

void ILCanvasModel::bringSelectedGraphicsForward()
{
    reorderSelectedGraphics(&ILGraphic::bringForward);
}

void ILCanvasModel::sendSelectedGraphicsToBack()
{
    reorderSelectedGraphics(&ILGraphic::sendToBack);
}

void ILCanvasModel::bringSelectedGraphicsToFront()
{
    reorderSelectedGraphics(&ILGraphic::bringToFront);
}

void ILCanvasModel::alignSelectedGraphics(Edge edge)
{
    std::unique_ptr<ILAlignment> alignment;
    switch (edge) {
    case Edge::Left:
        alignment = ILAlignment::leftAlignment();
        break;
    case Edge::Right:
        alignment = ILAlignment::rightAlignment();
        break;
    case Edge::Top:
        alignment = ILAlignment::topAlignment();
        break;
    case Edge::Bottom:
        alignment = ILAlignment::bottomAlignment();
        break;
    }
    // Applies to the selected top graphics only.
    alignment->alignGraphics(m_selection.selectedTopGraphics());
}

void ILCanvasModel::setTextAlignment(int alignment)
{
    // Uses every selected graphic, so the children of selected parents change as well.
    for (const ILGraphic::Ptr &graphic : m_selection.selectedGraphics())
        graphic->setTextAlignment(alignment);
}

void ILCanvasModel::changeFont(const std::function<QFont(const QFont &)> &convert)
{
    for (const ILGraphic::Ptr &graphic : m_selection.selectedGraphics())
        graphic->setFont(convert(graphic->font()));
}

void ILCanvasModel::setTextColor(const QColor &colour)
{
    for (const ILGraphic::Ptr &graphic : m_selection.selectedGraphics())
        graphic->setTextColor(colour);
}
