// What clients and projects sum of real documents and payments: every figure here is computed by the
// document rules and the views, none is set by the test.
#include "Model/DocumentFixture.h"

#include "Model/Entities/MOProject.h"

namespace {

const QDateTime kLongAgo(QDate(2020, 1, 10), QTime(12, 0), Qt::UTC);

} // namespace

class BalanceFiguresTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        standard = itemGroupTaxedBy({ { 0, "19" } });
        dollar = insert<MOCurrency>();
        dollar->setCode(QStringLiteral("USD"));
        dollar->setLocale(QStringLiteral("en_US"));
        dollar->setRounding(dec("0.01"));
        dollar->setExchange(dec("2"));
    }

    // A sent document of the type whose one line comes to `net`, taxed at 19 %.
    MOEntry *sent(MOEntryType *type, const char *net, const QDateTime &due = {})
    {
        MOEntry *entry = document(type);
        line(entry, MOLineItem::kItem, "1", net, standard);
        entry->setEntryDate(kLongAgo);
        entry->setSentDate(kLongAgo);
        entry->setDueDate(due);
        return entry;
    }

    // A payment of the client without a document.
    MOPayment *orphan(const char *amount, bool outgoing, MOCurrency *in)
    {
        MOPayment *paid = payment(nullptr, amount, outgoing);
        paid->setCurrency(in);
        return paid;
    }

    static Decimal figure(const MOBase *object, const char *key)
    {
        return object->valueForKey(QString::fromLatin1(key)).value<Decimal>();
    }

    MOItemGroup *standard = nullptr;
    MOCurrency *dollar = nullptr;
};

// An invoice partly paid, a foreign-currency invoice overdue, a credit note against the first invoice with
// a refund, and payments without a document in two currencies.
TEST_F(BalanceFiguresTest, ClientTotals_SignAndConvertRealDocumentsAndPayments)
{
    MOEntry *invoice = sent(invoiceType, "100"); // gross 119
    payment(invoice, "50");
    MOEntry *foreign = sent(invoiceType, "200", kLongAgo.addDays(14)); // gross 238 USD at the rate 2
    foreign->setCurrency(dollar);
    foreign->setCurrencyRate(dec("2"));
    payment(foreign, "100");
    MOEntry *credit = sent(creditNoteType, "50"); // gross 59.50
    payment(credit, "20", true);
    invoice->addDestinationEntry(credit);
    orphan("10", false, currency);
    orphan("8", true, dollar); // 4 in the default currency, paid out
    // A draft and a document that does not balance count for nothing.
    MOEntry *draft = document();
    line(draft, MOLineItem::kItem, "1", "1000", standard);
    sent(estimateType, "500");

    EXPECT_EQ(invoice->paymentStatus(), QStringLiteral("partial")); // 119 - 50 - (59.50 - 20) = 29.50 open
    EXPECT_EQ(foreign->paymentStatus(), QStringLiteral("overdue"));
    EXPECT_EQ(credit->paymentStatus(), QStringLiteral("paid")); // balanced by the larger invoice
    EXPECT_EQ(client->finalizedEntries().size(), 3);

    // 119 + 238 / 2 - 59.50
    EXPECT_EQ(client->nativeTotal(), dec("178.50"));
    // 50 + 100 / 2 - 20 + 10 - 8 / 2
    EXPECT_EQ(client->nativeTotalPaid(), dec("86"));
    EXPECT_EQ(client->nativeOpenBalance(), dec("92.50"));
    EXPECT_EQ(figure(client, "nativeOpenBalance"), dec("92.50"));
    EXPECT_EQ(client->paymentStatus(), QStringLiteral("overdue"));

    // Paying the foreign invoice leaves the first one partly open.
    payment(foreign, "138");
    EXPECT_EQ(foreign->paymentStatus(), QStringLiteral("paid"));
    EXPECT_EQ(client->nativeOpenBalance(), dec("23.50"));
    EXPECT_EQ(client->paymentStatus(), QStringLiteral("partial"));
    EXPECT_EQ(client->outstandingEntries(), QList<MOEntry *> { invoice });

    // Paid in full, the statuses left ("partial" of the first invoice is gone too) read as paid.
    payment(invoice, "29.50");
    EXPECT_EQ(invoice->paymentStatus(), QStringLiteral("paid"));
    EXPECT_EQ(client->nativeOpenBalance(), dec("-6")); // the payments without a document
    EXPECT_EQ(client->paymentStatus(), QStringLiteral("paid"));
    EXPECT_TRUE(client->outstandingEntries().isEmpty());
}

TEST_F(BalanceFiguresTest, ClientTotals_FollowARateAndATaxRateChange)
{
    MOEntry *foreign = sent(invoiceType, "100");
    foreign->setCurrency(dollar);
    foreign->setCurrencyRate(dec("2"));
    EXPECT_EQ(client->nativeTotal(), dec("59.50"));
    foreign->setCurrencyRate(dec("0")); // a rate of 0 counts as 1
    EXPECT_EQ(client->nativeTotal(), dec("119"));
    configure(standard->taxGroup()->taxRuleForClientGroup(clientGroup), { { 0, "7" } });
    EXPECT_EQ(client->nativeTotal(), dec("107"));
    EXPECT_EQ(figure(client, "nativeTotal"), dec("107"));
}

TEST_F(BalanceFiguresTest, ProjectStatus_IsTheMostUrgentOfItsDocuments)
{
    auto *project = insert<MOProject>();
    MOEntry *open = sent(invoiceType, "100");
    MOEntry *overdue = sent(invoiceType, "100", kLongAgo.addDays(14));
    MOEntry *credit = sent(creditNoteType, "10");
    for (MOEntry *entry : { open, overdue, credit })
        entry->setProject(project);
    EXPECT_EQ(project->paymentStatus(), QStringLiteral("overdue"));
    EXPECT_EQ(project->valueForKey(QStringLiteral("paymentStatus")), QStringLiteral("overdue"));

    payment(overdue, "119");
    EXPECT_EQ(project->paymentStatus(), QStringLiteral("open"));
    payment(open, "100");
    EXPECT_EQ(project->paymentStatus(), QStringLiteral("partial"));
    payment(open, "19");
    payment(credit, "11.90", true);
    EXPECT_EQ(project->paymentStatus(), QStringLiteral("paid"));
    credit->setSentDate({});
    open->setSentDate({});
    overdue->setSentDate({});
    EXPECT_EQ(project->paymentStatus(), QString()) << "nothing sent";
}
