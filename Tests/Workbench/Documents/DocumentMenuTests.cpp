/*
 * Checks the document commands of the workbench window: the Document menu's contents, which
 * commands the selection enables, the line commands, deletion as one undo step with a refusal for
 * paid documents, and a document's detail views. The fixture registers the entry controller and
 * makes a widget context interface current, so alerts are collected in m_alerts for the test.
 * TearDown clears that interface again. Commands are looked up in the window's command router and
 * all actions are revalidated before each read, so isEnabled reflects the current selection and
 * document.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Bindings/WidgetContextInterface.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Documents/INDocumentCommands.h"
#include "Workbench/Documents/INEntryCustomViewController.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INEntryNotesViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sending/INEntrySendController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WorkbenchWindowTest;

class DocumentMenuTest : public WorkbenchWindowFixture
{
protected:
    // The entry pane is registered before any workbench opens, and the context interface is made
    // current so alerts reach m_alerts.
    void SetUp() override
    {
        INWorkbenchEntryController::registerController();
        ContextUserInterface::setCurrent(&m_contextInterface);
    }
    // Clears the global current interface so nothing points at this fixture's member after the
    // test ends.
    void TearDown() override { ContextUserInterface::setCurrent(nullptr); }

    // Makes an invoice with one item line titled like the subject, quantity 1 at the given price.
    static MOEntry *document(ManagedObjectContext &context, const char *subject, int price)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setSubject(QString::fromLatin1(subject));
        MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setTitle(QString::fromLatin1(subject));
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(price));
        return entry;
    }

    INWorkbenchEntryController *showPane(INWorkbench *workbench)
    {
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        settle();
        return dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    }

    // Revalidates every action after the lookup, so the enabled state read next matches the
    // current selection and document.
    static QAction *command(INWorkbench *workbench, const QString &name)
    {
        QAction *action = workbench->commandRouter()->action(name);
        workbench->commandRouter()->validateActions();
        return action;
    }

    // Compares texts without anything after a tab and without & mnemonic marks; separators are
    // skipped.
    static QStringList menuTitles(const QMenu *menu)
    {
        QStringList titles;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                titles.append(action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
        return titles;
    }

    static qsizetype count(ManagedObjectContext &context, const char *entity)
    {
        return context.countForFetchRequest(FetchRequest(QString::fromLatin1(entity)));
    }

    // Built on the fixture's alert sink; SetUp makes it the current interface.
    WidgetContextInterface m_contextInterface { m_alerts };
};

} // namespace

// The window's Document menu holds the document's commands and its lines'; File holds Save, Edit holds
// Delete.
TEST_F(DocumentMenuTest, MenuBar_HasTheDocumentMenuSaveAndDelete)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    QMenuBar *bar = workbench->window()->menuBar();
    QMenu *documentMenu = bar->findChild<QMenu *>(QStringLiteral("documentMenu"));
    ASSERT_NE(documentMenu, nullptr);
    // Ten entries in this order: the sending and locking commands, Delete Document, then the four
    // line commands.
    EXPECT_EQ(menuTitles(documentMenu),
              (QStringList { "Finalize…", "Save as PDF…", "Print…", "Email…", "Unlock…", "Delete Document", "Add Line",
                             "Remove Lines", "Move Line Up", "Move Line Down" }));
    EXPECT_EQ(command(workbench, StandardCommands::kPrint)->shortcut(), QKeySequence(QKeySequence::Print));
    // The bar's first menu holds Save and its second holds Delete.
    EXPECT_TRUE(bar->actions().first()->menu()->actions().contains(command(workbench, StandardCommands::kSave)));
    EXPECT_TRUE(bar->actions().at(1)->menu()->actions().contains(command(workbench, StandardCommands::kDelete)));

    // File ▸ Save (Ctrl+S) saves the database now.
    ManagedObjectContext &context = *workbench->managedObjectContext();
    document(context, "Shop fitting", 1200);
    ASSERT_TRUE(context.hasChanges());
    QAction *save = command(workbench, StandardCommands::kSave);
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    ASSERT_TRUE(save->isEnabled());
    // With unsaved changes, triggering Save must leave the context without changes and raise no
    // alert.
    save->trigger();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(m_alerts.alerts.isEmpty());
}

// Each command is enabled as the selection allows: nothing without a document; a draft can be finalised,
// not unlocked; a finalised one the other way round.
TEST_F(DocumentMenuTest, Commands_AreEnabledAsTheSelectionAllows)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    // These commands need a selected document, so they are checked together.
    const QStringList sending { INDocumentCommands::kFinalize, INDocumentCommands::kSaveAsPDF, StandardCommands::kPrint,
                                INDocumentCommands::kEmail, INDocumentCommands::kDeleteDocuments };
    // The pane shows its first document at once; with the selection taken away, nothing can be sent.
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    // The pane's first document is selected at once, so the selection is emptied by hand first.
    pane->arrayController()->setSelectedObjects({});
    settle();
    for (const QString &name : sending)
        EXPECT_FALSE(command(workbench, name)->isEnabled()) << name.toStdString() << " without a selection";

    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    for (const QString &name : sending)
        EXPECT_TRUE(command(workbench, name)->isEnabled()) << name.toStdString() << " on a draft";
    EXPECT_FALSE(command(workbench, INDocumentCommands::kUnlock)->isEnabled());

    // A sent date plus a number makes the invoice locked, as asserted next; Finalize then turns
    // off and Unlock on.
    invoice->setSentDate(QDateTime::currentDateTime());
    invoice->setNr(QStringLiteral("0001"));
    ASSERT_TRUE(invoice->isLocked());
    EXPECT_FALSE(command(workbench, INDocumentCommands::kFinalize)->isEnabled());
    EXPECT_TRUE(command(workbench, INDocumentCommands::kUnlock)->isEnabled());
    // A locked document's lines take no command.
    EXPECT_FALSE(command(workbench, INDocumentCommands::kAddLine)->isEnabled());
}

// The line commands act on the lines shown: Add Line adds a line, Remove removes the selected one.
TEST_F(DocumentMenuTest, LineCommands_ActOnTheLinesShown)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    // The window is sized and shown so the lines view can become visible and take focus.
    workbench->window()->resize(1180, 760);
    workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(workbench->window()));
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    ASSERT_TRUE(pane->linesController()->view()->isVisible()) << "the lines are the first detail view";

    QAction *addLine = command(workbench, INDocumentCommands::kAddLine);
    ASSERT_TRUE(addLine->isEnabled());
    addLine->trigger();
    settle();
    // The document started with one line, so adding one gives two.
    EXPECT_EQ(invoice->lineItems().size(), 2);

    QTableView *lines = pane->linesController()->tableView();
    lines->selectRow(0);
    QAction *remove = command(workbench, INDocumentCommands::kRemoveLines);
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    settle();
    EXPECT_EQ(invoice->lineItems().size(), 1);

    // The Delete key in the lines removes the line, not the document: Edit ▸ Delete stands aside there.
    addLine->trigger();
    settle();
    ASSERT_EQ(invoice->lineItems().size(), 2);
    // The key press needs the active window with focus in the table, so activation is awaited
    // first.
    workbench->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(workbench->window()));
    lines->setFocus();
    lines->selectRow(1);
    settle();
    QTest::keyClick(lines, Qt::Key_Delete);
    settle();
    EXPECT_EQ(invoice->lineItems().size(), 1);
    // The document survives and is still the only Entry, so Delete went to the line.
    EXPECT_FALSE(invoice->isDeleted());
    EXPECT_EQ(count(context, "Entry"), 1);
    workbench->window()->hide();
}

// Deleting from the list (the Delete key, Edit ▸ Delete, the context menu, Document ▸ Delete): one undo step;
// a document with payments is refused with the reason and stays.
TEST_F(DocumentMenuTest, Delete_IsOneUndoStepAndRefusedForADocumentWithPayments)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Shop fitting", 1200);
    MOEntry *paid = document(context, "Signage", 300);
    // A payment of 100 on the Signage document is what the refusal below rests on.
    auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    payment->setAmount(Decimal(100));
    paid->addToPayments(payment);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    workbench->window()->resize(1180, 760);
    workbench->window()->show();
    workbench->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(workbench->window()));

    // The Delete key on the list.
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    pane->tableView()->setFocus();
    settle();
    QTest::keyClick(pane->tableView(), Qt::Key_Delete);
    settle();
    // The deletion is saved at once, so the invoice is gone from the store rather than marked deleted.
    const QList<ManagedObject *> left = context.executeFetchRequest(FetchRequest(QStringLiteral("Entry")));
    // Only the paid document remains in the store.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first(), paid);
    ASSERT_TRUE(context.undoManager()->canUndo());
    // The deletion is a single undo step named Delete Document; undoing it brings the entry count
    // back to two.
    EXPECT_EQ(context.undoManager()->undoActionName(), QStringLiteral("Delete Document"));
    context.undoManager()->undo();
    settle();
    EXPECT_EQ(count(context, "Entry"), 2);

    // Edit ▸ Delete on a document with payments: refused, said why.
    pane->selectObject(KeyValue::fromObject(paid));
    settle();
    pane->tableView()->setFocus();
    // Edit ▸ Delete is enabled with the list focused and the paid document selected, yet must
    // refuse.
    QAction *editDelete = command(workbench, StandardCommands::kDelete);
    ASSERT_TRUE(editDelete->isEnabled());
    editDelete->trigger();
    settle();
    EXPECT_EQ(count(context, "Entry"), 2);
    // value(0) gives an empty string when no alert was raised, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(WorkbenchTest::alertTexts(m_alerts).value(0),
              QStringLiteral("Could not delete | The object is already deleted or it is in use. (Please delete all "
                             "assigned payments before deleting this entry)"));
    workbench->window()->hide();
}

// The detail views of a document: lines, preview, info, custom and notes; the notes are typed in the Notes
// view; the Info form has the payments button and the send menu.
TEST_F(DocumentMenuTest, DetailViews_AddCustomAndNotesAndTheInfoFormSendsAndTakesPayments)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    QStringList titles;
    for (const INWorkbenchDetailViewController *detail : pane->detailViewControllers())
        titles << detail->title();
    // Five detail views in this order; index 4 is Notes, used next.
    EXPECT_EQ(titles, (QStringList { "Lines", "Preview", "Info", "Custom", "Notes" }));

    auto *notes = qobject_cast<INEntryNotesViewController *>(pane->detailViewControllers().at(4));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->entry(), invoice);
    auto *field = notes->view()->findChild<QPlainTextEdit *>(QStringLiteral("notesField"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isReadOnly());

    // Each detail view shown with a send button sends through the pane's send menu.
    for (int index : { 2, 3, 4 }) {
        // Info, Custom and Notes are indexes 2 to 4; each must carry a send button whose menu is
        // the pane's own send menu, not a copy.
        pane->setDetailSelectionIndex(index);
        settle();
        auto *send = pane->detailViewControllers().at(index)->view()->findChild<QToolButton *>(QStringLiteral("sendButton"));
        ASSERT_NE(send, nullptr) << index;
        EXPECT_EQ(send->menu(), pane->sendController()->sendMenu()) << index;
    }
    INEntryGeneralViewController *info = pane->editController();
    auto *payments = info->view()->findChild<QPushButton *>(QStringLiteral("paymentsButton"));
    ASSERT_NE(payments, nullptr);
    // The payments button must not be hidden on an invoice.
    EXPECT_FALSE(payments->isHidden()) << "an invoice keeps a balance";

    // Pictures of the Info form and of the invoice's preview, for a person to look at.
    const QString folder = WorkbenchTest::screenshotFolder();
    // Pictures are taken only when a screenshot folder is set; otherwise this block is skipped.
    if (!folder.isEmpty()) {
        QMainWindow *window = workbench->window();
        window->resize(1180, 760);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // Info (index 2) then Preview (index 1) are shown and grabbed into the named files.
        for (const auto &[index, name] : { std::pair { 2, "InfoForm.png" }, std::pair { 1, "InvoicePreview.png" } }) {
            pane->setDetailSelectionIndex(index);
            settle();
            QTest::qWait(700); // the preview renders a moment after it shows
            settle();
            window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
        }
        // Returns to the Info view before the popover check.
        pane->setDetailSelectionIndex(2);
        settle();
    }
    // Opening the payments popover from the Info form must return a controller.
    EXPECT_NE(info->showPaymentsPopover(), nullptr);
}
