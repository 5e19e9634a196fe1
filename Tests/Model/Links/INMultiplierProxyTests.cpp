/*
 * Checks the views that documents and payments expose under the keys balancer, debit, credit,
 * incoming, outgoing and native, reached through key paths. Each view signs, selects or scales
 * money values and passes every other value through unchanged. Views compose along a key path and
 * into to-many relationships, and they work under @sum aggregates over lists of documents. The
 * remaining tests cover links between entries, choosing the latest source entry, the
 * recurring-mode switch and the joining of line titles.
 */
#include "Model/DocumentFixture.h"

#include "Model/Links/INMultiplierProxy.h"
#include "Platform/ObjectStore/FetchRequest.h"

class INMultiplierProxyTest : public DocumentTest
{
protected:
    // A document whose lines come to `net` (untaxed, so its gross is the same).
    MOEntry *documentOf(MOEntryType *type, const char *net, const char *rate = nullptr)
    {
        // The document gets a single item line, so its net and gross are that line's amount alone.
        MOEntry *entry = document(type);
        line(entry, MOLineItem::kItem, "1", net);
        // Without a rate, the document keeps its default rate, which the native view treats as no
        // conversion (100 stays 100).
        if (rate)
            entry->setCurrencyRate(dec(rate));
        return entry;
    }

    static Decimal decimalAt(const QVariant &target, const char *keyPath)
    {
        const QVariant value = KeyValue::valueForKeyPath(target, QString::fromLatin1(keyPath));
        // A wrong type fails the test, but the value is still returned as an empty Decimal, so the
        // caller's own comparison also reports.
        EXPECT_EQ(value.metaType(), QMetaType::fromType<Decimal>()) << keyPath;
        return value.value<Decimal>();
    }
};

TEST_F(INMultiplierProxyTest, Views_SignAndSelectAmounts)
{
    MOEntry *invoice = documentOf(invoiceType, "100");
    MOEntry *credit = documentOf(creditNoteType, "30");
    MOEntry *estimate = documentOf(estimateType, "70");
    MOPayment *in = payment(invoice, "80");
    // The extra true argument makes this payment the outgoing one, which the balancer and outgoing
    // checks below rely on.
    MOPayment *out = payment(invoice, "50", true);

    // Under balancer, an outgoing payment counts negative and an incoming one positive.
    EXPECT_EQ(decimalAt(out->toVariant(), "balancer.amount"), dec("-50"));
    EXPECT_EQ(decimalAt(in->toVariant(), "balancer.amount"), dec("80"));
    // The invoice's payments balance to 80 - 50 = 30.
    EXPECT_EQ(decimalAt(invoice->toVariant(), "payments.@sum.balancer.amount"), dec("30"));
    EXPECT_EQ(decimalAt(in->toVariant(), "incoming.amount"), dec("80"));
    // A view that does not match the payment's direction gives an empty Decimal, not a signed
    // amount.
    EXPECT_EQ(decimalAt(in->toVariant(), "outgoing.amount"), Decimal());
    EXPECT_EQ(decimalAt(out->toVariant(), "outgoing.amount"), dec("50"));

    EXPECT_EQ(decimalAt(invoice->toVariant(), "debit.gross"), dec("100"));
    // A credit note is no debit, so its debit view gives an empty Decimal, and an estimate counts
    // on neither side.
    EXPECT_EQ(decimalAt(credit->toVariant(), "debit.gross"), Decimal());
    EXPECT_EQ(decimalAt(credit->toVariant(), "credit.gross"), dec("30"));
    // A credit note's balancer negates its gross: 30 becomes -30.
    EXPECT_EQ(decimalAt(credit->toVariant(), "balancer.gross"), dec("-30"));
    EXPECT_EQ(decimalAt(estimate->toVariant(), "balancer.gross"), Decimal());
    // For a document the view already matches, the key returns the document itself rather than a
    // wrapper.
    EXPECT_EQ(invoice->valueForKey(QStringLiteral("debit")), invoice->toVariant())
        << "a debit document is its own view";

    const QVariantList documents { invoice->toVariant(), credit->toVariant(), estimate->toVariant() };
    // Over the list, the sums are debit 100, credit 30 and balancer 100 - 30 + 0 = 70.
    EXPECT_EQ(decimalAt(documents, "@sum.debit.gross"), dec("100"));
    EXPECT_EQ(decimalAt(documents, "@sum.credit.gross"), dec("30"));
    EXPECT_EQ(decimalAt(documents, "@sum.balancer.gross"), dec("70"));
}

