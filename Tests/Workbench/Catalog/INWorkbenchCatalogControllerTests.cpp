/*
 * Tests of the catalogue pane of the workbench window and of the item views it opens: making and
 * duplicating items, price rules and their conditions, stock entries and their sheet, colour
 * labels, smart catalogues and folders, dragging an item into an invoice, and keyboard reach. Each
 * test opens its own new database with openNew, makes its objects in that workbench's managed
 * object context, then drives either the controllers directly or the window by key clicks and
 * checks the model objects afterwards. settle() follows each action so that queued updates have
 * run before anything is checked. Where a test counts undo steps it first clears the undo manager
 * with removeAllActions, so earlier setup steps cannot be undone by mistake.
 */
#include "Workbench/Catalog/PanesWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Model/Entities/MOStock.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "Workbench/Catalog/INItemGeneralViewController.h"
#include "Workbench/Catalog/INItemStockViewController.h"
#include "Workbench/Catalog/INPriceRulesViewController.h"
#include "Workbench/Catalog/INStockController.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QSet>
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

using namespace WorkbenchWindowTest;

// Holds only static or stateless helpers; no workbench is kept here, each test opens and owns the
// one it uses.
class INWorkbenchCatalogControllerTest : public PanesWindowFixture
{
protected:
    static INWorkbenchSidebarViewController *sidebar(INWorkbench *workbench) { return workbench->sidebarViewController(); }
    // Looks the node up in the sidebar's content by its identifier string; the result is passed
    // back as is, so a caller gets whatever the content returns for an unknown identifier.
    static INSidebarItem *node(INWorkbench *workbench, const QString &identifier)
    {
        return sidebar(workbench)->content()->itemForIdentifier(identifier);
    }
    // Switches the workbench to the catalogue pane through the fixture's showPane with the
    // catalogue key; tests ASSERT the result before using it.
    INWorkbenchCatalogController *catalogue(INWorkbench *workbench)
    {
        return showPane<INWorkbenchCatalogController>(workbench, INWorkbench::kCatalogControllerKey);
    }
    // The item is made through the item controller's default path and only then given a title and
    // price, so these two values replace whatever the default item started with.
    static MOItem *item(ManagedObjectContext &context, const char *title, int price)
    {
        MOItem *made = INItemController(context).createDefaultItem(NumberTearing::TearNext);
        made->setTitle(QString::fromLatin1(title));
        made->setPrice(Decimal(price));
        return made;
    }
    // Reads each arranged object's "title" by key-value coding and sorts the result, so a check
    // compares the set of listed items and not the list's own sort order; for example a list
    // showing Saw then Drill gives {"Drill", "Saw"}.
    static QStringList listedTitles(INWorkbenchContentController *pane)
    {
        QStringList titles;
        for (const QVariant &object : pane->arrayController()->arrangedObjects())
            titles.append(KeyValue::valueForKey(object, QStringLiteral("title")).toString());
        titles.sort();
        return titles;
    }
    // Searches every filter group; each filter whose title matches is applied in turn, so with
    // duplicates the last one wins, and an unknown title leaves the current filter in place.
    static void chooseFilter(INWorkbenchContentController *pane, const char *title)
    {
        for (const auto &group : pane->availableFilterPredicates())
            for (const auto &filter : group)
                if (filter.title == QLatin1String(title))
                    pane->setSelectedFilterPredicate(filter.predicate);
        // The arranged objects are only refreshed after the event loop runs, so callers can read
        // listedTitles right after this returns.
        settle();
    }
    // A new database's item "Saw" at 30, whose price rules `rules` shows; null when the database could not be made.
    MOItem *sawShownIn(INPriceRulesViewController &rules)
    {
        // Opens a fresh workbench on each call, so two controllers filled this way never share a
        // database.
        INWorkbench *workbench = openNew();
        if (!workbench)
            return nullptr;
        // The price of 30 is what a first added rule takes as its amount in the price rule tests.
        MOItem *saw = item(*workbench->managedObjectContext(), "Saw", 30);
        rules.setItem(saw);
        return saw;
    }
    // Turns each rule into "name@order", e.g. the second of three fresh rules gives "Rule 2@1", so
    // one comparison checks both the names and the numbering.
    static QStringList ruleNames(const QList<MOPriceRule *> &rules)
    {
        QStringList names;
        for (const MOPriceRule *rule : rules)
            names.append(QStringLiteral("%1@%2").arg(rule->name()).arg(rule->order()));
        return names;
    }
};

// A new item goes into the category whose node is selected, and that node stays selected; from any
// other node it goes into the default category.
TEST_F(INWorkbenchCatalogControllerTest, MakeItem_GoesIntoTheSelectedCategory_ElseTheDefault)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    // The category is inserted straight into the context, without a controller, and the settle
    // below lets the sidebar pick it up as a node.
    auto *tools = context.insertNewObject<MOCategory>(QStringLiteral("Category"));
    tools->setTitle(QStringLiteral("Tools"));
    settle();
    sidebar(workbench)->selectNodeWithRepresentedObject(KeyValue::fromObject(tools));
    settle();
    // Kept to check that adding an item does not move the sidebar selection away from this node.
    INSidebarItem *toolsNode = sidebar(workbench)->selectedItem();
    ASSERT_TRUE(toolsNode);

    // The command is sent with no sender, as a menu or shortcut would, and the test then looks for
    // the new item as the pane's single selection.
    workbench->performCommand(INWorkbench::kAddItem, nullptr);
    settle();
    auto *pane = dynamic_cast<INWorkbenchCatalogController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *made = dynamic_cast<MOItem *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->category(), tools);
    EXPECT_FALSE(made->nr().isEmpty());
    EXPECT_EQ(sidebar(workbench)->selectedItem(), toolsNode);

    // Drafts is not a category node, so the next item must fall back to the default category of
    // the context.
    sidebar(workbench)->selectNodeWithIdentifier(QStringLiteral("INSidebarDrafts"));
    settle();
    workbench->performCommand(INWorkbench::kAddItem, nullptr);
    settle();
    pane = dynamic_cast<INWorkbenchCatalogController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    made = dynamic_cast<MOItem *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->category(), MOCategory::defaultCategory(context));
}

