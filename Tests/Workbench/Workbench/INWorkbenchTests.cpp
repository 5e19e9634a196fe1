/*
 * Tests INWorkbench through a window fixture that opens real database copies in windows and stubs
 * file panels and alerts. The test fixture registers factories for three action class names in the
 * shared registry, each making a RecordingAction, so commands that build those actions append a
 * RunRecord naming the workbench and context they ran with; the destructor removes the factories
 * again. The tests cover pane lookup and selection, delegation of performAction, the separation of
 * two windows' databases, command validation and tags, the tool bar, the store-check line, window
 * and splitter geometry, release of rows while a long list scrolls, selecting a shown document, F6
 * focus cycling, and XML export and import under a progress window.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INSidebarOutlineView.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INNavigationViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

using namespace WorkbenchWindowTest;

namespace {

// Records each run: the workbench, its context, and what the action was made with.
struct RunRecord
{
    // The workbench the action was performed with, as passed to performWithWorkbench.
    INWorkbench *workbench;
    // Read from the workbench at the moment of the run, so a test can check the action worked on
    // that window's own database.
    ManagedObjectContext *context;
    // Whatever the registry factory passed to the constructor; empty for actions a test builds
    // directly.
    QVariantMap arguments;
    // The registered class name for actions built by the registry, or a label a test chose.
    QString name;
};

// An action whose only effect is to append a RunRecord to a list the test owns; that list must
// outlive every action pointing at it.
class RecordingAction : public INWorkbenchAction
{
public:
    RecordingAction(QList<RunRecord> *runs, QString name, QVariantMap arguments = {})
        : m_runs(runs)
        , m_name(std::move(name))
        , m_arguments(std::move(arguments))
    { }
    void performWithWorkbench(INWorkbench &workbench) override
    {
        // Appends rather than replaces, so a test sees how many runs happened and in what order.
        m_runs->append({ &workbench, workbench.managedObjectContext(), m_arguments, m_name });
    }

private:
    QList<RunRecord> *m_runs;
    QString m_name;
    QVariantMap m_arguments;
};

// A delegate that keeps each action it was asked about and each it was told of, and answers with
// the replacement when one is set.
class ReplacingDelegate : public QObject, public INWorkbenchActionDelegate
{
public:
    INWorkbenchActionPtr workbenchWillPerformAction(INWorkbench &, const INWorkbenchActionPtr &action) override
    {
        asked.append(action);
        // An empty optional keeps the action; a set optional is returned even when it holds a null
        // pointer, which the cancelled case below uses to stop the run.
        return replacement ? *replacement : action;
    }
    void workbenchDidPerformAction(INWorkbench &, const INWorkbenchActionPtr &action) override { told.append(action); }

    // Reset by each case of the delegation test before performAction is called.
    std::optional<INWorkbenchActionPtr> replacement;
    QList<INWorkbenchActionPtr> asked;
    QList<INWorkbenchActionPtr> told;
};

class INWorkbenchTest : public WorkbenchWindowFixture
{
protected:
    // Each factory tags its RecordingAction with the class name it was registered under and the
    // arguments the workbench supplies, so the add commands see an action to build and their runs
    // land in m_runs.
    INWorkbenchTest()
    {
        for (const char *name : { "INMakeCategoryAction", "INMakeClientAction", "INMakeClientFromAddressBookAction" }) {
            const QString className = QString::fromLatin1(name);
            // The factory captures this, so it must not outlive the fixture; the destructor
            // unregisters it for that reason.
            INWorkbenchActionRegistry::shared().registerClass(className, [this, className](const QVariantMap &arguments) {
                return std::make_shared<RecordingAction>(&m_runs, className, arguments);
            });
        }
    }
    // The registry is shared by all tests in the process; leaving a factory behind would let a
    // later test call into a destroyed fixture's m_runs.
    ~INWorkbenchTest() override
    {
        for (const char *name : { "INMakeCategoryAction", "INMakeClientAction", "INMakeClientFromAddressBookAction" })
            INWorkbenchActionRegistry::shared().unregisterClass(QString::fromLatin1(name));
    }

    // Every run of a recording action, in order; tests clear it before each case they count.
    QList<RunRecord> m_runs;
};

} // namespace

TEST_F(INWorkbenchTest, ContentControllerForKey_MakesEachPaneOnce_AndNothingForAnUnknownKey)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // The entries pane is the key the fixture's windows have a controller for; the unknown key
    // below has none.
    const QString key = QString::fromLatin1(INWorkbench::kEntryControllerKey);
    INWorkbenchContentController *first = workbench->contentControllerForKey(key);
    ASSERT_TRUE(first);
    // A second lookup must return the same pointer, so a pane is made once per key and then kept.
    EXPECT_EQ(workbench->contentControllerForKey(key), first);
    EXPECT_EQ(first->workbench(), workbench);
    // Asked twice, an unknown key gives null both times: no empty placeholder is stored under it.
    EXPECT_EQ(workbench->contentControllerForKey(QStringLiteral("INWorkbenchNoSuchController")), nullptr);
    EXPECT_EQ(workbench->contentControllerForKey(QStringLiteral("INWorkbenchNoSuchController")), nullptr);

    // Selecting the current pane again does not hand it to the view again.
    workbench->selectContentControllerWithKey(key);
    // The spy is made only after the first selection, so it counts just the hand-overs caused by
    // the two selections that follow.
    QSignalSpy rootChanges(workbench->workbenchViewController()->navigationViewController(),
                           &INNavigationViewController::willPerformAction);
    workbench->selectContentControllerWithKey(key);
    // An unknown key must neither hand anything to the view nor clear the current pane, as the
    // last check shows.
    workbench->selectContentControllerWithKey(QStringLiteral("INWorkbenchNoSuchController"));
    EXPECT_EQ(rootChanges.count(), 0);
    EXPECT_EQ(workbench->currentContentController(), first);
}

TEST_F(INWorkbenchTest, PerformAction_AsksTheDelegateFirst_AndTellsTheDelegateOfTheActionThatRan)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    auto original = std::make_shared<RecordingAction>(&m_runs, QStringLiteral("original"));
    auto other = std::make_shared<RecordingAction>(&m_runs, QStringLiteral("other"));
    ReplacingDelegate delegate;
    ReplacingDelegate otherDelegate;
    // Each action has its own delegate, so the test can tell that the delegate told after the run
    // is that of the action that actually ran.
    original->setDelegate(&delegate);
    other->setDelegate(&otherDelegate);

    const struct {
        const char *name;
        std::optional<INWorkbenchActionPtr> replacement;
        // An empty string marks the case where no action may run at all.
        const char *ran; // "" for none
    } cases[] = {
        { "unchanged", std::nullopt, "original" },
        { "replaced", INWorkbenchActionPtr(other), "other" },
        { "cancelled", INWorkbenchActionPtr(), "" },
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        m_runs.clear();
        delegate.asked.clear();
        delegate.told.clear();
        otherDelegate.told.clear();
        // Set before each run; the cancelled case stores a null pointer, which the delegate
        // returns in place of the original.
        delegate.replacement = entry.replacement;
        workbench->performAction(original);
        // The original's delegate is asked exactly once in every case, also when it then cancels
        // or replaces the action.
        ASSERT_EQ(delegate.asked.size(), 1);
        EXPECT_EQ(delegate.asked.first(), original);
        // Cancelled: no run is recorded and neither delegate is told anything.
        if (QByteArray(entry.ran).isEmpty()) {
            EXPECT_TRUE(m_runs.isEmpty());
            EXPECT_TRUE(delegate.told.isEmpty());
            EXPECT_TRUE(otherDelegate.told.isEmpty());
            continue;
        }
        ASSERT_EQ(m_runs.size(), 1);
        EXPECT_EQ(m_runs.first().name, QString::fromLatin1(entry.ran));
        EXPECT_EQ(m_runs.first().workbench, workbench);
        // When the action was replaced, the replacement's own delegate, not the original's, is
        // told it ran.
        ReplacingDelegate &told = entry.replacement ? otherDelegate : delegate;
        ASSERT_EQ(told.told.size(), 1);
        EXPECT_EQ(told.told.first(), entry.replacement ? other : INWorkbenchActionPtr(original));
    }
    // A null action is passed only to check the call returns; nothing is expected of it.
    workbench->performAction(nullptr);
}

TEST_F(INWorkbenchTest, TwoDatabasesInTwoWindows_EachCommandActsOnTheDatabaseOfItsOwnWindow)
{
    // Two separately named copies, so each window has its own store and title.
    INWorkbench *first = open(copyNewDatabase(QStringLiteral("North")));
    INWorkbench *second = open(copyNewDatabase(QStringLiteral("South")));
    ASSERT_TRUE(first && second);
    // Distinct contexts are the precondition for every check that follows.
    ASSERT_NE(first->managedObjectContext(), second->managedObjectContext());
    // The static lookup maps each context back to the window that owns it.
    EXPECT_EQ(INWorkbench::workbenchForManagedObjectContext(first->managedObjectContext()), first);
    EXPECT_EQ(INWorkbench::workbenchForManagedObjectContext(second->managedObjectContext()), second);

    // The second window is in front; a command of the first still runs on the first's database.
    second->window()->activateWindow();
    // Each command goes through the router of its own window, and the recorded context must be
    // that window's even though the other window is active.
    ASSERT_TRUE(first->commandRouter()->perform(INWorkbench::kAddCatalog));
    ASSERT_TRUE(second->commandRouter()->perform(INWorkbench::kAddCatalog));
    ASSERT_EQ(m_runs.size(), 2);
    EXPECT_EQ(m_runs.at(0).workbench, first);
    EXPECT_EQ(m_runs.at(0).context, first->managedObjectContext());
    EXPECT_EQ(m_runs.at(1).workbench, second);
    EXPECT_EQ(m_runs.at(1).context, second->managedObjectContext());

    // An edit in the first is undone through the first window, not the second; only its title is marked.
    makeEntry(first, QStringLiteral("RE-1"), QDateTime::currentDateTime());
    // Processing pending changes makes the insertion register now, so the modified mark can be
    // checked before the scheduled save runs.
    first->managedObjectContext()->processPendingChanges();
    EXPECT_TRUE(first->window()->isWindowModified());
    EXPECT_FALSE(second->window()->isWindowModified());
    // The database saves itself a moment later, and the mark goes.
    settle();
    EXPECT_FALSE(first->document()->hasScheduledSave());
    EXPECT_FALSE(first->window()->isWindowModified());
    EXPECT_TRUE(first->window()->windowTitle().contains(QStringLiteral("North")));
    EXPECT_TRUE(second->window()->windowTitle().contains(QStringLiteral("South")));
    // Each workbench's undo manager is its context's, so undo in one window cannot reach the
    // other's edits.
    EXPECT_EQ(first->undoManager(), first->managedObjectContext()->undoManager());
    EXPECT_EQ(second->undoManager(), second->managedObjectContext()->undoManager());
    // The automatic save leaves the undo step in place; the untouched second window has none.
    ASSERT_TRUE(first->undoManager()->canUndo());
    EXPECT_FALSE(second->undoManager()->canUndo());

    // Preferences of the second window select the settings node of the second sidebar alone.
    const StandInPane settings(INWorkbench::kSettingsControllerKey);
    // Remembered so the end of the test can check that Preferences in the second window did not
    // move the first.
    INSidebarItem *firstNode = first->sidebarViewController()->selectedItem();
    INWorkbenchContentController *firstPane = first->currentContentController();
    // Sent through the second window's router, so only the second sidebar may change.
    ASSERT_TRUE(second->commandRouter()->perform(StandardCommands::kPreferences));
    settle();
    ASSERT_TRUE(second->sidebarViewController()->selectedItem());
    EXPECT_EQ(second->sidebarViewController()->selectedItem()->identifier(), QStringLiteral("INSidebarSettings"));
    EXPECT_EQ(second->currentContentController()->controllerKey(), QString::fromLatin1(INWorkbench::kSettingsControllerKey));
    // The first window stays on the node it opened on.
    EXPECT_EQ(first->sidebarViewController()->selectedItem(), firstNode);
    EXPECT_EQ(first->currentContentController(), firstPane);
}

// Without the settings pane, Preferences are disabled rather than selecting a node that shows nothing.
TEST_F(INWorkbenchTest, Preferences_AreDisabledWhileTheSettingsPaneIsMissing)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // validateCommand takes an action to update; the test only reads the returned verdict.
    QAction dummy;
    // The window opened on the first node that has a pane; a refused Preferences leaves it there.
    INSidebarItem *opened = workbench->sidebarViewController()->selectedItem();
    EXPECT_FALSE(workbench->validateCommand(StandardCommands::kPreferences, &dummy));
    // Performing a disabled command through the router also reports failure rather than running.
    EXPECT_FALSE(workbench->commandRouter()->perform(StandardCommands::kPreferences));
    settle();
    EXPECT_EQ(workbench->sidebarViewController()->selectedItem(), opened);
    const StandInPane settings(INWorkbench::kSettingsControllerKey);
    // Once a settings pane exists the same validation passes, so the verdict is worked out on each
    // call.
    EXPECT_TRUE(workbench->validateCommand(StandardCommands::kPreferences, &dummy));
}

TEST_F(INWorkbenchTest, AddCommands_AreDisabledWithoutTheirClass_AndAddressBookClientsFollowTheSendersTag)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    QAction dummy;
    // No factory for a project action is registered by this fixture, so the command is disabled.
    EXPECT_FALSE(workbench->validateCommand(INWorkbench::kAddProject, &dummy)); // no project action is built
    // Preferences and the moves between panes have their keys on every desktop.
    EXPECT_FALSE(workbench->commandRouter()->action(StandardCommands::kPreferences)->shortcut().isEmpty());
    EXPECT_EQ(workbench->commandRouter()->action(INWorkbench::kFocusNextPane)->shortcut(), QKeySequence(Qt::Key_F6));
    // Enabled because the fixture registered a factory for the client action.
    EXPECT_TRUE(workbench->validateCommand(INWorkbench::kAddClient, &dummy));

    const struct {
        const char *name;
        std::optional<int> tag;
        bool client;
    } cases[] = { { "no sender", std::nullopt, true }, { "tag 0", 0, true }, { "tag 1", 1, false }, { "tag 7", 7, false } };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        m_runs.clear();
        QAction sender;
        // Data is set only when the case has a tag, so the first case passes a null sender rather
        // than an untagged one.
        if (entry.tag)
            sender.setData(*entry.tag);
        workbench->performCommand(INWorkbench::kAddClientFromAddressBook, entry.tag ? &sender : nullptr);
        ASSERT_EQ(m_runs.size(), 1);
        EXPECT_EQ(m_runs.first().arguments.value(QStringLiteral("client")).toBool(), entry.client);
        // The two flags are always opposite, so each run makes exactly one kind of party.
        EXPECT_EQ(m_runs.first().arguments.value(QStringLiteral("supplier")).toBool(), !entry.client);
    }
    m_runs.clear();
    // The supplier command, with no sender at all, still yields supplier true and client false.
    workbench->performCommand(INWorkbench::kAddSupplier, nullptr);
    ASSERT_EQ(m_runs.size(), 1);
    EXPECT_FALSE(m_runs.first().arguments.value(QStringLiteral("client")).toBool());
    EXPECT_TRUE(m_runs.first().arguments.value(QStringLiteral("supplier")).toBool());
}

TEST_F(INWorkbenchTest, ToolbarItems_AreTheFourAddCommandsBetweenFlexibleSpaces)
{
    // A null string at each end stands for a flexible space, so the four add commands sit between
    // two of them.
    EXPECT_EQ(INWorkbench::toolbarDefaultItemIdentifiers(),
              (QStringList{ QString(), QStringLiteral("add_document"), QStringLiteral("add_client"),
                            QStringLiteral("add_project"), QStringLiteral("add_item"), QString() }));
}

// The check of a database another program changed runs once the window shows, told meanwhile by a line in
// the tool bar's space before its buttons: it covers no pane, moves nothing as it comes and goes, and keeps
// the tool bar as high as it was, in the window's first width as in its narrowest.
TEST_F(INWorkbenchTest, StoreCheckLine_ShowsInTheToolBarsSpace_CoveringAndMovingNothing)
{
    // The window's designed width first, then a narrow one, so the line must fit the tool bar's
    // space in both.
    for (const int width : { 1180, 760 }) {
        SCOPED_TRACE(width);
        // A fresh copy per width, since opening runs the check on the store and would leave
        // nothing to check for the second pass.
        const QString path = copyNewDatabase(QStringLiteral("Checked %1").arg(width));
        // Finds the store file inside the copied database folder; the test cannot go on without
        // it.
        QDirIterator stores(path, { QStringLiteral("Ambrel.db") }, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(stores.hasNext());
        sqlite3 *store = nullptr;
        // Writes to the store with SQLite directly, outside the document, adding a table with a
        // 20000-byte blob so the opened document finds a store changed by another program and runs
        // its check.
        ASSERT_EQ(sqlite3_open(stores.next().toUtf8().constData(), &store), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(store, "CREATE TABLE test_grown (a BLOB); INSERT INTO test_grown VALUES (randomblob(20000));",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the document opens the same file.
        sqlite3_close(store);

        Error error;
        // Opened directly rather than through the fixture's helper, so a failure can print the
        // error.
        INWorkbench *workbench = m_documents->openDocument(path, nullptr, &error);
        ASSERT_TRUE(workbench) << error.toString().toStdString();
        QMainWindow *window = workbench->window();
        // Sized before the check starts, so the geometry caught during the check belongs to this
        // width.
        window->resize(width, 700);
        auto *line = window->findChild<QLabel *>(QStringLiteral("storeCheckLine"));
        ASSERT_TRUE(line);
        const QList<QWidget *> panes { workbench->sidebarViewController()->outlineView(),
                                       workbench->workbenchViewController()->view() };
        // Gives a widget's rectangle in window coordinates, so the line, tool bar, panes and
        // buttons can be compared with one another.
        const auto placed = [window](const QWidget *widget) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); };
        struct Seen
        {
            QRect line;
            QRect toolBar;
            QList<QRect> panes;
        };
        std::optional<Seen> checking;
        // The check may end quickly, so geometry is caught inside the change handler at a moment
        // the check runs and the line shows; later calls overwrite it, so the last such moment is
        // kept.
        QObject::connect(workbench->document(), &INPersistentDocument::storeCheckChanged, window, [&] {
            if (!workbench->document()->isCheckingUncleanStore() || !line->isVisible())
                return;
            Seen seen { placed(line), placed(workbench->window()->findChild<QToolBar *>()), {} };
            for (const QWidget *pane : panes)
                seen.panes.append(placed(pane));
            checking = seen;
        });
        // The tool bar before the check, to prove the line did not make it taller or move it.
        const QRect toolBarBefore = placed(window->findChild<QToolBar *>());
        // Up to 10 seconds for the line to be seen, then up to 30 for the check to end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return checking.has_value(); }, 10000)) << "the line never showed";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !workbench->document()->isCheckingUncleanStore(); }, 30000));
        settle();
        // After the check the line is hidden again.
        EXPECT_FALSE(line->isVisible());
        EXPECT_TRUE(checking->toolBar.contains(checking->line)) << "in the tool bar";
        EXPECT_EQ(checking->toolBar, toolBarBefore) << "as high as it was";
        EXPECT_EQ(placed(window->findChild<QToolBar *>()), toolBarBefore);
        // Each pane neither overlapped the line during the check nor ended up elsewhere
        // afterwards.
        for (qsizetype index = 0; index < panes.size(); ++index) {
            EXPECT_FALSE(checking->panes[index].intersects(checking->line)) << "covers no pane";
            EXPECT_EQ(placed(panes[index]), checking->panes[index]) << "nothing moved";
        }
        // The tool bar's buttons keep their places beside it.
        for (QAction *action : window->findChild<QToolBar *>()->actions()) {
            // Actions with no object name are skipped; only named buttons are checked against the
            // line.
            if (QWidget *button = window->findChild<QToolBar *>()->widgetForAction(action); button && !action->objectName().isEmpty())
                EXPECT_FALSE(placed(button).intersects(checking->line)) << action->objectName().toStdString();
        }
    }
}

// A toolbar button is enabled exactly when its add command has an action to run: the application
// registers "New Document" at start-up (a pane's test window that does not shows that button disabled),
// the fixture one for new clients; projects and items have none yet.
TEST_F(INWorkbenchTest, ToolbarButtons_AreEnabledWhenTheirCommandHasAnAction)
{
    // Remembered so the test removes the document action only if it was not registered before.
    const bool documentsRegistered = INWorkbenchActionRegistry::shared().isRegistered(QStringLiteral("INMakeDocumentAction"));
    INMakeDocumentAction::registerAction();
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // Finds the tool bar action by its object name; a missing action fails the check and counts as
    // disabled.
    const auto enabled = [workbench](const char *identifier) {
        auto *button = workbench->window()->findChild<QAction *>(QString::fromLatin1(identifier));
        EXPECT_NE(button, nullptr) << identifier;
        return button && button->isEnabled();
    };
    const struct {
        const char *identifier;
        const char *actionClass;
    } buttons[] = { { "add_document", "INMakeDocumentAction" }, { "add_client", "INMakeClientAction" },
                    { "add_project", "INMakeProjectAction" }, { "add_item", "INMakeItemAction" } };
    for (const auto &button : buttons) {
        SCOPED_TRACE(button.identifier);
        // For every button, enabled equals whether its action class is registered.
        EXPECT_EQ(enabled(button.identifier),
                  INWorkbenchActionRegistry::shared().isRegistered(QString::fromLatin1(button.actionClass)));
    }
    // The fixed outcome here: documents and clients registered, projects and items not.
    EXPECT_TRUE(enabled("add_document"));
    EXPECT_TRUE(enabled("add_client"));
    EXPECT_FALSE(enabled("add_project"));
    EXPECT_FALSE(enabled("add_item"));
    // Restores the shared registry, which outlives this test.
    if (!documentsRegistered)
        INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeDocumentAction"));
}

TEST_F(INWorkbenchTest, SplitterSizes_AreKeptPerDatabase)
{
    const QString north = copyNewDatabase(QStringLiteral("North"));
    const QString south = copyNewDatabase(QStringLiteral("South"));
    INWorkbench *first = open(north);
    ASSERT_TRUE(first);
    auto *split = first->window()->findChild<QSplitter *>(QStringLiteral("splitView"));
    ASSERT_TRUE(split);
    first->window()->resize(1000, 600);
    // The splitter may adjust the sizes asked for, so the test stores the width it actually took.
    split->setSizes({ 300, 700 });
    const int sidebar = split->sizes().first();
    // Closing the window is when the width is kept for this database.
    ASSERT_TRUE(m_documents->closeDocumentAtPath(north));
    settle();

    INWorkbench *other = open(south);
    ASSERT_TRUE(other);
    other->window()->resize(1000, 600);
    auto *otherSplit = other->window()->findChild<QSplitter *>(QStringLiteral("splitView"));
    // The other database opens with some other width, so the width is not one shared by all
    // windows.
    EXPECT_NE(otherSplit->sizes().first(), sidebar);

    INWorkbench *again = open(north);
    ASSERT_TRUE(again);
    // Reopening the first database brings back its own width.
    EXPECT_EQ(again->window()->findChild<QSplitter *>(QStringLiteral("splitView"))->sizes().first(), sidebar);
}

// A window opened without a saved frame fits the screen's free area (the test screen, 800 px wide, holds
// less than the designed 1180 × 760, as a screen at a scale of 2 does), keeping the sidebar's width; a
// frame the user saved smaller comes back as it was.
TEST_F(INWorkbenchTest, FirstOpening_FitsTheWindowToTheScreen_AndASavedFrameIsKept)
{
    // A fresh copy has no saved frame, so the window opens at its designed size fitted to the
    // screen.
    const QString path = copyNewDatabase(QStringLiteral("Small Screen"));
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    QWidget *window = workbench->window();
    const QRect available = window->screen()->availableGeometry();
    // Guards the premise: on a screen that holds the designed size nothing would be fitted.
    ASSERT_TRUE(available.width() < 1180 || available.height() < 760) << "the test needs a screen smaller than the window";
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << available.width()
        << "x" << available.height();
    // Smaller only where the screen is.
    EXPECT_TRUE(window->width() == 1180 || window->frameGeometry().width() == available.width()) << window->width();
    EXPECT_TRUE(window->height() == 760 || window->frameGeometry().height() == available.height()) << window->height();
    auto *split = window->findChild<QSplitter *>(QStringLiteral("splitView"));
    ASSERT_TRUE(split);
    // The sidebar keeps its width of 180 even when the window is narrowed.
    EXPECT_EQ(split->sizes().first(), 180);

    // A size below the screen, saved on close and expected back exactly on reopening.
    window->resize(780, 520);
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();
    INWorkbench *again = open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->window()->size(), QSize(780, 520));
}

TEST_F(INWorkbenchTest, Closing_TellsThePanesWhichLetGoOfTheWorkbench)
{
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    // A guarded pointer, since closing may delete the pane; it becomes null then.
    QPointer<INWorkbenchContentController> pane
        = workbench->contentControllerForKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    ASSERT_TRUE(pane);
    int told = 0;
    NotificationCenter::Observation observation
        = m_center.observe(INWorkbench::kWillCloseNotification, workbench, [&told](const Notification &) { ++told; });
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    // The will-close notification is sent exactly once per close.
    EXPECT_EQ(told, 1);
    // A pane that survives the close no longer points at the workbench.
    if (pane) {
        EXPECT_EQ(pane->workbench(), nullptr);
    }
    // A null context maps to no workbench.
    EXPECT_EQ(INWorkbench::workbenchForManagedObjectContext(nullptr), nullptr);
}

// A long list scrolled through a screen at a time, the event loop turning between screens as while the
// user scrolls: the window's context lets go of the rows scrolled past as the scroll goes on, not only once
// it rests, so it never holds every row, and once scrolling rests at the top it holds what it held before.
// The selected row keeps its object throughout, and so does a row with an unsaved edit; every row shows
// its own values on the way back. Once the edit is saved its undo step stands: the rows still go, and
// undo and redo after long scrolls bring the edit back and forth.
TEST_F(INWorkbenchTest, ScrollingThroughALongList_LetsGoOfTheRowsScrolledPastAsItGoes_ButNotOfTheSelectedOrEditedOnes)
{
    // 8000 rows in screens of 40 makes 200 screens per full pass.
    constexpr int kRows = 8000;
    constexpr int kScreen = 40;
    // Zero-padded to five digits, e.g. row 42 gives RE-00042, so sorting by number as text keeps
    // row order and row i shows numbered(i).
    const auto numbered = [](int row) { return QStringLiteral("RE-%1").arg(row, 5, 10, QLatin1Char('0')); };
    const QString path = copyNewDatabase();
    {
        // The rows are made through the document alone, without a window or undo, in one save: a window
        // that follows each insertion took half of the test's time.
        INPersistentDocument filling(services().documentServices());
        Error error;
        ASSERT_TRUE(filling.open(path, &error)) << error.toString().toStdString();
        ManagedObjectContext &context = *filling.managedObjectContext();
        if (UndoManager *undo = context.undoManager())
            undo->disableUndoRegistration();
        // Every entry gets the first entry type found; the database must have one.
        const QList<ManagedObject *> types = context.executeFetchRequest(FetchRequest(QStringLiteral("EntryType")));
        ASSERT_FALSE(types.isEmpty());
        const QDateTime day(QDate(2024, 6, 3), QTime(9, 0));
        for (int row = 0; row < kRows; ++row) {
            auto *entry = context.insertNewObject<MOEntry>(QStringLiteral("Entry"));
            entry->setEntryType(static_cast<MOEntryType *>(types.first()));
            entry->setNr(numbered(row));
            entry->setEntryDate(day);
        }
        ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
        filling.close();
    }
    // Opened again: no undo history (which would keep every object it names), rows held by their keys.
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    waitForPane(workbench);
    ManagedObjectContext *context = workbench->managedObjectContext();
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    INWorkbenchContentController *pane = workbench->currentContentController();
    ASSERT_TRUE(pane);
    // Sorting by number makes row i hold numbered(i), which showScreen checks.
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("nr"));
    ArrayController *list = pane->arrayController();
    ASSERT_EQ(list->count(), kRows);
    // Row 10 is selected and its object kept, to check that it is the same object after scrolling.
    ASSERT_TRUE(list->setSelectionIndex(10));
    const QVariant selected = list->objectAt(10);
    // Reads the displayed number of each row of one screen, clipped at the last row, failing at
    // the first mismatch, then turns the event loop once as between two scroll steps.
    const auto showScreen = [&](int first) {
        for (int row = first; row < std::min(first + kScreen, kRows); ++row) {
            const QString shown = list->data(list->index(row, 0)).toString();
            if (shown != numbered(row))
                return ::testing::AssertionFailure() << "row " << row << " shows " << shown.toStdString();
        }
        QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(showScreen(0));
    settle();
    // The object count at rest after the first screen, the baseline for the count after scrolling
    // back.
    const qsizetype atRest = context->objectCount();

    qsizetype most = 0;
    for (int first = 0; first < kRows; first += kScreen) {
        ASSERT_TRUE(showScreen(first));
        // The highest object count during the pass; it must stay below half the rows, 4000, so
        // rows are released while scrolling, not only at the end.
        most = std::max(most, context->objectCount());
    }
    EXPECT_LT(most, kRows / 2) << "the rows scrolled past are released while scrolling goes on";
    // Back up from the last screen, starting at row 7960, checking that every row shows its own
    // value again.
    for (int first = kRows - kScreen; first >= 0; first -= kScreen)
        ASSERT_TRUE(showScreen(first));
    QTest::qWait(2500); // scrolling rests
    // After scrolling rests, the count may exceed the baseline only by a margin that grows with
    // FetchedResults::kShownBatches.
    EXPECT_LE(context->objectCount(), atRest + FetchedResults::kShownBatches * 100) << "the rows last shown";
    EXPECT_EQ(list->objectAt(10), selected);
    EXPECT_EQ(list->selectionIndex(), 10);

    // Row 30 is edited and left unsaved; its old subject is kept for the undo check.
    auto *edited = dynamic_cast<MOEntry *>(KeyValue::object(list->objectAt(30)));
    ASSERT_TRUE(edited);
    const QString subject = list->data(list->index(30, 1)).toString();
    edited->setSubject(QStringLiteral("Changed"));
    // Down to the last row; the most objects the context held on the way.
    const auto scrollDown = [&] {
        qsizetype held = 0;
        for (int first = 0; first < kRows; first += kScreen) {
            EXPECT_TRUE(showScreen(first));
            held = std::max(held, context->objectCount());
        }
        return held;
    };
    EXPECT_LT(scrollDown(), kRows / 2) << "an unsaved edit keeps what its undo step names, not every row";
    for (int first = kRows - kScreen; first >= 0; first -= kScreen)
        ASSERT_TRUE(showScreen(first));
    // After scrolling away and back, row 30 is still the same edited object, so the unsaved change
    // was not dropped.
    EXPECT_EQ(KeyValue::object(list->objectAt(30)), static_cast<KeyValueCoding *>(edited));
    EXPECT_EQ(list->data(list->index(30, 1)).toString(), QStringLiteral("Changed"));
    EXPECT_EQ(list->objectAt(10), selected);

    // After saving, the undo step must remain and still not stop rows from being released.
    ASSERT_TRUE(save(workbench));
    UndoManager *undo = context->undoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_LT(scrollDown(), kRows / 2) << "rows go while the saved edit's undo step stands";
    // Events are processed so the list shows the undone subject before it is read.
    undo->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->data(list->index(30, 1)).toString(), subject);
    // Undone, a long scroll keeps the old subject and still releases rows.
    EXPECT_LT(scrollDown(), kRows / 2) << "and while its redo step stands";
    EXPECT_EQ(list->data(list->index(30, 1)).toString(), subject);
    ASSERT_TRUE(undo->canRedo());
    // Redo after the scrolls brings the changed subject back.
    undo->redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->data(list->index(30, 1)).toString(), QStringLiteral("Changed"));
    scrollDown();
    EXPECT_EQ(list->data(list->index(30, 1)).toString(), QStringLiteral("Changed"));
    EXPECT_EQ(list->objectAt(10), selected);
}

TEST_F(INWorkbenchTest, ShowingADocument_SelectsItsTypesNode_ElseDraftsForADraft_ElseNoNodeAndTheListOfItsType)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    const QDateTime day(QDate(2024, 6, 3), QTime(9, 0));
    MOEntry *shown = makeEntry(workbench, QStringLiteral("RE-1"), day);
    MOEntry *draft = makeEntry(workbench, QStringLiteral("RE-2"), day);
    // The extra date makes this entry the sent one the cases below describe.
    MOEntry *sent = makeEntry(workbench, QStringLiteral("RE-3"), day, day);
    // The type of the last two has no node of its own.
    ManagedObjectContext *context = workbench->managedObjectContext();
    // A type kept out of the sidebar, given to the draft and the sent entry so neither has a node
    // of its own.
    auto *hidden = context->insertNewObject<MOEntryType>(QStringLiteral("EntryType"));
    hidden->setShowsInSidebar(false);
    draft->setEntryType(hidden);
    sent->setEntryType(hidden);
    ASSERT_TRUE(save(workbench));
    INWorkbenchSidebarViewController *sidebar = workbench->sidebarViewController();

    const struct {
        const char *name;
        MOEntry *document;
        // An invalid value means no node should be selected.
        QVariant node; // the node selected after: its represented object, its identifier, or none
    } cases[] = {
        { "a type with its node", shown, KeyValue::fromObject(shown->entryType()) },
        { "a draft of a type without", draft, QStringLiteral("INSidebarDrafts") },
        // Drafts was selected: it gives way, since the list shows the type's sent documents too.
        { "a sent document of a type without", sent, QVariant() },
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        workbench->performAction(INWorkbenchAction::selectActionForEntry(entry.document));
        settle();
        INSidebarItem *selected = sidebar->selectedItem();
        // The expected node is matched by identifier when a string is given, otherwise by the
        // object the node represents.
        if (!entry.node.isValid())
            EXPECT_EQ(selected, nullptr);
        else if (!selected)
            ADD_FAILURE() << "no node selected";
        else if (entry.node.typeId() == QMetaType::QString)
            EXPECT_EQ(selected->identifier(), entry.node.toString());
        else
            EXPECT_EQ(selected->representedObject(), entry.node);
        INWorkbenchContentController *pane = workbench->currentContentController();
        ASSERT_TRUE(pane);
        // Whatever node is chosen, the entries pane is shown with exactly the document selected.
        EXPECT_EQ(pane->controllerKey(), QString::fromLatin1(INWorkbench::kEntryControllerKey));
        ASSERT_EQ(pane->selectedObjects().size(), 1);
        EXPECT_EQ(KeyValue::object(pane->selectedObjects().first()), static_cast<KeyValueCoding *>(entry.document));
    }
}

TEST_F(INWorkbenchTest, F6_MovesTheFocusFromTheSidebarToTheListToTheDetailsAndRound)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    // The window is activated and events settled so the outline can take keyboard focus.
    workbench->window()->activateWindow();
    settle();
    QWidget *outline = workbench->sidebarViewController()->outlineView();
    QWidget *list = workbench->currentContentController()->tableView();
    ASSERT_TRUE(outline && list);
    outline->setFocus();
    settle();
    // Some platforms give no focus to an inactive test window; the test is skipped there.
    if (QApplication::focusWidget() != outline)
        GTEST_SKIP() << "the platform gives no keyboard focus";
    // F6 goes outline, list, details, then back to the outline; the previous-pane command goes
    // back from the outline to the details.
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kFocusNextPane));
    EXPECT_EQ(QApplication::focusWidget(), list);
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kFocusNextPane));
    // The details widget is not known beforehand; it is whatever took focus on the second move.
    QWidget *details = QApplication::focusWidget();
    EXPECT_NE(details, list);
    EXPECT_NE(details, outline);
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kFocusNextPane));
    EXPECT_EQ(QApplication::focusWidget(), outline);
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kFocusPreviousPane));
    EXPECT_EQ(QApplication::focusWidget(), details);
}

namespace {

// Runs `act` with the progress window once the work has shown it on the workbench's window. The work
// holds the main thread and lets queued calls run between its steps, so the call asks again until the
// window is there.
void whenProgressShows(INWorkbench *workbench, std::function<void(QDialog *)> act, int turnsLeft = 100000)
{
    // Queued on the application object, so the call runs at the next event-loop turn, which the
    // work itself lets happen between steps. Each turn looks for a visible dialog named
    // ProgressWindow on the window; if there is none it queues itself again, for at most 100000
    // turns, and then stops without calling act.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [workbench, act = std::move(act), turnsLeft]() mutable {
            QDialog *shown = nullptr;
            for (QDialog *dialog : workbench->window()->findChildren<QDialog *>()) {
                // The last visible match found is the one passed on.
                if (dialog->objectName() == u"ProgressWindow" && dialog->isVisible())
                    shown = dialog;
            }
            if (shown)
                act(shown);
            else if (turnsLeft > 0)
                whenProgressShows(workbench, std::move(act), turnsLeft - 1);
        },
        Qt::QueuedConnection);
}

// Returns the progress window's title text, or an empty string when it has no title label.
QString progressTitle(QDialog *dialog)
{
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("titleTextField"));
    return title ? title->text() : QString();
}

} // namespace

// The document made just now and not yet saved is in the file: the export saves it first.
TEST_F(INWorkbenchTest, ExportingToXML_SavesTheLatestEditsFirst_UnderAProgressWindow)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // An unsaved entry, so the export has to save before writing.
    makeEntry(workbench, QStringLiteral("R-4711"), QDateTime::currentDateTime());
    ASSERT_TRUE(workbench->managedObjectContext()->hasChanges());
    const QString written = path(QStringLiteral("Export.xml"));
    // The stubbed save panel answers with this file.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(written);
    QString shownTitle;
    bool modal = false;
    // Queued before the command, so it runs while the export holds the main thread and shows its
    // progress window.
    whenProgressShows(workbench, [&](QDialog *dialog) {
        shownTitle = progressTitle(dialog);
        modal = dialog->isModal();
    });
    // Returns once the export is done, so the file can be read at once.
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kExportToXML));
    EXPECT_EQ(shownTitle, QStringLiteral("Exporting XML ..."));
    EXPECT_TRUE(modal);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<nr>R-4711</nr>"));
    // No changes remain and the window is unmarked: the export saved the edit first.
    EXPECT_FALSE(workbench->managedObjectContext()->hasChanges());
    EXPECT_FALSE(workbench->window()->isWindowModified());
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
    // The progress window is gone once the export ends.
    EXPECT_TRUE(workbench->window()->findChildren<QDialog *>(QStringLiteral("ProgressWindow")).isEmpty());
}

// Escape in the progress window stops the export: the file chosen keeps what it had, and a cancel is
// no error to tell.
TEST_F(INWorkbenchTest, ExportingToXML_CancelledWithEscape_LeavesTheFileAsItWas)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    const QString written = path(QStringLiteral("Export.xml"));
    {
        // Earlier content, which a cancelled export must leave as it is.
        QFile earlier(written);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(written);
    // Escape is sent to the progress window as soon as it shows.
    whenProgressShows(workbench, [](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kExportToXML));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier export"));
    // Cancelling raises no alert.
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
}

// The import shows its progress with Cancel; cancelling leaves the database as it was, and tells nothing.
TEST_F(INWorkbenchTest, ImportingXML_ShowsProgress_AndCancelLeavesTheDatabaseAsItWas)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    makeEntry(workbench, QStringLiteral("R-1"), QDateTime::currentDateTime());
    ASSERT_TRUE(save(workbench));
    const QString exported = path(QStringLiteral("Export.xml"));
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(exported);
    // Exports the one saved entry so the import below has a file to read.
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kExportToXML));
    ManagedObjectContext *context = workbench->managedObjectContext();
    const FetchRequest entries(QStringLiteral("Entry"));
    ASSERT_EQ(context->countForFetchRequest(entries), 1);

    // The stubbed open panel answers with the exported file.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(exported) };
    bool cancelShown = false;
    whenProgressShows(workbench, [&](QDialog *dialog) {
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        // Counted as shown only if the button exists and is not hidden; it is clicked whenever it
        // exists.
        cancelShown = cancel && !cancel->isHidden();
        if (cancel)
            cancel->click();
    });
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kImportFromXML));
    settle();
    EXPECT_TRUE(cancelShown);
    // The cancelled import left one entry and no unsaved changes.
    EXPECT_EQ(context->countForFetchRequest(entries), 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(m_alerts.alerts.isEmpty());

    // Not cancelled, the same file adds its document again.
    QString shownTitle;
    whenProgressShows(workbench, [&](QDialog *dialog) { shownTitle = progressTitle(dialog); });
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kImportFromXML));
    settle();
    // The same file imported to the end adds a second entry; the import does not merge by number.
    EXPECT_EQ(context->countForFetchRequest(entries), 2);
    EXPECT_EQ(shownTitle, QStringLiteral("Importing XML ..."));
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
}

TEST_F(INWorkbenchTest, ExportingToXML_WritesTheFileChosen_AndTellsTheUserWhenItCannot)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    const QString written = path(QStringLiteral("Export.xml"));
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(written);
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kExportToXML));
    // Exactly one save panel was asked for, limited to the xml type.
    ASSERT_EQ(m_fileDialogs.saveOptions.size(), 1);
    EXPECT_EQ(m_fileDialogs.saveOptions.first().allowedTypes, QStringList{ QStringLiteral("xml") });
    EXPECT_TRUE(QFileInfo(written).size() > 0);
    EXPECT_TRUE(m_alerts.alerts.isEmpty());

    // A folder that is not there: the failure is shown, not passed over.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(path(QStringLiteral("Missing/Export.xml")));
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kExportToXML));
    // The failure produces exactly one alert.
    EXPECT_EQ(m_alerts.alerts.size(), 1);

    // A cancelled import panel does nothing.
    m_fileDialogs.openAnswer.clear();
    ASSERT_TRUE(workbench->commandRouter()->perform(INWorkbench::kImportFromXML));
    settle();
    // Still one alert: the cancelled import added none.
    EXPECT_EQ(m_alerts.alerts.size(), 1);
}
