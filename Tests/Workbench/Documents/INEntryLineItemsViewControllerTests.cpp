#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTemplate.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Popover/VQDateButton.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Documents/INCatalogInspectorController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Documents/INLineItemTableView.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WorkbenchWindowTest;

class INEntryLineItemsViewControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        entry = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        ASSERT_NE(entry, nullptr);
        settle();
        lines = std::make_unique<INEntryLineItemsViewController>(workbench);
        lines->setRepresentedObject(KeyValue::fromObject(entry));
        lines->view()->resize(760, 520);
        lines->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lines->view()));
    }
    void TearDown() override
    {
        lines.reset();
        settle();
    }

    QTableView *table() const { return lines->tableView(); }
    // Lines titled by the letters, as notes (no amounts), shown in the table.
    void addNotes(const char *letters)
    {
        INEntryLineItemController controller(*context);
        for (const char *letter = letters; *letter; ++letter)
            controller.insertDefaultLineItemWithType(MOLineItem::kNote, 999, entry)->setTitle(QString(QLatin1Char(*letter)));
        settle();
        lines->model()->reload();
    }
    QString titles() const
    {
        QString text;
        for (const MOLineItem *line : entry->orderedLineItems())
            text += line->title();
        return text;
    }
    // Drops the data on the table's viewport at the point, as a drag from elsewhere or from the table
    // itself ends there: enter, move, drop. Whether the view accepted it.
    bool drop(const QMimeData &data, QPoint point, Qt::DropAction action)
    {
        QWidget *viewport = table()->viewport();
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent dropEvent(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
        dropEvent.setDropAction(action);
        QApplication::sendEvent(viewport, &dropEvent);
        settle();
        return true;
    }
    bool cellEditorIsOpen() const
    {
        const QList<QLineEdit *> editors = table()->viewport()->findChildren<QLineEdit *>();
        return std::any_of(editors.begin(), editors.end(), [](const QLineEdit *editor) { return editor->isVisible(); });
    }
    // A point just inside the top edge of the row: a drop there lands above it.
    QPoint aboveRow(int row) const { return QPoint(20, table()->rowViewportPosition(row) + 2); }
    MOItem *catalogItem(const char *nr, const char *title, int price, int costPrice)
    {
        auto *item = context->insertNewObject<MOItem>(QString::fromLatin1(MOItem::kEntityName));
        item->setNr(QString::fromLatin1(nr));
        item->setTitle(QString::fromLatin1(title));
        item->setPrice(Decimal(price));
        item->setCostPrice(Decimal(costPrice));
        return item;
    }
    // Types the text where the focus is (its first key opens the cell's editor when none is open) and
    // leaves the cell with Tab.
    void typeAndTab(const QString &text)
    {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), text.left(1));
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
    }
    // Saves a picture of the view when screenshots are asked for (AMBREL_SCREENSHOT_DIR).
    void screenshot(const char *name) const
    {
        const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        lines->view()->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOEntry *entry = nullptr;
    std::unique_ptr<INEntryLineItemsViewController> lines;
};

