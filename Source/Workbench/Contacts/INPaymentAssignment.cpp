/*
 * Builds the rows of a payment split, lets the user edit them, then turns them into new payments.
 * The constructor fills one row per document that `entries` returns. `setInclude` and `setAmount`
 * change a row's share, and each share is clamped against the document's open balance and against
 * what `remainingAmount` says the payment still has; that figure is recomputed from the included
 * rows on every call. `splitPayment` creates one payment per included row under a single change,
 * hands the remainder back to the original payment or deletes it, and clears the rows.
 */
#include "Workbench/Contacts/INPaymentAssignment.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Documents/INEntryChange.h"

#include <algorithm>

MOEntry *INPaymentAssignment::Row::document() const
{
    // Once the document is gone or deleted, the row has no document: its open balance reads as 0
    // and `includedRows` leaves it out.
    auto *document = dynamic_cast<MOEntry *>(entry.get());
    return document && !document->isDeleted() ? document : nullptr;
}

INPaymentAssignment::INPaymentAssignment(MOPayment *payment)
    : m_payment(payment)
{
    reloadRows();
}

MOPayment *INPaymentAssignment::payment() const
{
    auto *payment = dynamic_cast<MOPayment *>(m_payment.get());
    return payment && !payment->isDeleted() ? payment : nullptr;
}

QList<MOEntry *> INPaymentAssignment::entries(const MOPayment &payment)
{
    QList<MOEntry *> open;
    const MOClient *client = payment.client();
    if (!client)
        return open;
    // An outgoing payment matches documents whose balanceType is -1; an incoming one matches those
    // whose balanceType is 1.
    const int balanceType = payment.isOutgoing() ? -1 : 1;
    for (MOEntry *entry : client->entries())
        if (!entry->isDeleted() && entry->isSent() && entry->balanceType() == balanceType
            && entry->currency() == payment.currency() && entry->totalBalance() > Decimal(0))
            open.append(entry);
    // A stable sort keeps the client's own order among documents that share a date.
    std::stable_sort(open.begin(), open.end(),
                     [](const MOEntry *a, const MOEntry *b) { return a->entryDate() < b->entryDate(); });
    return open;
}

void INPaymentAssignment::reloadRows()
{
    m_rows.clear();
    if (const MOPayment *split = payment())
        for (MOEntry *entry : entries(*split))
            m_rows.append({ ManagedObjectHold(entry), false, Decimal(0) });
}

Decimal INPaymentAssignment::openBalanceOf(int row) const
{
    const MOEntry *document = m_rows.at(row).document();
    return document ? document->totalBalance() : Decimal(0);
}

void INPaymentAssignment::setInclude(int row, bool include)
{
    // Rows out of range and flags that do not change are ignored.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).include == include)
        return;
    m_rows[row].include = include;
    // The amount is reset before `setAmount` so that the row's old share is not added back into
    // what is available.
    m_rows[row].amount = Decimal(0);
    if (include)
        setAmount(row, openBalanceOf(row));
}

void INPaymentAssignment::setAmount(int row, const Decimal &amount)
{
    if (row < 0 || row >= m_rows.size() || amount.isNaN())
        return;
    Row &changed = m_rows[row];
    // What the other rows leave of the payment.
    const Decimal available = remainingAmount() + (changed.include ? changed.amount : Decimal(0));
    Decimal taken = std::min(std::max(amount, Decimal(0)), openBalanceOf(row));
    // If other rows already take more than the payment, available is negative and the row gets 0.
    taken = std::min(taken, std::max(available, Decimal(0)));
    changed.amount = taken;
    // A positive amount includes the row. An amount of 0 leaves the include flag as it was.
    changed.include = changed.include || taken > Decimal(0);
}

QList<INPaymentAssignment::Row> INPaymentAssignment::includedRows() const
{
    QList<Row> included;
    for (const Row &row : m_rows)
        if (row.include && row.amount > Decimal(0) && row.document())
            included.append(row);
    return included;
}

Decimal INPaymentAssignment::remainingAmount() const
{
    const MOPayment *split = payment();
    // A payment with no amount counts as 0, which leaves `setAmount` nothing to hand out.
    Decimal remaining = split ? split->amount().value_or(Decimal(0)) : Decimal(0);
    for (const Row &row : m_rows)
        if (row.include)
            remaining -= row.amount;
    return remaining;
}

QList<MOPayment *> INPaymentAssignment::splitPayment()
{
    MOPayment *split = payment();
    const QList<Row> included = includedRows();
    if (!split || included.isEmpty())
        return {};
    ManagedObjectContext &context = *split->managedObjectContext();
    // Every insert below, the change to the original's amount and its possible deletion all happen
    // while this change is alive.
    const INEntryChange change(context, QStringLiteral("Assign Payment"));
    QList<MOPayment *> made;
    for (const Row &row : included) {
        auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
        payment->setCurrency(split->currency());
        payment->setPaymentType(split->paymentType());
        payment->setIsOutgoing(split->isOutgoing());
        payment->setPaymentDate(split->paymentDate());
        payment->setSlip(split->slip());
        payment->setAmount(row.amount);
        payment->setEntry(row.document());
        payment->setClient(split->client());
        made.append(payment);
    }
    // Example: a payment of 100 split into 60 and 40 leaves 0, so the original is deleted. A split
    // into 60 alone leaves the original holding 40.
    const Decimal remaining = remainingAmount();
    if (remaining == Decimal(0))
        ContextAdditions::deleteEntity(context, split);
    else
        split->setAmount(remaining);
    // With the rows cleared, a second call makes no duplicate payments. `reloadRows` rebuilds
    // them.
    m_rows.clear();
    return made;
}
