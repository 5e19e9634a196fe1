#include "Workbench/Catalog/PanesWindowFixture.h"
#include "Workbench/Import/CSVImportTestSupport.h"

#include "Additions/ContextAdditions.h"
#include "Interchange/CSV/CSVImportMapping.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Undo/UndoManager.h"
#include "TestData.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Import/INLineItemCSVImportController.h"
#include "Workbench/Import/VQCSVImportWindowController.h"

#include <QUrl>

namespace {

using namespace WorkbenchWindowTest;

class INLineItemCSVImportControllerTest : public PanesWindowFixture
{
protected:
    void SetUp() override
    {
        workbench = openNew();
        ASSERT_TRUE(workbench);
        context = workbench->managedObjectContext();
        goods = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
        goods->setName(QStringLiteral("Goods"));
        CSVImportTest::addCustomFields(*context, QStringLiteral("LineItem"), { QStringLiteral("Note") });
        saw = INItemController(*context).createDefaultItem(NumberTearing::None);
        saw->setNr(QStringLiteral("A-1"));
        saw->setTitle(QStringLiteral("Saw"));
        saw->setDesc(QStringLiteral("A sharp saw"));
        saw->setPrice(Decimal(10));
        invoice = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        ASSERT_TRUE(invoice);
        // Kept while the test runs: a save lets the context release objects no one holds.
        holds = { ManagedObjectHold(goods), ManagedObjectHold(saw), ManagedObjectHold(invoice) };
        ASSERT_TRUE(save(workbench));
        context->undoManager()->removeAllActions();
    }

    static QString fixture(const char *name)
    {
        return testDataPath(QStringLiteral("Workbench/Catalog/data/") + QString::fromLatin1(name));
    }

    // The lines pane of the documents pane, showing the document.
    INEntryLineItemsViewController *showLines(MOEntry *document)
    {
        auto *documents = showPane<INWorkbenchEntryController>(workbench, INWorkbench::kEntryControllerKey);
        if (!documents)
            return nullptr;
        documents->selectObject(KeyValue::fromObject(document));
        settle();
        return documents->linesController();
    }

    // "Import Lines from CSV..." of the document's lines pane on the file; the "Note" column (custom
    // fields start without one) is assigned, and the mapping sheet ended with Import.
    void importThroughLinesPane(MOEntry *document, const char *file)
    {
        INEntryLineItemsViewController *lines = showLines(document);
        ASSERT_TRUE(lines);
        CSVImportTest::importThroughSheet(
            m_fileDialogs, m_sheets, fixture(file), [lines] { lines->importLineItemsFromCSVFile(); },
            [lines] { return lines->csvImportController()->importWindowController(); },
            [](CSVImportMapping &mapping) {
                if (mapping.fieldIndexByDisplayName(QStringLiteral("Note")) >= 0)
                    mapping.assignColumn(8, QStringLiteral("Note"));
            });
    }