// A user adds a line with the button, types its title and a description of two lines, Tabs to the
// quantity and on to the price (past the unit, which is not typed), and the totals follow; undo takes
// the price back.
TEST_F(INEntryLineItemsViewControllerTest, TypeALine_TabThroughItsCellsAndUndo)
{
    QToolButton *add = lines->view()->findChild<QToolButton *>(QStringLiteral("addButton"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(8, add->height() / 2));
    settle();
    ASSERT_EQ(entry->lineItems().size(), 1);
    typeAndTab(QStringLiteral("Logo design"));
    // The description, over two lines: Return breaks the line, and the row grows as it is typed.
    QWidget *description = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QPlainTextEdit *>(description), nullptr);
    QTest::keyClicks(description, QStringLiteral("Three drafts"));
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("and the final files"));
    settle();
    EXPECT_GT(table()->rowHeight(0), INEntryLineItemsEditor::kRowHeight);
    QTest::keyClick(description, Qt::Key_Tab);
    settle();
    typeAndTab(QStringLiteral("3"));
    EXPECT_EQ(table()->currentIndex().column(), int(INLineItemsTableModel::UnitColumn));
    QTest::keyClick(table(), Qt::Key_Tab);
    typeAndTab(QStringLiteral("120"));

    MOLineItem *line = entry->orderedLineItems().first();
    EXPECT_EQ(line->title(), QStringLiteral("Logo design"));
    EXPECT_EQ(line->desc(), QStringLiteral("Three drafts\nand the final files"));
    EXPECT_EQ(line->quantity1(), std::optional<Decimal>(Decimal(3)));
    EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(120)));
    const QLabel *totals = lines->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    EXPECT_TRUE(totals->text().contains(QStringLiteral("360"))) << totals->text().toStdString();

    context->undoManager()->undo();
    settle();
    EXPECT_EQ(line->price(), std::nullopt);
    EXPECT_TRUE(totals->text().contains(QStringLiteral("0.00"))) << totals->text().toStdString();
}

TEST_F(INEntryLineItemsViewControllerTest, KeyboardMoveAndLockedDocument)
{
    INEntryLineItemController controller(*context);
    for (const char *title : { "First", "Second" })
        controller.insertDefaultLineItemWithType(MOLineItem::kNote, 9, entry)->setTitle(QString::fromLatin1(title));
    settle();
    lines->model()->reload();
    table()->setFocus();
    table()->selectRow(0);
    QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_EQ(entry->orderedLineItems().first()->title(), QStringLiteral("Second"));

    entry->setSentDate(QDateTime::currentDateTime());
    settle();
    lines->setRepresentedObject(KeyValue::fromObject(entry));
    EXPECT_FALSE(lines->view()->findChild<QToolButton *>(QStringLiteral("addButton"))->isEnabled());
    EXPECT_FALSE(lines->model()->flags(lines->model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(entry->orderedLineItems().first()->title(), QStringLiteral("Second"));
}

// The user selects lines 5 and 2 and drags them above the first line: they stand at the top in their
// order, stay selected, and one undo puts them back. A drag onto the middle of a row lands beside it.
TEST_F(INEntryLineItemsViewControllerTest, DragSelectedLines_MovesThemTogetherAsOneStep)
{
    addNotes("ABCDEF");
    std::unique_ptr<QMimeData> data(lines->model()->mimeData({ lines->model()->index(5, 0), lines->model()->index(2, 0) }));
    ASSERT_EQ(data->urls().size(), 2);
    ASSERT_TRUE(drop(*data, aboveRow(0), Qt::MoveAction));
    EXPECT_EQ(titles(), QStringLiteral("CFABDE"));
    QList<int> selected;
    for (const QModelIndex &index : table()->selectionModel()->selectedRows())
        selected.append(index.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int> { 0, 1 }));
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(titles(), QStringLiteral("ABCDEF"));

    // Below the last row (the empty part of the table) appends.
    lines->view()->resize(760, 640);
    settle();
    const int pastLastRow = static_cast<INLineItemTableView *>(table())->yPositionPastLastRow();
    ASSERT_LT(pastLastRow + 8, table()->viewport()->height());
    data.reset(lines->model()->mimeData({ lines->model()->index(0, 0) }));
    ASSERT_TRUE(drop(*data, QPoint(20, pastLastRow + 6), Qt::MoveAction));
    EXPECT_EQ(titles(), QStringLiteral("BCDEFA"));
}

// Catalogue items dragged in from the inspector become lines where they land, at the cost price while
// its switch is on; a locked document takes no drop at all.
TEST_F(INEntryLineItemsViewControllerTest, DragFromTheCatalogue_AddsItemLinesWhereTheyLand)
{
    addNotes("AB");
    MOItem *paper = catalogItem("P-1", "Paper", 12, 7);
    settle();
    QMimeData data;
    MOBase::writeToPasteboard({ paper }, data);
    for (const bool costPrices : { false, true }) {
        INCatalogInspectorController::setUsesCostPrices(costPrices);
        ASSERT_TRUE(drop(data, aboveRow(1), Qt::CopyAction)) << costPrices;
        const MOLineItem *line = entry->orderedLineItems().at(1);
        EXPECT_EQ(line->item(), paper);
        EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(costPrices ? 7 : 12)));
    }
    INCatalogInspectorController::setUsesCostPrices(false);
    EXPECT_EQ(titles(), QStringLiteral("APaperPaperB"));

    entry->setSentDate(QDateTime::currentDateTime());
    settle();
    lines->setRepresentedObject(KeyValue::fromObject(entry));
    EXPECT_FALSE(drop(data, aboveRow(1), Qt::CopyAction));
    EXPECT_EQ(entry->lineItems().size(), 4);
}

