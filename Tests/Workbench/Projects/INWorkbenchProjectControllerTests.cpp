#include "Workbench/Catalog/PanesWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INProjectController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOProject.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Projects/INProjectGeneralViewController.h"
#include "Workbench/Projects/INWorkbenchProjectController.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INNavigationViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>

namespace {

using namespace WorkbenchWindowTest;

// Helpers only; each test opens its own workbench.
class INWorkbenchProjectControllerTest : public PanesWindowFixture
{
protected:
    static MOProject *project(ManagedObjectContext &context, const char *name, bool active = true)
    {
        // TearNext is passed to the controller that numbers the project; the Add Project test
        // checks that a number is set.
        MOProject *made = INProjectController(context).createProject(NumberTearing::TearNext);
        made->setName(QString::fromLatin1(name));
        made->setIsActive(active);
        return made;
    }
    // Sorting makes the result independent of the pane's sort order, so tests compare plain lists.
    static QStringList listed(INWorkbenchContentController *pane, const char *key)
    {
        QStringList values;
        // Reads what the list shows, after the current filter is applied.
        for (const QVariant &object : pane->arrayController()->arrangedObjects())
            values.append(KeyValue::valueForKey(object, QString::fromLatin1(key)).toString());
        values.sort();
        return values;
    }
    // Every filter whose title matches is applied in turn; an unknown title leaves the filter as
    // it was.
    static void chooseFilter(INWorkbenchContentController *pane, const char *title)
    {
        for (const auto &group : pane->availableFilterPredicates())
            for (const auto &filter : group)
                if (filter.title == QLatin1String(title))
                    pane->setSelectedFilterPredicate(filter.predicate);
        // Lets the arranged objects refresh before the caller reads them.
        settle();
    }
};

// "Archived" lists only inactive projects; a project's documents push as a list titled with its name,
// and the same list serves the next project.
TEST_F(INWorkbenchProjectControllerTest, Filters_AndAProjectsDocumentsPushed)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOProject *roof = project(context, "Roof");
    // Made inactive, so "Archived" lists it.
    MOProject *cellar = project(context, "Cellar", false);
    INEntryController documents(context);
    // Two documents for Roof and one for Cellar, to tell the pushed lists apart.
    for (const auto &[owner, subject] : { std::pair { roof, "Tiles" }, { roof, "Gutters" }, { cellar, "Damp" } }) {
        MOEntry *entry = documents.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setSubject(QString::fromLatin1(subject));
        entry->setProject(owner);
    }
    // A document with no project, which neither pushed list may show.
    documents.createDefaultEntryWithTypeName(QStringLiteral("Invoice"))->setSubject(QStringLiteral("Other"));
    settle();

    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarProjects"));
    settle();
    auto *pane = dynamic_cast<INWorkbenchProjectController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    // With no filter chosen both projects are listed, active or not.
    EXPECT_EQ(listed(pane, "name"), (QStringList { QStringLiteral("Cellar"), QStringLiteral("Roof") }));
    chooseFilter(pane, "Archived");
    EXPECT_EQ(listed(pane, "name"), QStringList { QStringLiteral("Cellar") });
    chooseFilter(pane, "Active");
    EXPECT_EQ(listed(pane, "name"), QStringList { QStringLiteral("Roof") });

    // Row 0 under "Active" is Roof, the only project listed.
    pane->showEntries(0);
    settle();
    INWorkbenchEntryController *entries = pane->entriesController();
    ASSERT_TRUE(entries);
    // The pushed list becomes the current content controller.
    EXPECT_EQ(workbench->currentContentController(), entries);
    EXPECT_EQ(entries->title(), QStringLiteral("Roof"));
    // Only Roof's documents, sorted: Gutters before Tiles.
    EXPECT_EQ(listed(entries, "subject"), (QStringList { QStringLiteral("Gutters"), QStringLiteral("Tiles") }));

    // Pops back to the projects pane before the next project is shown.
    workbench->workbenchViewController()->navigationViewController()->popViewController();
    settle();
    // Under "Archived", row 0 is now Cellar.
    chooseFilter(pane, "Archived");
    pane->showEntries(0);
    settle();
    // The same controller instance is reused for the next project, with title and contents
    // swapped.
    EXPECT_EQ(pane->entriesController(), entries);
    EXPECT_EQ(entries->title(), QStringLiteral("Cellar"));
    EXPECT_EQ(listed(entries, "subject"), QStringList { QStringLiteral("Damp") });
}

