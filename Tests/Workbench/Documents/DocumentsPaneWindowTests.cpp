// The documents pane in its workbench window at the size the application opens with (1180 × 760): the
// lines of an invoice readable whole, its column widths kept per database, the list walked by keyboard,
// and a row's commands shown under the mouse. Run with QT_SCALE_FACTOR set (1.5, 2) for the larger
// scales, and with AMBREL_SCREENSHOT_DIR for pictures.
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Popover/VQDateButton.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Content/BackgroundFilterFetch.h"
#include "Workbench/Content/INMouseOverTableCellView.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QSplitterHandle>
#include <QHeaderView>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtMath>

#include <functional>

namespace {

using namespace WorkbenchWindowTest;

class DocumentsPaneWindowTest : public WorkbenchWindowFixture
{
protected:
    // The pane and its "New Document" command, as the application registers them.
    void SetUp() override
    {
        INWorkbenchEntryController::registerController();
        INMakeDocumentAction::registerAction();
    }
    void TearDown() override
    {
        settle();
        INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeDocumentAction"));
    }

    // An invoice of twenty lines: titles, items with descriptions, discounts, two tax rates, hours times
    // days, a subtotal.
    static MOEntry *longInvoice(ManagedObjectContext &context, const char *subject)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setSubject(QString::fromLatin1(subject));
        const QList<MOItemGroup *> groups = taxedItemGroups(context, entry);
        MOUnit *hours = MOUnit::insertUnitWithDisplayString(QStringLiteral("h"), context);
        MOUnit *days = MOUnit::insertUnitWithDisplayString(QStringLiteral("days"), context);
        INEntryLineItemController controller(context);
        const QStringList services { QStringLiteral("Discovery workshop"), QStringLiteral("Wireframes"),
                                     QStringLiteral("Visual design"), QStringLiteral("Style guide (printed)"),
                                     QStringLiteral("Usability test") };
        for (int i = 0; i < 20; ++i) {
            const QString type = i % 7 == 0 ? MOLineItem::kTitle : i == 19 ? MOLineItem::kSubtotal : MOLineItem::kItem;
            MOLineItem *line = controller.insertDefaultLineItemWithType(type, i, entry);
            line->setTitle(type == MOLineItem::kTitle ? QStringLiteral("Phase %1").arg(i / 7 + 1)
                                                      : services.at(i % services.size()));
            if (type != MOLineItem::kItem)
                continue;
            line->setQuantity1(Decimal(1 + i % 4));
            line->setPrice(Decimal(qint64(8000 + 12550 * i), -2));
            line->setItemGroup(groups.at(i % 5 == 3 ? 1 : 0));
            if (i % 3 == 0)
                line->setDiscountRate(Decimal(5 * (i % 4 + 1)));
            if (i % 4 == 2) {
                line->setUsesSecondQuantity(true);
                line->setUnit1(days);
                line->setQuantity2(Decimal(8));
                line->setUnit2(hours);
            }
            if (i % 3 == 1)
                line->setDesc(QStringLiteral("Two sessions with the owners, notes and a summary of what was agreed, "
                                             "sent within two days"));
        }
        return entry;
    }
    // The item groups "Services" (19 % VAT) and "Books" (7 %), taxed so for the document's clients.
    static QList<MOItemGroup *> taxedItemGroups(ManagedObjectContext &context, MOEntry *entry)
    {
        entry->setClientGroup(MOClientGroup::insertClientGroupInManagedObjectContext(context));
        QList<MOItemGroup *> groups;
        for (const auto &[name, rate] : { std::pair { "Services", 19 }, std::pair { "Books", 7 } }) {
            MOTaxGroup *taxes = MOTaxGroup::insertTaxGroupInManagedObjectContext(context);
            taxes->setName(QString::fromLatin1(name));
            MOTaxRule *rule = taxes->taxRuleForClientGroup(entry->clientGroup());
            rule->setTax1Name(QStringLiteral("VAT"));
            rule->setTax1Mode(0);
            rule->setTax1Rate(Decimal(rate));
            MOItemGroup *group = MOItemGroup::insertItemGroupInManagedObjectContext(context);
            group->setName(QString::fromLatin1(name));
            group->setTaxGroup(taxes);
            groups.append(group);
        }
        return groups;
    }

    // Items of the given titles at 19 % VAT, their quantities and prices rising line by line.
    static void addItems(ManagedObjectContext &context, MOEntry *invoice, const QStringList &titles)
    {
        const QList<MOItemGroup *> groups = taxedItemGroups(context, invoice);
        INEntryLineItemController lines(context);
        for (int i = 0; i < titles.size(); ++i) {
            MOLineItem *line = lines.insertDefaultLineItemWithType(MOLineItem::kItem, i, invoice);
            line->setTitle(titles.at(i));
            line->setQuantity1(Decimal(2 + i));
            line->setPrice(Decimal(qint64(150000 + 4321 * i), -2));
            line->setItemGroup(groups.first());
        }
    }

    // The window at the default size, shown and active, so that keys typed go to it.
    static bool showActive(QMainWindow *window)
    {
        window->resize(kDefaultWidth, kDefaultHeight);
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // The pane in its window at the default size, showing the document's lines.
    INWorkbenchEntryController *showLines(INWorkbench *workbench, MOEntry *entry)
    {
        QMainWindow *window = workbench->window();
        window->resize(kDefaultWidth, kDefaultHeight);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        settle();
        auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
        if (!pane)
            return nullptr;
        pane->selectObject(KeyValue::fromObject(entry));
        settle();
        const int lines = int(pane->detailViewControllers().indexOf(pane->linesController()));
        if (pane->detailSelectionIndex() != lines) {
            workbench->workbenchViewController()->segmentedControl()->setCurrentIndex(lines);
            settle();
        }
        return pane;
    }
    // The database saved, closed and opened again in its window.
    INWorkbench *reopened(INWorkbench *workbench, const QString &path)
    {
        EXPECT_TRUE(save(workbench));
        EXPECT_TRUE(m_documents->closeDocumentAtPath(path));
        settle();
        return open(path);
    }
    // A new database's window at the default size, showing the lines of a twenty-line invoice.
    struct Shown
    {
        INWorkbench *workbench = nullptr;
        MOEntry *invoice = nullptr;
        INWorkbenchEntryController *pane = nullptr;
    };
    Shown showNewLongInvoice()
    {
        INWorkbench *workbench = openNew();
        if (!workbench)
            return {};
        MOEntry *invoice = longInvoice(*workbench->managedObjectContext(), "Website relaunch");
        settle();
        return { workbench, invoice, showLines(workbench, invoice) };
    }
    void screenshot(QWidget *widget, const QString &name) const
    {
        const QString folder = WorkbenchTest::screenshotFolder();
        if (folder.isEmpty())
            return;
        const QString scale = QString::number(widget->devicePixelRatioF());
        widget->grab().save(QDir(folder).filePath(QStringLiteral("%1-scale%2.png").arg(name, scale)));
    }
    // The column's cells whose text does not fit the column whole, as "row: text".
    static QStringList cutFigures(QTableView *table, int column)
    {
        QStringList cut;
        const QFontMetrics metrics(table->font());
        QFont bold = table->font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, column);
            const QString text = index.data().toString();
            const int width = (index.data(Qt::FontRole).isValid() ? boldMetrics : metrics).horizontalAdvance(text);
            if (!text.isEmpty() && width + 6 > table->columnWidth(column))
                cut.append(QStringLiteral("%1: %2").arg(row).arg(text));
        }
        return cut;
    }

    // The rows of the cell's pixels from `top` down to its separator that hold anything but the cell's
    // background (as its top left corner shows it). In device pixels: at a scale above 1 the picture has
    // more rows than the cell, and the separator is thicker.
    static QList<int> inkedRowsBelow(QTableView *table, const QModelIndex &index, int top)
    {
        const QRect cell = table->visualRect(index);
        const QImage image = table->viewport()->grab(cell).toImage();
        const qreal ratio = image.devicePixelRatio();
        const QColor background = image.pixelColor(0, 0);
        QList<int> inked;
        for (int y = qCeil(top * ratio); y < image.height() - qCeil(ratio); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != background) {
                    inked.append(y);
                    break;
                }
        return inked;
    }

    // The controls of `root` Tab is to reach: shown, enabled, taking the focus by Tab; not the inner parts
    // of a compound control (a scroll area's bars and viewport).
    static QList<QWidget *> tabStops(QWidget *root)
    {
        QList<QWidget *> stops;
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            if (widget->isVisibleTo(root) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
                && !widget->focusProxy() && !qobject_cast<QScrollBar *>(widget)
                && !qobject_cast<QAbstractScrollArea *>(widget->parentWidget()))
                stops.append(widget);
        }
        return stops;
    }
    // Presses Tab on the focused control until the focus leaves `root` or comes round again: the controls
    // of `root` that had the focus, in that order.
    static QList<QWidget *> tabbedThrough(QWidget *root)
    {
        QList<QWidget *> reached;
        for (int step = 0; step < 80; ++step) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused || !root->isAncestorOf(focused) || reached.contains(focused))
                break;
            reached.append(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
            settle();
        }
        return reached;
    }
    static std::string names(const QList<QWidget *> &widgets)
    {
        QStringList named;
        for (const QWidget *widget : widgets)
            named.append(QStringLiteral("%1(%2)").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className())));
        return named.join(QStringLiteral(", ")).toStdString();
    }

    static constexpr int kDefaultWidth = 1180;
    static constexpr int kDefaultHeight = 760;
};