// The user adds a line, types the start of a catalogue number, picks the item from the list that
// appears and goes on typing its quantity: the line is the item's, priced from the catalogue.
TEST_F(INEntryLineItemsViewControllerTest, TypeACatalogueNumber_AddsTheItemAndGoesOnToItsQuantity)
{
    catalogItem("P-1", "Paper A4", 12, 7);
    catalogItem("T-1", "Toner", 80, 50);
    settle();
    lines->insertLineItemBySenderTag(0);
    settle();
    QWidget *field = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit *>(field), nullptr);
    QTest::keyClicks(field, QStringLiteral("t-"));
    QCompleter *completer = field->findChild<QCompleter *>();
    ASSERT_NE(completer, nullptr);
    ASSERT_TRUE(completer->popup()->isVisible());
    ASSERT_EQ(completer->completionModel()->rowCount(), 1);
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    settle();
    ASSERT_EQ(entry->lineItems().size(), 1);
    MOLineItem *line = entry->orderedLineItems().first();
    EXPECT_EQ(line->title(), QStringLiteral("Toner"));
    EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(80)));
    EXPECT_EQ(table()->currentIndex().column(), int(INLineItemsTableModel::QuantityColumn));
    typeAndTab(QStringLiteral("3"));
    EXPECT_EQ(line->quantity1(), std::optional<Decimal>(Decimal(3)));
}

// A click on an unselected line's cell selects the line and starts typing in that cell; with Ctrl held
// it only extends the selection.
TEST_F(INEntryLineItemsViewControllerTest, OneClick_SelectsTheLineAndEditsTheClickedCell)
{
    addNotes("AB");
    const QRect cell = table()->visualRect(lines->model()->index(1, INLineItemsTableModel::TitleColumn));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    EXPECT_FALSE(cellEditorIsOpen());
    table()->clearSelection();
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(cellEditorIsOpen());
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(1, {}));
}

