/*
 * Tests importing items from CSV files into the catalogue. Each test starts from a new workbench
 * holding a saved item A-1 titled "Old saw" priced 10, an item group "Goods" and two custom item
 * fields, with an empty undo history. Most tests import through the pane's "Import from CSV..."
 * action and the mapping sheet. They check how records update or create items and related objects,
 * how bad cells and many new categories are reported, and that stopping or undoing leaves the
 * database as before. The last test only saves screenshots when a folder is configured.
 */
#include "Workbench/Catalog/PanesWindowFixture.h"
#include "Workbench/Import/CSVImportTestSupport.h"

#include "Additions/ContextAdditions.h"
#include "Interchange/CSV/CSVImportMapping.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Undo/UndoManager.h"
#include "TestData.h"
#include "Workbench/Catalog/INCatalogCSVImporter.h"
#include "Workbench/Catalog/INItemGeneralViewController.h"
#include "Workbench/Catalog/INPriceRulesViewController.h"
#include "Workbench/Assets/INAssetsViewController.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Import/VQCSVImportWindowController.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace WorkbenchWindowTest;

class INCatalogCSVImporterTest : public PanesWindowFixture
{
protected:
    // Builds the shared starting state. The ASSERTs end SetUp early if the workbench cannot be
    // opened or saved.
    void SetUp() override
    {
        workbench = openNew();
        ASSERT_TRUE(workbench);
        context = workbench->managedObjectContext();
        goods = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
        goods->setName(QStringLiteral("Goods"));
        // Adds the custom fields Shelf and @system to the Item entity; the CSV fixtures fill Shelf
        // through its column.
        CSVImportTest::addCustomFields(*context, QStringLiteral("Item"), { QStringLiteral("Shelf"), QStringLiteral("@system") });
        // The item is made with NumberTearing::None and then given A-1 by hand, so the CSV record
        // numbered A-1 must find and update this item.
        saw = INItemController(*context).createDefaultItem(NumberTearing::None);
        saw->setNr(QStringLiteral("A-1"));
        saw->setTitle(QStringLiteral("Old saw"));
        saw->setPrice(Decimal(10));
        // Kept while the test runs: a save lets the context release objects no one holds.
        holds = { ManagedObjectHold(goods), ManagedObjectHold(saw) };
        // Saving first means the import later changes a stored item, not one that is still
        // unsaved.
        ASSERT_TRUE(save(workbench));
        // Clearing the undo actions keeps the setup out of the history. StoppedImport relies on
        // this when it expects an undo count of 0 after undoing its one edit.
        context->undoManager()->removeAllActions();
    }

    // Resolves a fixture name against the test data folder Workbench/Catalog/data.
    static QString fixture(const QString &name) { return testDataPath(QStringLiteral("Workbench/Catalog/data/") + name); }

    // Fetches every object of the entity T names through its kEntityName, so the counts below
    // include items made by an import.
    template<class T> QList<T *> all() const
    {
        return ContextAdditions::fetchObjectsForEntityName<T>(*context, QString::fromLatin1(T::kEntityName));
    }
    // Looks up the item whose nr equals the given value, taking the last match if several exist.
    MOItem *itemNumbered(const QString &nr) const
    {
        return ContextAdditions::lastObjectWithValue<MOItem>(*context, QStringLiteral("nr"), nr);
    }
    // The same lookup by title, for records that carry no number.
    MOItem *itemTitled(const QString &title) const
    {
        return ContextAdditions::lastObjectWithValue<MOItem>(*context, QStringLiteral("title"), title);
    }

    // "Import from CSV..." of the catalogue pane (as its add menu offers it) on the file, the mapping sheet
    // ended with Import, the column titles skipped.
    void importThroughPane(const QString &path)
    {
        // Shows the catalogue pane first, since its action groups and its CSV importer belong to
        // the shown pane.
        auto *pane = showPane<INWorkbenchCatalogController>(workbench, INWorkbench::kCatalogControllerKey);
        ASSERT_TRUE(pane);
        INWorkbenchActionPtr import;
        // Searches every group of actions the pane offers with nothing selected. If several
        // actions carry the title, the last one found is used.
        for (const auto &group : pane->emptySelectionActions())
            for (const INWorkbenchActionPtr &action : group)
                if (action->title() == QStringLiteral("Import from CSV..."))
                    import = action;
        // The test stops here if the pane offers no such action.
        ASSERT_TRUE(import);
        // The helper answers the open dialog with the path, fires the action through the
        // workbench, and then works the mapping sheet. The last lambda lets it find the import
        // window, which exists only once the pane has made its importer; until then it yields
        // nullptr.
        CSVImportTest::importThroughSheet(
            m_fileDialogs, m_sheets, path, [&] { workbench->performAction(import); },
            [pane] { return pane->csvImporter() ? pane->csvImporter()->importWindowController() : nullptr; });
    }

