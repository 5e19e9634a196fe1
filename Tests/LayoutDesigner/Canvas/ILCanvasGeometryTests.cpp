#include "LayoutDesigner/Canvas/ILCanvasGeometry.h"

#include "Layout/Graphics/ILResolvableGraphic.h"

#include <gtest/gtest.h>

namespace {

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

    EXPECT_EQ(geometry.maxWidth(), 600);
    EXPECT_EQ(geometry.offsetForRootGraphic(first.get()), QPointF(200, 30));
    EXPECT_EQ(geometry.offsetForRootGraphic(second.get()), QPointF(200, 30 + 500 + 30));
    EXPECT_EQ(geometry.minimumSizeForDecoration(), QSizeF(600, 560 + 300 + 70));
    EXPECT_EQ(geometry.rectForGraphic(*second), QRectF(200, 560, 600, 300));
    // A window larger than the pages: the canvas fills it and the pages stay centred in it.
    EXPECT_EQ(geometry.frameSizeForViewport(QSizeF(1000, 2000)), QSizeF(1000, 2000));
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

    EXPECT_EQ(geometry.rectForGraphic(*box), QRectF(110, 100, 30, 40));
    EXPECT_EQ(geometry.convertPointToGraphic(QPointF(115, 105), *box), QPointF(5, 5));
    EXPECT_EQ(geometry.convertPointFromGraphic(QPointF(0, 0), *group), QPointF(100, 80));
    EXPECT_EQ(geometry.graphicAtPoint(QPointF(115, 105)), box.get());
    EXPECT_EQ(geometry.graphicAtPoint(QPointF(250, 200)), group.get());
    EXPECT_EQ(geometry.graphicAtPoint(QPointF(5, 5)), nullptr);

    const std::vector<ILGraphic *> covered = geometry.graphicsIntersectingRect(QRectF(105, 95, 10, 10));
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

    EXPECT_EQ(geometry.indexPathForGraphic(child.get()), (ILIndexPath { 1, 1 }));
    EXPECT_EQ(geometry.graphicAtIndexPath({ 1, 1 }), child.get());
    EXPECT_EQ(geometry.graphicAtIndexPath({ 1, 2 }), nullptr);
    EXPECT_EQ(geometry.graphicAtIndexPath({ 2 }), nullptr);
    EXPECT_EQ(geometry.graphicAtIndexPath({}), nullptr);
    ILGraphic::Ptr stranger = ILResolvableGraphic::make();
    EXPECT_TRUE(geometry.indexPathForGraphic(stranger.get()).isEmpty());
    child->removeFromParent();
    EXPECT_TRUE(geometry.indexPathForGraphic(child.get()).isEmpty());
}

} // namespace