TEST_F(INMultiplierProxyTest, Native_ConvertsWithTheDocumentsOwnRate)
{
    // The native view divides by the document's rate: 100 / 2 = 50. A rate of 0 leaves the amount
    // unchanged rather than dividing by it.
    EXPECT_EQ(decimalAt(documentOf(invoiceType, "100", "2")->toVariant(), "native.gross"), dec("50"));
    EXPECT_EQ(decimalAt(documentOf(invoiceType, "100", "0")->toVariant(), "native.gross"), dec("100"));
    EXPECT_EQ(decimalAt(documentOf(invoiceType, "100")->toVariant(), "native.gross"), dec("100"));

    // A payment converts at its currency's exchange rather than a document rate: 10 / 4 = 2.5.
    currency->setExchange(dec("4"));
    MOEntry *entry = documentOf(invoiceType, "100");
    MOPayment *paid = payment(entry, "10");
    paid->setCurrency(currency);
    EXPECT_EQ(decimalAt(paid->toVariant(), "native.amount"), dec("2.5")) << "payments convert at the currency's rate";
    // With an empty exchange, the amount passes through unchanged.
    currency->setExchange(Decimal());
    EXPECT_EQ(decimalAt(paid->toVariant(), "native.amount"), dec("10"));
}

TEST_F(INMultiplierProxyTest, Views_ComposeOverTheWholeKeyPath)
{
    MOEntry *invoice = documentOf(invoiceType, "100", "2");
    MOEntry *credit = documentOf(creditNoteType, "30", "0.5");
    // The order of views does not matter: 30 at rate 0.5 gives 60 natively, and the balancer
    // negates that to -60.
    EXPECT_EQ(decimalAt(credit->toVariant(), "native.balancer.gross"), dec("-60"));
    EXPECT_EQ(decimalAt(credit->toVariant(), "balancer.native.gross"), dec("-60"));
    EXPECT_EQ(decimalAt(invoice->toVariant(), "native.debit.gross"), dec("50"));
    EXPECT_EQ(decimalAt(credit->toVariant(), "native.debit.gross"), Decimal());
    const QVariantList documents { invoice->toVariant(), credit->toVariant() };
    // Summed over the list: 100 / 2 = 50 for the invoice, plus -60 for the credit note, gives -10.
    EXPECT_EQ(decimalAt(documents, "@sum.native.balancer.gross"), dec("-10"));
    // The factor carries into the to-many lineItems, so each line total is scaled as well, and a
    // plain key path gives a list of scaled values.
    EXPECT_EQ(decimalAt(invoice->toVariant(), "native.lineItems.@sum.total"), dec("50"));
    EXPECT_EQ(KeyValue::valueForKeyPath(invoice->toVariant(), QStringLiteral("native.lineItems.total")),
              QVariantList { QVariant::fromValue(dec("50")) });
}

TEST_F(INMultiplierProxyTest, OtherValues_PassUnchanged)
{
    MOEntry *invoice = documentOf(invoiceType, "100", "2");
    invoice->setNr(QStringLiteral("R-1"));
    invoice->setEntryDate(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    invoice->setStatus(3);
    // With rate 2 the native view uses the factor 0.5. Strings, dates, integers and related
    // objects come through that view as the document holds them.
    const QVariant native = invoice->valueForKey(QStringLiteral("native"));
    EXPECT_EQ(KeyValue::valueForKeyPath(native, QStringLiteral("nr")), QStringLiteral("R-1"));
    EXPECT_EQ(KeyValue::valueForKeyPath(native, QStringLiteral("entryDate")), invoice->entryDate());
    EXPECT_EQ(KeyValue::valueForKeyPath(native, QStringLiteral("status")).toLongLong(), 3);
    EXPECT_EQ(KeyValue::valueForKeyPath(native, QStringLiteral("client")), client->toVariant());
    EXPECT_EQ(invoice->gross(), dec("100")) << "the object's own value is not changed";
    // Asking twice for the same factor gives the same view object that the native key returned.
    EXPECT_EQ(invoice->proxyWithMultiplier(dec("0.5")), KeyValue::object(native)) << "one view per factor";

    // Writing through a view stores the value as given.
    auto *proxy = invoice->proxyWithMultiplier(dec("0.5"));
    // A write through a view is not scaled: 7 is stored as 7, not 14.
    proxy->setValueForKey(QVariant::fromValue(dec("7")), QStringLiteral("discountRate"));
    EXPECT_EQ(invoice->discountRate(), dec("7"));
}

TEST_F(INMultiplierProxyTest, Links_AreMadeOnceAndRemovedAlone)
{
    MOEntry *estimate = documentOf(estimateType, "100");
    MOEntry *invoice = documentOf(invoiceType, "100");
    MOEntry *unrelated = documentOf(invoiceType, "10");
    // Adding the same destination twice keeps a single link.
    estimate->addDestinationEntry(invoice);
    estimate->addDestinationEntry(invoice);
    EXPECT_EQ(estimate->destinationLinks().size(), 1);
    EXPECT_EQ(estimate->destinationEntries(), QList<MOEntry *> { invoice });
    EXPECT_EQ(invoice->sourceEntries(), QList<MOEntry *> { estimate });
    // Reference entries include the sources.
    EXPECT_EQ(invoice->referenceEntries(), QList<MOEntry *> { estimate });
    EXPECT_EQ(invoice->sourceEntry(), estimate);
    // The link is saved first, so the removal below has to delete a stored row.
    save();

    // Removing an entry that is not linked leaves the existing link alone.
    estimate->removeDestinationEntry(unrelated);
    EXPECT_EQ(estimate->destinationLinks().size(), 1);
    estimate->removeDestinationEntry(invoice);
    EXPECT_TRUE(estimate->destinationEntries().isEmpty());
    EXPECT_TRUE(invoice->sourceEntries().isEmpty());
    // Removing a link deletes only the link, never either entry.
    EXPECT_FALSE(estimate->isDeleted());
    EXPECT_FALSE(invoice->isDeleted());
    save();
    // After the save, no link rows remain in the store.
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("EntryLink"))), 0);
}