// The folder opens only when it is an existing folder; a missing one, a file, a relative path or Ctrl
// held ask for a folder instead, and the chosen folder is kept.
TEST_F(INWorkbenchProjectControllerTest, Folder_OpensOnlyAnExistingFolder_ElseAsks)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOProject *roof = project(*workbench->managedObjectContext(), "Roof");
    INProjectGeneralViewController page(workbench);
    page.setRepresentedObject(KeyValue::fromObject(roof));
    const QString folder = path(QStringLiteral("Roof files"));
    QDir().mkpath(folder);
    const QString file = path(QStringLiteral("run.sh"));
    // The temporary QFile closes on destruction, leaving an empty file that is not a folder.
    QFile(file).open(QIODevice::WriteOnly);

    // Each case gives the stored folder, the choice mode and whether the folder is opened
    // directly; when it is not, a panel must be shown instead.
    const struct {
        QString folder;
        INProjectGeneralViewController::Choose choose;
        bool opens;
    } cases[] = { { folder, INProjectGeneralViewController::Choose::WhenNeeded, true },
                  { folder, INProjectGeneralViewController::Choose::Always, false },
                  { QString(), INProjectGeneralViewController::Choose::WhenNeeded, false },
                  { path(QStringLiteral("gone")), INProjectGeneralViewController::Choose::WhenNeeded, false },
                  { file, INProjectGeneralViewController::Choose::WhenNeeded, false },
                  { QStringLiteral("Roof files"), INProjectGeneralViewController::Choose::WhenNeeded, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        roof->setRelatedFolder(c.folder);
        // State is cleared each round, so the counts below belong to this case alone.
        m_desktop.opened.clear();
        m_fileDialogs.openOptions.clear();
        // An empty answer makes the panel act as cancelled.
        m_fileDialogs.openAnswer.clear();
        page.browseProjectFolder(c.choose);
        settle();
        // When opened, the desktop receives the folder as a file URL, once.
        EXPECT_EQ(m_desktop.opened, c.opens ? QList<QUrl> { QUrl::fromLocalFile(folder) } : QList<QUrl>());
        // Exactly one panel when it does not open, none when it does.
        EXPECT_EQ(m_fileDialogs.openOptions.size(), c.opens ? 0 : 1);
        // After a cancelled panel the stored value, even an invalid one, is unchanged.
        EXPECT_EQ(roof->relatedFolder(), c.folder) << "a cancelled panel keeps the folder";
    }
    // Now the panel answers with the existing folder.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(folder) };
    roof->setRelatedFolder(QString());
    // Called with its default choice; with an empty stored folder it must ask.
    page.browseProjectFolder();
    settle();
    ASSERT_FALSE(m_fileDialogs.openOptions.isEmpty());
    // The panel is set up to choose a folder.
    EXPECT_TRUE(m_fileDialogs.openOptions.last().canChooseDirectories);
    // The chosen folder is stored on the project.
    EXPECT_EQ(roof->relatedFolder(), folder);
    page.removeProjectFolder();
    EXPECT_TRUE(roof->relatedFolder().isEmpty());
}

// "Add Project" numbers a new project and selects it under the "Projects" node.
TEST_F(INWorkbenchProjectControllerTest, MakeProject_SelectsTheNewProject)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // Runs the command as the menu would, with no sender.
    workbench->performCommand(INWorkbench::kAddProject, nullptr);
    settle();
    auto *pane = dynamic_cast<INWorkbenchProjectController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    // The new project is the only selected object.
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *made = dynamic_cast<MOProject *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_TRUE(made);
    // A non-empty number shows the project was numbered on creation.
    EXPECT_FALSE(made->nr().isEmpty());
    ASSERT_TRUE(workbench->sidebarViewController()->selectedItem());
    // The sidebar moved to the projects node.
    EXPECT_EQ(workbench->sidebarViewController()->selectedItem()->identifier(), QStringLiteral("INSidebarProjects"));
}

// By keys alone: F6 from the list of projects reaches the project's pages (General with its client and
// folder buttons, Notes, Files), and Tab reaches every control of each.
TEST_F(INWorkbenchProjectControllerTest, ByKeyboard_EveryControlOfTheProjectsPagesIsReached)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOProject *roof = project(context, "Roof repair");
    // A client and a folder on the project, so the General page has its client and folder buttons
    // to reach.
    roof->setClient(WorkbenchTest::companyClient(context, QStringLiteral("Hartmann Property Management")));
    roof->setRelatedFolder(QDir::tempPath());
    QMainWindow *window = workbench->window();
    window->resize(1180, 760);
    window->show();
    window->activateWindow();
    // Keyboard focus needs the window to be active, not only shown.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarProjects"));
    settle();
    auto *pane = dynamic_cast<INWorkbenchProjectController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(roof));
    settle();
    // Returns a description of each control the walk failed to reach; an empty list means all were
    // reached.
    const QStringList misses = keyboardWalkMisses(workbench, pane);
    // On failure the misses are printed one per line.
    EXPECT_TRUE(misses.isEmpty()) << misses.join(u'\n').toStdString();
}

// With AMBREL_SCREENSHOT_DIR set: the projects pane over three projects with their documents, one of them
// selected, in a 1180×760 window, saved there to be looked at.
TEST_F(INWorkbenchProjectControllerTest, Screenshot_ProjectsPane)
{
    const QString folder = WorkbenchTest::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *client = WorkbenchTest::companyClient(context, QStringLiteral("Hartmann Property Management"));
    MOProject *roof = project(context, "Roof repair, Main Street 12");
    roof->setClient(client);
    // Two active projects for the client and one archived, so both states appear in the list.
    project(context, "Cellar drainage")->setClient(client);
    project(context, "Garden wall", false);
    INEntryController documents(context);
    // Two documents on the first project, to fill its pages.
    for (const char *subject : { "Tiles and battens", "Gutters" }) {
        MOEntry *entry = documents.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setSubject(QString::fromLatin1(subject));
        entry->setClient(client);
        entry->setProject(roof);
    }
    QMainWindow *window = workbench->window();
    window->resize(1180, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarProjects"));
    settle();
    auto *pane = dynamic_cast<INWorkbenchProjectController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    // The first project is selected, so its pages show in the grab.
    pane->selectObject(KeyValue::fromObject(roof));
    settle();
    // The save result is not checked here.
    window->grab().save(QDir(folder).filePath(QStringLiteral("ProjectsPane.png")));
}

} // namespace
