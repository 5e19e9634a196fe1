/*
 * Tests two MenuAdditions helpers. The first attaches a callback to an action, where a later
 * callback replaces the earlier one and an empty one removes it. The second checks the menu entry
 * whose data matches a represented object.
 */
#include "ViewsAndControls/Controls/MenuAdditions.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

TEST(MenuAdditions, BlockAction_ReplacesTheBlockSetBefore)
{
    QAction action;
    QStringList ran;
    MenuAdditions::setBlockAction(&action, [&](QAction *) { ran.append(QStringLiteral("first")); });
    // The callback receives the triggering action as its argument.
    MenuAdditions::setBlockAction(&action, [&](QAction *sender) { ran.append(sender == &action ? "second" : "?"); });
    action.trigger();
    MenuAdditions::setBlockAction(&action, {});
    action.trigger();

    EXPECT_EQ(ran, QStringList{"second"});
    EXPECT_FALSE(MenuAdditions::hasBlockAction(&action));
}

TEST(MenuAdditions, StateForRepresentedObject_ChecksThatEntryOrTheOneBelowTheTitle)
{
    QMenu menu;
    menu.addAction(QString()); // a pull-down's title entry
    QAction *all = menu.addAction(QStringLiteral("All"));
    menu.addSeparator();
    QAction *paid = menu.addAction(QStringLiteral("Paid"));
    paid->setData(QStringLiteral("paymentStatus like 'paid'"));

    MenuAdditions::setStateForActionWithRepresentedObject(&menu, true, QStringLiteral("paymentStatus like 'paid'"));
    EXPECT_TRUE(paid->isChecked());
    // With the flag true, a null object checks the first entry after the empty title entry, which
    // is "All".
    MenuAdditions::setStateForActionWithRepresentedObject(&menu, true, QVariant());
    EXPECT_TRUE(all->isChecked());
    // With the flag false and no matching entry, the earlier check on Paid stays in place.
    MenuAdditions::setStateForActionWithRepresentedObject(&menu, false, QStringLiteral("no such entry"));
    EXPECT_TRUE(paid->isChecked());

    QMenu single;
    QAction *only = single.addAction(QStringLiteral("Only"));
    // Here the only entry is taken as the title, so there is no entry below it to check.
    MenuAdditions::setStateForActionWithRepresentedObject(&single, true, QVariant());
    EXPECT_FALSE(only->isChecked());
}
