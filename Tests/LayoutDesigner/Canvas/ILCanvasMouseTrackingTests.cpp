/*
 * Drives ILCanvasMouseTracking with press, drag and release events and checks the gesture it
 * chooses on the press, the selection that results, the geometry of the graphics, and the undo
 * steps. Each test builds a CanvasTestSupport Canvas holding one 600 by 800 page, adds boxes to
 * it, and turns page points into canvas points through Canvas::onCanvas. The drag helper sends the
 * first point as the press, the inner points as drags and the last point as the release. Tests
 * that count undo steps attach undo only after adding their boxes, so adding the boxes records
 * nothing.
 */
#include "LayoutDesigner/Canvas/ILCanvasMouseTracking.h"

#include "LayoutDesigner/CanvasTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestSupport;
using Gesture = ILCanvasMouseTracking::Gesture;

// Points are given in the page's coordinates.
void drag(ILCanvasMouseTracking &tracking, const std::vector<QPointF> &points, Qt::KeyboardModifiers modifiers = {})
{
    // The list must hold at least one point. With a single point, the press and the release fall
    // on the same place.
    tracking.mousePressed(Canvas::onCanvas(points.front()), modifiers);
    // Only the inner points become drag events. For { a, b, c } the only drag is to b, and a
    // two-point list sends no drag at all.
    for (size_t i = 1; i + 1 < points.size(); ++i)
        tracking.mouseDragged(Canvas::onCanvas(points[i]));
    // The release still carries its point, which counts for a handle drag but not for a move.
    tracking.mouseReleased(Canvas::onCanvas(points.back()));
}

// The nine drag events of one move must collapse into a single undo step that puts the box back.
TEST(ILCanvasMouseTracking, MoveOfManyEvents_IsOneUndoStep)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(200, 200, 50, 50));
    canvas.attachUndo();
    ILCanvasMouseTracking tracking(canvas.model);

    // The press lands inside an unselected box, so the press itself selects the box and chooses a
    // move.
    tracking.mousePressed(Canvas::onCanvas({ 210, 210 }), {});
    EXPECT_EQ(tracking.gesture(), Gesture::Move);
    EXPECT_TRUE(canvas.model.selection().isGraphicSelected(box.get()));
    for (int x = 220; x <= 300; x += 10)
        tracking.mouseDragged(Canvas::onCanvas(QPointF(x, 260)));
    // The release's own position moves nothing.
    tracking.mouseReleased(Canvas::onCanvas({ 400, 400 }));

    // The last drag is at (300, 260) and the press was at (210, 210), so the box moves by (90,
    // 50): 200 + 90 = 290 and 200 + 50 = 250.
    EXPECT_EQ(box->origin(), QPointF(290, 250));
    EXPECT_EQ(canvas.undo.undoCount(), 1);
    canvas.undo.undo();
    EXPECT_EQ(box->origin(), QPointF(200, 200));
}

// Unlike a move, a handle drag takes its final size from the release point, and the whole resize
// is still one undo step.
TEST(ILCanvasMouseTracking, HandleDrag_ResizesWithTheReleaseAsOneUndoStep)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(200, 200, 100, 50));
    canvas.attachUndo();
    // The box is selected before the press, so its handles can be hit.
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);
    ILCanvasMouseTracking tracking(canvas.model);

    // The bottom-right handle.
    tracking.mousePressed(Canvas::onCanvas({ 300, 250 }), {});
    EXPECT_EQ(tracking.gesture(), Gesture::HandleDrag);
    tracking.mouseDragged(Canvas::onCanvas({ 320, 260 }));
    tracking.mouseReleased(Canvas::onCanvas({ 330, 270 }));

    // The release at (330, 270) is 30 right of and 20 below the handle at (300, 250), so the size
    // goes from 100 by 50 to 130 by 70.
    EXPECT_EQ(box->bounds(), QRectF(200, 200, 130, 70));
    EXPECT_EQ(canvas.undo.undoCount(), 1);
    canvas.undo.undo();
    EXPECT_EQ(box->bounds(), QRectF(200, 200, 100, 50));
}

// The press at (299, 249) lies within the bottom-right handle's area, yet with Shift it only
// toggles the selection.
TEST(ILCanvasMouseTracking, ShiftOnAHandle_NeverResizes)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(200, 200, 100, 50));
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);
    ILCanvasMouseTracking tracking(canvas.model);

    // Shift on the bottom-right handle of a selected graphic deselects it and nothing moves.
    drag(tracking, { { 299, 249 }, { 320, 260 }, { 330, 270 } }, Qt::ShiftModifier);
    EXPECT_EQ(box->bounds(), QRectF(200, 200, 100, 50));
    EXPECT_TRUE(canvas.model.selection().isEmpty());
}

