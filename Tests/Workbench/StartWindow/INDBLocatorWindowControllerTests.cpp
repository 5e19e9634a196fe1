/*
 * Tests the start window's list of known databases. It lists the paths the controller has recorded
 * that still exist on disk, in the order they were first recorded, and it picks up databases
 * opened elsewhere. Opening a row hands the package to the openFile action, or reveals it in the
 * desktop shell. The context menu toggles whether a database opens at start-up, and removing one
 * asks first through an alert, then trashes the package, either right away or after a backup.
 * Actions are recorded into `opened` instead of opening anything.
 */
#include "Workbench/StartWindow/INDBLocatorWindowController.h"

#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Workbench/Backup/INApplicationBackupDelegate.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/StartWindow/INDBListModel.h"
#include "Workbench/StartWindow/INDBLocalManager.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QMenu>

using namespace WorkbenchTest;

namespace {

class INDBLocatorWindowControllerTest : public WorkbenchFixture
{
protected:
    // The documents and the local manager are built on the fixture's shared services, so they see
    // the same recorded paths as m_controller.
    INDBLocatorWindowControllerTest()
        : m_documents(services())
        , m_localManager(services())
    {
        // Only the file name is recorded, so the expectations read "Shop.ambreldb3" rather than a
        // full path.
        m_actions.openFile = [this](const QString &path) { opened << QFileInfo(path).fileName(); };
        m_actions.createNewDatabase = [this] { opened << "wizard"; };
    }

    // Returns the display text of column 0 for each row, top to bottom.
    QStringList listed(INDBLocatorWindowController &window) const
    {
        QStringList names;
        for (int row = 0; row < window.model()->rowCount(); ++row)
            names << window.model()->index(row, 0).data().toString();
        return names;
    }

    // Records a database as opened by the user once.
    void knownDatabase(const QString &name)
    {
        // The package is created on disk before it is recorded, because recorded paths that do not
        // exist are left out of the list.
        makeDatabase(packagePath(name));
        m_controller.addRecentPath(packagePath(name));
    }

    INApplicationDocuments m_documents;
    INDBLocalManager m_localManager;
    INDBLocatorWindowController::Actions m_actions;
    QStringList opened;
};

} // namespace

TEST_F(INDBLocatorWindowControllerTest, List_ShowsTheDatabasesOpenedThatStillExistInTheOrderFirstOpened)
{
    knownDatabase("Shop");
    knownDatabase("Office");
    knownDatabase("Gone");
    // Recording Shop again neither duplicates it nor moves it: the list keeps the order of first
    // recording.
    m_controller.addRecentPath(packagePath("Shop"));
    // Gone is deleted after it was recorded, so the list drops it.
    ASSERT_TRUE(QDir(packagePath("Gone")).removeRecursively());
    INDBLocatorWindowController window(services(), m_localManager, m_documents, m_actions);
    window.showWindow();
    EXPECT_EQ(listed(window), (QStringList { "Shop", "Office" }));
    // PathRole gives the full package path, while the display text gives only the name.
    EXPECT_EQ(window.model()->index(1, 0).data(INDBListModel::PathRole).toString(), packagePath("Office"));
    EXPECT_FALSE(window.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // A database opened from elsewhere joins the list as the controller records it.
    makeDatabase(packagePath("Later"));
    // A document opened with no window still joins the end of the live list.
    ASSERT_TRUE(m_documents.openDocument(packagePath("Later"), nullptr));
    EXPECT_EQ(listed(window), (QStringList { "Shop", "Office", "Later" }));
}

TEST_F(INDBLocatorWindowControllerTest, OpeningARow_HandsItsPackageOnOrRevealsIt)
{
    knownDatabase("Shop");
    INDBLocatorWindowController window(services(), m_localManager, m_documents, m_actions);
    // A plain open calls openFile, and passing true reveals the package instead.
    window.openDatabaseAtIndex(0);
    window.openDatabaseAtIndex(0, true);
    // An index past the last row opens nothing, so `opened` holds only Shop and the wizard.
    window.openDatabaseAtIndex(7); // no such row
    window.createNewDatabase();
    EXPECT_EQ(opened, (QStringList { "Shop.ambreldb3", "wizard" }));
    EXPECT_EQ(m_desktop.revealed, QStringList { packagePath("Shop") });
}

TEST_F(INDBLocatorWindowControllerTest, ContextMenu_MarksADatabaseToOpenAtStartUp)
{
    knownDatabase("Shop");
    knownDatabase("Office");
    INDBLocatorWindowController window(services(), m_localManager, m_documents, m_actions);
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(window.contextMenuForIndex(1));
    ASSERT_TRUE(menu);
    QAction *startUp = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == "Open at Start-up")
            startUp = action;
    }
    ASSERT_TRUE(startUp);
    EXPECT_FALSE(startUp->isChecked());
    // Triggering the item adds Office to the start-up paths, and the model's OpensOnStartUpRole
    // follows.
    startUp->trigger();
    EXPECT_EQ(m_controller.startUpDocumentPaths(), QStringList { packagePath("Office") });
    EXPECT_TRUE(window.model()->index(1, 0).data(INDBListModel::OpensOnStartUpRole).toBool());
    // A fresh menu reads the current state, so this item starts checked, and triggering it clears
    // the start-up list.
    std::unique_ptr<QMenu> again(window.contextMenuForIndex(1));
    for (QAction *action : again->actions()) {
        if (action->text() == "Open at Start-up") {
            EXPECT_TRUE(action->isChecked());
            action->trigger();
        }
    }
    EXPECT_TRUE(m_controller.startUpDocumentPaths().isEmpty());
}

