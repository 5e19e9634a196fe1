/*
 * Checks the rules ILCanvasSelection keeps. When given index paths, it keeps unlocked selectable
 * graphics, keeps a locked one only when nothing else qualifies, sorts by path and ignores paths
 * that point nowhere. Selecting the same graphics again must not repaint. A selected group hides
 * its selected children from the top graphics. After reordering, deletion, undo and redo, once the
 * model is told through structureDidChange, the selection tracks its graphics. The path rules are
 * table-driven through SelectionCase and a parameterized test named after each case.
 */
#include "LayoutDesigner/CanvasTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestSupport;

// One selection case: the boxes to build, the child indices to request as paths, and the indices
// expected to remain selected.
struct SelectionCase
{
    // Used as the test name's suffix by the name generator of the instantiation below.
    const char *name;
    // Per box: locked, selectable.
    std::vector<std::pair<bool, bool>> boxes;
    // Indices of the boxes asked for, and of those that end up selected.
    std::vector<int> asked;
    std::vector<int> selected;
};

class ILCanvasSelectionRule : public testing::TestWithParam<SelectionCase>
{ };

// The boxes are laid side by side in page order, so a box's child index equals its position in the
// case's list.
TEST_P(ILCanvasSelectionRule, SelectsUnlockedSelectableGraphicsAndALockedOneOnlyAlone)
{
    Canvas canvas;
    std::vector<ILGraphic::Ptr> boxes;
    for (const auto &[locked, selectable] : GetParam().boxes) {
        // boxes.size() is read before the push, so box i sits at x = 10 * i: 0, 10, 20. At 5
        // points wide, the boxes never overlap.
        boxes.push_back(addBox(*canvas.page, QRectF(10.0 * boxes.size(), 0, 5, 5), locked));
        boxes.back()->setSelectable(selectable);
    }
    QList<ILIndexPath> paths;
    // The path's first element, 0, is the page, the only top-level graphic of the model. The
    // second element is the child's index.
    for (int index : GetParam().asked)
        paths.append({ 0, index });
    canvas.model.selection().setSelectionIndexPaths(paths);

    std::vector<ILGraphic *> expected;
    for (int index : GetParam().selected)
        expected.push_back(boxes[size_t(index)].get());
    EXPECT_EQ(canvas.model.selection().selectedGraphicPointers(), expected);
}

// Each case in brief. LockedBesideUnlocked drops the locked box because an unlocked one was
// requested. Two locked boxes leave a single one. An unselectable box is never kept. The order {
// 2, 0 } comes back as { 0, 2 }. Index 5 on a page with one child is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ILCanvasSelectionRule,
    testing::Values(SelectionCase { "LockedBesideUnlocked", { { true, true }, { false, true } }, { 0, 1 }, { 1 } },
                    SelectionCase { "TwoLocked_TheLastPath", { { true, true }, { true, true } }, { 1, 0 }, { 1 } },
                    SelectionCase { "UnselectableAlone", { { false, false } }, { 0 }, {} },
                    SelectionCase { "UnselectableBesideSelectable", { { false, false }, { false, true } }, { 0, 1 }, { 1 } },
                    SelectionCase { "SortedByPath", { { false, true }, { false, true }, { false, true } }, { 2, 0 }, { 0, 2 } },
                    SelectionCase { "PathBeyondTheChildren", { { false, true } }, { 0, 5 }, { 0 } }),
    [](const testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

// selectGraphics reports whether anything changed. The view's two callbacks share one counter, so
// the second selection must cause no invalidation of either kind.
TEST(ILCanvasSelection, SameSelectionAgain_PaintsNothing)
{
    Canvas canvas;
    const ILGraphic::Ptr box = addBox(*canvas.page, QRectF(10, 10, 50, 50));
    int invalidations = 0;
    canvas.model.setView({ [&](const QRectF &) { ++invalidations; }, [&] { ++invalidations; } });

    // The first selection changes the state and invalidates once.
    EXPECT_TRUE(canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace));
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(canvas.model.selection().selectGraphics({ box.get() }, ILCanvasSelection::Mode::Replace));
    EXPECT_EQ(invalidations, 1);
}