// At the size the window opens with, every figure of the lines is whole and the description has room to
// be read; lines without second quantities are seen whole without scrolling sideways; the list shows
// each document's total.
TEST_F(DocumentsPaneWindowTest, DefaultWindowSize_ShowsTheLinesWholeAndTheListsTotal)
{
    const auto [workbench, invoice, pane] = showNewLongInvoice();
    ASSERT_NE(pane, nullptr);
    QTableView *table = pane->linesController()->tableView();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisible());
    ASSERT_EQ(table->model()->rowCount(), 20);
    using Model = INLineItemsTableModel;
    for (int column : { Model::QuantityColumn, Model::Quantity2Column, Model::PriceColumn, Model::DiscountColumn,
                        Model::TaxColumn, Model::TotalColumn }) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(table->isColumnHidden(column));
        EXPECT_EQ(cutFigures(table, column), QStringList());
    }
    EXPECT_GE(table->columnWidth(Model::DescriptionColumn), 90);
    EXPECT_GE(table->columnWidth(Model::TitleColumn), 90);
    screenshot(workbench->window(), QStringLiteral("InvoiceTwentyLinesSecondQuantities"));
    // Without second quantities the whole line is seen without scrolling sideways.
    for (MOLineItem *line : invoice->lineItems())
        line->setUsesSecondQuantity(false);
    workbench->managedObjectContext()->processPendingChanges();
    settle();
    EXPECT_TRUE(table->isColumnHidden(Model::Quantity2Column));
    EXPECT_GE(table->columnWidth(Model::DescriptionColumn), 90);
    EXPECT_LE(table->columnViewportPosition(Model::TotalColumn) + table->columnWidth(Model::TotalColumn),
              table->viewport()->width())
        << "the line's total is past the right edge";
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    // The list beside it shows every document's number, payment and total whole, without scrolling.
    QTableView *list = pane->tableView();
    ASSERT_NE(list, nullptr);
    const QStringList listed = { QStringLiteral("Number"), QStringLiteral("Payment"), QStringLiteral("Total") };
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
        SCOPED_TRACE(title.toStdString());
        EXPECT_LE(list->columnViewportPosition(column) + list->columnWidth(column), list->viewport()->width())
            << "past the list's right edge";
        if (listed.contains(title)) {
            EXPECT_EQ(cutFigures(list, column), QStringList());
        }
    }
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // A long description shows the lines its row holds, the last ending in "…"; none is cut by the row's
    // edge.
    const int lineSpacing = QFontMetrics(table->font()).lineSpacing();
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex description = table->model()->index(row, Model::DescriptionColumn);
        if (description.data().toString().isEmpty())
            continue;
        SCOPED_TRACE(row);
        EXPECT_EQ(inkedRowsBelow(table, description, 2 * lineSpacing + 3), QList<int>()) << "a line cut by the row's edge";
    }
    // A row of one line of text is not twice as tall as its text.
    EXPECT_LE(table->rowHeight(2), 3 * lineSpacing) << "an item row without a description";

    screenshot(workbench->window(), QStringLiteral("InvoiceTwentyLines"));

    pane->linesController()->showLineItemPopover(2);
    settle();
    ASSERT_TRUE(pane->linesController()->lineItemPopover()->isShown());
    screenshot(pane->linesController()->lineItemPopoverController()->view(), QStringLiteral("LinePopover"));
    pane->linesController()->lineItemPopover()->performClose();
}

// At the size the window opens with, the title of a document's lines takes the room the other columns
// leave: titles as long as catalogue items have them read whole, and the description, unit and discount
// columns, empty in every line, are as wide as their titles. A description shown widens its column up to
// a readable width, while the title keeps room for its first words and nothing scrolls sideways.
TEST_F(DocumentsPaneWindowTest, DefaultWindowSize_TheLinesTitleTakesTheRoomEmptyColumnsLeave)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    invoice->setSubject(QStringLiteral("Shop fitting"));
    const QStringList titles { QStringLiteral("Steel bracket 12"), QStringLiteral("Maintenance visit 7"),
                               QStringLiteral("Oak shelf 43"), QStringLiteral("Installation 35") };
    addItems(context, invoice, titles);
    // Shown after another document, as a user comes to it (the lines written here widened the columns of
    // the invoice shown meanwhile).
    MOEntry *other = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    settle();
    INWorkbenchEntryController *pane = showLines(workbench, other);
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    QTableView *table = pane->linesController()->tableView();
    ASSERT_EQ(table->model()->rowCount(), titles.size());
    using Model = INLineItemsTableModel;
    const QFontMetrics metrics(table->font());
    const auto headerWidth = [&](int column) {
        return metrics.horizontalAdvance(table->model()->headerData(column, Qt::Horizontal).toString());
    };
    const auto othersWidth = [table] {
        int others = 0;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            if (column != Model::TitleColumn && !table->isColumnHidden(column))
                others += table->columnWidth(column);
        return others;
    };
    const struct
    {
        const char *name;
        const char *description; // of the second line
        bool descriptionWider;
    } cases[] = {
        { "no description", "", false },
        { "a long description", "Two visits with the owners, notes and a summary of what was agreed", true },
    };
    for (const auto &tried : cases) {
        SCOPED_TRACE(tried.name);
        invoice->lineItems().at(1)->setDesc(QString::fromLatin1(tried.description));
        context.processPendingChanges();
        settle();
        for (int column : { Model::UnitColumn, Model::DiscountColumn }) {
            EXPECT_GE(table->columnWidth(column), headerWidth(column)) << column << ": its title whole";
            EXPECT_LE(table->columnWidth(column), headerWidth(column) + 2 * metrics.averageCharWidth() + 16)
                << column << ": an empty column no wider than its title";
        }
        const int description = table->columnWidth(Model::DescriptionColumn);
        EXPECT_GE(description, headerWidth(Model::DescriptionColumn));
        if (tried.descriptionWider) {
            EXPECT_GE(description, 90);
            EXPECT_LE(description, 26 * metrics.averageCharWidth() + 16) << "wraps at a readable width";
            EXPECT_GE(table->columnWidth(Model::TitleColumn), 13 * metrics.averageCharWidth());
        } else {
            EXPECT_LE(description, headerWidth(Model::DescriptionColumn) + 2 * metrics.averageCharWidth() + 16);
            EXPECT_EQ(cutFigures(table, Model::TitleColumn), QStringList()) << "the titles read whole";
        }
        EXPECT_EQ(table->columnWidth(Model::TitleColumn), table->viewport()->width() - othersWidth())
            << "the title takes the rest";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        for (int column : { Model::QuantityColumn, Model::PriceColumn, Model::TaxColumn, Model::TotalColumn })
            EXPECT_EQ(cutFigures(table, column), QStringList()) << column;
        screenshot(workbench->window(), QStringLiteral("InvoiceLongTitles-%1").arg(tried.descriptionWider));
    }
}

