/*
 * Runs the application as a whole. It answers application-level menu commands for the command
 * router, opens databases through INApplicationDocuments, and owns the start (locator) window, the
 * new-database wizard, the parameters window and the backup delegate; the start window, wizard and
 * parameters window are made on first use. It follows window focus to know the front workbench,
 * and tells listeners and the parameters window when the front database's context changes. Launch
 * opens the start-up and previously open databases and then the command-line arguments. Quitting
 * closes every database and stores which ones were open.
 */
#include "Workbench/Application/INApplicationDelegate.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/PackagePaths.h"
#include "Storage/Package/StorageFileSystem.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationCommands.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Backup/INApplicationBackupDelegate.h"
#include "Workbench/Layouts/INLayoutFileImport.h"
#include "Workbench/Layouts/INWorkbenchLayoutController.h"
#include "Workbench/StartWindow/INDBLocalManager.h"
#include "Workbench/StartWindow/INDBLocatorWindowController.h"
#include "Workbench/Settings/INParametersWindowController.h"
#include "Workbench/Support/INDesktopServices.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/Windows/INHelpWindowController.h"
#include "Workbench/Wizard/INDBWizardController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchLog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWindow>

const QString INApplicationDelegate::kOpenDocumentsAtQuitKey = QStringLiteral("INOpenDocumentsAtQuit");
const QString INApplicationDelegate::kOnlineManualURL = QStringLiteral("https://ambrel.morvanta.com/help");
const QString INApplicationDelegate::kSubscriptionURL = QStringLiteral("https://ambrel.morvanta.com/newsletter");

namespace {

const QString kLayoutScheme = QStringLiteral("ambrellayout://");
const QString kJavaScriptScheme = QStringLiteral("ambrel-js://");

// Only the store errors for a file that cannot be opened or read count as damage, and only these
// lead to the offer of a backup.
bool isDamagedStore(const Error &error)
{
    return error.domain() == ObjectStoreError::kDomain
        && (error.code() == ObjectStoreError::CannotOpen || error.code() == ObjectStoreError::IO);
}

} // namespace

