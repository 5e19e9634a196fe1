// The sidebar's payment-status filters counted and fetched by the store against each document's payment
// status judged in memory, and the clients pane's against each client's: after random edits of payments,
// links, lines, dates, types, clients and shared tax rates, saves, undo and redo, and another context's
// saves merged late. A context with nothing unsaved lets SQL
// settle the invoices its kept gross and payments decide; one with unsaved changes judges them in memory.
// Fetches are compared in order too, sorted as the documents pane sorts, whole and in windows.
#include "Model/DocumentFixture.h"
#include "Model/RandomEditing.h"

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <QRandomGenerator>

#include <functional>
#include <memory>

namespace {

const char *const kFilters[] = {
    "paymentStatus like 'overdue'",
    "paymentStatus in {'overdue', 'open', 'partial'}",
    "paymentStatus == 'paid'",
    "paymentStatus == 'open'",
    "paymentStatus like 'overdue' AND dueDate != nil",
};

// The clients pane's payment-status filters, and another status alone.
const char *const kClientFilters[] = {
    "paymentStatus like 'overdue'",
    "paymentStatus in {'overdue', 'open', 'partial'}",
    "paymentStatus like 'paid'",
    "paymentStatus == 'partial'",
};

// The orders the documents pane offers, ties in the order a fetch meets the documents.
const QList<QList<SortDescriptor>> kOrders {
    { SortDescriptor(QStringLiteral("entryDate")) },
    { SortDescriptor(QStringLiteral("dueDate"), false) },
    { SortDescriptor(QStringLiteral("sentDate")), SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) },
};

// Windows of a list: a limit and an offset (0: none).
struct Window
{
    int limit;
    int offset;
};
const Window kWindows[] = { { 3, 0 }, { 2, 3 }, { 0, 2 }, { 1, 0 }, { 4, 1 } };

QList<qint64> orderedKeysOf(const QList<ManagedObject *> &objects)
{
    QList<qint64> keys;
    for (const ManagedObject *object : objects)
        keys.append(object->objectID().key());
    return keys;
}

// The documents of `context` whose status the filter names, judged one by one in memory, in the order
// a fetch meets them (stored ones by key, then new ones).
QList<ManagedObject *> judgedInMemory(ManagedObjectContext &context, const PredicatePtr &filter,
                                      const QString &entity = QStringLiteral("Entry"))
{
    QList<ManagedObject *> matching;
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(entity))) {
        if (filter->evaluate(static_cast<KeyValueCoding *>(object)))
            matching.append(object);
    }
    return matching;
}

// The sum of the kept gross of `objects`, as the sum bar adds it up; and as the store adds it up.
Decimal keptGrossSum(const QList<ManagedObject *> &objects)
{
    QVariantList variants;
    for (ManagedObject *object : objects)
        variants.append(object->toVariant());
    return ValueComparison::toDecimal(KeyValue::valueForKeyPath(QVariant(variants), QStringLiteral("@sum.keptGross")));
}

Decimal keptGrossSum(ManagedObjectContext &context, const FetchRequest &request)
{
    return ValueComparison::toDecimal(context.aggregateForFetchRequest(request, QStringLiteral("@sum.keptGross")));
}

// The keys of `objects` sorted by `order` (stable) and cut to the window.
QList<qint64> sortedKeys(const QList<ManagedObject *> &objects, const QList<SortDescriptor> &order, Window window)
{
    QVariantList sortable;
    for (ManagedObject *object : objects)
        sortable.append(object->toVariant());
    SortDescriptor::sort(sortable, order);
    QList<qint64> keys;
    for (const QVariant &object : std::as_const(sortable))
        keys.append(ManagedObject::fromVariant(object)->objectID().key());
    keys = keys.mid(std::min<qsizetype>(window.offset, keys.size()));
    return window.limit > 0 ? keys.mid(0, window.limit) : keys;
}

} // namespace

