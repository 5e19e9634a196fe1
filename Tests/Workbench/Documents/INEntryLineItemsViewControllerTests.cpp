#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTemplate.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Popover/VQDateButton.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Documents/INCatalogInspectorController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INLineItemFigures.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Documents/INLineItemTableView.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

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
        const QString folder = WorkbenchTest::screenshotFolder();
        if (folder.isEmpty())
            return;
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
    const int oneLine = table()->rowHeight(0);
    QTest::keyClicks(description, QStringLiteral("Three drafts"));
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("and the final files"));
    settle();
    EXPECT_GE(table()->rowHeight(0), oneLine + QFontMetrics(table()->font()).lineSpacing());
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

// A document shown reads no catalogue: the catalogue beside the lines is made the first time it opens,
// with the items as they stand then, and kept when it closes and opens again.
TEST_F(INEntryLineItemsViewControllerTest, TheCatalogue_IsMadeTheFirstTimeItOpens_AndKeptAfter)
{
    catalogItem("P-1", "Paper", 12, 7);
    settle();
    EXPECT_EQ(lines->findChild<INCatalogInspectorController *>(), nullptr);
    auto *host = lines->view()->findChild<QWidget *>(QStringLiteral("catalogInspectorHostView"));
    auto *button = lines->view()->findChild<QAbstractButton *>(QStringLiteral("catalogButton"));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(host->isVisible());
    catalogItem("T-1", "Toner", 80, 50);
    settle();

    button->click();
    settle();
    auto *catalog = lines->findChild<INCatalogInspectorController *>();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(lines->catalogInspector(), catalog);
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(catalog->view()->isVisible());
    EXPECT_TRUE(host->isAncestorOf(catalog->view()));
    QStringList numbers;
    for (const QVariant &item : catalog->itemsArrayController()->arrangedObjects())
        numbers.append(KeyValue::valueForKeyPath(item, QStringLiteral("nr")).toString());
    EXPECT_TRUE(numbers.contains(QStringLiteral("P-1"))) << numbers.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(numbers.contains(QStringLiteral("T-1"))) << numbers.join(QLatin1Char(' ')).toStdString();

    button->click();
    settle();
    EXPECT_FALSE(host->isVisible());
    button->click();
    settle();
    EXPECT_EQ(lines->findChildren<INCatalogInspectorController *>().size(), 1);
    EXPECT_TRUE(catalog->view()->isVisible());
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
    EXPECT_FALSE(completer->popup()->isVisible()) << "the catalogue is asked once typing pauses, not for every key";
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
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
// points plus 30 per field high; a date picked there is one undo step. Its fields are made as it first
// opens, not with every document's lines.
TEST_F(INEntryLineItemsViewControllerTest, LinePopover_GrowsWithTheCustomFieldsAndEditsTheLine)
{
    addNotes("A");
    EXPECT_FALSE(lines->lineItemPopoverController()->isViewLoaded());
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
    // The custom fields stand under the item line's own fields, which this note line does not show.
    auto *fieldsHost = lines->lineItemPopoverController()->view()->findChild<QWidget *>(QStringLiteral("fieldsHost"));
    ASSERT_NE(fieldsHost, nullptr);
    QLineEdit *batch = fieldsHost->findChildren<QLineEdit *>().value(0);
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
    // A row is as high as its text: one line without a description, up to two of it unselected, all of
    // it selected.
    const int line = QFontMetrics(table()->font()).lineSpacing();
    EXPECT_LT(table()->rowHeight(2), 2 * line) << "an item without a description";
    EXPECT_GE(table()->rowHeight(4), table()->rowHeight(2) + line) << "an unselected item with a description";
    EXPECT_GT(table()->rowHeight(1), table()->rowHeight(4)) << "a selected line shows its whole description";
    screenshot("InvoiceTwentyLines.png");
}

// A document of more lines than the table shows, of several heights, is drawn once with its rows laid
// out, whether its view is made for it or showed another document before.
TEST_F(INEntryLineItemsViewControllerTest, ADocumentShown_IsDrawnOnceWithItsRowsLaidOut)
{
    INEntryLineItemController controller(*context);
    for (int i = 0; i < 60; ++i) {
        MOLineItem *line = controller.insertDefaultLineItemWithType(i % 10 == 0 ? MOLineItem::kTitle : MOLineItem::kItem, i, entry);
        line->setTitle(QStringLiteral("Line %1").arg(i + 1));
        if (i % 3 == 1)
            line->setDesc(QStringLiteral("Two sessions with the owners, notes and a summary of what was agreed, "
                                         "sent within two days"));
    }
    MOEntry *empty = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    settle();
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };
    const auto drawnOnce = [&](INEntryLineItemsViewController &shown, const char *how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(shown.model()->rowCount(), 60);
        EXPECT_GT(shown.tableView()->verticalScrollBar()->maximum(), 0) << "the rows are not laid out";
        const QModelIndex description = shown.model()->index(1, INLineItemsTableModel::DescriptionColumn);
        EXPECT_GT(shown.tableView()->rowHeight(1), shown.tableView()->rowHeight(2)) << "a row's height";
        EXPECT_FALSE(shown.tableView()->visualRect(description).isEmpty());
    };

    // Shown before: an empty document.
    lines->setRepresentedObject(KeyValue::fromObject(empty));
    settle();
    PaintCount switched;
    table()->viewport()->installEventFilter(&switched);
    lines->setRepresentedObject(KeyValue::fromObject(entry));
    settle();
    table()->viewport()->removeEventFilter(&switched);
    EXPECT_EQ(switched.paints, 1);
    drawnOnce(*lines, "switched to");

    // A view made for it.
    INEntryLineItemsViewController made(workbench);
    made.setRepresentedObject(KeyValue::fromObject(entry));
    made.view()->resize(760, 520);
    PaintCount shown;
    made.tableView()->viewport()->installEventFilter(&shown);
    made.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made.view()));
    settle();
    made.tableView()->viewport()->removeEventFilter(&shown);
    EXPECT_EQ(shown.paints, 1);
    drawnOnce(made, "made for it");
}