// Three rules are named 1, 2, 3 and ordered 0, 1, 2; deleting the second renumbers the others; a rule
// dragged above the first row becomes the first; a drop onto a row, or from another table, is refused.
TEST_F(INWorkbenchCatalogControllerTest, PriceRules_AreRenumberedOnDeleteAndReorderedByDrag)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOItem *saw = item(*workbench->managedObjectContext(), "Saw", 30);
    INPriceRulesViewController rules;
    rules.setItem(saw);
    // Three rules added one by one get orders 0, 1 and 2 in the order they were added.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rules.addPriceRule());
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Rule 1@0", "Rule 2@1", "Rule 3@2" }));
    // The first rule's amount starts at the item's price of 30.
    EXPECT_EQ(rules.arrangedPriceRules().first()->amount(), Decimal(30));

    // Row 1 is "Rule 2"; selecting it whole row makes it the one removeSelectedPriceRule deletes.
    rules.selectionModel()->select(rules.model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    rules.removeSelectedPriceRule();
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Rule 1@0", "Rule 3@1" }));
    // With two rules left, the new one is named "Rule 3" again, as the expected list shows, so
    // names can repeat and only the order is renumbered.
    ASSERT_TRUE(rules.addPriceRule());
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Rule 1@0", "Rule 3@1", "Rule 3@2" }));
    // Renamed so the dragged rule can be told apart from the other "Rule 3".
    rules.arrangedPriceRules().last()->setName(QStringLiteral("Bulk"));

    QAbstractTableModel *model = rules.model();
    // The drag data comes from the model itself for row 2, the rule named "Bulk", as the table
    // would produce it.
    std::unique_ptr<QMimeData> dragged(model->mimeData({ model->index(2, 0) }));
    ASSERT_TRUE(dragged);
    // Row and column -1 with a valid parent index mean a drop onto row 0 itself, which must be
    // refused.
    EXPECT_FALSE(model->canDropMimeData(dragged.get(), Qt::MoveAction, -1, -1, model->index(0, 0)))
        << "a drop onto a row";
    INPriceRulesViewController other;
    other.setItem(saw);
    // A second controller for the same item must still refuse the data, so acceptance is tied to
    // the table the drag came from and not only to the item.
    EXPECT_FALSE(other.model()->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {})) << "from another table";
    ASSERT_TRUE(model->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    // Row 0 with no parent is the gap above the first row, so "Bulk" moves from order 2 to order 0
    // and the others shift down by one.
    ASSERT_TRUE(model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Bulk@0", "Rule 1@1", "Rule 3@2" }));

    // Down the list: above row 3 is after the last.
    settle();
    // The target 3 is one past the last index 2, meaning after the last rule; "Bulk" goes from 0
    // to the end and the others move up.
    rules.movePriceRule(0, 3);
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Rule 1@0", "Rule 3@1", "Bulk@2" }));
    // Undo takes the last change back as one step.
    workbench->managedObjectContext()->undoManager()->undo();
    settle();
    EXPECT_EQ(ruleNames(saw->orderedPriceRules()), (QStringList { "Bulk@0", "Rule 1@1", "Rule 3@2" }));
}

// By keys alone: Ctrl+Down and Ctrl+Up on the table, and the Move buttons, move the selected rule a row,
// keep it selected and renumber every rule; at either end they change nothing; Delete removes it. Each
// move is one undo step.
TEST_F(INWorkbenchCatalogControllerTest, PriceRules_AreReorderedAndRemovedByKeys)
{
    INPriceRulesViewController rules;
    MOItem *saw = sawShownIn(rules);
    ASSERT_TRUE(saw);
    ManagedObjectContext &context = *saw->managedObjectContext();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rules.addPriceRule());
    // The view must be shown and active before key clicks reach the table, which is why the test
    // waits for the window to become active.
    QWidget *view = rules.view();
    view->resize(480, 360);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    auto *table = view->findChild<QTableView *>(QStringLiteral("tableView"));
    ASSERT_TRUE(table);
    table->setFocus(Qt::OtherFocusReason);
    // Making "Rule 1" current as well as selected gives the key handlers a row to move; every step
    // below expects "Rule 1" to stay selected.
    table->selectionModel()->setCurrentIndex(table->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Returns an empty string unless exactly one row is selected, so a lost or widened selection
    // fails the check below.
    const auto selectedName = [&] {
        const QModelIndexList rows = rules.selectionModel()->selectedRows();
        return rows.size() == 1 ? rules.arrangedPriceRules().at(rows.first().row())->name() : QString();
    };
    // Clearing the undo stack after the three adds lets canUndo at the end prove that exactly the
    // moves were recorded.
    context.undoManager()->removeAllActions();

    // Each step is a key press or button click followed by the rule order expected afterwards; the
    // "at the end" and "at the top" steps expect the same order as the step before.
    const struct {
        const char *step;
        std::function<void()> press;
        QStringList expected;
    } steps[] = {
        { "Ctrl+Down", [&] { QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier); }, { "Rule 2@0", "Rule 1@1", "Rule 3@2" } },
        { "Ctrl+Down again", [&] { QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier); }, { "Rule 2@0", "Rule 3@1", "Rule 1@2" } },
        { "Ctrl+Down at the end", [&] { QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier); }, { "Rule 2@0", "Rule 3@1", "Rule 1@2" } },
        { "Ctrl+Up", [&] { QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier); }, { "Rule 2@0", "Rule 1@1", "Rule 3@2" } },
        { "Move Up", [&] { view->findChild<QToolButton *>(QStringLiteral("moveUpButton"))->click(); }, { "Rule 1@0", "Rule 2@1", "Rule 3@2" } },
        { "Move Up at the top", [&] { view->findChild<QToolButton *>(QStringLiteral("moveUpButton"))->click(); }, { "Rule 1@0", "Rule 2@1", "Rule 3@2" } },
        { "Move Down", [&] { view->findChild<QToolButton *>(QStringLiteral("moveDownButton"))->click(); }, { "Rule 2@0", "Rule 1@1", "Rule 3@2" } },
    };
    // Each press is followed by settle so that the renumbering and the reselection have happened
    // before the order and the selection are compared.
    for (const auto &step : steps) {
        step.press();
        settle();
        EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), step.expected) << step.step;
        EXPECT_EQ(selectedName(), QStringLiteral("Rule 1")) << step.step << ": the moved rule stays selected";
    }
    // One step back per move that changed the order (five), not per renumbered rule.
    UndoManager *undo = context.undoManager();
    // Five moves changed the order: Ctrl+Down, Ctrl+Down again, Ctrl+Up, Move Up and Move Down.
    // Undoing Move Down turns "Rule 2, Rule 1, Rule 3" back into "Rule 1, Rule 2, Rule 3".
    undo->undo();
    settle();
    EXPECT_EQ(ruleNames(saw->orderedPriceRules()), (QStringList { "Rule 1@0", "Rule 2@1", "Rule 3@2" }));
    // The other four undos go back through Move Up (2,1,3), Ctrl+Up (2,3,1), Ctrl+Down again
    // (2,1,3) and Ctrl+Down (1,2,3), ending where the rules started.
    for (int i = 0; i < 4; ++i)
        undo->undo();
    settle();
    EXPECT_EQ(ruleNames(saw->orderedPriceRules()), (QStringList { "Rule 1@0", "Rule 2@1", "Rule 3@2" }));
    // Nothing left to undo proves that each move was one step and that the ends, where nothing
    // changed, added none.
    EXPECT_FALSE(undo->canUndo());

    // Moving with several rules selected would be ambiguous: nothing moves.
    rules.selectionModel()->select(QItemSelection(rules.model()->index(0, 0), rules.model()->index(1, 1)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    rules.moveSelectedPriceRule(+1);
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Rule 1@0", "Rule 2@1", "Rule 3@2" }));

    // Row 1 is "Rule 2"; Delete on the table removes it, and the remaining rules are numbered 0
    // and 1.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_Delete);
    settle();
    EXPECT_EQ(ruleNames(rules.arrangedPriceRules()), (QStringList { "Rule 1@0", "Rule 3@1" }));
}

// The selected rule's condition shows in the predicate editor and every edit there is stored at once in
// the rule, decides which lines the rule prices and is undone as one step; another rule shows its own
// condition; without one selected rule the editor is disabled; a condition no row can show is kept as
// it is and cannot be edited.
TEST_F(INWorkbenchCatalogControllerTest, PriceRuleCondition_IsEditedInThePredicateEditor)
{
    INPriceRulesViewController rules;
    MOItem *saw = sawShownIn(rules);
    ASSERT_TRUE(saw);
    ManagedObjectContext &context = *saw->managedObjectContext();
    QWidget *view = rules.view();
    // Two rules are added; "bulk" is first in order, which matters for the line pricing checked
    // further down.
    MOPriceRule *bulk = rules.addPriceRule();
    MOPriceRule *other = rules.addPriceRule();
    ASSERT_TRUE(bulk && other);
    bulk->setAmount(Decimal(25));
    VQPredicateEditor *editor = rules.conditionEditor();
    ASSERT_TRUE(editor);
    auto *host = view->findChild<QWidget *>(QStringLiteral("conditionHostView"));
    ASSERT_TRUE(host);
    // Before any row is selected, the editor's host view is disabled and no rule is tied to the
    // editor.
    EXPECT_FALSE(host->isEnabled()) << "no rule selected";
    EXPECT_EQ(rules.conditionRule(), nullptr);

    // Selects whole rows first to last through both columns, then settles so the editor follows
    // the new selection.
    const auto select = [&](int first, int last) {
        rules.selectionModel()->select(QItemSelection(rules.model()->index(first, 0), rules.model()->index(last, 1)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
    };
    // Decodes the rule's archived condition and returns its format string, or "(none)" when the
    // stored data yields no predicate.
    const auto stored = [](const MOPriceRule *rule) {
        const PredicatePtr condition = Predicate::fromArchivedData(rule->predicate());
        return condition ? condition->predicateFormat() : QStringLiteral("(none)");
    };
    select(0, 0);
    EXPECT_TRUE(host->isEnabled());
    EXPECT_EQ(rules.conditionRule(), bulk);
    PredicateEditorController &rows = editor->controller();
    ASSERT_TRUE(rows.isEditable());
    // The editor's value must match exactly what the rule has stored, before any edit is made.
    EXPECT_EQ(rows.objectValue()->predicateFormat(), stored(bulk));
    const PredicateEditorController::RowPath first { 0 };
    ASSERT_TRUE(rows.rowAt(first));
    // The first row's left side is the quantity key path, and "Quantity" is the only key the
    // editor offers.
    EXPECT_EQ(rows.keyPathOfRow(first), QStringLiteral("quantity"));
    EXPECT_EQ(rows.leftTitles(), QStringList { QStringLiteral("Quantity") });

    // "Quantity is at least 10", as the pop-ups and the field set it.
    const QList<PredicateEditorController::OperatorChoice> choices = rows.operatorChoices(QStringLiteral("quantity"));
    // The operator is found by its shown title; if several share a title, the last one is taken,
    // and -1 stays when none matches, which the ASSERT below catches.
    int atLeast = -1;
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).title == QLatin1String("is at least"))
            atLeast = i;
    ASSERT_GE(atLeast, 0);
    // Cleared here so that the undo below takes back only edits made in the editor.
    context.undoManager()->removeAllActions();
    rows.setRowOperatorChoice(first, atLeast);
    rows.setRowRightValue(first, qint64(10));
    settle();
    EXPECT_EQ(stored(bulk), QStringLiteral("quantity >= 10"));
    // A second row narrows it: fewer than 100.
    const PredicateEditorController::RowPath second = rows.addRow(first);
    rows.setRowRightValue(second, qint64(100));
    int lessThan = -1;
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).title == QLatin1String("is less than"))
            lessThan = i;
    rows.setRowOperatorChoice(second, lessThan);
    settle();
    EXPECT_EQ(stored(bulk), QStringLiteral("quantity >= 10 AND quantity < 100"));
    // The other rule's "quantity > 1" must be untouched by edits made while bulk was shown.
    EXPECT_EQ(stored(other), QStringLiteral("quantity > 1")) << "the other rule keeps its own condition";

    // Undo takes the second row back in one step, and the editor shows the condition as it is again.
    context.undoManager()->undo();
    settle();
    EXPECT_EQ(stored(bulk), QStringLiteral("quantity >= 10"));
    EXPECT_EQ(rows.objectValue()->predicateFormat(), stored(bulk));
    context.undoManager()->redo();
    settle();
    EXPECT_EQ(rows.objectValue()->predicateFormat(), QStringLiteral("quantity >= 10 AND quantity < 100"));

    // Lines of the saw: the first rule whose condition a line meets prices it.
    MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    // A line made from the saw, so its price rules are the two set up above.
    MOLineItem *line = INEntryLineItemController(context).insertNewLineItemsWithItems({ saw }, 0, invoice).first();
    const struct {
        const char *quantity;
        MOPriceRule *rule;
    } lines[] = { { "1", nullptr }, { "5", other }, { "10", bulk }, { "99", bulk }, { "100", other } };
    for (const auto &[quantity, rule] : lines) {
        line->setQuantity1(Decimal::fromString(QString::fromLatin1(quantity)));
        EXPECT_EQ(line->conformingPriceRule(), rule) << quantity;
    }

    // The other rule shows its own; two rules selected show none.
    select(1, 1);
    EXPECT_EQ(rules.conditionRule(), other);
    EXPECT_EQ(rows.objectValue()->predicateFormat(), QStringLiteral("quantity > 1"));
    // With two rules selected there is no single rule to show, so the editor lets go and its host
    // is disabled.
    select(0, 1);
    EXPECT_EQ(rules.conditionRule(), nullptr);
    EXPECT_FALSE(host->isEnabled());

    // A condition on something other than the quantity is kept, not shown as editable rows.
    other->setPredicate(Predicate::parse(QStringLiteral("quantity > 1 AND item.title == 'Saw'"))->archivedData());
    const QByteArray kept = other->predicate();
    select(1, 1);
    EXPECT_FALSE(rows.isEditable());
    EXPECT_EQ(other->predicate(), kept);

    // A deleted rule lets go of the editor.
    select(0, 0);
    // Removing the rule the editor showed must clear the editor's rule and disable it, not leave
    // it pointing at the deleted rule.
    rules.removeSelectedPriceRule();
    settle();
    EXPECT_EQ(rules.conditionRule(), nullptr);
    EXPECT_FALSE(host->isEnabled());
}

