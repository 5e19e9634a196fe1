// What the backup manager asks of the application: panels, alerts, progress, presenting errors, and
// the open documents. The user interface implements it; tests stand in a scripted one, so every backup
// and restore runs without windows. Called on the main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

class INDBLocationCoordinator;

class INDBBackupDelegate
{
public:
    struct BackupChoice
    {
        QString path;
        bool includeFiles = true;
    };

    virtual ~INDBBackupDelegate() = default;

    // The save panel of an interactive backup: `suggestedFileName`, the type "ambrel3backup", title and
    // confirm button "Backup", a check box to include files. Nothing when the user cancels.
    virtual std::optional<BackupChoice> runBackupSavePanel(const QString &suggestedFileName) = 0;
    // The save panel choosing where a backup is restored: the type "ambreldb3" with `message`.
    virtual std::optional<QString> runRestoreSavePanel(const QString &message) = 0;
    // An alert; the index of the button the user chose.
    virtual int runAlert(const QString &title, const QString &message, const QStringList &buttons) = 0;
    // The progress sheet on the main window while work runs.
    virtual void beginProgress(const QString &title) = 0;
    virtual void endProgress() = 0;
    virtual void presentError(const Error &error) = 0;
    // Shows the folder in the file browser.
    virtual void revealFolder(const QString &path) = 0;

    // Closes the window of the document open at `packagePath`, as its close button would; nothing when
    // no document is open there.
    virtual void closeDocumentAtPath(const QString &packagePath) = 0;
    // The packages of the databases open in this application; a restore never replaces a folder that
    // holds one or lies inside one. By default those of the shared document controller.
    virtual QStringList openPackagePaths() const;
    // The strip copy of `location` to `target` under a progress sheet, errors presented; its result.
    [[nodiscard]] virtual bool saveLocation(const INDBLocationCoordinator &location, const QString &target) = 0;
    // Rebuilds the start window's list of databases.
    virtual void refreshDatabaseBundles() = 0;
    // Opens and shows the package; an error of that open is not shown.
    virtual void openDocumentAtPath(const QString &packagePath) = 0;
};
