// The documents' kept balances against a fresh computation: after random edits of everything a balance
// reads (payments, links, sent dates, types, lines, a shared tax rate), saves, undo and redo, and saves of
// another context merged late, every kept balance in the store is null or what the document computes; a
// store without the column opens and gets them; they never travel in change sets.
#include "Model/Derived/INKeptBalance.h"
#include "Model/DocumentFixture.h"
#include "Model/RandomEditing.h"
#include "OutsideConnection.h"
#include "StatementRecorder.h"

#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <vector>

#include <sqlite3.h>

namespace {

const QString kKeptBalance = QString::fromLatin1(MOEntry::kKeptBalanceKey);
const char *const kUnknownBalancesIndex = "Entry_keptBalance_where_keptBalanceNil_sentDateSet";

} // namespace

class INKeptBalanceTest : public DocumentTest
{
protected:
    // Every kept balance and gross in the store is null or the document's computed from its lines; answers
    // how many sent invoices and credit notes keep no balance.
    int expectStoreSound(const char *when)
    {
        SCOPED_TRACE(when);
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        // An unsaved document type reaches every document: amounts and balances are computed from the
        // lines and payments, not read from kept figures.
        reader.insertNewObject(QStringLiteral("EntryType"));
        int unknown = 0;
        for (MOEntry *entry : documentsOf(reader)) {
            // Keeping a balance writes the document's other kept values as well.
            const QVariant gross = entry->valueForKey(QStringLiteral("keptGross"));
            if (gross.isValid()) {
                EXPECT_EQ(gross.value<Decimal>(), entry->gross()) << "stale gross of " << entry->objectID().key();
            }
            if (const std::optional<Decimal> kept = entry->keptBalance()) {
                EXPECT_EQ(*kept, entry->totalBalance()) << "stale balance of " << entry->objectID().key();
            } else if (entry->isSent() && (entry->balanceType() == 1 || entry->balanceType() == -1)) {
                ++unknown;
            }
        }
        return unknown;
    }

    // The store's index of the sent documents without a balance, by name, if it has it.
    QStringList unknownBalancesIndex() const
    {
        return rowsOfStore(
            QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(kUnknownBalancesIndex));
    }

    QStringList rowsOfStore(const QString &sql) const
    {
        return rowsOfFile(path(QStringLiteral("Ambrel.db")), sql.toUtf8().constData());
    }

    MOEntry *sentDocument(MOEntryType *type, const char *price)
    {
        MOEntry *entry = document(type);
        line(entry, MOLineItem::kItem, "1", price, taxed);
        entry->setSentDate(QDateTime::currentDateTime().addDays(-3));
        return entry;
    }

    void SetUp() override
    {
        DocumentTest::SetUp();
        taxed = itemGroupTaxedBy({ { 0, "19" } });
    }

    MOItemGroup *taxed = nullptr;
};

class INKeptBalanceRandomTest : public INKeptBalanceTest, public ::testing::WithParamInterface<quint32>
{ };