    INWorkbench *workbench = nullptr;
    QList<ManagedObjectHold> holds;
    ManagedObjectContext *context = nullptr;
    MOItemGroup *goods = nullptr;
    MOItem *saw = nullptr;
};

// A record with a known number updates that item; an unknown number makes an item that keeps it; no
// number draws the next. Supplier, stock, category, currency, unit, item group and custom field follow
// their columns; the second record finds the supplier the first made; stock of 0 or below adds none.
// One undo takes the whole import back; importing again updates the same items and adds stock again.
TEST_F(INCatalogCSVImporterTest, Import_UpdatesByNumberAndMakesTheRest_AsOneUndoStep)
{
    // items.csv holds records for A-1, for the new number B-7 and for Chisel without a number; the
    // alert list must be empty.
    importThroughPane(fixture(QStringLiteral("items.csv")));
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << WorkbenchTest::alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    // Three items: A-1 updated in place, plus two new ones.
    ASSERT_EQ(all<MOItem>().size(), 3);
    EXPECT_EQ(itemNumbered(QStringLiteral("A-1")), saw);
    EXPECT_EQ(saw->title(), QStringLiteral("Saw"));
    EXPECT_EQ(saw->price(), Decimal::fromString(QStringLiteral("12.5")));
    ASSERT_TRUE(saw->category());
    EXPECT_EQ(saw->category()->title(), QStringLiteral("Hardware"));
    ASSERT_TRUE(saw->currency());
    EXPECT_EQ(saw->currency()->code(), QStringLiteral("EUR"));
    ASSERT_TRUE(saw->unit());
    EXPECT_EQ(saw->unit()->displayString(), QStringLiteral("Box"));
    // The item group column names the existing "Goods", so no new group is made.
    EXPECT_EQ(saw->itemGroup(), goods);
    EXPECT_EQ(saw->valueForAttributeName(QStringLiteral("Shelf")).toString(), QStringLiteral("North"));
    ASSERT_EQ(saw->stocks().size(), 1);
    MOStock *received = saw->stocks().first();
    EXPECT_EQ(received->quantity(), Decimal(4));
    ASSERT_TRUE(received->supplier());
    EXPECT_EQ(received->supplier()->company(), QStringLiteral("Tools Ltd"));
    EXPECT_TRUE(received->supplier()->isSupplier());
    // A supplier made by the import is still given a number of its own.
    EXPECT_FALSE(received->supplier()->nr().isEmpty());

    MOItem *hammer = itemNumbered(QStringLiteral("B-7"));
    ASSERT_TRUE(hammer);
    EXPECT_EQ(hammer->title(), QStringLiteral("Hammer"));
    // Both records name the same category, so it is made once and shared.
    EXPECT_EQ(hammer->category(), saw->category()) << "one new category for both";
    EXPECT_TRUE(hammer->stocks().isEmpty()) << "a quantity of 0 adds no stock";
    MOItem *chisel = itemTitled(QStringLiteral("Chisel"));
    ASSERT_TRUE(chisel);
    EXPECT_FALSE(chisel->nr().isEmpty()) << "the next number";
    EXPECT_NE(chisel->nr(), hammer->nr());
    // Chisel's record gives no category, so the item keeps the context's default category.
    EXPECT_EQ(chisel->category(), MOCategory::defaultCategory(*context));
    EXPECT_TRUE(chisel->stocks().isEmpty()) << "a quantity below 0 adds no stock";
    EXPECT_EQ(chisel->valueForAttributeName(QStringLiteral("Shelf")).toString(), QStringLiteral("South"));
    // Fetches clients whose company is "Tools Ltd"; exactly one shows that the second record
    // reused the supplier.
    const auto suppliers = ContextAdditions::fetchObjectsForEntityName<MOClient>(
        *context, QString::fromLatin1(MOClient::kEntityName), QStringLiteral("company == %@"), { QStringLiteral("Tools Ltd") });
    EXPECT_EQ(suppliers.size(), 1) << "the second record finds the supplier the first made";

    // A single undo reverses the whole import. settle lets the queued work the undo triggers
    // finish before the checks.
    context->undoManager()->undo();
    settle();
    // Only the item from SetUp is left, with its title, price and empty stock restored.
    EXPECT_EQ(all<MOItem>().size(), 1);
    EXPECT_EQ(saw->title(), QStringLiteral("Old saw"));
    EXPECT_EQ(saw->price(), Decimal(10));
    EXPECT_TRUE(saw->stocks().isEmpty());
    // The category the import made is gone as well.
    EXPECT_FALSE(MOCategory::categoryForTitle(QStringLiteral("Hardware"), *context, false));
    EXPECT_TRUE(ContextAdditions::fetchObjectsForEntityName<MOClient>(*context, QString::fromLatin1(MOClient::kEntityName),
                                                                      QStringLiteral("company == %@"),
                                                                      { QStringLiteral("Tools Ltd") })
                    .isEmpty());

    // Importing twice after the undo adds stock on each run: the saw ends with two stock entries.
    importThroughPane(fixture(QStringLiteral("items.csv")));
    importThroughPane(fixture(QStringLiteral("items.csv")));
    EXPECT_EQ(saw->stocks().size(), 2) << "each import adds its stock";
    EXPECT_EQ(itemNumbered(QStringLiteral("B-7"))->title(), QStringLiteral("Hammer"));
    // Counting by number in the Item entity proves B-7 was matched on the second run rather than
    // made again.
    EXPECT_EQ(ContextAdditions::fetchObjectsWithValue(*context, QStringLiteral("Item"), QStringLiteral("nr"),
                                                      QStringLiteral("B-7"))
                  .size(),
              1)
        << "matched by number, not made again";
}

