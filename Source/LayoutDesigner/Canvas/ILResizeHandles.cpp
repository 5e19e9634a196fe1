/*
 * Maps handle indices to positions on a rectangle and resizes rectangles as a handle is dragged.
 * resizeAxis handles each axis on its own and returns the part to keep using. ILHandleDrag stores
 * that part between mouse positions, so a drag that flipped the rectangle continues with the
 * mirrored handle.
 */
#include "LayoutDesigner/Canvas/ILResizeHandles.h"

#include "Layout/Graphics/ILGraphic.h"

namespace ILResizeHandles {

namespace {

// One axis of the resize rule: returns the part to go on with.
unsigned resizeAxis(unsigned part, double &origin, double &length, double delta)
{
    // Part 0 moves the origin along with the edge; part 1 leaves the axis alone.
    if (part == 0) {
        length -= delta;
        origin += delta;
    } else if (part == 2) {
        length += delta;
    }
    // A zero length becomes -1 so that the flip below leaves 1 point: a left edge at 0 with width
    // 10, moved by 10, ends at x 9 with width 1 on the right part.
    if (length == 0)
        length = -1;
    if (length < 0) {
        // Mirrors the rectangle: a right edge with x 0 and width 10, moved by -12, gives part 0, x
        // -2 and width 2.
        part = 2 - part;
        origin += length;
        length = -length;
    }
    return part;
}

double partCoordinate(unsigned part, double minimum, double length)
{
    return minimum + length * 0.5 * part;
}

} // namespace

ILHandlePosition positionForIndex(int index)
{
    static constexpr ILHandlePosition kPositions[kHandleCount] = {
        { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 },
    };
    // An index out of range falls back to the middle, which resizeRectByHandle leaves unchanged.
    return index >= 0 && index < kHandleCount ? kPositions[index] : ILHandlePosition { 1, 1 };
}

QRectF handleRectForGraphic(ILHandlePosition position, const QRectF &graphicRect)
{
    const double x = partCoordinate(position.horizontal, graphicRect.x(), graphicRect.width());
    const double y = partCoordinate(position.vertical, graphicRect.y(), graphicRect.height());
    return { x - kHandleHalfSize, y - kHandleHalfSize, 2 * kHandleHalfSize, 2 * kHandleHalfSize };
}

int handleIndexAtPoint(int handleMask, const QPointF &point, const QRectF &graphicRect)
{
    for (int i = 0; i < kHandleCount; ++i) {
        // On a small graphic the handles overlap, and the lowest index wins.
        if ((handleMask & (1 << i)) && handleRectForGraphic(positionForIndex(i), graphicRect).contains(point))
            return i;
    }
    return -1;
}

ILHandlePosition resizeRectByHandle(ILHandlePosition position, QRectF &rect, double dx, double dy)
{
    double x = rect.x(), y = rect.y(), width = rect.width(), height = rect.height();
    position.horizontal = resizeAxis(position.horizontal, x, width, dx);
    position.vertical = resizeAxis(position.vertical, y, height, dy);
    rect = QRectF(x, y, width, height);
    return position;
}

Qt::CursorShape handleCursorForIndex(int index)
{
    static constexpr Qt::CursorShape kCursors[kHandleCount] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor,
    };
    return index >= 0 && index < kHandleCount ? kCursors[index] : Qt::ArrowCursor;
}

} // namespace ILResizeHandles

ILHandleDrag::ILHandleDrag(ILGraphic &graphic, int handleIndex, const QPointF &start)
    : m_graphic(graphic)
    , m_position(ILResizeHandles::positionForIndex(handleIndex))
    , m_last(start)
{ }

void ILHandleDrag::dragTo(const QPointF &point)
{
    const QPointF delta = point - m_last;
    QRectF bounds = m_graphic.bounds();
    // Keeping the returned position makes the next delta act on the mirrored handle.
    m_position = ILResizeHandles::resizeRectByHandle(m_position, bounds, delta.x(), delta.y());
    m_graphic.setBounds(bounds);
    m_last = point;
}