TEST_P(INKeptBalanceRandomTest, RandomEdits_KeepEveryBalanceNullOrRight)
{
    QRandomGenerator random(GetParam());
    auto pick = [&random](const auto &list) { return list.at(random.bounded(int(list.size()))); };
    auto amount = [&random](int cents) { return Decimal(random.bounded(cents)) / Decimal(100); };
    QList<MOEntry *> documents;
    for (int index = 0; index < 8; ++index)
        documents.append(sentDocument(index % 3 == 2 ? creditNoteType : invoiceType, "100"));
    QList<MOPayment *> payments;
    for (int index = 0; index < 6; ++index)
        payments.append(payment(documents[index], "40", index == 5));
    documents[0]->addDestinationEntry(documents[2]);
    save();
    EXPECT_EQ(expectStoreSound("after the first save"), 0);

    LateMergedContext late(coordinator, *context);
    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    for (int step = 0; step < 120; ++step) {
        payments.removeIf([](MOPayment *paid) { return !paid->isValid() || paid->isDeleted(); });
        undo->beginUndoGrouping();
        MOEntry *entry = pick(documents);
        MOEntry *other = pick(documents);
        switch (random.bounded(14)) {
        case 0:
            payments.append(payment(entry, "30", random.bounded(3) == 0));
            break;
        case 1:
            if (!payments.isEmpty())
                pick(payments)->setAmount(amount(15000));
            break;
        case 2:
            if (!payments.isEmpty())
                pick(payments)->setIsOutgoing(random.bounded(2));
            break;
        case 3: // a payment moves to another document, or to none
            if (!payments.isEmpty())
                pick(payments)->setValueForKey(random.bounded(4) ? entry->toVariant() : QVariant(), QStringLiteral("entry"));
            break;
        case 4:
            if (!payments.isEmpty())
                context->deleteObject(pick(payments));
            break;
        case 5:
            if (entry != other)
                entry->addDestinationEntry(other);
            break;
        case 6:
            for (MOEntry *linked : entry->destinationEntries())
                entry->removeDestinationEntry(linked);
            break;
        case 7:
            entry->setSentDate(random.bounded(2) ? QDateTime() : QDateTime::currentDateTime().addDays(-1));
            break;
        case 8:
            entry->setEntryType(random.bounded(3) == 0 ? estimateType : random.bounded(2) ? creditNoteType : invoiceType);
            break;
        case 9:
            if (!entry->lineItems().isEmpty())
                entry->lineItems().front()->setPrice(amount(20000));
            break;
        case 10: // a shared input: every kept value is cleared
            taxed->taxGroup()->taxRuleForClientGroup(clientGroup)->setValueForKey(
                QVariant::fromValue(amount(2500)), QStringLiteral("tax1Rate"));
            break;
        case 11: { // the other context pays a document and saves
            ManagedObject *there = late.other.existingObjectWithID(entry->objectID());
            if (there && !entry->objectID().isTemporaryID()) {
                ManagedObject *paid = late.other.insertNewObject(QStringLiteral("Payment"));
                paid->setValueForKey(QVariant::fromValue(amount(5000)), QStringLiteral("amount"));
                paid->setValueForKey(there->toVariant(), QStringLiteral("entry"));
                Error error;
                EXPECT_TRUE(late.other.save(&error)) << error.toString().toStdString();
                expectStoreSound("after the other context saved");
                if (random.bounded(2))
                    late.mergeOne();
            }
            break;
        }
        case 12:
            undoOrRedo(*undo, random);
            break;
        default:
            late.mergeOne();
            break;
        }
        undo->endUndoGrouping();
        if (random.bounded(3) == 0) {
            Error error;
            ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
            expectStoreSound("after a save");
        }
        if (HasFailure())
            return;
    }
    late.mergeAll();
    save();
    expectStoreSound("at the end");
    // What the edits left unknown is computed when the store next opens.
    Error error;
    ASSERT_TRUE(INKeptBalance::computeMissing(*context, {}, &error)) << error.toString().toStdString();
    EXPECT_EQ(expectStoreSound("computed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, INKeptBalanceRandomTest, ::testing::Values(1u, 2u, 3u));

// A link and a payment between documents saved before keep their balances from the kept grosses, reading
// none of their lines (an import links thousands of documents saved pages before); a shared input changed
// in the same save leaves such balances unknown, never stale.
TEST_F(INKeptBalanceTest, LinkAndPaymentOfSavedDocuments_KeepBalancesWithoutReadingLines)
{
    sentDocument(invoiceType, "100");
    sentDocument(creditNoteType, "50");
    save();
    open();
    MOEntry *invoice = nullptr;
    MOEntry *credit = nullptr;
    for (MOEntry *entry : documentsOf(*context))
        (entry->balanceType() == 1 ? invoice : credit) = entry;
    ASSERT_TRUE(invoice && credit);
    invoice->addDestinationEntry(credit);
    payment(invoice, "19");
    save();
    EXPECT_EQ(invoice->keptBalance(), std::optional<Decimal>(dec("40.5"))) << "119 less 19 paid less the credit's 59.5";
    EXPECT_EQ(credit->keptBalance(), std::optional<Decimal>(Decimal()));
    EXPECT_FALSE(invoice->loadedValue(QStringLiteral("lineItems")).has_value());
    EXPECT_FALSE(credit->loadedValue(QStringLiteral("lineItems")).has_value());
    EXPECT_EQ(expectStoreSound("linked and paid"), 0);

    // The rate's change clears every kept figure in the save that also pays the credit note.
    for (ManagedObject *rule : context->executeFetchRequest(FetchRequest(QStringLiteral("TaxRule"))))
        rule->setValueForKey(QVariant::fromValue(dec("7")), QStringLiteral("tax1Rate"));
    payment(credit, "5", true);
    save();
    EXPECT_EQ(expectStoreSound("rate changed and paid"), 2);
    EXPECT_EQ(invoice->keptBalance(), std::nullopt);
    Error error;
    ASSERT_TRUE(INKeptBalance::computeMissing(*context, {}, &error)) << error.toString().toStdString();
    EXPECT_EQ(expectStoreSound("computed"), 0);
    EXPECT_EQ(invoice->keptBalance(), std::optional<Decimal>(dec("39.5")))
        << "107 less 19 paid less the credit's 53.5 refunded 5";
}

// While nothing is unsaved, a sent document's payment status is a test of its row: a list that reads only
// what the class answers the status from (its registered row inputs) gets every status as the document
// computes it from its payments and linked documents, and reads neither them nor the rest of its row; with
// an unsaved change that reaches every document (a document type's), the status is computed from them again.
TEST_F(INKeptBalanceTest, PaymentStatusOfAListedRow_IsReadFromItsKeptBalance_AsComputed)
{
    const QDateTime past = QDateTime::currentDateTime().addDays(-10);
    const QDateTime coming = QDateTime::currentDateTime().addDays(10);
    const auto sent = [&](MOEntryType *type, const char *subject, const char *price, const QDateTime &due) {
        MOEntry *entry = sentDocument(type, price);
        entry->setSubject(QString::fromLatin1(subject));
        entry->setDueDate(due);
        return entry;
    };
    sent(invoiceType, "open", "100", coming);
    sent(invoiceType, "overdue", "100", past);
    payment(sent(invoiceType, "partly paid", "100", coming), "19");
    payment(sent(invoiceType, "paid", "100", past), "119");
    MOEntry *credited = sent(invoiceType, "credited in part", "100", coming);
    MOEntry *credit = sent(creditNoteType, "credit note", "50", coming);
    credited->addDestinationEntry(credit);
    MOEntry *refunded = sent(invoiceType, "paid, refunded, credited in full", "50", past);
    payment(refunded, "80");
    payment(refunded, "20.5", true);
    refunded->addDestinationEntry(sent(creditNoteType, "credit note in full", "50", past));
    sent(estimateType, "estimate", "100", past);
    document(invoiceType)->setSubject(QStringLiteral("draft"));
    QHash<QString, QString> expected;
    for (MOEntry *entry : documentsOf(*context))
        expected.insert(entry->subject(), entry->paymentStatus());
    ASSERT_EQ(expected.value(QStringLiteral("credited in part")), QStringLiteral("partial"));
    ASSERT_EQ(expected.value(QStringLiteral("paid, refunded, credited in full")), QStringLiteral("paid"));
    ASSERT_EQ(expected.value(QStringLiteral("overdue")), QStringLiteral("overdue"));
    save();

    const EntityDescription &entity = *coordinator->model().entity(QStringLiteral("Entry"));
    const QStringList inputs = ObjectClassRegistry::rowInputsForEntity(entity, QStringLiteral("paymentStatus"));
    ASSERT_FALSE(inputs.isEmpty());
    ASSERT_FALSE(inputs.contains(QStringLiteral("subject")));
    for (const bool unsaved : { false, true }) {
        SCOPED_TRACE(unsaved ? "unsaved changes" : "no changes");
        open();
        FetchRequest request(QStringLiteral("Entry"));
        request.fetchBatchSize = 100;
        request.propertiesToFetch = inputs;
        FetchedResults rows(*context, request);
        ASSERT_TRUE(rows.performFetch());
        ASSERT_EQ(rows.count(), expected.size());
        QList<MOEntry *> entries;
        for (qsizetype row = 0; row < rows.count(); ++row) {
            entries.append(static_cast<MOEntry *>(rows.objectAt(row)));
            ASSERT_TRUE(entries.last()->isPartlyRead());
        }
        if (unsaved)
            insert<MOEntryType>();
        QHash<MOEntry *, QString> statuses;
        for (MOEntry *entry : std::as_const(entries)) {
            statuses.insert(entry, entry->paymentStatus());
            if (!unsaved) {
                EXPECT_TRUE(entry->isFault()) << "answered from its row: " << statuses.value(entry).toStdString();
            }
        }
        for (MOEntry *entry : std::as_const(entries))
            EXPECT_EQ(statuses.value(entry), expected.value(entry->subject())) << entry->subject().toStdString();
    }
}

// A change waiting to be saved (the first save after an open waits for the store's quick check) leaves the
// figures kept in the rows standing for the documents it does not reach, and only for those: a document it
// does not reach answers its gross and payment status from its row, reading neither its lines nor its
// payments; one it reaches computes them from its lines, payments and linked documents.
TEST_F(INKeptBalanceTest, UnsavedChange_LeavesTheKeptFiguresOfTheDocumentsItDoesNotReach)
{
    payment(sentDocument(invoiceType, "100"), "119")->entry()->setSubject(QStringLiteral("paid"));
    MOEntry *credited = sentDocument(invoiceType, "100");
    credited->setSubject(QStringLiteral("credited"));
    MOEntry *credit = sentDocument(creditNoteType, "50");
    credit->setSubject(QStringLiteral("credit"));
    credited->addDestinationEntry(credit);
    sentDocument(invoiceType, "100")->setSubject(QStringLiteral("other"));
    save();
    QHash<QString, std::pair<Decimal, QString>> saved; // by subject: gross and status
    for (MOEntry *entry : documentsOf(*context))
        saved.insert(entry->subject(), { entry->gross(), entry->paymentStatus() });
    ASSERT_EQ(saved.value(QStringLiteral("credited")).second, QStringLiteral("partial"));

    using Documents = QHash<QString, MOEntry *>;
    const struct
    {
        const char *change;
        std::function<void(const Documents &)> make;
        QStringList reached;
    } cases[] = {
        { "a subject", [](const Documents &d) { d["paid"]->setSubject(QStringLiteral("paid, renamed")); }, { "paid" } },
        { "a payment of a credited invoice",
          [this](const Documents &d) { payment(d["credited"], "10"); },
          { "credited", "credit" } },
        { "a line of a credit note",
          [](const Documents &d) { d["credit"]->lineItems().first()->setPrice(dec("60")); },
          { "credit", "credited" } },
        { "a new link", [](const Documents &d) { d["other"]->addDestinationEntry(d["paid"]); }, { "other", "paid" } },
        { "a tax rate",
          [](const Documents &d) {
              MOEntry *entry = d["other"];
              MOTaxGroup *group = entry->lineItems().first()->itemGroup()->taxGroup();
              group->taxRuleForClientGroup(entry->client()->clientGroup())->setTax1Rate(dec("7"));
          },
          { "paid", "credited", "credit", "other" } },
        { "a deleted document", [this](const Documents &d) { context->deleteObject(d["other"]); }, {} },
        { "a deleted credit note: the invoice of its link",
          [this](const Documents &d) { context->deleteObject(d["credit"]); },
          { "credited" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        open();
        Documents documents;
        for (MOEntry *entry : documentsOf(*context))
            documents.insert(entry->subject(), entry);
        c.make(documents);
        ASSERT_TRUE(context->hasChanges());
        for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
            MOEntry *entry = it.value();
            if (entry->isDeleted())
                continue;
            const QString status = entry->paymentStatus();
            const Decimal gross = entry->gross();
            if (c.reached.contains(it.key())) {
                EXPECT_TRUE(entry->loadedValue(QStringLiteral("lineItems")).has_value())
                    << it.key().toStdString() << " computed";
                continue;
            }
            EXPECT_EQ(gross, saved.value(it.key()).first) << it.key().toStdString();
            EXPECT_EQ(status, saved.value(it.key()).second) << it.key().toStdString();
            EXPECT_FALSE(entry->loadedValue(QStringLiteral("lineItems")).has_value())
                << it.key().toStdString() << " read its lines";
            EXPECT_FALSE(entry->loadedValue(QStringLiteral("payments")).has_value())
                << it.key().toStdString() << " read its payments";
        }
        context->rollback();
    }
}

// A balance that one save reaches several ways (the document's lines, its payments, its links from either
// end, as the linked document of another) is kept once a save, and as the document computes it after all
// of the save's changes, not after the first that asked.
TEST_F(INKeptBalanceTest, OneSaveReachingABalanceManyWays_KeepsWhatTheDocumentComputesAfterAll)
{
    MOEntry *invoice = sentDocument(invoiceType, "100");
    MOEntry *credit = sentDocument(creditNoteType, "50");
    payment(invoice, "19");
    invoice->addDestinationEntry(credit);
    payment(credit, "5", true);
    save();
    EXPECT_EQ(invoice->keptBalance(), std::optional<Decimal>(dec("45.5")))
        << "119 less 19 paid less the credit's 59.5 refunded 5";
    EXPECT_EQ(credit->keptBalance(), std::optional<Decimal>(Decimal()));

    // Saved documents, reopened (their balances read kept grosses where they stand): an invoice of 119 paid
    // 19 and a credit note of 59.5 refunded 5, linked or not, changed in one save each.
    struct Case
    {
        const char *name;
        bool linked;
        std::function<void(MOEntry &invoice, MOEntry &credit)> change;
        const char *invoiceBalance;
        const char *creditBalance;
    };
    const std::vector<Case> cases = {
        { "linked, paid and the credit note repriced", false,
          [this](MOEntry &invoice, MOEntry &credit) {
              invoice.addDestinationEntry(&credit);
              payment(&invoice, "10");
              credit.lineItems().front()->setPrice(dec("60"));
          },
          "23.6", "0" },
        { "the invoice's payment moved to the credit note, the invoice repriced", true,
          [](MOEntry &invoice, MOEntry &credit) {
              invoice.payments().front()->setValueForKey(credit.toVariant(), QStringLiteral("entry"));
              invoice.lineItems().front()->setPrice(dec("200"));
          },
          "164.5", "0" },
        { "the credit note unsent and its refund removed, the invoice paid again", true,
          [this](MOEntry &invoice, MOEntry &credit) {
              credit.setSentDate({});
              context->deleteObject(credit.payments().front());
              payment(&invoice, "1");
          },
          "99", "0" },
        { "unlinked and the credit note repriced", true,
          [](MOEntry &invoice, MOEntry &credit) {
              invoice.removeDestinationEntry(&credit);
              credit.lineItems().front()->setPrice(dec("10"));
          },
          "100", "6.9" },
    };
    std::vector<std::pair<ManagedObjectID, ManagedObjectID>> saved;
    for (const Case &each : cases) {
        MOEntry *paid = sentDocument(invoiceType, "100");
        MOEntry *refunded = sentDocument(creditNoteType, "50");
        payment(paid, "19");
        payment(refunded, "5", true);
        if (each.linked)
            paid->addDestinationEntry(refunded);
        save();
        saved.emplace_back(paid->objectID(), refunded->objectID());
    }
    open();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        auto *paid = static_cast<MOEntry *>(context->existingObjectWithID(saved[index].first));
        auto *refunded = static_cast<MOEntry *>(context->existingObjectWithID(saved[index].second));
        ASSERT_TRUE(paid && refunded);
        cases[index].change(*paid, *refunded);
        save();
        EXPECT_EQ(paid->keptBalance(), std::optional<Decimal>(dec(cases[index].invoiceBalance)));
        EXPECT_EQ(refunded->keptBalance(), std::optional<Decimal>(dec(cases[index].creditBalance)));
    }
    EXPECT_EQ(expectStoreSound("after the changes"), 0);
}

// A store written before balances were kept lacks their column: it opens as it is (no migration), gets the
// column, and the balances of its sent invoices and credit notes are computed once, with progress; the
// status filters answer as before meanwhile.
TEST_F(INKeptBalanceTest, OlderFileWithoutTheColumn_GetsTheBalancesWhenItOpens)
{
    MOEntry *invoice = sentDocument(invoiceType, "100");
    payment(invoice, "19");
    MOEntry *credit = sentDocument(creditNoteType, "50");
    invoice->addDestinationEntry(credit);
    sentDocument(invoiceType, "10");
    document(estimateType);
    save();
    const QVariantMap hashes = model()->entityVersionHashes();
    context.reset();
    coordinator.reset();
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path(QStringLiteral("Ambrel.db")), &db), SQLITE_OK);
    // Such a file has neither the column nor the index of the documents without a balance.
    EXPECT_EQ(sqlite3_exec(db,
                           "DROP INDEX \"Entry_keptBalance_where_keptBalanceNil_sentDateSet\"; "
                           "ALTER TABLE \"Entry\" DROP COLUMN \"keptBalance\"",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    open();
    EXPECT_EQ(coordinator->metadata().value(QStringLiteral("EntityVersionHashes")).toMap(), hashes)
        << "the balance is no change of the model";
    EXPECT_EQ(unknownBalancesIndex(), QStringList { kUnknownBalancesIndex });
    EXPECT_EQ(expectStoreSound("opened"), 3);
    const FetchRequest partial(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("paymentStatus == 'partial'")));
    EXPECT_EQ(context->countForFetchRequest(partial), 1);

    QList<double> told;
    Error error;
    ASSERT_TRUE(INKeptBalance::computeMissing(*context, [&told](double done) { told.append(done); }, &error))
        << error.toString().toStdString();
    EXPECT_EQ(expectStoreSound("computed"), 0);
    EXPECT_EQ(context->countForFetchRequest(partial), 1);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), 1.0);
    told.clear();
    ASSERT_TRUE(INKeptBalance::computeMissing(*context, [&told](double done) { told.append(done); }, &error));
    EXPECT_TRUE(told.isEmpty()) << "nothing left to compute";
}