// Shift on an unselected graphic extends the selection, and the drag that follows moves every
// selected graphic, not just the one clicked.
TEST(ILCanvasMouseTracking, ShiftClickOnAnUnselectedGraphic_AddsItAndMovesTheWholeSelection)
{
    Canvas canvas;
    const ILGraphic::Ptr a = addBox(*canvas.page, QRectF(100, 100, 50, 50));
    const ILGraphic::Ptr b = addBox(*canvas.page, QRectF(300, 100, 50, 50));
    canvas.model.selection().selectGraphics({ a.get() }, ILCanvasSelection::Mode::Replace);
    ILCanvasMouseTracking tracking(canvas.model);

    // The inner point equals the last one, so both the drag and the release are at (340, 140), a
    // (20, 20) offset from the press.
    drag(tracking, { { 320, 120 }, { 340, 140 }, { 340, 140 } }, Qt::ShiftModifier);
    // The expected order is page order, a then b, and not the order in which they were selected.
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), (std::vector<ILGraphic *> { a.get(), b.get() }));
    // Both boxes move by (20, 20): a from 100 to 120 and b from 300 to 320.
    EXPECT_EQ(a->origin(), QPointF(120, 120));
    EXPECT_EQ(b->origin(), QPointF(320, 120));
}

// A locked graphic under the press replaces the selection, but the gesture becomes a rubber band
// instead of a move, so the graphic stays put.
TEST(ILCanvasMouseTracking, ClickOnALockedGraphic_SelectsItAloneAndStartsARubberBand)
{
    Canvas canvas;
    const ILGraphic::Ptr locked = addBox(*canvas.page, QRectF(100, 100, 300, 300), true);
    const ILGraphic::Ptr other = addBox(*canvas.page, QRectF(500, 500, 20, 20));
    canvas.model.selection().selectGraphics({ other.get() }, ILCanvasSelection::Mode::Replace);
    ILCanvasMouseTracking tracking(canvas.model);

    tracking.mousePressed(Canvas::onCanvas({ 150, 150 }), {});
    EXPECT_EQ(tracking.gesture(), Gesture::RubberBand);
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), (std::vector<ILGraphic *> { locked.get() }));
    // Press and release at one point, with no drag in between.
    tracking.mouseReleased(Canvas::onCanvas({ 150, 150 }));
    EXPECT_EQ(locked->origin(), QPointF(100, 100));
}

// A rubber band selects the unlocked graphics it covers; with Alt and Shift it takes them out of
// the existing selection instead.
TEST(ILCanvasMouseTracking, RubberBand_SelectsWhatItCoversAndWithAltDeselectsIt)
{
    Canvas canvas;
    canvas.page->setLocked(true);
    const ILGraphic::Ptr a = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    const ILGraphic::Ptr b = addBox(*canvas.page, QRectF(200, 100, 20, 20));
    const ILGraphic::Ptr c = addBox(*canvas.page, QRectF(300, 100, 20, 20));
    ILCanvasMouseTracking tracking(canvas.model);

    // The locked page is covered too, but a locked graphic is selected only when nothing else is.
    drag(tracking, { { 50, 50 }, { 150, 150 }, { 250, 150 } });
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), (std::vector<ILGraphic *> { a.get(), b.get() }));
    // The band is cleared once the release ends the gesture.
    EXPECT_TRUE(tracking.rubberBand().isNull());

    // Add c, giving { a, b, c }.
    canvas.model.selection().selectGraphics({ c.get() }, ILCanvasSelection::Mode::Extend);
    // With only two points there is no drag. The band from (190, 50) to (250, 150) covers b alone,
    // and Alt takes b out, leaving { a, c }.
    drag(tracking, { { 190, 50 }, { 250, 150 } }, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), (std::vector<ILGraphic *> { a.get(), c.get() }));
}

// Pressing on a graphic that is not selectable empties the selection, so the drag afterwards moves
// neither the graphic hit nor the one selected before.
TEST(ILCanvasMouseTracking, UnselectableGraphic_ClearsTheSelectionAndMovesNothing)
{
    Canvas canvas;
    const ILGraphic::Ptr a = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    const ILGraphic::Ptr fixed = addBox(*canvas.page, QRectF(300, 300, 50, 50));
    fixed->setSelectable(false);
    canvas.model.selection().selectGraphics({ a.get() }, ILCanvasSelection::Mode::Replace);
    ILCanvasMouseTracking tracking(canvas.model);

    drag(tracking, { { 310, 310 }, { 350, 350 }, { 350, 350 } });
    EXPECT_TRUE(canvas.model.selection().isEmpty());
    EXPECT_EQ(fixed->origin(), QPointF(300, 300));
    EXPECT_EQ(a->origin(), QPointF(100, 100));
}

} // namespace