INApplicationDelegate::INApplicationDelegate(const INApplicationServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // Errors a database reports by itself (a failed automatic save, a failed sync) show on its window.
    const auto makeDocumentServices = m_services.documentServices;
    // The old factory is captured by value before m_services.documentServices is replaced, so the
    // wrapper calls the old factory, not itself. A presenter that the factory already set is kept.
    m_services.documentServices = [this, makeDocumentServices] {
        INDocumentServices document = makeDocumentServices();
        if (!document.presentError)
            document.presentError = [this](const Error &error) { presentError(error); };
        return document;
    };
    // These helpers are built only after the wrapper is in place, so the services handed to them
    // already carry it.
    m_documents = std::make_unique<INApplicationDocuments>(m_services);
    m_localManager = std::make_unique<INDBLocalManager>(m_services);
    // The helper gets mainWindow as a callback, not a fixed window, so each call asks for the
    // current front window.
    m_backupDelegate = std::make_unique<INApplicationBackupDelegate>(
        m_services, *m_documents, *m_localManager, [this] { return mainWindow(); },
        [this](const QString &path) {
            // Only a restore opens a database through the backups: its window says it is the copy.
            if (INWorkbench *restored = openDocument(path))
                restored->document()->setTitleNote(localizedAppString(QStringLiteral("Restored Copy")));
        });
    // The backup manager calls back into this delegate; the destructor clears that link before
    // m_backupDelegate is destroyed.
    m_services.backupManager->setDelegate(m_backupDelegate.get());
    connect(m_documents.get(), &INApplicationDocuments::workbenchClosed, this, &INApplicationDelegate::workbenchClosed);
    connect(m_documents.get(), &INApplicationDocuments::workbenchOpened, this,
            [this](INWorkbench *workbench) { setFrontWorkbench(workbench); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &INApplicationDelegate::focusWindowChanged);
    // The destructor undoes this registration as its first step.
    CommandRouter::addApplicationResponder(this);
}

INApplicationDelegate::~INApplicationDelegate()
{
    CommandRouter::removeApplicationResponder(this);
    m_services.backupManager->setDelegate(nullptr);
    // The wizard and the start window hold references to m_documents, so they are released before
    // it.
    m_wizardController.reset();
    m_locatorController.reset();
    m_documents.reset();
}

INDBLocatorWindowController &INApplicationDelegate::locatorController()
{
    if (!m_locatorController) {
        INDBLocatorWindowController::Actions actions;
        actions.openFile = [this](const QString &path) { openFile(path); };
        actions.createNewDatabase = [this] { createNewDatabase(); };
        // The import entry is offered only when an importer is set. Its open panel accepts both
        // older database kinds as packages and, on a code of 1 with at least one URL, opens the
        // first one through openFile.
        if (m_importPreviousVersion)
            actions.importV2Database = [this] {
                FilePanelOptions options;
                options.allowedTypes = { QStringLiteral("ambreldb"), QStringLiteral("ambrelsyncdb") };
                options.packageTypes = options.allowedTypes;
                m_services.interface->fileDialogs->runOpenPanel(
                    mainWindow(), options, [this](int code, const QList<QUrl> &urls) {
                        if (code == 1 && !urls.isEmpty())
                            openFile(urls.first().toLocalFile());
                    });
            };
        m_locatorController = std::make_unique<INDBLocatorWindowController>(m_services, *m_localManager, *m_documents,
                                                                            std::move(actions));
        // The connection is made once, when the controller is made, because later calls return the
        // existing controller.
        connect(m_locatorController.get(), &INDBLocatorWindowController::windowClosedByUser, this, [this] {
            // Without a database window the start window is all there is: closing it quits.
            if (m_documents->workbenches().isEmpty())
                terminate();
        });
    }
    return *m_locatorController;
}

INDBWizardController &INApplicationDelegate::wizardController()
{
    // The wizard's open callback reports true only when openDocument returned a workbench.
    if (!m_wizardController)
        m_wizardController = std::make_unique<INDBWizardController>(
            m_services, *m_documents, [this](const QString &path) { return openDocument(path) != nullptr; });
    return *m_wizardController;
}

void INApplicationDelegate::applicationDidFinishLaunching(const QStringList &arguments)
{
    // Start-up paths come first. Paths of databases open at the last quit are cleaned, filtered to
    // those that still exist, and appended only when not already in the list, so a database named
    // both ways opens once.
    QStringList paths = m_services.documentController->startUpDocumentPaths();
    const QStringList reopened = INDocumentController::filterExistingPaths(
        [this] {
            QStringList stored;
            for (const QVariant &path : m_services.defaults->arrayValue(kOpenDocumentsAtQuitKey))
                stored.append(QDir::cleanPath(path.toString()));
            return stored;
        }());
    for (const QString &path : reopened) {
        if (!paths.contains(path))
            paths.append(path);
    }
    for (const QString &path : paths)
        openDocument(path);
    // Arguments are handled after the reopening, so the empty-window check in handleArguments
    // counts the reopened databases too.
    handleArguments(arguments);
}

void INApplicationDelegate::handleArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Links of the layout and JavaScript schemes go to openURL. Any other argument is a path
        // or a file URL, and a file URL is turned into a local path.
        if (argument.startsWith(kLayoutScheme) || argument.startsWith(kJavaScriptScheme)) {
            openURL(argument);
            continue;
        }
        const QUrl url(argument);
        openFile(url.isLocalFile() ? url.toLocalFile() : argument);
    }
    // With no database open, the start window shows. With databases open and no arguments, the
    // last one in the list is brought forward. With arguments, nothing is raised here.
    if (m_documents->workbenches().isEmpty())
        openLocatorWindow();
    else if (arguments.isEmpty())
        m_documents->workbenches().last()->showWindow();
}

void INApplicationDelegate::handleSecondLaunch(const QStringList &arguments)
{
    // A second launch without arguments always shows the start window, even when databases are
    // open.
    if (arguments.isEmpty())
        openLocatorWindow();
    else
        handleArguments(arguments);
}

