/*
 * Tests the application delegate built from the fixture's services, which answer alerts and save
 * panels with values set beforehand and record what they were asked. It covers startup reopening
 * the databases listed in defaults or showing the start window, second launches, quitting that
 * saves and backs up every open database, closing windows, routing of opened files and links,
 * recovery from a damaged store through its newest backup, and Save As. Each test makes database
 * packages under the fixture's directory and checks open workbenches by file base name, recorded
 * alerts and the backups made.
 */
#include "Workbench/Application/INApplicationDelegate.h"

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INDocumentParams.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/StartWindow/INDBLocatorWindowController.h"
#include "Workbench/Windows/INHelpWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>

using namespace WorkbenchTest;

namespace {

class INApplicationDelegateTest : public WorkbenchFixture
{
protected:
    // Gives the base names of the open workbenches in the delegate's own order, so tests check the
    // order too.
    QStringList openPaths(INApplicationDelegate &delegate) const
    {
        QStringList paths;
        for (INWorkbench *workbench : delegate.documents().workbenches())
            paths.append(QFileInfo(workbench->filePath()).completeBaseName());
        return paths;
    }

    bool startWindowShown(INApplicationDelegate &delegate) const
    {
        // The start window is the locator controller's window.
        return delegate.locatorController().window()->isVisible();
    }
};

} // namespace

TEST_F(INApplicationDelegateTest, StartUp_OpensTheListedDatabasesThatStillExist)
{
    makeDatabase(packagePath("Shop"));
    makeDatabase(packagePath("Office"));
    makeDatabase(packagePath("Gone"));
    // Defaults list three databases, Office first; Gone is deleted before launch.
    m_defaults.setValue(QStringList { packagePath("Office"), packagePath("Gone"), packagePath("Shop") },
                        "INStartUpDocuments");
    ASSERT_TRUE(QDir(packagePath("Gone")).removeRecursively());

    INApplicationDelegate delegate(services());
    delegate.applicationDidFinishLaunching({});
    // Only listed databases that still exist open, in listed order, and the missing one is skipped
    // without an alert or the start window.
    EXPECT_EQ(openPaths(delegate), (QStringList { "Office", "Shop" }));
    EXPECT_FALSE(startWindowShown(delegate));
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
}

TEST_F(INApplicationDelegateTest, StartUpWithoutDatabases_ShowsTheStartWindow)
{
    m_defaults.setValue(QStringList { packagePath("Gone") }, "INStartUpDocuments");
    INApplicationDelegate delegate(services());
    // When nothing listed exists, no workbench opens and the start window is shown instead.
    delegate.applicationDidFinishLaunching({});
    EXPECT_TRUE(openPaths(delegate).isEmpty());
    EXPECT_TRUE(startWindowShown(delegate));
}

TEST_F(INApplicationDelegateTest, ASecondLaunch_ShowsTheStartWindowOrOpensWhatItHandedOver)
{
    makeDatabase(packagePath("Shop"), "Shop Ltd");
    makeDatabase(packagePath("Office"), "Office Ltd");
    INApplicationDelegate delegate(services());
    delegate.applicationDidFinishLaunching({ packagePath("Shop") });
    ASSERT_FALSE(startWindowShown(delegate));
    // A second launch without paths shows the start window and keeps Shop open; one with a path
    // opens that database beside the others.
    delegate.handleSecondLaunch({});
    EXPECT_TRUE(startWindowShown(delegate));
    EXPECT_EQ(openPaths(delegate), QStringList { "Shop" });
    delegate.handleSecondLaunch({ packagePath("Office") });
    EXPECT_EQ(openPaths(delegate), (QStringList { "Shop", "Office" }));
    // Nothing is unsaved, so terminating is allowed at once.
    EXPECT_TRUE(delegate.applicationShouldTerminate());
}