class MOEntryPaymentStatusQueryTest : public DocumentTest, public ::testing::WithParamInterface<quint32>
{
protected:
    // The store's count, sum and fetch of every filter in `asked` equal the statuses `judge` computes: the
    // whole list in an order of the pane (read in batches, as the pane reads it) and one window of a list
    // in another, orders and windows taken in turn from call to call, and every other call the filter
    // narrowed in nested ANDs.
    void expectQueriesAgree(ManagedObjectContext &asked, ManagedObjectContext &judge, const char *when)
    {
        SCOPED_TRACE(when);
        for (const char *format : kFilters) {
            const PredicatePtr filter = Predicate::parse(QString::fromLatin1(format));
            const FetchRequest request(QStringLiteral("Entry"), filter);
            const QList<ManagedObject *> expected = judgedInMemory(judge, filter);
            EXPECT_EQ(asked.countForFetchRequest(request), expected.size()) << format;
            EXPECT_EQ(keptGrossSum(asked, request), keptGrossSum(expected)) << format;
            if (m_turn % 2 == 0) {
                // Narrowed further, in nested ANDs, as the sum bar asks.
                const PredicatePtr nested = CompoundPredicate::andPredicate(
                    { CompoundPredicate::andPredicate({ filter, Predicate::parse(QStringLiteral("entryType != nil")) }),
                      Predicate::parse(QStringLiteral("client != nil")) });
                const FetchRequest narrowed(QStringLiteral("Entry"), nested);
                const QList<ManagedObject *> expectedNarrowed = judgedInMemory(judge, nested);
                EXPECT_EQ(asked.countForFetchRequest(narrowed), expectedNarrowed.size()) << format;
                EXPECT_EQ(keptGrossSum(asked, narrowed), keptGrossSum(expectedNarrowed)) << format;
            }
            const QList<SortDescriptor> &listOrder = kOrders.at(m_turn % kOrders.size());
            FetchRequest sorted(QStringLiteral("Entry"), filter, listOrder);
            sorted.fetchBatchSize = 100;
            EXPECT_EQ(orderedKeysOf(asked.executeFetchRequest(sorted)), sortedKeys(expected, listOrder, {}))
                << format << " by " << listOrder.front().keyPath().toStdString();
            const QList<SortDescriptor> &order = kOrders.at((m_turn + 1) % kOrders.size());
            const Window window = kWindows[m_turn % std::size(kWindows)];
            ++m_turn;
            FetchRequest windowed(QStringLiteral("Entry"), filter, order);
            windowed.fetchLimit = window.limit;
            windowed.fetchOffset = window.offset;
            windowed.fetchBatchSize = m_turn % 2 ? 100 : 0;
            EXPECT_EQ(orderedKeysOf(asked.executeFetchRequest(windowed)), sortedKeys(expected, order, window))
                << format << " by " << order.front().keyPath().toStdString() << ", limit " << window.limit
                << ", offset " << window.offset;
        }
        for (const char *format : kClientFilters) {
            const PredicatePtr filter = Predicate::parse(QString::fromLatin1(format));
            const QList<ManagedObject *> expected = judgedInMemory(judge, filter, QStringLiteral("Client"));
            FetchRequest request(QStringLiteral("Client"), filter);
            EXPECT_EQ(asked.countForFetchRequest(request), expected.size()) << "clients " << format;
            request.fetchBatchSize = m_turn % 2 ? 100 : 0;
            EXPECT_EQ(orderedKeysOf(asked.executeFetchRequest(request)), orderedKeysOf(expected)) << "clients " << format;
        }
    }

    // What the store holds, asked of a fresh context with nothing unsaved (SQL reads the kept gross) and
    // judged in another whose unsaved document type makes every document compute its amounts and balance
    // from its lines and payments.
    void expectStoreAgrees(const char *when)
    {
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        ManagedObjectContext judge;
        judge.setPersistentStoreCoordinator(coordinator);
        judge.insertNewObject(QStringLiteral("EntryType"));
        ASSERT_TRUE(judge.hasChanges());
        // What the reader reads rests on the kept figures: each is unknown or what its document computes.
        for (ManagedObject *object : judge.executeFetchRequest(FetchRequest(QStringLiteral("Entry")))) {
            const QVariant kept = object->valueForKey(QStringLiteral("keptGross"));
            if (kept.isValid()) {
                EXPECT_EQ(kept.value<Decimal>(), static_cast<MOEntry *>(object)->gross())
                    << when << ": kept gross of document " << object->objectID().key();
            }
        }
        expectQueriesAgree(reader, judge, when);
    }

private:
    std::size_t m_turn = 0;
};

