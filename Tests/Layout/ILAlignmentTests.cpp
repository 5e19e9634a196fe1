/*
 * Tests that ILAlignment moves graphics to a shared edge, taken from the extreme graphic, which
 * stays put. Graphics under different parents are compared in page coordinates and then clamped
 * into their own parent, using the rectConstrainedToSize helper that is also tested alone. The
 * last test covers BezierPathArrow length, trimming and arrow heads, and BezierPathQuartzUtilities
 * closing and hit testing of paths.
 */
#include "Layout/Geometry/BezierPathAdditions.h"
#include "Layout/Geometry/ILAlignment.h"
#include "Layout/Graphics/ILGraphic.h"
#include "Layout/LayoutTestSupport.h"

#include <gtest/gtest.h>

using LayoutTestSupport::graphicAt;

TEST(ILAlignment, Left_MovesAllToTheLeftmostWhichStays)
{
    auto root = graphicAt(0, 0, 500, 500);
    auto a = graphicAt(30, 0, 20, 20), b = graphicAt(10, 50, 20, 20), c = graphicAt(20, 100, 20, 20);
    for (auto &g : {a, b, c})
        root->addGraphic(g);
    // The leftmost graphic is b at x 10, so a and c move to 10 and b keeps its whole rectangle.
    ILAlignment::leftAlignment()->alignGraphics({a.get(), b.get(), c.get()});
    EXPECT_EQ(a->x(), 10);
    EXPECT_EQ(b->bounds(), QRectF(10, 50, 20, 20));
    EXPECT_EQ(c->x(), 10);
}

TEST(ILAlignment, EqualEdges_MoveNothingAndTheBaseAlignsNothing)
{
    auto root = graphicAt(0, 0, 500, 500);
    auto a = graphicAt(10, 0, 50, 20), b = graphicAt(30, 50, 30, 20);
    root->addGraphic(a);
    root->addGraphic(b);
    // The right edges are already equal at 10+50 = 30+30 = 60, so nothing moves.
    ILAlignment::rightAlignment()->alignGraphics({a.get(), b.get()});
    EXPECT_EQ(a->x(), 10);
    EXPECT_EQ(b->x(), 30);
    // A default-constructed alignment, and an empty list, both leave every position unchanged.
    ILAlignment().alignGraphics({a.get(), b.get()});
    ILAlignment::topAlignment()->alignGraphics({});
    EXPECT_EQ(b->y(), 50);
}

TEST(ILAlignment, AcrossParents_ComparesOnThePageAndClampsIntoTheParent)
{
    auto page = graphicAt(0, 0, 500, 500);
    auto table = graphicAt(100, 200, 200, 200);
    auto onPage = graphicAt(10, 150, 20, 20);
    auto inTable = graphicAt(5, 30, 20, 20); // y 230 on the page
    page->addGraphic(table);
    page->addGraphic(onPage);
    table->addGraphic(inTable);
    // inTable sits at 200+30 = 230 on the page, and onPage at 150 is the top. The target of 150
    // becomes 150−200 = −50 in table coordinates, which is then clamped.
    ILAlignment::topAlignment()->alignGraphics({inTable.get(), onPage.get()});
    EXPECT_EQ(onPage->y(), 150);
    EXPECT_EQ(inTable->x(), 5);
    EXPECT_EQ(inTable->y(), 0); // −50 in the table, clamped to its top

    auto wide = graphicAt(0, 300, 100, 20);
    auto far = graphicAt(400, 0, 90, 20);
    auto small = graphicAt(0, 0, 50, 50);
    table->addGraphic(small);
    page->addGraphic(far);
    // far ends at 490 on the page. small would need page x 440, which is 340 in the table, and
    // clamping to the table's width of 200 gives 200−50 = 150.
    ILAlignment::rightAlignment()->alignGraphics({small.get(), far.get()});
    EXPECT_EQ(small->x(), 150); // pushed back inside the 200-wide table
}