TEST_F(INApplicationDelegateTest, Quitting_SavesEveryDatabaseMakesOneBackupEachAndReopensThemAtTheNextStart)
{
    makeDatabase(packagePath("Shop"), "Shop Ltd");
    makeDatabase(packagePath("Office"), "Office Ltd");
    {
        INApplicationDelegate delegate(services());
        delegate.applicationDidFinishLaunching({ packagePath("Shop"), packagePath("Office") });
        ASSERT_EQ(openPaths(delegate), (QStringList { "Shop", "Office" }));
        INWorkbench *office = delegate.documents().workbenchForPath(packagePath("Office"));
        // Office is set to make no backup on close, so only Shop should yield one.
        office->document()->params()->setValueForKey(false, "INMakesBackupOnClose");
        // Edits not saved yet when the user quits.
        for (INWorkbench *workbench : delegate.documents().workbenches()) {
            ManagedObject *client = workbench->managedObjectContext()->insertNewObject("Client");
            client->setValueForKey(QStringLiteral("Client of %1").arg(QFileInfo(workbench->filePath()).completeBaseName()),
                                   "company");
        }
        // Terminating saves each unsaved edit and closes every workbench before answering true.
        ASSERT_TRUE(delegate.applicationShouldTerminate());
        EXPECT_TRUE(delegate.documents().workbenches().isEmpty());
    }
    EXPECT_EQ(storedValues(packagePath("Shop"), "Client", "company"), QStringList { "Client of Shop" });
    EXPECT_EQ(storedValues(packagePath("Office"), "Client", "company"), QStringList { "Client of Office" });
    const QStringList made = backupFiles();
    // Exactly one backup, named after Shop, since Office opted out.
    ASSERT_EQ(made.size(), 1) << made.join(", ").toStdString();
    EXPECT_TRUE(made.first().startsWith("Autobackup-Shop-"));

    INApplicationDelegate again(services());
    // A new delegate reopens both: quitting recorded the open databases for the next start.
    again.applicationDidFinishLaunching({});
    EXPECT_EQ(openPaths(again), (QStringList { "Shop", "Office" }));
}

TEST_F(INApplicationDelegateTest, QuittingWhenASaveFails_AsksAndCancelKeepsEverythingOpen)
{
    makeDatabase(packagePath("Shop"));
    INApplicationDelegate delegate(services());
    INWorkbench *shop = delegate.openDocument(packagePath("Shop"));
    ASSERT_TRUE(shop);
    // A document without its mandatory status cannot be saved.
    ManagedObject *entry = shop->managedObjectContext()->insertNewObject("Entry");
    // Clearing the mandatory status makes the next save fail.
    entry->setValueForKey(QVariant(), "status");

    m_alerts.answer = 0; // "Cancel Quit"
    // Answer 0 is "Cancel Quit": one alert naming Shop, the workbench stays open with its changes,
    // and no backup is made.
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_EQ(m_alerts.alerts.first().messageText, "“Shop” could not be saved.");
    EXPECT_EQ(m_alerts.alerts.first().buttons, (QStringList { "Cancel Quit", "Quit Anyway" }));
    EXPECT_EQ(delegate.documents().workbenches(), QList<INWorkbench *> { shop });
    EXPECT_TRUE(shop->managedObjectContext()->hasChanges());
    EXPECT_TRUE(backupFiles().isEmpty());

    m_alerts.answer = 1; // "Quit Anyway": the change that cannot be saved is given up
    // Answer 1 is "Quit Anyway": the workbench closes and one backup is still made.
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    EXPECT_TRUE(delegate.documents().workbenches().isEmpty());
    EXPECT_EQ(backupFiles().size(), 1);
}

TEST_F(INApplicationDelegateTest, ClosingAWindow_SavesBeforeItsAutomaticBackupAndTheLastOneBringsBackTheStartWindow)
{
    makeDatabase(packagePath("Shop"));
    INApplicationDelegate delegate(services());
    INWorkbench *shop = delegate.openDocument(packagePath("Shop"));
    ASSERT_TRUE(shop);
    QStringList notified;
    auto observation = m_center.observe(INWorkbench::kWillCloseNotification, nullptr,
                                        [&notified](const Notification &) { notified << "will close"; });
    shop->managedObjectContext()->insertNewObject("Client")->setValueForKey(QStringLiteral("Last edit"), "company");
    // Closing posts will-close once, saves the edit, makes one backup and, as the last window,
    // brings back the start window.
    ASSERT_TRUE(shop->window()->close());
    EXPECT_EQ(notified, QStringList { "will close" });
    ASSERT_EQ(backupFiles().size(), 1);
    EXPECT_TRUE(startWindowShown(delegate));
    settle();

    // The backup holds the last edit: it is restored as a new database and read back.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(packagePath("Restored"));
    // The save panel is answered with Restored, so the backup opens as a new database; finding
    // "Last edit" there proves the save came before the backup.
    ASSERT_TRUE(m_backupManager.restoreFromPath(backups() + "/" + backupFiles().first()));
    // Closed before storedValues reads the package from disk.
    delegate.documents().closeDocumentAtPath(packagePath("Restored"));
    EXPECT_EQ(storedValues(packagePath("Restored"), "Client", "company"), QStringList { "Last edit" });
}

