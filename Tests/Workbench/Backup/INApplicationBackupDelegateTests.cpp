#include "Workbench/Backup/INApplicationBackupDelegate.h"

#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/Application/INApplicationCommands.h"
#include "Workbench/Application/INApplicationDelegate.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Windows/INProgressWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QRegularExpression>

using namespace WorkbenchTest;

namespace {

class INApplicationBackupDelegateTest : public WorkbenchFixture
{
protected:
    // A backup archive of a database whose owner is `company`, made aside.
    QString backupOf(const QString &company)
    {
        // The package is named after the owner, so several archives could be made side by side
        // without clashing.
        const QString package = packagePath("Aside " + company);
        makeDatabase(package, company);
        // A plain persistent document is enough to reach the location coordinator the backup
        // manager needs; no window is opened for it.
        INPersistentDocument document(services().documentServices());
        EXPECT_TRUE(document.open(package));
        const QString archive = path(company + ".ambrel3backup");
        Error error;
        // The third argument is passed as true; the error text is printed only if the backup
        // fails.
        EXPECT_TRUE(m_backupManager.backupLocationToPath(*document.locationCoordinator(), archive, true, &error))
            << error.toString().toStdString();
        // The document is closed before the archive is used, so a later restore does not meet it
        // still open.
        document.close();
        return archive;
    }
};

} // namespace

TEST_F(INApplicationBackupDelegateTest, BackupFromTheWindow_WritesWhereTheUserChoseUnderProgress)
{
    makeDatabase(packagePath("Shop"));
    INApplicationDelegate application(services());
    INWorkbench *shop = application.openDocument(packagePath("Shop"));
    ASSERT_TRUE(shop);
    QStringList asked;
    // The panel runner stands in for the save panel: it receives the parent window and the
    // suggested file name, and its optional result is the user's choice.
    application.backupDelegate().setBackupPanelRunner([&](QWidget *window, const QString &suggested) {
        // Only the first twelve characters, the length of "Backup-Shop-", are kept, so whatever
        // follows that prefix in the suggested name does not affect the comparison.
        asked << suggested.left(QStringLiteral("Backup-Shop-").size());
        EXPECT_EQ(window, shop->window());
        // Answers with the chosen path; the second member of BackupChoice is given as false.
        return std::optional<INDBBackupDelegate::BackupChoice>({ path("Chosen.ambrel3backup"), false });
    });
    // The command goes through the workbench as a menu would send it, with no sender.
    shop->performCommand(INApplicationCommands::kBackup, nullptr);
    EXPECT_EQ(asked, QStringList { "Backup-Shop-" });
    EXPECT_TRUE(QFileInfo(path("Chosen.ambrel3backup")).isFile());
    // Exactly one backup is listed for the Shop location: the one just written at the chosen path.
    EXPECT_EQ(m_backupManager.backupInfosForLocation(*shop->document()->locationCoordinator()).size(), 1);
    // The progress window exists only while the backup runs and must be gone once the command
    // returns.
    EXPECT_EQ(application.backupDelegate().progressWindow(), nullptr); // closed again
    EXPECT_TRUE(m_alerts.alerts.isEmpty());

    // Cancelling the panel makes nothing.
    application.backupDelegate().setBackupPanelRunner([](QWidget *, const QString &) { return std::nullopt; });
    // With the runner returning nullopt, the count staying at 1 shows that nothing was written.
    shop->performCommand(INApplicationCommands::kBackup, nullptr);
    EXPECT_EQ(m_backupManager.backupInfosForLocation(*shop->document()->locationCoordinator()).size(), 1);
}

