// The backup manager's windows: the backup's save panel with its "include files" box
// ("BackupAccessoryView"), the panel choosing where a backup is restored, the progress window, alerts,
// and the open databases and start window the restore works with. Installed on the shared backup
// manager by the application delegate. Panels, alerts and progress show on the window the application
// names as main at that moment. Main thread only.
#pragma once

#include "Storage/Backup/INDBBackupDelegate.h"
#include "Workbench/Application/INApplicationServices.h"

#include <functional>
#include <memory>

class INApplicationDocuments;
class INDBLocalManager;
class INProgressWindowController;
class QWidget;

class INApplicationBackupDelegate : public INDBBackupDelegate
{
public:
    // The save panel of an interactive backup; the application's shows a file dialog with the accessory.
    using BackupPanelRunner = std::function<std::optional<BackupChoice>(QWidget *window, const QString &suggestedName)>;
    using MainWindowProvider = std::function<QWidget *()>;
    using DocumentOpener = std::function<void(const QString &packagePath)>;

    INApplicationBackupDelegate(const INApplicationServices &services, INApplicationDocuments &documents,
                                INDBLocalManager &localManager, MainWindowProvider mainWindow, DocumentOpener open);
    ~INApplicationBackupDelegate() override;

    void setBackupPanelRunner(BackupPanelRunner runner) { m_runBackupPanel = std::move(runner); }
    // Where the next restore panel opens and what it proposes (restoring a damaged database in its
    // place); used once.
    void proposeRestoreTarget(const QString &packagePath) { m_proposedRestoreTarget = packagePath; }
    // The progress window while backup work runs, or null.
    INProgressWindowController *progressWindow() const { return m_progress.get(); }

    std::optional<BackupChoice> runBackupSavePanel(const QString &suggestedFileName) override;
    std::optional<QString> runRestoreSavePanel(const QString &message) override;
    int runAlert(const QString &title, const QString &message, const QStringList &buttons) override;
    void beginProgress(const QString &title) override;
    void endProgress() override;
    void presentError(const Error &error) override;
    void revealFolder(const QString &path) override;
    void closeDocumentAtPath(const QString &packagePath) override;
    bool saveLocation(const INDBLocationCoordinator &location, const QString &target) override;
    void refreshDatabaseBundles() override;
    void openDocumentAtPath(const QString &packagePath) override;

    // The application's backup panel: the file dialog for "ambrel3backup" with the accessory view.
    static std::optional<BackupChoice> runStandardBackupPanel(QWidget *window, const QString &suggestedName,
                                                              const QString &directory);

private:
    INApplicationServices m_services;
    INApplicationDocuments &m_documents;
    INDBLocalManager &m_localManager;
    MainWindowProvider m_mainWindow;
    DocumentOpener m_open;
    BackupPanelRunner m_runBackupPanel;
    QString m_proposedRestoreTarget;
    std::unique_ptr<INProgressWindowController> m_progress;
    int m_progressDepth = 0;
};