TEST_F(INApplicationDelegateTest, OpenFile_RoutesEachKindOfFile)
{
    makeDatabase(packagePath("Shop"));
    QStringList imported;
    INApplicationDelegate delegate(services());
    // Databases of earlier formats go to this importer instead of being opened.
    delegate.setPreviousVersionImporter([&imported](const QString &path) { imported << QFileInfo(path).fileName(); });
    QFile backup(path("Shop.ambrel3backup"));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    // A backup file whose contents are not an archive.
    backup.write("not an archive");
    backup.close();

    // Each case gives the file, the expected alert texts as message and detail joined by " | ",
    // the file names handed to the importer, and the open databases afterwards.
    const struct {
        QString file;
        QStringList alerts;
        QStringList imported;
        QStringList open;
    } cases[] = {
        { path("Old.ambreldb"), {}, { "Old.ambreldb" }, {} },
        { path("Old.ambrelsyncdb"), {}, { "Old.ambrelsyncdb" }, {} },
        // With no database in front, nothing to install a layout into.
        { path("Invoice.ambrellayout"),
          { "No database is open | Open the database the layout is for, then open the layout again." }, {}, {} },
        { path("Notes.txt"), {}, {}, {} },
        { packagePath("Shop"), {}, {}, { "Shop" } },
    };
    // Alerts and imports are cleared per case but open workbenches are not; only the last case
    // opens one.
    for (const auto &entry : cases) {
        m_alerts.alerts.clear();
        imported.clear();
        // openFile returns true for every kind, even the layout that is refused and the text file
        // that is ignored.
        EXPECT_TRUE(delegate.openFile(entry.file));
        EXPECT_EQ(alertTexts(m_alerts), entry.alerts) << entry.file.toStdString();
        EXPECT_EQ(imported, entry.imported) << entry.file.toStdString();
        EXPECT_EQ(openPaths(delegate), entry.open) << entry.file.toStdString();
    }

    // A database that is not there is said, never made.
    m_alerts.alerts.clear();
    // A missing package makes openFile return false and alert with its name and path; nothing is
    // created and Shop stays open.
    EXPECT_FALSE(delegate.openFile(packagePath("Missing")));
    EXPECT_EQ(alertTexts(m_alerts),
              QStringList { QStringLiteral("The file “%1” does not exist. | %2").arg(QFileInfo(packagePath("Missing")).fileName(), packagePath("Missing")) });
    EXPECT_FALSE(QFileInfo::exists(packagePath("Missing")));
    EXPECT_EQ(openPaths(delegate), QStringList { "Shop" });

    // A backup is restored: this one is no archive, which is said.
    m_alerts.alerts.clear();
    // The backup file goes to restoring: one alert for the bad archive, and no save panel is asked
    // for a place.
    EXPECT_TRUE(delegate.openFile(backup.fileName()));
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_TRUE(m_fileDialogs.saveOptions.isEmpty());
}

TEST_F(INApplicationDelegateTest, Links_ShowTheJavaScriptReferenceOrTheLayoutAddress)
{
    INApplicationDelegate delegate(services());
    // The link's host becomes the anchor of the shared JavaScript help window, which is hidden
    // again because it outlives the test.
    EXPECT_TRUE(delegate.openURL("ambrel-js://MOEntry"));
    INHelpWindowController &help = INHelpWindowController::sharedJavaScriptHelpWindow();
    EXPECT_TRUE(help.window()->isVisible());
    EXPECT_EQ(help.anchor(), "MOEntry");
    EXPECT_EQ(help.title(), "JavaScript");
    help.window()->hide();

    // A layout link becomes an http address shown in an "Installing" alert.
    EXPECT_TRUE(delegate.openURL("ambrellayout://layouts.example/Office.zlayouts"));
    EXPECT_EQ(alertTexts(m_alerts), QStringList { "Installing | http://layouts.example/Office.zlayouts" });
    // A layout link with nothing after the scheme and a mail link return false and add no alert.
    EXPECT_FALSE(delegate.openURL("ambrellayout://"));
    EXPECT_FALSE(delegate.openURL("mailto:someone@example.com"));
    EXPECT_EQ(m_alerts.alerts.size(), 1);

    // Arguments of a launch are files or links.
    delegate.handleArguments({ "ambrel-js://MOClient" });
    // A launch argument that is a link is handled as openURL handles it.
    EXPECT_EQ(help.anchor(), "MOClient");
    help.window()->hide();
}

