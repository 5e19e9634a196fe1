/*
 * Tests the application menu bar: the placeholder application name in menu titles and item texts,
 * nested submenus included, is replaced by the application's name, and buildMenuBar adds four
 * top-level menus whose commands are reached through the CommandRouter with the platform's
 * standard shortcuts.
 */
#include "Workbench/Application/INApplicationCommands.h"

#include "ViewsAndControls/Commands/CommandRouter.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

TEST(INApplicationCommands, TheApplicationsName_ReplacesThePlaceholderInMenusAndSubmenus)
{
    QMenuBar bar;
    QMenu *help = bar.addMenu("NewApplication Help");
    QAction *about = help->addAction("About NewApplication");
    QMenu *nested = help->addMenu("More");
    QAction *deep = nested->addAction("Quit NewApplication now");
    // The replacement walks submenus two levels deep and swaps only the placeholder word, keeping
    // the surrounding text.
    INApplicationCommands::setupBundleNameInMenuBar(&bar);
    EXPECT_EQ(help->title(), "Ambrel Help");
    EXPECT_EQ(about->text(), "About Ambrel");
    EXPECT_EQ(deep->text(), "Quit Ambrel now");
}

TEST(INApplicationCommands, MenuBar_CarriesTheApplicationsCommandsWithTheDesktopsShortcuts)
{
    QMainWindow window;
    auto *router = new CommandRouter(&window);
    INApplicationCommands::buildMenuBar(&window, router);
    QStringList titles;
    for (QAction *menu : window.menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList { "&File", "&Edit", "&Window", "&Help" }));
    // The new-database command takes the platform's standard New key sequence.
    EXPECT_EQ(router->action(INApplicationCommands::kNewDatabase)->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(router->action("quit")->text(), "Quit Ambrel");
}