TEST_P(MOEntryPaymentStatusQueryTest, RandomEdits_CountAndFetchWhatEachDocumentsStatusSays)
{
    QRandomGenerator random(GetParam());
    auto pick = [&random](const auto &list) { return list.at(random.bounded(int(list.size()))); };
    auto amount = [&random](int cents) { return Decimal(random.bounded(cents)) / Decimal(100); };
    const QDateTime now = QDateTime::currentDateTime();
    // Due dates well away from midnight today, so that the test does not depend on when it runs.
    const QList<QDateTime> dueDates { now.addDays(-10), now.addDays(-40), now.addDays(10), QDateTime() };

    MOItemGroup *taxed = itemGroupTaxedBy({ { 0, "19" } });
    QList<MOEntry *> documents;
    QList<MOLineItem *> lines;
    QList<MOPayment *> payments;
    QList<MOEntryType *> types { invoiceType, invoiceType, invoiceType, creditNoteType, estimateType };
    for (int index = 0; index < 10; ++index) {
        MOEntry *entry = document(types.at(index % types.size()));
        entry->setSentDate(index % 7 == 6 ? QDateTime() : now.addDays(-50));
        entry->setDueDate(dueDates.at(index % dueDates.size()));
        entry->setEntryDate(now.addDays(-(index % 4)));
        lines.append(line(entry, MOLineItem::kItem, "2", "50", taxed));
        // Paid in full, in part, too much, or not at all.
        if (index % 4 == 0)
            payments.append(payment(entry, "119"));
        else if (index % 4 == 1)
            payments.append(payment(entry, "60"));
        else if (index % 4 == 2)
            payments.append(payment(entry, "200"));
        documents.append(entry);
    }
    documents[1]->addDestinationEntry(documents[3]);
    // The documents spread over three clients of the fixture's group; a fourth has none.
    QList<MOClient *> clients { client };
    for (int index = 0; index < 3; ++index) {
        clients.append(insert<MOClient>());
        clients.last()->setClientGroup(clientGroup);
    }
    for (qsizetype index = 0; index < documents.size(); ++index)
        documents[index]->setClient(clients.at(index % 3));
    save();
    expectStoreAgrees("after the first save");

    LateMergedContext late(coordinator, *context);
    ManagedObjectContext &other = late.other;

    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    for (int step = 0; step < 120; ++step) {
        payments.removeIf([](MOPayment *paid) { return !paid->isValid() || paid->isDeleted(); });
        lines.removeIf([](MOLineItem *item) { return !item->isValid() || item->isDeleted(); });
        MOEntry *entry = pick(documents);
        MOEntry *another = pick(documents);
        undo->beginUndoGrouping();
        switch (random.bounded(16)) {
        case 0:
        case 1:
            payments.append(payment(entry, pick(QList<const char *> { "119", "119", "40", "300" }), random.bounded(4) == 0));
            break;
        case 2:
            if (!payments.isEmpty())
                pick(payments)->setValueForKey(random.bounded(6) ? QVariant::fromValue(amount(25000)) : QVariant(),
                                               QStringLiteral("amount"));
            break;
        case 3:
            if (!payments.isEmpty())
                pick(payments)->setIsOutgoing(random.bounded(2));
            break;
        case 4:
            if (!payments.isEmpty())
                context->deleteObject(pick(payments));
            break;
        case 5: // a payment moves to another document
            if (!payments.isEmpty())
                pick(payments)->setValueForKey(entry->toVariant(), QStringLiteral("entry"));
            break;
        case 6:
            entry->addDestinationEntry(another);
            break;
        case 7:
            entry->removeDestinationEntry(another);
            break;
        case 8:
            if (!lines.isEmpty())
                pick(lines)->setValueForKey(QVariant::fromValue(amount(12000)), QStringLiteral("price"));
            break;
        case 9:
            entry->setSentDate(random.bounded(4) ? now.addDays(-50) : QDateTime());
            entry->setDueDate(pick(dueDates));
            break;
        case 10:
            entry->setEntryType(pick(types));
            break;
        case 11: // a shared input: every document's gross changes and every kept figure is cleared
            taxed->taxGroup()->taxRuleForClientGroup(clientGroup)->setValueForKey(
                QVariant::fromValue(random.bounded(2) ? dec("19") : dec("7")), QStringLiteral("tax1Rate"));
            break;
        case 12: { // the other context pays or reprices a saved document and saves
            ManagedObject *target = entry->objectID().isTemporaryID() ? nullptr : other.existingObjectWithID(entry->objectID());
            if (!target)
                break;
            auto *theirs = static_cast<MOEntry *>(target);
            if (random.bounded(2) && !theirs->lineItems().isEmpty()) {
                theirs->lineItems().front()->setValueForKey(QVariant::fromValue(amount(12000)), QStringLiteral("price"));
            } else {
                auto *paid = other.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
                paid->setAmount(amount(15000));
                theirs->addToPayments(paid);
            }
            Error error;
            EXPECT_TRUE(other.save(&error)) << error.toString().toStdString();
            expectStoreAgrees("after the other context saved");
            if (random.bounded(2))
                late.mergeOne();
            break;
        }
        case 13:
            undoOrRedo(*undo, random);
            break;
        case 14: // a document moves to another client
            entry->setClient(pick(clients));
            break;
        default:
            late.mergeOne();
            break;
        }
        undo->endUndoGrouping();
        // With saves of the other context still unmerged, this context's objects and the rows differ.
        if (late.allMerged())
            expectQueriesAgree(*context, *context, "after an edit");
        if (random.bounded(3) == 0) {
            Error error;
            ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
            expectStoreAgrees("after a save");
        }
        if (HasFailure())
            return;
    }
    late.mergeAll();
    save();
    expectStoreAgrees("at the end");
    expectQueriesAgree(*context, *context, "at the end");
}

