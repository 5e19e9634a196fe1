/*
 * Tests the workbench window's view layer: the split view's pane limits, the navigation
 * controller's will/did signals across animated pushes and pops, and how the detail side follows
 * the current pane's selection. The tests set up detail views by hand, hand them to a content
 * controller, select that pane and then change the array controller's selection. After each change
 * they check what the detail navigation, title field and segmented control show. A pane switch
 * puts off its details until the list is drawn, so tests either settle or poll
 * isDetailsViewPending through waitFor. The actions helper turns recorded signal arguments into
 * lists of action codes.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Actions/INWorkbenchActionButtonsViewController.h"
#include "Workbench/View/INNavigationLayerViewController.h"
#include "Workbench/View/INNavigationViewController.h"
#include "Workbench/View/INSplitViewController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>

#include <algorithm>
#include <utility>

using namespace WorkbenchWindowTest;

namespace {

// Runs the event loop until `done` holds or ten seconds passed: a loaded machine (a sanitizer build
// beside other work) may take seconds for a 20 ms transition.
template<class Condition> bool waitFor(Condition done)
{
    // Ten seconds bound the wait; each pass handles events for at most 10 ms, so `done` is checked
    // again often and an idle queue does not spin.
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Returns `done()` again rather than the deadline's state, so a condition met in the very last
    // pass still counts as success.
    return done();
}

// Takes the first argument of each recorded emission as an int. In the navigation test below,
// setting the root records 0, a push 1 and a pop 2, so a whole sequence compares in one
// expectation.
QList<int> actions(const QSignalSpy &spy)
{
    QList<int> found;
    for (const QList<QVariant> &arguments : spy)
        found.append(arguments.first().toInt());
    return found;
}

// Adds no members; its tests use the window fixture's openNew, makeEntry, save and settle.
class INWorkbenchViewTest : public WorkbenchWindowFixture
{
};

} // namespace

TEST(INSplitViewController, Limits_FollowThePanesSizes_AndALimitOfZeroIsNoLimit)
{
    // The largest first-pane size is the smaller of maxCoordinate and size minus minCoordinate2,
    // where 0 drops that limit: 800, 300, 400 gives min(300, 800 − 400) = 300.
    const struct {
        double size, maxCoordinate, minCoordinate2;
        double largest;
    } largest[] = {
        { 800, 300, 400, 300 }, // the first pane's largest size
        { 800, 500, 400, 400 }, // the second pane's smallest size
        { 800, 0, 400, 400 },   // no largest size: only the second pane limits
        { 800, 0, 0, 800 },     // no limits at all: the whole split view
    };
    for (const auto &entry : largest)
        EXPECT_EQ(INSplitViewController::constrainMaxCoordinate(entry.size, entry.maxCoordinate, entry.minCoordinate2),
                  entry.largest)
            << entry.maxCoordinate << " " << entry.minCoordinate2;
    // The smallest first-pane size is the larger of minCoordinate and size minus maxCoordinate2,
    // with 0 again meaning no limit: 800, 100, 500 gives max(100, 800 − 500) = 300.
    const struct {
        double size, minCoordinate, maxCoordinate2;
        double smallest;
    } smallest[] = {
        { 800, 200, 0, 200 },   // no largest second pane: the first pane's smallest size
        { 800, 100, 500, 300 }, // the second pane may not grow past 500
        { 800, 0, 0, 0 },
    };
    for (const auto &entry : smallest)
        EXPECT_EQ(INSplitViewController::constrainMinCoordinate(entry.size, entry.minCoordinate, entry.maxCoordinate2),
                  entry.smallest)
            << entry.minCoordinate << " " << entry.maxCoordinate2;

    // With a smallest size set, only the first pane may collapse. By default the second of two
    // panes takes resizing, and adjustsSecondPanel hands resizing to the first one instead.
    INSplitViewController split;
    split.minCoordinate = 100;
    EXPECT_TRUE(split.canCollapseSubview(0));
    EXPECT_FALSE(split.canCollapseSubview(1));
    EXPECT_TRUE(split.shouldAdjustSizeOfSubview(1, 2));
    EXPECT_FALSE(split.shouldAdjustSizeOfSubview(0, 2));
    split.adjustsSecondPanel = true;
    EXPECT_TRUE(split.shouldAdjustSizeOfSubview(0, 2));
    EXPECT_FALSE(split.shouldAdjustSizeOfSubview(1, 2));
}

TEST(INNavigationViewController, ARootIsToldAtOnce_APushAfterItsTransition_AndAnInterruptedOneNotAtAll)
{
    INNavigationViewController navigation;
    // A short transition keeps the test fast, while waitFor still allows a slow machine up to ten
    // seconds.
    navigation.setTransitionDuration(20);
    navigation.view()->resize(400, 300);
    INViewController root;
    INViewController pushed;
    INViewController other;
    QSignalSpy will(&navigation, &INNavigationViewController::willPerformAction);
    QSignalSpy did(&navigation, &INNavigationViewController::didPerformAction);

    // A root is set without a transition, so will and did both record 0 at once.
    navigation.setRootViewController(&root);
    EXPECT_EQ(actions(will), QList<int>{ 0 });
    EXPECT_EQ(actions(did), QList<int>{ 0 });
    EXPECT_EQ(navigation.currentViewController(), &root);

    // A push reports `will` immediately but `did` only after its transition ends, so `did` still
    // holds just the root's 0 here.
    navigation.pushViewController(&pushed);
    EXPECT_EQ(actions(will), (QList<int>{ 0, 1 }));
    EXPECT_EQ(actions(did), QList<int>{ 0 });
    ASSERT_TRUE(waitFor([&] { return did.count() == 2; }));
    EXPECT_EQ(actions(did), (QList<int>{ 0, 1 }));
    EXPECT_EQ(navigation.currentViewController(), &pushed); // the pushed controller, not its layer
    ASSERT_EQ(navigation.viewControllers().size(), 2);
    // The pushed controller sits inside a layer controller on the stack, while
    // currentViewController still reports the pushed one.
    EXPECT_TRUE(qobject_cast<INNavigationLayerViewController *>(navigation.viewControllers().last()));

    // A push interrupted by a pop tells nothing of the push.
    navigation.pushViewController(&other);
    // Waiting until the animation is running makes the pop interrupt the push mid-transition
    // rather than follow it.
    ASSERT_TRUE(waitFor([&] { return navigation.isAnimating(); }));
    navigation.popViewController();
    ASSERT_TRUE(waitFor([&] { return !navigation.isAnimating(); }));
    settle();
    // The second push and the pop both announced themselves (1, 2), but only the pop finished (2).
    // The stack is back to the first pushed controller.
    EXPECT_EQ(actions(will), (QList<int>{ 0, 1, 1, 2 }));
    EXPECT_EQ(actions(did), (QList<int>{ 0, 1, 2 }));
    EXPECT_EQ(navigation.currentViewController(), &pushed);
}

TEST_F(INWorkbenchViewTest, TheDetailSide_ShowsTheDetailViewsOfOneObject_AndTheActionsOfNoneOrSeveral)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    for (const char *nr : { "RE-1", "RE-2" })
        makeEntry(workbench, QString::fromLatin1(nr), QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    ASSERT_TRUE(save(workbench));
    const QString key = QString::fromLatin1(INWorkbench::kEntryControllerKey);
    INWorkbenchContentController *pane = workbench->contentControllerForKey(key);
    QList<INWorkbenchDetailViewController *> details;
    for (const char *title : { "Document", "Payments", "Files" }) {
        // Each detail controller is made with the workbench and the pane, three in all, and titled
        // for the segmented control.
        auto *detail = new INWorkbenchDetailViewController(workbench, pane);
        detail->setTitle(QString::fromLatin1(title));
        details.append(detail);
    }
    pane->setDetailViewControllers(details);
    // Index 1 is chosen before any selection, so the second detail view is the one shown once a
    // single row is selected.
    pane->setDetailSelectionIndex(1);
    pane->setMultipleSelectionTitle(QStringLiteral("2 documents"));
    pane->setEmptySelectionTitle(QStringLiteral("No document"));
    workbench->selectContentControllerWithKey(key);
    settle();
    INWorkbenchViewController *view = workbench->workbenchViewController();
    ArrayController *list = pane->arrayController();
    // The two entries made above are the rows of the document pane's list.
    ASSERT_EQ(list->count(), 2);

    // Nothing selected: the action buttons with the empty-selection title.
    list->setSelectedObjects({});
    settle();
    // With no row selected, the detail navigation shows the action buttons rather than any detail
    // view.
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), view->actionButtonsViewController());
    EXPECT_EQ(view->detailTitleTextField()->text(), QStringLiteral("No document"));
    EXPECT_TRUE(view->segmentedControl()->isHidden());

    // One: its three detail views in the segmented control, the one chosen before shown, each given the object.
    list->setSelectedObjects({ list->objectAt(0) });
    settle();
    ASSERT_EQ(view->segmentedControl()->count(), 3);
    EXPECT_EQ(view->segmentedControl()->tabText(2), QStringLiteral("Files"));
    EXPECT_EQ(view->segmentedControl()->currentIndex(), 1);
    EXPECT_FALSE(view->segmentedControl()->isHidden());
    EXPECT_TRUE(view->detailTitleTextField()->isHidden());
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), details.at(1));
    // Every detail view gets the selected object, not only the one on screen, so switching
    // segments shows the same object.
    for (INWorkbenchDetailViewController *detail : details)
        EXPECT_EQ(detail->representedObject(), list->objectAt(0));
    // Clicking a segment swaps the shown detail view directly, with no settle needed.
    view->segmentedControlClicked(2);
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), details.at(2));

    // Two: the action buttons with the multiple-selection title; the detail views keep their object.
    list->setSelectedObjects({ list->objectAt(0), list->objectAt(1) });
    settle();
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), view->actionButtonsViewController());
    EXPECT_EQ(view->detailTitleTextField()->text(), QStringLiteral("2 documents"));
    // Selecting two rows does not clear the detail views' object; they keep the one from the
    // single selection.
    EXPECT_EQ(details.first()->representedObject(), list->objectAt(0));

    // A pane with one detail view shows its title, no segmented control.
    pane->setDetailViewControllers({ details.first() });
    list->setSelectedObjects({ list->objectAt(1) });
    settle();
    EXPECT_TRUE(view->segmentedControl()->isHidden());
    EXPECT_EQ(view->detailTitleTextField()->text(), QStringLiteral("Document"));
}

// The release of unused objects a pane switch asks for waits for the pane's details (their views may be
// all that holds what they show) and runs as they are shown, not on a later look.
TEST_F(INWorkbenchViewTest, APaneShown_LetsGoOfUnusedObjectsAsItsDetailsAreShown)
{
    const StandInPane others(INWorkbench::kClientControllerKey);
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    makeEntry(workbench, QStringLiteral("RE-1"), QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    ASSERT_TRUE(save(workbench));
    INWorkbenchViewController *view = workbench->workbenchViewController();
    ManagedObjectContext *context = workbench->managedObjectContext();
    INWorkbenchContentController *documents = workbench->contentControllerForKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    INWorkbenchContentController *other = workbench->contentControllerForKey(QString::fromLatin1(INWorkbench::kClientControllerKey));
    workbench->selectContentControllerWithKey(documents->controllerKey());
    settle();
    // Objects nobody holds, read now (of the first kind a new database has): a release lets go of them.
    const auto readUnused = [context] {
        QList<qint64> keys;
        for (const char *entity : { "Layout", "Unit", "TaxRule", "Currency" }) {
            for (const ManagedObject *object : context->executeFetchRequest(FetchRequest(QString::fromLatin1(entity))))
                keys.append(object->objectID().key());
            if (!keys.isEmpty())
                break;
        }
        return keys;
    };
    // Counts how many of the keys still have a registered object in the context.
    const auto registered = [context](const QList<qint64> &keys) {
        return std::count_if(keys.begin(), keys.end(), [context](qint64 key) { return context->hasObjectForKey(key); });
    };
    QList<qint64> unused = readUnused();
    ASSERT_FALSE(unused.isEmpty());
    // A baseline: a plain release drops every object just read, so a later count of zero means a
    // release has run.
    context->releaseUnusedObjects();
    ASSERT_EQ(registered(unused), 0);

    // Reading again registers the objects anew before the pane switch.
    unused = readUnused();
    workbench->selectContentControllerWithKey(other->controllerKey());
    // The switch only marks the details as pending; the release it asks for has not run yet.
    ASSERT_TRUE(view->isDetailsViewPending());
    QCoreApplication::processEvents();
    // One pass of events may already draw the list on a fast machine. Only while the details are
    // still pending must every object still be registered.
    if (view->isDetailsViewPending()) {
        EXPECT_EQ(registered(unused), unused.size());
    }
    // Settling lets the pending details show, and the release that waited for them runs with them.
    settle();
    EXPECT_FALSE(view->isDetailsViewPending());
    EXPECT_EQ(registered(unused), 0);
}

TEST_F(INWorkbenchViewTest, APaneShown_ShowsItsListAtOnce_ItsSelectionsDetailsOnceTheListIsDrawn_NothingOfThePaneBefore)
{
    const StandInPane others(INWorkbench::kClientControllerKey);
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    for (const char *nr : { "RE-1", "RE-2" })
        makeEntry(workbench, QString::fromLatin1(nr), QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    ASSERT_TRUE(save(workbench));
    INWorkbenchViewController *view = workbench->workbenchViewController();
    const auto paneWithDetail = [workbench](const char *key, const char *title) {
        INWorkbenchContentController *pane = workbench->contentControllerForKey(QString::fromLatin1(key));
        auto *detail = new INWorkbenchDetailViewController(workbench, pane);
        detail->setTitle(QString::fromLatin1(title));
        pane->setDetailViewControllers({ detail });
        return std::pair { pane, detail };
    };
    // Each pane gets a single detail view with its own title, so the shown controller tells which
    // pane's details are on screen.
    const auto [documents, documentDetail] = paneWithDetail(INWorkbench::kEntryControllerKey, "Document");
    const auto [other, otherDetail] = paneWithDetail(INWorkbench::kClientControllerKey, "Other");
    workbench->selectContentControllerWithKey(documents->controllerKey());
    settle();
    ArrayController *list = documents->arrayController();
    ASSERT_EQ(list->count(), 2);
    // Selecting the pane leaves one of its two rows selected, which is why its detail view shows.
    ASSERT_EQ(documents->selectedObjects().size(), 1);
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), documentDetail);

    // Another pane: its list at once, the detail side empty (not the documents' details) until the
    // window has drawn the list.
    workbench->selectContentControllerWithKey(other->controllerKey());
    EXPECT_EQ(workbench->currentContentController(), other);
    EXPECT_EQ(other->arrayController()->count(), 2);
    EXPECT_TRUE(view->isDetailsViewPending());
    // Nothing is shown during the wait, not even the previous pane's detail view.
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), nullptr);
    EXPECT_TRUE(view->detailTitleTextField()->text().isEmpty());
    // Polls because the list is drawn by the event loop at some later pass.
    ASSERT_TRUE(waitFor([view] { return !view->isDetailsViewPending(); }));
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), otherDetail);
    EXPECT_EQ(view->detailTitleTextField()->text(), QStringLiteral("Other"));

    // Back, and another row chosen before that pass: its details at once, and the pass changes nothing.
    workbench->selectContentControllerWithKey(documents->controllerKey());
    // The selection changes before the deferred pass from the switch back has run.
    list->setSelectedObjects({ list->objectAt(1) });
    // A selection change shows the details at once and ends the pending state.
    EXPECT_FALSE(view->isDetailsViewPending());
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), documentDetail);
    EXPECT_EQ(documentDetail->representedObject(), list->objectAt(1));
    // Settling runs whatever the switch left queued; the two checks after it confirm the row
    // picked on 408 is still shown.
    settle();
    EXPECT_EQ(view->detailNavigationViewController()->currentViewController(), documentDetail);
    EXPECT_EQ(documentDetail->representedObject(), list->objectAt(1));
}