// The stock sheet adds and edits entries only on OK; the filters "In Stock" and "Sold out" follow the
// available quantity.
TEST_F(INWorkbenchCatalogControllerTest, StockSheet_AddsAndEditsOnOK_AndTheFiltersFollow)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = item(context, "Saw", 30);
    item(context, "Drill", 90);
    INWorkbenchCatalogController *pane = catalogue(workbench);
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    INItemStockViewController *stockPage = nullptr;
    // The stock page is one of the pane's detail pages, found by type; if several matched, the
    // last one would be kept.
    for (INWorkbenchDetailViewController *page : pane->detailViewControllers())
        if (auto *stock = dynamic_cast<INItemStockViewController *>(page))
            stockPage = stock;
    ASSERT_TRUE(stockPage);
    INStockController *stock = stockPage->stockController();
    ASSERT_EQ(stock->item(), saw);

    stock->addStock();
    ASSERT_TRUE(stock->sheet());
    stock->sheet()->window()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->setText(QStringLiteral("5"));
    // Ending the sheet with 0 is the Cancel path, as the message on the next line says; the typed
    // 5 must not reach the item.
    endLastSheet(0);
    EXPECT_TRUE(saw->stocks().isEmpty()) << "Cancel adds nothing";

    stock->addStock();
    stock->sheet()->window()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->setText(QStringLiteral("5"));
    // Ending with 1 takes the OK path, so the sheet's quantity of 5 becomes the item's single
    // stock entry.
    endLastSheet(1);
    ASSERT_EQ(saw->stocks().size(), 1);
    EXPECT_EQ(saw->sumOfAvailableItemsInStock(), Decimal(5));

    // A quantity that cannot be read changes nothing.
    stock->stocksController()->setSelectionIndex(0);
    stock->editSelectedStock();
    // The edit sheet opens on the stored quantity, 5, not on an empty field.
    EXPECT_EQ(stock->sheet()->window()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->text(), QStringLiteral("5"));
    // "five" cannot be read as a number, so OK must leave the quantity at 5.
    stock->sheet()->window()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->setText(QStringLiteral("five"));
    endLastSheet(1);
    EXPECT_EQ(saw->sumOfAvailableItemsInStock(), Decimal(5));
    stock->editSelectedStock();
    stock->sheet()->window()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->setText(QStringLiteral("7"));
    endLastSheet(1);
    EXPECT_EQ(saw->sumOfAvailableItemsInStock(), Decimal(7));

    // Saw now has 7 available and Drill has no stock entry at all, so each filter lists just one
    // of the two items.
    chooseFilter(pane, "In Stock");
    EXPECT_EQ(listedTitles(pane), QStringList { QStringLiteral("Saw") });
    chooseFilter(pane, "Sold out");
    EXPECT_EQ(listedTitles(pane), QStringList { QStringLiteral("Drill") });
}

