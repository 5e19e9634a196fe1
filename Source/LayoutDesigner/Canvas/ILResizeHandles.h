// The eight handles on the frame of a selected graphic, numbered 0 to 7 from top left to bottom right,
// and resizing by them: a drag that carries an edge across the opposite edge mirrors the rectangle and
// goes on with the opposite handle, so a graphic never gets a zero or negative size. Stateless apart
// from ILHandleDrag, which one drag owns. Main thread only.
#pragma once

#include <QPointF>
#include <QRectF>
#include <qnamespace.h>

class ILGraphic;

// Each part is 0 (left or top), 1 (middle) or 2 (right or bottom).
struct ILHandlePosition
{
    unsigned horizontal = 0;
    unsigned vertical = 0;
    bool operator==(const ILHandlePosition &) const = default;
};

namespace ILResizeHandles {

constexpr int kHandleCount = 8;
constexpr double kHandleHalfSize = 2.5;

ILHandlePosition positionForIndex(int index);
// The 5-point square of a handle, centred on its point of the graphic's canvas rectangle.
QRectF handleRectForGraphic(ILHandlePosition position, const QRectF &graphicRect);
// The lowest offered handle (bit i of `handleMask` set) under the point, or -1.
int handleIndexAtPoint(int handleMask, const QPointF &point, const QRectF &graphicRect);
// Changes `rect` by the delta moved at the handle and answers the handle to go on with (the mirrored
// one when the rectangle turned over; an edge landing exactly on the opposite one leaves 1 point).
ILHandlePosition resizeRectByHandle(ILHandlePosition position, QRectF &rect, double dx, double dy);
// The desktop's resize cursor for a handle; the arrow for an index outside 0 to 7.
Qt::CursorShape handleCursorForIndex(int index);

} // namespace ILResizeHandles

// One drag of one handle: each mouse position resizes the graphic by the movement since the last one,
// through setBounds (so the layout engine's size limits and undo apply).
class ILHandleDrag
{
public:
    ILHandleDrag(ILGraphic &graphic, int handleIndex, const QPointF &start);
    void dragTo(const QPointF &point);
    ILGraphic &graphic() const { return m_graphic; }
    ILHandlePosition position() const { return m_position; }

private:
    ILGraphic &m_graphic;
    ILHandlePosition m_position;
    QPointF m_last;
};