TEST_F(INDBLocatorWindowControllerTest, Removing_AsksAndTrashesOnlyWhatTheUserChose)
{
    knownDatabase("Shop");
    INDBLocatorWindowController window(services(), m_localManager, m_documents, m_actions);
    window.selectIndex(0);

    // The answer is an index into the alert's buttons: 0 is "Just remove it!", 1 is "Backup and
    // remove" and 2 is "Cancel".
    m_alerts.answer = 2; // "Cancel"
    window.removeDatabase();
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_EQ(m_alerts.alerts.first().messageText, "Remove database?");
    EXPECT_EQ(m_alerts.alerts.first().informativeText, "Do you really want to remove Shop?");
    EXPECT_EQ(m_alerts.alerts.first().buttons, (QStringList { "Just remove it!", "Backup and remove", "Cancel" }));
    EXPECT_TRUE(QFileInfo::exists(packagePath("Shop")));

    // "Backup and remove" whose backup panel the user cancels removes nothing.
    INApplicationBackupDelegate backups(services(), m_documents, m_localManager, [&window] { return window.window(); },
                                        [](const QString &) { });
    // With a delegate set, "Backup and remove" goes through the delegate's backup panel runner.
    m_backupManager.setDelegate(&backups);
    QStringList panels;
    // Returning an empty optional stands for the user cancelling the panel. Only the suggested
    // name's fixed prefix is recorded.
    backups.setBackupPanelRunner([&](QWidget *, const QString &suggested) {
        panels << suggested.left(QStringLiteral("Backup-Shop-").size());
        return std::optional<INDBBackupDelegate::BackupChoice>();
    });
    m_alerts.answer = 1;
    window.removeDatabase();
    EXPECT_EQ(panels, QStringList { "Backup-Shop-" });
    EXPECT_TRUE(QFileInfo::exists(packagePath("Shop")));
    EXPECT_TRUE(m_fileSystem.trashed.isEmpty());

    // Chosen, the backup is written first, with the files, and only then is the database removed.
    backups.setBackupPanelRunner([&](QWidget *, const QString &) {
        // A chosen path makes the backup run before the removal.
        return std::optional<INDBBackupDelegate::BackupChoice>({ path("Shop.ambrel3backup"), true });
    });
    window.selectIndex(0);
    window.removeDatabase();
    // Cleared while `backups` is still alive, since the manager belongs to the fixture and
    // outlives this local delegate.
    m_backupManager.setDelegate(nullptr);
    EXPECT_TRUE(QFileInfo(path("Shop.ambrel3backup")).isFile());
    EXPECT_FALSE(QFileInfo::exists(packagePath("Shop")));
    // The package was moved to the trash once.
    ASSERT_EQ(m_fileSystem.trashed.size(), 1);
    EXPECT_TRUE(listed(window).isEmpty());
    // The package is recreated and the bundles refreshed, so the list shows Shop again for the
    // last case.
    knownDatabase("Shop");
    m_localManager.refreshDatabaseBundles();
    ASSERT_EQ(listed(window), QStringList { "Shop" });

    // "Just remove it!" closes the database's window first.
    INWorkbench *open = m_documents.openDocument(packagePath("Shop"), nullptr);
    ASSERT_TRUE(open);
    // Answer 0 is "Just remove it!".
    m_alerts.answer = 0;
    window.selectIndex(0);
    window.removeDatabase();
    // The open workbench is closed before its package is trashed.
    EXPECT_TRUE(m_documents.workbenches().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(packagePath("Shop")));
    EXPECT_EQ(m_fileSystem.trashed.size(), 2);
    EXPECT_TRUE(listed(window).isEmpty());
}