// With "In Stock" chosen, deleting the saw's only stock entry takes the saw out of the list, and
// "Sold out" then lists it: the list follows a quantity that changes through a stock entry.
TEST_F(INWorkbenchCatalogControllerTest, DeletingTheLastStockEntry_MovesTheItemFromInStockToSoldOut)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = item(context, "Saw", 30);
    item(context, "Drill", 90);
    // The stock entry is inserted straight into the context, so the "In Stock" list must pick it
    // up without the stock sheet being involved.
    auto *received = context.insertNewObject<MOStock>(QStringLiteral("Stock"));
    received->setQuantity(Decimal(4));
    received->setItem(saw);
    settle();
    INWorkbenchCatalogController *pane = catalogue(workbench);
    ASSERT_TRUE(pane);
    chooseFilter(pane, "In Stock");
    ASSERT_EQ(listedTitles(pane), QStringList { QStringLiteral("Saw") });
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    INItemStockViewController *stockPage = nullptr;
    for (INWorkbenchDetailViewController *page : pane->detailViewControllers())
        if (auto *stock = dynamic_cast<INItemStockViewController *>(page))
            stockPage = stock;
    ASSERT_TRUE(stockPage);
    INStockController *stock = stockPage->stockController();
    ASSERT_EQ(stock->item(), saw);
    stock->stocksController()->setSelectionIndex(0);
    // The deletion goes through the stock controller; the list below must follow the quantity as
    // it falls from 4 to 0.
    stock->deleteSelectedStocks();
    settle();
    EXPECT_TRUE(saw->stocks().isEmpty());
    EXPECT_EQ(saw->sumOfAvailableItemsInStock(), Decimal(0));
    // Saw was the only item in stock, so the list becomes empty and "Sold out" then lists both
    // items.
    EXPECT_TRUE(listedTitles(pane).isEmpty()) << "the saw left \"In Stock\"";
    chooseFilter(pane, "Sold out");
    EXPECT_EQ(listedTitles(pane), (QStringList { QStringLiteral("Drill"), QStringLiteral("Saw") }));
}

