/*
 * Exercises UndoManager. Registrations made during one event loop turn form a single step, which
 * processEvents closes, as does an undo made in the same turn. Explicit groups nest and stay one
 * step inside an event group. Undoing a step registers its redo under the same name. The tests
 * also cover nested disabling, removal by target, the step limit, keeping a step whose first
 * action cannot run, state flags, signals, and misuse raised as AssertionFailure.
 */
#include "Platform/Core/Assert.h"
#include "Platform/Undo/UndoManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A value whose setter registers its own inverse, as the model's undoable setters do.
struct Value {
    UndoManager &undo;
    int value = 0;
    void set(int newValue)
    {
        const int old = value;
        undo.registerUndo(this, [this, old] { set(old); });
        value = newValue;
    }
};

// Processing events ends the current turn, which closes the open event group.
void endTurn()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(UndoManager, Registration_GroupsPerEventLoopTurn)
{
    UndoManager undo;
    Value a{undo};
    a.set(1);
    a.set(2);
    endTurn();
    a.set(3);
    endTurn();
    // The values 1 and 2 were set in one turn and make one step; 3 makes the second step. Undo
    // goes back to 2, then to 0.
    EXPECT_EQ(undo.undoCount(), 2);
    undo.undo();
    EXPECT_EQ(a.value, 2);
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, UndoInSameTurn_ClosesTheEventGroupFirst)
{
    UndoManager undo;
    Value a{undo};
    a.set(5);
    EXPECT_TRUE(undo.canUndo());
    // Undo first closes the group still open in this turn, so the set can be undone at once.
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_TRUE(undo.canRedo());
}

TEST(UndoManager, Undo_RegistersRedoWithTheSameName)
{
    UndoManager undo;
    Value a{undo};
    a.set(7);
    undo.setActionName(QStringLiteral("Change Value"));
    endTurn();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Change Value"));
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Change Value"));
    undo.redo();
    EXPECT_EQ(a.value, 7);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Change Value"));
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(a.value, 0);
}

TEST(UndoManager, NewRegistration_ClearsRedo)
{
    UndoManager undo;
    Value a{undo};
    a.set(1);
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    a.set(2);
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, NestedExplicitGroups_AreOneStepUndoneInReverse)
{
    UndoManager undo;
    // With event grouping off, only explicit groups make steps.
    undo.setGroupsByEvent(false);
    std::vector<int> order;
    undo.beginUndoGrouping();
    undo.registerUndo(nullptr, [&] { order.push_back(1); });
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.registerUndo(nullptr, [&] { order.push_back(2); });
    undo.endUndoGrouping();
    undo.registerUndo(nullptr, [&] { order.push_back(3); });
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    // Undo runs a step's actions last-registered first.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(UndoManager, ExplicitGroupInsideEventGroup_StaysOneStep)
{
    UndoManager undo;
    Value a{undo};
    a.set(1);
    undo.beginUndoGrouping();
    a.set(2);
    undo.endUndoGrouping();
    endTurn();
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(a.value, 0);
}

// The undo runs set(2), set(1) and set(0), and each registers its inverse; redo replays them in
// the original order and ends at 3.
TEST(UndoManager, RedoOfGroup_ReplaysInOriginalOrder)
{
    UndoManager undo;
    Value a{undo};
    a.set(1);
    a.set(2);
    a.set(3);
    undo.undo();
    EXPECT_EQ(a.value, 0);
    undo.redo();
    EXPECT_EQ(a.value, 3);
}

TEST(UndoManager, DisabledRegistration_NestsAndRecordsNothing)
{
    UndoManager undo;
    Value a{undo};
    // Disabling counts up: two disables need two enables before registration resumes, and one
    // enable too many asserts.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    a.set(1);
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    a.set(2);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_THROW(undo.enableUndoRegistration(), AssertionFailure);
}

TEST(UndoManager, RemoveAllActionsWithTarget_LeavesOthersAndDropsEmptySteps)
{
    UndoManager undo;
    Value a{undo};
    Value b{undo};
    a.set(1);
    endTurn();
    a.set(2);
    b.set(5);
    endTurn();
    // The first step held only a's action and is dropped. The second keeps b's action, so undo
    // restores b and leaves a at 2.
    undo.removeAllActions(&a);
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 2);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, LevelsOfUndo_DropsTheOldest)
{
    UndoManager undo;
    Value a{undo};
    // Of the four steps only the last two, setting 3 and 4, are kept, so two undos end at 2.
    undo.setLevelsOfUndo(2);
    for (int i = 1; i <= 4; ++i) {
        a.set(i);
        endTurn();
    }
    EXPECT_EQ(undo.undoCount(), 2);
    undo.undo();
    undo.undo();
    EXPECT_EQ(a.value, 2);
}

