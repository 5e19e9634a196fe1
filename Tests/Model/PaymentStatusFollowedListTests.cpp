// A followed list filtered by payment status (the sidebar's "Pending") follows changes that reach a
// document only through related objects: its payments and the credit notes linked to it. Before, only
// the payment was reported as changed and the list kept the document where it was.
#include "Model/ModelFixture.h"
#include "Model/PaymentStatusDifferential.h"
#include "Platform/ObjectStore/QueryDifferential.h"

#include <functional>

namespace {

using namespace PaymentStatusDifferential;

class PaymentStatusFollowedListTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        context->setUndoManager(nullptr);
        documents = populate(*context);
        // An invoice of 100, sent, due tomorrow and paid in full; one that owes 100; one that a linked
        // credit note of 100 balances.
        const QDateTime now = QDateTime::currentDateTime();
        for (MOEntry **entry : { &paid, &owing, &credited }) {
            *entry = addDocument(*context, documents, documents.types[0], "1", "100");
            (*entry)->setSentDate(now);
            (*entry)->setDueDate(now.addDays(1));
        }
        payment = addPayment(*context, paid, "100", false);
        creditNote = addDocument(*context, documents, documents.types[1], "1", "100");
        creditNote->setSentDate(now);
        credited->addDestinationEntry(creditNote);
        save();
    }

    Documents documents;
    MOEntry *paid = nullptr;
    MOEntry *owing = nullptr;
    MOEntry *credited = nullptr;
    MOEntry *creditNote = nullptr;
    MOPayment *payment = nullptr;
};

} // namespace

TEST_F(PaymentStatusFollowedListTest, PendingList_FollowsPaymentsAndLinkedCreditNotes_ThenTheirRollback)
{
    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "payment edited", [&] { payment->setAmount(amount("30")); } },
        { "payment to a cent", [&] { payment->setAmount(amount("0.01")); } },
        { "payment deleted", [&] { context->deleteObject(payment); } },
        { "payment added", [&] { addPayment(*context, owing, "100", false); } },
        { "linked credit note changed",
          [&] { creditNote->lineItems().value(0)->setPrice(amount("40")); } },
        { "linked credit note unsent", [&] { creditNote->setSentDate(QDateTime()); } },
    };
    struct Shape
    {
        qsizetype batchSize;
        qsizetype limit;
    };
    for (const Shape shape : { Shape { 0, 0 }, Shape { 7, 0 }, Shape { 0, 5 } }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", batch " << shape.batchSize << ", limit " << shape.limit);
            FetchRequest request(QStringLiteral("Entry"),
                                 Predicate::parse(QStringLiteral("paymentStatus in {'overdue', 'open', 'partial'}")),
                                 { SortDescriptor(QStringLiteral("dueDate"), false) });
            request.fetchBatchSize = shape.batchSize;
            request.fetchLimit = shape.limit;
            FetchedResults results(*context, request);
            ASSERT_TRUE(results.performFetch());
            ASSERT_EQ(results.fetchedObjects(), QueryDifferential::referenceFetch(*context, request));

            c.change();
            context->processPendingChanges();
            EXPECT_EQ(QueryDifferential::describe(results.fetchedObjects()),
                      QueryDifferential::describe(QueryDifferential::referenceFetch(*context, request)));
            context->rollback();
            context->processPendingChanges();
            EXPECT_EQ(QueryDifferential::describe(results.fetchedObjects()),
                      QueryDifferential::describe(QueryDifferential::referenceFetch(*context, request)));
        }
    }
}

