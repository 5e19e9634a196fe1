// The sidebar's payment-status filters counted and fetched by the store against each document's payment
// status judged in memory: after random edits of payments, links, lines, dates, types and shared tax rates,
// saves, undo and redo, and another context's saves merged late. A context with nothing unsaved lets SQL
// settle the invoices its kept gross and payments decide; one with unsaved changes judges them in memory.
#include "Model/DocumentFixture.h"
#include "Model/RandomEditing.h"

#include "Platform/ObjectStore/FetchRequest.h"

#include <QRandomGenerator>

namespace {

const char *const kFilters[] = {
    "paymentStatus like 'overdue'",
    "paymentStatus in {'overdue', 'open', 'partial'}",
    "paymentStatus == 'paid'",
    "paymentStatus == 'open'",
    "paymentStatus like 'overdue' AND dueDate != nil",
};

QSet<qint64> keysOf(const QList<ManagedObject *> &objects)
{
    QSet<qint64> keys;
    for (const ManagedObject *object : objects)
        keys.insert(object->objectID().key());
    return keys;
}

// The documents of `context` whose status the filter names, judged one by one in memory.
QSet<qint64> judgedInMemory(ManagedObjectContext &context, const PredicatePtr &filter)
{
    QList<ManagedObject *> matching;
    for (ManagedObject *entry : context.executeFetchRequest(FetchRequest(QStringLiteral("Entry")))) {
        if (filter->evaluate(static_cast<KeyValueCoding *>(entry)))
            matching.append(entry);
    }
    return keysOf(matching);
}

} // namespace

class MOEntryPaymentStatusQueryTest : public DocumentTest, public ::testing::WithParamInterface<quint32>
{
protected:
    // The store's count and fetch of every filter in `asked` equal the statuses `judge` computes.
    void expectQueriesAgree(ManagedObjectContext &asked, ManagedObjectContext &judge, const char *when)
    {
        SCOPED_TRACE(when);
        for (const char *format : kFilters) {
            const PredicatePtr filter = Predicate::parse(QString::fromLatin1(format));
            const FetchRequest request(QStringLiteral("Entry"), filter);
            const QSet<qint64> expected = judgedInMemory(judge, filter);
            EXPECT_EQ(asked.countForFetchRequest(request), expected.size()) << format;
            EXPECT_EQ(keysOf(asked.executeFetchRequest(request)), expected) << format;
        }
    }

    // What the store holds, asked of a fresh context with nothing unsaved (SQL reads the kept gross) and
    // judged in another whose unsaved object makes every document compute its amounts from its lines.
    void expectStoreAgrees(const char *when)
    {
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        ManagedObjectContext judge;
        judge.setPersistentStoreCoordinator(coordinator);
        judge.insertNewObject(QStringLiteral("Currency"));
        ASSERT_TRUE(judge.hasChanges());
        expectQueriesAgree(reader, judge, when);
    }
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

// Counts of overdue and paid documents in a context with nothing unsaved read no invoice whose kept gross
// and payments settle its status. An invoice whose payments cover its gross but whose credit note was
// refunded beyond its own gross, or that paid money out, is judged in memory.
TEST_F(MOEntryPaymentStatusQueryTest, PaidInvoice_IsSettledBySqlWithoutBeingRead)
{
    MOItemGroup *taxed = itemGroupTaxedBy({ { 0, "19" } });
    const QDateTime now = QDateTime::currentDateTime();
    MOEntry *paid = document();
    MOEntry *overdue = document();
    MOEntry *overRefunded = document();
    MOEntry *refund = document(creditNoteType);
    MOEntry *paidOut = document();
    for (MOEntry *entry : { paid, overdue, overRefunded, refund, paidOut }) {
        entry->setSentDate(now.addDays(-30));
        entry->setDueDate(now.addDays(-10));
        line(entry, MOLineItem::kItem, "1", "100", taxed);
    }
    payment(paid, "100");
    payment(paid, "19");
    payment(overdue, "118.99");
    payment(overRefunded, "119");
    overRefunded->addDestinationEntry(refund);
    payment(refund, "150", true);
    payment(paidOut, "150");
    payment(paidOut, "31", true);
    save();
    ASSERT_EQ(overRefunded->totalBalance(), dec("31"));
    ASSERT_EQ(paidOut->totalBalance(), dec("0"));

    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(coordinator);
    const FetchRequest request(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("paymentStatus like 'overdue'")));
    const FetchRequest paidRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("paymentStatus == 'paid'")));
    // Counting reads only the documents SQL cannot settle.
    EXPECT_EQ(reader.countForFetchRequest(request), 2);
    EXPECT_EQ(reader.countForFetchRequest(paidRequest), 3);
    EXPECT_EQ(reader.objectRegisteredForID(paid->objectID()), nullptr);
    EXPECT_EQ(reader.objectRegisteredForID(overdue->objectID()), nullptr);
    EXPECT_NE(reader.objectRegisteredForID(overRefunded->objectID()), nullptr);
    EXPECT_EQ(keysOf(reader.executeFetchRequest(request)),
              QSet<qint64>({ overdue->objectID().key(), overRefunded->objectID().key() }));
    EXPECT_EQ(keysOf(reader.executeFetchRequest(paidRequest)),
              QSet<qint64>({ paid->objectID().key(), paidOut->objectID().key(), refund->objectID().key() }));
    // With an unsaved change the kept gross is not read: the same answers, from memory.
    ManagedObjectContext changed;
    changed.setPersistentStoreCoordinator(coordinator);
    changed.insertNewObject(QStringLiteral("Currency"));
    EXPECT_EQ(changed.countForFetchRequest(request), 2);
    EXPECT_EQ(changed.countForFetchRequest(paidRequest), 3);
    EXPECT_NE(changed.objectRegisteredForID(paid->objectID()), nullptr);
}
