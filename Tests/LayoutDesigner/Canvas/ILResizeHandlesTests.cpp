/*
 * Tests ILResizeHandles and ILHandleDrag. resizeRectByHandle moves the edges a handle controls by
 * a delta. When an edge crosses the opposite one, the rectangle mirrors and the call returns the
 * handle position the drag should continue with. handleIndexAtPoint hit-tests only the handles
 * whose bit is set in a mask, with the lowest index winning. In the cases, index 0 is top-left, 1
 * top-middle, 4 middle-right and 7 bottom-right. Positions are { column, row }, each from 0 to 2.
 */
#include "LayoutDesigner/Canvas/ILResizeHandles.h"

#include "LayoutDesigner/CanvasTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestSupport;

// One resize: the handle's index, the rect and the delta before it, the rect after it, and the
// position the drag continues with.
struct ResizeCase
{
    const char *name;
    int handle;
    QRectF before;
    QPointF delta;
    QRectF after;
    ILHandlePosition goesOnWith;
};

class ILResizeHandlesRule : public testing::TestWithParam<ResizeCase>
{ };

TEST_P(ILResizeHandlesRule, ResizesAndMirrorsThroughZero)
{
    QRectF rect = GetParam().before;
    const ILHandlePosition position = ILResizeHandles::resizeRectByHandle(
        ILResizeHandles::positionForIndex(GetParam().handle), rect, GetParam().delta.x(), GetParam().delta.y());
    EXPECT_EQ(rect, GetParam().after);
    EXPECT_EQ(position, GetParam().goesOnWith);
}

// When the right edge moves 150 left, from 200 to 50, it passes the left edge at 100: the rect
// spans 50 to 100 and the handle becomes middle-left { 0, 1 }. Landing exactly on the opposite
// edge leaves a width or height of 1: x 99 and y 149. A top-middle handle ignores the x part of
// its delta.
INSTANTIATE_TEST_SUITE_P(
    Cases, ILResizeHandlesRule,
    testing::Values(
        ResizeCase { "BottomRightGrows", 7, { 100, 100, 100, 50 }, { 10, 20 }, { 100, 100, 110, 70 }, { 2, 2 } },
        ResizeCase { "TopLeftShrinks", 0, { 100, 100, 100, 50 }, { 10, 20 }, { 110, 120, 90, 30 }, { 0, 0 } },
        ResizeCase { "MiddleRightPastTheLeftEdge", 4, { 100, 100, 100, 50 }, { -150, 0 }, { 50, 100, 50, 50 }, { 0, 1 } },
        ResizeCase { "MiddleRightOntoTheLeftEdge", 4, { 100, 100, 100, 50 }, { -100, 0 }, { 99, 100, 1, 50 }, { 0, 1 } },
        ResizeCase { "TopMiddleOntoTheBottom", 1, { 100, 100, 100, 50 }, { 0, 50 }, { 100, 149, 100, 1 }, { 1, 2 } },
        ResizeCase { "TopMiddleIgnoresSideways", 1, { 100, 100, 100, 50 }, { 30, -10 }, { 100, 90, 100, 60 }, { 1, 0 } }),
    [](const testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

// After the mirror, later drags move the new left edge while x 100 stays fixed: at x 30 the width
// is 100 - 30 = 70.
TEST(ILResizeHandles, DragPastTheOppositeEdge_GoesOnResizingTheOtherSide)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(100, 100, 100, 50));
    // The middle-right handle, dragged 150 points left and then 20 more.
    ILHandleDrag drag(*box, 4, Canvas::onCanvas(QPointF(200, 125)));
    drag.dragTo(Canvas::onCanvas(QPointF(50, 125)));
    EXPECT_EQ(box->bounds(), QRectF(50, 100, 50, 50));
    drag.dragTo(Canvas::onCanvas(QPointF(30, 125)));
    EXPECT_EQ(box->bounds(), QRectF(30, 100, 70, 50));
}

TEST(ILResizeHandles, HitTest_OffersOnlyTheMaskedHandlesLowestIndexFirst)
{
    const QRectF rect(100, 100, 4, 4);
    // Every handle of a 4-point square overlaps the top-left one's corner region.
    EXPECT_EQ(ILResizeHandles::handleIndexAtPoint(ILGraphic::kAllHandles, QPointF(101, 101), rect), 0);
    // The mask 0x18 has bits 3 and 4 set. On a 4-point square both of those handles contain (101,
    // 102), and the lower index, 3, wins.
    EXPECT_EQ(ILResizeHandles::handleIndexAtPoint(0x18, QPointF(101, 102), rect), 3);
    EXPECT_EQ(ILResizeHandles::handleIndexAtPoint(0x42, QPointF(150, 150), rect), -1);

    ILGraphic::Ptr text = ILGraphic::make();
    text->setShouldAdjustSizeToText(true);
    // A graphic that sizes itself to its text offers only mask 0x18, handles 3 and 4, so a corner
    // hit returns -1.
    EXPECT_EQ(text->handleMasks(), 0x18);
    const QRectF wide(0, 0, 200, 100);
    EXPECT_EQ(ILResizeHandles::handleIndexAtPoint(text->handleMasks(), QPointF(0, 0), wide), -1);
    EXPECT_EQ(ILResizeHandles::handleIndexAtPoint(text->handleMasks(), QPointF(200, 50), wide), 4);
    // Handle 6 is the bottom-middle handle: a 5 by 5 square centred on (100, 100), the middle of
    // the bottom edge.
    EXPECT_EQ(ILResizeHandles::handleRectForGraphic(ILResizeHandles::positionForIndex(6), wide),
              QRectF(97.5, 97.5, 5, 5));
}

} // namespace
