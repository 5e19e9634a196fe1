/*
 * Lays the root graphics out as a vertical stack on the canvas and converts between canvas
 * coordinates and the coordinates of any graphic below a root. Every conversion finds the
 * graphic's root and then adds or subtracts that root's offset. offsetForRootGraphic derives that
 * offset by starting from contentOffset and summing the heights and gaps of the roots listed
 * before it. The horizontal position depends on m_frameWidth and on the widest root, so both
 * setFrameWidth and setGraphics shift every root. Index paths are resolved against the current
 * order of m_graphics.
 */
#include "LayoutDesigner/Canvas/ILCanvasGeometry.h"

#include <algorithm>
#include <cmath>

bool ILCanvasGeometry::isRoot(const ILGraphic *graphic) const
{
    return rootIndex(graphic) >= 0;
}

// Compares pointers, so only a root itself matches and a descendant of a root does not; the result
// is -1 when nothing matches.
int ILCanvasGeometry::rootIndex(const ILGraphic *graphic) const
{
    for (size_t i = 0; i < m_graphics.size(); ++i) {
        if (m_graphics[i].get() == graphic)
            return int(i);
    }
    return -1;
}

double ILCanvasGeometry::maxWidth() const
{
    // Starting at 0 makes an empty canvas 0 wide.
    double width = 0;
    for (const ILGraphic::Ptr &root : m_graphics)
        width = std::max(width, root->width());
    return width;
}

QPointF ILCanvasGeometry::contentOffset() const
{
    // Centres the widest root in the frame. For example, a frame 800 wide and a widest root 600
    // wide give (100, 30). A frame narrower than the widest root gives a negative x.
    return { (m_frameWidth - maxWidth()) * 0.5, kTopMargin };
}

QPointF ILCanvasGeometry::offsetForRootGraphic(const ILGraphic *root) const
{
    QPointF offset = contentOffset();
    // Take roots 500 and 400 high. Root 0 starts at y 30 and root 1 at 30 + 500 + 30 = 560. A
    // graphic that is not a root runs the loop to its end and lands one gap below the last root.
    for (const ILGraphic::Ptr &candidate : m_graphics) {
        if (candidate.get() == root)
            break;
        offset.ry() += candidate->height() + kRootGap;
    }
    return offset;
}

QSizeF ILCanvasGeometry::minimumSizeForDecoration() const
{
    // With no roots, only the two margins remain: 0 wide and 100 high.
    if (m_graphics.empty())
        return { maxWidth(), kTopMargin + kBottomMargin };
    const ILGraphic *last = m_graphics.back().get();
    // With the roots above, the height is 560 + 400 + 70 = 1030. The width is the widest root
    // alone, with no side margins.
    return { maxWidth(), offsetForRootGraphic(last).y() + last->height() + kBottomMargin };
}

QRectF ILCanvasGeometry::contentBounds() const
{
    return { contentOffset(), minimumSizeForDecoration() };
}

QSizeF ILCanvasGeometry::frameSizeForViewport(const QSizeF &viewportSize) const
{
    const QSizeF minimum = minimumSizeForDecoration();
    return { std::max(minimum.width(), viewportSize.width()), std::max(minimum.height(), viewportSize.height()) };
}

QRectF ILCanvasGeometry::rectForGraphic(const ILGraphic &graphic) const
{
    // root() is not const, hence the cast. The graphic's bounds are taken in its parent's
    // coordinates, brought into the root's coordinates, and then shifted by that root's place on
    // the canvas.
    ILGraphic *root = const_cast<ILGraphic &>(graphic).root();
    return root->convertRectFromGraphic(graphic.bounds(), graphic.parent()).translated(offsetForRootGraphic(root));
}

QRectF ILCanvasGeometry::unionBoundsForGraphics(const std::vector<ILGraphic *> &graphics) const
{
    QRectF united;
    for (const ILGraphic *graphic : graphics) {
        const QRectF rect = rectForGraphic(*graphic);
        // The first non-empty rectangle is taken as it is, rather than united with the empty start
        // value. An empty list gives a null rectangle.
        united = united.isEmpty() ? rect : united.united(rect);
    }
    return united;
}

QPointF ILCanvasGeometry::convertPointToGraphic(const QPointF &point, const ILGraphic &graphic) const
{
    ILGraphic *root = const_cast<ILGraphic &>(graphic).root();
    // Subtracting the root's offset first turns canvas coordinates into root coordinates, which
    // the root then carries down to the graphic.
    return root->convertPointToGraphic(point - offsetForRootGraphic(root), &graphic);
}

