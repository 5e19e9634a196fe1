// The mouse gestures of the canvas, from press to release: a handle drag, a click that changes the
// selection, a move of the selected graphics with magnetic snapping, or a rubber band that selects
// (or, with Alt, deselects) what it covers. A double click is left to the caller. Each gesture is one
// undo step. Shift extends or trims the selection and never starts a handle drag. Owned by the canvas
// widget; main thread only.
#pragma once

#include "LayoutDesigner/Canvas/ILCanvasModel.h"
#include "LayoutDesigner/Canvas/ILMagneticSnapping.h"
#include "LayoutDesigner/Canvas/ILResizeHandles.h"
#include "LayoutDesigner/Canvas/ILUndoGesture.h"

#include <memory>
#include <optional>

class ILCanvasMouseTracking
{
public:
    enum class Gesture { None, HandleDrag, Move, RubberBand };

    explicit ILCanvasMouseTracking(ILCanvasModel &model);
    ~ILCanvasMouseTracking();

    void mousePressed(const QPointF &point, Qt::KeyboardModifiers modifiers);
    void mouseDragged(const QPointF &point);
    // The release's own position resizes in a handle drag and moves nothing in a move.
    void mouseReleased(const QPointF &point);
    // Ends a running gesture where it stands (the widget lost the mouse).
    void cancel();

    Gesture gesture() const { return m_gesture; }
    bool isBoundsLiveManipulating() const { return m_gesture == Gesture::HandleDrag || m_gesture == Gesture::Move; }
    // The band while a rubber band runs, else empty.
    const QRectF &rubberBand() const { return m_rubberBand; }
    // The snapping guides while a move runs; a coordinate of 0 is no guide.
    QPointF alignmentPoint() const { return m_move ? m_move->alignmentPoint() : QPointF(); }

private:
    void startRubberBand(const QPointF &point, Qt::KeyboardModifiers modifiers);
    void trackRubberBand(const QPointF &point);
    void invalidateGuides(const QPointF &alignmentPoint) const;
    void finish();

    ILCanvasModel &m_model;
    Gesture m_gesture = Gesture::None;
    std::unique_ptr<ILUndoGesture> m_undoGesture;
    std::optional<ILHandleDrag> m_handleDrag;
    std::optional<ILMoveTracker> m_move;
    QPointF m_start;
    bool m_deselecting = false;
    QRectF m_rubberBand;
};