// A cell that does not read as its field, a currency no locale uses, an item group that does not exist:
// the alert names record, column and field, and nothing of the file is imported (not even the good
// first record).
TEST_F(INCatalogCSVImporterTest, BadCell_ImportsNothingAndSaysWhere)
{
    // Each file has a good first record and a bad cell in record 2, column 3. The expected text
    // names the record, column, field and cell value.
    const struct
    {
        const char *file;
        const char *said;
    } cases[] = {
        { "items-bad-price.csv", "Record 2, column 3 (Price): “eight” is not a number." },
        { "items-bad-currency.csv", "Record 2, column 3 (Currency): “XYZ” is not a currency code." },
        { "items-bad-group.csv", "Record 2, column 3 (Item Group): “Goodz” is not an item group." },
    };
    for (const auto &bad : cases) {
        SCOPED_TRACE(bad.file);
        // Alerts are cleared per case, so exactly one alert must come from this file.
        m_alerts.alerts.clear();
        importThroughPane(fixture(QString::fromLatin1(bad.file)));
        const QStringList said = WorkbenchTest::alertTexts(m_alerts);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(QString::fromUtf8(bad.said))) << said.first().toStdString();
        // The database is as SetUp left it: one item, old title, default item group.
        EXPECT_EQ(all<MOItem>().size(), 1);
        EXPECT_EQ(saw->title(), QStringLiteral("Old saw"));
        EXPECT_EQ(saw->itemGroup(), MOItemGroup::defaultItemGroupInManagedObjectContext(*context));
        // Redo has nothing to bring back: the good first record stays out.
        EXPECT_FALSE(context->undoManager()->canRedo());
        // Redo is still tried, to show that even forcing it brings no item back.
        context->undoManager()->redo();
        settle();
        EXPECT_EQ(all<MOItem>().size(), 1);
    }
}