// The first document the lines show in a window, its lines stored before: its figure columns are as
// wide as their values and titles need, as when it is shown after another document. (A line added while
// the document is shown widens its tax column for "Not Taxable" until a tax is chosen, and the column
// stays so while the document is shown: columns do not jump while the user types.)
TEST_F(DocumentsPaneWindowTest, FirstDocumentShown_ItsFigureColumnsAsWideAsTheirValues)
{
    const QString path = copyNewDatabase(QStringLiteral("Shop"));
    INWorkbench *workbench = open(path);
    ASSERT_NE(workbench, nullptr);
    {
        ManagedObjectContext &context = *workbench->managedObjectContext();
        MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        invoice->setSubject(QStringLiteral("Shop fitting"));
        addItems(context, invoice, { QStringLiteral("Steel bracket 12"), QStringLiteral("Oak shelf 43") });
        INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"))->setSubject(QStringLiteral("Other"));
    }
    workbench = reopened(workbench, path);
    ASSERT_NE(workbench, nullptr);
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *listing = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(listing, nullptr);
    QHash<QString, MOEntry *> entries;
    for (const QVariant &object : listing->arrayController()->arrangedObjects()) {
        auto *entry = static_cast<MOEntry *>(KeyValue::object(object));
        entries.insert(entry->subject(), entry);
    }
    ASSERT_EQ(entries.size(), 2);
    INWorkbenchEntryController *pane = showLines(workbench, entries.value(QStringLiteral("Shop fitting")));
    ASSERT_NE(pane, nullptr);
    QTableView *table = pane->linesController()->tableView();
    ASSERT_EQ(table->model()->rowCount(), 2);
    using Model = INLineItemsTableModel;
    const QFontMetrics metrics(table->font());
    // The widest of the column's title and values.
    const auto needed = [&](int column) {
        int widest = metrics.horizontalAdvance(table->model()->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < table->model()->rowCount(); ++row)
            widest = std::max(widest, metrics.horizontalAdvance(table->model()->index(row, column).data().toString()));
        return widest;
    };
    const auto expectFitted = [&] {
        for (int column : { Model::QuantityColumn, Model::UnitColumn, Model::PriceColumn, Model::DiscountColumn,
                            Model::TaxColumn, Model::TotalColumn }) {
            EXPECT_GE(table->columnWidth(column), needed(column) + 6) << column << ": whole";
            EXPECT_LE(table->columnWidth(column), needed(column) + 2 * metrics.averageCharWidth() + 16)
                << column << ": no wider than its widest value or title";
        }
    };
    {
        SCOPED_TRACE("shown first");
        expectFitted();
    }
    pane->selectObject(KeyValue::fromObject(entries.value(QStringLiteral("Other"))));
    settle();
    pane->selectObject(KeyValue::fromObject(entries.value(QStringLiteral("Shop fitting"))));
    settle();
    {
        SCOPED_TRACE("shown again after another");
        expectFitted();
    }
}

// A cell typed in shows its text where the cell showed it: a figure right-aligned at the figure's place,
// a title at the title's, on the same line of the row, not left of it and lower.
TEST_F(DocumentsPaneWindowTest, ACellsEditor_ShowsItsTextWhereTheCellShowedIt)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    invoice->setSubject(QStringLiteral("Shop fitting"));
    addItems(context, invoice, { QStringLiteral("Steel bracket 12"), QStringLiteral("Maintenance visit 7") });
    invoice->orderedLineItems().at(1)->setDesc(QStringLiteral("Twice a year, the first in spring"));
    settle();
    INWorkbenchEntryController *pane = showLines(workbench, invoice);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showActive(workbench->window()));
    QTableView *table = pane->linesController()->tableView();
    ASSERT_EQ(table->model()->rowCount(), 2);
    // Where the cell's text is inked: the box of its dark pixels, in the viewport's coordinates.
    const auto inked = [table](const QRect &cell) {
        const QImage image = table->viewport()->grab(cell).toImage();
        const qreal ratio = image.devicePixelRatio();
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < 128)
                    box |= QRect(x, y, 1, 1);
        return box.isNull() ? box
                            : QRect(cell.left() + qFloor(box.left() / ratio), cell.top() + qFloor(box.top() / ratio),
                                    qCeil(box.width() / ratio), qCeil(box.height() / ratio));
    };
    // The row's separator under the cell: its last pixel line.
    const auto separator = [table](const QRect &cell) {
        return table->viewport()->grab(QRect(cell.left(), cell.bottom(), cell.width(), 1)).toImage();
    };
    using Model = INLineItemsTableModel;
    for (const int row : { 0, 1 }) {
        for (const int column : { int(Model::QuantityColumn), int(Model::PriceColumn), int(Model::TitleColumn) }) {
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(row).arg(column).toStdString());
            const QModelIndex index = table->model()->index(row, column);
            table->clearSelection();
            settle();
            const QRect cell = table->visualRect(index);
            const QRect before = inked(cell);
            ASSERT_FALSE(before.isNull());
            const QImage separated = separator(cell);
            table->edit(index);
            settle();
            auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(table->viewport()->isAncestorOf(field));
            // The text alone: no selection, no caret.
            field->deselect();
            field->setReadOnly(true);
            settle();
            const QRect typed = inked(cell);
            if (row == 1 && column == Model::QuantityColumn)
                screenshot(workbench->window(), QStringLiteral("QuantityEditor"));
            // At the edge the cell aligns its text to (a title cut with "…" in the cell is whole in its
            // editor), on the same line.
            const Qt::Alignment aligned = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            if (aligned & Qt::AlignRight)
                EXPECT_NEAR(typed.right(), before.right(), 2);
            else
                EXPECT_NEAR(typed.left(), before.left(), 2);
            EXPECT_NEAR(typed.top(), before.top(), 1);
            EXPECT_NEAR(typed.bottom(), before.bottom(), 1);
            EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, aligned & Qt::AlignHorizontal_Mask);
            EXPECT_EQ(separator(cell), separated) << "the open editor hides the row's separator";
            QTest::keyClick(field, Qt::Key_Escape);
            settle();
        }
    }
}