INSTANTIATE_TEST_SUITE_P(Seeds, MOEntryPaymentStatusQueryTest, ::testing::Values(1u, 2u, 3u, 4u));

// Five sent documents due ten days ago, each with one line of 100 plus 19 % tax, dated a day apart in
// this order: an invoice paid in full, one short by a cent, one paid in full whose credit note was refunded
// beyond its own gross, that credit note, and an invoice overpaid and refunded in part (money paid out).
// SQL settles the first two from their kept gross and payments; memory judges the others.
struct SettlingDocuments
{
    MOEntry *paid = nullptr;
    MOEntry *overdue = nullptr;
    MOEntry *overRefunded = nullptr;
    MOEntry *refund = nullptr;
    MOEntry *paidOut = nullptr;
    QList<MOPayment *> paymentsOfPaid;
};

class MOEntryPaymentStatusSettlingTest : public DocumentTest
{
protected:
    SettlingDocuments makeDocuments()
    {
        MOItemGroup *taxed = itemGroupTaxedBy({ { 0, "19" } });
        const QDateTime now = QDateTime::currentDateTime();
        SettlingDocuments made { document(), document(), document(), document(creditNoteType), document(), {} };
        int day = 5;
        for (MOEntry *entry : { made.paid, made.overdue, made.overRefunded, made.refund, made.paidOut }) {
            entry->setSentDate(now.addDays(-30));
            entry->setDueDate(now.addDays(-10));
            entry->setEntryDate(now.addDays(-day--));
            line(entry, MOLineItem::kItem, "1", "100", taxed);
        }
        made.paymentsOfPaid = { payment(made.paid, "100"), payment(made.paid, "19") };
        payment(made.overdue, "118.99");
        payment(made.overRefunded, "119");
        made.overRefunded->addDestinationEntry(made.refund);
        payment(made.refund, "150", true);
        payment(made.paidOut, "150");
        payment(made.paidOut, "31", true);
        save();
        EXPECT_EQ(made.overRefunded->totalBalance(), dec("31"));
        EXPECT_EQ(made.paidOut->totalBalance(), dec("0"));
        return made;
    }

