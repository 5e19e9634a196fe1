// What the shell's tests stand on: a process whose home, settings and data folders are private
// temporary folders (set before anything reads them), and a fixture with its own user defaults, Trash,
// backup folder, notification center, document controller, recording alerts, panels and desktop, and
// the application's data model for the databases it makes and opens.
#pragma once

#include "QtPrinters.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/StorageFileSystem.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "ViewsAndControls/Support/RecordingServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Support/INDesktopServices.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>

class INWorkbench;
class INWorkbenchContentController;
class ManagedObjectContext;
class MOClient;

// Readable failure messages for Qt strings.
namespace WorkbenchTest {

// Moves to a Trash folder of the test's own.
class TrashFileSystem : public StorageFileSystem
{
public:
    explicit TrashFileSystem(QString trashFolder);
    bool moveToTrash(const QString &path, QString *trashedPath, Error *error) override;

    QStringList trashed;

private:
    QString m_trashFolder;
};

class RecordingDesktop : public INDesktopServices
{
public:
    bool openUrl(const QUrl &url) override;
    bool revealPath(const QString &path) override;

    QList<QUrl> opened;
    QStringList revealed;
};

// The texts of the alerts a recording presenter was asked to show, "message | informative".
QStringList alertTexts(const RecordingAlertPresenter &alerts);
// Runs the event loop until nothing queued for now is left.
void settle();
// Runs the event loop until the node selected as the window opened shows its pane (a turn after the
// window shows) and the pane its selection's details (a turn after the list); the pane shown, none when
// the window has no node to show.
INWorkbenchContentController *waitForPane(INWorkbench *workbench);
// The folder pictures for a person to look at are saved in (AMBREL_SCREENSHOT_DIR), made when missing;
// empty when none are asked for.
QString screenshotFolder();
// A new client of the context with the next client number: a company of the name.
MOClient *companyClient(ManagedObjectContext &context, const QString &name);

class WorkbenchFixture : public ::testing::Test
{
protected:
    WorkbenchFixture();
    ~WorkbenchFixture() override;

    INApplicationServices services();
    QString packagePath(const QString &name = QStringLiteral("Shop")) const;
    QString path(const QString &name) const;
    QString backups() const;
    QStringList backupFiles() const;
    // A database made at the package with the default content (no layouts) and the owner's company.
    void makeDatabase(const QString &packagePath, const QString &company = {});
    // The values of an entity's objects in a database's store, sorted (opened and closed again).
    QStringList storedValues(const QString &packagePath, const QString &entity, const QString &key);

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    TrashFileSystem m_fileSystem;
    INDBBackupManager m_backupManager;
    NotificationCenter m_center;
    INDocumentController m_controller;
    RecordingAlertPresenter m_alerts;
    RecordingFileDialogs m_fileDialogs;
    RecordingSheetRunner m_sheets;
    InterfaceServices m_interface;
    RecordingDesktop m_desktop;
};

} // namespace WorkbenchTest