bool INApplicationDelegate::openFile(const QString &path)
{
    // The extension is lower-cased, so an upper-case extension matches too. An extension that
    // matches no branch does nothing and still returns true. Only a missing database package
    // returns false.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == INDBBackupManager::kBackupExtension) {
        m_services.backupManager->restoreFromPath(QFileInfo(path).absoluteFilePath());
    } else if (extension == QLatin1String("ambrellayout")) {
        installLayout(QFileInfo(path).absoluteFilePath());
    } else if (extension == QLatin1String("ambreldb") || extension == QLatin1String("ambrelsyncdb")) {
        if (m_importPreviousVersion)
            m_importPreviousVersion(QFileInfo(path).absoluteFilePath());
        else
            showAlert(localizedAppString(QStringLiteral("Not implemented yet")),
                      localizedAppString(QStringLiteral("Importing databases of the previous version is not implemented yet")));
    } else if (extension == INDBLocationCoordinator::kPackageExtension) {
        // Opening makes a database where there is none: a mistyped or moved path would give the user an
        // empty database in place of theirs.
        if (!QFileInfo::exists(path)) {
            showAlert(localizedAppString(QStringLiteral("The file “%1” does not exist.")).arg(QFileInfo(path).fileName()),
                      QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
            return false;
        }
        // A failure to open is reported inside openDocument; openFile still returns true.
        openDocument(path);
    }
    return true;
}

bool INApplicationDelegate::openURL(const QString &url)
{
    if (url.startsWith(kLayoutScheme)) {
        const QUrl address(QStringLiteral("http://%1").arg(url.mid(kLayoutScheme.size())));
        // The text after the scheme is parsed as an http address. An empty rest, or an invalid
        // address, is logged and refused.
        if (url.size() == kLayoutScheme.size() || !address.isValid()) {
            WorkbenchLog::error(QStringLiteral("invalid url of file \"%1\"").arg(url));
            return false;
        }
        showAlert(localizedAppString(QStringLiteral("Installing")), address.toString());
        return true;
    }
    if (url.startsWith(kJavaScriptScheme)) {
        // The text after the JavaScript scheme is the anchor shown in the JavaScript help.
        showJavaScriptHelp(url.mid(kJavaScriptScheme.size()));
        return true;
    }
    WorkbenchLog::warning(QStringLiteral("Ignored the link %1").arg(url));
    return false;
}

INWorkbench *INApplicationDelegate::openDocument(const QString &packagePath)
{
    Error error;
    if (INWorkbench *workbench = m_documents->openDocument(packagePath, mainWindow(), &error)) {
        // A successful open hides the start window if it is visible.
        if (m_locatorController && m_locatorController->window()->isVisible())
            orderOutLocatorWindow();
        return workbench;
    }
    WorkbenchLog::error(QStringLiteral("ERROR: %1").arg(error.toString()));
    // A damaged store with a backup found on record or in the backup folder gets an offer to
    // restore it. Any other failure is shown as an error. offerNewestBackup repeats the backup
    // search.
    if (isDamagedStore(error) && !newestBackupForPath(packagePath).isEmpty())
        offerNewestBackup(packagePath, error);
    else
        presentError(error);
    return nullptr;
}

QString INApplicationDelegate::newestBackupForPath(const QString &packagePath) const
{
    const QString deviceID = SPUniqueIDGenerator::userDefaultsUniqueID(*m_services.defaults);
    // The backup history is looked up through a location coordinator for the package and this
    // device's ID from the defaults.
    const INDBLocationCoordinator location(packagePath, deviceID, *m_services.fileSystem);
    const QVariantList history = m_services.backupManager->backupInfosForLocation(location);
    QString newest;
    QDateTime newestDate;
    for (const QVariant &entry : history) {
        const QVariantMap info = entry.toMap();
        const QString path = info.value(INDBBackupManager::kBackupPathInfoKey).toString();
        const QDateTime date = info.value(INDBBackupManager::kBackupDateKey).toDateTime();
        // Only entries whose file still exists count. The first one found is always taken, and
        // after that >= lets a later entry with an equal date win.
        if (QFileInfo(path).isFile() && (newest.isEmpty() || date >= newestDate)) {
            newest = path;
            newestDate = date;
        }
    }
    if (!newest.isEmpty())
        return newest;
    // The history lives inside the damaged package and may be gone with it: the backup folder's files
    // carry the database's name and the date they were made.
    const QRegularExpression pattern(QStringLiteral("^[A-Za-z]+-%1-(\\d{8}-\\d{6})(?:-\\d+)?\\.%2$")
                                         .arg(QRegularExpression::escape(location.name()),
                                              QRegularExpression::escape(INDBBackupManager::kBackupExtension)));
    QString newestStamp;
    const QDir folder(m_services.backupManager->defaultBackupPath());
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        // Stamps are compared as strings, and their fixed widths make string order match numeric
        // order. Files come sorted by name, and >= makes the last of equal stamps win. When
        // nothing matches, the result is empty.
        if (match.hasMatch() && match.captured(1) >= newestStamp) {
            newestStamp = match.captured(1);
            newest = file.absoluteFilePath();
        }
    }
    return newest;
}

