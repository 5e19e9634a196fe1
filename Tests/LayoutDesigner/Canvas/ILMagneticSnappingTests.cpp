#include "LayoutDesigner/Canvas/ILMagneticSnapping.h"

#include "LayoutDesigner/CanvasTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestSupport;

struct SnapCase
{
    const char *name;
    double gap;
    bool snaps;
};

class ILMagneticSnappingThreshold : public testing::TestWithParam<SnapCase>
{ };

// The moving box starts `gap` points right of an anchor's left edge (and far below its top edge); the
// mouse moves 1 point right.
TEST_P(ILMagneticSnappingThreshold, SnapsWithinFourWholePoints)
{
    Canvas canvas;
    addBox(*canvas.page, QRectF(100, 100, 50, 50));
    const ILGraphic::Ptr moving = addBox(*canvas.page, QRectF(100 + GetParam().gap, 400, 50, 50));
    ILMoveTracker tracker(canvas.model.geometry(), { moving.get() }, QPointF(300, 300));

    tracker.trackTo(QPointF(301, 300));

    if (GetParam().snaps) {
        EXPECT_DOUBLE_EQ(moving->x(), 100);
        EXPECT_DOUBLE_EQ(tracker.alignmentPoint().x(), 100);
    } else {
        EXPECT_DOUBLE_EQ(moving->x(), 101 + GetParam().gap);
        EXPECT_EQ(tracker.alignmentPoint().x(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ILMagneticSnappingThreshold,
                         testing::Values(SnapCase { "FourPointNine", 4.9, true }, SnapCase { "FivePointZero", 5.0, false },
                                         SnapCase { "MinusFourPointNine", -4.9, true },
                                         SnapCase { "MinusFivePointZero", -5.0, false }),
                         [](const testing::TestParamInfo<SnapCase> &info) { return std::string(info.param.name); });

TEST(ILMagneticSnapping, AfterASnap_HeldUntilTenPointsThenFreeByTheHeldMovement)
{
    Canvas canvas;
    addBox(*canvas.page, QRectF(100, 100, 50, 50));
    const ILGraphic::Ptr moving = addBox(*canvas.page, QRectF(103, 400, 50, 50));
    ILMoveTracker tracker(canvas.model.geometry(), { moving.get() }, QPointF(0, 0));

    tracker.trackTo(QPointF(1, 0));
    EXPECT_DOUBLE_EQ(moving->x(), 100);
    // Held: 1 + 3 + 3 + 3 = 10 points of mouse movement, the graphic stays on the edge.
    tracker.trackTo(QPointF(4, 0));
    tracker.trackTo(QPointF(7, 0));
    tracker.trackTo(QPointF(10, 0));
    EXPECT_EQ(moving->x(), 100);
    EXPECT_EQ(tracker.alignmentPoint().x(), 100);
    // The held 10 points have reached the limit before this event: free by them plus this event's 2.
    const ILMoveTracker::Step step = tracker.trackTo(QPointF(12, 0));
    EXPECT_EQ(step.moved.x(), 12);
    EXPECT_EQ(moving->x(), 112);
    EXPECT_EQ(tracker.alignmentPoint().x(), 0);
    EXPECT_TRUE(step.guidesChanged);
}

TEST(ILMagneticSnapping, EqualWholeDistances_TheOneVisitedLastWinsWithItsExactDistance)
{
    Canvas canvas;
    addBox(*canvas.page, QRectF(100.4, 100, 10, 10));
    addBox(*canvas.page, QRectF(99.2, 200, 10, 10));
    const ILGraphic::Ptr moving = addBox(*canvas.page, QRectF(100, 400, 50, 50));

    const ILMagneticDistance found =
        ILMagneticSnapping::findMagneticDistanceForGraphics(canvas.model.geometry(), { moving.get() });
    EXPECT_NEAR(found.distance.x(), -0.8, 1e-9);
    EXPECT_NEAR(found.guide.x(), 99.2, 1e-9);
}

TEST(ILMagneticSnapping, NothingNear_TheGraphicsFollowTheMouseAndNoGuideShows)
{
    Canvas canvas;
    // The page's own edges count too: keep clear of x 0 and y 0.
    addBox(*canvas.page, QRectF(100, 100, 50, 50));
    const ILGraphic::Ptr moving = addBox(*canvas.page, QRectF(300, 300, 50, 50));
    const ILGraphic::Ptr child = addBox(*moving, QRectF(0, 0, 10, 10));
    ILMoveTracker tracker(canvas.model.geometry(), { moving.get() }, QPointF(0, 0));

    tracker.trackTo(QPointF(7.5, -3.25));
    tracker.trackTo(QPointF(7.5, -3.25));
    tracker.trackTo(QPointF(20, 10));

    // Its own child, at its corner, does not hold it.
    EXPECT_EQ(moving->origin(), QPointF(320, 310));
    EXPECT_TRUE(tracker.alignmentPoint().isNull());
}

} // namespace