TEST(ILAlignment, RectConstrainedToSize_KeepsTheSize)
{
    // Each rectangle is shifted back into a 100×100 area with its size kept. One that is wider
    // than the area, 150 against 100, ends at the right edge, so x = 100−150 = −50.
    const std::tuple<QRectF, QRectF> cases[] = {
        {QRectF(-5, -5, 10, 10), QRectF(0, 0, 10, 10)},
        {QRectF(95, 50, 10, 10), QRectF(90, 50, 10, 10)},
        {QRectF(10, 95, 10, 10), QRectF(10, 90, 10, 10)},
        {QRectF(0, 0, 150, 10), QRectF(-50, 0, 150, 10)},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ILAlignment::rectConstrainedToSize(100, 100, in), out);
}

TEST(BezierPath, LengthsTrimsAndClosing)
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(3, 4);
    // The 3-4-5 triangle gives a length of exactly 5, and a unit square's perimeter gives 4.
    EXPECT_DOUBLE_EQ(BezierPathArrow::length(line), 5);
    QPainterPath square;
    square.addRect(0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(BezierPathArrow::length(square), 4);

    QPainterPath ten;
    ten.moveTo(0, 0);
    ten.lineTo(10, 0);
    // Trimming to 4 keeps the first 4 units, ending at (4,0). Trimming from 4 drops them, and the
    // rest starts with a moveTo at (4,0).
    const QPainterPath head = BezierPathArrow::trimmedToLength(ten, 4);
    ASSERT_EQ(head.elementCount(), 2);
    EXPECT_EQ(QPointF(head.elementAt(1)), QPointF(4, 0));
    const QPainterPath tail = BezierPathArrow::trimmedFromLength(ten, 4);
    ASSERT_EQ(tail.elementCount(), 2);
    EXPECT_TRUE(tail.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(tail.elementAt(0)), QPointF(4, 0));
    EXPECT_EQ(QPointF(tail.elementAt(1)), QPointF(10, 0));

    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(0, 50, 100, 50, 100, 0);
    const double curveLength = BezierPathArrow::length(curve);
    // The tolerance allows for the curve length being approximated rather than exact.
    EXPECT_NEAR(BezierPathArrow::length(BezierPathArrow::trimmedToLength(curve, curveLength / 3)), curveLength / 3, 0.2);

    EXPECT_FALSE(BezierPathQuartzUtilities::quartzPath(QPainterPath()).has_value());
    // An empty path gives no result. An open line comes back closed, ending at its start (0,0).
    const auto closed = BezierPathQuartzUtilities::quartzPath(line);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(QPointF(closed->elementAt(closed->elementCount() - 1)), QPointF(0, 0));
    QPainterPath box;
    box.addRect(0, 0, 10, 10);
    // The point (5,5) lies in the filled box but not on its outline of width 1. The point (10.4,5)
    // lies within half that width of the right edge, so it hits the stroke.
    EXPECT_TRUE(BezierPathQuartzUtilities::pathContainsPoint(box, 1, QPointF(5, 5), BezierPathQuartzUtilities::EvenOddFillStroke));
    EXPECT_FALSE(BezierPathQuartzUtilities::pathContainsPoint(box, 1, QPointF(5, 5), BezierPathQuartzUtilities::Stroke));
    EXPECT_TRUE(BezierPathQuartzUtilities::pathContainsPoint(box, 1, QPointF(10.4, 5), BezierPathQuartzUtilities::Stroke));

    const QPainterPath arrow = BezierPathArrow::arrowHeadForStart(ten, 3, 30);
    EXPECT_EQ(BezierPathArrow::firstPoint(arrow).x() > 0, true);
    // A head of size 3 whose total length is 6, consistent with two sides of 3. Its first point
    // lies along the path, at x > 0.
    EXPECT_NEAR(BezierPathArrow::length(arrow), 6, 1e-6);
    EXPECT_EQ(BezierPathArrow::firstPoint(QPainterPath()), QPointF());
}
