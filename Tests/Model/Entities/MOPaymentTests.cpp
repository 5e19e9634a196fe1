/*
 * Tests of MOPayment check how its signed amount, credit, debit, currency texts and contact follow
 * its document's type and its client, with documents built by the FigureModelTest fixture's
 * entry() and entryType() helpers.
 */
#include "Model/FigureEntryFixture.h"
#include "Model/ScopedLocale.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOPayment.h"

namespace {

using MOPaymentTest = FigureModelTest;

// A payment counts by the balance type of its document's type: for an invoice, against a credit note,
// not at all for a delivery note; on its own without a document.
TEST_F(MOPaymentTest, Signs_FollowTheDocumentsBalanceType)
{
    struct Case
    {
        const char *name;
        std::optional<int> balanceType; // none: no document
        int amount;
        std::optional<int> multiplied;
        std::optional<int> credit;
        std::optional<int> debit;
    };
    // The amount is multiplied by the balance type: a credit note turns 100 into -100, shown as a
    // debit of 100. A negative amount on an invoice, -20, also lands in the debit as 20.
    const Case cases[] = {
        { "invoice", 1, 100, 100, 100, std::nullopt },
        { "credit note", -1, 100, -100, std::nullopt, 100 },
        { "delivery note", 0, 100, 0, std::nullopt, std::nullopt },
        { "no document", std::nullopt, 100, 100, 100, std::nullopt },
        { "refund on an invoice", 1, -20, -20, std::nullopt, 20 },
    };
    const auto decimal
        = [](std::optional<int> value) { return value ? std::optional<Decimal>(Decimal(*value)) : std::nullopt; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *payment = insert<MOPayment>();
        payment->setAmount(Decimal(c.amount));
        if (c.balanceType)
            payment->setEntry(entry(entryType(*c.balanceType)));
        EXPECT_EQ(payment->multipliedAmount(), decimal(c.multiplied));
        EXPECT_EQ(payment->credit(), decimal(c.credit));
        EXPECT_EQ(payment->debit(), decimal(c.debit));
        // A side that is unset reads by key as an invalid QVariant.
        EXPECT_EQ(payment->valueForKey(QStringLiteral("debit")).isValid(), c.debit.has_value());
    }
    // A payment with no amount has no signed amount and no credit.
    auto *empty = insert<MOPayment>();
    EXPECT_FALSE(empty->multipliedAmount().has_value());
    EXPECT_FALSE(empty->credit().has_value());
}

TEST_F(MOPaymentTest, CreditAndDebitAsCurrency_UseThePaymentCurrency)
{
    const ScopedLocale locale("en_US");
    auto *currency = insert<MOCurrency>();
    currency->setLocale(QStringLiteral("en_US"));
    // Decimal(1, -2) is a rounding of 0.01, which gives the two decimals shown below.
    currency->setRounding(Decimal(1, -2));
    auto *payment = insert<MOPayment>();
    payment->setCurrency(currency);
    payment->setAmount(Decimal(1250));
    payment->setEntry(entry(entryType(-1)));
    // A credit note puts 1250 in the debit, formatted in the currency's locale as $1,250.00, and
    // leaves the credit unset.
    EXPECT_EQ(payment->valueForKey(QStringLiteral("debitAsCurrency")).toString(), QStringLiteral("$1,250.00"));
    EXPECT_FALSE(payment->valueForKey(QStringLiteral("creditAsCurrency")).isValid());
}

TEST_F(MOPaymentTest, Contact_IsTheDocumentsElseTheClientsDefault)
{
    auto *client = insert<MOClient>();
    MOClientContact *main = client->addNewClientContact();
    MOClientContact *other = client->addNewClientContact();
    auto *payment = insert<MOPayment>();
    EXPECT_EQ(payment->contact(), nullptr);
    payment->setClient(client);
    // Without a document, the client's first contact is returned.
    EXPECT_EQ(payment->contact(), main);
    FigureEntry *document = entry(entryType(1));
    payment->setEntry(document);
    EXPECT_EQ(payment->contact(), main);
    document->setContact(other);
    // A contact set on the document takes the place of the client's contact.
    EXPECT_EQ(ManagedObject::fromVariant(payment->valueForKey(QStringLiteral("contact"))), other);
}

} // namespace