// A new invoice written by keyboard alone in the window: Ctrl+Alt+N and Return make it, F6 and Tab reach
// its lines, Ctrl+Return adds a line, each cell is typed (the unit and the tax chosen by their first
// letters), Tab past the last cell adds the next line, and Ctrl+S saves what was typed.
TEST_F(DocumentsPaneWindowTest, ANewInvoice_WrittenByKeyboardAlone)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOUnit::insertUnitWithDisplayString(QStringLiteral("hours"), context);
    MOClientGroup *clients = MOClientGroup::insertClientGroupInManagedObjectContext(context);
    MOTaxGroup *taxes = MOTaxGroup::insertTaxGroupInManagedObjectContext(context);
    taxes->setName(QStringLiteral("Standard"));
    MOTaxRule *rule = taxes->taxRuleForClientGroup(clients);
    rule->setTax1Name(QStringLiteral("VAT"));
    rule->setTax1Mode(0);
    rule->setTax1Rate(Decimal(19));
    MOItemGroup *standard = MOItemGroup::insertItemGroupInManagedObjectContext(context);
    standard->setName(QStringLiteral("Standard"));
    standard->setTaxGroup(taxes);
    ASSERT_TRUE(save(workbench));
    QMainWindow *window = workbench->window();
    ASSERT_TRUE(showActive(window));
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    const auto press = [](QKeySequence keys) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const QKeyCombination key = keys[0];
        QTest::keyClick(focused, key.key(), key.keyboardModifiers());
        settle();
    };
    const auto type = [&press](const char *text) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text).left(1));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text).mid(1));
        press(QKeySequence(Qt::Key_Tab));
    };

    // Ctrl+Alt+N asks what to make; Return makes an invoice, which the pane shows.
    const qsizetype before = context.countForFetchRequest(FetchRequest(QStringLiteral("Entry")));
    press(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    ASSERT_FALSE(m_sheets.sheets.isEmpty()) << "no sheet for the new document";
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::keyClick(sheet, Qt::Key_Return);
    settle();
    // The desktop gives the window back its activation when the sheet closes; the offscreen platform
    // does not.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(context.countForFetchRequest(FetchRequest(QStringLiteral("Entry"))), before + 1);
    MOEntry *invoice = dynamic_cast<MOEntry *>(KeyValue::object(pane->selectedObjects().value(0)));
    ASSERT_NE(invoice, nullptr);
    ASSERT_TRUE(invoice->lineItems().isEmpty());
    invoice->setClientGroup(clients);

    // F6 goes from pane to pane to the details, Tab from there to the lines.
    QTableView *table = pane->linesController()->tableView();
    QWidget *details = workbench->workbenchViewController()->splitView()->widget(1);
    for (int step = 0; step < 4 && !details->isAncestorOf(QApplication::focusWidget()); ++step)
        press(QKeySequence(Qt::Key_F6));
    ASSERT_TRUE(details->isAncestorOf(QApplication::focusWidget())) << "F6 does not reach the details";
    for (int step = 0; step < 12 && QApplication::focusWidget() != table; ++step)
        press(QKeySequence(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), table) << "Tab does not reach the lines";

    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    const struct
    {
        const char *title, *quantity, *unit, *price, *discount, *tax;
    } typed[] = { { "Design", "3", "h", "80", "10", "S" }, { "Printing", "2", "", "45.50", "", "" } };
    for (const auto &line : typed) {
        SCOPED_TRACE(line.title);
        ASSERT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget())) << "the title is not being typed";
        type(line.title);
        press(QKeySequence(Qt::Key_Tab)); // past the description
        type(line.quantity);
        type(line.unit);
        type(line.price);
        type(line.discount);
        type(line.tax); // past the last cell: the next line, its title being typed
    }
    press(QKeySequence(Qt::Key_Escape));
    press(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(context.hasChanges()) << "Ctrl+S did not save";

    const QList<MOLineItem *> written = invoice->orderedLineItems();
    ASSERT_GE(written.size(), 2);
    EXPECT_EQ(written.at(0)->title(), QStringLiteral("Design"));
    EXPECT_EQ(written.at(0)->quantity1(), std::optional<Decimal>(Decimal(3)));
    ASSERT_NE(written.at(0)->unit1(), nullptr);
    EXPECT_EQ(written.at(0)->unit1()->displayString(), QStringLiteral("hours"));
    EXPECT_EQ(written.at(0)->discountRate(), std::optional<Decimal>(Decimal(10)));
    EXPECT_EQ(written.at(0)->itemGroup(), standard);
    EXPECT_EQ(written.at(0)->total(), std::optional<Decimal>(Decimal(216)));
    EXPECT_EQ(written.at(1)->title(), QStringLiteral("Printing"));
    EXPECT_EQ(written.at(1)->total(), std::optional<Decimal>(Decimal(91)));
    EXPECT_EQ(invoice->tax(), Decimal::fromString(QStringLiteral("41.04")));
}

// In the line's popover the user chooses a tax, types a price that is refused, and presses Ctrl+Z: the
// field has nothing of its own to undo, so the document's last change, the tax, is taken back; Ctrl+Z
// while a figure is being typed still undoes the typing first.
TEST_F(DocumentsPaneWindowTest, CtrlZInThePopover_UndoesTheTaxChosenBeforeARefusedPrice)
{
    const auto [workbench, invoice, pane] = showNewLongInvoice();
    ASSERT_NE(pane, nullptr);
    workbench->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(workbench->window()));
    MOLineItem *line = invoice->orderedLineItems().at(2);
    MOItemGroup *taxed = line->itemGroup();
    ASSERT_NE(taxed, nullptr);
    const std::optional<Decimal> price = line->price();
    pane->linesController()->showLineItemPopover(2);
    settle();
    ASSERT_TRUE(pane->linesController()->lineItemPopover()->isShown());
    QWidget *popover = pane->linesController()->lineItemPopoverController()->view();
    const auto press = [](QKeySequence keys) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, keys[0].key(), keys[0].keyboardModifiers());
        settle();
    };

    auto *taxes = popover->findChild<QComboBox *>(QStringLiteral("taxPopUp"));
    ASSERT_NE(taxes, nullptr);
    taxes->setFocus();
    QTest::keyClick(taxes, Qt::Key_N); // "Not Taxable"
    settle();
    ASSERT_EQ(line->itemGroup(), nullptr) << "the tax was not chosen";
    auto *priceField = popover->findChild<QLineEdit *>(QStringLiteral("priceField"));
    ASSERT_NE(priceField, nullptr);
    priceField->setFocus();
    priceField->selectAll();
    QTest::keyClicks(priceField, QStringLiteral("ten"));
    press(QKeySequence(Qt::Key_Return));
    EXPECT_FALSE(popover->findChild<QLabel *>(QStringLiteral("refusalLabel"))->text().isEmpty()) << "not refused";
    ASSERT_EQ(line->price(), price);

    press(QKeySequence::Undo);
    EXPECT_EQ(line->itemGroup(), taxed) << "Ctrl+Z left the tax";
    press(QKeySequence::Redo);
    EXPECT_EQ(line->itemGroup(), nullptr) << "redo";

    // A figure being typed: Ctrl+Z takes back the typing, the line keeps its price and its tax.
    priceField->setFocus();
    priceField->selectAll();
    QTest::keyClicks(priceField, QStringLiteral("99"));
    press(QKeySequence::Undo);
    EXPECT_NE(priceField->text(), QStringLiteral("99"));
    EXPECT_EQ(line->price(), price);
    EXPECT_EQ(line->itemGroup(), nullptr);
    pane->linesController()->lineItemPopover()->performClose();
}