TEST_F(INApplicationDelegateTest, ADamagedStore_OffersItsNewestBackupAndRestoresItInItsPlace)
{
    makeDatabase(packagePath("Shop"), "Shop Ltd");
    INApplicationDelegate delegate(services());
    INWorkbench *shop = delegate.openDocument(packagePath("Shop"));
    ASSERT_TRUE(shop);
    // Closing the window produces the backup the restore will use.
    ASSERT_TRUE(shop->window()->close());
    settle();
    ASSERT_EQ(backupFiles().size(), 1);

    const QString store = packagePath("Shop") + "/Database/DEVICE-A/Ambrel.db";
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwriting the first 4096 bytes of the store damages it so the next open fails.
    file.write(QByteArray(4096, 'x'));
    file.close();

    m_alerts.alerts.clear();
    // The save panel is answered with Shop's own path, so the restore goes back into its place.
    m_alerts.answer = 0; // "Restore Backup", then "Ok" after the restore
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(packagePath("Shop"));
    // openDocument returns null although the restore opens a workbench; that one is found by its
    // path below.
    EXPECT_EQ(delegate.openDocument(packagePath("Shop")), nullptr);
    ASSERT_GE(m_alerts.alerts.size(), 1);
    EXPECT_EQ(m_alerts.alerts.first().messageText, "“Shop” could not be opened.");
    EXPECT_EQ(m_alerts.alerts.first().buttons.first(), "Restore Backup");
    ASSERT_FALSE(m_fileDialogs.saveOptions.isEmpty());
    // The save panel proposes the database name with the ambreldb3 extension.
    EXPECT_EQ(m_fileDialogs.saveOptions.last().nameFieldValue, "Shop.ambreldb3");
    // The damaged package went to the Trash and the backup opened in its place.
    EXPECT_EQ(m_fileSystem.trashed.size(), 1);
    INWorkbench *restored = delegate.documents().workbenchForPath(packagePath("Shop"));
    ASSERT_TRUE(restored);
    // The restored database opens at the same path with "(Restored Copy)" after its name.
    EXPECT_EQ(restored->window()->windowTitle(), "Ambrel - Shop Ltd (Restored Copy)");
}

// File ▸ Save As copies the database with its last edit to the chosen place, closes its window and opens
// the copy; a place where an open database lies (this one, here) is refused with a word and changes nothing.
TEST_F(INApplicationDelegateTest, SaveAs_OpensTheCopyWithTheLastEditInstead_AndNeverOverAnOpenDatabase)
{
    makeDatabase(packagePath("Shop"));
    INApplicationDelegate delegate(services());
    INWorkbench *shop = delegate.openDocument(packagePath("Shop"));
    ASSERT_TRUE(shop);
    shop->managedObjectContext()->insertNewObject("Client")->setValueForKey(QStringLiteral("Last edit"), "company");
    // File ▸ Save As…, right after Save.
    QMainWindow *window = shop->window();
    QMenu *file = window->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    const QList<QAction *> items = file->actions();
    // Save As is expected right after Save in the File menu.
    const qsizetype save = items.indexOf(shop->commandRouter()->action(StandardCommands::kSave));
    ASSERT_GE(save, 0);
    QAction *saveAs = items.value(save + 1);
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ(saveAs->text(), QStringLiteral("Save As…"));
    // Also where the desktop's theme binds no Save As key (as the test platform's does not).
    EXPECT_TRUE(saveAs->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    emit file->aboutToShow();
    // Showing the menu and validating the actions is what enables Save As.
    shop->commandRouter()->validateActions();
    ASSERT_TRUE(saveAs->isEnabled());

    // Choosing Shop's own place is refused: Shop stays open, its Info.plist is still there, and
    // the alert says the database is open there.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(packagePath("Shop"));
    saveAs->trigger();
    settle();
    EXPECT_EQ(openPaths(delegate), QStringList { "Shop" });
    EXPECT_TRUE(QFileInfo(packagePath("Shop") + "/Info.plist").isFile());
    EXPECT_TRUE(alertTexts(m_alerts).value(0).contains("is open there")) << alertTexts(m_alerts).join("; ").toStdString();

    // By its shortcut, the name without the extension as a user may type it.
    m_alerts.alerts.clear();
    // The chosen name has no extension; the copy still opens under the base name Copy.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(m_dir.filePath("Copy"));
    window->show();
    window->activateWindow();
    // The shortcut reaches Save As only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // The window closed while Shift was held, so the test platform delivered its release nowhere; on a
    // desktop it reaches the copy's window, as it does here.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow *>(top))
            QTest::keyRelease(top, Qt::Key_Shift);
    // After the releases no modifier is left held, so later key handling starts clean.
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << alertTexts(m_alerts).join("; ").toStdString();
    // Only the copy is open; after closing it, both the copy and the original hold the last edit,
    // so it was saved in Shop before copying.
    EXPECT_EQ(openPaths(delegate), QStringList { "Copy" });
    ASSERT_TRUE(delegate.documents().closeDocumentAtPath(packagePath("Copy")));
    EXPECT_EQ(storedValues(packagePath("Copy"), "Client", "company"), QStringList { "Last edit" });
    EXPECT_EQ(storedValues(packagePath("Shop"), "Client", "company"), QStringList { "Last edit" });
}
