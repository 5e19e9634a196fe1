/*
 * Checks how the geometry places root graphics on the canvas and maps points and rects between the
 * canvas and a graphic's own coordinates. Each test fills an ILCanvasGeometry with roots through
 * setGraphics and sets a frame width where placement matters, then reads positions, hit tests,
 * index paths or accessory origins; accessoryOrigin is static and needs no roots. The expected
 * numbers follow from a top margin of 30, a gap of 30 between roots and a bottom margin of 70.
 */
#include "LayoutDesigner/Canvas/ILCanvasGeometry.h"

#include "Layout/Graphics/ILResolvableGraphic.h"

#include <gtest/gtest.h>

namespace {

// Makes a top-level graphic at the origin; only its size is set.
ILGraphic::Ptr root(double width, double height)
{
    ILGraphic::Ptr graphic = ILResolvableGraphic::make();
    graphic->setBounds(QRectF(0, 0, width, height));
    return graphic;
}

TEST(ILCanvasGeometry, NoRoots_MinimumSizeIsTheTwoMargins)
{
    ILCanvasGeometry geometry;
    EXPECT_EQ(geometry.minimumSizeForDecoration(), QSizeF(0, 100));
}

TEST(ILCanvasGeometry, Roots_StackTopToBottomCentredWithGapsAndMargins)
{
    ILCanvasGeometry geometry;
    const ILGraphic::Ptr first = root(400, 500);
    const ILGraphic::Ptr second = root(600, 300);
    geometry.setGraphics({ first, second });
    geometry.setFrameWidth(1000);

    // The widest root sets the column width: 600.
    EXPECT_EQ(geometry.maxWidth(), 600);
    // Both roots start at x 200, (1000 − 600) / 2: the column as wide as the widest root is
    // centred, and a narrower root keeps its left edge.
    EXPECT_EQ(geometry.offsetForRootGraphic(first.get()), QPointF(200, 30));
    EXPECT_EQ(geometry.offsetForRootGraphic(second.get()), QPointF(200, 30 + 500 + 30));
    // Height 930 is 30 + 500 + 30 + 300 + 70.
    EXPECT_EQ(geometry.minimumSizeForDecoration(), QSizeF(600, 560 + 300 + 70));
    EXPECT_EQ(geometry.rectForGraphic(*second), QRectF(200, 560, 600, 300));
    // A window larger than the pages: the canvas fills it and the pages stay centred in it.
    EXPECT_EQ(geometry.frameSizeForViewport(QSizeF(1000, 2000)), QSizeF(1000, 2000));
    // A viewport smaller than the pages never shrinks the frame below the minimum size.
    EXPECT_EQ(geometry.frameSizeForViewport(QSizeF(100, 100)), QSizeF(600, 930));
}

TEST(ILCanvasGeometry, NestedGraphic_ConvertsBetweenCanvasAndItsCoordinates)
{
    ILCanvasGeometry geometry;
    const ILGraphic::Ptr page = root(600, 800);
    ILGraphic::Ptr group = ILResolvableGraphic::make();
    group->setBounds(QRectF(100, 50, 200, 200));
    page->addGraphic(group);
    ILGraphic::Ptr box = ILResolvableGraphic::make();
    box->setBounds(QRectF(10, 20, 30, 40));
    group->addGraphic(box);
    geometry.setGraphics({ page });
    geometry.setFrameWidth(600);

    // Frame and widest root are both 600 wide, so the page sits at (0, 30); the box's canvas rect
    // adds the group's (100, 50) and its own (10, 20) to that.
    EXPECT_EQ(geometry.rectForGraphic(*box), QRectF(110, 100, 30, 40));
    EXPECT_EQ(geometry.convertPointToGraphic(QPointF(115, 105), *box), QPointF(5, 5));
    EXPECT_EQ(geometry.convertPointFromGraphic(QPointF(0, 0), *group), QPointF(100, 80));
    // Hit testing returns the deepest graphic under the point; (5, 5) lies in the top margin above
    // the page, so nothing is hit.
    EXPECT_EQ(geometry.graphicAtPoint(QPointF(115, 105)), box.get());
    EXPECT_EQ(geometry.graphicAtPoint(QPointF(250, 200)), group.get());
    EXPECT_EQ(geometry.graphicAtPoint(QPointF(5, 5)), nullptr);

    const std::vector<ILGraphic *> covered = geometry.graphicsIntersectingRect(QRectF(105, 95, 10, 10));
    // Deepest first: the box, then the group holding it, then the page.
    EXPECT_EQ(covered, (std::vector<ILGraphic *> { box.get(), group.get(), page.get() }));
}

TEST(ILCanvasGeometry, IndexPaths_RoundTripAndRefuseWhatIsNotThere)
{
    ILCanvasGeometry geometry;
    const ILGraphic::Ptr first = root(100, 100);
    const ILGraphic::Ptr second = root(100, 100);
    ILGraphic::Ptr child = ILResolvableGraphic::make();
    second->addGraphic(ILResolvableGraphic::make());
    second->addGraphic(child);
    geometry.setGraphics({ first, second });

    // The path counts the root, then the child: the second root's second child.
    EXPECT_EQ(geometry.indexPathForGraphic(child.get()), (ILIndexPath { 1, 1 }));
    EXPECT_EQ(geometry.graphicAtIndexPath({ 1, 1 }), child.get());
    EXPECT_EQ(geometry.graphicAtIndexPath({ 1, 2 }), nullptr);
    EXPECT_EQ(geometry.graphicAtIndexPath({ 2 }), nullptr);
    EXPECT_EQ(geometry.graphicAtIndexPath({}), nullptr);
    ILGraphic::Ptr stranger = ILResolvableGraphic::make();
    EXPECT_TRUE(geometry.indexPathForGraphic(stranger.get()).isEmpty());
    // A graphic taken out of its parent has no path any more.
    child->removeFromParent();
    EXPECT_TRUE(geometry.indexPathForGraphic(child.get()).isEmpty());
}

struct AccessoryCase
{
    const char *name;
    int xPosition;
    int yPosition;
    QPointF origin;
};

class ILCanvasAccessoryPlacement : public testing::TestWithParam<AccessoryCase>
{ };

// A view 20 × 10 beside a graphic at (100, 50), 200 × 80; only the low byte of the flags counts.
TEST_P(ILCanvasAccessoryPlacement, InsideOrOutsideOnEitherSide)
{
    const AccessoryCase &c = GetParam();
    // Expected origins: 302 is the right edge 300 plus 2, 78 is 100 − 20 − 2, 38 is 50 − 10 − 2,
    // 132 is the bottom 130 plus 2, 120 is 130 − 10 and 280 is 300 − 20.
    EXPECT_EQ(ILCanvasGeometry::accessoryOrigin(QRectF(100, 50, 200, 80), QSizeF(20, 10), c.xPosition, c.yPosition), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ILCanvasAccessoryPlacement,
    testing::Values(AccessoryCase { "RightOutside_TopJustAbove", 0x84, 0x48, QPointF(302, 48) },
                    AccessoryCase { "LeftOutside_AboveOutside", 0x82, 0x88, QPointF(78, 38) },
                    AccessoryCase { "RightOutside_BelowOutside", 0x80, 0x80, QPointF(302, 132) },
                    AccessoryCase { "LeftInside_TopInside", 0x02, 0x08, QPointF(100, 48) },
                    AccessoryCase { "RightInside_BottomInside", 0x00, 0x00, QPointF(280, 120) },
                    AccessoryCase { "HighBitsIgnored", 0x184, 0x348, QPointF(302, 48) }),
    [](const testing::TestParamInfo<AccessoryCase> &info) { return std::string(info.param.name); });

TEST(ILCanvasGeometry, AccessoryBesideAGraphicOffTheGrid_SitsOnWholePoints)
{
    // The right edge 300.2 plus 2 gives 302.2 and the top 49.6 less 2 gives 47.6; both land on the
    // nearest whole points, 302 and 48.
    EXPECT_EQ(ILCanvasGeometry::accessoryOrigin(QRectF(100.4, 49.6, 199.8, 80), QSizeF(20, 10), 0x84, 0x48), QPointF(302, 48));
}

} // namespace
