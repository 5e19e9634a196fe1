// The window of one open database ("Workbench"), which owns the database's document while it is open:
// the sidebar on the left, the workbench view on the right (the current list pane beside its detail
// side), a tool bar with the add commands and the menus of the database. It makes each list pane
// (content controller) once by its class name and keeps it, runs every command of its panes as a
// workbench action on its own database, and keeps the window's frame and its splitters per database.
// The title shows the database's name and whether it has unsaved changes.
//
// Close sequence: the edit in progress is committed, the database saved, its automatic backup made (when
// the database asks for one and the application has not made it already, as quitting does),
// "INWorkbenchWillCloseNotification" posted (panes and detail views let go of the workbench and its
// context) and the document closed.
//
// Memory: the window's context lets go of the objects nobody holds (releaseUnusedObjects) after the list
// pane changed, and when the application has been idle for a moment after a change of the data or after a
// list let go of rows scrolled out of view; lists keep what they show through their fetched results, and
// panes hold their selection.
// Main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"
#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class CommandRouter;
class DelayedCalls;
class INPersistentDocument;
class INScriptWindowController;
class INSplitViewController;
class INWorkbenchContentController;
class INWorkbenchSidebarViewController;
class INWorkbenchViewController;
class INViewController;
class ManagedObjectContext;
class NotificationCenter;
class QAction;
class QLabel;
class QMainWindow;
class QSplitter;
class QToolBar;
class UndoManager;
class UndoResponder;
class UserDefaults;
namespace Ui {
class Workbench;
}

class INWorkbench : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    static const QString kWillCloseNotification; // "INWorkbenchWillCloseNotification" (object: the workbench)

    // The keys of the list panes: the class names of their content controllers.
    static constexpr const char *kEntryControllerKey = "INWorkbenchEntryController";
    static constexpr const char *kClientControllerKey = "INWorkbenchClientController";
    static constexpr const char *kProjectControllerKey = "INWorkbenchProjectController";
    static constexpr const char *kCatalogControllerKey = "INWorkbenchCatalogController";
    static constexpr const char *kUpcomingControllerKey = "INWorkbenchUpcomingController";
    static constexpr const char *kLayoutControllerKey = "INWorkbenchLayoutController";
    static constexpr const char *kReportControllerKey = "INWorkbenchReportController";
    static constexpr const char *kSettingsControllerKey = "INWorkbenchSettingsController";

    // The commands of the window's menus and tool bar, by name.
    static const QString kAddDocument, kAddClient, kAddSupplier, kAddClientFromAddressBook, kAddProject, kAddItem,
        kAddCatalog, kAddSmartCatalog, kAddSmartFolder, kImportFromXML, kExportToXML, kFocusNextPane,
        kFocusPreviousPane, kShowScriptWindow;

    enum class AutomaticBackup { AsTheDatabaseAsks, AlreadyMade };

    // Takes the open document; the window shows once showWindow() is called.
    INWorkbench(std::unique_ptr<INPersistentDocument> document, const INApplicationServices &services);
    ~INWorkbench() override;

    // The open workbench whose database has this context, or null.
    static INWorkbench *workbenchForManagedObjectContext(const ManagedObjectContext *context);

    QMainWindow *window() const;
    CommandRouter *commandRouter() const { return m_router; }
    // Null once the window closed.
    INPersistentDocument *document() const { return m_document.get(); }
    ManagedObjectContext *managedObjectContext() const;
    // The package of the database, also after the window closed.
    const QString &filePath() const { return m_filePath; }
    bool isClosed() const { return !m_document; }
    UserDefaults &userDefaults() const;
    NotificationCenter &notificationCenter() const;
    const INApplicationServices &services() const { return m_services; }

    void showWindow();
    // The close sequence; false when the window stays open: an edit that does not validate, or a save
    // that failed and the user chose to keep the window.
    bool closeWindow(AutomaticBackup backup = AutomaticBackup::AsTheDatabaseAsks);

    // Commits the edits of the window; false (the field focused, saying why) when one does not validate.
    bool commitEditing();
    // Saves the database. When that fails the user is told why and chooses: `keepTitle` (the first, the
    // default) answers false and keeps everything; `discardTitle` gives the changes up and answers true.
    bool saveOrAskToDiscard(const QString &keepTitle, const QString &discardTitle);
    // The automatic backup of the database when it asks for one; a failure is shown, not fatal.
    void makeAutomaticBackup();

    // --- Panes -------------------------------------------------------------------------------------------
    INWorkbenchViewController *workbenchViewController() const { return m_workbenchViewController; }
    INWorkbenchSidebarViewController *sidebarViewController() const { return m_sidebarViewController; }
    // The pane of the key, made on first request through the registry of content controllers and kept;
    // null (and nothing kept) for a key no class registered.
    INWorkbenchContentController *contentControllerForKey(const QString &key);
    // Makes the pane of the key current, unless it is already.
    void selectContentControllerWithKey(const QString &key);
    INWorkbenchContentController *currentContentController() const;
    QVariantList selectedObjects() const;
    // Shows the object: selects the sidebar node with the identifier (or representing `representedObject`),
    // which makes the pane current, then the object in the pane.
    void selectObject(const QVariant &object, const QString &controllerKey, const QString &sidebarIdentifier);
    void selectObjectWithRepresentedObject(const QVariant &object, const QString &controllerKey,
                                           const QVariant &representedObject);
    void selectSidebarNodeWithIdentifier(const QString &identifier);
    void selectSidebarNodeWithRepresentedObject(const QVariant &object);
    void expandParentsForSidebarNodeWithRepresentedObject(const QVariant &object);
    void pushDetailViewController(INViewController *controller);
    // The undo manager of the window: the shown detail view's, else the database's.
    UndoManager *undoManager() const;

    // --- Actions -----------------------------------------------------------------------------------------
    // Runs the action: its delegate may put another action in its place or cancel it, then the action
    // runs with this workbench, then the delegate of the action that ran hears of it.
    void performAction(const INWorkbenchActionPtr &action);
    void registerAction(const INWorkbenchActionPtr &action, const QString &key);
    INWorkbenchActionPtr registeredAction(const QString &key) const;
    // Runs the action registered under the item's data (a key).
    void performRegisteredActionFromMenuItem(const QAction *item);
    // Runs the action an item of WorkbenchActionMenus carries.
    void performActionFromMenuItem(const QAction *item);
    // The action an add command runs (made once and kept for documents, address-book clients, projects
    // and items, new for the others); null when the command's class is not built.
    INWorkbenchActionPtr actionForAddCommand(const QString &command, QAction *sender = nullptr);
    // The items of the tool bar, in order ("" for a flexible space).
    static QStringList toolbarDefaultItemIdentifiers();

    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

