// The clients pane's payment-status filters asked of a saved store, where SQL settles clients from the kept
// gross and the payments, against each client's status judged in memory: one client for each kind of
// account (credit notes and their links, part payments, money paid out, payments without a document,
// documents and payments in other currencies, documents unlocked again, documents without a balance, no
// documents at all), with nothing unsaved and with unsaved changes that reach one client or every one.
#include "Model/DocumentFixture.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"

#include <functional>

namespace {

// Keeps the fetch order. The comparisons with expected lists therefore also check that both
// fetches order the clients the same way.
QList<qint64> keysOf(const QList<ManagedObject *> &objects)
{
    QList<qint64> keys;
    for (const ManagedObject *object : objects)
        keys.append(object->objectID().key());
    return keys;
}

} // namespace

// Puts every kind of account in one saved store. It then checks that SQL filtering over kept
// figures, in-memory evaluation, and the batched status lookup all agree.
class BalanceEquivalentsTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Every line uses this group: 19 % on 100 gives the gross of 119 that the payment amounts
        // in the cases are measured against.
        taxed = itemGroupTaxedBy({ { 0, "19" } });
        dollar = insert<MOCurrency>();
        dollar->setCode(QStringLiteral("USD"));
        dollar->setLocale(QStringLiteral("en_US"));
        dollar->setRounding(dec("0.01"));
        // An exchange rate of 2 makes a dollar amount differ from the same figure in the main
        // currency. Cases that use it are marked as not settled by SQL.
        dollar->setExchange(dec("2"));
    }

    // A sent document of `owner` whose one line comes to 100 plus 19 % tax: 119.
    MOEntry *sent(MOClient *owner, MOEntryType *type, const QDateTime &due)
    {
        // Entry and sent dates lie 40 days back, so only `due` decides between overdue (due 10
        // days ago) and not yet due (due in 10 days). An empty due date is passed for credit
        // notes.
        MOEntry *entry = document(type);
        entry->setClient(owner);
        line(entry, MOLineItem::kItem, "1", "100", taxed);
        entry->setEntryDate(now.addDays(-40));
        entry->setSentDate(now.addDays(-40));
        entry->setDueDate(due);
        return entry;
    }
    MOEntry *overdueInvoice(MOClient *owner) { return sent(owner, invoiceType, now.addDays(-10)); }
    MOEntry *dueInvoice(MOClient *owner) { return sent(owner, invoiceType, now.addDays(10)); }

    // The payment hangs on the client, not on any document. A null `in` leaves the currency unset.
    MOPayment *unassigned(MOClient *owner, const char *amount, bool outgoing = false, MOCurrency *in = nullptr)
    {
        auto *paid = insert<MOPayment>();
        paid->setAmount(dec(amount));
        paid->setIsOutgoing(outgoing);
        paid->setCurrency(in);
        owner->addToPayments(paid);
        return paid;
    }

    // Taken once per fixture, so every date a test sets is relative to the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    MOItemGroup *taxed = nullptr;
    MOCurrency *dollar = nullptr;
};

