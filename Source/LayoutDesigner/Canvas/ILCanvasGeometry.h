// Where the canvas puts its root graphics (the pages of a layout, or its rows page): stacked top to
// bottom, centred, with margins; and the conversions, hit tests and index paths that follow from it.
// Canvas coordinates are points with y growing downward, one canvas point one layout point. Owned by
// the canvas; main thread only.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// An index path addresses one graphic of the canvas's forest: the root's position, then the position
// among the children of each graphic on the way down.
using ILIndexPath = QList<int>;

class ILCanvasGeometry
{
public:
    static constexpr double kTopMargin = 30;
    static constexpr double kRootGap = 30;
    static constexpr double kBottomMargin = 70;

    const std::vector<ILGraphic::Ptr> &graphics() const { return m_graphics; }
    void setGraphics(std::vector<ILGraphic::Ptr> graphics) { m_graphics = std::move(graphics); }
    bool isRoot(const ILGraphic *graphic) const;
    // The width of the view the roots are centred in.
    double frameWidth() const { return m_frameWidth; }
    void setFrameWidth(double width) { m_frameWidth = width; }

    // Stacking -------------------------------------------------------------------------------------------
    double maxWidth() const;
    QPointF contentOffset() const;
    // Where a root's coordinates start on the canvas; for a graphic that is no root, below the last root.
    QPointF offsetForRootGraphic(const ILGraphic *root) const;
    QSizeF minimumSizeForDecoration() const;
    QRectF contentBounds() const;
    // The size the canvas takes in a scroll area whose viewport has `viewportSize`: per axis the larger
    // of that and the minimum size, so small layouts stay centred in a large window.
    QSizeF frameSizeForViewport(const QSizeF &viewportSize) const;

    // Conversions (canvas coordinates unless named) ------------------------------------------------------
    QRectF rectForGraphic(const ILGraphic &graphic) const;
    QRectF unionBoundsForGraphics(const std::vector<ILGraphic *> &graphics) const;
    QPointF convertPointToGraphic(const QPointF &point, const ILGraphic &graphic) const;
    QPointF convertPointFromGraphic(const QPointF &point, const ILGraphic &graphic) const;
    QRectF convertRectToGraphic(const QRectF &rect, const ILGraphic &graphic) const;
    QRectF convertRectFromGraphic(const QRectF &rect, const ILGraphic &graphic) const;

    // Hit tests ------------------------------------------------------------------------------------------
    // The topmost graphic under the point; roots are tried in order.
    ILGraphic *graphicAtPoint(const QPointF &point) const;
    // Every graphic whose bounds meet the rectangle, children before their parents.
    std::vector<ILGraphic *> graphicsIntersectingRect(const QRectF &rect) const;

    // Index paths ----------------------------------------------------------------------------------------
    // Empty for a graphic that does not hang below one of the roots.
    ILIndexPath indexPathForGraphic(const ILGraphic *graphic) const;
    // Null for an empty path or an index out of range.
    ILGraphic *graphicAtIndexPath(const ILIndexPath &path) const;

    // Accessory views ------------------------------------------------------------------------------------
    // Where a view beside a graphic goes, by two sets of flags of which only the low byte counts:
    // outside the graphic's rectangle or inside it, and on its left (x) or top (y) side or the other.
    static constexpr int kAccessoryOutside = 0x80;
    static constexpr int kAccessoryLeftSide = 0x02;
    static constexpr int kAccessoryTopSide = 0x08;
    // The origin of a view of `size` beside `rect` (canvas coordinates, aligned to whole pixels first).
    static QPointF accessoryOrigin(const QRectF &rect, const QSizeF &size, int xPosition, int yPosition);

private:
    int rootIndex(const ILGraphic *graphic) const;

    std::vector<ILGraphic::Ptr> m_graphics;
    double m_frameWidth = 0;
};
