/*
 * Builds each window's menu bar from actions that the command router makes for command names. Each
 * action gets a localised title and an optional shortcut and icon, and each menu is handed to the
 * router's watchMenu after its items are added. Once the bar is full, the name placeholder in
 * every menu and item title is replaced with the application's name.
 */
#include "Workbench/Application/INApplicationCommands.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controls/Icons.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace INApplicationCommands {

namespace {

QAction *addAction(QMenu *menu, CommandRouter *router, const QString &command, const QString &text = {},
                   const QKeySequence &shortcut = {}, const QString &icon = {})
{
    // An empty text reaches the router as an empty string, so the router's own text for that
    // command stays. The shortcut is passed either way.
    QAction *action = router->action(command, text.isEmpty() ? QString() : localizedAppString(text), shortcut);
    // A standard command keeps its desktop shortcut; the menu may still name it for this application.
    if (!text.isEmpty())
        action->setText(localizedAppString(text));
    // An icon the action already has wins over the named one; the named icon only fills a missing
    // one.
    if (!icon.isEmpty() && action->icon().isNull())
        action->setIcon(Icons::icon(icon));
    menu->addAction(action);
    return action;
}

} // namespace

void buildMenuBar(QMainWindow *window, CommandRouter *router)
{
    QMenuBar *bar = window->menuBar();
    QMenu *file = bar->addMenu(localizedAppString(QStringLiteral("&File")));
    // Shortcuts are either standard key bindings, such as New, or fixed key sequences. Items
    // without one pass an empty sequence.
    addAction(file, router, kNewDatabase, QStringLiteral("New Database…"), QKeySequence::New, QStringLiteral("document-new"));
    addAction(file, router, StandardCommands::kOpen, QStringLiteral("Open…"));
    file->addSeparator();
    addAction(file, router, kBackup, QStringLiteral("Back Up…"), QKeySequence(QStringLiteral("Ctrl+Shift+B")),
              QStringLiteral("document-save"));
    addAction(file, router, kRestoreFromBackup, QStringLiteral("Restore from Backup…"), {},
              QStringLiteral("document-revert"));
    addAction(file, router, kChangeDefaultBackupFolder, QStringLiteral("Change Backup Folder…"));
    file->addSeparator();
    addAction(file, router, StandardCommands::kClose);
    addAction(file, router, StandardCommands::kQuit, QStringLiteral("Quit NewApplication"));
    router->watchMenu(file);

    QMenu *edit = bar->addMenu(localizedAppString(QStringLiteral("&Edit")));
    // Undo, Redo and the clipboard commands pass no text, shortcut or icon, so they keep whatever
    // the router gives them.
    for (const QString &command : { StandardCommands::kUndo, StandardCommands::kRedo })
        addAction(edit, router, command);
    edit->addSeparator();
    for (const QString &command :
         { StandardCommands::kCut, StandardCommands::kCopy, StandardCommands::kPaste, StandardCommands::kSelectAll })
        addAction(edit, router, command);
    router->watchMenu(edit);

    QMenu *windows = bar->addMenu(localizedAppString(QStringLiteral("&Window")));
    addAction(windows, router, kOpenLocatorWindow, QStringLiteral("Start Window"),
              QKeySequence(QStringLiteral("Ctrl+Shift+0")));
    addAction(windows, router, kOpenParametersWindow, QStringLiteral("Database Parameters"));
    router->watchMenu(windows);

    QMenu *help = bar->addMenu(localizedAppString(QStringLiteral("&Help")));
    addAction(help, router, StandardCommands::kHelp, QStringLiteral("NewApplication Help"));
    addAction(help, router, kShowJavaScriptHelp, QStringLiteral("JavaScript Reference"));
    addAction(help, router, kOpenOnlineManual, QStringLiteral("Online Manual"));
    addAction(help, router, kOpenSubscriptionURL, QStringLiteral("Newsletter…"));
    help->addSeparator();
    addAction(help, router, kAbout, QStringLiteral("About NewApplication"), {}, QStringLiteral("help-about"));
    router->watchMenu(help);

    // The placeholder is replaced last, once every menu and item exists. Items added to the bar
    // after this keep the placeholder.
    setupBundleNameInMenuBar(bar);
}

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    // When no application name is set, the executable's file name is used instead; a program at
    // /opt/app/bin/tool gives "tool".
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : name;
}

void setupBundleNameInMenuBar(QMenuBar *bar)
{
    const QString name = applicationName();
    // Only the bar's top-level actions are walked here; replaceTitlePlaceholderInMenuItem descends
    // into their submenus.
    for (QAction *action : bar->actions())
        replaceTitlePlaceholderInMenuItem(action, name);
}

void replaceTitlePlaceholderInMenuItem(QAction *item, const QString &name)
{
    // replace() acts on the copy returned by text(), and the result is set back. Every occurrence
    // of the placeholder is replaced, not just the first.
    item->setText(item->text().replace(kApplicationNamePlaceholder, name));
    // A menu's title is kept apart from the text of the action that opens it, so both are
    // rewritten. The method then recurses into the children, to any depth.
    if (QMenu *submenu = item->menu()) {
        submenu->setTitle(submenu->title().replace(kApplicationNamePlaceholder, name));
        for (QAction *child : submenu->actions())
            replaceTitlePlaceholderInMenuItem(child, name);
    }
}

} // namespace INApplicationCommands