// The details popover of a line shows its date of service and one row per custom field of lines, 136
// points plus 30 per field high; a date picked there is one undo step.
TEST_F(INEntryLineItemsViewControllerTest, LinePopover_GrowsWithTheCustomFieldsAndEditsTheLine)
{
    addNotes("A");
    lines->showLineItemPopover(0);
    ASSERT_TRUE(lines->lineItemPopover()->isShown());
    EXPECT_EQ(lines->lineItemPopoverController()->view()->height(), 136);
    lines->lineItemPopover()->performClose();

    for (const char *name : { "Batch", "Site" }) {
        auto *field = context->insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
        field->setContext(QStringLiteral("LineItem"));
        field->setName(QString::fromLatin1(name));
        field->setVisible(true);
    }
    settle();
    lines->showLineItemPopover(0);
    EXPECT_EQ(lines->lineItemPopoverController()->view()->height(), 136 + 2 * 30);
    auto *date = lines->lineItemPopoverController()->view()->findChild<VQDateButton *>(QStringLiteral("dateButton"));
    ASSERT_NE(date, nullptr);
    const QDateTime day(QDate(2024, 5, 6), QTime(0, 0));
    date->setDate(day);
    settle();
    QLineEdit *batch = lines->lineItemPopoverController()->view()->findChildren<QLineEdit *>().value(0);
    ASSERT_NE(batch, nullptr);
    batch->setFocus();
    QTest::keyClicks(batch, QStringLiteral("L-77"));
    QTest::keyClick(batch, Qt::Key_Return);
    settle();
    MOLineItem *line = entry->orderedLineItems().first();
    EXPECT_EQ(line->actionDate(), day);
    EXPECT_EQ(line->valueForAttributeName(QStringLiteral("Batch")).toString(), QStringLiteral("L-77"));
    context->undoManager()->undo();
    settle();
    EXPECT_TRUE(line->valueForAttributeName(QStringLiteral("Batch")).toString().isEmpty());
    EXPECT_EQ(line->actionDate(), day);
    lines->lineItemPopover()->performClose();
}

// Ctrl+D duplicates the selected lines below them and selects the copies; the context menu's "Save as
// Template…" asks for a name in a sheet and saves the two selected lines as a template of that name.
TEST_F(INEntryLineItemsViewControllerTest, DuplicateAndSaveAsTemplate_FromTheTable)
{
    addNotes("ABC");
    table()->setFocus();
    table()->selectionModel()->select(QItemSelection(lines->model()->index(0, 0), lines->model()->index(1, 0)),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(table(), Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(titles(), QStringLiteral("ABABC"));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(2, {}));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(3, {}));

    lines->saveAsTemplate();
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_NE(sheet, nullptr);
    auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Two notes"));
    QTest::mouseClick(sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);
    settle();
    const QList<ManagedObject *> templates = context->executeFetchRequest(FetchRequest(QStringLiteral("Template")));
    ASSERT_EQ(templates.size(), 1);
    auto *saved = static_cast<MOTemplate *>(templates.first());
    EXPECT_EQ(saved->name(), QStringLiteral("Two notes"));
    EXPECT_EQ(saved->orderedLineItems().size(), 2);
}

// Twenty lines of several types, for a look at the editor.
TEST_F(INEntryLineItemsViewControllerTest, InvoiceOfTwentyLines_Screenshot)
{
    INEntryLineItemController controller(*context);
    const QStringList services { QStringLiteral("Discovery workshop"), QStringLiteral("Wireframes"),
                                 QStringLiteral("Visual design"), QStringLiteral("Prototype"),
                                 QStringLiteral("Usability test") };
    for (int i = 0; i < 20; ++i) {
        const QString type = i % 7 == 0 ? MOLineItem::kTitle : i == 19 ? MOLineItem::kSubtotal : MOLineItem::kItem;
        MOLineItem *line = controller.insertDefaultLineItemWithType(type, i, entry);
        line->setTitle(type == MOLineItem::kTitle ? QStringLiteral("Phase %1").arg(i / 7 + 1)
                                                  : services.at(i % services.size()));
        if (type == MOLineItem::kItem) {
            line->setQuantity1(Decimal(1 + i % 4));
            line->setPrice(Decimal(qint64(8000 + 1250 * i), -2));
            if (i % 3 == 1)
                line->setDesc(QStringLiteral("Two sessions with the owners, notes and a summary of what was agreed, "
                                             "sent within two days"));
        }
    }
    settle();
    lines->model()->reload();
    EXPECT_EQ(lines->model()->rowCount(), 20);
    table()->selectRow(1);
    settle();
    EXPECT_GT(table()->rowHeight(1), INEntryLineItemsEditor::kRowHeight) << "a selected line shows its whole description";
    EXPECT_EQ(table()->rowHeight(4), INEntryLineItemsEditor::kRowHeight);
    screenshot("InvoiceTwentyLines.png");
}

} // namespace