void INApplicationDelegate::offerNewestBackup(const QString &packagePath, const Error &error)
{
    const QString backup = newestBackupForPath(packagePath);
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = localizedAppString(QStringLiteral("“%1” could not be opened."))
                            .arg(QFileInfo(packagePath).completeBaseName());
    alert.informativeText
        = error.localizedDescription() + QStringLiteral("\n\n")
        + localizedAppString(QStringLiteral("Its newest backup is “%1”. Restore it in the database's place? The "
                                            "damaged database goes to the Trash."))
              .arg(QFileInfo(backup).fileName());
    alert.buttons = { localizedAppString(QStringLiteral("Restore Backup")), localizedAppString(QStringLiteral("Cancel")) };
    // The start window is shown first, so that when no database window is open, mainWindow can
    // return it as the alert's parent.
    openLocatorWindow();
    // Index 0 is "Restore Backup"; any other answer returns before anything is moved.
    if (ModalWait::runAlert(*m_services.interface->alerts, alert, mainWindow()) != 0)
        return;
    // A damaged store cannot be backed up as a package that a restore replaces is: it is kept in the
    // Trash instead, and the backup is restored into the place it leaves.
    QString trashed;
    Error trashError;
    if (!m_services.fileSystem->moveToTrash(packagePath, &trashed, &trashError)) {
        presentError(trashError);
        return;
    }
    WorkbenchLog::info(QStringLiteral("Moved to %1").arg(trashed));
    // The start window's list is refreshed now that the package is gone. The backup delegate is
    // given the old path as restore target before the restore starts.
    m_localManager->refreshDatabaseBundles();
    m_backupDelegate->proposeRestoreTarget(packagePath);
    m_services.backupManager->restoreFromPath(backup);
}

bool INApplicationDelegate::applicationShouldTerminate()
{
    QStringList open;
    // If any database refuses to close, quitting stops and the stored list is left as it was.
    // Otherwise the paths that were open are stored and written out at once.
    if (!m_documents->closeAllForQuitting(&open))
        return false;
    m_services.defaults->setValue(open, kOpenDocumentsAtQuitKey);
    m_services.defaults->synchronize();
    return true;
}

void INApplicationDelegate::terminate()
{
    // The flag blocks re-entry while closing runs, and stops workbenchClosed from reopening the
    // start window as databases close during the quit. It is cleared again even when quitting is
    // cancelled.
    if (m_terminating)
        return;
    m_terminating = true;
    const bool quits = applicationShouldTerminate();
    m_terminating = false;
    if (!quits)
        return;
    if (m_locatorController)
        m_locatorController->orderOut();
    QCoreApplication::quit();
}

ManagedObjectContext *INApplicationDelegate::managedObjectContext() const
{
    return m_frontWorkbench ? m_frontWorkbench->managedObjectContext() : nullptr;
}

QWidget *INApplicationDelegate::mainWindow() const
{
    // The order is: the front database window if it is still open, then the visible start window,
    // then whatever window Qt reports as active, which may be null.
    if (m_frontWorkbench && !m_frontWorkbench->isClosed())
        return m_frontWorkbench->window();
    if (m_locatorController && m_locatorController->window()->isVisible())
        return m_locatorController->window();
    return QApplication::activeWindow();
}