// The Info form and a line's popover at the default size, by keyboard alone: from the tab bar the arrow
// keys choose "Info" and Tab goes in; Tab reaches each of the form's controls and goes on out of it. The
// date buttons are named for a reader of the screen (their title reads "-" without a date); Space opens
// a date's calendar, Escape closes it. In the lines Alt+Return opens the selected line's popover, Tab
// reaches each of its fields, Escape closes it.
TEST_F(DocumentsPaneWindowTest, InfoFormAndLinePopover_WalkedByKeyboardAlone)
{
    const auto [workbench, invoice, pane] = showNewLongInvoice();
    ASSERT_NE(pane, nullptr);
    QMainWindow *window = workbench->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    invoice->setDueDate({});
    settle();

    QTabBar *tabs = workbench->workbenchViewController()->segmentedControl();
    ASSERT_TRUE(tabs->isVisible());
    tabs->setFocus(Qt::TabFocusReason);
    const QString info = pane->editController()->title();
    for (int step = 0; step < tabs->count() && tabs->tabText(tabs->currentIndex()) != info; ++step) {
        QTest::keyClick(tabs, Qt::Key_Right);
        settle();
    }
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), info);
    QWidget *form = pane->editController()->view();
    ASSERT_TRUE(form->isVisible());
    QTest::keyClick(tabs, Qt::Key_Tab);
    settle();
    ASSERT_TRUE(form->isAncestorOf(QApplication::focusWidget())) << "Tab from the tab bar does not go into the form";
    screenshot(window, QStringLiteral("InfoForm"));
    const QList<QWidget *> stops = tabStops(form);
    const QList<QWidget *> reached = tabbedThrough(form);
    for (QWidget *stop : stops)
        EXPECT_TRUE(reached.contains(stop)) << "not reached by Tab: " << names({ stop }) << "; reached: " << names(reached);
    EXPECT_FALSE(form->isAncestorOf(QApplication::focusWidget())) << "Tab does not leave the form";

    const QList<VQDateButton *> dates = form->findChildren<VQDateButton *>();
    ASSERT_EQ(dates.size(), 4);
    for (VQDateButton *date : dates) {
        SCOPED_TRACE(date->objectName().toStdString());
        EXPECT_FALSE(date->accessibleName().isEmpty());
        EXPECT_FALSE(date->accessibleDescription().isEmpty());
    }
    auto *due = form->findChild<VQDateButton *>(QStringLiteral("dueDateButton"));
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->text(), QStringLiteral("-"));
    EXPECT_EQ(due->accessibleDescription(), QStringLiteral("No date"));
    due->setFocus(Qt::TabFocusReason);
    QTest::keyClick(due, Qt::Key_Space);
    settle();
    ASSERT_TRUE(due->popover() && due->popover()->isShown()) << "Space does not open the calendar";
    // Keys go to the open calendar, which is a pop-up.
    QWidget *calendar = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : due->popover();
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(due->popover() && due->popover()->isShown()) << "Escape does not close the calendar";
    EXPECT_FALSE(invoice->dueDate().isValid());

    // The lines: the third line selected, Alt+Return opens its popover.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const int lines = int(pane->detailViewControllers().indexOf(pane->linesController()));
    tabs->setFocus(Qt::TabFocusReason);
    while (tabs->currentIndex() > lines) {
        QTest::keyClick(tabs, Qt::Key_Left);
        settle();
    }
    ASSERT_EQ(tabs->currentIndex(), lines);
    QTableView *table = pane->linesController()->tableView();
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    for (int row = 0; row < 2; ++row)
        QTest::keyClick(table, Qt::Key_Down);
    settle();
    ASSERT_EQ(table->currentIndex().row(), 2);
    QTest::keyClick(table, Qt::Key_Return, Qt::AltModifier);
    settle();
    VQPopover *popover = pane->linesController()->lineItemPopover();
    ASSERT_TRUE(popover && popover->isShown()) << "Alt+Return does not open the line's popover";
    ASSERT_TRUE(QTest::qWaitForWindowActive(popover));
    QWidget *fields = pane->linesController()->lineItemPopoverController()->view();
    if (!fields->isAncestorOf(QApplication::focusWidget())) {
        QTest::keyClick(popover, Qt::Key_Tab);
        settle();
    }
    ASSERT_TRUE(fields->isAncestorOf(QApplication::focusWidget()))
        << "Tab does not reach the popover's fields; the focus is on "
        << (QApplication::focusWidget() ? names({ QApplication::focusWidget() }) : std::string("nothing"));
    const QList<QWidget *> popoverStops = tabStops(fields);
    const QList<QWidget *> popoverReached = tabbedThrough(fields);
    for (QWidget *stop : popoverStops)
        EXPECT_TRUE(popoverReached.contains(stop))
            << "not reached by Tab: " << names({ stop }) << "; reached: " << names(popoverReached);
    auto *date = fields->findChild<VQDateButton *>(QStringLiteral("dateButton"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->accessibleName(), QStringLiteral("Date of service"));
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : popover;
    QTest::keyClick(focused, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isShown()) << "Escape does not close the popover";
}

// In a window wide enough for every column the lines do not scroll sideways: the title takes what the
// other columns leave, up to the viewport's edge, and follows the window as it grows.
TEST_F(DocumentsPaneWindowTest, WideWindow_TheTitleTakesTheRest)
{
    const auto [workbench, invoice, pane] = showNewLongInvoice();
    ASSERT_NE(pane, nullptr);
    QTableView *table = pane->linesController()->tableView();
    using Model = INLineItemsTableModel;
    int before = 0;
    for (int width : { 1900, 2300 }) {
        SCOPED_TRACE(width);
        workbench->window()->resize(width, kDefaultHeight);
        settle();
        const int right = table->columnViewportPosition(Model::TotalColumn) + table->columnWidth(Model::TotalColumn);
        EXPECT_EQ(right, table->viewport()->width()) << "the columns end at the viewport's edge";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        EXPECT_GT(table->columnWidth(Model::TitleColumn), before);
        before = table->columnWidth(Model::TitleColumn);
    }
}

// A 1920 × 1080 screen at scale 1.5 holds a window of 1280 × 720, at scale 2 one of 960 × 540 (the
// designed 1180 × 760 is fitted to it): there too every figure of the lines is whole, the title
// takes what the figures leave, and the list shows each document's total on screen.
TEST_F(DocumentsPaneWindowTest, WindowOfAScaledScreen_ShowsTheFiguresWholeAndTheListsTotal)
{
    const auto [workbench, invoice, pane] = showNewLongInvoice();
    ASSERT_NE(pane, nullptr);
    QTableView *table = pane->linesController()->tableView();
    QTableView *list = pane->tableView();
    using Model = INLineItemsTableModel;
    for (const QSize size : { QSize(1280, 720), QSize(960, 540) }) {
        SCOPED_TRACE(size.width());
        workbench->window()->resize(size);
        settle();
        ASSERT_TRUE(table->isVisible());
        for (int column : { Model::QuantityColumn, Model::Quantity2Column, Model::PriceColumn, Model::DiscountColumn,
                            Model::TaxColumn, Model::TotalColumn }) {
            SCOPED_TRACE(column);
            EXPECT_EQ(cutFigures(table, column), QStringList());
        }
        // The title fills the row up to the total, or the description has its least width and the lines
        // scroll.
        const int right = table->columnViewportPosition(Model::TotalColumn) + table->columnWidth(Model::TotalColumn);
        if (table->horizontalScrollBar()->isVisible())
            EXPECT_GE(table->columnWidth(Model::DescriptionColumn), 90);
        else
            EXPECT_EQ(right, table->viewport()->width()) << "the columns end at the viewport's edge";
        for (int column = 0; column < list->model()->columnCount(); ++column) {
            const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
            if (title != QStringLiteral("Total"))
                continue;
            EXPECT_LE(list->columnViewportPosition(column) + list->columnWidth(column), list->viewport()->width())
                << "the total is past the list's right edge";
            EXPECT_EQ(cutFigures(list, column), QStringList());
        }
        screenshot(workbench->window(), QStringLiteral("InvoiceTwentyLines-%1x%2").arg(size.width()).arg(size.height()));
    }
}