// A figure wider than its column widens it once its row is scrolled into view, not before.
TEST_F(INEntryLineItemsViewControllerTest, AWideFigureScrolledIntoView_WidensItsColumn)
{
    INEntryLineItemController controller(*context);
    for (int i = 0; i < 80; ++i) {
        MOLineItem *line = controller.insertDefaultLineItemWithType(MOLineItem::kItem, i, entry);
        line->setTitle(QStringLiteral("Line %1").arg(i + 1));
        line->setQuantity1(Decimal(1));
        line->setPrice(i == 70 ? Decimal(qint64(98765432100), -2) : Decimal(5));
    }
    settle();
    lines->model()->reload();
    settle();
    const int price = INLineItemsTableModel::PriceColumn;
    const QModelIndex wide = lines->model()->index(70, price);
    const int needed = QFontMetrics(table()->font()).horizontalAdvance(wide.data().toString());
    ASSERT_TRUE(table()->visualRect(wide).isEmpty() || !table()->viewport()->rect().intersects(table()->visualRect(wide)));
    EXPECT_LT(table()->columnWidth(price), needed) << "widened for a row out of view";
    table()->scrollTo(wide);
    settle();
    EXPECT_GT(table()->columnWidth(price), needed);
}


// A line of the row's figures typed cell by cell: the cursor goes to the cell, the text is typed (its
// first key opens the cell's editor) and Return commits it.
class INEntryLineItemsFiguresTest : public INEntryLineItemsViewControllerTest
{
protected:
    void typeInto(int row, int column, const QString &text)
    {
        const QModelIndex cell = lines->model()->index(row, column);
        table()->setFocus();
        table()->setCurrentIndex(cell);
        ASSERT_TRUE(lines->model()->flags(cell) & Qt::ItemIsEditable) << column;
        QTest::keyClicks(table(), text.left(1));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, table()) << "no editor opened in column " << column;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    // Opens the pop-up cell's editor and chooses the entry titled `title`.
    void choose(int row, int column, const QString &title)
    {
        const QModelIndex cell = lines->model()->index(row, column);
        table()->setFocus();
        table()->setCurrentIndex(cell);
        table()->edit(cell);
        auto *popUp = qobject_cast<QComboBox *>(QApplication::focusWidget());
        ASSERT_NE(popUp, nullptr) << column;
        const int entry = popUp->findText(title);
        ASSERT_GE(entry, 0) << title.toStdString();
        popUp->setCurrentIndex(entry);
        QTest::keyClick(popUp, Qt::Key_Tab);
        settle();
    }
    QString cellText(int row, int column) const { return lines->model()->index(row, column).data().toString(); }
    MOLineItem *newItemLine()
    {
        lines->insertLineItemBySenderTag(0);
        settle();
        if (QWidget *editor = QApplication::focusWidget(); editor && editor != table())
            QTest::keyClick(editor, Qt::Key_Escape);
        settle();
        return entry->orderedLineItems().last();
    }
    // An item group taxed `rate` per cent for the document's client group.
    MOItemGroup *taxedGroup(const char *name, int rate)
    {
        if (!entry->clientGroup())
            entry->setClientGroup(MOClientGroup::insertClientGroupInManagedObjectContext(*context));
        MOTaxGroup *taxes = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
        taxes->setName(QString::fromLatin1(name));
        MOTaxRule *rule = taxes->taxRuleForClientGroup(entry->clientGroup());
        rule->setTax1Name(QStringLiteral("VAT"));
        rule->setTax1Mode(0);
        rule->setTax1Rate(Decimal(rate));
        MOItemGroup *group = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
        group->setName(QString::fromLatin1(name));
        group->setTaxGroup(taxes);
        settle();
        return group;
    }
};