// Five new categories are made without asking; six ask first, and "No" imports nothing.
TEST_F(INCatalogCSVImporterTest, SixNewCategories_AreAskedAbout)
{
    // Each case gives a number of new categories, the answer to any question, and whether a
    // question and the import are expected.
    const struct
    {
        int categories;
        int answer; // 0 "Yes", 1 "No"
        bool asked;
        bool imported;
    } cases[] = { { 5, 1, false, true }, { 6, 1, true, false }, { 6, 0, true, true } };
    for (const auto &run : cases) {
        SCOPED_TRACE(QStringLiteral("%1 categories, answer %2").arg(run.categories).arg(run.answer).toStdString());
        const QString path = m_dir.filePath(QStringLiteral("categories-%1.csv").arg(run.categories));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The header row is skipped by importThroughPane, so only the data rows count.
        file.write("Title,Catalog\n");
        // Row N names the category "Shelf N", so N rows need N new categories, e.g. 6 rows give
        // Shelf 0 to Shelf 5.
        for (int index = 0; index < run.categories; ++index)
            file.write(QStringLiteral("Item %1,Shelf %1\n").arg(index).toUtf8());
        file.close();
        // Items are counted before the import, so the check below measures only what this case
        // adds.
        const qsizetype before = all<MOItem>().size();
        m_alerts.alerts.clear();
        m_alerts.answer = run.answer;
        importThroughPane(path);
        ASSERT_EQ(m_alerts.alerts.size(), run.asked ? 1 : 0);
        if (run.asked) {
            EXPECT_EQ(m_alerts.alerts.first().messageText, QStringLiteral("New Catalogs!"));
            // The question states how many new catalogs would be made.
            EXPECT_TRUE(m_alerts.alerts.first().informativeText.contains(QStringLiteral("6 new catalogs")));
        }
        EXPECT_EQ(all<MOItem>().size(), before + (run.imported ? run.categories : 0));
        // Undoing a successful import removes the categories it made. Otherwise the next case
        // would find Shelf 0 to Shelf 4 already there and need fewer new ones.
        if (run.imported)
            context->undoManager()->undo();
        settle();
    }
}

// Stopped through its progress after the first record, the import leaves the database and its undo
// history as they were: the edit before it is still the step to undo, and nothing is left to redo.
TEST_F(INCatalogCSVImporterTest, StoppedImport_LeavesTheDatabaseAsItWas)
{
    // An edit saved before the import gives the undo history one step to keep.
    saw->setPrice(Decimal(11));
    settle();
    ASSERT_TRUE(save(workbench));
    ASSERT_TRUE(context->undoManager()->canUndo());
    // Builds the mapping window directly, without the pane, so the import can be called with a
    // progress callback of the test's own.
    std::unique_ptr<VQCSVImportWindowController> window
        = INCatalogCSVImporter::makeImportWindow(*context, fixture(QStringLiteral("items.csv")));
    window->mapping().setSkipFirstRow(true);
    // The records are taken from the window with the fixture's alerts; the test stops if none can
    // be read.
    const std::optional<QList<QVariantMap>> rows = window->takeRecords(m_alerts, nullptr);
    ASSERT_TRUE(rows);
    QList<CSVCellProblem> problems;
    // The callback gets the number of records done and answers whether to go on. done < 1 is true
    // only before the first record, so the import stops once one record is through.
    const CSVRecordImport::Outcome outcome = INCatalogCSVImporter::importItemsWithCSVRows(
        *context, *rows, window->mapping(), nullptr, [](int done, int, const QString &) { return done < 1; }, &problems);
    settle();
    // Stopping counts as its own outcome and reports no cell problems.
    EXPECT_EQ(outcome, CSVRecordImport::Outcome::Stopped);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(all<MOItem>().size(), 1);
    EXPECT_EQ(saw->title(), QStringLiteral("Old saw"));
    EXPECT_EQ(saw->price(), Decimal(11));
    EXPECT_TRUE(saw->stocks().isEmpty());
    // Nothing is left unsaved: the record already handled has been taken back.
    EXPECT_FALSE(context->hasChanges());
    // The stop leaves no redo step, and forcing a redo changes nothing.
    EXPECT_FALSE(context->undoManager()->canRedo());
    context->undoManager()->redo();
    settle();
    EXPECT_EQ(all<MOItem>().size(), 1);
    // One undo brings back the price edited before the import, from 11 to 10.
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(saw->price(), Decimal(10)) << "the edit before the import is still undone by one undo";
    // That edit was the only step, because SetUp cleared the history.
    EXPECT_EQ(context->undoManager()->undoCount(), 0);
}

