// SQL against memory for the payment-status filters of documents. A store of the application's model with
// documents of every balance kind (paid, partly paid, overpaid, owing, overdue by a second or by days,
// drafts, credit notes linked to invoices, outgoing payments, types without a balance), saved so that their
// kept gross is in their rows; changes chosen per request (payments, due dates, types, links, documents
// inserted and deleted) that the caller rolls back; and fetch requests of the pending, overdue and paid
// filters and other status comparisons, alone or in compounds, with sort descriptors, limits and offsets.
// Shared by the model's differential test and the query fuzz target, which check each request with
// QueryDifferential::mismatch. Free of GoogleTest so that the fuzz target builds.
#pragma once

#include "Additions/DateAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/QueryDifferential.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

namespace PaymentStatusDifferential {

struct Documents
{
    MOCurrency *currency = nullptr;
    std::vector<MOClient *> clients;
    std::vector<MOEntryType *> types; // invoice, credit note, estimate, reminder, a type without a balance
    std::vector<MOEntry *> entries;
    std::vector<MOEntry *> creditNotes;
    std::vector<MOPayment *> payments;
    std::vector<QDateTime> dueDates; // around today's midnight, which decides "overdue"
};

template<class T> T *insert(ManagedObjectContext &context)
{
    return context.insertNewObject<T>(QString::fromLatin1(T::kEntityName));
}

inline Decimal amount(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

inline MOPayment *addPayment(ManagedObjectContext &context, MOEntry *entry, const char *value, bool outgoing)
{
    auto *payment = insert<MOPayment>(context);
    payment->setAmount(amount(value));
    payment->setIsOutgoing(outgoing);
    entry->addToPayments(payment);
    return payment;
}

inline MOEntry *addDocument(ManagedObjectContext &context, const Documents &documents, MOEntryType *type,
                            const char *quantity, const char *price)
{
    auto *entry = insert<MOEntry>(context);
    entry->setEntryType(type);
    entry->setCurrency(documents.currency);
    entry->setClient(documents.clients.front());
    auto *line = insert<MOLineItem>(context);
    line->setType(MOLineItem::kItem);
    line->setOrder(0);
    line->setQuantity1(amount(quantity));
    line->setPrice(amount(price));
    entry->addToLineItems(line);
    return entry;
}

// The documents, not saved yet: the caller saves them so that their rows keep their gross.
inline Documents populate(ManagedObjectContext &context)
{
    Documents documents;
    documents.currency = insert<MOCurrency>(context);
    documents.currency->setCode(QStringLiteral("EUR"));
    documents.currency->setRounding(amount("0.01"));
    for (const char *name : { "Fernwood", "Ashby" }) {
        auto *client = insert<MOClient>(context);
        client->setValueForKey(QString::fromLatin1(name), QStringLiteral("company"));
        documents.clients.push_back(client);
    }
    for (const char *name : { "Invoice", "CreditNote", "Estimate", "Reminder", "Offer" }) {
        auto *type = insert<MOEntryType>(context);
        type->setTypeName(QString::fromLatin1(name));
        type->setLabel(QString::fromLatin1(name));
        type->setIsAttachable(MOEntry::isReminderEntryTypeName(QString::fromLatin1(name)));
        if (QLatin1String(name) == QLatin1String("Offer"))
            type->setValueForKey(QVariant(), QStringLiteral("balanceType"));
        else
            type->setBalanceType(MOEntry::balanceTypeForEntryTypeName(QString::fromLatin1(name)));
        documents.types.push_back(type);
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight = DateAdditions::midnight(now);
    documents.dueDates = { QDateTime(), midnight.addSecs(-1), midnight, now.addSecs(-60), midnight.addDays(-3),
                           now.addDays(1), now.addDays(-1), now.addDays(-400) };
    // Gross: 100, 99.999 rounded, nothing, a negative one.
    static const char *const lines[][2] = { { "1", "100" }, { "3", "33.333" }, { "0", "10" }, { "1", "-50" } };
    // Payments: none, all, some, more than all, outgoing, in two parts, less than a cent, negative.
    static const std::vector<std::vector<const char *>> paid {
        {}, { "100" }, { "30" }, { "150" }, { "-100" }, { "30", "70" }, { "0.004" }, { "-10" },
    };
    for (int i = 0; i < 48; ++i) {
        // Most documents are invoices; every fifth is of another type.
        MOEntryType *type = documents.types[std::size_t(i % 5 == 4 ? (i / 5) % 5 : 0)];
        MOEntry *entry = addDocument(context, documents, type, lines[i % 4][0], lines[i % 4][1]);
        if (i % 7 != 3)
            entry->setSentDate(now.addDays(-(i % 11)));
        entry->setEntryDate(now.addDays(-(i % 13)));
        entry->setDueDate(documents.dueDates[std::size_t(i) % documents.dueDates.size()]);
        entry->setClient(documents.clients[std::size_t(i % 3 == 2)]);
        for (const char *value : paid[std::size_t(i / 2) % paid.size()]) {
            const bool outgoing = value[0] == '-';
            documents.payments.push_back(addPayment(context, entry, outgoing ? value + 1 : value, outgoing));
        }
        documents.entries.push_back(entry);
    }
    // Credit notes, sent or not, some linked to an invoice they balance.
    for (int i = 0; i < 6; ++i) {
        MOEntry *credit = addDocument(context, documents, documents.types[1], "1", i % 2 ? "100" : "40");
        if (i != 5)
            credit->setSentDate(now.addDays(-1));
        credit->setDueDate(documents.dueDates[std::size_t(i + 1)]);
        if (i < 4)
            documents.entries[std::size_t(i * 3)]->addDestinationEntry(credit);
        documents.creditNotes.push_back(credit);
        documents.entries.push_back(credit);
    }
    return documents;
}

// Up to three changes the context then holds unsaved, none for a pick of 0 (the rows' kept values serve).
// The caller rolls them back after the request.
template<class Chooser> void makePendingChanges(Chooser &chooser, ManagedObjectContext &context, Documents &documents)
{
    const int changes = chooser.pick(4);
    const QDateTime now = QDateTime::currentDateTime();
    auto anyEntry = [&] { return documents.entries[std::size_t(chooser.pick(int(documents.entries.size())))]; };
    for (int i = 0; i < changes; ++i) {
        switch (chooser.pick(9)) {
        case 0: {
            MOPayment *payment = documents.payments[std::size_t(chooser.pick(int(documents.payments.size())))];
            static const char *const values[] = { "0", "70", "100", "1000", "0.01" };
            payment->setAmount(amount(values[chooser.pick(5)]));
            break;
        }
        case 1: {
            // One choice after the other: the order of a call's arguments is the compiler's.
            MOEntry *entry = anyEntry();
            const char *value = chooser.pick(2) ? "100" : "25";
            addPayment(context, entry, value, chooser.pick(4) == 0);
            break;
        }
        case 2:
            context.deleteObject(documents.payments[std::size_t(chooser.pick(int(documents.payments.size())))]);
            break;
        case 3:
            anyEntry()->setDueDate(documents.dueDates[std::size_t(chooser.pick(int(documents.dueDates.size())))]);
            break;
        case 4:
            anyEntry()->setSentDate(chooser.pick(2) ? QDateTime() : now);
            break;
        case 5:
            anyEntry()->setEntryType(documents.types[std::size_t(chooser.pick(int(documents.types.size())))]);
            break;
        case 6:
            anyEntry()->addDestinationEntry(documents.creditNotes[std::size_t(chooser.pick(int(documents.creditNotes.size())))]);
            break;
        case 7:
            context.deleteObject(anyEntry());
            break;
        default: {
            MOEntry *entry = addDocument(context, documents, documents.types[0], "2", chooser.pick(2) ? "50" : "7");
            entry->setSentDate(now);
            entry->setDueDate(documents.dueDates[std::size_t(chooser.pick(int(documents.dueDates.size())))]);
            if (chooser.pick(2))
                addPayment(context, entry, "100", false);
            break;
        }
        }
    }
    context.processPendingChanges();
}

// Fetch requests of documents by payment status. Chooser has `int pick(int n)`, answering 0 .. n-1.
template<class Chooser> class RequestGenerator
{
public:
    RequestGenerator(Chooser &chooser, const Documents &documents)
        : m_chooser(chooser)
        , m_documents(documents)
    { }

    FetchRequest request()
    {
        FetchRequest request(QStringLiteral("Entry"));
        const int shape = pick(6);
        if (shape <= 2)
            request.predicate = status();
        else if (shape == 3)
            request.predicate = CompoundPredicate::andPredicate({ status(), other() });
        else if (shape == 4)
            request.predicate = CompoundPredicate::orPredicate({ status(), pick(2) ? status() : other() });
        else
            request.predicate = CompoundPredicate::notPredicate(status());
        const int sorts = pick(3);
        for (int i = 0; i < sorts; ++i) {
            static const QStringList keys { "entryDate", "dueDate", "sentDate", "uniqueID", "keptGross",
                                            "paymentStatus", "client.company", "entryType.typeName" };
            const QString &key = keys.at(pick(int(keys.size())));
            request.sortDescriptors.append(SortDescriptor(key, pick(2) == 0));
        }
        if (pick(3) != 0)
            request.fetchLimit = pick(6) + 1;
        if (pick(2) == 0)
            request.fetchOffset = pick(6);
        return request;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : m_chooser.pick(n); }

    // The filters the application ships, and other comparisons of the status.
    PredicatePtr status()
    {
        static const QStringList shipped { "paymentStatus in {'overdue', 'open', 'partial'}",
                                           "paymentStatus like 'overdue'", "paymentStatus like 'paid'",
                                           "paymentStatus == 'open'", "paymentStatus == 'partial'",
                                           "paymentStatus in {'overdue'}", "paymentStatus in {'paid', 'open'}",
                                           "paymentStatus in {'overdue', 'partial'}", "paymentStatus like[c] 'PAID'",
                                           "paymentStatus like 'ov*'", "paymentStatus == ''",
                                           "paymentStatus != 'paid'", "paymentStatus in {'open', 'partial', 'overdue', 'x'}" };
        return Predicate::parse(shipped.at(pick(int(shipped.size()))));
    }

    PredicatePtr other()
    {
        switch (pick(5)) {
        case 0:
            return Predicate::parse(QStringLiteral("sentDate != nil"));
        case 1:
            return Predicate::parse(QStringLiteral("client == %@"),
                                    { m_documents.clients[std::size_t(pick(2))]->toVariant() });
        case 2:
            return Predicate::parse(QStringLiteral("entryType == %@"),
                                    { m_documents.types[std::size_t(pick(int(m_documents.types.size())))]->toVariant() });
        case 3:
            return Predicate::parse(QStringLiteral("dueDate < %@"),
                                    { m_documents.dueDates[std::size_t(pick(int(m_documents.dueDates.size())))] });
        default:
            return Predicate::parse(QStringLiteral("keptGross > 50"));
        }
    }

    Chooser &m_chooser;
    const Documents &m_documents;
};

// The list a report's steps make of the list before it.
inline QList<ManagedObject *> replayed(QList<ManagedObject *> list, const FetchedResultsChange &change,
                                       const QList<ManagedObject *> &whole)
{
    for (const FetchedResultsStep &step : change.steps) {
        switch (step.kind) {
        case FetchedResultsStep::Remove:
            list.removeAt(step.from);
            break;
        case FetchedResultsStep::Insert:
            list.insert(step.to, step.object);
            break;
        case FetchedResultsStep::Move:
            list.insert(step.to, list.takeAt(step.from));
            break;
        case FetchedResultsStep::Update:
            break;
        case FetchedResultsStep::Reset:
            return whole;
        }
    }
    return list;
}

// Empty when a list following `request`, fetched in a context without changes, holds what memory gives
// after the chosen changes and again after their rollback, and its reports replayed give the same list;
// otherwise what differs. The context is left without changes.
template<class Chooser>
QString followedMismatch(Chooser &chooser, ManagedObjectContext &context, Documents &documents, FetchRequest request)
{
    // A followed list has no offset; with a batch size it holds faults, and the rows SQL settled.
    request.fetchOffset = 0;
    request.fetchBatchSize = chooser.pick(2) ? 7 : 0;
    FetchedResults results(context, request);
    if (!results.performFetch())
        return QStringLiteral("the list could not be fetched");
    QList<ManagedObject *> replay = results.fetchedObjects();
    QString rows;
    QObject::connect(&results, &FetchedResults::didChangeContent, [&](const FetchedResultsChange &change) {
        replay = replayed(replay, change, results.fetchedObjects());
        const QList<ManagedObject *> &listed = results.fetchedObjects();
        // Element by element: QList's == hands empty lists' null data to memcmp.
        if ((replay.size() != listed.size() || !std::equal(replay.begin(), replay.end(), listed.begin()))
            && rows.isEmpty())
            rows = QStringLiteral("steps give %1, list %2")
                       .arg(QueryDifferential::describe(replay), QueryDifferential::describe(results.fetchedObjects()));
    });
    const QString format = request.predicate->predicateFormat();
    auto compare = [&](const char *when) {
        const QList<ManagedObject *> expected = QueryDifferential::referenceFetch(context, request);
        const QList<ManagedObject *> listed = results.fetchedObjects();
        if (!rows.isEmpty())
            return QStringLiteral("followed %1 %2 [%3 sorts, limit %4]: %5")
                .arg(format, QString::fromLatin1(when))
                .arg(request.sortDescriptors.size())
                .arg(request.fetchLimit)
                .arg(rows);
        if (listed.size() != expected.size() || !std::equal(listed.begin(), listed.end(), expected.begin()))
            return QStringLiteral("followed %1 %2 [%3 sorts, limit %4]: memory %5, list %6")
                .arg(format, QString::fromLatin1(when))
                .arg(request.sortDescriptors.size())
                .arg(request.fetchLimit)
                .arg(QueryDifferential::describe(expected), QueryDifferential::describe(listed));
        return QString();
    };
    makePendingChanges(chooser, context, documents);
    QString difference = compare("after changes");
    context.rollback();
    context.processPendingChanges();
    if (difference.isEmpty())
        difference = compare("after their rollback");
    return difference;
}

} // namespace PaymentStatusDifferential
