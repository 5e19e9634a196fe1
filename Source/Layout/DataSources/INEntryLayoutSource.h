// Fills a data source for one document: its values (the document, client, contact, project, the open
// balance the page prints, the payee of payment codes) and one row per line, tax, payment and summary
// line in the order a document layout prints them. An attached document (a reminder) prints the lines,
// taxes and payments of the document it was made from, the latest one. The context's thread.
#pragma once

#include "Layout/DataSources/INDataSourceProvider.h"
#include "Platform/Foundation/Decimal.h"

#include <QList>

class MOEntry;
class MOPayment;

class INEntryLayoutSource : public INDataSourceProvider
{
public:
    // The parameter that limits the printed payments to those dated before the document date.
    static const QString kFilterPaymentsParameter; // "INFilterPayments"
    // The parameters of the firm's bank account, the payee of payment codes.
    static const QString kBankAccountOwnerParameter; // "INBankAccountOwner"
    static const QString kBankAccountNrParameter; // "INBankAccountNr"
    static const QString kBankCodeParameter; // "INBankCode"
    static const QString kBankIBANParameter; // "INBankIBAN"
    static const QString kBankBICParameter; // "INBankBIC"

    explicit INEntryLayoutSource(MOEntry &entry);

    MOEntry *entry() const { return m_entry; }
    void setEntry(MOEntry *entry) { m_entry = entry; }
    bool suppressNewPayments() const { return m_suppressNewPayments; }
    void setSuppressNewPayments(bool suppress) { m_suppressNewPayments = suppress; }

    // Reads suppressNewPayments from the database's parameters.
    void setupDefaults();

    // The document the figures come from: for an attached document its latest source, when it has
    // one; else the document itself.
    MOEntry *dataEntry() const;
    // The payments listed, by payment date: all of the data entry's, or with suppressNewPayments those
    // dated before the document date (before today for a draft, whose date is not fixed yet).
    QList<MOPayment *> payments() const;
    // The data entry's gross less the signed sum of `payments`, as its totalPaid counts them.
    Decimal openBalance() const;

    void prepareDataSource(ILDataSource &dataSource) override;
    void addTaxItems(ILDataSource &dataSource);
    void addPaymentItems(ILDataSource &dataSource);

private:
    QDateTime paymentsCutOffDate() const;
    // The firm's bank account as a record for payment codes; null when the parameters name no account.
    QVariant payee(const QVariant &storeOwner) const;

    MOEntry *m_entry = nullptr;
    bool m_suppressNewPayments = false;
};