// The child is added to the group box. Asking for child, group and other yields only the group and
// other among the top graphics.
TEST(ILCanvasSelection, GroupAndItsChild_TheTopGraphicsHoldTheGroupOnly)
{
    Canvas canvas;
    const ILGraphic::Ptr group = addBox(*canvas.page, QRectF(10, 10, 200, 200));
    const ILGraphic::Ptr child = addBox(*group, QRectF(10, 10, 20, 20));
    const ILGraphic::Ptr other = addBox(*canvas.page, QRectF(300, 10, 20, 20));
    canvas.model.selection().selectGraphics({ child.get(), group.get(), other.get() }, ILCanvasSelection::Mode::Replace);

    EXPECT_EQ(canvas.model.selection().selectedTopGraphics(), (std::vector<ILGraphic *> { group.get(), other.get() }));
}

// The first delete removes the selected graphic and empties the selection. The second delete must
// then remove nothing, even though second now sits at the removed graphic's index.
TEST(ILCanvasSelection, DeletePressedTwice_NeverDeletesTheSiblingThatTookThePlace)
{
    Canvas canvas;
    const ILGraphic::Ptr first = addBox(*canvas.page, QRectF(10, 10, 20, 20));
    const ILGraphic::Ptr second = addBox(*canvas.page, QRectF(40, 10, 20, 20));
    const ILGraphic::Ptr third = addBox(*canvas.page, QRectF(70, 10, 20, 20));
    canvas.model.selection().selectGraphics({ first.get() }, ILCanvasSelection::Mode::Replace);

    canvas.model.deleteSelectedGraphics();
    EXPECT_TRUE(canvas.model.selection().isEmpty());
    canvas.model.deleteSelectedGraphics();

    // Only first is gone, and the others keep their order.
    EXPECT_EQ(canvas.page->graphics(), (std::vector<ILGraphic::Ptr> { second, third }));
}

// The selection holds graphics, not bare paths, so its paths move with the graphics through
// reordering and undo, and a graphic removed by redo leaves the selection.
TEST(ILCanvasSelection, StructuralChanges_TheSelectionFollowsItsGraphics)
{
    Canvas canvas;
    canvas.attachUndo();
    const ILGraphic::Ptr first = addBox(*canvas.page, QRectF(10, 10, 20, 20));
    const ILGraphic::Ptr second = addBox(*canvas.page, QRectF(40, 10, 20, 20));
    // Undo is attached before the boxes are added, and those additions are then cleared, so undo
    // only reverts what the test does afterwards.
    canvas.undo.removeAllActions();
    ILCanvasSelection &selection = canvas.model.selection();
    selection.selectGraphics({ first.get() }, ILCanvasSelection::Mode::Replace);

    canvas.model.bringSelectedGraphicsToFront();
    // Bringing first to the front moves it after second, to child index 1.
    EXPECT_EQ(selection.selectionIndexPaths(), (QList<ILIndexPath> { { 0, 1 } }));
    EXPECT_EQ(selection.selectedTopGraphics(), (std::vector<ILGraphic *> { first.get() }));

    // Undone, the order comes back; the selection still names the same graphic, at its old place.
    canvas.undo.undo();
    // Each undo or redo is followed by structureDidChange before the selection is checked.
    canvas.model.structureDidChange();
    EXPECT_EQ(canvas.page->graphics().front(), first);
    EXPECT_EQ(selection.selectionIndexPaths(), (QList<ILIndexPath> { { 0, 0 } }));

    // A graphic taken away by undo leaves the selection.
    canvas.model.deleteSelectedGraphics();
    canvas.undo.undo();
    canvas.model.structureDidChange();
    // The deletion has been undone, so first is back and can be selected again before redo takes
    // it away once more.
    selection.selectGraphics({ first.get() }, ILCanvasSelection::Mode::Replace);
    canvas.undo.redo();
    canvas.model.structureDidChange();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(canvas.page->graphics(), (std::vector<ILGraphic::Ptr> { second }));
}

} // namespace