    const FetchRequest overdueRequest { QStringLiteral("Entry"), Predicate::parse(QStringLiteral("paymentStatus like 'overdue'")),
                                        { SortDescriptor(QStringLiteral("entryDate")) } };
    const FetchRequest paidRequest { QStringLiteral("Entry"), Predicate::parse(QStringLiteral("paymentStatus == 'paid'")),
                                     { SortDescriptor(QStringLiteral("entryDate")) } };

    // The paid documents listed in batches and followed in `reader`, a context of its own over the store.
    std::unique_ptr<FetchedResults> paidInBatches(ManagedObjectContext &reader)
    {
        reader.setPersistentStoreCoordinator(coordinator);
        FetchRequest batched = paidRequest;
        batched.fetchBatchSize = 100;
        auto results = std::make_unique<FetchedResults>(reader, batched);
        EXPECT_TRUE(results->performFetch());
        return results;
    }
};

// Counts of overdue and paid documents in a context with nothing unsaved read no invoice whose kept gross
// and payments settle its status. An invoice whose payments cover its gross but whose credit note was
// refunded beyond its own gross, or that paid money out, is judged in memory.
TEST_F(MOEntryPaymentStatusSettlingTest, PaidInvoice_IsSettledBySqlWithoutBeingRead)
{
    const SettlingDocuments made = makeDocuments();
    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(coordinator);
    // Counting and adding up read only the documents SQL cannot settle, in nested ANDs too (the sum bar's).
    EXPECT_EQ(reader.countForFetchRequest(overdueRequest), 2);
    EXPECT_EQ(reader.countForFetchRequest(paidRequest), 3);
    const FetchRequest paidInCurrency(
        QStringLiteral("Entry"),
        CompoundPredicate::andPredicate({ CompoundPredicate::andPredicate(
                                              { paidRequest.predicate, Predicate::parse(QStringLiteral("currency != nil")) }),
                                          Predicate::parse(QStringLiteral("keptGross != nil")) }));
    EXPECT_EQ(reader.countForFetchRequest(paidInCurrency), 3);
    EXPECT_EQ(keptGrossSum(reader, paidInCurrency), dec("357"));
    EXPECT_EQ(reader.objectRegisteredForID(made.paid->objectID()), nullptr);
    EXPECT_EQ(reader.objectRegisteredForID(made.overdue->objectID()), nullptr);
    EXPECT_NE(reader.objectRegisteredForID(made.overRefunded->objectID()), nullptr);
    EXPECT_EQ(orderedKeysOf(reader.executeFetchRequest(overdueRequest)),
              QList<qint64>({ made.overdue->objectID().key(), made.overRefunded->objectID().key() }));
    EXPECT_EQ(orderedKeysOf(reader.executeFetchRequest(paidRequest)),
              QList<qint64>({ made.paid->objectID().key(), made.refund->objectID().key(), made.paidOut->objectID().key() }));
    // With an unsaved change the kept gross is not read for the documents it reaches: the same answers,
    // those documents judged in memory, the others settled as before.
    const struct
    {
        const char *change;
        std::function<void(ManagedObjectContext &)> make;
        bool everyDocumentRead;
    } changes[] = {
        { "a currency, which reaches no document",
          [](ManagedObjectContext &context) { context.insertNewObject(QStringLiteral("Currency")); }, false },
        { "the paid invoice's subject",
          [&made](ManagedObjectContext &context) {
              context.existingObjectWithID(made.paid->objectID())
                  ->setValueForKey(QStringLiteral("Changed"), QStringLiteral("subject"));
          },
          false },
        { "a document type, which reaches every document",
          [](ManagedObjectContext &context) { context.insertNewObject(QStringLiteral("EntryType")); }, true },
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        ManagedObjectContext changed;
        changed.setPersistentStoreCoordinator(coordinator);
        change.make(changed);
        const bool paidChanged = changed.objectRegisteredForID(made.paid->objectID()) != nullptr;
        EXPECT_EQ(changed.countForFetchRequest(overdueRequest), 2);
        EXPECT_EQ(changed.countForFetchRequest(paidRequest), 3);
        EXPECT_EQ(changed.objectRegisteredForID(made.overdue->objectID()) != nullptr, change.everyDocumentRead);
        if (!paidChanged)
            EXPECT_EQ(changed.objectRegisteredForID(made.paid->objectID()) != nullptr, change.everyDocumentRead);
        EXPECT_EQ(orderedKeysOf(changed.executeFetchRequest(paidRequest)),
                  QList<qint64>(
                      { made.paid->objectID().key(), made.refund->objectID().key(), made.paidOut->objectID().key() }));
    }
}