// The examples of how a line computes, typed through the row: a line discount rounded by the document's
// rounding unit, and two quantities multiplied.
TEST_F(INEntryLineItemsFiguresTest, FiguresTypedInTheRow_ComputeTheLinesTotal)
{
    using Model = INLineItemsTableModel;
    MOLineItem *line = newItemLine();
    typeInto(0, Model::QuantityColumn, QStringLiteral("3"));
    typeInto(0, Model::PriceColumn, QStringLiteral("10"));
    EXPECT_EQ(line->total(), std::optional<Decimal>(Decimal(30)));
    EXPECT_TRUE(table()->isColumnHidden(Model::Quantity2Column)) << "no line uses a second quantity yet";

    struct Case
    {
        const char *rounding;
        const char *total;
        const char *shown;
    };
    MOLineItem *discounted = nullptr;
    for (const Case &example : { Case { "0.05", "90.00", "90.00" }, Case { "0.10", "90.00", "90.00" } }) {
        SCOPED_TRACE(example.rounding);
        entry->setRounding(*example.rounding ? std::optional<Decimal>(Decimal::fromString(QString::fromLatin1(example.rounding)))
                                             : std::nullopt);
        discounted = newItemLine();
        const int row = int(entry->orderedLineItems().indexOf(discounted));
        typeInto(row, Model::QuantityColumn, QStringLiteral("1"));
        typeInto(row, Model::PriceColumn, QStringLiteral("99.99"));
        typeInto(row, Model::DiscountColumn, QStringLiteral("10"));
        EXPECT_EQ(discounted->discountRate(), std::optional<Decimal>(Decimal(10)));
        EXPECT_EQ(discounted->total(), std::optional<Decimal>(Decimal::fromString(QString::fromLatin1(example.total))));
        EXPECT_EQ(cellText(row, Model::TotalColumn), QString::fromLatin1(example.shown));
        EXPECT_EQ(cellText(row, Model::DiscountColumn), QStringLiteral("10"));
    }
    typeInto(int(entry->orderedLineItems().indexOf(discounted)), Model::DiscountColumn, QStringLiteral("20"));
    EXPECT_EQ(discounted->discountRate(), std::optional<Decimal>(Decimal(20)));
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(discounted->discountRate(), std::optional<Decimal>(Decimal(10))) << "typing the discount is one undo step";

    // "Second Quantity" shows its field with the cursor in it.
    lines->toggleUsesSecondQuantity(0);
    settle();
    EXPECT_TRUE(line->usesSecondQuantity());
    EXPECT_FALSE(table()->isColumnHidden(Model::Quantity2Column));
    EXPECT_EQ(table()->currentIndex().column(), int(Model::Quantity2Column));
    QWidget *second = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit *>(second), nullptr);
    QTest::keyClicks(second, QStringLiteral("8"));
    QTest::keyClick(second, Qt::Key_Return);
    settle();
    EXPECT_EQ(line->quantity2(), std::optional<Decimal>(Decimal(8)));
    EXPECT_EQ(line->subtotal(), std::optional<Decimal>(Decimal(240)));
    EXPECT_EQ(cellText(0, Model::TotalColumn), QStringLiteral("240.00"));
    lines->toggleUsesSecondQuantity(0);
    settle();
    EXPECT_EQ(line->subtotal(), std::optional<Decimal>(Decimal(30)));
    EXPECT_TRUE(table()->isColumnHidden(Model::Quantity2Column));
}