// Every control of the window that a screen reader meets has a name: the list and the lines, the search
// field, the sidebar's add and remove buttons, the date buttons (titled "-" without a date), the catalogue
// beside the lines, the rest, and whatever else Tab stops at.
TEST_F(DocumentsPaneWindowTest, EveryControlOfTheWindow_HasAnAccessibleName)
{
    const auto [workbench, invoice, pane] = showNewLongInvoice();
    ASSERT_NE(pane, nullptr);
    QMainWindow *window = workbench->window();
    const auto unnamed = [window] {
        QStringList found;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractItemView *>(widget)
                || (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy());
            // Inner parts of a compound control are named by it.
            if (!control || !widget->isVisible() || qobject_cast<QHeaderView *>(widget)
                || qobject_cast<QComboBox *>(widget->parentWidget())
                || qobject_cast<QAbstractScrollArea *>(widget->parentWidget()))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
            if (name.isEmpty() || name == QStringLiteral("-"))
                found.append(QStringLiteral("%1(%2)").arg(widget->objectName(),
                                                         QString::fromLatin1(widget->metaObject()->className())));
        }
        return found;
    };
    pane->linesController()->view()->findChild<QAbstractButton *>(QStringLiteral("catalogButton"))->click();
    settle();
    EXPECT_EQ(unnamed(), QStringList()) << "with the lines and the catalogue";
    QTabBar *tabs = workbench->workbenchViewController()->segmentedControl();
    for (int index = 0; index < tabs->count(); ++index) {
        SCOPED_TRACE(tabs->tabText(index).toStdString());
        tabs->setCurrentIndex(index);
        settle();
        EXPECT_EQ(unnamed(), QStringList());
    }
}

// The widths the user gives the lines' columns are kept for the database, and another database keeps
// its own.
TEST_F(DocumentsPaneWindowTest, ColumnWidths_AreKeptPerDatabase)
{
    const QString shop = copyNewDatabase(QStringLiteral("Shop"));
    const QString studio = copyNewDatabase(QStringLiteral("Studio"));
    int defaultWidth = 0;
    for (const QString &path : { shop, studio }) {
        INWorkbench *workbench = open(path);
        ASSERT_NE(workbench, nullptr);
        MOEntry *invoice = longInvoice(*workbench->managedObjectContext(), "Relaunch");
        settle();
        INWorkbenchEntryController *pane = showLines(workbench, invoice);
        ASSERT_NE(pane, nullptr);
        QHeaderView *header = pane->linesController()->tableView()->horizontalHeader();
        if (path == shop) {
            defaultWidth = header->sectionSize(INLineItemsTableModel::TitleColumn);
            header->resizeSection(INLineItemsTableModel::TitleColumn, defaultWidth + 40);
            QTest::qWait(600);
        }
        EXPECT_EQ(header->sectionSize(INLineItemsTableModel::TitleColumn), path == shop ? defaultWidth + 40 : defaultWidth);
        ASSERT_TRUE(save(workbench));
        ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
        settle();
    }
    // Opened again, the shop's lines have the width the user gave them.
    INWorkbench *workbench = open(shop);
    ASSERT_NE(workbench, nullptr);
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    pane->linesController()->view();
    EXPECT_EQ(pane->linesController()->tableView()->horizontalHeader()->sectionSize(INLineItemsTableModel::TitleColumn),
              defaultWidth + 40);
}

// A document with large figures widens the columns that show them; the next document shown gets back
// the widths they had, and what the database keeps is the width the user gave, not the widened ones.
TEST_F(DocumentsPaneWindowTest, LargeFiguresOfOneDocument_DoNotWidenTheColumnsOfTheNext)
{
    const QString shop = copyNewDatabase(QStringLiteral("Shop"));
    INWorkbench *workbench = open(shop);
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *usual = longInvoice(context, "Usual");
    MOEntry *large = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, large);
    line->setQuantity1(Decimal(1234567));
    line->setPrice(Decimal(qint64(98765432), -2));
    line->setItemGroup(nullptr);
    settle();
    INWorkbenchEntryController *pane = showLines(workbench, usual);
    ASSERT_NE(pane, nullptr);
    QTableView *table = pane->linesController()->tableView();
    using Model = INLineItemsTableModel;
    const QList<int> figures = { Model::QuantityColumn, Model::PriceColumn, Model::TaxColumn, Model::TotalColumn };
    const auto widths = [&] {
        QList<int> list;
        for (int column : figures)
            list.append(table->columnWidth(column));
        return list;
    };
    const QList<int> usualWidths = widths();

    pane->selectObject(KeyValue::fromObject(large));
    settle();
    for (int column : figures) {
        SCOPED_TRACE(column);
        EXPECT_GT(table->columnWidth(column), usualWidths.at(figures.indexOf(column)));
        EXPECT_EQ(cutFigures(table, column), QStringList());
    }
    // The user widens the title while the large figures are shown: the database keeps that width.
    QHeaderView *header = table->horizontalHeader();
    const int title = header->sectionSize(Model::TitleColumn) + 30;
    header->resizeSection(Model::TitleColumn, title);
    QTest::qWait(600);

    pane->selectObject(KeyValue::fromObject(usual));
    settle();
    EXPECT_EQ(widths(), usualWidths);

    workbench = reopened(workbench, shop);
    ASSERT_NE(workbench, nullptr);
    const QList<MOEntry *> found = ContextAdditions::fetchObjectsForEntityName<MOEntry>(
        *workbench->managedObjectContext(), QStringLiteral("Entry"), QStringLiteral("subject == %@"),
        { QStringLiteral("Usual") });
    ASSERT_EQ(found.size(), 1);
    pane = showLines(workbench, found.first());
    ASSERT_NE(pane, nullptr);
    table = pane->linesController()->tableView();
    EXPECT_EQ(table->horizontalHeader()->sectionSize(Model::TitleColumn), title);
    EXPECT_EQ(widths(), usualWidths);
}

// In the documents list the arrow keys go from document to document, which the detail view then shows,
// and Tab leaves the list, as it leaves any list of the desktop; Tab from the detail views' tab bar goes
// into the detail view.
TEST_F(DocumentsPaneWindowTest, Tab_LeavesTheListAndGoesFromTheTabBarIntoTheDetailView)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *first = longInvoice(context, "First");
    longInvoice(context, "Second");
    settle();
    INWorkbenchEntryController *pane = showLines(workbench, first);
    ASSERT_NE(pane, nullptr);
    QTableView *list = pane->tableView();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    settle();
    const QVariantList before = pane->selectedObjects();
    QTest::keyClick(list, Qt::Key_Down);
    settle();
    EXPECT_EQ(list->currentIndex().row(), 1);
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    EXPECT_NE(pane->selectedObjects(), before);
    EXPECT_EQ(KeyValue::object(pane->linesController()->representedObject()),
              KeyValue::object(pane->selectedObjects().first()));
    QTest::keyClick(list, Qt::Key_Tab);
    settle();
    EXPECT_NE(QApplication::focusWidget(), list) << "Tab stayed in the list";
    EXPECT_EQ(list->currentIndex().row(), 1);

    QTabBar *tabs = workbench->workbenchViewController()->segmentedControl();
    ASSERT_TRUE(tabs->isVisible());
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(pane->linesController()->view()->isAncestorOf(focused))
        << "the focus went to " << focused->metaObject()->className();
}

