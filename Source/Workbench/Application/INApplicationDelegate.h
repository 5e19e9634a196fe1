// The application: it opens the databases to open at start-up (those marked in the start window and
// those open when the application last quit) or shows the start window; routes files and links handed
// to it (command-line arguments, a second launch, the start window) by kind; follows which database's
// window is in front; answers the application's menu commands (start window, new database, Save As,
// backups, help, about); and quits by saving every database, making each one's automatic backup once and closing
// them, unless a save fails and the user keeps the application open. Main thread only.
//
// Files by extension: "ambreldb3" opens the database; "ambrel3backup" restores the backup as a new
// database; "ambreldb" and "ambrelsyncdb" go to the import of the previous version; "ambrellayout" is
// installed, checked, into the database whose window is in front (its layouts pane shows it, or says
// why it was refused); anything else is ignored.
// Links: "ambrel-js://<anchor>" shows the JavaScript reference at the anchor; "ambrellayout://<address>"
// shows the address a layout would be installed from (nothing is downloaded).
#pragma once

#include "Platform/Core/Error.h"
#include "ViewsAndControls/Commands/CommandResponder.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class INApplicationBackupDelegate;
class INApplicationDocuments;
class INDBLocalManager;
class INDBLocatorWindowController;
class INDBWizardController;
class INParametersWindowController;
class INWorkbench;
class ManagedObjectContext;
class QWidget;

class INApplicationDelegate : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    // The databases open when the application last quit, opened again at the next start.
    static const QString kOpenDocumentsAtQuitKey; // "INOpenDocumentsAtQuit"
    static const QString kOnlineManualURL;
    static const QString kSubscriptionURL;

    // Imports a package of the previous version; empty until the import exists.
    using PreviousVersionImporter = std::function<void(const QString &oldPackagePath)>;

    explicit INApplicationDelegate(const INApplicationServices &services, QObject *parent = nullptr);
    ~INApplicationDelegate() override;

    // Opens the start-up databases, then the files and links of `arguments`; shows the start window
    // when no database opened.
    void applicationDidFinishLaunching(const QStringList &arguments);
    // Files and links from the command line or a second launch; none shows the start window when no
    // database window is open, else brings the front window up.
    void handleArguments(const QStringList &arguments);
    // What a second launch handed over: its files and links, or with none the start window, as
    // starting the application again asks for.
    void handleSecondLaunch(const QStringList &arguments);
    // Routes the file by its extension. Always true: files of other kinds are accepted and ignored.
    bool openFile(const QString &path);
    // Routes an "ambrel-js://" or "ambrellayout://" link; false (logged) for anything else.
    bool openURL(const QString &url);

    // The quit sequence; false when the user kept the application open.
    bool applicationShouldTerminate();
    // Quits when the sequence lets it.
    void terminate();

    // The context of the database whose window is in front; null when no database window is.
    ManagedObjectContext *managedObjectContext() const;
    // The window sheets and progress of application commands show on: the front database window, else
    // the start window.
    QWidget *mainWindow() const;

    INApplicationDocuments &documents() const { return *m_documents; }
    INDBLocalManager &localManager() const { return *m_localManager; }
    INApplicationBackupDelegate &backupDelegate() const { return *m_backupDelegate; }
    // Made on first use.
    INDBLocatorWindowController &locatorController();
    INDBWizardController &wizardController();
    void setPreviousVersionImporter(PreviousVersionImporter importer) { m_importPreviousVersion = std::move(importer); }

    // Menu commands.
    // Save As of the database in the window: where, in a save panel; then its package copied there (this
    // device's store, layouts and files, under a progress window), the window closed and the copy opened.
    // A place that holds an open database is refused; a failed copy is shown and changes nothing.
    void saveDatabaseAs(INWorkbench *workbench);
    void openLocatorWindow();
    void orderOutLocatorWindow();
    void createNewDatabase();
    void restoreFromBackup();
    void changeDefaultBackupFolder();
    void showHelp();
    void showJavaScriptHelp(const QString &anchor = {});
    void openOnlineManual();
    void openSubscriptionURL();
    void orderFrontStandardAboutPanel();
    // The parameters window of the database in front, made on first use and kept.
    void openParametersWindow();
    INParametersWindowController *parametersWindowController() const { return m_parametersWindowController.get(); }

    // Opens the database for the user; a database that cannot be opened is reported, and one whose store
    // is damaged gets the offer to restore its newest backup. The window, or null.
    INWorkbench *openDocument(const QString &packagePath);
    // The newest backup of the database at the package: the newest its history names that still exists,
    // else the newest in the backup folder named after it; empty when there is none.
    QString newestBackupForPath(const QString &packagePath) const;

    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

signals:
    void managedObjectContextChanged(ManagedObjectContext *context);

private:
    void focusWindowChanged();
    void setFrontWorkbench(INWorkbench *workbench);
    void installLayout(const QString &path);
    void workbenchClosed(INWorkbench *workbench);
    void presentError(const Error &error, QWidget *window = nullptr);
    void offerNewestBackup(const QString &packagePath, const Error &error);
    void showAlert(const QString &title, const QString &message);

    INApplicationServices m_services;
    std::unique_ptr<INApplicationDocuments> m_documents;
    std::unique_ptr<INDBLocalManager> m_localManager;
    std::unique_ptr<INApplicationBackupDelegate> m_backupDelegate;
    std::unique_ptr<INDBLocatorWindowController> m_locatorController;
    std::unique_ptr<INDBWizardController> m_wizardController;
    std::unique_ptr<INParametersWindowController> m_parametersWindowController;
    PreviousVersionImporter m_importPreviousVersion;
    QPointer<INWorkbench> m_frontWorkbench;
    bool m_terminating = false;
};