void INApplicationDelegate::focusWindowChanged()
{
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus)
        return;
    // The focus window is matched against each database window's native handle; a match makes that
    // database the front one.
    for (INWorkbench *workbench : m_documents->workbenches()) {
        if (workbench->window()->windowHandle() == focus) {
            setFrontWorkbench(workbench);
            return;
        }
    }
    // Another window of the application (the start window, a help window) resigned the database's.
    if (m_locatorController && m_locatorController->window()->windowHandle() == focus)
        setFrontWorkbench(nullptr);
}

void INApplicationDelegate::installLayout(const QString &path)
{
    // A closed front workbench counts as none, so the user is told to open the database first.
    INWorkbench *workbench = m_frontWorkbench && !m_frontWorkbench->isClosed() ? m_frontWorkbench.data() : nullptr;
    if (!workbench) {
        showAlert(localizedAppString(QStringLiteral("No database is open")),
                  localizedAppString(QStringLiteral("Open the database the layout is for, then open the layout again.")));
        return;
    }
    // Shown where the user finds it, in the layouts pane, which says why a file is refused.
    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarLayouts"));
    // When the layouts pane exists, it does the import and reports on it. Otherwise the file is
    // imported straight into the database's context, and any error is shown on its window.
    if (auto *pane = qobject_cast<INWorkbenchLayoutController *>(
            workbench->contentControllerForKey(QString::fromLatin1(INWorkbench::kLayoutControllerKey)))) {
        pane->importLayoutFromPath(path);
        return;
    }
    Error error;
    if (!INLayoutFileImport::importLayoutFile(path, *workbench->managedObjectContext(), &error))
        presentError(error, workbench->window());
}

void INApplicationDelegate::setFrontWorkbench(INWorkbench *workbench)
{
    // Focus moving back to the same workbench emits nothing. On a change, the signal and the
    // parameters window get the new context (null when nothing is in front), and the window title
    // is passed along as its label.
    if (m_frontWorkbench == workbench)
        return;
    m_frontWorkbench = workbench;
    emit managedObjectContextChanged(managedObjectContext());
    if (m_parametersWindowController)
        m_parametersWindowController->setManagedObjectContext(managedObjectContext(),
                                                              m_frontWorkbench ? m_frontWorkbench->window()->windowTitle() : QString());
}

void INApplicationDelegate::openParametersWindow()
{
    if (!m_parametersWindowController)
        m_parametersWindowController = std::make_unique<INParametersWindowController>();
    // Each call hands the window the current context before showing it, including when the window
    // already existed.
    m_parametersWindowController->setManagedObjectContext(managedObjectContext(),
                                                          m_frontWorkbench ? m_frontWorkbench->window()->windowTitle() : QString());
    m_parametersWindowController->showWindow();
}

void INApplicationDelegate::workbenchClosed(INWorkbench *workbench)
{
    if (m_frontWorkbench == workbench)
        setFrontWorkbench(nullptr);
    // Closing the last database window (not quitting) brings the start window back.
    if (!m_terminating && m_documents->workbenches().isEmpty())
        openLocatorWindow();
}

void INApplicationDelegate::presentError(const Error &error, QWidget *window)
{
    // Without a window, the alert is parented to mainWindow().
    ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), window ? window : mainWindow());
}

void INApplicationDelegate::showAlert(const QString &title, const QString &message)
{
    Alert alert;
    alert.style = Alert::Style::Informational;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = { localizedAppString(QStringLiteral("Ok")) };
    ModalWait::runAlert(*m_services.interface->alerts, alert, mainWindow());
}

void INApplicationDelegate::openLocatorWindow()
{
    locatorController().showWindow();
}

void INApplicationDelegate::orderOutLocatorWindow()
{
    if (m_locatorController)
        m_locatorController->orderOut();
}

void INApplicationDelegate::createNewDatabase()
{
    wizardController().runWizard();
}

