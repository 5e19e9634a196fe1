/*
 * Drives one mouse gesture at a time over the canvas model. A press chooses the gesture and sets
 * up its tracker, drags feed points to that tracker, and release or cancel tears it down through
 * finish. An ILUndoGesture is created on each press and destroyed last in finish, so its lifetime
 * spans everything changed between press and release. The rubber band and the snapping guides are
 * repainted through the model's invalidateRect, covering both their old and new positions.
 */
#include "LayoutDesigner/Canvas/ILCanvasMouseTracking.h"

ILCanvasMouseTracking::ILCanvasMouseTracking(ILCanvasModel &model)
    : m_model(model)
{ }

ILCanvasMouseTracking::~ILCanvasMouseTracking() = default;

void ILCanvasMouseTracking::mousePressed(const QPointF &point, Qt::KeyboardModifiers modifiers)
{
    // A press that arrives while a gesture is still open ends that gesture first.
    cancel();
    m_undoGesture = std::make_unique<ILUndoGesture>(m_model.undoManager());
    const bool shift = modifiers & Qt::ShiftModifier;
    ILCanvasSelection &selection = m_model.selection();
    const ILCanvasGeometry &geometry = m_model.geometry();

    // Handles are tested before graphics, over the unlocked selected graphics in selection order;
    // the first handle hit wins, even over the graphic beneath it.
    if (!shift) {
        for (const ILGraphic::Ptr &graphic : selection.selectedGraphics()) {
            if (graphic->isLocked())
                continue;
            const int handle =
                ILResizeHandles::handleIndexAtPoint(graphic->handleMasks(), point, geometry.rectForGraphic(*graphic));
            if (handle >= 0) {
                m_handleDrag.emplace(*graphic, handle, point);
                m_gesture = Gesture::HandleDrag;
                return;
            }
        }
    }

    ILGraphic *hit = geometry.graphicAtPoint(point);
    // Empty space or a locked graphic starts a rubber band instead of a move.
    if (!hit || hit->isLocked()) {
        startRubberBand(point, modifiers);
        return;
    }
    // A plain click on a graphic that is already selected keeps the selection, so the whole
    // selection moves. A Shift-click on a selected graphic removes it and ends the gesture with no
    // move.
    if (!selection.isGraphicSelected(hit)) {
        selection.selectGraphics({ hit }, shift ? ILCanvasSelection::Mode::Extend : ILCanvasSelection::Mode::Replace);
    } else if (shift) {
        selection.deselectGraphics({ hit });
        finish();
        return;
    }
    // The tracker is given the top graphics selected at the moment of the press.
    m_move.emplace(geometry, selection.selectedTopGraphics(), point);
    m_gesture = Gesture::Move;
}

void ILCanvasMouseTracking::startRubberBand(const QPointF &point, Qt::KeyboardModifiers modifiers)
{
    ILCanvasSelection &selection = m_model.selection();
    // Without Shift, the selection starts over. A locked graphic under the point becomes the only
    // selected graphic, since it can be selected but not moved; otherwise the selection is
    // cleared.
    if (!(modifiers & Qt::ShiftModifier)) {
        ILGraphic *hit = m_model.geometry().graphicAtPoint(point);
        if (hit && hit->isLocked())
            selection.selectGraphics({ hit }, ILCanvasSelection::Mode::Replace);
        else
            selection.clearSelection();
    }
    m_deselecting = modifiers & Qt::AltModifier;
    m_start = point;
    m_rubberBand = QRectF();
    m_gesture = Gesture::RubberBand;
}

void ILCanvasMouseTracking::trackRubberBand(const QPointF &point)
{
    const QRectF band = QRectF(m_start, point).normalized();
    // A band that is unchanged or empty does nothing, so a drag along a single line selects
    // nothing.
    if (band == m_rubberBand || band.isEmpty())
        return;
    // The old band is repainted before the new one is stored, and the new one is repainted
    // afterwards.
    m_model.invalidateRect(m_rubberBand);
    m_rubberBand = band;
    const std::vector<ILGraphic *> covered = m_model.geometry().graphicsIntersectingRect(band);
    if (m_deselecting)
        m_model.selection().deselectGraphics(covered);
    else
        m_model.selection().selectGraphics(covered, ILCanvasSelection::Mode::Replace);
    m_model.invalidateRect(m_rubberBand);
}

void ILCanvasMouseTracking::mouseDragged(const QPointF &point)
{
    switch (m_gesture) {
    case Gesture::HandleDrag:
        m_handleDrag->dragTo(point);
        break;
    case Gesture::Move: {
        // The guides are read before tracking, so that the old lines can be repainted if the
        // guides change.
        const QPointF guidesBefore = m_move->alignmentPoint();
        if (m_move->trackTo(point).guidesChanged) {
            invalidateGuides(guidesBefore);
            invalidateGuides(m_move->alignmentPoint());
        }
        break;
    }
    case Gesture::RubberBand:
        trackRubberBand(point);
        break;
    case Gesture::None:
        break;
    }
}

void ILCanvasMouseTracking::mouseReleased(const QPointF &point)
{
    // In a move, the release position is ignored.
    if (m_gesture == Gesture::HandleDrag)
        m_handleDrag->dragTo(point);
    else if (m_gesture == Gesture::RubberBand)
        trackRubberBand(point);
    finish();
}

void ILCanvasMouseTracking::invalidateGuides(const QPointF &alignmentPoint) const
{
    // A guide crosses the whole canvas; only its line is painted anew, not the canvas.
    constexpr double kAcrossTheCanvas = 1'000'000;
    // A coordinate of 0 means no guide. The line's rectangle has zero width but is not null, so
    // invalidateRect does not drop it and repaints a 9-point-wide strip.
    if (alignmentPoint.x() > 0)
        m_model.invalidateRect(QRectF(alignmentPoint.x(), 0, 0, kAcrossTheCanvas));
    if (alignmentPoint.y() > 0)
        m_model.invalidateRect(QRectF(0, alignmentPoint.y(), kAcrossTheCanvas, 0));
}

void ILCanvasMouseTracking::cancel()
{
    if (m_undoGesture)
        finish();
}

void ILCanvasMouseTracking::finish()
{
    // The last band and the guides are repainted before the state is cleared; otherwise they would
    // stay on screen.
    if (m_gesture == Gesture::RubberBand)
        m_model.invalidateRect(m_rubberBand);
    if (m_gesture == Gesture::Move)
        invalidateGuides(m_move->alignmentPoint());
    m_rubberBand = QRectF();
    m_move.reset();
    m_handleDrag.reset();
    m_gesture = Gesture::None;
    // The undo gesture ends last, after the trackers are gone.
    m_undoGesture.reset();
}
