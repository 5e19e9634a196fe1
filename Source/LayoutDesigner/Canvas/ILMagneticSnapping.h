// Magnetic snapping while graphics are moved: when the top-left corner of the moving group comes within
// 5 points of the left or top edge of another graphic on the canvas (whole points, cut toward zero, so
// 4.9 snaps and 5.0 does not), the group jumps onto that edge and a guide is drawn through it; it stays
// there until the mouse has travelled 10 points further on that axis. ILMoveTracker is one move gesture.
// Main thread only.
#pragma once

#include "LayoutDesigner/Canvas/ILCanvasGeometry.h"

#include <unordered_set>
#include <vector>

struct ILMagneticDistance
{
    // Per axis, from the group's edge to the nearest other edge (5 when none lies nearer).
    QPointF distance;
    // The x and y of the edges found, in canvas coordinates.
    QPointF guide;
};

namespace ILMagneticSnapping {

// A candidate is kept only within this many whole points.
constexpr int kSearchDistance = 5;
// The group snaps at this many whole points or fewer.
constexpr int kSnapDistance = 4;
// Held movement of more than this many whole points breaks the group free.
constexpr int kBreakFreeDistance = 9;

// Compares the group's left and top edges with those of every other graphic, roots and the moving
// graphics' ancestors included; among equal whole distances the one visited last wins.
ILMagneticDistance findMagneticDistanceForGraphics(const ILCanvasGeometry &geometry,
                                                   const std::vector<ILGraphic *> &moving);

} // namespace ILMagneticSnapping

class ILMoveTracker
{
public:
    ILMoveTracker(const ILCanvasGeometry &geometry, std::vector<ILGraphic *> moving, const QPointF &start);

    struct Step
    {
        // What the graphics were moved by.
        QPointF moved;
        // Whether the guides changed so the canvas must be painted again.
        bool guidesChanged = false;
    };
    // The mouse is at `point`: moves the graphics (through moveGraphicBy) as snapping allows.
    Step trackTo(const QPointF &point);
    // Where the guides are drawn; a coordinate of 0 is no guide.
    QPointF alignmentPoint() const { return m_alignmentPoint; }
    const std::vector<ILGraphic *> &movingGraphics() const { return m_moving; }

private:
    const ILCanvasGeometry &m_geometry;
    std::vector<ILGraphic *> m_moving;
    QPointF m_last;
    // Mouse movement collected while held at a snapped edge.
    QPointF m_held;
    QPointF m_alignmentPoint;
};