void INApplicationDelegate::saveDatabaseAs(INWorkbench *workbench)
{
    // Pending edits are committed first; a workbench that cannot commit them is not copied.
    if (!workbench || workbench->isClosed() || !workbench->commitEditing())
        return;
    FilePanelOptions options;
    options.allowedTypes = { INDBLocationCoordinator::kPackageExtension };
    options.packageTypes = { INDBLocationCoordinator::kPackageExtension };
    options.nameFieldValue = QFileInfo(workbench->filePath()).fileName();
    options.directory = QFileInfo(workbench->filePath()).absolutePath();
    QPointer<INWorkbench> guarded(workbench);
    // The panel has no parent window. The workbench is checked again through a QPointer when the
    // answer comes, because it may have closed in the meantime.
    m_services.interface->fileDialogs->runSavePanel(nullptr, options, [this, guarded](int code, const QUrl &url) {
        if (code != 1 || !url.isLocalFile() || !guarded || guarded->isClosed())
            return;
        QString target = url.toLocalFile();
        // A name without the package extension gets it added, so "Copy" becomes
        // "Copy.<extension>". A name with another extension keeps that one and gets the package
        // extension after it.
        if (QFileInfo(target).suffix() != INDBLocationCoordinator::kPackageExtension)
            target += QLatin1Char('.') + INDBLocationCoordinator::kPackageExtension;
        // The copy replaces what is at the target: never an open database, this one least of all.
        for (const INWorkbench *open : m_documents->workbenches()) {
            if (!open->isClosed() && PackagePaths::overlap(target, open->filePath())) {
                showAlert(localizedAppString(QStringLiteral("The database could not be saved there.")),
                          localizedAppString(QStringLiteral("“%1” is open there. Choose another place."))
                              .arg(QFileInfo(open->filePath()).completeBaseName()));
                return;
            }
        }
        // The copy holds the last edit; a save that fails leaves everything as it was.
        Error error;
        if (!guarded->document()->save(&error)) {
            presentError(error, guarded->window());
            return;
        }
        // A false result ends the command here, and this method shows nothing more.
        if (!m_localManager->saveLocation(*guarded->document()->locationCoordinator(), target, guarded->window()))
            return;
        // The window closes once the menu command that asked for the copy has returned: its command
        // router is still at work until then.
        QTimer::singleShot(0, this, [this, path = guarded->filePath(), target] {
            // The old path is captured before the window closes. The copy is opened only if the
            // original really closed.
            if (m_documents->closeDocumentAtPath(path))
                openDocument(target);
        });
    });
}

void INApplicationDelegate::restoreFromBackup()
{
    FilePanelOptions options;
    options.allowedTypes = { INDBBackupManager::kBackupExtension };
    options.prompt = localizedAppString(QStringLiteral("Restore"));
    options.directory = m_services.backupManager->defaultBackupPath();
    // Only the first chosen file is restored, and only on a code of 1.
    m_services.interface->fileDialogs->runOpenPanel(mainWindow(), options, [this](int code, const QList<QUrl> &urls) {
        if (code == 1 && !urls.isEmpty())
            m_services.backupManager->restoreFromPath(urls.first().toLocalFile());
    });
}

void INApplicationDelegate::changeDefaultBackupFolder()
{
    FilePanelOptions options;
    options.canChooseDirectories = true;
    options.prompt = localizedAppString(QStringLiteral("Set Auto-Backup Folder"));
    options.directory = m_services.backupManager->defaultBackupPath();
    // The panel picks a folder; the first one chosen becomes the default backup path.
    m_services.interface->fileDialogs->runOpenPanel(mainWindow(), options, [this](int code, const QList<QUrl> &urls) {
        if (code == 1 && !urls.isEmpty())
            m_services.backupManager->setDefaultBackupPath(urls.first().toLocalFile());
    });
}

void INApplicationDelegate::showHelp()
{
    INHelpWindowController::sharedUIHelpWindow().showWindow();
}

void INApplicationDelegate::showJavaScriptHelp(const QString &anchor)
{
    INHelpWindowController &help = INHelpWindowController::sharedJavaScriptHelpWindow();
    help.showWindow();
    help.jumpToAnchor(anchor);
}

void INApplicationDelegate::openOnlineManual()
{
    m_services.desktop->openUrl(QUrl(kOnlineManualURL));
}