// The sheet's suppliers stay listed through the window's releases of unused objects, and a stock's
// supplier no longer marked as one stays listed and chosen, so saving the sheet keeps it.
TEST_F(INWorkbenchCatalogControllerTest, StockSheet_SuppliersStayListedAndAFormerSupplierIsKept)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = item(context, "Saw", 30);
    // The suppliers are made in the order Birch then Acme; the chooser below lists them after
    // "None" by company name, Acme before Birch.
    for (const char *company : { "Birch", "Acme" }) {
        auto *supplier = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
        supplier->setIsCompany(true);
        supplier->setCompany(QString::fromLatin1(company));
        supplier->setIsSupplier(true);
    }
    INWorkbenchCatalogController *pane = catalogue(workbench);
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    INStockController *stock = nullptr;
    for (INWorkbenchDetailViewController *page : pane->detailViewControllers())
        if (auto *stockPage = dynamic_cast<INItemStockViewController *>(page))
            stock = stockPage->stockController();
    ASSERT_TRUE(stock);
    // Looked up afresh on each call, because the sheet and its chooser are made anew each time
    // addStock or editSelectedStock opens one.
    const auto chooser = [stock] { return stock->sheet()->window()->findChild<QComboBox *>(QStringLiteral("supplierChooser")); };
    const auto titles = [&chooser] {
        QStringList shown;
        for (int index = 0; index < chooser()->count(); ++index)
            shown.append(chooser()->itemText(index));
        return shown;
    };

    stock->addStock();
    ASSERT_EQ(titles(), (QStringList { QStringLiteral("None"), QStringLiteral("Acme"), QStringLiteral("Birch") }));
    context.undoManager()->removeAllActions();
    // Released while the sheet is open, with nothing on the undo stack; the chooser must still
    // hold both suppliers, so index 2 below is still Birch.
    context.releaseUnusedObjects();
    chooser()->setCurrentIndex(2);
    stock->sheet()->window()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->setText(QStringLiteral("3"));
    endLastSheet(1);
    ASSERT_EQ(saw->stocks().size(), 1);
    MOClient *birch = saw->stocks().first()->supplier();
    ASSERT_TRUE(birch);
    EXPECT_EQ(birch->company(), QStringLiteral("Birch"));

    // Birch is no longer marked as a supplier but is still the stock's supplier.
    birch->setIsSupplier(false);
    stock->stocksController()->setSelectionIndex(0);
    stock->editSelectedStock();
    // The stock's own supplier is still listed right after "None", ahead of Acme, and chosen, so
    // OK keeps it instead of switching to another entry.
    EXPECT_EQ(titles(), (QStringList { QStringLiteral("None"), QStringLiteral("Birch"), QStringLiteral("Acme") }));
    EXPECT_EQ(chooser()->currentIndex(), 1);
    endLastSheet(1);
    EXPECT_EQ(saw->stocks().first()->supplier(), birch);
}

