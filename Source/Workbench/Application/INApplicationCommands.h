// The commands of the application's menus, by name, and the menu bar every window of the application
// carries (a Linux desktop has no menu bar of its own): File, Edit, Window and Help. Commands go through
// the window's command router: the window's controller takes its own (closing, backing up), the
// application delegate the rest. Main thread only.
#pragma once

#include <QString>

class CommandRouter;
class QAction;
class QMainWindow;
class QMenuBar;

namespace INApplicationCommands {

inline const QString kNewDatabase = QStringLiteral("createNewDatabase");
inline const QString kOpenLocatorWindow = QStringLiteral("openLocatorWindow");
inline const QString kOpenParametersWindow = QStringLiteral("openParametersWindow");
inline const QString kRestoreFromBackup = QStringLiteral("restoreFromBackup");
inline const QString kChangeDefaultBackupFolder = QStringLiteral("changeDefaultBackupFolder");
inline const QString kBackup = QStringLiteral("backup");
inline const QString kShowJavaScriptHelp = QStringLiteral("showJavaScriptHelp");
inline const QString kOpenOnlineManual = QStringLiteral("openOnlineManual");
inline const QString kOpenSubscriptionURL = QStringLiteral("openSubscriptionURL");
inline const QString kAbout = QStringLiteral("orderFrontStandardAboutPanel");

// Stands for the application's name in menu titles.
inline const QString kApplicationNamePlaceholder = QStringLiteral("NewApplication");

// Fills the window's menu bar; the texts are localised and carry the application's name.
void buildMenuBar(QMainWindow *window, CommandRouter *router);
// The application's name, or the program's file name when it has none.
QString applicationName();
// Puts the application's name in place of every "NewApplication" in the titles of the bar's menus and
// items, submenus included.
void setupBundleNameInMenuBar(QMenuBar *bar);
void replaceTitlePlaceholderInMenuItem(QAction *item, const QString &name);

} // namespace INApplicationCommands