// A list read in batches gets the rows SQL settles as faults, unread; only the others are read, to be
// judged. Without batches the settled rows are read whole but not judged: their payments stay unread.
TEST_F(MOEntryPaymentStatusSettlingTest, SettledRows_AreFetchedWithoutBeingJudged)
{
    const SettlingDocuments made = makeDocuments();
    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(coordinator);
    FetchRequest batched = paidRequest;
    batched.fetchBatchSize = 100;
    const QList<ManagedObject *> paid = reader.executeFetchRequest(batched);
    ASSERT_EQ(orderedKeysOf(paid),
              QList<qint64>({ made.paid->objectID().key(), made.refund->objectID().key(), made.paidOut->objectID().key() }));
    EXPECT_TRUE(paid[0]->isFault());
    EXPECT_FALSE(paid[1]->isFault());
    EXPECT_FALSE(paid[2]->isFault());
    EXPECT_EQ(reader.objectRegisteredForID(made.overdue->objectID()), nullptr);
    for (const MOPayment *payment : made.paymentsOfPaid)
        EXPECT_EQ(reader.objectRegisteredForID(payment->objectID()), nullptr);

    ManagedObjectContext whole;
    whole.setPersistentStoreCoordinator(coordinator);
    const QList<ManagedObject *> overdue = whole.executeFetchRequest(overdueRequest);
    ASSERT_EQ(orderedKeysOf(overdue), QList<qint64>({ made.overdue->objectID().key(), made.overRefunded->objectID().key() }));
    EXPECT_FALSE(overdue[0]->isFault());
    EXPECT_EQ(static_cast<MOEntry *>(overdue[0])->nr(), made.overdue->nr());
    const QList<ManagedObject *> all = whole.executeFetchRequest(paidRequest);
    ASSERT_EQ(all.size(), 3);
    EXPECT_FALSE(all[0]->isFault());
    for (const MOPayment *payment : made.paymentsOfPaid)
        EXPECT_EQ(whole.objectRegisteredForID(payment->objectID()), nullptr);

    // A window of the list is as the whole list cut: the first paid document, and the two after it.
    FetchRequest first = batched;
    first.fetchLimit = 1;
    EXPECT_EQ(orderedKeysOf(reader.executeFetchRequest(first)), QList<qint64>({ made.paid->objectID().key() }));
    first.fetchOffset = 1;
    first.fetchLimit = 5;
    EXPECT_EQ(orderedKeysOf(reader.executeFetchRequest(first)),
              QList<qint64>({ made.refund->objectID().key(), made.paidOut->objectID().key() }));
}

// A window of a long list judges the rows up to it, not the whole list, and gives the whole list's rows
// at its place: invoices that SQL settles as owing, between invoices with money paid out that memory
// judges (owing, or settled to nothing).
TEST_F(MOEntryPaymentStatusSettlingTest, WindowOfLongList_JudgesOnlyTheRowsBeforeItsEnd)
{
    MOItemGroup *taxed = itemGroupTaxedBy({ { 0, "19" } });
    const QDateTime now = QDateTime::currentDateTime();
    QList<MOEntry *> invoices;
    for (int index = 0; index < 100; ++index) {
        MOEntry *entry = document();
        entry->setSentDate(now.addDays(-300));
        entry->setDueDate(now.addDays(-10));
        entry->setEntryDate(now.addDays(index - 200));
        line(entry, MOLineItem::kItem, "1", "100", taxed);
        if (index % 4 == 3) {
            payment(entry, "150");
            payment(entry, "31", true);
        } else if (index % 2 == 1) {
            payment(entry, "50");
            payment(entry, "10", true);
        } else {
            payment(entry, "20");
        }
        invoices.append(entry);
    }
    save();

    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(coordinator);
    const QList<qint64> whole = orderedKeysOf(reader.executeFetchRequest(overdueRequest));
    ASSERT_EQ(whole.size(), 75);

    ManagedObjectContext windowReader;
    windowReader.setPersistentStoreCoordinator(coordinator);
    FetchRequest window = overdueRequest;
    window.fetchBatchSize = 10;
    window.fetchOffset = 20;
    window.fetchLimit = 10;
    EXPECT_EQ(orderedKeysOf(windowReader.executeFetchRequest(window)), whole.mid(20, 10));
    EXPECT_EQ(windowReader.objectRegisteredForID(invoices.last()->objectID()), nullptr);
    EXPECT_EQ(windowReader.objectRegisteredForID(invoices.at(97)->objectID()), nullptr);
    // Further down, past the rows the first judgement reached.
    window.fetchOffset = 60;
    EXPECT_EQ(orderedKeysOf(windowReader.executeFetchRequest(window)), whole.mid(60, 10));
}