// The label chosen from the General page's colour-label menu colours the item's row in the list, and one
// undo takes it back.
TEST_F(INWorkbenchCatalogControllerTest, LabelMenu_ColoursTheItemsRow)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = item(context, "Saw", 30);
    item(context, "Drill", 90);
    INWorkbenchCatalogController *pane = catalogue(workbench);
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    context.undoManager()->removeAllActions();
    // The General page is the pane's first detail page; the test relies on that order.
    auto *general = dynamic_cast<INItemGeneralViewController *>(pane->detailViewControllers().first());
    ASSERT_TRUE(general);
    auto *button = general->view()->findChild<QToolButton *>(QStringLiteral("labelButton"));
    ASSERT_TRUE(button && button->menu() && button->isEnabled());
    const QList<QAction *> labels = button->menu()->actions();
    // At least eight label actions are expected; action 1 is expected to set label index 1, and
    // index 0 is what undo later returns to.
    ASSERT_GE(labels.size(), 8);
    labels.at(1)->trigger();
    settle();
    EXPECT_EQ(saw->labelColorIndex(), 1);
    // Reads the label colour role from the item's row in the pane's list; -1 means the item is not
    // listed at all.
    const auto rowLabel = [pane](const MOItem *shown) {
        ArrayController *list = pane->arrayController();
        const qsizetype row = list->indexOfObject(KeyValue::fromObject(const_cast<MOItem *>(shown)));
        return row < 0 ? -1 : list->index(int(row), 0).data(ItemRoles::ColorLabelRole).toInt();
    };
    EXPECT_EQ(rowLabel(saw), 1);
    // One undo takes the label back to 0 both in the item and in its row, so the list follows the
    // undo too.
    context.undoManager()->undo();
    settle();
    EXPECT_EQ(saw->labelColorIndex(), 0);
    EXPECT_EQ(rowLabel(saw), 0);
}

// A duplicate takes the next number and becomes the selection.
TEST_F(INWorkbenchCatalogControllerTest, Duplicate_NumbersTheCopyAndSelectsIt)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOItem *saw = item(*workbench->managedObjectContext(), "Saw", 30);
    INWorkbenchCatalogController *pane = catalogue(workbench);
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    // Duplicates the selected saw; the copy must become the only selection and carry a different
    // number.
    pane->duplicate();
    settle();
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *copy = dynamic_cast<MOItem *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, saw);
    EXPECT_EQ(copy->title(), QStringLiteral("Saw"));
    EXPECT_NE(copy->nr(), saw->nr());
    // Both the original and the copy are listed under the same title.
    EXPECT_EQ(listedTitles(pane), (QStringList { QStringLiteral("Saw"), QStringLiteral("Saw") }));
}

