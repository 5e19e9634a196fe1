/*
 * Tests for the workbench's report pane and its table page for entries. SetUp opens a new
 * workbench and adds four entries, R-1 to R-3 on 9, 10 and 11 March and R-4 on 2 April, each at
 * 10:00. It saves an unfiltered Entry smart collection titled "March", switches to the report
 * controller, selects that collection and builds the Entry page's view. Each test then works the
 * page through its predicate editor, column visibility, export calls, export window or keyboard
 * focus. The checks read back the listed numbers, the collection's stored predicate, CSV files
 * parsed with CSVParser, and widget sizes or focus. settle() follows every step that changes
 * state, so updates triggered by that step have landed before anything is checked.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Interchange/CSV/CSVParser.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/PredicateEditor/PredicateEditorController.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"
#include "Workbench/Export/VQCSVExportWindowController.h"
#include "Workbench/Reports/INReportGeneralViewController.h"
#include "Workbench/Reports/INWorkbenchReportController.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QTableView>
#include <QTest>
#include <QUrl>

namespace {

using namespace WorkbenchWindowTest;

// Builds a local date-time at 10:00 on the given day; for example, day(2024, 3, 9) is 9 March
// 10:00, which the date filters below compare against midnight bounds.
QDateTime day(int year, int month, int date)
{
    return QDateTime(QDate(year, month, date), QTime(10, 0));
}

// Fixture whose SetUp leaves a report pane showing the "March" collection on its Entry table page;
// the pointers below stay valid only until a test deletes or replaces what they point to.
class INWorkbenchReportControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        // Runs before the workbench is opened; the pane is later looked up by
        // kReportControllerKey.
        INWorkbenchReportController::registerController();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        // Three March entries and one April entry; with no filter yet, the collection lists all
        // four, as the first test asserts.
        makeEntry(workbench, QStringLiteral("R-1"), day(2024, 3, 9));
        makeEntry(workbench, QStringLiteral("R-2"), day(2024, 3, 10));
        makeEntry(workbench, QStringLiteral("R-3"), day(2024, 3, 11));
        makeEntry(workbench, QStringLiteral("R-4"), day(2024, 4, 2));
        // The collection targets "Entry" and has no predicate, so it holds every entry until a
        // filter is built.
        documents = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Entry"), *context);
        documents->setTitle(QStringLiteral("March"));
        // Saved before the pane is switched to and the collection selected.
        ASSERT_TRUE(save(workbench));
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kReportControllerKey));
        settle();
        // The cast yields null if the selected content controller is of another class, and the
        // assertion below then stops SetUp.
        pane = dynamic_cast<INWorkbenchReportController *>(workbench->currentContentController());
        ASSERT_NE(pane, nullptr);
        // Selecting the collection makes the pane pick the table page for its target entity.
        pane->selectObject(documents->toVariant());
        settle();
        // The page for the "Entry" kind is the one that should now list the collection.
        page = pane->generalViewController(QStringLiteral("Entry"));
        ASSERT_NE(page, nullptr);
        // Called for its side effect of building the page's view, which later tests search with
        // findChild.
        page->view();
        settle();
    }

    // Reads "nr" from each arranged object and sorts the result, so the checks do not depend on
    // the table's sort order; a page with no report gives an empty list.
    QStringList listedNumbers() const
    {
        QStringList numbers;
        for (const QVariant &object : page->arrayController()->arrangedObjects())
            numbers.append(KeyValue::valueForKeyPath(object, QStringLiteral("nr")).toString());
        numbers.sort();
        return numbers;
    }

    // Builds "<key> <operator> <day>" in the page's predicate editor, as the user would.
    void filterInEditor(const QString &keyPath, const QString &operatorTitle, const QDateTime &date)
    {
        // The row is added through the editor's controller, the same path the user's edits take,
        // so the stored predicate comes from the editor's own conversion.
        PredicateEditorController &editor = page->predicateEditor()->controller();
        const PredicateEditorController::RowPath row = editor.addRow({});
        editor.setRowKeyPath(row, keyPath);
        const QList<PredicateEditorController::OperatorChoice> choices = editor.operatorChoices(keyPath);
        // Stays -1 if no operator has the given title; the loop keeps the last match if titles
        // repeat.
        int chosen = -1;
        for (int i = 0; i < choices.size(); ++i) {
            if (choices.at(i).title == operatorTitle)
                chosen = i;
        }
        // On failure the message names the operator title that was not offered, and the helper
        // returns without setting the row.
        ASSERT_GE(chosen, 0) << operatorTitle.toStdString();
        // The operator is chosen by its index in operatorChoices for this key path, so the key
        // path must be set first.
        editor.setRowOperatorChoice(row, chosen);
        // The right value is passed as given; the editor decides how it is stored, as in "is
        // after" 10 March 15:45 becoming ">= 11 March 00:00".
        editor.setRowRightValue(row, date);
        settle();
    }

    // Raw pointers into objects owned by the workbench and its context; a test that deletes a
    // collection sets its pointer to null.
    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOSmartCollection *documents = nullptr;
    INWorkbenchReportController *pane = nullptr;
    INReportGeneralViewController *page = nullptr;
};

} // namespace

// A report of a known kind shows its table page, then its preview; one of no known kind the preview alone.
TEST_F(INWorkbenchReportControllerTest, ACollection_ShowsItsKindsTablePageThenThePreview)
{
    // Order matters: the kind's table page comes first and the preview last.
    EXPECT_EQ(pane->detailViewControllers(),
              (QList<INWorkbenchDetailViewController *>{ page, pane->previewController() }));
    // The page is titled after the kind, not after the collection's own title "March".
    EXPECT_EQ(page->title(), QStringLiteral("Documents"));
    EXPECT_EQ(listedNumbers(), (QStringList{ "R-1", "R-2", "R-3", "R-4" }));

    // A collection of "Project" entries has no table page among the kinds, so the pane falls back
    // to the preview alone.
    MOSmartCollection *odd = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Project"), *context);
    odd->setTitle(QStringLiteral("Odd"));
    settle();
    pane->selectObject(odd->toVariant());
    settle();
    EXPECT_EQ(pane->detailViewControllers(), QList<INWorkbenchDetailViewController *>{ pane->previewController() });

    // The filter pop-up offers the four kinds.
    QStringList filters;
    // Filters come grouped; the titles of all groups are flattened in order, and all four kinds
    // are expected as one sequence.
    for (const auto &group : pane->availableFilterPredicates())
        for (const auto &filter : group)
            filters.append(filter.title);
    EXPECT_EQ(filters, (QStringList{ "Documents", "Items", "Payments", "Clients" }));
}

// A filter built in the predicate editor is stored in the collection and lists what it lets through;
// the sums follow it. "Is after" 10 March is stored as ">= 11 March 00:00".
TEST_F(INWorkbenchReportControllerTest, AFilterBuiltInTheEditor_IsStoredAndApplied)
{
    // 15:45 on 10 March is rounded to the whole day: the stored bound is 11 March 00:00, so R-3
    // (11 March 10:00) and R-4 pass, while R-1 and R-2 do not.
    filterInEditor(QStringLiteral("entryDate"), QStringLiteral("is after"), QDateTime(QDate(2024, 3, 10), QTime(15, 45)));
    Error error;
    // The predicate is read back from the collection itself, which shows the editor wrote it there
    // rather than keeping it only in the view.
    const PredicatePtr stored = documents->predicate(&error);
    ASSERT_TRUE(stored) << error.toString().toStdString();
    // Evaluates the stored predicate against plain maps holding only entryDate, testing the bound
    // apart from any entry.
    const auto dated = [](const QDateTime &date) { return QVariant(QVariantMap{ { QStringLiteral("entryDate"), date } }); };
    // A minute either side of midnight between 10 and 11 March shows the bound's exact position.
    EXPECT_TRUE(stored->evaluate(dated(QDateTime(QDate(2024, 3, 11), QTime(0, 0)))));
    EXPECT_FALSE(stored->evaluate(dated(QDateTime(QDate(2024, 3, 10), QTime(23, 59)))));
    EXPECT_EQ(listedNumbers(), (QStringList{ "R-3", "R-4" }));
    qsizetype summed = 0;
    // The counts of all summary groups must add up to the listed rows, 2 here; on failure the
    // summary text for "Entry" is printed.
    for (const INReportSummary::Group &group : page->summary().groups)
        summed += group.count;
    EXPECT_EQ(summed, 2) << page->summary().text(QStringLiteral("Entry")).toStdString();

    // A second row narrows it: before 2 April.
    filterInEditor(QStringLiteral("entryDate"), QStringLiteral("is before"), day(2024, 4, 2));
    EXPECT_EQ(listedNumbers(), QStringList{ "R-3" });

    // Another collection of the kind keeps its own filter.
    MOSmartCollection *all = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Entry"), *context);
    all->setTitle(QStringLiteral("All"));
    settle();
    pane->selectObject(all->toVariant());
    settle();
    EXPECT_EQ(listedNumbers(), (QStringList{ "R-1", "R-2", "R-3", "R-4" }));
}

// The table page of a kind not shown lets go of its report: it lists nothing, and the report can be
// deleted and the database changed while another kind is shown; shown again, it lists its new report.
TEST_F(INWorkbenchReportControllerTest, ATablePageNotShown_LetsGoOfItsReport)
{
    // Selecting a Payment collection puts the Payment page first and leaves the Entry page unused.
    MOSmartCollection *payments = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Payment"), *context);
    payments->setTitle(QStringLiteral("Paid"));
    settle();
    pane->selectObject(payments->toVariant());
    settle();
    ASSERT_EQ(pane->detailViewControllers().first(), pane->generalViewController(QStringLiteral("Payment")));
    // The unused Entry page holds no represented object and lists no rows.
    EXPECT_FALSE(page->representedObject().isValid());
    EXPECT_EQ(page->arrayController()->count(), 0);

    // The collection the page showed earlier is deleted and saved while the page is not shown; the
    // fixture pointer is cleared so nothing later touches it.
    context->deleteObject(documents);
    documents = nullptr;
    ASSERT_TRUE(save(workbench));
    // The context drops objects no longer in use, and the page must not be holding the deleted
    // collection.
    context->releaseUnusedObjects();
    // A new entry changes the database; the hidden page still lists nothing, because it is not
    // tracking any report.
    makeEntry(workbench, QStringLiteral("R-5"), day(2024, 5, 1));
    settle();
    EXPECT_EQ(page->arrayController()->count(), 0);

    MOSmartCollection *all = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Entry"), *context);
    all->setTitle(QStringLiteral("All"));
    settle();
    pane->selectObject(all->toVariant());
    settle();
    // Shown again, the page takes on the newly selected collection and lists all five entries, R-5
    // included.
    EXPECT_EQ(KeyValue::object(page->representedObject()), all);
    EXPECT_EQ(listedNumbers(), (QStringList{ "R-1", "R-2", "R-3", "R-4", "R-5" }));
}

// A filter that cannot be read lists nothing and says so, never everything.
TEST_F(INWorkbenchReportControllerTest, AnUnreadableFilter_ListsNothing)
{
    // Bytes that do not form an archive make the predicate unreadable; the page must list zero
    // rows rather than fall back to an unfiltered list.
    documents->setPredicateData(QByteArray("not an archive"));
    settle();
    EXPECT_EQ(page->arrayController()->count(), 0);
    ASSERT_FALSE(page->listError().isNull());
    // Computes the summary before the label is read; instead of counts, the label must carry the
    // list error's localized description.
    page->summary();
    EXPECT_EQ(page->view()->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text(),
              page->listError().localizedDescription());
}

// The export writes the rows listed, with the shown columns in their order, as the table shows them;
// the export window writes the fields ticked with the separator and encoding chosen.
TEST_F(INWorkbenchReportControllerTest, TheListedRows_ExportAsShownAndReadBack)
{
    // "Is after" 9 March is stored as >= 10 March 00:00, which drops R-1 and leaves R-2, R-3 and
    // R-4 to export.
    filterInEditor(QStringLiteral("entryDate"), QStringLiteral("is after"), day(2024, 3, 9));
    const QStringList shown = page->shownColumnIdentifiers();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("nr"));
    const QString file = path(QStringLiteral("March.csv"));
    Error error;
    // Exports exactly the arranged rows, using the page's shown columns in their shown order.
    ASSERT_TRUE(page->exportObjects(page->arrayController()->arrangedObjects(), file, &error))
        << error.toString().toStdString();
    // Read back as UTF-8 with commas, the exporter's format for this call.
    std::optional<CSVContent> read = CSVParser::readFile(file, "UTF-8", u',', &error);
    ASSERT_TRUE(read.has_value());
    // One header row plus one row per listed entry: 1 + 3 = 4 here.
    ASSERT_EQ(read->rows.size(), 1 + page->arrayController()->count());
    EXPECT_EQ(read->rows.first().size(), shown.size());
    // The header carries the column's title, "Number", not its identifier "nr".
    EXPECT_EQ(read->rows.first().first(), QStringLiteral("Number"));
    QStringList exportedNumbers;
    for (qsizetype row = 1; row < read->rows.size(); ++row)
        exportedNumbers.append(read->rows.at(row).first());
    exportedNumbers.sort();
    EXPECT_EQ(exportedNumbers, (QStringList{ "R-2", "R-3", "R-4" }));

    // Hiding the number column drops it from the export.
    page->setColumnVisible(QStringLiteral("nr"), false);
    EXPECT_FALSE(page->shownColumnIdentifiers().contains(QStringLiteral("nr")));

    VQCSVExportWindowController *window = page->exportWindowController();
    ASSERT_NE(window, nullptr);
    int ticked = 0;
    // The window ticks one field per shown column, so the hidden number column starts out
    // unticked.
    for (const auto &field : window->fieldInfos())
        ticked += field.shouldExport ? 1 : 0;
    EXPECT_EQ(ticked, page->shownColumnIdentifiers().size());
    window->setDelimiter(QStringLiteral(";"));
    window->setEncoding("UTF-16LE");
    // With no header row, the file holds exactly one row per listed entry.
    window->setExportsHeader(false);
    // The order of the fields is the user's: the last field first.
    window->moveField(int(window->fieldInfos().size()) - 1, 0);
    window->setShouldExport(0, true);
    const QString other = path(QStringLiteral("Window.csv"));
    ASSERT_TRUE(window->saveRows(page->arrayController()->arrangedObjects(), other, &error))
        << error.toString().toStdString();
    // Read back with the encoding and separator chosen in the window, not the defaults.
    read = CSVParser::readFile(other, "UTF-16LE", u';', &error);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rows.size(), page->arrayController()->count());
    EXPECT_EQ(read->rows.first().size(), ticked + 1);
}

// Custom fields get hidden columns at once, follow renaming, leave when deleted; system fields get none.
TEST_F(INWorkbenchReportControllerTest, CustomFieldColumns_FollowTheDatabasesFields)
{
    // The first arranged entry supplies the entry type whose fields become columns.
    auto *first = dynamic_cast<MOEntry *>(KeyValue::object(page->arrayController()->objectAt(0)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->entryType(), nullptr);
    // The type's fields are the document's: a type without a context of its own is given one.
    if (first->entryType()->attributeContext().isEmpty())
        first->entryType()->setAttributeContext(QStringLiteral("InvoiceFields"));
    MOAttribute *colour = first->insertAttributeWithName(QStringLiteral("Colour"));
    // A name beginning with "@" is a system field and must get no column.
    MOAttribute *system = first->insertAttributeWithName(QStringLiteral("@system"));
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(system, nullptr);
    settle();
    // Returns the identifier of the column with the given title, or an empty string if no column
    // has that title.
    const auto columnTitled = [this](const QString &title) {
        for (const INReportColumn &column : page->reportColumns()) {
            if (column.column.title == title)
                return column.column.name();
        }
        return QString();
    };
    const QString identifier = columnTitled(QStringLiteral("Colour"));
    ASSERT_FALSE(identifier.isEmpty());
    // A new custom field's column exists at once but starts hidden.
    EXPECT_FALSE(page->isColumnVisible(identifier));
    EXPECT_TRUE(columnTitled(QStringLiteral("@system")).isEmpty());

    // Renaming the field retitles the same column: its identifier stays as it was before.
    colour->setName(QStringLiteral("Color"));
    settle();
    EXPECT_EQ(columnTitled(QStringLiteral("Color")), identifier);
    // Deleting the field removes its column entirely.
    context->deleteObject(colour);
    settle();
    EXPECT_TRUE(columnTitled(QStringLiteral("Color")).isEmpty());
}

// Every column of the report's table, and the kind in the list of reports, shows its title and its
// values whole (dates with their time, amounts, numbers).
TEST_F(INWorkbenchReportControllerTest, TheColumns_ShowTheirTitlesAndValuesWhole)
{
    QMainWindow *window = workbench->window();
    // A fixed window size makes the column widths under test repeatable.
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    // A column counts as whole if its width is at least the text's advance plus one average
    // character width; this must hold for the header title and for every cell.
    const auto expectWhole = [](QTableView *table, int column) {
        const QFontMetrics metrics(table->font());
        const int width = table->horizontalHeader()->sectionSize(column);
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(width, metrics.horizontalAdvance(title) + metrics.averageCharWidth()) << title.toStdString();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QString text = table->model()->index(row, column).data().toString();
            EXPECT_GE(width, metrics.horizontalAdvance(text) + metrics.averageCharWidth())
                << title.toStdString() << ": " << text.toStdString();
        }
    };
    QTableView *table = page->view()->findChild<QTableView *>(QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->model()->rowCount(), 0);
    // Shown identifiers are mapped to table column indexes through the array controller, since
    // hidden columns can make the two differ.
    for (const QString &identifier : page->shownColumnIdentifiers())
        expectWhole(table, page->arrayController()->columnWithIdentifier(identifier));
    ASSERT_NE(pane->tableView(), nullptr);
    // Column 1 of the pane's own table is checked against the same rule.
    expectWhole(pane->tableView(), 1);
}

// By keyboard alone: from the report's filter, Tab reaches the table, "Show in Sidebar" and "Export
// CSV…"; Space opens the export window, where Tab walks the fields, Select All and None, the separator,
// the encoding and the column titles; Space on a field unticks it, Return exports to the file chosen.
TEST_F(INWorkbenchReportControllerTest, ByKeyboard_TheReportPageAndTheExportWindow)
{
    QMainWindow *window = workbench->window();
    window->resize(1280, 760);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto nameOf = [](QWidget *widget) {
        return widget ? QStringLiteral("%1(%2)").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
                      : QStringLiteral("nothing");
    };
    // Presses Tab from the current focus at most 30 times, recording each widget passed, and
    // reports whether the target received focus.
    const auto tabUntil = [&](QWidget *target, QStringList *passed) {
        for (int step = 0; step < 30 && focused() != target; ++step) {
            if (passed)
                passed->append(nameOf(focused()));
            QTest::keyClick(focused(), Qt::Key_Tab);
            settle();
        }
        return focused() == target;
    };
    QWidget *pageView = page->view();
    auto *table = pageView->findChild<QTableView *>(QStringLiteral("tableView"));
    auto *sidebarBox = pageView->findChild<QWidget *>(QStringLiteral("showsInSidebarCheckBox"));
    auto *exportButton = pageView->findChild<QWidget *>(QStringLiteral("exportButton"));
    ASSERT_TRUE(table && sidebarBox && exportButton);

    // The filter's first control has the focus (as after F6 onto the page and Tab from its tabs).
    QWidget *first = page->predicateEditor()->nextInFocusChain();
    ASSERT_TRUE(first && page->predicateEditor()->isAncestorOf(first)) << nameOf(first).toStdString();
    while (first && !(first->focusPolicy() & Qt::TabFocus))
        first = first->nextInFocusChain();
    ASSERT_TRUE(first && page->predicateEditor()->isAncestorOf(first)) << nameOf(first).toStdString();
    first->setFocus(Qt::TabFocusReason);
    settle();
    QStringList passed;
    ASSERT_TRUE(tabUntil(table, &passed)) << passed.join(QLatin1Char(' ')).toStdString();
    // Every stop between the filter and the table must be a combo, button or edit, so nothing
    // foreign sits between them in the tab order.
    for (const QString &stop : std::as_const(passed))
        EXPECT_TRUE(stop.contains(QLatin1String("Combo")) || stop.contains(QLatin1String("Button"))
                    || stop.contains(QLatin1String("Edit")))
            << "the filter's controls come straight before the table: " << passed.join(QLatin1Char(' ')).toStdString();
    QTest::keyClick(table, Qt::Key_Tab);
    settle();
    EXPECT_EQ(focused(), sidebarBox) << nameOf(focused()).toStdString();
    QTest::keyClick(focused(), Qt::Key_Tab);
    settle();
    ASSERT_EQ(focused(), exportButton) << nameOf(focused()).toStdString();

    const QString file = path(QStringLiteral("Keyboard.csv"));
    // The file dialog's answer is set before Space opens the export flow, so the save completes
    // without a user.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(file);
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    // Sheets opened by the page are recorded in the fixture's m_sheets; the newest one is the
    // export window.
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    settle();
    ASSERT_TRUE(focused() && sheet->isAncestorOf(focused()));
    EXPECT_EQ(focused()->objectName(), QStringLiteral("fieldList")) << "the window opens on its fields";
    auto *fieldList = qobject_cast<QListWidget *>(focused());
    ASSERT_TRUE(fieldList && fieldList->count() >= 4);
    const auto fieldOrder = [fieldList] {
        QStringList titles;
        for (int row = 0; row < fieldList->count(); ++row)
            titles.append(fieldList->item(row)->text());
        return titles;
    };
    const QStringList before = fieldOrder();
    // Space unticks the current field, the first one, which is later shown to be Number.
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    // Ctrl+Up moves the current field up and keeps it current; at the top it stays.
    QTest::keyClick(fieldList, Qt::Key_Down);
    QTest::keyClick(fieldList, Qt::Key_Down);
    QTest::keyClick(fieldList, Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(fieldOrder(), (QStringList{ before[0], before[2], before[1] } + before.mid(3)));
    EXPECT_EQ(fieldList->currentRow(), 1);
    EXPECT_EQ(fieldList->item(0)->checkState(), Qt::Unchecked) << "moving keeps the ticks";
    // Ctrl+Down gives [b0, b1, b2]; then Ctrl+Up twice gives [b2, b0, b1], and the third Ctrl+Up
    // at the top changes nothing.
    QTest::keyClick(fieldList, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(fieldList, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(fieldList, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(fieldList, Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(fieldOrder(), (QStringList{ before[2], before[0], before[1] } + before.mid(3)));
    EXPECT_EQ(fieldList->currentRow(), 0);
    // Down makes b0, the unticked field now at row 1, current for the Move Down button.
    QTest::keyClick(fieldList, Qt::Key_Down);
    settle();
    QStringList walked;
    for (int step = 0; step < 8; ++step) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        settle();
        walked.append(focused() ? focused()->objectName() : QString());
    }
    // The eighth stop is not fixed, only required to stay inside the export window.
    EXPECT_EQ(walked, (QStringList{ "selectAllButton", "selectNoneButton", "moveUpButton", "moveDownButton",
                                    "delimiterPopUp", "encodingPopUp", "exportsHeaderCheckBox", walked.value(7) }));
    EXPECT_TRUE(sheet->isAncestorOf(focused())) << "then the window's buttons: " << nameOf(focused()).toStdString();
    // The Move Down button moves the current field (the first, unticked one) by Space.
    ASSERT_TRUE(tabUntil(sheet->findChild<QWidget *>(QStringLiteral("moveDownButton")), nullptr));
    // Move Down moves b0 from row 1 to row 2, giving [b2, b1, b0].
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    EXPECT_EQ(fieldOrder(), (QStringList{ before[2], before[1], before[0] } + before.mid(3)));
    // Back on the column titles, Return exports.
    ASSERT_TRUE(tabUntil(sheet->findChild<QWidget *>(QStringLiteral("exportsHeaderCheckBox")), nullptr));
    // Return on the header checkbox runs the export to the prepared file and closes the window.
    QTest::keyClick(focused(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    Error error;
    const std::optional<CSVContent> read = CSVParser::readFile(file, "UTF-8", u',', &error);
    ASSERT_TRUE(read.has_value()) << error.toString().toStdString();
    ASSERT_EQ(read->rows.size(), 1 + page->arrayController()->count());
    // One column fewer than the shown columns, because b0 (Number) was unticked.
    EXPECT_EQ(read->rows.first().size(), page->shownColumnIdentifiers().size() - 1) << "Space unticked the first field";
    EXPECT_FALSE(read->rows.first().contains(QStringLiteral("Number")));
    // The header titles follow the order set by keys, so field titles and column titles match.
    EXPECT_EQ(read->rows.first().mid(0, 2), (QStringList{ before[2], before[1] })) << "in the order chosen by keys";
}

// The pane as the user sees it, with a filter, for the screenshot.
TEST_F(INWorkbenchReportControllerTest, Screenshot_ReportsPaneWithAFilter)
{
    const QString folder = WorkbenchTest::screenshotFolder();
    // Runs only when a screenshot folder is configured; otherwise the test is skipped.
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    filterInEditor(QStringLiteral("entryDate"), QStringLiteral("is after"), day(2024, 3, 9));
    QMainWindow *window = workbench->window();
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // A short wait so the window has been drawn before it is grabbed.
    QTest::qWait(300);
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/reports-pane-filter.png")));

    auto *exportButton = page->view()->findChild<QAbstractButton *>(QStringLiteral("exportButton"));
    ASSERT_NE(exportButton, nullptr);
    // A plain click opens the export window, which appears in m_sheets like the keyboard path.
    exportButton->click();
    settle();
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(folder + QStringLiteral("/export-window.png")));
}
