/*
 * Tests the header menu of UserManagedColumns. It has one checkable entry per column, named by its
 * header label and checked while the column is visible, and triggering an entry toggles that
 * column's hidden state.
 */
#include "ViewsAndControls/Controls/UserManagedColumns.h"

#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

TEST(UserManagedColumns, HeaderMenu_ListsColumnsCheckedWhileVisibleAndTogglesThem)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Number"), QStringLiteral("Client"), QStringLiteral("Gross")});
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->setSectionHidden(1, true);
    // The object is parented to the header, so the header deletes it.
    auto *columns = new UserManagedColumns(table.horizontalHeader());

    // makeMenu returns a menu that the caller deletes, here through the unique_ptr.
    std::unique_ptr<QMenu> menu(columns->makeMenu());
    const QList<QAction *> entries = menu->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("Number"));
    EXPECT_TRUE(entries.at(0)->isChecked());
    EXPECT_FALSE(entries.at(1)->isChecked());

    // Column 1 starts hidden, so triggering it shows it; column 2 starts visible, so triggering it
    // hides it.
    entries.at(1)->trigger();
    EXPECT_FALSE(table.horizontalHeader()->isSectionHidden(1));
    entries.at(2)->trigger();
    EXPECT_TRUE(table.horizontalHeader()->isSectionHidden(2));
}
