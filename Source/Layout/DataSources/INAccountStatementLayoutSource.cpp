/*
 * Builds the statement in two passes over the same objects. The first takes them in date order,
 * per currency, and records each object's balance after it. The second takes them in the user's
 * sort order, per currency, and makes an item row per document or payment plus a Total row. A Lead
 * row opens the rows and an EndNote summary row closes them. Balances are looked up by object
 * pointer, so both passes must see the same objects.
 */
#include "Layout/DataSources/INAccountStatementLayoutSource.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QHash>
#include <QSet>

const QString INAccountStatementLayoutSource::kSortingDefaultsKey = QStringLiteral("SortingStatement");

INAccountStatementLayoutSource::INAccountStatementLayoutSource(MOClient &client)
    : INDataSourceProvider(*client.managedObjectContext())
    , m_client(&client)
{ }

SortDescriptor INAccountStatementLayoutSource::sortDescriptor() const
{
    // The injected defaults are not owned here, so they must outlive this source.
    const UserDefaults &defaults = m_defaults ? *m_defaults : UserDefaults::standard();
    // The date order applies when the key answers no descriptor.
    if (std::optional<SortDescriptor> stored
        = UserDefaultsAdditions::sortDescriptorForKey(defaults, kSortingDefaultsKey))
        return *stored;
    // Documents answer "paymentDate" with their date, so both kinds sort together.
    return SortDescriptor(QStringLiteral("paymentDate"));
}

void INAccountStatementLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    // setClient may have set the client to null; filling needs one.
    AMBREL_ASSERT(m_client, "Client object not set");
    // The base puts "me" and "date" first; "client" comes after them.
    INDataSourceProvider::prepareDataSource(dataSource);
    dataSource.addValue(KeyValue::fromObject(m_client), QStringLiteral("client"));

    // Either the outstanding or the finalised documents, never both.
    const QList<MOEntry *> entries = m_listsOutstanding ? m_client->outstandingEntries() : m_client->finalizedEntries();
    QList<ManagedObject *> all(entries.cbegin(), entries.cend());
    // A payment linked to several documents, say P on documents A and B, gives one row, not two.
    // Payments appear in the order first met: each document's payments in document order, then the
    // payments without a document.
    QSet<const MOPayment *> added;
    auto addPayment = [&all, &added](MOPayment *payment) {
        if (!added.contains(payment)) {
            added.insert(payment);
            all.append(payment);
        }
    };
    for (const MOEntry *entry : entries) {
        for (MOPayment *payment : entry->payments())
            addPayment(payment);
    }
    for (MOPayment *payment : m_client->orphanPayments())
        addPayment(payment);

    // The balance beside a row is the account's after it in date order; the rows may stand in another
    // order (latest first, by type), which would make a running sum of the shown order meaningless.
    QHash<const ManagedObject *, Decimal> balanceAfter;
    // This pass always uses date order, whatever order the user chose.
    const QList<ManagedObject *> byDate = ReportGroups::sortedObjects(all, SortDescriptor(QStringLiteral("paymentDate")));
    // Each currency's balance starts from zero, so amounts of different currencies are never
    // summed.
    for (const auto &group : ReportGroups::byCurrency(byDate)) {
        Decimal balance;
        for (ManagedObject *object : group.second) {
            // Documents raise the balance by their balancer's gross and payments lower it by their
            // balancer's amount. For example, an invoice of 100 and then a payment of 30 record
            // 100 and then 70.
            if (auto *payment = dynamic_cast<MOPayment *>(object))
                balance -= ReportGroups::decimalAt(payment->balancer(), QStringLiteral("amount"));
            else if (auto *entry = dynamic_cast<MOEntry *>(object))
                balance += ReportGroups::decimalAt(entry->balancer(), QStringLiteral("gross"));
            balanceAfter.insert(object, balance);
        }
    }
    // Only the order changes; balanceAfter stays keyed by the same objects.
    all = ReportGroups::sortedObjects(all, sortDescriptor());

    dataSource.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    for (const auto &[currency, objects] : ReportGroups::byCurrency(all)) {
        // A group without a currency takes the formatter of its first object.
        const auto formatter = formatterOfGroup(currency, objects);
        Decimal debit;
        Decimal credit;
        QList<ManagedObject *> groupEntries;
        QList<ManagedObject *> groupPayments;
        for (ManagedObject *object : objects) {
            QVariantMap values;
            QString rowID;
            // A payment's outgoing amount counts as debit and its incoming amount as credit.
            if (auto *payment = dynamic_cast<MOPayment *>(object)) {
                debit += ReportGroups::decimalAt(payment->outgoing(), QStringLiteral("amount"));
                credit += ReportGroups::decimalAt(payment->incoming(), QStringLiteral("amount"));
                groupPayments.append(payment);
                values.insert(QStringLiteral("payment"), KeyValue::fromObject(payment));
                rowID = QStringLiteral("PaymentItem");
            } else if (auto *entry = dynamic_cast<MOEntry *>(object)) {
                debit += ReportGroups::decimalAt(entry->debit(), QStringLiteral("gross"));
                credit += ReportGroups::decimalAt(entry->credit(), QStringLiteral("gross"));
                groupEntries.append(entry);
                values.insert(QStringLiteral("entry"), KeyValue::fromObject(entry));
                rowID = QStringLiteral("EntryItem");
            } else {
                // Only documents and payments make rows or add to the sums.
                continue;
            }
            // The balance comes from the date pass, not from this order; an object missing from
            // the map gives a default Decimal.
            values.insert(QStringLiteral("item"),
                          QVariantMap { { QStringLiteral("currentAmount"), QVariant::fromValue(balanceAfter.value(object)) } });
            dataSource.addItemRowWithID(rowID, values)->setNumberFormatter(formatter);
        }
        // openBalance is debit minus credit; for example, debit 100 and credit 30 give 70.
        const QVariantMap totals { { QStringLiteral("totalDebit"), QVariant::fromValue(debit) },
                                   { QStringLiteral("totalCredit"), QVariant::fromValue(credit) },
                                   { QStringLiteral("openBalance"), QVariant::fromValue(debit - credit) } };
        QVariantMap values { { QStringLiteral("totals"), totals },
                             { QStringLiteral("payments"), ReportGroups::variantList(groupPayments) },
                             { QStringLiteral("entries"), ReportGroups::variantList(groupEntries) } };
        // A group without a currency has no "currency" key.
        if (currency)
            values.insert(QStringLiteral("currency"), KeyValue::fromObject(currency));
        // The Total row is typed Item, so it is placed like the rows above it. It carries that
        // group's own payments and documents.
        dataSource.addItemRowWithID(QStringLiteral("Total"), values)->setNumberFormatter(formatter);
    }
    dataSource.addSummaryRowWithID(QStringLiteral("EndNote"));
}