// A smart catalogue whose stored search cannot be read lists no item (never all of them), says why above
// the list, and counts nothing in the sidebar; so does a smart folder of documents.
TEST_F(INWorkbenchCatalogControllerTest, SmartCatalogOrFolderWithUnreadableSearch_ListsNothingAndSaysSo)
{
    // Gives the notice label's text only when the label exists and is not hidden; otherwise an
    // empty string.
    const auto shownNotice = [](INWorkbenchContentController *pane) {
        auto *label = pane->view()->findChild<QLabel *>(QStringLiteral("noticeLabel"));
        return label && !label->isHidden() ? label->text() : QString();
    };
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    item(context, "Saw", 30);
    item(context, "Drill", 90);
    MOSmartCollection *broken = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Item"), context);
    broken->setTitle(QStringLiteral("Broken"));
    broken->setShowsInSidebar(true);
    // The stored search is set to bytes that do not decode as an archive; the pane must then list
    // nothing rather than every item.
    broken->setPredicateData(QByteArray("not an archive"));
    MOSmartCollection *priced = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Item"), context);
    priced->setTitle(QStringLiteral("Dear"));
    priced->setShowsInSidebar(true);
    // A working smart catalogue next to the broken one: of Saw at 30 and Drill at 90, only Drill
    // is above 50.
    ASSERT_TRUE(priced->setPredicate(Predicate::parse(QStringLiteral("price > 50"))));
    settle();

    sidebar(workbench)->selectNodeWithRepresentedObject(KeyValue::fromObject(broken));
    settle();
    auto *pane = dynamic_cast<INWorkbenchCatalogController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(listedTitles(pane).isEmpty());
    EXPECT_FALSE(pane->notice().isEmpty());
    EXPECT_EQ(shownNotice(pane), pane->notice());
    INSidebarItem *brokenNode = sidebar(workbench)->selectedItem();
    ASSERT_TRUE(brokenNode);
    // The sidebar counts nothing for the unreadable catalogue, in line with the empty list.
    EXPECT_EQ(sidebar(workbench)->countForItem(brokenNode), 0);

    sidebar(workbench)->selectNodeWithRepresentedObject(KeyValue::fromObject(priced));
    settle();
    // Switching to a readable catalogue clears the notice and lists Drill only.
    EXPECT_EQ(listedTitles(pane), QStringList { QStringLiteral("Drill") });
    EXPECT_TRUE(pane->notice().isEmpty());
    EXPECT_TRUE(shownNotice(pane).isEmpty());

    // One invoice exists, so Drafts later shows one document once the broken folder is left.
    ASSERT_TRUE(INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice")));
    MOSmartCollection *folder = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Entry"), context);
    folder->setTitle(QStringLiteral("Broken folder"));
    folder->setShowsInSidebar(true);
    folder->setPredicateData(QByteArray("not an archive"));
    settle();
    sidebar(workbench)->selectNodeWithRepresentedObject(KeyValue::fromObject(folder));
    settle();
    auto *documents = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_TRUE(documents);
    EXPECT_EQ(documents->arrayController()->arrangedObjects().size(), 0);
    // The documents pane shows its own notice text for an unreadable smart folder, and lists
    // nothing.
    EXPECT_TRUE(shownNotice(documents).contains(QStringLiteral("smart folder cannot be read")))
        << shownNotice(documents).toStdString();
    workbench->selectSidebarNodeWithIdentifier(INSidebarRootItem::kDraftsIdentifier);
    settle();
    // Leaving the folder for Drafts lists the invoice again and hides the notice.
    EXPECT_EQ(documents->arrayController()->arrangedObjects().size(), 1);
    EXPECT_TRUE(shownNotice(documents).isEmpty());
}

// Through the window: the Item button adds an item, typing gives it a title and a price, a smart
// catalogue of priced items lists it, and its row dragged is one the lines of an invoice accept.
TEST_F(INWorkbenchCatalogControllerTest, Window_AddsAnItem_ListsItInASmartCatalog_AndDragsItIntoAnInvoice)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    QMainWindow *window = workbench->window();
    window->resize(1180, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The toolbar's Item action is found by its object name and triggered, as a click would do.
    auto *itemButton = window->findChild<QAction *>(QStringLiteral("add_item"));
    ASSERT_TRUE(itemButton);
    ASSERT_TRUE(itemButton->isEnabled());
    itemButton->trigger();
    settle();
    auto *pane = dynamic_cast<INWorkbenchCatalogController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *made = dynamic_cast<MOItem *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_TRUE(made);
    auto *general = dynamic_cast<INItemGeneralViewController *>(pane->detailViewControllers().first());
    ASSERT_TRUE(general);
    auto *title = general->view()->findChild<QLineEdit *>(QStringLiteral("titleField"));
    auto *price = general->view()->findChild<QLineEdit *>(QStringLiteral("priceField"));
    ASSERT_TRUE(title && price);
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Chisel"));
    // Tab moves focus to the price field, which takes the typed title out of the title field
    // first.
    QTest::keyClick(title, Qt::Key_Tab);
    // Selecting all first makes the typed text replace whatever the price field showed, rather
    // than add to it.
    price->selectAll();
    QTest::keyClicks(price, QStringLiteral("12.50"));
    // Return ends editing of the price field; "12.50" is then stored as the decimal 12.5.
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    EXPECT_EQ(made->title(), QStringLiteral("Chisel"));
    EXPECT_EQ(made->price(), Decimal::fromString(QStringLiteral("12.5")));

    MOSmartCollection *priced = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Item"), context);
    priced->setTitle(QStringLiteral("Priced"));
    priced->setShowsInSidebar(true);
    // With only the chisel priced above 0, the smart catalogue lists it alone, and the same
    // catalogue pane stays current.
    ASSERT_TRUE(priced->setPredicate(Predicate::parse(QStringLiteral("price > 0"))));
    settle();
    sidebar(workbench)->selectNodeWithRepresentedObject(KeyValue::fromObject(priced));
    settle();
    ASSERT_EQ(workbench->currentContentController(), pane);
    EXPECT_EQ(listedTitles(pane), QStringList { QStringLiteral("Chisel") });

    // The row as the list drags it.
    const QModelIndex row = pane->tableView()->model()->index(0, 0);
    ASSERT_TRUE(pane->tableView()->model()->flags(row) & Qt::ItemIsDragEnabled);
    // The drag data is made by the list's own model for the first row and must carry URLs, which
    // the invoice's lines are then asked to accept.
    std::unique_ptr<QMimeData> dragged(pane->tableView()->model()->mimeData({ row }));
    ASSERT_TRUE(dragged && dragged->hasUrls());

    MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    settle();
    auto *documents = showPane<INWorkbenchEntryController>(workbench, INWorkbench::kEntryControllerKey);
    ASSERT_TRUE(documents);
    documents->selectObject(KeyValue::fromObject(invoice));
    settle();
    auto *lines = documents->linesController();
    ASSERT_TRUE(lines);
    auto *linesTable = lines->view()->findChild<QTableView *>();
    ASSERT_TRUE(linesTable);
    QAbstractItemModel *linesModel = linesTable->model();
    const int linesBefore = linesModel->rowCount();
    // Row linesBefore is the row after the last line, so the drop appends.
    ASSERT_TRUE(linesModel->canDropMimeData(dragged.get(), Qt::CopyAction, linesBefore, 0, {}));
    // Counts any edit the lines model refuses during the drop; none is expected.
    QSignalSpy refused(linesModel, SIGNAL(editRefused(QString, QModelIndex)));
    linesModel->dropMimeData(dragged.get(), Qt::CopyAction, linesBefore, 0, {});
    settle();
    EXPECT_EQ(refused.count(), 0);
    ASSERT_EQ(linesModel->rowCount(), linesBefore + 1);
    const QList<MOLineItem *> ordered = invoice->orderedLineItems();
    ASSERT_EQ(ordered.size(), linesBefore + 1);
    // The new line must point at the dragged item and take its title and price.
    EXPECT_EQ(ordered.last()->item(), made) << "the dropped row became the invoice's last line";
    EXPECT_EQ(ordered.last()->title(), QStringLiteral("Chisel"));
    EXPECT_EQ(ordered.last()->price(), Decimal::fromString(QStringLiteral("12.5")));
}

// By keys alone: F6 goes from the list to the item's pages, the arrow keys choose each page on its tab bar,
// and Tab from there reaches every control of the page, in order, before it leaves the page.
TEST_F(INWorkbenchCatalogControllerTest, ByKeyboard_EveryControlOfTheItemsPagesIsReached)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = item(context, "Saw", 30);
    // A stock entry and a price rule give the stock and rule pages controls to reach.
    auto *stock = context.insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
    stock->setQuantity(Decimal(4));
    stock->setItem(saw);
    {
        // The rule is added through a short-lived rules controller; the rule stays with the item
        // once the controller is gone.
        INPriceRulesViewController rules;
        rules.setItem(saw);
        ASSERT_TRUE(rules.addPriceRule());
    }
    QMainWindow *window = workbench->window();
    window->resize(1180, 760);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    INWorkbenchCatalogController *pane = catalogue(workbench);
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    // With a rule selected, its condition's controls are on the page too.
    auto *general = dynamic_cast<INItemGeneralViewController *>(pane->detailViewControllers().first());
    ASSERT_TRUE(general);
    // Selecting the rule enables its condition editor, so its controls must be reached by the walk
    // too.
    general->priceRulesViewController()->selectionModel()->select(
        general->priceRulesViewController()->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    ASSERT_TRUE(general->priceRulesViewController()->conditionRule());
    const auto *conditionKey = general->priceRulesViewController()->conditionEditor()->findChild<QComboBox *>();
    ASSERT_TRUE(conditionKey && conditionKey->isEnabled());
    // Returns a description for each control the keyboard walk did not reach; an empty list means
    // every control was reached in order.
    const QStringList misses = keyboardWalkMisses(workbench, pane);
    EXPECT_TRUE(misses.isEmpty()) << misses.join(u'\n').toStdString();
}

// With AMBREL_SCREENSHOT_DIR set: in a 1180×760 window, a smart catalogue of the dearer items (one of them
// labelled) with an item selected whose general page shows two custom fields, one filled, and the
// general page's colour-label menu opened; saved there to be looked at.
TEST_F(INWorkbenchCatalogControllerTest, Screenshots_SmartCatalogCustomFieldsAndLabelMenu)
{
    // An empty folder means the screenshot folder is not set, and the test is skipped rather than
    // failed.
    const QString folder = WorkbenchTest::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    int order = 0;
    // Two custom fields for items, ordered 0 and 1; only "Material" is filled for the saw.
    for (const char *name : { "Material", "Warranty (months)" }) {
        auto *field = context.insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
        field->setContext(QStringLiteral("Item"));
        field->setName(QString::fromLatin1(name));
        field->setOrder(order++);
    }
    MOItem *saw = item(context, "Japanese pull saw, fine cut", 38);
    saw->setValueForAttributeName(QStringLiteral("Hardened steel"), QStringLiteral("Material"));
    item(context, "Cordless drill 18 V", 149)->setLabelColorIndex(2);
    item(context, "Chisel set of four", 64);
    item(context, "Pencil", 1);
    MOSmartCollection *dear = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Item"), context);
    dear->setTitle(QStringLiteral("Tools over 20"));
    dear->setShowsInSidebar(true);
    // Above 20 keeps the saw at 38, the drill at 149 and the chisel set at 64, and leaves out the
    // pencil at 1, which gives the three listed below.
    ASSERT_TRUE(dear->setPredicate(Predicate::parse(QStringLiteral("price > 20"))));
    QMainWindow *window = workbench->window();
    window->resize(1180, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    sidebar(workbench)->selectNodeWithRepresentedObject(KeyValue::fromObject(dear));
    settle();
    auto *pane = dynamic_cast<INWorkbenchCatalogController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    EXPECT_EQ(listedTitles(pane).size(), 3);
    pane->selectObject(KeyValue::fromObject(saw));
    settle();
    // The window is grabbed with the saw selected, so its general page with the custom fields is
    // in the picture.
    window->grab().save(QDir(folder).filePath(QStringLiteral("SmartCatalogCustomFields.png")));

    auto *general = dynamic_cast<INItemGeneralViewController *>(pane->detailViewControllers().first());
    ASSERT_TRUE(general);
    auto *button = general->view()->findChild<QToolButton *>(QStringLiteral("labelButton"));
    ASSERT_TRUE(button && button->menu());
    // The menu is opened just below the button, as a click on it would place it.
    button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
    settle();
    button->menu()->grab().save(QDir(folder).filePath(QStringLiteral("ColorLabelMenu.png")));
    // Hidden after the grab, so the open menu does not stay on screen once the test ends.
    button->menu()->hide();
}

} // namespace