// A list of the paid documents read in batches follows edits without judging the rows SQL settled: an edit
// judges the changed documents and the rows memory judged; a settled row is judged once a change reaches it.
// Judging a document reads its payments.
TEST_F(MOEntryPaymentStatusSettlingTest, FollowedBatchedList_JudgesChangedAndUnsettledRowsOnly)
{
    const SettlingDocuments made = makeDocuments();
    ManagedObjectContext reader;
    const std::unique_ptr<FetchedResults> followed = paidInBatches(reader);
    FetchedResults &results = *followed;
    QList<FetchedResultsChange> reports;
    QObject::connect(&results, &FetchedResults::didChangeContent, &results,
                     [&reports](const FetchedResultsChange &change) { reports.append(change); });
    const auto listed = [&] { return orderedKeysOf(results.fetchedObjects()); };
    ASSERT_EQ(listed(), QList<qint64>({ made.paid->objectID().key(), made.refund->objectID().key(),
                                        made.paidOut->objectID().key() }));
    auto *paid = static_cast<MOEntry *>(results.fetchedObjects().at(0));
    auto *refund = static_cast<MOEntry *>(results.fetchedObjects().at(1));
    auto *paidOut = static_cast<MOEntry *>(results.fetchedObjects().at(2));
    ASSERT_TRUE(paid->isFault());
    const auto paidJudged = [&] {
        return std::any_of(made.paymentsOfPaid.cbegin(), made.paymentsOfPaid.cend(), [&](const MOPayment *payment) {
            return reader.objectRegisteredForID(payment->objectID()) != nullptr;
        });
    };

    // An edit that moves no status: one update, the settled row unread.
    refund->setValueForKey(QStringLiteral("Changed"), QStringLiteral("subject"));
    reader.processPendingChanges();
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(reports.last().steps.size(), 1);
    EXPECT_EQ(reports.last().steps.first().kind, FetchedResultsStep::Update);
    EXPECT_FALSE(paidJudged());

    const auto payOut = [&reader](MOEntry *entry, const char *amount) {
        auto *out = reader.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
        out->setAmount(dec(amount));
        out->setIsOutgoing(true);
        entry->addToPayments(out);
        reader.processPendingChanges();
    };
    // Money paid out of a row memory judged leaves it owing: it leaves the list.
    payOut(paidOut, "10");
    EXPECT_EQ(listed(), QList<qint64>({ made.paid->objectID().key(), made.refund->objectID().key() }));
    EXPECT_FALSE(paidJudged());

    // So does the settled row once a change reaches it, and the list is what judging every row gives.
    payOut(paid, "5");
    EXPECT_EQ(listed(), QList<qint64>({ made.refund->objectID().key() }));
    EXPECT_EQ(listed(), orderedKeysOf(reader.executeFetchRequest(paidRequest)));
}