TEST_F(INMultiplierProxyTest, SourceEntry_IsTheLatestSource)
{
    MOEntry *invoice = documentOf(invoiceType, "100");
    MOEntry *older = documentOf(estimateType, "1");
    MOEntry *newer = documentOf(estimateType, "1");
    MOEntry *sameDay = documentOf(estimateType, "1");
    MOEntry *undated = documentOf(estimateType, "1");
    // Four sources are set up: one undated, one older, and two sharing the newest date.
    older->setEntryDate(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    newer->setEntryDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    sameDay->setEntryDate(newer->entryDate());
    undated->addDestinationEntry(invoice);
    older->addDestinationEntry(invoice);
    newer->addDestinationEntry(invoice);
    sameDay->addDestinationEntry(invoice);
    MOEntry *source = invoice->sourceEntry();
    // The latest entry date wins, and either of the two tied sources may be chosen. The undated
    // source and the older one lose.
    EXPECT_TRUE(source == newer || source == sameDay);
    // Choosing the source drops none of the links.
    EXPECT_EQ(invoice->sourceEntries().size(), 4);
    EXPECT_EQ(invoice->valueForKey(QStringLiteral("sourceEntry")), source->toVariant());
}

TEST_F(INMultiplierProxyTest, RecurringSwitch_KeepsASetMode)
{
    MOEntry *entry = documentOf(invoiceType, "1");
    EXPECT_FALSE(entry->recurringModeIsNotNil());
    // Switching the mode on through the key, with no mode set, starts it as monthly.
    entry->setValueForKey(true, QStringLiteral("recurringModeIsNotNil"));
    EXPECT_EQ(entry->recurringMode(), QStringLiteral("monthly"));
    entry->setRecurringMode(QStringLiteral("weekly"));
    // Switching on again keeps a mode that is already set.
    entry->setRecurringModeIsNotNil(true);
    EXPECT_EQ(entry->recurringMode(), QStringLiteral("weekly"));
    entry->setRecurringModeIsNotNil(false);
    // Switching off clears the mode to null, and the switch then reads false.
    EXPECT_TRUE(entry->recurringMode().isNull());
    EXPECT_FALSE(entry->valueForKey(QStringLiteral("recurringModeIsNotNil")).toBool());
}

TEST_F(INMultiplierProxyTest, JoinedTitles_AreDistinctAndSkipEmptyOnes)
{
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "1", "1")->setTitle(QStringLiteral("Design"));
    line(entry, MOLineItem::kNote, nullptr, nullptr);
    line(entry, MOLineItem::kItem, "1", "1")->setTitle(QStringLiteral("Print"));
    line(entry, MOLineItem::kItem, "1", "1")->setTitle(QStringLiteral("Design"));
    // Titles are joined with a space, duplicates keep only their first place, and the untitled
    // note line adds nothing.
    EXPECT_EQ(entry->joinedLineItemTitles(), QStringLiteral("Design Print"));
}
