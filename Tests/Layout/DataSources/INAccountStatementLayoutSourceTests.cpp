/*
 * Checks INAccountStatementLayoutSource on a client's account. The fixture's fill() builds a
 * provider for the client with UserDefaults from a per-test ini file, and prepares a fresh
 * ILDataSource. The expected layout is a Lead row, then one group per currency, then EndNote. Each
 * group lists entry and payment rows by date with a running balance, followed by a Total row. A
 * SortingStatement default reorders rows within each group without changing their balances.
 */
#include "Layout/DataSources/INAccountStatementLayoutSource.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Layout/DataSources/ProviderFixture.h"

#include <QSettings>

namespace {

class StatementSourceTest : public ProviderTest
{
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        // Defaults live in an ini file under the fixture's path, so a SortingStatement value set
        // in one test reaches only that test.
        defaults = std::make_unique<UserDefaults>(
            std::make_unique<QSettings>(path(QStringLiteral("defaults.ini")), QSettings::IniFormat));
    }

    std::unique_ptr<ILDataSource> fill()
    {
        INAccountStatementLayoutSource provider(*client);
        provider.setUserDefaults(defaults.get());
        auto source = ILDataSource::dataSource();
        provider.prepareDataSource(*source);
        return source;
    }

    // Makes a payment tied to the client alone, not to any document; a null currency is allowed
    // and puts it in the group without a currency.
    MOPayment *orphan(const char *amount, const QDateTime &date, MOCurrency *in)
    {
        auto *paid = insert<MOPayment>();
        paid->setAmount(dec(amount));
        paid->setPaymentDate(date);
        paid->setCurrency(in);
        paid->setClient(client);
        return paid;
    }

    // Collects the object each listed row shows, skipping Lead, Total and EndNote rows, so tests
    // can compare the listing order.
    static QList<KeyValueCoding *> listed(const ILDataSource &source)
    {
        QList<KeyValueCoding *> objects;
        for (const auto &row : source.rows()) {
            if (row->rowID() == QLatin1String("EntryItem"))
                objects.append(objectIn(row->objects(), "entry"));
            else if (row->rowID() == QLatin1String("PaymentItem"))
                objects.append(objectIn(row->objects(), "payment"));
        }
        return objects;
    }

    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// EUR runs 100, then 70 after the 30 payment, then 50 after the 20 credit note. That gives debit
// 100, credit 50 (30 + 20) and open 50. USD runs 200, then 150. The loose payment with no currency
// forms a last group at -5. Total rows carry the same type as item rows; only Lead and EndNote
// differ.
TEST_F(StatementSourceTest, TwoCurrencies_GroupsWithRunningBalancesAndTotals)
{
    MOCurrency *dollars = otherCurrency("USD", "en_US");
    // Inserted dollars first and out of date order: groups go by currency code, rows by date.
    MOEntry *usInvoice = sentDocument(invoiceType, day(2024, 3, 2), "200", dollars);
    MOPayment *usPayment = orphan("50", day(2024, 3, 10), dollars);
    MOEntry *creditNote = sentDocument(creditNoteType, day(2024, 3, 8), "20");
    MOEntry *invoice = sentDocument(invoiceType, day(2024, 3, 1), "100");
    // A payment of a document counts in the document's currency.
    MOPayment *paid = dated(payment(invoice, "30"), day(2024, 3, 5));
    MOPayment *loose = orphan("5", day(2024, 3, 3), nullptr);
    // A draft with no lines stays off the statement; no extra row appears for it.
    document(); // a draft: not on the statement

    const auto source = fill();
    EXPECT_EQ(rowIDs(*source),
              (QStringList { "Lead", "EntryItem", "PaymentItem", "EntryItem", "Total", "EntryItem", "PaymentItem",
                             "Total", "PaymentItem", "Total", "EndNote" }));
    EXPECT_EQ(rowTypes(*source), (QList<qint32> { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 }));
    EXPECT_EQ(listed(*source), (QList<KeyValueCoding *> { invoice, paid, creditNote, usInvoice, usPayment, loose }));
    EXPECT_EQ(objectIn(source->values(), "client"), client);
    // The source as a whole has no formatter; formatting is per row, by the group's currency.
    EXPECT_FALSE(source->numberFormatter());

    const auto &rows = source->rows();
    const struct
    {
        int row;
        const char *balance;
        const char *code;
    } running[] = { { 1, "100", "EUR" }, { 2, "70", "EUR" },  { 3, "50", "EUR" },
                    { 5, "200", "USD" }, { 6, "150", "USD" }, { 8, "-5", nullptr } };
    for (const auto &expected : running) {
        EXPECT_EQ(decimalAt(rows[expected.row]->objects(), "item.currentAmount"), dec(expected.balance))
            << expected.row;
        if (expected.code) {
            ASSERT_TRUE(rows[expected.row]->numberFormatter()) << expected.row;
            EXPECT_EQ(rows[expected.row]->numberFormatter()->currencyCode(), QLatin1String(expected.code));
        }
    }

    const QVariantMap euroTotal = rows[4]->objects();
    EXPECT_EQ(decimalAt(euroTotal, "totals.totalDebit"), dec("100"));
    EXPECT_EQ(decimalAt(euroTotal, "totals.totalCredit"), dec("50"));
    EXPECT_EQ(decimalAt(euroTotal, "totals.openBalance"), dec("50"));
    EXPECT_EQ(objectIn(euroTotal, "currency"), currency);
    // The euro total lists its two documents (invoice and credit note) and its one payment.
    EXPECT_EQ(euroTotal.value(QStringLiteral("entries")).toList().size(), 2);
    EXPECT_EQ(euroTotal.value(QStringLiteral("payments")).toList().size(), 1);
    const QVariantMap dollarTotal = rows[7]->objects();
    EXPECT_EQ(decimalAt(dollarTotal, "totals.openBalance"), dec("150"));
    EXPECT_EQ(objectIn(dollarTotal, "currency"), dollars);
    // Payments in no currency form their own group, without a currency.
    EXPECT_FALSE(rows[9]->objects().contains(QStringLiteral("currency")));
    EXPECT_EQ(decimalAt(rows[9]->objects(), "totals.openBalance"), dec("-5"));
}

// Descending by date lists the later invoice first, yet its balance is 140 (100 + 40), the account
// after both. The earlier one keeps 100.
TEST_F(StatementSourceTest, StoredSortOrder_AppliesWithinEachGroup)
{
    MOEntry *first = sentDocument(invoiceType, day(2024, 3, 1), "100");
    MOEntry *second = sentDocument(invoiceType, day(2024, 3, 9), "40");
    defaults->setValue(QVariantMap { { QStringLiteral("keyPath"), QStringLiteral("paymentDate") },
                                     { QStringLiteral("ascending"), false } },
                       QStringLiteral("SortingStatement"));
    const auto source = fill();
    EXPECT_EQ(listed(*source), (QList<KeyValueCoding *> { second, first }));
    // Each row's balance is the account's after it in date order, not a sum of the rows above it.
    EXPECT_EQ(decimalAt(source->rows()[1]->objects(), "item.currentAmount"), dec("140"));
    EXPECT_EQ(decimalAt(source->rows()[2]->objects(), "item.currentAmount"), dec("100"));
}

// With no sent documents or payments, no group or Total row is made, only Lead and EndNote.
TEST_F(StatementSourceTest, NothingToList_LeadAndEndNoteOnly)
{
    EXPECT_EQ(rowIDs(*fill()), (QStringList { "Lead", "EndNote" }));
}