// The units and the tax are chosen in the row: a unit counted in hours writes its quantity as time,
// and the tax of the chosen group shows in the row and in the document's totals.
TEST_F(INEntryLineItemsFiguresTest, UnitAndTaxChosenInTheRow)
{
    using Model = INLineItemsTableModel;
    MOUnit *hours = MOUnit::insertUnitWithDisplayString(QStringLiteral("hours"), *context);
    MOUnit::assignValuesForFormatterId(1, *hours);
    taxedGroup("Reduced", 7);
    taxedGroup("Standard", 19);
    MOLineItem *line = newItemLine();
    typeInto(0, Model::QuantityColumn, QStringLiteral("2.5"));
    typeInto(0, Model::PriceColumn, QStringLiteral("100"));
    choose(0, Model::UnitColumn, QStringLiteral("hours"));
    EXPECT_EQ(line->unit1(), hours);
    EXPECT_EQ(cellText(0, Model::UnitColumn), QStringLiteral("hours"));
    EXPECT_EQ(cellText(0, Model::QuantityColumn), INLineItemFigures::text(*line, INLineItemFigures::kQuantity1));
    EXPECT_EQ(cellText(0, Model::QuantityColumn), hours->formattedQuantity(Decimal::fromString(QStringLiteral("2.5"))));

    choose(0, Model::TaxColumn, QStringLiteral("Standard (19%)"));
    EXPECT_EQ(line->itemGroup()->name(), QStringLiteral("Standard"));
    EXPECT_EQ(cellText(0, Model::TaxColumn), QStringLiteral("19%"));
    EXPECT_EQ(entry->tax(), Decimal::fromString(QStringLiteral("47.50")));
    const QLabel *totals = lines->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    EXPECT_TRUE(totals->text().contains(QStringLiteral("47.50"))) << totals->text().toStdString();
    choose(0, Model::TaxColumn, QStringLiteral("Reduced (7%)"));
    EXPECT_EQ(entry->tax(), Decimal::fromString(QStringLiteral("17.50")));
}

// Letters in a price or a quantity are refused with the reason beside the cell, which is current
// again; the line keeps its value.
TEST_F(INEntryLineItemsFiguresTest, LettersInAFigure_AreRefusedInPlaceKeepingTheValue)
{
    using Model = INLineItemsTableModel;
    MOLineItem *line = newItemLine();
    typeInto(0, Model::QuantityColumn, QStringLiteral("2"));
    typeInto(0, Model::PriceColumn, QStringLiteral("5"));
    const struct
    {
        int column;
        const char *typed;
        const char *said; // part of the reason given
    } cases[] = { { Model::PriceColumn, "12a50", "price" },
                  { Model::QuantityColumn, "two", "two" },
                  { Model::DiscountColumn, "ten", "ten" },
                  { Model::DiscountColumn, "150", "0 to 100" } };
    for (const auto &bad : cases) {
        SCOPED_TRACE(bad.typed);
        typeInto(0, bad.column, QString::fromLatin1(bad.typed));
        EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(5)));
        EXPECT_EQ(line->quantity1(), std::optional<Decimal>(Decimal(2)));
        EXPECT_EQ(line->discountRate(), std::nullopt);
        const QLabel *reason = table()->viewport()->findChild<QLabel *>(QStringLiteral("refusalLabel"));
        ASSERT_NE(reason, nullptr);
        EXPECT_TRUE(reason->isVisible());
        EXPECT_TRUE(reason->text().contains(QString::fromLatin1(bad.said))) << reason->text().toStdString();
        EXPECT_EQ(table()->currentIndex(), lines->model()->index(0, bad.column));
        EXPECT_TRUE(table()->visualRect(table()->currentIndex()).bottom() < reason->geometry().bottom());
    }
    typeInto(0, Model::PriceColumn, QStringLiteral("6"));
    EXPECT_FALSE(table()->viewport()->findChild<QLabel *>(QStringLiteral("refusalLabel"))->isVisible());
}

