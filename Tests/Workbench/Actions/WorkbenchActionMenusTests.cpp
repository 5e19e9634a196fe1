/*
 * Tests how workbench actions become menu items and run. populateWithActions appends groups of
 * actions to an existing menu with a separator before each group, and triggering an item performs
 * its action on the given workbench; block actions receive the workbench, target actions receive
 * the action itself. Registered actions are looked up by the string in a menu item's data.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Workbench/Actions/WorkbenchActionMenus.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAction>
#include <QMenu>

using namespace WorkbenchWindowTest;

namespace {

class Target
{
public:
    // Records each action handed to it, so the test can check the sender.
    void run(INWorkbenchAction *sender) { senders.append(sender); }
    QList<INWorkbenchAction *> senders;
};

class WorkbenchActionMenusTest : public WorkbenchWindowFixture
{
};

} // namespace

TEST_F(WorkbenchActionMenusTest, GroupsOfActions_AreMenuEntriesEachGroupAfterASeparator_RunThroughTheWorkbench)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    QList<INWorkbench *> ran;
    const auto blockAction = [&ran](const QString &title) {
        // Each block action appends the workbench it ran on to ran.
        INWorkbenchActionPtr action = INWorkbenchAction::actionWithBlock([&ran](INWorkbench &on) { ran.append(&on); });
        action->setTitle(title);
        return action;
    };
    Target target;
    INWorkbenchActionPtr untitled = INWorkbenchAction::actionWithTarget(&target, &Target::run);
    const INWorkbenchActionGroups groups{ { blockAction(QStringLiteral("Print")), blockAction(QStringLiteral("Send")) },
                                          { untitled, blockAction(QStringLiteral("Delete")) } };
    QMenu menu;
    // The existing item stays first; two groups of two add a separator each, giving 7 entries:
    // Kept, separator, Print, Send, separator, the untitled action, Delete.
    menu.addAction(QStringLiteral("Kept"));
    WorkbenchActionMenus::populateWithActions(&menu, groups, workbench);
    const QList<QAction *> entries = menu.actions();
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("Kept"));
    EXPECT_TRUE(entries.at(1)->isSeparator());
    EXPECT_EQ(entries.at(2)->text(), QStringLiteral("Print"));
    EXPECT_TRUE(entries.at(4)->isSeparator());
    // An action without a title gives an item with empty text and no shortcut, and the item maps
    // back to the same action object.
    EXPECT_EQ(entries.at(5)->text(), QString());
    EXPECT_TRUE(entries.at(5)->shortcut().isEmpty());
    EXPECT_EQ(WorkbenchActionMenus::actionOfMenuItem(entries.at(5)), untitled);

    // Entry 3 is Send, run once on the workbench passed to populateWithActions.
    entries.at(3)->trigger();
    EXPECT_EQ(ran, QList<INWorkbench *>{ workbench });
    // A target-and-selector action passes itself to its target, not the workbench.
    entries.at(5)->trigger();
    EXPECT_EQ(target.senders, QList<INWorkbenchAction *>{ untitled.get() });

    // A block action without a block does nothing.
    auto empty = std::make_shared<INWorkbenchBlockAction>(nullptr);
    // An action without a block is performed with no effect; the test expects only that it
    // returns.
    workbench->performAction(empty);
}

TEST_F(WorkbenchActionMenusTest, RegisteredActions_RunByTheKeyTheirMenuItemCarries)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    int first = 0;
    int second = 0;
    // Both actions are registered under "csv"; only the second runs afterwards, so a later
    // registration replaces the earlier one.
    workbench->registerAction(INWorkbenchAction::actionWithBlock([&first](INWorkbench &) { ++first; }), QStringLiteral("csv"));
    workbench->registerAction(INWorkbenchAction::actionWithBlock([&second](INWorkbench &) { ++second; }), QStringLiteral("csv"));
    QAction item;
    item.setData(QStringLiteral("csv"));
    workbench->performRegisteredActionFromMenuItem(&item);
    item.setData(QStringLiteral("unknown"));
    // A key nothing is registered under runs nothing.
    workbench->performRegisteredActionFromMenuItem(&item);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}