// Every open lists the sent documents without a balance, on a read connection of its own. In a file kept
// current there are none, and the listing reads an index of them, empty, not every document; when some
// lack one, it gives exactly those (an estimate's too), still without reading the others.
TEST_F(INKeptBalanceTest, ListingDocumentsWithoutABalance_ReadsAnIndexOfThemAlone)
{
    QList<MOEntry *> sent;
    for (int index = 0; index < 40; ++index)
        sent.append(sentDocument(index % 4 == 3 ? creditNoteType : invoiceType, "10"));
    MOEntry *estimate = document(estimateType);
    estimate->setSentDate(QDateTime::currentDateTime());
    MOEntry *draft = document(invoiceType);
    save();
    const std::optional<KeptFiguresRepair::Repair> repair = INKeptBalance::missingFigures(*model());
    ASSERT_TRUE(repair);

    const auto listed = [this, &repair] {
        StatementRecorder recorder;
        Error error;
        const std::shared_ptr<PersistentStoreCoordinator> reader = coordinator->makeReadCoordinator(&error);
        EXPECT_TRUE(reader) << error.toString().toStdString();
        ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        context.setPersistentStoreCoordinator(reader);
        QList<ListedRow> rows;
        context.performAndWait([&] { EXPECT_TRUE(KeptFiguresRepair::unknownRows(context, *repair, &rows, &error)); });
        QList<qint64> keys;
        for (const ListedRow &row : std::as_const(rows))
            keys.append(row.key);
        std::sort(keys.begin(), keys.end());
        const QList<StatementRecorder::Run> runs = recorder.runsOf(QStringLiteral("\"keptBalance\" IS NULL"));
        EXPECT_EQ(runs.size(), 1);
        for (const StatementRecorder::Run &run : runs) {
            EXPECT_EQ(run.fullScanSteps, 0) << qPrintable(run.sql);
            const QString plan = rowsOfStore(QStringLiteral("EXPLAIN QUERY PLAN ") + run.sql).join(u'|');
            EXPECT_TRUE(plan.contains(QLatin1String(kUnknownBalancesIndex))) << qPrintable(plan);
        }
        return keys;
    };
    EXPECT_EQ(listed(), QList<qint64> {}) << "every sent document keeps its balance";

    // Balances cleared past the object store, as a build that keeps none leaves them.
    QList<qint64> cleared;
    QStringList keys;
    for (MOEntry *entry : { sent.at(0), sent.at(3), sent.at(17), estimate, draft }) {
        cleared.append(entry->objectID().key());
        keys.append(QString::number(cleared.last()));
    }
    const QString clear = QStringLiteral("UPDATE Entry SET keptBalance = NULL WHERE _pk IN (%1) RETURNING _pk");
    EXPECT_EQ(rowsOfStore(clear.arg(keys.join(u','))).size(), 5);
    cleared.removeLast();
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(listed(), cleared) << "the draft keeps none to be computed";
}

// Kept balances never travel in change sets: each device computes its own. A payment's save keeps its
// document's balance without making the document a change.
TEST_F(INKeptBalanceTest, KeptBalance_IsNoChangeOfTheDocumentForSync)
{
    MOEntry *invoice = sentDocument(invoiceType, "100");
    auto changes = std::make_shared<SPChangeSet>();
    ContextSync::setCurrentChangeSet(*context, changes);
    save();
    ASSERT_TRUE(changes->insertedObjects().contains(invoice->uniqueID()));
    EXPECT_FALSE(changes->insertedObjects().value(invoice->uniqueID()).contains(kKeptBalance));
    EXPECT_EQ(invoice->keptBalance(), std::optional<Decimal>(dec("119")));

    changes = std::make_shared<SPChangeSet>();
    ContextSync::setCurrentChangeSet(*context, changes);
    MOPayment *paid = payment(invoice, "19");
    save();
    EXPECT_EQ(invoice->keptBalance(), std::optional<Decimal>(dec("100")));
    EXPECT_TRUE(changes->insertedObjects().contains(paid->uniqueID()));
    EXPECT_FALSE(changes->updatedObjects().value(invoice->uniqueID()).contains(kKeptBalance));
}