void INApplicationDelegate::openSubscriptionURL()
{
    m_services.desktop->openUrl(QUrl(kSubscriptionURL));
}

void INApplicationDelegate::orderFrontStandardAboutPanel()
{
    const QString name = INApplicationCommands::applicationName();
    // The placeholder in the title is replaced as in the menus. The name and version are
    // HTML-escaped because they are put into an HTML fragment.
    QMessageBox::about(mainWindow(), localizedAppString(QStringLiteral("About NewApplication")).replace(
                                         INApplicationCommands::kApplicationNamePlaceholder, name),
                       QStringLiteral("<h3>%1</h3><p>%2</p>")
                           .arg(name.toHtmlEscaped(),
                                localizedAppString(QStringLiteral("Version %1"))
                                    .arg(QStringLiteral("%1 %2").arg(QCoreApplication::applicationVersion(),
                                                                     QStringLiteral("64-Bit")))
                                    .toHtmlEscaped()));
}

bool INApplicationDelegate::respondsToCommand(const QString &command) const
{
    // Save As is listed here, but whether it is enabled is decided by validateCommand.
    static const QStringList commands {
        INApplicationCommands::kNewDatabase,      INApplicationCommands::kOpenLocatorWindow,
        INApplicationCommands::kRestoreFromBackup, INApplicationCommands::kChangeDefaultBackupFolder,
        INApplicationCommands::kShowJavaScriptHelp, INApplicationCommands::kOpenOnlineManual,
        INApplicationCommands::kOpenSubscriptionURL, INApplicationCommands::kAbout,
        INApplicationCommands::kOpenParametersWindow,
        StandardCommands::kOpen,                   StandardCommands::kHelp,
        StandardCommands::kQuit,                   StandardCommands::kSaveAs,
    };
    return commands.contains(command);
}

namespace {

// The open database whose window holds the menu item, else the one in front.
INWorkbench *workbenchOfCommand(const INApplicationDocuments &documents, const QAction *sender, INWorkbench *front)
{
    // The window is looked for two parents above the menu action: its parent is taken to be a
    // command router, and the router's parent a window. The database whose window that is wins;
    // with no match, the front one is used.
    const QObject *router = sender ? sender->parent() : nullptr;
    const QObject *window = router ? router->parent() : nullptr;
    for (INWorkbench *workbench : documents.workbenches()) {
        if (window && workbench->window() == window)
            return workbench;
    }
    return front;
}

} // namespace

bool INApplicationDelegate::validateCommand(const QString &command, QAction *action)
{
    if (command == StandardCommands::kSaveAs) {
        const INWorkbench *workbench = workbenchOfCommand(*m_documents, action, m_frontWorkbench);
        // Save As is enabled only when there is a database that is still open; every other command
        // is always enabled here.
        return workbench && !workbench->isClosed();
    }
    return true;
}

void INApplicationDelegate::performCommand(const QString &command, QAction *sender)
{
    // A command that matches no branch is ignored.
    if (command == StandardCommands::kSaveAs)
        saveDatabaseAs(workbenchOfCommand(*m_documents, sender, m_frontWorkbench));
    else if (command == INApplicationCommands::kNewDatabase)
        createNewDatabase();
    else if (command == INApplicationCommands::kOpenLocatorWindow)
        openLocatorWindow();
    else if (command == INApplicationCommands::kRestoreFromBackup)
        restoreFromBackup();
    else if (command == INApplicationCommands::kChangeDefaultBackupFolder)
        changeDefaultBackupFolder();
    else if (command == INApplicationCommands::kShowJavaScriptHelp)
        showJavaScriptHelp();
    else if (command == INApplicationCommands::kOpenOnlineManual)
        openOnlineManual();
    else if (command == INApplicationCommands::kOpenSubscriptionURL)
        openSubscriptionURL();
    else if (command == INApplicationCommands::kAbout)
        orderFrontStandardAboutPanel();
    else if (command == INApplicationCommands::kOpenParametersWindow)
        openParametersWindow();
    else if (command == StandardCommands::kOpen)
        locatorController().openOther();
    else if (command == StandardCommands::kHelp)
        showHelp();
    else if (command == StandardCommands::kQuit)
        terminate();
}
