/*
 * Drives the layouts pane of a workbench through its public calls and checks the results in the
 * object store and on disk. The fixture opens a new workbench, inserts one layout from the bundle
 * with label colour 3, saves, switches to the layouts pane and selects that layout, so the tests
 * start from one saved, selected layout. Helpers read back all layouts, the selected one, a
 * layout's content as archived bytes for equality checks, and a sorted listing of the layouts
 * folder. Dialogs come from the window fixture: tests preset answers in m_fileDialogs and read
 * what was shown from m_alerts.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Additions/ContextAdditions.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Legacy/OldLayoutArchive.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Application/INApplicationDelegate.h"
#include "Workbench/Layouts/INLayoutEditViewController.h"
#include "Workbench/Layouts/INLayoutFileImport.h"
#include "Workbench/Layouts/INWorkbenchLayoutController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>

namespace {

using namespace WorkbenchWindowTest;
using WorkbenchTest::alertTexts;

// Every test runs on a fresh workbench built by SetUp; the four pointers below are filled there
// and stay valid for the test's length.
class INWorkbenchLayoutControllerTest : public WorkbenchWindowFixture
{
protected:
    // Any failed ASSERT here returns from SetUp early, and gtest then skips the test body, so the
    // body may rely on all four pointers being set.
    void SetUp() override
    {
        // Registration comes before the workbench is opened and before its layout key is selected
        // further down.
        INWorkbenchLayoutController::registerController();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        Error error;
        // A failed insert leaves the error filled in, and the assertion prints its text.
        invoice = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Default"), *context, &error);
        ASSERT_NE(invoice, nullptr) << error.toString().toStdString();
        // A label other than the default, so that Duplicate can show the copy carries it over.
        invoice->setLabelColorIndex(3);
        // Saved so the store holds the layout and the context begins without pending changes; the
        // bad-file test compares against this state.
        ASSERT_TRUE(save(workbench));
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kLayoutControllerKey));
        // settle() lets queued work run, so the pane exists before it is looked up.
        settle();
        // The cast yields null when the current controller is of another kind, which the next
        // assertion turns into a failure.
        pane = dynamic_cast<INWorkbenchLayoutController *>(workbench->currentContentController());
        ASSERT_NE(pane, nullptr);
        pane->selectObject(invoice->toVariant());
        // Selection shows the layout in the edit page, which the first test checks.
        settle();
    }

    // Every MOLayout in the context, fetched afresh on each call, so counts taken after an action
    // see what it inserted or deleted.
    QList<MOLayout *> layouts() const
    {
        QList<MOLayout *> all;
        // The fetch is by entity name; a fetched object that is not an MOLayout would be appended
        // as null.
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QString::fromLatin1(MOLayout::kEntityName))))
            all.append(dynamic_cast<MOLayout *>(object));
        return all;
    }

    // The last of the pane's selected objects, or null when nothing is selected; after an insert
    // the pane is expected to select the new layout, so this reads it.
    MOLayout *selectedLayout() const
    {
        return pane->selectedObjects().isEmpty() ? nullptr
                                                 : dynamic_cast<MOLayout *>(KeyValue::object(pane->selectedObjects().last()));
    }

    // The layout's content as archived data: two layouts are equal when these are.
    static QByteArray archivedContent(MOLayout *layout)
    {
        // A layout without content gives the fixed marker bytes, so comparing it with a layout
        // that has content fails with a readable value.
        const std::shared_ptr<ILLayout> content = MOLayoutContent::content(*layout);
        return content ? content->archivedData() : QByteArray("<no content>");
    }

    // Every file and folder under the layouts folder, recursively, as full paths; sorted so a
    // before/after comparison does not depend on iteration order.
    QStringList layoutsFolder() const
    {
        QStringList entries;
        // NoDotAndDotDot keeps the entries "." and ".." out; hidden and linked entries are not
        // filtered, as AllEntries is used.
        QDirIterator it(MOLayout::layoutsFolderPath(*context), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(it.next());
        entries.sort();
        return entries;
    }

    // Writes data to path, making any missing parent folders first; used to build package folders
    // and archive files in place.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // ASSERT in a void helper only returns from the helper; the calling test carries on unless
        // it checks HasFatalFailure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile destructor closes and flushes the file, so it is complete once the helper
        // returns.
        file.write(data);
    }

    // Two more layouts of other kinds, and the window shown at its usual size.
    void showWithThreeLayouts()
    {
        // No error pointer is passed here; with the invoice these make the three rows the list
        // test expects.
        MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Office"), *context);
        MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("DocumentReport"), *context);
        settle();
        QMainWindow *window = workbench->window();
        // The width the list test measures against; the screenshot uses the same size.
        window->resize(1180, 720);
        window->show();
        // Waiting for exposure lets the table lay out its columns before widths are read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOLayout *invoice = nullptr;
    INWorkbenchLayoutController *pane = nullptr;
};

} // namespace

// The pane offers one filter per scope and shows the selected layout in its edit page.
TEST_F(INWorkbenchLayoutControllerTest, ThePane_FiltersByScopeAndShowsTheLayout)
{
    // Titles are gathered across all filter groups, so the count covers every scope whatever the
    // grouping.
    QStringList scopes;
    for (const auto &group : pane->availableFilterPredicates())
        for (const auto &filter : group)
            scopes.append(filter.title);
    EXPECT_EQ(scopes.size(), 7);
    EXPECT_EQ(pane->editViewController()->layout(), invoice);
    EXPECT_EQ(pane->editViewController()->title(), invoice->name());
    // The edit page is the only detail controller shown for a selected layout.
    EXPECT_EQ(pane->detailViewControllers().size(), 1);
    // Undo on the page acts on the layout document, not on the database.
    ASSERT_NE(pane->editViewController()->undoManager(), nullptr);
    // A separate undo manager means undoing an edit on the page leaves the context's undo stack
    // untouched.
    EXPECT_NE(pane->editViewController()->undoManager(), context->undoManager());
}

// A duplicate equals its source, carries its colour label and becomes the selected layout.
TEST_F(INWorkbenchLayoutControllerTest, Duplicate_EqualsTheSourceWithItsLabelAndIsSelected)
{
    // Acts on the layout SetUp selected.
    pane->duplicateSelection();
    settle();
    // Source plus copy; a second copy or a lost source would change the count.
    ASSERT_EQ(layouts().size(), 2);
    MOLayout *copy = selectedLayout();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, invoice);
    // 3 is the index set in SetUp, so this proves the label was copied rather than defaulted.
    EXPECT_EQ(copy->labelColorIndex(), 3);
    EXPECT_EQ(copy->scope(), invoice->scope());
    // The copy has a location of its own, while content and scope match the source.
    EXPECT_NE(copy->path(), invoice->path());
    EXPECT_EQ(archivedContent(copy), archivedContent(invoice));
    // A successful duplicate shows no alert.
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
}

// Exported, then imported again: an equal layout, named and scoped as the source. Export proposes the
// layout's name as the package's.
TEST_F(INWorkbenchLayoutControllerTest, ExportThenImport_GivesAnEqualLayout)
{
    // path() places the file under the fixture's working folder; the package ends up there as a
    // directory.
    const QString exported = path(QStringLiteral("Exported.alayout"));
    // The save panel answers with this URL instead of asking.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(exported);
    pane->exportSelection();
    settle();
    // Exactly one save panel was shown; its options carry the proposed file name.
    ASSERT_EQ(m_fileDialogs.saveOptions.size(), 1);
    EXPECT_EQ(m_fileDialogs.saveOptions.first().nameFieldValue, invoice->name() + QStringLiteral(".alayout"));
    // On failure the alert texts are printed, as they explain why nothing was written.
    ASSERT_TRUE(QFileInfo(exported).isDir()) << alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();

    // The open panel answers with the package just exported.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(exported) };
    pane->importLayout();
    settle();
    ASSERT_EQ(m_fileDialogs.openOptions.size(), 1);
    // The panel also admits the old archive extension, so both forms can be chosen.
    EXPECT_TRUE(m_fileDialogs.openOptions.first().allowedTypes.contains(QStringLiteral("ambrellayout")));
    // The import adds a layout rather than replacing the source.
    ASSERT_EQ(layouts().size(), 2) << alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    MOLayout *imported = selectedLayout();
    ASSERT_NE(imported, nullptr);
    ASSERT_NE(imported, invoice);
    EXPECT_EQ(imported->name(), invoice->name());
    EXPECT_EQ(imported->scope(), invoice->scope());
    // Round trip: the imported content archives to the same bytes as the source.
    EXPECT_EQ(archivedContent(imported), archivedContent(invoice));
}

// An archived layout of the previous version is converted and installed.
TEST_F(INWorkbenchLayoutControllerTest, AnArchivedOldLayout_IsConvertedAndInstalled)
{
    // An archive in the old single-file form, named with the old extension.
    const QString file = path(QStringLiteral("Letter.ambrellayout"));
    writeFile(file, OldLayoutArchive::documentLayout());
    // Imported by path, without any panel; the return is the new record or null.
    MOLayout *installed = pane->importLayoutFromPath(file);
    ASSERT_NE(installed, nullptr) << alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    // The name is taken from the file's base name.
    EXPECT_EQ(installed->name(), QStringLiteral("Letter"));
    // The installed copy is a folder, so the old file was converted rather than copied as it
    // stands.
    EXPECT_TRUE(QFileInfo(installed->path()).isDir());
    const std::shared_ptr<ILLayout> content = MOLayoutContent::content(*installed);
    ASSERT_NE(content, nullptr);
    // The record's scope follows the converted content.
    EXPECT_EQ(installed->scope(), content->scope());
}

// A file that fails a check is refused with a message and changes nothing: no record, no file.
TEST_F(INWorkbenchLayoutControllerTest, ABadLayoutFile_IsRefusedAndChangesNothing)
{
    // A valid package, exported from the invoice, as the base of the linked case.
    const QString exported = path(QStringLiteral("Good.alayout"));
    ASSERT_TRUE(MOLayoutContent::exportToURL(*invoice, exported));
    const QString linked = path(QStringLiteral("Linked.alayout"));
    ASSERT_TRUE(QDir().mkpath(linked));
    // Copies the package's plain files, so the linked package is valid but for the link added
    // next.
    for (const QString &name : QDir(exported).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(exported).filePath(name), QDir(linked).filePath(name)));
    // A symbolic link inside the package that leads to a file outside it; importing must refuse
    // the package.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), QDir(linked).filePath(QStringLiteral("secret"))));
    // A package folder with no files at all.
    const QString empty = path(QStringLiteral("Empty.alayout"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString garbage = path(QStringLiteral("Garbage.alayout"));
    // A package whose only file holds text that is not a layout.
    writeFile(garbage + QStringLiteral("/Data.plist"), "not a layout");
    const QString broken = path(QStringLiteral("Broken.ambrellayout"));
    // An old-style archive file that does not parse.
    writeFile(broken, "not an archive");
    const QString huge = path(QStringLiteral("Huge.ambrellayout"));
    {
        // The block closes the file before the import reads it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit the importer accepts for archive size.
        ASSERT_TRUE(file.resize(INLayoutFileImport::kMaxArchiveBytes + 1));
    }

    // Saved again so any pending change seen below can only come from the import.
    ASSERT_TRUE(save(workbench));
    const QStringList folderBefore = layoutsFolder();
    // The last entry is a path nothing was written to, standing for a missing file.
    for (const QString &file : { linked, empty, garbage, broken, huge, path(QStringLiteral("Missing.alayout")) }) {
        // Names the failing file in any message from this iteration.
        SCOPED_TRACE(file.toStdString());
        // Cleared each round, so exactly one alert per refused file is checked.
        m_alerts.alerts.clear();
        EXPECT_EQ(pane->importLayoutFromPath(file), nullptr);
        settle();
        ASSERT_EQ(m_alerts.alerts.size(), 1);
        EXPECT_TRUE(m_alerts.alerts.first().messageText.contains(QStringLiteral("cannot be imported")))
            << m_alerts.alerts.first().messageText.toStdString();
        // Still only the invoice: no record was added.
        EXPECT_EQ(layouts().size(), 1);
        // No unsaved insert either, even one later rolled back in memory.
        EXPECT_FALSE(context->hasChanges());
        // No file or folder was left behind in the layouts folder.
        EXPECT_EQ(layoutsFolder(), folderBefore);
    }
}

// A layout file opened from the desktop is installed into the database in front, in its layouts pane.
TEST_F(INWorkbenchLayoutControllerTest, OpeningALayoutFile_InstallsItIntoTheFrontDatabase)
{
    const QString file = path(QStringLiteral("Letter.ambrellayout"));
    writeFile(file, OldLayoutArchive::documentLayout());
    // The delegate is the application-level handler for opening files from outside the window.
    INApplicationDelegate delegate(services());
    // A new database package, so the front workbench starts with no layouts.
    makeDatabase(packagePath(QStringLiteral("Office")));
    INWorkbench *front = delegate.openDocument(packagePath(QStringLiteral("Office")));
    ASSERT_NE(front, nullptr);
    settle();
    // Precondition: the delegate's context is the front workbench's, so openFile installs there.
    ASSERT_EQ(delegate.managedObjectContext(), front->managedObjectContext());
    // Opening a layout file is accepted as a layout import, not as a document.
    EXPECT_TRUE(delegate.openFile(file));
    settle();
    const QList<ManagedObject *> installed
        = front->managedObjectContext()->executeFetchRequest(FetchRequest(QString::fromLatin1(MOLayout::kEntityName)));
    // One layout, converted from the old archive; none existed in the new database.
    ASSERT_EQ(installed.size(), 1) << alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dynamic_cast<MOLayout *>(installed.first())->name(), QStringLiteral("Letter"));
    // Closing the second window before the test ends keeps its workbench from outliving the
    // delegate.
    ASSERT_TRUE(front->window()->close());
    settle();
}

// At the window's usual size the list shows every layout's name and kind whole.
TEST_F(INWorkbenchLayoutControllerTest, TheList_ShowsNamesAndKindsWhole)
{
    // Three rows of different kinds at 1180×720.
    showWithThreeLayouts();
    QTableView *table = pane->tableView();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 3);
    // Text is measured in the table's own font, as the cells draw it.
    const QFontMetrics metrics(table->font());
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        const int width = table->horizontalHeader()->sectionSize(column);
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QString text = table->model()->index(row, column).data().toString();
            // Each column must fit its widest cell plus one average character of slack for cell
            // padding; for a 100-pixel text at an average width of 7, the column needs 107 pixels.
            EXPECT_GE(width, metrics.horizontalAdvance(text) + metrics.averageCharWidth()) << text.toStdString();
        }
    }
}

// The pane as the user sees it, for the screenshot.
TEST_F(INWorkbenchLayoutControllerTest, Screenshot_LayoutsPane)
{
    const QString folder = WorkbenchTest::screenshotFolder();
    // With no folder configured the test is skipped rather than failed.
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    showWithThreeLayouts();
    // A short wait lets pending paints finish before the window is grabbed.
    QTest::qWait(300);
    // Saved as a PNG in the configured folder; the result of save is checked.
    EXPECT_TRUE(workbench->window()->grab().save(folder + QStringLiteral("/layouts-pane.png")));
}

// "Download Layouts…" shows the layout download sheet (made by the factory the designer's library hands
// in) once; what it downloads is installed and selected, and the page learns which layouts the database
// holds by the address each came from, as long as the layout is there.
TEST_F(INWorkbenchLayoutControllerTest, DownloadLayouts_InstallsWhatTheSheetDownloads)
{
    // Counts how often the factory is called, to show a second trigger reuses the open sheet.
    int sheetsMade = 0;
    INWorkbenchLayoutController::DepotHooks hooks;
    // The factory stands in for the one the pane would get, keeps the hooks it is handed for the
    // test to call, and returns a plain sheet widget.
    INWorkbenchLayoutController::setDepotSheetFactory([&](QWidget *parent, INWorkbenchLayoutController::DepotHooks given) {
        ++sheetsMade;
        hooks = std::move(given);
        auto *sheet = new QWidget(parent, Qt::Sheet);
        // Closing the sheet then deletes it, which the end of the test relies on.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        return sheet;
    });
    // The destructor clears the factory when the test leaves, also after an ASSERT returns early,
    // so later tests do not get this one's factory.
    struct Reset
    {
        ~Reset() { INWorkbenchLayoutController::setDepotSheetFactory({}); }
    } reset;

    // Reached from the row's menu and from the pane's commands when nothing is selected.
    QMenu *menu = pane->contextMenuForRow(-1);
    // The menu for no row (index -1) is searched for the download command by its title.
    QAction *download = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Download Layouts…"))
            download = action;
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isEnabled());
    QStringList commands;
    // The same command is offered among the pane's commands for an empty selection.
    for (const auto &group : pane->emptySelectionActions())
        for (const auto &action : group)
            commands.append(action->title());
    EXPECT_TRUE(commands.contains(QStringLiteral("Download Layouts…"))) << commands.join(QLatin1Char(',')).toStdString();
    download->trigger();
    // A second trigger while the sheet is open must not make another.
    download->trigger();
    settle();
    EXPECT_EQ(sheetsMade, 1);
    ASSERT_NE(pane->depotSheet(), nullptr);
    // The sheet hangs off the workbench window.
    EXPECT_EQ(pane->depotSheet()->parentWidget(), workbench->window());
    // All three hooks must be set before any is called below.
    ASSERT_TRUE(hooks.install && hooks.existingLayoutSources && hooks.fail);
    // The invoice came from the bundle, not a download, so no source is known yet.
    EXPECT_TRUE(hooks.existingLayoutSources().isEmpty());

    // A layout package, and old archived layouts side by side.
    const QString package = path(QStringLiteral("Download/Classic.alayout"));
    // The parent folder is made first, as the export writes into it.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Download"))));
    ASSERT_TRUE(MOLayoutContent::exportToURL(*invoice, package));
    const QUrl classic(QStringLiteral("https://depot.example/files/Classic.zlayouts"));
    // Installs the exported package as if downloaded from the given address.
    hooks.install(package, classic);
    settle();
    ASSERT_EQ(layouts().size(), 2) << alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    MOLayout *installed = selectedLayout();
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(installed, invoice);
    EXPECT_EQ(archivedContent(installed), archivedContent(invoice));
    // The install records the address it came from, now listed as a layout the database holds.
    EXPECT_EQ(hooks.existingLayoutSources(), QSet<QString> { classic.toString() });

    const QString archives = path(QStringLiteral("Download/Letters.alayout"));
    // A download folder holding two old archives, each converted on install.
    writeFile(archives + QStringLiteral("/Letter.ambrellayout"), OldLayoutArchive::documentLayout());
    writeFile(archives + QStringLiteral("/Reminder.ambrellayout"), OldLayoutArchive::documentLayout());
    const QUrl letters(QStringLiteral("https://depot.example/files/Letters.zlayouts"));
    hooks.install(archives, letters);
    settle();
    // Two more layouts: 2 before, 4 after.
    ASSERT_EQ(layouts().size(), 4) << alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    // The selection ends on the second archive installed.
    EXPECT_EQ(selectedLayout()->name(), QStringLiteral("Reminder"));
    // Both converted layouts share one address, so the set gains one entry, not two.
    EXPECT_EQ(hooks.existingLayoutSources(), (QSet<QString> { classic.toString(), letters.toString() }));
    EXPECT_TRUE(m_alerts.alerts.isEmpty());

    // A download that holds no layout is refused with a message; one the sheet could not take is shown.
    const QString nothing = path(QStringLiteral("Download/Nothing.alayout"));
    // A folder with no layout in it.
    writeFile(nothing + QStringLiteral("/readme.txt"), "hello");
    hooks.install(nothing, QUrl(QStringLiteral("https://depot.example/files/Nothing.zlayouts")));
    // Reports an error the sheet ran into; the pane shows it as an alert.
    hooks.fail(Error(Error::kAppDomain, Error::kAppCode, QStringLiteral("The download is no layout package.")));
    settle();
    // Neither call added a layout.
    EXPECT_EQ(layouts().size(), 4);
    // One alert for the refused download and one for the reported error.
    EXPECT_EQ(alertTexts(m_alerts).size(), 2);
    // The refusal names the download by its file name.
    EXPECT_TRUE(alertTexts(m_alerts).join(QLatin1Char('\n')).contains(QStringLiteral("Nothing.zlayouts")));

    // A layout deleted since is no longer marked as the user's.
    ASSERT_TRUE(ContextAdditions::deleteEntity(*context, installed));
    // The sources are worked out from the layouts present now: with the classic layout deleted,
    // only the letters address is left.
    EXPECT_EQ(hooks.existingLayoutSources(), QSet<QString> { letters.toString() });

    // Closed, the sheet is made anew.
    pane->depotSheet()->close();
    // Runs the deferred deletion that WA_DeleteOnClose posts, so the sheet is gone before it is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pane no longer holds the deleted sheet.
    EXPECT_EQ(pane->depotSheet(), nullptr);
    pane->downloadLayouts();
    settle();
    // The factory ran again, making a new sheet.
    EXPECT_EQ(sheetsMade, 2);
}
