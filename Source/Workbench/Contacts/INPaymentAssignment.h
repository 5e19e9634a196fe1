// Splitting one payment over a client's open documents: one row per sent document of the payment's
// direction and currency that still has a balance, each included or not with the amount it takes. A row
// takes at most its document's open balance and at most what the payment has left, so the rows never
// assign more than either holds; the rest stays with the client as the payment itself (an amount of 0
// deletes it). Confirming is one undo step. Main thread only.
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QList>

class MOEntry;
class MOPayment;

class INPaymentAssignment
{
public:
    struct Row
    {
        ManagedObjectHold entry;
        bool include = false;
        Decimal amount;

        MOEntry *document() const;
    };

    explicit INPaymentAssignment(MOPayment *payment = nullptr);

    MOPayment *payment() const;
    // The open documents the payment can go to, oldest first.
    static QList<MOEntry *> entries(const MOPayment &payment);
    const QList<Row> &rows() const { return m_rows; }
    // Rebuilds the rows, none included.
    void reloadRows();

    // Including a row gives it its document's open balance, as far as the payment reaches; excluding it
    // gives it 0.
    void setInclude(int row, bool include);
    // The amount typed for a row, kept within 0, the document's open balance and what is left.
    void setAmount(int row, const Decimal &amount);
    // The rows included with an amount above 0.
    QList<Row> includedRows() const;
    // The payment's amount less the included rows' amounts.
    Decimal remainingAmount() const;

    // One new payment per included row (the split payment's type, currency, direction, date and slip;
    // the row's amount and document; its client); the split payment keeps what remains, and goes when
    // nothing remains. One undo step. The new payments.
    QList<MOPayment *> splitPayment();

private:
    Decimal openBalanceOf(int row) const;

    ManagedObjectHold m_payment;
    QList<Row> m_rows;
};
