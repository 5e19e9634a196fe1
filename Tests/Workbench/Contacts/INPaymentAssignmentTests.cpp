/*
 * Checks how a client's payment that belongs to no document is split across the open balances of
 * its invoices. It does this through INPaymentAssignment directly and through the client payments
 * pane and its assign sheet. The fixture makes one client with two sent invoices, open by 80 and
 * 50, and a payment of 100. It saves them and clears the undo history. Each test includes rows or
 * sets amounts, which are clamped, calls splitPayment, and reads the result back from the payments
 * and the invoices' balances.
 */
#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Contacts/INClientPaymentsViewController.h"
#include "Workbench/Contacts/INPaymentAssignWindowController.h"
#include "Workbench/Contacts/INPaymentAssignment.h"

#include <QDialog>
#include <QTest>
#include <QTreeWidget>

using namespace WorkbenchWindowTest;

namespace {

class INPaymentAssignmentTest : public ContactsTest
{
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        client = makeClient(*context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"));
        // Two sent invoices whose open balances are 80 and 50 (each partly paid already, so the open
        // balance, not the total, is what an assignment may take).
        first = invoiceOpenBy(Decimal(80), QDate(2024, 1, 10));
        second = invoiceOpenBy(Decimal(50), QDate(2024, 2, 10));
        payment = orphanPayment(Decimal(100));
        ASSERT_TRUE(save(workbench));
        // Cleared after the save, so the undo in the first test takes back the split alone and not
        // the fixture's inserts.
        context->undoManager()->removeAllActions();
    }

    MOEntry *invoiceOpenBy(const Decimal &open, const QDate &date)
    {
        MOEntry *entry = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setClient(client);
        MOLineItem *line = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(200));
        entry->setEntryDate(QDateTime(date, QTime(9, 0)));
        entry->setSentDate(QDateTime(date, QTime(10, 0)));
        auto *earlier = context->insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
        earlier->setCurrency(entry->currency());
        // The earlier payment is the gross less the wanted open balance, whatever tax the gross
        // holds. For open 80 it pays gross − 80, so totalBalance comes out at 80, as the check
        // below requires.
        earlier->setAmount(entry->gross() - open);
        earlier->setPaymentDate(QDateTime(date, QTime(11, 0)));
        earlier->setEntry(entry);
        earlier->setClient(client);
        EXPECT_EQ(entry->totalBalance(), open);
        return entry;
    }

    // No entry is set, only the client, so this payment counts among the client's orphan payments.
    // Its currency comes from first, so SetUp must make the invoices before it. Its slip is
    // checked again on the payments the split makes.
    MOPayment *orphanPayment(const Decimal &amount)
    {
        auto *made = context->insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
        made->setCurrency(first->currency());
        made->setAmount(amount);
        made->setPaymentDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        made->setSlip(QStringLiteral("Transfer 77"));
        made->setClient(client);
        return made;
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOClient *client = nullptr;
    MOEntry *first = nullptr;
    MOEntry *second = nullptr;
    MOPayment *payment = nullptr;
};

// 100 over open balances of 80 and 50: the first takes 80, the second what is left, 20; confirming makes
// the two payments and deletes the split one, as one undo step.
TEST_F(INPaymentAssignmentTest, HundredOverEightyAndFifty_SplitsIntoEightyAndTwenty)
{
    INPaymentAssignment assignment(payment);
    ASSERT_EQ(assignment.rows().size(), 2);
    EXPECT_EQ(assignment.rows().at(0).document(), first);
    // Including a row fills it with the smaller of its open balance and what is left of the
    // payment: min(80, 100) = 80, leaving 20.
    assignment.setInclude(0, true);
    EXPECT_EQ(assignment.rows().at(0).amount, Decimal(80));
    EXPECT_EQ(assignment.remainingAmount(), Decimal(20));
    // The second row gets min(50, 20) = 20, so nothing is left.
    assignment.setInclude(1, true);
    EXPECT_EQ(assignment.rows().at(1).amount, Decimal(20));
    EXPECT_EQ(assignment.remainingAmount(), Decimal(0));
    // 45 is more than the 20 the payment still has beside row 0's 80, so the row stays at 20.
    assignment.setAmount(1, Decimal(45));
    EXPECT_EQ(assignment.rows().at(1).amount, Decimal(20)) << "never more than the payment holds";

    // One new payment per included row, in row order. Because the whole 100 is assigned, the
    // original is deleted and the second invoice keeps 50 − 20 = 30 open.
    const QList<MOPayment *> made = assignment.splitPayment();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made.at(0)->amount(), Decimal(80));
    EXPECT_EQ(made.at(0)->entry(), first);
    EXPECT_EQ(made.at(0)->slip(), QStringLiteral("Transfer 77"));
    EXPECT_EQ(made.at(1)->amount(), Decimal(20));
    EXPECT_EQ(made.at(1)->client(), client);
    EXPECT_TRUE(payment->isDeleted());
    EXPECT_EQ(first->totalBalance(), Decimal(0));
    EXPECT_EQ(second->totalBalance(), Decimal(30));