// A figure typed over the one a cell already shows replaces it, in every figure's column, whether the
// new text is shorter, longer or the line's default; one undo gives the former value back.
TEST_F(INEntryLineItemsFiguresTest, AFigureTypedOverAnother_IsStored)
{
    using Model = INLineItemsTableModel;
    MOLineItem *line = newItemLine();
    lines->toggleUsesSecondQuantity(0);
    settle();
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != table())
        QTest::keyClick(editor, Qt::Key_Escape);
    const struct
    {
        int column;
        const char *first;
        const char *second;
        std::optional<Decimal> (MOLineItem::*value)() const;
        const char *shown; // the second value as the row shows it
    } cases[] = { { Model::QuantityColumn, "3", "1", &MOLineItem::quantity1, "1" },
                  { Model::QuantityColumn, "2", "12.5", &MOLineItem::quantity1, "12.5" },
                  { Model::Quantity2Column, "8", "4", &MOLineItem::quantity2, "4" },
                  { Model::PriceColumn, "10", "7", &MOLineItem::price, "7.00" },
                  { Model::DiscountColumn, "10", "5", &MOLineItem::discountRate, "5" } };
    for (const auto &example : cases) {
        SCOPED_TRACE(std::to_string(example.column) + ": " + example.first + " then " + example.second);
        typeInto(0, example.column, QString::fromLatin1(example.first));
        ASSERT_EQ((line->*example.value)(), std::optional<Decimal>(Decimal::fromString(QString::fromLatin1(example.first))));
        typeInto(0, example.column, QString::fromLatin1(example.second));
        EXPECT_EQ((line->*example.value)(), std::optional<Decimal>(Decimal::fromString(QString::fromLatin1(example.second))));
        EXPECT_EQ(cellText(0, example.column), QString::fromLatin1(example.shown)) << "the row shows what was stored";
        context->undoManager()->undo();
        settle();
        EXPECT_EQ((line->*example.value)(), std::optional<Decimal>(Decimal::fromString(QString::fromLatin1(example.first))))
            << "one undo takes the typing back";
    }
}

// Tab out of the last cell of the last line adds a line with the cursor in its title, every time; the
// lines are typed one after the other by keyboard alone.
TEST_F(INEntryLineItemsFiguresTest, TabOutOfTheLastCell_AddsALineAndTypesItsTitle)
{
    lines->insertLineItemBySenderTag(0);
    settle();
    for (int typed = 1; typed <= 10; ++typed) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(entry->lineItems().size(), typed);
        ASSERT_EQ(table()->currentIndex(), lines->model()->index(typed - 1, INLineItemsTableModel::TitleColumn));
        typeAndTab(QStringLiteral("Line %1").arg(typed)); // title
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // description
        settle();
        typeAndTab(QStringLiteral("1")); // quantity
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // unit
        settle();
        typeAndTab(QString::number(typed * 10)); // price
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // discount
        settle();
        ASSERT_EQ(table()->currentIndex().column(), int(INLineItemsTableModel::TaxColumn));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // out of the tax, the last cell
        settle();
    }
    const QList<MOLineItem *> typedLines = entry->orderedLineItems();
    ASSERT_EQ(typedLines.size(), 11);
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(typedLines.at(index)->title(), QStringLiteral("Line %1").arg(index + 1));
        EXPECT_EQ(typedLines.at(index)->price(), std::optional<Decimal>(Decimal((index + 1) * 10)));
    }
    EXPECT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
}

