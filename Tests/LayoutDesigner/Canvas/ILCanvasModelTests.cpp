/*
 * Checks the canvas model's editing commands: arrow-key moves, duplicate, copy, cut, paste and
 * alignment. Each test builds a Canvas from the test support, adds boxes to its page and selects
 * some of them through the model's selection, then calls a command with the canvas's pasteboard
 * and reads bounds, child counts and the new selection. Paste and duplicate take a delegate that
 * is shown each graphic with the graphic it would go into and returns whether it goes in. The
 * paste offset is state the model keeps between pastes and drops when it is given graphics again.
 */
#include "LayoutDesigner/Canvas/ILCanvasModel.h"

#include "LayoutDesigner/CanvasTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestSupport;

struct KeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QPointF movedBy;
};

class ILCanvasModelKeys : public testing::TestWithParam<KeyCase>
{ };

TEST_P(ILCanvasModelKeys, MoveTheUnlockedSelectedGraphicsOnly)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    const ILGraphic::Ptr locked = addBox(*canvas.page, QRectF(200, 100, 20, 20), true);
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);

    // One arrow press moves the box by one point, with Alt by five, and the key is reported as
    // handled.
    EXPECT_TRUE(canvas.model.keyPressed(GetParam().key, GetParam().modifiers, canvas.pasteboard));
    EXPECT_EQ(box->origin(), QPointF(100, 100) + GetParam().movedBy);

    // A locked graphic stays put even when it is the whole selection.
    canvas.model.selection().selectGraphics({ locked.get() }, ILCanvasSelection::Mode::Replace);
    canvas.model.keyPressed(GetParam().key, GetParam().modifiers, canvas.pasteboard);
    EXPECT_EQ(locked->origin(), QPointF(200, 100));
}

INSTANTIATE_TEST_SUITE_P(Cases, ILCanvasModelKeys,
                         testing::Values(KeyCase { "Up", Qt::Key_Up, {}, { 0, -1 } },
                                         KeyCase { "Down", Qt::Key_Down, {}, { 0, 1 } },
                                         KeyCase { "Left", Qt::Key_Left, {}, { -1, 0 } },
                                         KeyCase { "Right", Qt::Key_Right, {}, { 1, 0 } },
                                         KeyCase { "AltUp", Qt::Key_Up, Qt::AltModifier, { 0, -5 } },
                                         KeyCase { "AltRight", Qt::Key_Right, Qt::AltModifier, { 5, 0 } }),
                         [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST(ILCanvasModel, LettersAndDWithoutControl_AreNotCanvasKeys)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);
    // Without Control both keys go unhandled and no copy is added to the page.
    EXPECT_FALSE(canvas.model.keyPressed(Qt::Key_D, {}, canvas.pasteboard));
    EXPECT_FALSE(canvas.model.keyPressed(Qt::Key_A, {}, canvas.pasteboard));
    EXPECT_EQ(canvas.page->graphics().size(), 1u);
}

TEST(ILCanvasModel, ControlDTwice_EachCopyFivePointsFromTheOneBeforeAndSelected)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);
    const auto shouldPaste = [](ILGraphic &, ILGraphic &) { return true; };

    // The duplicate is appended after its source on the page and becomes the only selected
    // graphic.
    ASSERT_TRUE(canvas.model.duplicate(canvas.pasteboard, shouldPaste));
    ASSERT_EQ(canvas.page->graphics().size(), 2u);
    const ILGraphic::Ptr first = canvas.page->graphics()[1];
    EXPECT_EQ(first->bounds(), QRectF(105, 105, 20, 20));
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), (std::vector<ILGraphic *> { first.get() }));

    ASSERT_TRUE(canvas.model.duplicate(canvas.pasteboard, shouldPaste));
    ASSERT_EQ(canvas.page->graphics().size(), 3u);
    // The second copy is offset from the first copy, not from the original: 100 + 5 + 5.
    EXPECT_EQ(canvas.page->graphics()[2]->bounds(), QRectF(110, 110, 20, 20));
}

TEST(ILCanvasModel, PastesAfterOneCopy_LandFivePointsFurtherEachTime)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);
    const auto shouldPaste = [](ILGraphic &, ILGraphic &) { return true; };
    ASSERT_TRUE(canvas.model.copy(canvas.pasteboard));

    std::vector<QPointF> landed;
    // Each paste of the same copy goes five points further: 105, 110, 115.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(canvas.model.paste(canvas.pasteboard, shouldPaste));
        landed.push_back(canvas.page->graphics().back()->origin());
    }
    EXPECT_EQ(landed, (std::vector<QPointF> { { 105, 105 }, { 110, 110 }, { 115, 115 } }));

    // New content: the first paste without a new copy lands on the copied coordinates.
    canvas.model.setGraphics({ canvas.page });
    canvas.model.selection().selectGraphics({ canvas.page.get() }, ILCanvasSelection::Mode::Replace);
    ASSERT_TRUE(canvas.model.paste(canvas.pasteboard, shouldPaste));
    EXPECT_EQ(canvas.page->graphics().back()->origin(), QPointF(100, 100));
}

