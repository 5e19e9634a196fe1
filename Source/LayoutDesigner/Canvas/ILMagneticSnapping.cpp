/*
 * Turns mouse movement into snapped movement for a group of graphics. Before each step, trackTo
 * measures the group's distance to the nearest other left and top edges. trackAxis then picks, per
 * axis, whether to follow the mouse, jump onto the edge or break free. The tracker keeps the held
 * movement and the guide point for the next step.
 */
#include "LayoutDesigner/Canvas/ILMagneticSnapping.h"

#include <cmath>

namespace ILMagneticSnapping {

namespace {

// Truncates toward zero, then drops the sign: 4.9 gives 4 and -5.2 gives 5.
int wholePoints(double distance)
{
    return std::abs(int(std::trunc(distance)));
}

bool isMovingOrBelow(const ILGraphic &graphic, const std::unordered_set<const ILGraphic *> &moving)
{
    // Starts at the graphic itself, so the moving graphics and everything inside them are skipped.
    for (const ILGraphic *ancestor = &graphic; ancestor; ancestor = ancestor->parent()) {
        if (moving.count(ancestor))
            return true;
    }
    return false;
}

} // namespace

ILMagneticDistance findMagneticDistanceForGraphics(const ILCanvasGeometry &geometry,
                                                   const std::vector<ILGraphic *> &moving)
{
    const QRectF group = geometry.unionBoundsForGraphics(moving);
    const std::unordered_set<const ILGraphic *> movingSet(moving.begin(), moving.end());
    // Starting at 5 keeps only nearer candidates; when there are none, 5 remains, which trackAxis
    // treats as no snap.
    QPointF best(kSearchDistance, kSearchDistance);
    for (const ILGraphic::Ptr &root : geometry.graphics()) {
        const QPointF offset = geometry.offsetForRootGraphic(root.get());
        root->enumerateGraphics([&](ILGraphic &candidate, const QList<int> &) {
            if (isMovingOrBelow(candidate, movingSet))
                return true;
            const QRectF rect =
                root->convertRectFromGraphic(candidate.bounds(), candidate.parent()).translated(offset);
            const double dx = rect.left() - group.left();
            // The <= lets a later candidate at the same whole distance replace an earlier one.
            if (wholePoints(dx) <= wholePoints(best.x()))
                best.setX(dx);
            const double dy = rect.top() - group.top();
            if (wholePoints(dy) <= wholePoints(best.y()))
                best.setY(dy);
            return true;
        });
    }
    return { best, best + group.topLeft() };
}

} // namespace ILMagneticSnapping

ILMoveTracker::ILMoveTracker(const ILCanvasGeometry &geometry, std::vector<ILGraphic *> moving, const QPointF &start)
    : m_geometry(geometry)
    , m_moving(std::move(moving))
    , m_last(start)
{ }

namespace {

// One axis of a move: the movement to apply, the held movement and the guide coordinate.
double trackAxis(double mouse, double snap, double guide, double &held, double &shownGuide, bool &guidesChanged)
{
    using namespace ILMagneticSnapping;
    const double before = shownGuide;
    double moved;
    // Farther than 4 whole points: follow the mouse and drop any guide.
    if (std::abs(int(std::trunc(snap))) > kSnapDistance) {
        moved = mouse;
        held = 0;
        shownGuide = 0;
    } else if (std::abs(int(std::trunc(held))) > kBreakFreeDistance) {
        moved = mouse + held;
        held = 0;
        shownGuide = 0;
        guidesChanged = true;
    } else {
        // Within reach: jump onto the edge (a jump of 0 once already there) and collect the mouse
        // movement instead.
        moved = snap;
        held += mouse;
        shownGuide = guide;
        guidesChanged = true;
    }
    guidesChanged = guidesChanged || before != shownGuide;
    return moved;
}

} // namespace

ILMoveTracker::Step ILMoveTracker::trackTo(const QPointF &point)
{
    Step step;
    const QPointF mouse = point - m_last;
    if (mouse.isNull())
        return step;
    const ILMagneticDistance snap = ILMagneticSnapping::findMagneticDistanceForGraphics(m_geometry, m_moving);
    double heldX = m_held.x(), heldY = m_held.y();
    double guideX = m_alignmentPoint.x(), guideY = m_alignmentPoint.y();
    const double moveX = trackAxis(mouse.x(), snap.distance.x(), snap.guide.x(), heldX, guideX, step.guidesChanged);
    const double moveY = trackAxis(mouse.y(), snap.distance.y(), snap.guide.y(), heldY, guideY, step.guidesChanged);
    m_held = QPointF(heldX, heldY);
    m_alignmentPoint = QPointF(guideX, guideY);
    step.moved = QPointF(moveX, moveY);
    if (!step.moved.isNull()) {
        for (ILGraphic *graphic : m_moving)
            graphic->moveGraphicBy(moveX, moveY);
    }
    m_last = point;
    return step;
}