TEST_F(BalanceEquivalentsTest, EveryKindOfAccount_SqlSettlesTheClientsAsMemoryJudgesThem)
{
    // One row per client. `status` is what memory is expected to judge, and an empty string means
    // no status. `settledBySql` false marks an account that expectUnread must not require SQL to
    // settle.
    const struct
    {
        const char *account;
        const char *status;
        bool settledBySql;
        std::function<void(MOClient *)> make;
    } cases[] = {
        { "no documents", "", true, [](MOClient *) {} },
        { "an overdue invoice", "overdue", true, [&](MOClient *c) { overdueInvoice(c); } },
        { "an overdue invoice paid in part", "overdue", true, [&](MOClient *c) { payment(overdueInvoice(c), "50"); } },
        { "an invoice paid in part", "partial", true, [&](MOClient *c) { payment(dueInvoice(c), "50"); } },
        { "an invoice not due", "open", true, [&](MOClient *c) { dueInvoice(c); } },
        { "an invoice paid", "paid", true, [&](MOClient *c) { payment(overdueInvoice(c), "119"); } },
        { "an invoice paid, another paid in part", "partial", true,
          [&](MOClient *c) {
              payment(overdueInvoice(c), "119");
              payment(dueInvoice(c), "19");
          } },
        { "an overpaid invoice outweighs an overdue one", "paid", true,
          [&](MOClient *c) {
              // Two invoices of 119 each make 238 owed. The 300 paid against the first outweighs
              // both, so the client counts as paid despite the unpaid overdue one.
              payment(overdueInvoice(c), "300");
              overdueInvoice(c);
          } },
        { "overpaid, money paid back out", "paid", true,
          [&](MOClient *c) {
              MOEntry *invoice = overdueInvoice(c);
              payment(invoice, "150");
              // 150 in minus 31 out leaves 119, exactly the gross, so the invoice is paid. Below,
              // 100 in minus 10 out leaves 90 of 119, so it stays overdue.
              payment(invoice, "31", true);
          } },
        { "paid in part, some paid back out", "overdue", true,
          [&](MOClient *c) {
              MOEntry *invoice = overdueInvoice(c);
              payment(invoice, "100");
              payment(invoice, "10", true);
          } },
        { "an invoice cancelled by its credit note", "paid", true,
          [&](MOClient *c) { overdueInvoice(c)->addDestinationEntry(sent(c, creditNoteType, {})); } },
        { "a credit note for half an invoice", "overdue", true,
          [&](MOClient *c) {
              MOEntry *credit = document(creditNoteType);
              credit->setClient(c);
              // 50 plus 19 % gives a credit of 59.5. Against the invoice's 119, that leaves 59.5
              // still owed, so the client is overdue.
              line(credit, MOLineItem::kItem, "1", "50", taxed);
              credit->setSentDate(now.addDays(-20));
              overdueInvoice(c)->addDestinationEntry(credit);
          } },
        { "a credit note refunded beyond its gross", "overdue", true,
          [&](MOClient *c) {
              MOEntry *invoice = overdueInvoice(c);
              payment(invoice, "119");
              MOEntry *credit = sent(c, creditNoteType, {});
              invoice->addDestinationEntry(credit);
              // The invoice is paid in full, and its full credit note cancels it. The 150 refunded
              // is 31 more than the credit's 119, and this leaves the client overdue.
              payment(credit, "150", true);
          } },
        { "a credit note alone, refunded", "paid", true,
          [&](MOClient *c) { payment(sent(c, creditNoteType, now.addDays(-10)), "119", true); } },
        { "a credit note alone, not refunded", "", true, [&](MOClient *c) { sent(c, creditNoteType, now.addDays(-10)); } },
        { "an invoice unlocked again", "", true,
          [&](MOClient *c) { overdueInvoice(c)->setSentDate(QDateTime()); } },
        { "a sent estimate", "", true, [&](MOClient *c) { sent(c, estimateType, now.addDays(-10)); } },
        { "prepaid without a document", "", true,
          [&](MOClient *c) {
              dueInvoice(c);
              unassigned(c, "119");
          } },
        { "prepaid in part without a document", "overdue", true,
          [&](MOClient *c) {
              overdueInvoice(c);
              unassigned(c, "100");
          } },
        { "paid back without a document", "paid", true,
          [&](MOClient *c) {
              payment(overdueInvoice(c), "119");
              unassigned(c, "10", true);
          } },
        { "an invoice in dollars", "overdue", false,
          [&](MOClient *c) { overdueInvoice(c)->setCurrencyRate(dec("2")); } },
        { "an invoice at a rate of 1", "open", true, [&](MOClient *c) { dueInvoice(c)->setCurrencyRate(dec("1")); } },
        { "prepaid in dollars", "open", false,
          [&](MOClient *c) {
              dueInvoice(c);
              unassigned(c, "119", false, dollar);
          } },
        { "prepaid twice over in dollars", "", false,
          [&](MOClient *c) {
              dueInvoice(c);
              unassigned(c, "238", false, dollar);
          } },
        { "a payment without an amount", "overdue", true,
          [&](MOClient *c) { payment(overdueInvoice(c), "1")->setAmount(std::nullopt); } },
    };
    // Client i is built by case i, so the two vectors share indexes throughout the test.
    std::vector<MOClient *> clients;
    for (const auto &each : cases) {
        clients.push_back(insert<MOClient>());
        clients.back()->setClientGroup(clientGroup);
        each.make(clients.back());
    }
    // Saving stores the kept figures that the SQL side of the filters reads.
    save();
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(clients[index]->paymentStatus(), QString::fromLatin1(cases[index].status)) << cases[index].account;

    // Unsaved changes in the reading context, and the client each reaches (none, or every one): memory
    // judges the clients reached, the store's kept figures the others.
    constexpr std::size_t kNotDue = 4;
    // Guards kNotDue: if the table is reordered, this fails instead of the changes silently
    // reaching the wrong client.
    ASSERT_STREQ(cases[kNotDue].account, "an invoice not due");
    // That client's only document is the invoice built by dueInvoice.
    const MOEntry *notDueInvoice = clients[kNotDue]->entries().constFirst();
    // Maps the saved invoice to its instance in the given context by object ID. Changes are
    // therefore made in that context and stay unsaved.
    const auto invoiceIn = [notDueInvoice](ManagedObjectContext &context) {
        return dynamic_cast<MOEntry *>(context.existingObjectWithID(notDueInvoice->objectID()));
    };
    // One past the last case index, so no client is reached. kEvery is past it too and is checked
    // by name wherever every client is meant.
    constexpr std::size_t kNone = std::size(cases);
    constexpr std::size_t kEvery = kNone + 1;
    const struct
    {
        const char *change;
        std::function<void(ManagedObjectContext &)> make;
        std::size_t reached;
        const char *status; // of the client reached
    } changes[] = {
        { "nothing unsaved", [](ManagedObjectContext &) {}, kNone, "" },
        // A type's balance kind decides every document's balance.
        { "a new document type",
          [](ManagedObjectContext &context) { context.insertNewObject(QStringLiteral("EntryType")); }, kEvery, "" },
        { "the subject of the invoice not due",
          [&](ManagedObjectContext &context) { invoiceIn(context)->setSubject(QStringLiteral("Changed")); }, kNotDue,
          "open" },
        { "a payment in full of the invoice not due",
          [&](ManagedObjectContext &context) {
              auto *paid = dynamic_cast<MOPayment *>(context.insertNewObject(QStringLiteral("Payment")));
              paid->setAmount(dec("119"));
              invoiceIn(context)->addToPayments(paid);
          },
          kNotDue, "paid" },
    };
    const auto expectedStatus = [&](std::size_t index, const auto &change) {
        // Only the client reached takes the change's status. With kEvery no index matches, so
        // every client keeps its case status.
        return QString::fromLatin1(index == change.reached ? change.status : cases[index].status);
    };
    // The documents of the clients SQL settles and no change reaches were not read to be judged.
    const auto expectUnread = [&](const ManagedObjectContext &reader, const auto &change) {
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            // Skips clients that memory must judge: those not settled by SQL, the one a change
            // reaches, or all of them when the change reaches every client.
            if (!cases[index].settledBySql || index == change.reached || change.reached == kEvery)
                continue;
            for (const MOEntry *entry : clients[index]->entries())
                EXPECT_EQ(reader.objectRegisteredForID(entry->objectID()), nullptr) << cases[index].account;
        }
    };

    // Covers `like`, `in` and `==` on paymentStatus. Each filter runs against every change.
    const char *const filters[] = {
        "paymentStatus like 'overdue'",
        "paymentStatus in {'overdue', 'open', 'partial'}",
        "paymentStatus like 'paid'",
        "paymentStatus == 'partial'",
        "paymentStatus == 'open'",
        "paymentStatus in {'open', 'paid'}",
    };
    for (const char *format : filters) {
        for (const auto &change : changes) {
            SCOPED_TRACE(std::string(format) + ", " + change.change);
            const FetchRequest request(QStringLiteral("Client"), Predicate::parse(QString::fromLatin1(format)));
            // Judged in memory: an unsaved document type reaches every document, whose balance is then
            // computed from its payments.
            ManagedObjectContext judge;
            judge.setPersistentStoreCoordinator(coordinator);
            change.make(judge);
            // The extra unsaved document type reaches every client, so the predicate below is
            // evaluated entirely in memory and gives the reference answer.
            judge.insertNewObject(QStringLiteral("EntryType"));
            QList<qint64> expected;
            for (ManagedObject *object : judge.executeFetchRequest(FetchRequest(QStringLiteral("Client")))) {
                if (request.predicate->evaluate(static_cast<KeyValueCoding *>(object)))
                    expected.append(object->objectID().key());
            }
            ManagedObjectContext reader;
            reader.setPersistentStoreCoordinator(coordinator);
            change.make(reader);
            // The reader gets only the change, so SQL settles every client it does not reach. Both
            // the count and the keys must match the reference.
            EXPECT_EQ(reader.countForFetchRequest(request), expected.size());
            FetchRequest batched = request;
            // A batch size of 100 is above the 25 clients, so the whole result comes back in one
            // batch.
            batched.fetchBatchSize = 100;
            Error error;
            EXPECT_EQ(keysOf(reader.executeFetchRequest(batched, &error)), expected);
            EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
            expectUnread(reader, change);
        }
    }

    // A list's screen of clients at once, as the clients pane colours its rows.
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        change.make(reader);
        QList<MOClient *> screen;
        for (const MOClient *client : clients)
            screen.append(dynamic_cast<MOClient *>(reader.existingObjectWithID(client->objectID())));
        const QHash<const MOClient *, QString> statuses = MOClient::paymentStatuses(reader, screen);
        EXPECT_EQ(statuses.size(), screen.size());
        expectUnread(reader, change);
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            // "missing" is the default for a client absent from the returned map, so it fails
            // against any expected status.
            EXPECT_EQ(statuses.value(screen[qsizetype(index)], QStringLiteral("missing")),
                      expectedStatus(index, change))
                << cases[index].account;
        }
    }
}