// At the size the window opens with, the documents list reads as a list of a desktop application: the
// invoices chosen in the sidebar by keyboard show each number, payment and total whole and the client and
// the subject readable (a long one ends in "…"), without scrolling sideways and without a type column
// that would say "Invoice" in every row; the drafts, of several types, show the type, but no payment
// column, which no draft fills. A long client's name does not push the totals out of view.
TEST_F(DocumentsPaneWindowTest, DefaultWindowSize_TheListReadsTheClientAndTheSubject)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const auto client = [&context](const char *company) {
        auto *made = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
        made->setIsClient(true);
        made->setIsCompany(true);
        made->setCompany(QString::fromUtf8(company));
        return made;
    };
    const struct
    {
        const char *type, *nr, *client, *subject;
    } documents[] = {
        { "Invoice", "2026-0041", "Bauer Bookshop", "Window lettering" },
        { "Invoice", "2026-0042", "Hoffmann Dental Practice and Laboratory", "Shop fitting of the second floor and the stairs" },
        { "Invoice", nullptr, "Lange Printing", "Signage" },
        { "Estimate", nullptr, "Wagner Florist", "Counter for the bakery" },
    };
    for (const auto &made : documents) {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QString::fromLatin1(made.type));
        if (made.nr) { // sent: numbered
            entry->setNr(QString::fromLatin1(made.nr));
            entry->setSentDate(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        }
        entry->setClient(client(made.client));
        entry->setSubject(QString::fromLatin1(made.subject));
    }
    ASSERT_TRUE(save(workbench));
    QMainWindow *window = workbench->window();
    ASSERT_TRUE(showActive(window));
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto pressUntil = [&](Qt::Key key, const std::function<bool()> &reached) {
        for (int step = 0; step < 16 && !reached(); ++step) {
            QTest::keyClick(focused() ? focused() : window, key);
            settle();
        }
        return reached();
    };
    INWorkbenchSidebarViewController *sidebar = workbench->sidebarViewController();
    const auto nodeTitled = [sidebar](const QString &title) {
        return [sidebar, title] { return sidebar->selectedItem() && sidebar->selectedItem()->title() == title; };
    };
    const auto cut = [](QTableView *list, int column) {
        QStringList texts;
        const QFontMetrics metrics(list->font());
        for (int row = 0; row < list->model()->rowCount() && !list->isColumnHidden(column); ++row) {
            const QString text = list->model()->index(row, column).data().toString();
            if (metrics.horizontalAdvance(text) + 6 > list->columnWidth(column))
                texts.append(text);
        }
        return texts;
    };

    const struct
    {
        const char *node;
        int rows;
        QStringList hidden;
    } nodes[] = { { "Invoice", 3, { QStringLiteral("Type") } },
                  { "Drafts", 2, { QStringLiteral("Payment") } } };
    for (const auto &node : nodes) {
        SCOPED_TRACE(node.node);
        const QString title = localizedAppString(QString::fromLatin1(node.node));
        ASSERT_TRUE(pressUntil(Qt::Key_F6, [&] { return qobject_cast<QTreeView *>(focused()) != nullptr; }));
        ASSERT_TRUE(pressUntil(Qt::Key_Down, nodeTitled(title)) || pressUntil(Qt::Key_Up, nodeTitled(title)));
        auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
        ASSERT_NE(pane, nullptr);
        QTableView *list = pane->tableView();
        ASSERT_TRUE(pressUntil(Qt::Key_F6, [&] { return focused() == list; }));
        ASSERT_EQ(list->model()->rowCount(), node.rows);
        screenshot(window, QStringLiteral("DocumentsList-%1").arg(QString::fromLatin1(node.node)));

        QHash<QString, int> columns;
        for (int column = 0; column < list->model()->columnCount(); ++column)
            columns.insert(list->model()->headerData(column, Qt::Horizontal).toString(), column);
        for (auto column = columns.cbegin(); column != columns.cend(); ++column)
            EXPECT_EQ(list->isColumnHidden(column.value()), node.hidden.contains(column.key())) << column.key().toStdString();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "the list scrolls sideways";
        const int last = columns.value(QStringLiteral("Total"));
        EXPECT_LE(list->columnViewportPosition(last) + list->columnWidth(last), list->viewport()->width())
            << "the totals are past the list's right edge";
        for (const char *whole : { "Number", "Type", "Payment", "Total" })
            EXPECT_EQ(cut(list, columns.value(QString::fromLatin1(whole))), QStringList()) << whole;
        // The client and the subject share the rest: the usual names and subjects read whole, the long
        // ones end in "…".
        const QFontMetrics metrics(list->font());
        for (const char *text : { "Bauer Bookshop", "Wagner Florist", "Window lettering" })
            EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(text)) + 6,
                      std::min(list->columnWidth(columns.value(QStringLiteral("Client"))),
                               list->columnWidth(columns.value(QStringLiteral("Subject")))))
                << text;
        EXPECT_EQ(list->textElideMode(), Qt::ElideRight);

        // The arrow keys go from document to document, which the details show.
        list->setCurrentIndex(list->model()->index(0, 0));
        settle();
        QTest::keyClick(list, Qt::Key_Down);
        settle();
        EXPECT_EQ(list->currentIndex().row(), 1);
        ASSERT_EQ(pane->selectedObjects().size(), 1);
        EXPECT_EQ(KeyValue::object(pane->linesController()->representedObject()),
                  KeyValue::object(pane->selectedObjects().first()));
    }
}