    INWorkbench *workbench = nullptr;
    QList<ManagedObjectHold> holds;
    ManagedObjectContext *context = nullptr;
    MOItemGroup *goods = nullptr;
    MOItem *saw = nullptr;
    MOEntry *invoice = nullptr;
};

// A known item number starts the line from the item, the record's columns then win; an unknown one
// makes a line and a catalogue item in the category named after the document's number (reused by the
// next import); no number makes a line only. The three unit columns each set their unit; an empty
// item-group cell leaves the default group. One undo takes it all back.
TEST_F(INLineItemCSVImportControllerTest, Import_AppendsLinesFromItemsAndValues_AsOneUndoStep)
{
    const qsizetype linesBefore = invoice->lineItems().size();
    const qsizetype itemsBefore = ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Item")).size();
    importThroughLinesPane(invoice, "lines.csv");
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << WorkbenchTest::alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    const QList<MOLineItem *> lines = invoice->orderedLineItems();
    ASSERT_EQ(lines.size(), linesBefore + 3);
    MOLineItem *fromSaw = lines.at(linesBefore);
    EXPECT_EQ(fromSaw->item(), saw);
    EXPECT_EQ(fromSaw->title(), QStringLiteral("Saw for the shed"));
    EXPECT_EQ(fromSaw->desc(), QStringLiteral("A sharp saw")) << "from the item";
    EXPECT_EQ(fromSaw->quantity1(), Decimal(3));
    EXPECT_EQ(fromSaw->price(), Decimal(9));
    EXPECT_EQ(fromSaw->itemGroup(), saw->itemGroup()) << "an empty cell leaves the item's group";

    MOLineItem *glue = lines.at(linesBefore + 1);
    EXPECT_EQ(glue->itemNr(), QStringLiteral("N-9"));
    EXPECT_EQ(glue->itemGroup(), goods);
    ASSERT_TRUE(glue->unit1() && glue->unit2() && glue->unit3());
    EXPECT_EQ(glue->unit1()->displayString(), QStringLiteral("Tube"));
    EXPECT_EQ(glue->unit2()->displayString(), QStringLiteral("Box"));
    EXPECT_EQ(glue->unit3()->displayString(), QStringLiteral("Pallet"));
    EXPECT_EQ(glue->valueForAttributeName(QStringLiteral("Note")).toString(), QStringLiteral("green"));
    ASSERT_TRUE(glue->item()) << "a new item number makes a catalogue item";
    EXPECT_EQ(glue->item()->nr(), QStringLiteral("N-9"));
    EXPECT_EQ(glue->item()->title(), QStringLiteral("Glue"));
    EXPECT_EQ(glue->item()->price(), Decimal::fromString(QStringLiteral("4.2")));
    ASSERT_TRUE(glue->item()->category());
    EXPECT_EQ(glue->item()->category()->title(), invoice->nr().isEmpty() ? QStringLiteral("Imported") : invoice->nr());
    MOCategory *destination = glue->item()->category();

    MOLineItem *delivery = lines.at(linesBefore + 2);
    EXPECT_EQ(delivery->title(), QStringLiteral("Delivery"));
    EXPECT_EQ(delivery->item(), nullptr);
    EXPECT_EQ(delivery->itemGroup(), MOItemGroup::defaultItemGroupInManagedObjectContext(*context));
    EXPECT_EQ(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Item")).size(), itemsBefore + 1);

    // A second import into the document puts its new item into the same category.
    importThroughLinesPane(invoice, "lines-more.csv");
    ASSERT_EQ(invoice->lineItems().size(), linesBefore + 4);
    MOLineItem *tape = invoice->orderedLineItems().last();
    ASSERT_TRUE(tape->item());
    EXPECT_EQ(tape->item()->category(), destination);

    context->undoManager()->undo();
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(invoice->lineItems().size(), linesBefore);
    EXPECT_EQ(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Item")).size(), itemsBefore);
}

// A bad cell (an item group that does not exist, a quantity that is no number) is named with its record,
// column and field, and no line of the file is added; a locked document takes no import at all.
TEST_F(INLineItemCSVImportControllerTest, BadCellOrLockedDocument_ImportsNothing)
{
    const struct
    {
        const char *file;
        const char *said;
    } cases[] = {
        { "lines-bad-group.csv", "Record 2, column 3 (Item Group): “Goodz” is not an item group." },
        { "lines-bad-quantity.csv", "Record 2, column 3 (Quantity): “three” is not a number." },
    };
    const qsizetype linesBefore = invoice->lineItems().size();
    for (const auto &bad : cases) {
        SCOPED_TRACE(bad.file);
        m_alerts.alerts.clear();
        m_fileDialogs.openOptions.clear();
        importThroughLinesPane(invoice, bad.file);
        EXPECT_EQ(m_fileDialogs.openOptions.size(), 1);
        const QStringList said = WorkbenchTest::alertTexts(m_alerts);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(QString::fromUtf8(bad.said))) << said.first().toStdString();
        EXPECT_EQ(invoice->lineItems().size(), linesBefore);
        EXPECT_FALSE(ContextAdditions::lastObjectWithValue<MOItem>(*context, QStringLiteral("nr"), QStringLiteral("N-9")))
            << "the first record's item is taken back too";
    }

    m_alerts.alerts.clear();
    m_fileDialogs.openOptions.clear();
    MOEntry *sent = makeEntry(workbench, QStringLiteral("R-1"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    ASSERT_TRUE(sent->isLocked());
    const qsizetype sentBefore = sent->lineItems().size();
    INEntryLineItemsViewController *lines = showLines(sent);
    ASSERT_TRUE(lines);
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(fixture("lines.csv")) };
    lines->importLineItemsFromCSVFile();
    settle();
    const QStringList said = WorkbenchTest::alertTexts(m_alerts);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(QStringLiteral("locked"))) << said.first().toStdString();
    EXPECT_TRUE(m_fileDialogs.openOptions.isEmpty()) << "no panel for a locked document";
    EXPECT_EQ(sent->lineItems().size(), sentBefore);
}

} // namespace