// Ctrl+End while a cell of the first line is typed in selects the last line, so Ctrl+Return appends a
// line at the end.
TEST_F(INEntryLineItemsFiguresTest, CtrlEndThenCtrlReturn_AppendsAtTheEnd)
{
    addNotes("ABC");
    const QModelIndex first = lines->model()->index(0, INLineItemsTableModel::TitleColumn);
    table()->setFocus();
    table()->setCurrentIndex(first);
    table()->edit(first);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit *>(editor), nullptr);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(2, {}));
    EXPECT_FALSE(table()->selectionModel()->isRowSelected(0, {}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    ASSERT_EQ(entry->lineItems().size(), 4);
    EXPECT_EQ(entry->orderedLineItems().last()->type(), MOLineItem::kItem);
    typeAndTab(QStringLiteral("D"));
    EXPECT_EQ(titles(), QStringLiteral("ABCD"));
}

// Clipboard data whose owner serves one request and then goes away, as a program that gives the
// clipboard once and quits does: the desktop's clipboard deletes the data once it is asked for.
class ServedOnceMimeData : public QMimeData
{
public:
    explicit ServedOnceMimeData(QString text)
        : m_text(std::move(text))
    { }
    QStringList formats() const override { return { QStringLiteral("text/plain") }; }
    bool hasFormat(const QString &format) const override { return format == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        const QVariant served = format == QStringLiteral("text/plain") ? QVariant(m_text) : QVariant();
        const QString text = m_text;
        // The owner has gone: the clipboard replaces, and deletes, this data.
        QGuiApplication::clipboard()->setText(QString());
        return format == QStringLiteral("text/plain") ? QVariant(text) : served;
    }

private:
    QString m_text;
};

// Pasting into a line's description when the clipboard's owner serves the paste only once: the text is
// pasted, as plain text, and nothing reads the data after it went away.
TEST_F(INEntryLineItemsFiguresTest, PasteIntoADescriptionServedOnce_PastesThePlainText)
{
    newItemLine();
    const QModelIndex description = lines->model()->index(0, INLineItemsTableModel::DescriptionColumn);
    for (const char *pasted : { "Three drafts and the final files", "<b>Second</b> paste" }) {
        SCOPED_TRACE(pasted);
        table()->setFocus();
        table()->setCurrentIndex(description);
        table()->edit(description);
        auto *editor = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QGuiApplication::clipboard()->setMimeData(new ServedOnceMimeData(QString::fromLatin1(pasted)));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(editor->toPlainText(), QString::fromLatin1(pasted));
        QTest::keyClick(editor, Qt::Key_Tab);
        settle();
        EXPECT_EQ(entry->orderedLineItems().first()->desc(), QString::fromLatin1(pasted));
    }
}

// The details popover of an item line offers its figures, units, tax and description, edited there as
// in the row; letters in a figure are refused in the popover.
TEST_F(INEntryLineItemsFiguresTest, ItemPopover_EditsTheFiguresOfTheLine)
{
    MOItemGroup *standard = taxedGroup("Standard", 19);
    MOLineItem *line = newItemLine();
    lines->showLineItemPopover(0);
    ASSERT_TRUE(lines->lineItemPopover()->isShown());
    QWidget *popover = lines->lineItemPopoverController()->view();
    // Every field whole inside the popover, and no empty band below the last (the reason's line).
    int lowest = 0;
    for (QWidget *child : popover->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(popover))
            continue;
        const QRect shown(child->mapTo(popover, QPoint(0, 0)), child->size());
        EXPECT_LE(shown.bottom(), popover->height()) << child->objectName().toStdString() << " is cut";
        lowest = std::max(lowest, shown.bottom());
    }
    EXPECT_GE(lowest, popover->height() - 24) << "empty below the fields";
    EXPECT_EQ(popover->findChild<QWidget *>(QStringLiteral("dateButton"))->accessibleName(), QStringLiteral("Date of service"));
    const auto type = [popover](const char *name, const QString &text) {
        auto *field = popover->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    };
    type("quantityField1", QStringLiteral("3"));
    type("priceField", QStringLiteral("10"));
    popover->findChild<QCheckBox *>(QStringLiteral("secondQuantityCheckBox"))->click();
    settle();
    type("quantityField2", QStringLiteral("8"));
    type("discountField", QStringLiteral("25"));
    auto *tax = popover->findChild<QComboBox *>(QStringLiteral("taxPopUp"));
    tax->setCurrentIndex(tax->findText(QStringLiteral("Standard (19%)")));
    emit tax->activated(tax->currentIndex());
    settle();
    EXPECT_EQ(line->subtotal(), std::optional<Decimal>(Decimal(240)));
    EXPECT_EQ(line->total(), std::optional<Decimal>(Decimal(180)));
    EXPECT_EQ(line->itemGroup(), standard);
    EXPECT_EQ(popover->findChild<QLineEdit *>(QStringLiteral("quantityField3"))->text(), QStringLiteral("24"));

    type("priceField", QStringLiteral("ten"));
    EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(10)));
    EXPECT_TRUE(popover->findChild<QLabel *>(QStringLiteral("refusalLabel"))->text().contains(QStringLiteral("price")));
    EXPECT_EQ(popover->findChild<QLineEdit *>(QStringLiteral("priceField"))->text(),
              INLineItemFigures::text(*line, INLineItemFigures::kPrice));
    lines->lineItemPopover()->performClose();
}

