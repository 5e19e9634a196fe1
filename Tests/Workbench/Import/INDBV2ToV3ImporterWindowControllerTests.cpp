// The import window: packages chosen in panels, the import run with its bar, and what follows success
// and failure.
#include "Migration/Store/OldStoreFixture.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/Import/INDBV2ToV3ImporterWindowController.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

using namespace WorkbenchTest;

namespace {

// Replaces the controller's actions with recorders, so a test sees which files it asked to open
// and how often it asked for the upgrade notes, without opening anything.
class ImporterWindow : public WorkbenchFixture
{
protected:
    ImporterWindow()
    {
        INStoreMigration::install();
        // Each path is appended in call order; the success test expects exactly one.
        m_actions.openFile = [this](const QString &path) { opened << path; };
        m_actions.showUpgradeNotes = [this] { ++notesShown; };
    }

    // An old single-store package with one document.
    QString writeOldPackage(const QString &name)
    {
        const QString package = path(name + QStringLiteral(".ambreldb"));
        EXPECT_TRUE(QDir().mkpath(package));
        // The store sits at Ambrel.db inside the package, so the folder must exist first. Its one
        // Entry, nr R-7, is what the success test reads back from the new database.
        OldStore store(package + QStringLiteral("/Ambrel.db"), QStringLiteral("Ambrel2"));
        store.insert("Entry", { { "nr", "R-7" }, { "type", "Invoice" } });
        store.save();
        return package;
    }

    // Found by object name in the controller's window, so the tests need not reach into the
    // controller's members.
    static QPushButton *importButton(INDBV2ToV3ImporterWindowController &controller)
    {
        return controller.window()->findChild<QPushButton *>(QStringLiteral("importButton"));
    }

    INDBV2ToV3ImporterWindowController::Actions m_actions;
    QStringList opened;
    int notesShown = 0;
};

TEST_F(ImporterWindow, ChosenPackages_ImportOpensTheNewDatabaseAndShowsTheNotes)
{
    const QString old = writeOldPackage(QStringLiteral("Shop"));
    const QString target = path(QStringLiteral("Chosen"));
    INDBV2ToV3ImporterWindowController controller(services(), m_actions);
    controller.showWindow();
    EXPECT_FALSE(importButton(controller)->isEnabled());

    // The recording dialog answers the next open panel with the old package; openOptions keeps how
    // the panel was asked for.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(old) };
    controller.browseV2URL();
    ASSERT_EQ(m_fileDialogs.openOptions.size(), 1);
    EXPECT_EQ(m_fileDialogs.openOptions.first().allowedTypes, QStringList({ "ambreldb", "ambrelsyncdb" }));
    EXPECT_EQ(controller.v2URL(), old);
    // The new database is proposed beside the old one; a name chosen without extension gets it.
    EXPECT_EQ(controller.v3URL(), path(QStringLiteral("Shop.ambreldb3")));
    // Chosen without an extension: the controller appends it, so Chosen becomes Chosen.ambreldb3.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(target);
    controller.browseV3URL();
    EXPECT_EQ(controller.v3URL(), target + QStringLiteral(".ambreldb3"));
    EXPECT_TRUE(importButton(controller)->isEnabled());

    // On return the bar reads 100, the open action has fired once, the notes were shown once, and
    // the window is hidden.
    ASSERT_TRUE(controller.import());
    EXPECT_EQ(controller.progressValue(), 100);
    EXPECT_EQ(opened, QStringList({ target + QStringLiteral(".ambreldb3") }));
    EXPECT_EQ(notesShown, 1);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << alertTexts(m_alerts).join('\n').toStdString();
    EXPECT_EQ(storedValues(target + QStringLiteral(".ambreldb3"), QStringLiteral("Entry"), QStringLiteral("nr")),
              QStringList({ "R-7" }));
}

TEST_F(ImporterWindow, FailedImport_IsShownAndTheWindowStays)
{
    // An empty folder with the old extension gives one alert saying it holds no database. The
    // window stays visible with Import still enabled.
    const QString old = path(QStringLiteral("Empty.ambreldb"));
    ASSERT_TRUE(QDir().mkpath(old));
    INDBV2ToV3ImporterWindowController controller(services(), m_actions);
    controller.showWindow();
    controller.setV2URL(old);

    EXPECT_FALSE(controller.import());
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_TRUE(m_alerts.alerts.first().messageText.contains(QStringLiteral("holds no database")))
        << alertTexts(m_alerts).join('\n').toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(notesShown, 0);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(importButton(controller)->isEnabled()); // ready for another try
}

TEST_F(ImporterWindow, TargetOpenInTheApplication_IsRefusedAndStaysOpen)
{
    const QString old = writeOldPackage(QStringLiteral("Shop"));
    // A real v3 database, opened and registered with the document controller, so the importer
    // finds it among the open documents and refuses.
    const QString target = packagePath(QStringLiteral("Open"));
    makeDatabase(target, QStringLiteral("Open Ltd"));
    INPersistentDocument open(services().documentServices());
    ASSERT_TRUE(open.open(target));
    m_controller.addDocument(&open);
    INDBV2ToV3ImporterWindowController controller(services(), m_actions);
    controller.setV2URL(old);
    controller.setV3URL(target);

    EXPECT_FALSE(controller.import());
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_TRUE(m_alerts.alerts.first().messageText.contains(QStringLiteral("“Open” is open")))
        << alertTexts(m_alerts).join('\n').toStdString();
    EXPECT_TRUE(open.isOpen());
    // The recording file system's trash stays empty: the open target is left where it was.
    EXPECT_TRUE(m_fileSystem.trashed.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // Unregistered so the fixture's controller keeps no pointer to this stack document after the
    // test.
    m_controller.removeDocument(&open);
}

TEST_F(ImporterWindow, CancelledPanels_ChangeNothing)
{
    INDBV2ToV3ImporterWindowController controller(services(), m_actions);
    // With no answers set on the recording dialogs, both panels come back cancelled.
    controller.browseV2URL();
    controller.browseV3URL();
    EXPECT_TRUE(controller.v2URL().isEmpty());
    EXPECT_TRUE(controller.v3URL().isEmpty());
    // settle() lets any work initiateImport queued run before the checks.
    controller.initiateImport(); // nothing chosen: nothing to import
    settle();
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
