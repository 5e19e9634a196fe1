/*
 * Tests the editing side of ArrayController against the fixture store: a change too large to
 * report row by row, deleting the selection, opening a cell editor by column identifier, and how
 * cell edits show up as undo steps. Each test inserts MOItem rows, saves, and then builds a
 * controller over the fixture context with setFetch. Where ModelChecks is attached, it records the
 * model's signals and collects consistency failures, and the test expects that list to be empty.
 */
#include "ViewsAndControls/Controllers/ArrayController.h"

#include "Additions/ContextUserInterface.h"
#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "ViewsAndControls/Bindings/WidgetContextInterface.h"
#include "ViewsAndControls/Controllers/ModelChecks.h"
#include "ViewsAndControls/Controllers/TableViewAdditions.h"
#include "ViewsAndControls/Support/RecordingServices.h"

#include <QLineEdit>
#include <QTableView>

namespace {

class ArrayControllerEditingTest : public ModelTest
{
protected:
    // Inserts count unsaved items numbered N-0, N-1 and so on, in that order, so callers save()
    // before fetching; for example items(3) makes N-0, N-1 and N-2.
    QList<MOItem *> items(int count)
    {
        QList<MOItem *> made;
        for (int i = 0; i < count; ++i) {
            MOItem *item = insert<MOItem>();
            item->setNr(QStringLiteral("N-%1").arg(i));
            made.append(item);
        }
        return made;
    }
};

} // namespace

TEST_F(ArrayControllerEditingTest, ChangeTooLargeToTellRowByRow_IsOneLayoutChangeKeepingTheSelection)
{
    // Twenty more items than kMaxSteps, so renaming all of them makes more changes than the list
    // reports one by one; the test then expects a single layout change and no reset.
    const QList<MOItem *> all = items(int(FetchedResults::kMaxSteps) + 20);
    save();
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    list.setSortDescriptors({SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural)});
    ModelChecks checks(&list);
    // Selected before the bulk edit, so the check below shows that the selection stays on the same
    // object through the layout change.
    list.selectObject(all[7]->toVariant());

    for (MOItem *item : all)
        item->setTitle(QStringLiteral("Renamed"));
    // The renames reach the list only once the context reports its pending changes.
    context->processPendingChanges();

    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_EQ(checks.layouts.count(), 1);
    EXPECT_EQ(list.selectedObjects(), QVariantList{all[7]->toVariant()});
    EXPECT_EQ(list.count(), all.size());
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerEditingTest, DeletingTheSelection_DeletesTheSelectedObjectsAndSelectsAnother)
{
    const QList<MOItem *> all = items(3);
    save();
    RecordingAlertPresenter alerts;
    WidgetContextInterface interface(alerts);
    // The delete goes through the current context interface, which records alerts. It is set back
    // to nullptr at the end so the pointer does not outlive the local interface.
    ContextUserInterface::setCurrent(&interface);
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    list.setSelectedObjects({all[0]->toVariant(), all[2]->toVariant()});

    EXPECT_TRUE(list.deleteSelectedObjects());
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(alerts.alerts.isEmpty());
    // Rows 0 and 2 are deleted, so N-1 is the only row left; it becomes the selection and no alert
    // was raised.
    EXPECT_EQ(list.selectedObjects(), QVariantList{all[1]->toVariant()});
    ContextUserInterface::setCurrent(nullptr);
}

TEST_F(ArrayControllerEditingTest, EditColumnWithIdentifier_StartsEditingThatCellOnly)
{
    items(2);
    save();
    ArrayController list;
    // The trailing true marks nr editable, and title leaves it out; that is why editing title
    // below opens no editor.
    list.setColumns({{QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number"), {}, true},
                     {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title")}});
    list.setFetch(context.get(), QStringLiteral("Item"));
    QTableView view;
    list.attachView(&view);
    view.show();

    EXPECT_EQ(TableViewAdditions::indexOfColumnWithIdentifier(&view, QStringLiteral("title")), 1);
    EXPECT_EQ(TableViewAdditions::indexOfColumnWithIdentifier(&view, QStringLiteral("gross")), -1);
    TableViewAdditions::editColumnWithIdentifier(&view, QStringLiteral("title"), 1); // not editable
    EXPECT_EQ(view.indexWidget(list.index(1, 1)), nullptr);
    // An unknown identifier does nothing. Editing nr at row 1 then opens a line edit with its
    // whole text selected.
    TableViewAdditions::editColumnWithIdentifier(&view, QStringLiteral("gross"), 1);
    TableViewAdditions::editColumnWithIdentifier(&view, QStringLiteral("nr"), 1);
    auto *editor = qobject_cast<QLineEdit *>(view.indexWidget(list.index(1, 0)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), editor->text());
    // A drag image is made for row 1, but a null pixmap comes back for row 5, which lies past the
    // two rows.
    EXPECT_FALSE(TableViewAdditions::rowDragPixmap(&view, 1).isNull());
    EXPECT_TRUE(TableViewAdditions::rowDragPixmap(&view, 5).isNull());
}

TEST_F(ArrayControllerEditingTest, EditedCell_IsOneUndoStepNamedTypingAndAnUnchangedOneNone)
{
    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    item->setPrice(Decimal(10));
    save();
    QCoreApplication::processEvents(); // the insertion's undo step closes
    UndoManager *undo = context->undoManager();
    // Clearing the actions after the insertion's step has closed leaves the renumber step as the
    // only one to count from.
    undo->removeAllActions();
    item->setNr(QStringLiteral("C-1"));
    undo->setActionName(QStringLiteral("Renumber"));
    QCoreApplication::processEvents();
    ArrayController list;
    list.setColumns({{QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title"), {}, true},
                     {QStringLiteral("price"), QStringLiteral("price"), QStringLiteral("Price"), {}, true}});
    list.setFetch(context.get(), QStringLiteral("Item"));

    // The same price as text: the store finds it unchanged, so the step before keeps its name.
    EXPECT_TRUE(list.setData(list.index(0, 1), QStringLiteral("10")));
    QCoreApplication::processEvents();
    ASSERT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Renumber"));

    // A real change opens a second step named Typing, and undoing it brings back the title Chair.
    EXPECT_TRUE(list.setData(list.index(0, 0), QStringLiteral("Table")));
    QCoreApplication::processEvents();
    ASSERT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Typing"));
    undo->undo();
    EXPECT_EQ(item->title(), QStringLiteral("Chair"));
}