// With AMBREL_SCREENSHOT_DIR set: the items pane of the imported file in a 1180×760 window (its price
// rules, the mapping window over the file, an item's stock and files pages, a smart catalogue whose search
// cannot be read), saved there to be looked at.
TEST_F(INCatalogCSVImporterTest, Screenshots_ItemsPaneAndImportWindow)
{
    // An empty folder means no screenshots were asked for, and the test is skipped.
    const QString folder = WorkbenchTest::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    QMainWindow *window = workbench->window();
    // A fixed size of 1180 by 760 keeps the screenshots alike from run to run.
    window->resize(1180, 760);
    window->show();
    // The window must be exposed before grab can capture its contents.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    importThroughPane(fixture(QStringLiteral("items.csv")));
    auto *pane = showPane<INWorkbenchCatalogController>(workbench, INWorkbench::kCatalogControllerKey);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    window->grab().save(QDir(folder).filePath(QStringLiteral("ItemsPane.png")));

    // Two price rules, the first selected with a condition of two rows.
    auto *general = dynamic_cast<INItemGeneralViewController *>(pane->detailViewControllers().first());
    ASSERT_TRUE(general);
    INPriceRulesViewController *rules = general->priceRulesViewController();
    rules->addPriceRule()->setName(QStringLiteral("Dozen and more"));
    rules->addPriceRule()->setName(QStringLiteral("Trade fair"));
    // Selects the first rule's whole row, so the condition editor shows that rule.
    rules->selectionModel()->select(rules->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    PredicateEditorController &condition = rules->conditionEditor()->controller();
    // Row {0} gets operator choice 1 and the value 12; a row added under it gets choice 2 and the
    // value 100.
    condition.setRowOperatorChoice({ 0 }, 1);
    condition.setRowRightValue({ 0 }, qint64(12));
    const PredicateEditorController::RowPath below = condition.addRow({ 0 });
    condition.setRowOperatorChoice(below, 2);
    condition.setRowRightValue(below, qint64(100));
    settle();
    window->grab().save(QDir(folder).filePath(QStringLiteral("ItemsPanePriceRules.png")));

    // A separate mapping window over the same file, shown on its own for its screenshot.
    std::unique_ptr<VQCSVImportWindowController> mapping
        = INCatalogCSVImporter::makeImportWindow(*context, fixture(QStringLiteral("items.csv")));
    mapping->mapping().setSkipFirstRow(true);
    QDialog *sheet = mapping->window();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    settle();
    sheet->grab().save(QDir(folder).filePath(QStringLiteral("ItemsImportWindow.png")));
    // Hidden again, so it does not cover the main window in the later grabs.
    sheet->hide();

    // The item's stock with two bookings, its files with two attachments, and a smart catalogue whose
    // stored search cannot be read.
    const auto showPage = [&](INViewController *page) {
        QTabBar *tabs = workbench->workbenchViewController()->segmentedControl();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (tabs->tabText(tab) == page->title())
                tabs->setCurrentIndex(tab);
        }
        settle();
    };
    MOClient *supplier = WorkbenchTest::companyClient(*context, QStringLiteral("Brandt Tools Ltd"));
    // Two stock bookings, 40 and -6, for the same supplier and the saw.
    for (const int quantity : { 40, -6 }) {
        auto *stock = context->insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
        stock->setQuantity(Decimal(quantity));
        stock->setSupplier(supplier);
        stock->setItem(saw);
    }
    // Selecting the saw again makes the pane show the new bookings.
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    // The detail controller at index 1 is shown for the stock screenshot.
    showPage(pane->detailViewControllers().at(1));
    window->grab().save(QDir(folder).filePath(QStringLiteral("ItemsPaneStock.png")));
    // The last detail controller is expected to be the files page.
    auto *files = dynamic_cast<INAssetsViewController *>(pane->detailViewControllers().last());
    ASSERT_TRUE(files);
    showPage(files);
    // The source files live in a temporary folder that is removed when the test ends. The page
    // keeps its own copies.
    const QTemporaryDir source;
    for (const char *name : { "Saw datasheet.pdf", "Safety instructions.txt" }) {
        QFile file(QDir(source.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        file.close();
        Error error;
        // Each file must be added; on failure the error text is printed.
        EXPECT_FALSE(files->addFileFromURL(QUrl::fromLocalFile(file.fileName()), &error).isEmpty())
            << error.toString().toStdString();
    }
    settle();
    window->grab().save(QDir(folder).filePath(QStringLiteral("ItemsPaneFiles.png")));
    // A smart collection over items whose stored search data is not a valid archive, shown in the
    // sidebar.
    MOSmartCollection *broken = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Item"), *context);
    broken->setTitle(QStringLiteral("Dear tools"));
    broken->setShowsInSidebar(true);
    broken->setPredicateData(QByteArray("not an archive"));
    settle();
    // Selecting it in the sidebar shows how the window presents a search it cannot read.
    workbench->sidebarViewController()->selectNodeWithRepresentedObject(KeyValue::fromObject(broken));
    settle();
    window->grab().save(QDir(folder).filePath(QStringLiteral("SmartCatalogUnreadable.png")));
}

} // namespace