// The list beside the details as the window's size changes: at the first size the list keeps its width
// and the lines' titles read whole beside a description (which gives up width for them); a larger window
// gives the list a share, enough for its clients and subjects to read whole, and the details the rest. A
// width the user drags stays at any size, and when the database is opened again.
TEST_F(DocumentsPaneWindowTest, WindowSizes_TheListTakesItsShare_AndAWidthTheUserDraggedStays)
{
    const QString path = copyNewDatabase(QStringLiteral("Shop"));
    INWorkbench *workbench = open(path);
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const QList<std::pair<const char *, const char *>> documents {
        { "Hoffmann Dental Practice", "Shop fitting of the second floor" },
        { "Bauer Bookshop", "Window lettering" },
        { "Lange Printing", "Maintenance of the presses" },
    };
    QList<MOEntry *> entries;
    for (const auto &[company, subject] : documents) {
        auto *client = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
        client->setIsClient(true);
        client->setIsCompany(true);
        client->setCompany(QString::fromLatin1(company));
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setClient(client);
        entry->setSubject(QString::fromLatin1(subject));
        entries.append(entry);
    }
    MOEntry *invoice = entries.first();
    addItems(context, invoice, { QStringLiteral("Maintenance visit 45"), QStringLiteral("Steel bracket 11"),
                                 QStringLiteral("Design draft 48") });
    invoice->lineItems().at(1)->setDesc(QStringLiteral("Two visits with the owners, notes and a summary"));
    ASSERT_TRUE(save(workbench));
    // Shown after another document, as a user comes to it.
    INWorkbenchEntryController *pane = showLines(workbench, entries.last());
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    QSplitter *split = workbench->workbenchViewController()->splitView();
    ASSERT_NE(split, nullptr);
    QTableView *list = pane->tableView();
    QTableView *table = pane->linesController()->tableView();
    ASSERT_EQ(list->model()->rowCount(), documents.size());
    QHash<QString, int> columns;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        columns.insert(list->model()->headerData(column, Qt::Horizontal).toString(), column);
    // By reference: the database is opened again below.
    const auto listWidth = [&split] { return split->sizes().at(0); };
    const auto resize = [&workbench](int width, int height) {
        workbench->window()->resize(width, height);
        settle();
    };

    const struct
    {
        int width, height;
        bool listWider; // than at the first size
        bool listWhole; // its clients and subjects
    } sizes[] = { { 1180, 760, false, false }, { 1920, 1080, true, true }, { 1500, 900, true, false },
                  { 1180, 760, false, false } };
    int first = 0;
    int detailsFirst = 0;
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.width);
        resize(size.width, size.height);
        first = first ? first : listWidth();
        detailsFirst = detailsFirst ? detailsFirst : split->sizes().at(1);
        if (size.listWider) {
            EXPECT_GT(listWidth(), first);
            EXPECT_GT(split->sizes().at(1), detailsFirst) << "the details share the room";
            if (size.listWhole) {
                for (const char *whole : { "Client", "Subject" })
                    EXPECT_EQ(cutFigures(list, columns.value(QString::fromLatin1(whole))), QStringList()) << whole;
            }
        } else {
            EXPECT_EQ(listWidth(), first) << "back at the first size, the list is as it was";
        }
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_EQ(cutFigures(table, INLineItemsTableModel::TitleColumn), QStringList()) << "the titles read whole";
        EXPECT_GE(table->columnWidth(INLineItemsTableModel::DescriptionColumn), 90) << "a description in view";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        screenshot(workbench->window(), QStringLiteral("ListShare-%1x%2").arg(size.width).arg(size.height));
    }
    EXPECT_EQ(first, 430) << "the list's first width";

    // The user drags the divider at 1920: that width stays at other sizes.
    resize(1920, 1080);
    const int ruled = listWidth();
    QSplitterHandle *handle = split->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from - QPoint(70, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(70, 0));
    settle();
    const int dragged = listWidth();
    ASSERT_NEAR(dragged, ruled - 70, 2) << "the drag moved the divider";
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.width);
        resize(size.width, size.height);
        EXPECT_EQ(listWidth(), dragged);
    }
    workbench = reopened(workbench, path);
    ASSERT_NE(workbench, nullptr);
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    split = workbench->workbenchViewController()->splitView();
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.width);
        resize(size.width, size.height);
        EXPECT_EQ(listWidth(), dragged) << "opened again";
    }
}

// A click on a column's header orders the list anew: the selected document, which the details still
// show, stays in view wherever the new order puts it.
TEST_F(DocumentsPaneWindowTest, DefaultWindowSize_ANewOrderKeepsTheSelectedDocumentInView)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    for (int number = 1; number <= 80; ++number) {
        const QDateTime date(QDate(2025, 1, 1).addDays(number), QTime(9, 0));
        makeEntry(workbench, QStringLiteral("2025-%1").arg(number, 3, 10, QLatin1Char('0')), date, date);
    }
    ASSERT_TRUE(save(workbench));
    ASSERT_TRUE(showActive(workbench->window()));
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    pane->setContentPredicate({});
    settle();
    QTableView *list = pane->tableView();
    ASSERT_EQ(list->model()->rowCount(), 80);
    const int numberColumn = pane->arrayController()->columnWithIdentifier(QStringLiteral("nr"));
    ASSERT_GE(numberColumn, 0);
    const auto clickNumberHeaderOnly = [&] {
        QHeaderView *header = list->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(numberColumn) + 10, header->height() / 2));
    };
    const auto clickNumberHeader = [&] {
        clickNumberHeaderOnly();
        settle();
    };
    const auto shownNumber = [&] {
        return KeyValue::object(pane->linesController()->representedObject())
            ->valueForKey(QStringLiteral("nr"))
            .toString();
    };
    // By number, and the user clicks a document in view: the new order puts it at the far end.
    if (pane->selectedSortDescriptorKeyPath() != QStringLiteral("nr") || !pane->ascending())
        clickNumberHeader();
    ASSERT_EQ(pane->selectedSortDescriptorKeyPath(), QStringLiteral("nr"));
    ASSERT_TRUE(pane->ascending());
    list->scrollToTop();
    const QModelIndex third = list->model()->index(2, numberColumn);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
    settle();
    ASSERT_EQ(shownNumber(), QStringLiteral("2025-003"));
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    // Once at once, and once as a long list takes it: from the background, scrolled when the rows come.
    for (const bool inBackground : { false, true }) {
        SCOPED_TRACE(inBackground ? "in the background" : "at once");
        // At once however slowly a loaded machine fetches; in the background as a long list, every time.
        fetch.setInBackgroundAfter(std::chrono::hours(1));
        fetch.setLongList(inBackground ? 2 : BackgroundFilterFetch::kLongList);
        for (const bool ascending : { false, true }) {
            SCOPED_TRACE(ascending ? "ascending again" : "descending");
            clickNumberHeaderOnly();
            EXPECT_EQ(fetch.isFetching(), inBackground);
            ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
            settle();
            ASSERT_EQ(pane->ascending(), ascending);
            EXPECT_EQ(shownNumber(), QStringLiteral("2025-003")) << "the details show the document chosen";
            const qsizetype row = pane->arrayController()->selectionIndex();
            ASSERT_EQ(row, ascending ? 2 : 77);
            const QRect shown = list->visualRect(list->model()->index(int(row), numberColumn));
            EXPECT_TRUE(list->viewport()->rect().contains(shown)) << "the selected row is out of view: " << shown.y();
            screenshot(workbench->window(), QStringLiteral("NewOrderSelectionInView-%1-%2").arg(inBackground).arg(ascending));
        }
    }
}

// The mouse over a document's row shows the button of its commands, which opens the row's menu; the
// button goes with the mouse.
TEST_F(DocumentsPaneWindowTest, MouseOverARow_ShowsTheButtonOfItsCommands)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *first = longInvoice(context, "First");
    longInvoice(context, "Second");
    settle();
    INWorkbenchEntryController *pane = showLines(workbench, first);
    ASSERT_NE(pane, nullptr);
    QTableView *list = pane->tableView();
    QWidget *viewport = list->viewport();
    auto *cells = viewport->parentWidget()->findChild<INMouseOverTableCellView *>();
    ASSERT_NE(cells, nullptr);
    const QRect second = list->visualRect(list->model()->index(1, cells->column()));
    QTest::mouseMove(viewport, second.center());
    settle();
    EXPECT_EQ(cells->mouseInsideRow(), 1);
    const QRect control = cells->controlRect(1);
    ASSERT_FALSE(control.isEmpty());
    EXPECT_TRUE(second.contains(control));
    EXPECT_TRUE(cells->controlRect(0).isEmpty());

    QStringList offered;
    QTimer::singleShot(200, [&offered] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (const QAction *action : menu->actions())
                if (!action->isSeparator())
                    offered.append(action->text());
            menu->close();
        }
    });
    QTest::mouseClick(viewport, Qt::LeftButton, {}, control.center());
    settle();
    EXPECT_TRUE(offered.contains(QStringLiteral("Duplicate"))) << offered.join(QStringLiteral(", ")).toStdString();

    QTest::mouseMove(list->horizontalHeader(), QPoint(4, 4));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(cells->mouseInsideRow(), -1);
}

} // namespace