TEST(ILCanvasModel, PastedGraphicLargerOrOutside_IsKeptInsideItsContainer)
{
    Canvas canvas;
    const ILGraphic::Ptr container = addBox(*canvas.page, QRectF(0, 0, 200, 100));
    const ILGraphic::Ptr wide = addBox(*canvas.page, QRectF(50, 300, 300, 50));
    const ILGraphic::Ptr far = addBox(*canvas.page, QRectF(500, 500, 40, 40));
    canvas.model.selection().selectGraphics({ wide.get(), far.get() }, ILCanvasSelection::Mode::Replace);
    ASSERT_TRUE(canvas.model.copy(canvas.pasteboard));

    canvas.model.selection().selectGraphics({ container.get() }, ILCanvasSelection::Mode::Replace);
    std::vector<ILGraphic *> offered;
    std::vector<QRectF> offeredBounds;
    // The delegate keeps only graphics wider than 100: the wide one, cut to 200, passes; the far
    // one, 40 wide, is refused.
    ASSERT_TRUE(canvas.model.paste(canvas.pasteboard, [&](ILGraphic &graphic, ILGraphic &into) {
        offered.push_back(&into);
        offeredBounds.push_back(graphic.bounds());
        return graphic.width() > 100;
    }));

    EXPECT_EQ(offered, (std::vector<ILGraphic *> { container.get(), container.get() }));
    // Cut to the container's width and moved in; the far one moved in before the delegate refused it.
    EXPECT_EQ(offeredBounds, (std::vector<QRectF> { { 0, 50, 200, 50 }, { 160, 60, 40, 40 } }));
    ASSERT_EQ(container->graphics().size(), 1u);
    EXPECT_EQ(container->graphics()[0]->bounds(), QRectF(0, 50, 200, 50));
    // A rect that fits is only moved in, not shrunk: (−10, −10) becomes (0, 0) with its size kept.
    EXPECT_EQ(ILCanvasClipboard::rectClampedToSize(QSizeF(200, 100), QRectF(-10, -10, 20, 20)), QRectF(0, 0, 20, 20));
    // Refused graphics are not selected.
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(),
              (std::vector<ILGraphic *> { container->graphics()[0].get() }));
}

TEST(ILCanvasModel, NothingCopyable_CopyAndCutRefuseAndChangeNothing)
{
    Canvas canvas;
    const ILGraphic::Ptr locked = addBox(*canvas.page, QRectF(100, 100, 20, 20), true);
    canvas.model.selection().selectGraphics({ locked.get() }, ILCanvasSelection::Mode::Replace);
    // Earlier data on the pasteboard shows whether a refused copy or cut wrote anything.
    canvas.pasteboard.setData(ILGraphic::kArrayPasteboardType, "earlier");

    // The only selected graphic is locked, so there is nothing to copy or cut.
    EXPECT_FALSE(canvas.model.copy(canvas.pasteboard));
    EXPECT_FALSE(canvas.model.cut(canvas.pasteboard));
    EXPECT_EQ(canvas.pasteboard.data(ILGraphic::kArrayPasteboardType), "earlier");
    EXPECT_EQ(canvas.page->graphics().size(), 1u);
    // Nothing selected: nowhere to paste.
    canvas.model.selection().clearSelection();
    EXPECT_FALSE(canvas.model.paste(canvas.pasteboard));
}

TEST(ILCanvasModel, DamagedPasteboard_PastesNothing)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace);
    // Data under the graphics type that does not read as graphics.
    canvas.pasteboard.setData(ILGraphic::kArrayPasteboardType, QByteArray("bplist00\x01garbage"));

    // The result is not checked; what counts is that the page and the selection are left as they
    // were.
    canvas.model.paste(canvas.pasteboard, [](ILGraphic &, ILGraphic &) { return true; });
    EXPECT_EQ(canvas.page->graphics().size(), 1u);
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), (std::vector<ILGraphic *> { box.get() }));
}

TEST(ILCanvasModel, CopiedGroup_PastesWithItsChildrenBesideItNotInsideIt)
{
    Canvas canvas;
    const ILGraphic::Ptr group = addBox(*canvas.page, QRectF(100, 100, 200, 200));
    addBox(*group, QRectF(10, 10, 20, 20));
    canvas.model.selection().selectGraphics({ group.get() }, ILCanvasSelection::Mode::Replace);

    // Duplicating a selected group puts the copy beside it on the page, not inside the group.
    ASSERT_TRUE(canvas.model.duplicate(canvas.pasteboard, [](ILGraphic &, ILGraphic &) { return true; }));
    ASSERT_EQ(canvas.page->graphics().size(), 2u);
    EXPECT_EQ(group->graphics().size(), 1u);
    // The copy brings its own child, and the original group keeps only its one.
    EXPECT_EQ(canvas.page->graphics()[1]->graphics().size(), 1u);
}

TEST(ILCanvasModel, AlignLeftEdges_MovesTheOthersToTheLeftmost)
{
    Canvas canvas;
    const ILGraphic::Ptr a = addBox(*canvas.page, QRectF(100, 100, 20, 20));
    const ILGraphic::Ptr b = addBox(*canvas.page, QRectF(150, 200, 20, 20));
    canvas.model.selection().selectGraphics({ a.get(), b.get() }, ILCanvasSelection::Mode::Replace);
    // The leftmost x in the selection, 100, is where b moves.
    canvas.model.alignSelectedGraphics(ILCanvasModel::Edge::Left);
    EXPECT_EQ(b->x(), 100);
}

} // namespace
