/*
 * Answers the backup manager's delegate callbacks with the application's interface: backup and
 * restore file panels, alerts, one shared progress window, and requests to close or open documents
 * and to save locations. Panels and alerts block through exec() or ModalWait, so each callback
 * returns the user's answer to its caller. Every window is parented on whatever m_mainWindow()
 * gives at the time of the call.
 */
#include "Workbench/Backup/INApplicationBackupDelegate.h"

#include "Platform/Foundation/StringTables.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/StartWindow/INDBLocalManager.h"
#include "Workbench/Support/INDesktopServices.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/Windows/INProgressWindowController.h"

#include "ui_BackupAccessoryView.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>

INApplicationBackupDelegate::INApplicationBackupDelegate(const INApplicationServices &services,
                                                         INApplicationDocuments &documents,
                                                         INDBLocalManager &localManager, MainWindowProvider mainWindow,
                                                         DocumentOpener open)
    : m_services(services)
    , m_documents(documents)
    , m_localManager(localManager)
    , m_mainWindow(std::move(mainWindow))
    , m_open(std::move(open))
{
    // runBackupSavePanel goes through this member. By default it opens the standard panel in the
    // backup manager's default backup folder, and the captured this limits it to this object's
    // lifetime.
    m_runBackupPanel = [this](QWidget *window, const QString &suggestedName) {
        return runStandardBackupPanel(window, suggestedName, m_services.backupManager->defaultBackupPath());
    };
}

INApplicationBackupDelegate::~INApplicationBackupDelegate() = default;

// A save panel limited to the backup extension, with the accessory's check box below it. It
// answers the chosen path together with whether files should be included, or nothing when
// cancelled or when no URL was chosen.
std::optional<INDBBackupDelegate::BackupChoice>
INApplicationBackupDelegate::runStandardBackupPanel(QWidget *window, const QString &suggestedName,
                                                    const QString &directory)
{
    FilePanelOptions options;
    options.title = localizedAppString(QStringLiteral("Backup"));
    options.prompt = localizedAppString(QStringLiteral("Backup"));
    options.allowedTypes = { INDBBackupManager::kBackupExtension };
    options.nameFieldValue = suggestedName;
    options.directory = directory;
    PackageFileDialog dialog(window, PackageFileDialog::Kind::Save, options);
    QWidget accessory;
    Ui::BackupAccessoryView accessoryUi;
    accessoryUi.setupUi(&accessory);
    InterfaceLocalizer().localize(&accessory);
    // Qt's own file dialog lays itself out in a grid: the box goes below everything else.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(&accessory, grid->rowCount(), 0, 1, grid->columnCount());
    // With a parent window the dialog blocks only that window; with none it blocks the whole
    // application.
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenUrls().isEmpty())
        return std::nullopt;
    return BackupChoice { dialog.chosenUrls().first().toLocalFile(), accessoryUi.includeFilesCheckBox->isChecked() };
}

std::optional<INDBBackupDelegate::BackupChoice>
INApplicationBackupDelegate::runBackupSavePanel(const QString &suggestedFileName)
{
    return m_runBackupPanel(m_mainWindow(), suggestedFileName);
}

std::optional<QString> INApplicationBackupDelegate::runRestoreSavePanel(const QString &message)
{
    FilePanelOptions options;
    options.title = message;
    options.prompt = localizedAppString(QStringLiteral("Restore"));
    options.allowedTypes = { INDBLocationCoordinator::kPackageExtension };
    options.packageTypes = { INDBLocationCoordinator::kPackageExtension };
    // A proposed target is used only once: it is cleared here so a later panel does not offer it
    // again.
    if (!m_proposedRestoreTarget.isEmpty()) {
        options.directory = QFileInfo(m_proposedRestoreTarget).absolutePath();
        options.nameFieldValue = QFileInfo(m_proposedRestoreTarget).fileName();
        m_proposedRestoreTarget.clear();
    } else {
        // Where the wizard makes databases, rather than the backup folder the last panel showed.
        options.directory = QDir::homePath();
    }
    std::optional<int> returnCode;
    QUrl chosen;
    // The callback writes into these locals by reference. ModalWait::until does not return until
    // the callback has run, so the references are still valid when it writes.
    m_services.interface->fileDialogs->runSavePanel(m_mainWindow(), options, [&](int code, const QUrl &url) {
        chosen = url;
        returnCode = code;
    });
    ModalWait::until([&returnCode] { return returnCode.has_value(); });
    // Only return code 1 with a non-empty URL counts as a choice.
    if (*returnCode != 1 || chosen.isEmpty())
        return std::nullopt;
    return chosen.toLocalFile();
}

// Blocks until the alert is answered and returns whatever ModalWait::runAlert reports for the
// user's choice.
int INApplicationBackupDelegate::runAlert(const QString &title, const QString &message, const QStringList &buttons)
{
    Alert alert;
    alert.style = Alert::Style::Informational;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = buttons;
    return ModalWait::runAlert(*m_services.interface->alerts, alert, m_mainWindow());
}

// Nested calls share one window. For example: a restore begins (depth 0 to 1, window made), its
// backup begins (1 to 2, retitled), the backup ends (2 to 1, window stays), the restore ends (1 to
// 0, window closed).
void INApplicationBackupDelegate::beginProgress(const QString &title)
{
    // A restore backs up the package it replaces under its own progress: one window serves both.
    if (m_progressDepth++ > 0) {
        m_progress->setTitle(title);
        return;
    }
    m_progress = std::make_unique<INProgressWindowController>(m_mainWindow());
    m_progress->setTitle(title);
    m_progress->showModalFor(m_mainWindow());
}

void INApplicationBackupDelegate::endProgress()
{
    // An extra call at depth 0 is ignored rather than driving the depth negative.
    if (m_progressDepth == 0 || --m_progressDepth > 0)
        return;
    m_progress->close();
    m_progress.reset();
}

void INApplicationBackupDelegate::presentError(const Error &error)
{
    ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), m_mainWindow());
}

void INApplicationBackupDelegate::revealFolder(const QString &path)
{
    m_services.desktop->revealPath(path);
}

// The result of closing is not passed on to the caller.
void INApplicationBackupDelegate::closeDocumentAtPath(const QString &packagePath)
{
    m_documents.closeDocumentAtPath(packagePath);
}

bool INApplicationBackupDelegate::saveLocation(const INDBLocationCoordinator &location, const QString &target)
{
    return m_localManager.saveLocation(location, target, m_mainWindow());
}

void INApplicationBackupDelegate::refreshDatabaseBundles()
{
    m_localManager.refreshDatabaseBundles();
}

// With no opener set, nothing happens.
void INApplicationBackupDelegate::openDocumentAtPath(const QString &packagePath)
{
    if (m_open)
        m_open(packagePath);
}