signals:
    // The window closed and the document with it; the workbench may be deleted now.
    void didClose(INWorkbench *workbench);

protected:
    // Keeps the line of the store's check in the tool bar's space as the window's size changes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupViews();
    void setupMenus();
    void setupToolbar();
    void updateTitle();
    void importFromXML();
    void exportToXML();
    // The database's script console, made on first use and brought to the front.
    void showScriptWindow();
    // Moves the keyboard focus to the next (or previous) of sidebar, list and detail side.
    void focusPane(int step);
    QString frameDefaultsKey() const;
    void restoreFrame();
    void saveFrame() const;
    // The line that tells of the check of a database not closed cleanly, for as long as it runs.
    void showStoreCheck();
    void placeStoreCheckLine();
    void scheduleReleaseUnusedObjects(int milliseconds);
    void releaseUnusedObjects();

    INApplicationServices m_services;
    std::unique_ptr<INPersistentDocument> m_document;
    QString m_filePath;
    std::unique_ptr<Ui::Workbench> m_ui;
    std::unique_ptr<QMainWindow> m_window;
    CommandRouter *m_router;
    std::unique_ptr<UndoResponder> m_undo;
    DelayedCalls *m_delayedCalls;
    INWorkbenchViewController *m_workbenchViewController = nullptr;
    INWorkbenchSidebarViewController *m_sidebarViewController = nullptr;
    INSplitViewController *m_sidebarSplit = nullptr;
    QToolBar *m_toolbar = nullptr;
    QWidget *m_storeCheckSpace = nullptr; // the tool bar's space before its buttons
    QLabel *m_storeCheckLine = nullptr;
    std::map<QString, std::unique_ptr<INWorkbenchContentController>> m_controllers;
    std::map<QString, INWorkbenchActionPtr> m_registeredActions;
    std::map<QString, INWorkbenchActionPtr> m_sharedAddActions;
    std::unique_ptr<INScriptWindowController> m_scriptWindowController;
    QMetaObject::Connection m_contextChanges;
    QMetaObject::Connection m_contextSaves;
    bool m_closing = false;
    // A release asked for while the details of a pane just shown were pending: it runs once they are shown.
    bool m_releaseAwaitsDetails = false;
};