    // A single undo restores both the first invoice's balance and the orphan payment, so the split
    // was one undo step.
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(first->totalBalance(), Decimal(80));
    EXPECT_EQ(client->orphanPayments().size(), 1);
}

// A row takes at most its document's open balance; what is not assigned stays with the client.
TEST_F(INPaymentAssignmentTest, PartialAssignment_KeepsTheRestWithTheClient)
{
    INPaymentAssignment assignment(payment);
    // A row is also capped by its document's open balance: 95 becomes 80.
    assignment.setAmount(0, Decimal(95));
    EXPECT_EQ(assignment.rows().at(0).amount, Decimal(80)) << "not beyond the open balance";
    assignment.setAmount(0, Decimal(30));
    // A negative amount becomes 0, and a row at 0 is not among the included rows.
    assignment.setAmount(1, Decimal(-5));
    EXPECT_EQ(assignment.rows().at(1).amount, Decimal(0));
    EXPECT_EQ(assignment.includedRows().size(), 1);
    EXPECT_EQ(assignment.remainingAmount(), Decimal(70));
    // With 70 unassigned, the original payment is kept and cut to 70, still tied to no document.
    // The first invoice's open balance drops to 80 − 30 = 50.
    assignment.splitPayment();
    EXPECT_FALSE(payment->isDeleted());
    EXPECT_EQ(payment->amount(), Decimal(70));
    EXPECT_EQ(payment->entry(), nullptr);
    EXPECT_EQ(first->totalBalance(), Decimal(50));
}

// The payments pane: documents with their payments and the client's own payments; outstanding only
// hides what is paid; deleting with a document selected deletes nothing; assigning runs the sheet.
TEST_F(INPaymentAssignmentTest, PaymentsPane_ListsTheAccountAndAssignsThroughTheSheet)
{
    INWorkbenchClientController *pane = showPane(workbench);
    pane->selectObject(KeyValue::fromObject(client));
    settle();
    INClientPaymentsViewController *payments = pane->paymentsController();
    payments->view();
    EXPECT_EQ(payments->statementContent(), (QList<ManagedObject *> { first, second, payment }));
    EXPECT_EQ(payments->filteredPaymentsForClient(*client).size(), 3);

    payments->setSelectedObject(first);
    // With an invoice selected, the delete leaves it alone and the selection stays on it.
    payments->deleteSelectedPayment();
    EXPECT_FALSE(first->isDeleted());
    EXPECT_EQ(payments->selectedObject(), first);

    payments->setSelectedObject(payment);
    INPaymentAssignWindowController *sheet = payments->assignPayment();
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    sheet->assignment().setInclude(0, true);
    sheet->assignment().setInclude(1, true);
    m_sheets.sheets.last()->accept();
    settle();
    // The split payment is gone (the window may have saved it away already).
    EXPECT_TRUE(client->orphanPayments().isEmpty());
    EXPECT_EQ(first->totalBalance(), Decimal(0));

    // Outstanding drops only the invoice the split paid off; the second still has 30 open.
    payments->setListsOutstanding(true);
    EXPECT_EQ(payments->statementContent(), QList<ManagedObject *> { second }) << "the paid invoice goes";
    EXPECT_TRUE(pane->listsOutstanding());
}

} // namespace