// A document whose kept gross is unknown (cleared by a change of a shared tax rate, not computed again
// yet) leaves its client to memory, which judges it as before.
TEST_F(BalanceEquivalentsTest, UnknownKeptGross_LeavesTheClientToMemory)
{
    MOClient *owing = insert<MOClient>();
    owing->setClientGroup(clientGroup);
    // 119 owed with 50 paid and due 10 days ago, so memory judges the client overdue.
    MOEntry *invoice = overdueInvoice(owing);
    payment(invoice, "50");
    MOItemGroup *reduced = itemGroupTaxedBy({ { 0, "7" } });
    save();
    // Checks that the first save filled the kept gross, so the invalid value checked below comes
    // from the rate change.
    ASSERT_TRUE(invoice->valueForKey(QStringLiteral("keptGross")).isValid());
    reduced->taxGroup()->taxRuleForClientGroup(clientGroup)->setValueForKey(QVariant::fromValue(dec("8")),
                                                                            QStringLiteral("tax1Rate"));
    // After this save the test expects the invoice's kept gross to be invalid, as the final
    // assertion checks.
    save();

    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(coordinator);
    const QList<ManagedObject *> overdue = reader.executeFetchRequest(
        FetchRequest(QStringLiteral("Client"), Predicate::parse(QStringLiteral("paymentStatus like 'overdue'"))));
    // The client is still found overdue even though SQL has no kept gross to settle it.
    EXPECT_EQ(keysOf(overdue), QList<qint64>({ owing->objectID().key() }));
    ManagedObject *read = reader.objectRegisteredForID(invoice->objectID());
    // The invoice being registered in the reader shows it was loaded to judge its client in
    // memory.
    ASSERT_NE(read, nullptr) << "judged in memory";
    EXPECT_FALSE(read->valueForKey(QStringLiteral("keptGross")).isValid());
}