QPointF ILCanvasGeometry::convertPointFromGraphic(const QPointF &point, const ILGraphic &graphic) const
{
    ILGraphic *root = const_cast<ILGraphic &>(graphic).root();
    // This is the reverse of convertPointToGraphic: up from the graphic to its root, then out onto
    // the canvas.
    return root->convertPointFromGraphic(point, &graphic) + offsetForRootGraphic(root);
}

QRectF ILCanvasGeometry::convertRectToGraphic(const QRectF &rect, const ILGraphic &graphic) const
{
    ILGraphic *root = const_cast<ILGraphic &>(graphic).root();
    return root->convertRectToGraphic(rect.translated(-offsetForRootGraphic(root)), &graphic);
}

QRectF ILCanvasGeometry::convertRectFromGraphic(const QRectF &rect, const ILGraphic &graphic) const
{
    ILGraphic *root = const_cast<ILGraphic &>(graphic).root();
    return root->convertRectFromGraphic(rect, &graphic).translated(offsetForRootGraphic(root));
}

ILGraphic *ILCanvasGeometry::graphicAtPoint(const QPointF &point) const
{
    for (const ILGraphic::Ptr &root : m_graphics) {
        // The point is moved into each root's own coordinates in turn, and the first root that
        // reports a hit decides the result.
        if (ILGraphic *found = root->graphicAtPoint(point - offsetForRootGraphic(root.get())))
            return found;
    }
    return nullptr;
}

std::vector<ILGraphic *> ILCanvasGeometry::graphicsIntersectingRect(const QRectF &rect) const
{
    std::vector<ILGraphic *> graphics;
    for (const ILGraphic::Ptr &root : m_graphics)
        root->getGraphicsIntersectingRect(graphics, rect.translated(-offsetForRootGraphic(root.get())));
    return graphics;
}

ILIndexPath ILCanvasGeometry::indexPathForGraphic(const ILGraphic *graphic) const
{
    if (!graphic)
        return {};
    // Builds the path from the top down through recursion. For example, the third child of the
    // second child of root 1 gives [1, 1, 2]. If any ancestor is not found in its parent, or the
    // topmost ancestor is not a root, the whole path comes back empty.
    if (const ILGraphic *parent = graphic->parent()) {
        ILIndexPath path = indexPathForGraphic(parent);
        const int index = parent->indexOfGraphic(graphic);
        if (path.isEmpty() || index < 0)
            return {};
        path.append(index);
        return path;
    }
    const int index = rootIndex(graphic);
    return index < 0 ? ILIndexPath() : ILIndexPath { index };
}

ILGraphic *ILCanvasGeometry::graphicAtIndexPath(const ILIndexPath &path) const
{
    // The first index selects a root; it is checked against the number of roots.
    if (path.isEmpty() || path.first() < 0 || size_t(path.first()) >= m_graphics.size())
        return nullptr;
    ILGraphic *graphic = m_graphics[size_t(path.first())].get();
    for (qsizetype i = 1; i < path.size(); ++i) {
        const int index = path[i];
        // Each later index is checked against the children of the graphic reached so far, so a
        // path that has gone stale yields null instead of indexing out of range.
        if (index < 0 || size_t(index) >= graphic->graphics().size())
            return nullptr;
        graphic = graphic->graphics()[size_t(index)].get();
    }
    return graphic;
}

QPointF ILCanvasGeometry::accessoryOrigin(const QRectF &rect, const QSizeF &size, int xPosition, int yPosition)
{
    // Aligned to the pixel grid as the graphic's frame is drawn, so the view sits on whole pixels.
    const QRectF r(std::round(rect.x()), std::round(rect.y()), std::round(rect.width()), std::round(rect.height()));
    // Only the bits tested here matter; the x flags read the left-side bit and the y flags read
    // the top-side bit.
    const bool outsideX = xPosition & kAccessoryOutside, leftSide = xPosition & kAccessoryLeftSide;
    const bool outsideY = yPosition & kAccessoryOutside, topSide = yPosition & kAccessoryTopSide;
    // Outside places the view 2 points clear of the edge; inside places it flush with the edge.
    // Take a rect rounded to (10, 21, 100, 50) and a view 16 wide. Outside-left gives 10 - 16 - 2
    // = -8, outside-right gives 112, inside-left gives 10, and inside-right gives 110 - 16 = 94.
    const double x = outsideX ? (leftSide ? r.left() - size.width() - 2 : r.right() + 2)
                              : (leftSide ? r.left() : r.right() - size.width());
    // The inside-top case sits 2 points above the top edge rather than flush with it. For example,
    // a top of 21 gives 19.
    const double y = outsideY ? (topSide ? r.top() - size.height() - 2 : r.bottom() + 2)
                              : (topSide ? r.top() - 2 : r.bottom() - size.height());
    return { x, y };
}