// An edit judges the rows it reaches and no other: a row memory judged at the fetch keeps its place
// unjudged when an edit of another document reaches nothing of it. Judging it with the edit unsaved would
// compute its gross from its lines, as it would every such row of a list of 50,000 at each keystroke.
TEST_F(MOEntryPaymentStatusSettlingTest, FollowedBatchedList_AnEditJudgesNoRowItDoesNotReach)
{
    const SettlingDocuments made = makeDocuments();
    QList<ManagedObjectID> linesOfPaidOut;
    for (const MOLineItem *line : made.paidOut->orderedLineItems())
        linesOfPaidOut.append(line->objectID());
    ASSERT_FALSE(linesOfPaidOut.isEmpty());
    ManagedObjectContext reader;
    const std::unique_ptr<FetchedResults> followed = paidInBatches(reader);
    FetchedResults &results = *followed;
    const QList<qint64> before = orderedKeysOf(results.fetchedObjects());
    ASSERT_EQ(before, QList<qint64>({ made.paid->objectID().key(), made.refund->objectID().key(),
                                      made.paidOut->objectID().key() }));
    const auto linesRead = [&] {
        return std::any_of(linesOfPaidOut.cbegin(), linesOfPaidOut.cend(),
                           [&](const ManagedObjectID &id) { return reader.objectRegisteredForID(id) != nullptr; });
    };
    ASSERT_FALSE(results.fetchedObjects().at(2)->isFault()) << "the row with money paid out is judged in memory";
    ASSERT_FALSE(linesRead()) << "judged by its kept gross at the fetch";

    auto *paid = static_cast<MOEntry *>(results.fetchedObjects().at(0));
    paid->setValueForKey(QStringLiteral("Changed"), QStringLiteral("subject"));
    reader.processPendingChanges();
    EXPECT_FALSE(linesRead()) << "a row the edit did not reach was judged again";
    EXPECT_EQ(orderedKeysOf(results.fetchedObjects()), before);

    // A change that reaches that row still judges it: money paid out of it leaves it owing.
    auto *paidOut = static_cast<MOEntry *>(results.fetchedObjects().at(2));
    auto *out = reader.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    out->setAmount(dec("10"));
    out->setIsOutgoing(true);
    paidOut->addToPayments(out);
    reader.processPendingChanges();
    EXPECT_EQ(orderedKeysOf(results.fetchedObjects()), before.mid(0, 2));
}

// The grouped sums of a filter SQL settles in part (the sum bar's, over a status filter) group and add up
// the settled documents from their rows, unread; memory judges only the others. The figures are those of
// the listed documents added up one by one.
TEST_F(MOEntryPaymentStatusSettlingTest, GroupedSums_AddUpTheSettledRowsUnread_AsTheListedDocumentsAddUp)
{
    const SettlingDocuments made = makeDocuments();
    const struct
    {
        const char *name;
        FetchRequest request;
        const MOEntry *settled;
    } cases[] = { { "paid", paidRequest, made.paid }, { "overdue", overdueRequest, made.overdue } };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        Error error;
        const QList<FetchedGroup> groups
            = groupedAggregatesForFetchRequest(reader, each.request, { QStringLiteral("currency.code") },
                                               { QStringLiteral("keptNet"), QStringLiteral("keptGross") }, &error);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
        EXPECT_EQ(reader.objectRegisteredForID(each.settled->objectID()), nullptr);

        ManagedObjectContext whole;
        whole.setPersistentStoreCoordinator(coordinator);
        const QList<ManagedObject *> listed = whole.executeFetchRequest(each.request);
        ASSERT_GE(listed.size(), 2);
        QVariantList variants;
        for (ManagedObject *object : listed)
            variants.append(object->toVariant());
        const auto sumOf = [&variants](const QString &key) {
            return ValueComparison::toDecimal(KeyValue::valueForKeyPath(QVariant(variants), QStringLiteral("@sum.") + key));
        };
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].keys, QVariantList({ made.paid->currency()->code() }));
        EXPECT_EQ(groups[0].count, qint64(listed.size()));
        EXPECT_EQ(groups[0].summed, QList<qint64>({ qint64(listed.size()), qint64(listed.size()) }));
        EXPECT_EQ(groups[0].sums.value(0), sumOf(QStringLiteral("keptNet")));
        EXPECT_EQ(groups[0].sums.value(1), sumOf(QStringLiteral("keptGross")));
    }
}