// A step whose first action cannot do its work (and changed nothing) stays where it was, whole, with its
// name; its other actions do not run, and the redo stack is left as it was.
TEST(UndoManager, KeptStep_GoesBackWholeToBeTriedAgain)
{
    UndoManager undo;
    Value a{undo};
    Value b{undo};
    bool room = false;
    int tries = 0;
    undo.beginUndoGrouping();
    a.set(1);
    undo.registerUndo(nullptr, [&] {
        ++tries;
        if (!room)
            undo.keepStep();
    });
    undo.setActionName(QStringLiteral("Import"));
    undo.endUndoGrouping();
    b.set(2);
    undo.setActionName(QStringLiteral("Typing"));
    endTurn();
    // The first undo reverts the Typing step. The second tries Import, which is kept: a stays 1
    // and the redo stack still holds only Typing.
    undo.undo();
    undo.undo();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));
    EXPECT_EQ(undo.redoCount(), 1);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Typing"));
    EXPECT_FALSE(undo.isUndoing());
    room = true;
    // With room the step runs fully and goes onto the redo stack above Typing.
    undo.undo();
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoCount(), 2);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Import"));
    undo.redo();
    EXPECT_EQ(a.value, 1);
}

// The action registers itself again, so undo leaves a redo and redo leaves an undo, and the flags
// are read while it runs.
TEST(UndoManager, StateFlags_AreSetWhileActionsRun)
{
    UndoManager undo;
    bool sawUndoing = false;
    bool sawRedoing = false;
    std::function<void()> action = [&] {
        sawUndoing = sawUndoing || undo.isUndoing();
        sawRedoing = sawRedoing || undo.isRedoing();
        undo.registerUndo(nullptr, action);
    };
    undo.registerUndo(nullptr, action);
    undo.undo();
    undo.redo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_TRUE(sawRedoing);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_TRUE(undo.canUndo());
}

TEST(UndoManager, Signals_ReportGroupsAndUndo)
{
    UndoManager undo;
    int opened = 0, closing = 0, undone = 0, changed = 0;
    // One event group opens and closes around the set; undo then reports once.
    QObject::connect(&undo, &UndoManager::didOpenUndoGroup, [&] { ++opened; });
    QObject::connect(&undo, &UndoManager::willCloseUndoGroup, [&] { ++closing; });
    QObject::connect(&undo, &UndoManager::didUndo, [&] { ++undone; });
    QObject::connect(&undo, &UndoManager::changed, [&] { ++changed; });
    Value a{undo};
    a.set(1);
    endTurn();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closing, 1);
    undo.undo();
    EXPECT_EQ(undone, 1);
    EXPECT_GT(changed, 0);
}

TEST(UndoManager, Misuse_IsAnAssertion)
{
    UndoManager undo;
    // Ending a group that was never begun asserts, as does keeping a step outside a running
    // action.
    EXPECT_THROW(undo.endUndoGrouping(), AssertionFailure);
    EXPECT_THROW(undo.keepStep(), AssertionFailure);
    // A step can be kept only by its first action: the next try would run the others again.
    UndoManager steps;
    steps.beginUndoGrouping();
    // The keeping action is registered first, so it runs second on undo, and that is not allowed.
    steps.registerUndo(nullptr, [&steps] { steps.keepStep(); });
    steps.registerUndo(nullptr, [] {});
    steps.endUndoGrouping();
    EXPECT_THROW(steps.undo(), AssertionFailure);
    undo.setGroupsByEvent(false);
    // With event grouping off, registering outside any group asserts, and so does undoing while a
    // group is open.
    EXPECT_THROW(undo.registerUndo(nullptr, [] {}), AssertionFailure);
    undo.beginUndoGrouping();
    undo.registerUndo(nullptr, [] {});
    EXPECT_THROW(undo.undo(), AssertionFailure);
}