// Each edit made in the line popover is one undo step, a choice in a pop-up as much as a typed figure:
// one undo gives the line back as it was before that edit, and redo makes the edit again.
TEST_F(INEntryLineItemsFiguresTest, EachEditInThePopover_IsOneUndoStep)
{
    MOItemGroup *standard = taxedGroup("Standard", 19);
    MOUnit *hours = MOUnit::insertUnitWithDisplayString(QStringLiteral("hours"), *context);
    settle();
    MOLineItem *line = newItemLine();
    lines->showLineItemPopover(0);
    ASSERT_TRUE(lines->lineItemPopover()->isShown());
    QWidget *popover = lines->lineItemPopoverController()->view();
    const auto type = [popover](const char *name, const char *text) {
        auto *field = popover->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    };
    const auto choose = [popover](const char *name, const QString &title) {
        auto *popUp = popover->findChild<QComboBox *>(QString::fromLatin1(name));
        ASSERT_NE(popUp, nullptr) << name;
        popUp->setFocus();
        const int index = popUp->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
        settle();
    };
    const auto state = [line] {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(INLineItemFigures::text(*line, INLineItemFigures::kQuantity1),
                 INLineItemFigures::text(*line, INLineItemFigures::kPrice),
                 line->itemGroup() ? line->itemGroup()->name() : QString(),
                 line->unit1() ? line->unit1()->displayString() : QString());
    };
    const std::pair<const char *, std::function<void()>> edits[] = {
        { "quantity", [&] { type("quantityField1", "3"); } },
        { "price", [&] { type("priceField", "10"); } },
        { "tax", [&] { choose("taxPopUp", QStringLiteral("Standard (19%)")); } },
        { "unit", [&] { choose("unitPopUp1", QStringLiteral("hours")); } },
        { "price again", [&] { type("priceField", "12"); } },
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        const QString before = state();
        edit();
        const QString after = state();
        ASSERT_NE(after, before) << "the edit changed nothing";
        context->undoManager()->undo();
        settle();
        EXPECT_EQ(state(), before) << "one undo";
        context->undoManager()->redo();
        settle();
        EXPECT_EQ(state(), after) << "redo";
    }
    EXPECT_EQ(line->itemGroup(), standard);
    EXPECT_EQ(line->unit1(), hours);
    lines->lineItemPopover()->performClose();
}

} // namespace
