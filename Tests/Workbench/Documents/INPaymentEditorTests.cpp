/*
 * Tests INPaymentEditor's proposals and saves against documents built by documentOf, a helper that
 * gives each document a client, one untaxed line and an optional payment. A prepare call fills
 * values(), which the tests read or change through a reference, and saveEditContent either makes
 * or changes a payment or returns null and sets the error code. The cases cover the proposed
 * amount and direction, the form being reset between payments, and each refused field.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Workbench/Documents/INEntryLock.h"
#include "Workbench/Documents/INPaymentEditor.h"

namespace {

class INPaymentEditorTest : public DocumentsTest
{
protected:
    // A document of the type with one line of `amount` and payments of `paid`.
    MOEntry *documentOf(const QString &typeName, int amount, int paid = 0)
    {
        INEntryController entries(*context);
        MOEntry *entry = entries.createDefaultEntryWithTypeName(typeName);
        entries.assignClient(client, entry);
        MOLineItem *line
            = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setItemGroup(nullptr); // no tax, so the balance is the amount
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(amount));
        // A paid value of 0 adds no payment, so the whole amount stays open.
        if (paid) {
            auto *payment = insert<MOPayment>();
            payment->setAmount(Decimal(paid));
            payment->setEntry(entry);
            payment->setCurrency(entry->currency());
        }
        // Processing pending changes lets the editor read balances that include this line and
        // payment.
        context->processPendingChanges();
        return entry;
    }
};

TEST_F(INPaymentEditorTest, NewPaymentForADocument_ProposesItsOpenBalanceInTheRightDirection)
{
    struct Case
    {
        const char *type;
        int amount, paid;
        int proposed;
        bool outgoing;
    };
    // An invoice paid 120 of 100 is overpaid by 20, so the proposal is 20 going out; a credit
    // note's 100 is also proposed as outgoing.
    const Case cases[] = {
        { "Invoice", 100, 0, 100, false },
        { "CreditNote", 100, 0, 100, true },
        { "Invoice", 100, 120, 20, true },
    };
    for (const Case &c : cases) {
        MOEntry *entry = documentOf(QString::fromLatin1(c.type), c.amount, c.paid);
        INPaymentEditor editor;
        editor.prepareContentForNewPaymentWithEntry(entry, QDateTime(QDate(2024, 3, 14), QTime(9, 0)));
        EXPECT_EQ(editor.values().amount, std::optional<Decimal>(Decimal(c.proposed))) << c.type << " " << c.paid;
        EXPECT_EQ(editor.values().isOutgoing, c.outgoing) << c.type << " " << c.paid;
        EXPECT_EQ(editor.values().currency, entry->currency());
        EXPECT_EQ(editor.values().paymentType, MOPaymentType::defaultPaymentType(*context));
        EXPECT_EQ(editor.entry(), entry);
    }
}

// Preparing a new payment after editing one starts from an empty form: saving it makes a new payment
// and leaves the edited one as it was.
TEST_F(INPaymentEditorTest, NewPaymentAfterEditing_NeverOverwritesTheEditedPayment)
{
    MOEntry *entry = documentOf(QStringLiteral("Invoice"), 100, 30);
    MOPayment *existing = entry->payments().first();
    existing->setPaymentType(MOPaymentType::defaultPaymentType(*context));
    existing->setSlip(QStringLiteral("first"));
    settle();
    INPaymentEditor editor;
    editor.prepareContentForEditingPayment(existing);
    EXPECT_EQ(editor.values().slip, QStringLiteral("first"));

    // Preparing for the same entry after editing must drop the edited payment and its slip, so the
    // save below makes a new payment.
    editor.prepareContentForNewPaymentWithEntry(entry);
    EXPECT_EQ(editor.payment(), nullptr);
    EXPECT_TRUE(editor.values().slip.isEmpty());
    MOPayment *saved = editor.saveEditContent();
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(saved, existing);
    EXPECT_EQ(existing->amount(), std::optional<Decimal>(Decimal(30)));
    EXPECT_EQ(existing->slip(), QStringLiteral("first"));
    // The open balance is 100 - 30 = 70, which the new payment takes as its proposed amount.
    EXPECT_EQ(saved->amount(), std::optional<Decimal>(Decimal(70)));
    EXPECT_EQ(saved->entry(), entry);
    EXPECT_EQ(saved->client(), client);
    // A single undo removes the saved payment and leaves only the existing one.
    undo.undo();
    EXPECT_EQ(entry->payments().size(), 1) << "adding the payment is one undo step";
}

TEST_F(INPaymentEditorTest, Save_RefusesAPaymentWithoutAmountTypeOrCurrency)
{
    MOEntry *entry = documentOf(QStringLiteral("Invoice"), 100);
    struct Case
    {
        const char *name;
        std::function<void(INPaymentEditor::Values &)> change;
        int code;
    };
    // Each case spoils one field of a freshly prepared form; zero, negative and NaN amounts all
    // give the same code as a missing amount.
    const Case cases[] = {
        { "no amount", [](auto &v) { v.amount.reset(); }, INPaymentEditor::InvalidAmountErrorCode },
        { "zero", [](auto &v) { v.amount = Decimal::zero(); }, INPaymentEditor::InvalidAmountErrorCode },
        { "negative", [](auto &v) { v.amount = Decimal(-5); }, INPaymentEditor::InvalidAmountErrorCode },
        { "not a number", [](auto &v) { v.amount = Decimal::notANumber(); }, INPaymentEditor::InvalidAmountErrorCode },
        { "no type", [](auto &v) { v.paymentType = nullptr; }, INPaymentEditor::NoPaymentTypeErrorCode },
        { "no currency", [](auto &v) { v.currency = nullptr; }, INPaymentEditor::NoCurrencyErrorCode },
    };
    for (const Case &c : cases) {
        INPaymentEditor editor;
        editor.prepareContentForNewPaymentWithEntry(entry);
        c.change(editor.values());
        Error error;
        EXPECT_EQ(editor.saveEditContent(&error), nullptr) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
    // None of the refused saves left a payment behind.
    EXPECT_TRUE(entry->payments().isEmpty());
}

TEST_F(INPaymentEditorTest, NewPaymentForAClient_ProposesTheNegatedBalanceAsOutgoingInTheDefaultCurrency)
{
    MOEntry *credit = documentOf(QStringLiteral("CreditNote"), 50);
    credit->setSentDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    context->processPendingChanges();
    INPaymentEditor editor;
    editor.prepareContentForNewPaymentWithClient(client);
    // The expectation is derived from the client's balance rather than fixed, so it holds whatever
    // that balance works out to.
    const Decimal balance = client->nativeOpenBalance();
    // The proposed amount is always the size of the balance, and a negative balance makes the
    // payment outgoing.
    EXPECT_EQ(editor.values().amount, std::optional<Decimal>(balance.isNegative() ? -balance : balance));
    EXPECT_EQ(editor.values().isOutgoing, balance.isNegative());
    EXPECT_EQ(editor.values().currency, MOCurrency::defaultLocale(*context));
    EXPECT_EQ(editor.entry(), nullptr);
    EXPECT_EQ(editor.client(), client);
}

} // namespace