TEST_F(INApplicationBackupDelegateTest, RestoringOntoAnOpenDatabase_ClosesItKeepsABackupAndOpensTheRestoredOne)
{
    const QString archive = backupOf("Backed Up");
    makeDatabase(packagePath("Shop"), "Former");
    INApplicationDelegate application(services());
    ASSERT_TRUE(application.openDocument(packagePath("Shop")));
    // Automatic backups already on disk are counted first, so the check after the restore can
    // compare relative to this count.
    const int autobackups = backupFiles().size();

    // The save dialog answers with the path of the database that is already open. This steers the
    // restore into closing and replacing it.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(packagePath("Shop"));
    m_alerts.answer = 1; // "Open Backup folder"
    // Opening an archive file starts a restore; the save dialog is then asked once for the place
    // of the new database.
    EXPECT_TRUE(application.openFile(archive));
    ASSERT_EQ(m_fileDialogs.saveOptions.size(), 1);
    EXPECT_EQ(m_fileDialogs.saveOptions.first().title, "Backup will be restored as a new database");
    // The former database: its window closed (with its automatic backup), a "Backup" archive, the Trash.
    QStringList kept = backupFiles();
    // With, say, 3 backup files before, 5 must exist after. The filter then requires exactly one
    // of them to start with Backup-Shop-.
    EXPECT_EQ(kept.size(), autobackups + 2) << kept.join(", ").toStdString();
    EXPECT_EQ(kept.filter(QRegularExpression("^Backup-Shop-")).size(), 1);
    // The former package goes to the Trash once, through the fixture's file system.
    EXPECT_EQ(m_fileSystem.trashed.size(), 1);
    EXPECT_EQ(alertTexts(m_alerts),
              QStringList { "Database Restored Successfully | A backup of your former database can be found at "
                            + backups() });
    EXPECT_EQ(m_desktop.revealed, QStringList { backups() });
    INWorkbench *restored = application.documents().workbenchForPath(packagePath("Shop"));
    ASSERT_TRUE(restored);
    // The reopened window takes its title from the restored archive's owner, not from the former
    // database at that path.
    EXPECT_EQ(restored->window()->windowTitle(), "Ambrel - Backed Up (Restored Copy)");
}

TEST_F(INApplicationBackupDelegateTest, RestoringToANewPlace_OpensItWithoutAlert)
{
    const QString archive = backupOf("Backed Up");
    INApplicationDelegate application(services());
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(packagePath("Restored"));
    // No open answer is set yet, so the open panel returns nothing and the save dialog is never
    // reached.
    application.restoreFromBackup(); // the open panel is cancelled: nothing happens
    EXPECT_TRUE(m_fileDialogs.saveOptions.isEmpty());
    // Now the open panel yields the archive, and the already set save answer places the restore at
    // the Restored path.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(archive) };
    application.restoreFromBackup();
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << alertTexts(m_alerts).join("; ").toStdString();
    EXPECT_TRUE(m_fileSystem.trashed.isEmpty());
    INWorkbench *restored = application.documents().workbenchForPath(packagePath("Restored"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->window()->windowTitle(), "Ambrel - Backed Up (Restored Copy)");
    // The open panel offered only archive files of the backup type.
    EXPECT_EQ(m_fileDialogs.openOptions.last().allowedTypes, QStringList { "ambrel3backup" });
}

TEST_F(INApplicationBackupDelegateTest, ChangingTheBackupFolder_TakesTheChosenFolder)
{
    INApplicationDelegate application(services());
    QDir().mkpath(path("Elsewhere"));
    // The open panel answers with a folder made beforehand, since the panel is asked to choose
    // directories.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(path("Elsewhere")) };
    application.changeDefaultBackupFolder();
    EXPECT_EQ(m_fileDialogs.openOptions.last().prompt, "Set Auto-Backup Folder");
    EXPECT_TRUE(m_fileDialogs.openOptions.last().canChooseDirectories);
    // The panel starts in the current backups folder.
    EXPECT_EQ(m_fileDialogs.openOptions.last().directory, backups());
    // The chosen folder becomes the backup manager's default path.
    EXPECT_EQ(m_backupManager.defaultBackupPath(), path("Elsewhere"));
}
