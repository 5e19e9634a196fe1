/*
 * Keeps the values of one payment being edited, together with the context, document, client and
 * payment they belong to. Each prepare method first resets all of this, then either proposes
 * values from a document or a client or copies them from an existing payment. saveEditContent
 * validates the values and writes them to the prepared payment or to a newly inserted one, inside
 * one undo group. removePayment does not use the prepared state and deletes a payment in an undo
 * group of its own.
 */
#include "Workbench/Documents/INPaymentEditor.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Documents/INEntryLock.h"

void INPaymentEditor::reset(ManagedObjectContext *context)
{
    // Because of the reset, a failed preparation (null argument or no context) leaves no context
    // behind, so saveEditContent refuses instead of writing to an earlier payment.
    m_values = Values {};
    m_context = context;
    m_entry = nullptr;
    m_client = nullptr;
    m_payment = nullptr;
}

void INPaymentEditor::prepareContentForNewPaymentWithEntry(MOEntry *entry, const QDateTime &now)
{
    reset(entry ? entry->managedObjectContext() : nullptr);
    if (!entry || !m_context)
        return;
    m_values.paymentType = MOPaymentType::defaultPaymentType(*m_context);
    m_values.paymentDate = now;
    m_values.currency = entry->currency();
    // A balance type of -1 counts as a credit document here, which reverses the direction of the
    // proposed payment.
    const bool credit = entry->balanceType() == -1;
    const Decimal balance = entry->totalBalance();
    // Examples: an open balance of 120 proposes 120 incoming, or 120 outgoing on a credit
    // document; an overpaid balance of -30 proposes 30 outgoing, or 30 incoming on a credit
    // document.
    if (!balance.isNegative()) {
        m_values.amount = balance;
        m_values.isOutgoing = credit;
    } else {
        m_values.amount = -balance;
        m_values.isOutgoing = !credit;
    }
    // m_entry is set last, so it stays null whenever the preparation returns early.
    m_entry = entry;
}

void INPaymentEditor::prepareContentForNewPaymentWithClient(MOClient *client, const QDateTime &now)
{
    reset(client ? client->managedObjectContext() : nullptr);
    if (!client || !m_context)
        return;
    m_values.paymentType = MOPaymentType::defaultPaymentType(*m_context);
    m_values.paymentDate = now;
    m_values.currency = MOCurrency::defaultLocale(*m_context);
    const Decimal balance = client->nativeOpenBalance();
    // Example: a balance of -45 proposes 45 outgoing, and a balance of 45 proposes 45 incoming.
    m_values.amount = balance.isNegative() ? -balance : balance;
    m_values.isOutgoing = balance.isNegative();
    m_client = client;
}

void INPaymentEditor::prepareContentForEditingPayment(MOPayment *payment)
{
    reset(payment ? payment->managedObjectContext() : nullptr);
    // A payment without a context leaves m_context null, so saveEditContent refuses with "There is
    // no payment to save."
    if (!payment)
        return;
    m_values.amount = payment->amount();
    m_values.paymentDate = payment->paymentDate();
    m_values.paymentType = payment->paymentType();
    m_values.slip = payment->slip();
    m_values.currency = payment->currency();
    m_values.isOutgoing = payment->isOutgoing();
    // When an existing payment is edited, m_client stays null, and saving leaves the payment's
    // entry and client unchanged.
    m_entry = payment->entry();
    m_payment = payment;
}

bool INPaymentEditor::validate(Error *error) const
{
    // The checks run in order and the first failure decides the error. Zero and negative amounts
    // are refused: 0 fails, while 0.01 passes.
    if (!m_values.amount || m_values.amount->isNaN() || !(*m_values.amount > Decimal::zero()))
        return Error::set(error, INEntryLock::kErrorDomain, InvalidAmountErrorCode,
                          localizedAppString(QStringLiteral("The amount of a payment must be a number above 0.")));
    if (!m_values.paymentType)
        return Error::set(error, INEntryLock::kErrorDomain, NoPaymentTypeErrorCode,
                          localizedAppString(QStringLiteral("Choose a payment type.")));
    if (!m_values.currency)
        return Error::set(error, INEntryLock::kErrorDomain, NoCurrencyErrorCode,
                          localizedAppString(QStringLiteral("Choose a currency.")));
    return true;
}

MOPayment *INPaymentEditor::insertNewPayment()
{
    auto *payment = m_context->insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    if (m_entry) {
        payment->setEntry(m_entry);
        payment->setClient(m_entry->client());
    } else if (m_client) {
        payment->setClient(m_client);
    }
    return payment;
}

MOPayment *INPaymentEditor::saveEditContent(Error *error)
{
    if (!m_context) {
        // This refusal reuses InvalidAmountErrorCode; only its message tells it apart from a bad
        // amount.
        Error::set(error, INEntryLock::kErrorDomain, InvalidAmountErrorCode,
                   localizedAppString(QStringLiteral("There is no payment to save.")));
        return nullptr;
    }
    if (!validate(error))
        return nullptr;
    // Without an undo manager, the changes are written with no undo grouping and no action name.
    UndoManager *undo = m_context->undoManager();
    if (undo) {
        undo->beginUndoGrouping();
        undo->setActionName(
            localizedAppString(m_payment ? QStringLiteral("Edit Payment") : QStringLiteral("Add Payment")));
    }
    MOPayment *payment = m_payment ? m_payment : insertNewPayment();
    payment->setAmount(m_values.amount);
    payment->setPaymentDate(m_values.paymentDate);
    payment->setPaymentType(m_values.paymentType);
    payment->setSlip(m_values.slip);
    payment->setCurrency(m_values.currency);
    payment->setIsOutgoing(m_values.isOutgoing);
    // Pending changes are processed before the group ends, so what they register falls into this
    // one undo step.
    m_context->processPendingChanges();
    if (undo)
        undo->endUndoGrouping();
    // After a new payment is saved, m_payment points to it, so saving again edits that payment
    // instead of inserting another.
    m_payment = payment;
    if (didSavePayment)
        didSavePayment(payment);
    return payment;
}

bool INPaymentEditor::removePayment(MOPayment *payment)
{
    ManagedObjectContext *context = payment ? payment->managedObjectContext() : nullptr;
    if (!context)
        return false;
    UndoManager *undo = context->undoManager();
    if (undo) {
        undo->beginUndoGrouping();
        undo->setActionName(localizedAppString(QStringLiteral("Remove Payment")));
    }
    // The result of the deletion is returned as is; the pending changes are processed and the
    // group is closed either way.
    const bool removed = ContextAdditions::deleteEntities(*context, { payment });
    context->processPendingChanges();
    if (undo)
        undo->endUndoGrouping();
    return removed;
}
