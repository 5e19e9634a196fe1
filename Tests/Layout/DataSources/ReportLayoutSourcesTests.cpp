/*
 * Tests the report data sources for payments, documents, items and clients. Each test creates
 * entities in the ProviderTest store. fill then wraps a new smart collection of the target entity,
 * hands it and an optional sort to the provider, and lets prepareDataSource fill a fresh
 * ILDataSource. The checks read the sequence of row IDs and types, the objects and sums in each
 * row's map, and the report values such as the title and the date range.
 */
#include "Layout/DataSources/INClientsLayoutSource.h"
#include "Layout/DataSources/INEntriesLayoutSource.h"
#include "Layout/DataSources/INItemsLayoutSource.h"
#include "Layout/DataSources/INPaymentsLayoutSource.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Model/Parameters/ContextParameters.h"

#include "Layout/DataSources/ProviderFixture.h"

namespace {

class ReportSourceTest : public ProviderTest
{
protected:
    // Collection and sort are set before prepareDataSource, which reads them; the collection title
    // becomes the report title, as the payments test checks. Each call inserts a new collection.
    std::unique_ptr<ILDataSource> fill(INReportLayoutSource &provider, const char *entity, const char *title,
                                       const std::optional<SortDescriptor> &sort = std::nullopt)
    {
        MOSmartCollection *collection
            = MOSmartCollection::insertNewCollectionWithTargetEntityName(QString::fromLatin1(entity), *context);
        collection->setTitle(QString::fromUtf8(title));
        provider.setCollection(collection);
        provider.setSortDescriptor(sort);
        // The returned source belongs to the caller.
        auto source = ILDataSource::dataSource();
        provider.prepareDataSource(*source);
        return source;
    }

    MOPaymentType *paymentType(const char *name)
    {
        auto *type = insert<MOPaymentType>();
        type->setName(QString::fromLatin1(name));
        return type;
    }

    // The type may be null; the payments report groups such payments under a title of their own.
    MOPayment *paymentOf(MOPaymentType *type, MOCurrency *in, const char *amount, const QDateTime &date)
    {
        auto *paid = insert<MOPayment>();
        paid->setPaymentType(type);
        paid->setCurrency(in);
        paid->setAmount(dec(amount));
        paid->setPaymentDate(date);
        return paid;
    }

    // The category may be null; such items are listed under "No Category".
    MOItem *item(MOCategory *category, MOCurrency *in)
    {
        auto *made = insert<MOItem>();
        made->setCategory(category);
        made->setCurrency(in);
        return made;
    }

    MOCategory *category(const char *title)
    {
        auto *made = insert<MOCategory>();
        made->setTitle(QString::fromLatin1(title));
        return made;
    }

    // Title rows carry their group under item, with its title and count; these helpers read them
    // from the row's object map and give an empty string or 0 when the key is absent.
    static QString titleOf(const std::shared_ptr<ILDataSourceRow> &row)
    {
        return KeyValue::valueForKeyPath(QVariant(row->objects()), QStringLiteral("item.title")).toString();
    }
    static qint64 countOf(const std::shared_ptr<ILDataSourceRow> &row)
    {
        return KeyValue::valueForKeyPath(QVariant(row->objects()), QStringLiteral("item.count")).toLongLong();
    }
};

} // namespace

TEST_F(ReportSourceTest, Payments_ByTypeThenCurrencyWithRunningSums)
{
    // Bank has 100 and 50 in EUR on 3 and 4 March and 40 USD on 1 March; Cash has one payment of
    // 20, and one payment has no type.
    MOCurrency *dollars = otherCurrency("USD", "en_US");
    MOPaymentType *cash = paymentType("Cash");
    MOPaymentType *bank = paymentType("Bank");
    paymentOf(cash, currency, "20", day(2024, 3, 9));
    paymentOf(bank, currency, "50", day(2024, 3, 4));
    paymentOf(bank, dollars, "40", day(2024, 3, 1));
    paymentOf(nullptr, currency, "5", day(2024, 3, 7));
    paymentOf(bank, currency, "100", day(2024, 3, 3));

    INPaymentsLayoutSource provider(*context);
    // Sorted by paymentDate, so the running sum within a group follows date order.
    const auto source = fill(provider, "Payment", "March payments", SortDescriptor(QStringLiteral("paymentDate")));
    // Payments are grouped by type, Bank before Cash, with one Total per currency closing the
    // items of that currency.
    EXPECT_EQ(rowIDs(*source),
              (QStringList { "Lead", "Title", "Item", "Item", "Total", "Item", "Total", "Title", "Item", "Total",
                             "Title", "Item", "Total", "EndNote" }));
    // Only Lead is type 1 and only EndNote is type 2; the Total rows here stay 0, unlike in the
    // documents report.
    EXPECT_EQ(rowTypes(*source), (QList<qint32> { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 }));
    const auto &rows = source->rows();
    EXPECT_EQ(titleOf(rows[1]), QStringLiteral("Bank"));
    EXPECT_EQ(countOf(rows[1]), 3);
    // The running sum is 100 on 3 March, then 100 + 50 = 150 on 4 March; the USD payment starts
    // its own sum at 40.
    EXPECT_EQ(decimalAt(rows[2]->objects(), "item.currentAmount"), dec("100"));
    EXPECT_EQ(decimalAt(rows[3]->objects(), "item.currentAmount"), dec("150"));
    EXPECT_EQ(objectIn(rows[4]->objects(), "currency"), currency);
    EXPECT_EQ(rows[4]->objects().value(QStringLiteral("payments")).toList().size(), 2);
    EXPECT_EQ(decimalAt(rows[5]->objects(), "item.currentAmount"), dec("40"));
    // Rows of the USD block format amounts in that currency.
    EXPECT_EQ(rows[5]->numberFormatter()->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(objectIn(rows[6]->objects(), "currency"), dollars);
    EXPECT_EQ(titleOf(rows[7]), QStringLiteral("Cash"));
    // Payments without a type come last, under a title of their own.
    EXPECT_EQ(titleOf(rows[10]), QStringLiteral("No Payment Type"));
    EXPECT_EQ(countOf(rows[10]), 1);

    const QVariant report = source->values().value(QStringLiteral("report"));
    EXPECT_EQ(KeyValue::valueForKey(report, QStringLiteral("title")).toString(), QStringLiteral("March payments"));
    // The range spans all payments, from the USD one on 1 March to the cash one on 9 March.
    EXPECT_EQ(KeyValue::valueForKey(report, QStringLiteral("fromDate")).toDateTime(), day(2024, 3, 1));
    EXPECT_EQ(KeyValue::valueForKey(report, QStringLiteral("toDate")).toDateTime(), day(2024, 3, 9));
}

TEST_F(ReportSourceTest, Documents_TaxBalancesPerCurrencyAndSummaryTotals)
{
    MOCurrency *dollars = otherCurrency("USD", "en_US");
    MOItemGroup *reduced = taxedGroup("VAT 7", "7");
    MOItemGroup *standard = taxedGroup("VAT 19", "19");
    auto make = [&](MOEntryType *type, MOCurrency *in, const QDateTime &date, const char *price, MOItemGroup *group) {
        MOEntry *entry = document(type);
        entry->setCurrency(in);
        entry->setEntryDate(date);
        entry->setDueDate(date.addDays(30));
        line(entry, QStringLiteral("Item"), "1", price, group);
        return entry;
    };
    // The EUR estimate and invoice are 100 each and the credit note is 50, all at 19 %; the USD
    // invoice is 100 at 7 %.
    MOEntry *estimate = make(estimateType, currency, day(2024, 3, 1), "100", standard);
    MOEntry *invoice = make(invoiceType, currency, day(2024, 3, 2), "100", standard);
    MOEntry *credit = make(creditNoteType, currency, day(2024, 3, 5), "50", standard);
    MOEntry *usInvoice = make(invoiceType, dollars, day(2024, 3, 4), "100", reduced);

    INEntriesLayoutSource provider(*context);
    const auto source = fill(provider, "Entry", "March", SortDescriptor(QStringLiteral("entryDate")));
    // There is one block per currency: its documents in entry-date order, one Tax row for each tax
    // group, then a Total; every block shows both groups.
    EXPECT_EQ(rowIDs(*source),
              (QStringList { "Lead", "Item", "Item", "Item", "Tax", "Tax", "Total", "Item", "Tax", "Tax", "Total" }));
    EXPECT_EQ(rowTypes(*source), (QList<qint32> { 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2 }));
    const auto &rows = source->rows();
    EXPECT_EQ(objectIn(rows[1]->objects(), "entry"), estimate);
    EXPECT_EQ(objectIn(rows[2]->objects(), "entry"), invoice);
    EXPECT_EQ(objectIn(rows[3]->objects(), "entry"), credit);
    EXPECT_EQ(objectIn(rows[7]->objects(), "entry"), usInvoice);

    // Tax groups by name; estimates neither debit nor credit.
    EXPECT_EQ(objectIn(rows[4]->objects(), "taxGroup"), standard->taxGroup());
    // The invoice debits 19 % of 100 = 19 and the credit note credits 19 % of 50 = 9.50, so the
    // sum is 19 − 9.50 = 9.50.
    EXPECT_EQ(decimalAt(rows[4]->objects(), "item.totalDebitTax"), dec("19"));
    EXPECT_EQ(decimalAt(rows[4]->objects(), "item.totalCreditTax"), dec("9.50"));
    EXPECT_EQ(decimalAt(rows[4]->objects(), "item.sumTax"), dec("9.50"));
    EXPECT_EQ(decimalAt(rows[4]->objects(), "item.balancedTax"), dec("9.50"));
    EXPECT_EQ(objectIn(rows[5]->objects(), "taxGroup"), reduced->taxGroup());
    // No EUR document uses the 7 % group, so its EUR row is 0; in the USD block the same group
    // holds 7 % of 100 = 7.
    EXPECT_EQ(decimalAt(rows[5]->objects(), "item.sumTax"), dec("0"));
    EXPECT_EQ(decimalAt(rows[9]->objects(), "item.sumTax"), dec("7"));
    // Both the tax row and the total list all three EUR documents, the estimate included.
    EXPECT_EQ(rows[4]->objects().value(QStringLiteral("entries")).toList().size(), 3);
    EXPECT_EQ(rows[6]->objects().value(QStringLiteral("entries")).toList().size(), 3);
    EXPECT_EQ(rows[10]->numberFormatter()->currencyCode(), QStringLiteral("USD"));

    // The date range follows the sort key when it is a date.
    const struct
    {
        const char *sortKey;
        QDateTime from;
        QDateTime to;
    } ranges[] = { { "entryDate", day(2024, 3, 1), day(2024, 3, 5) },
                   { "dueDate", day(2024, 3, 31), day(2024, 4, 4) },
                   { "nr", day(2024, 3, 1), day(2024, 3, 5) } };
    // Due dates are entry dates plus 30 days: 1 March + 30 = 31 March and 5 March + 30 = 4 April.
    // The number is not a date, so that sort keeps the entry dates.
    for (const auto &range : ranges) {
        // A fresh provider for each key, each filling its own collection and source.
        INEntriesLayoutSource sorted(*context);
        const QVariant report = fill(sorted, "Entry", "March", SortDescriptor(QString::fromLatin1(range.sortKey)))
                                    ->values()
                                    .value(QStringLiteral("report"));
        EXPECT_EQ(KeyValue::valueForKey(report, QStringLiteral("fromDate")).toDateTime(), range.from) << range.sortKey;
        EXPECT_EQ(KeyValue::valueForKey(report, QStringLiteral("toDate")).toDateTime(), range.to) << range.sortKey;
    }
}

TEST_F(ReportSourceTest, Items_ByCategoryWithCurrencyTotals)
{
    MOCurrency *dollars = otherCurrency("USD", "en_US");
    MOCategory *tools = category("Tools");
    MOCategory *books = category("Books");
    // Tools holds a EUR and a USD item, Books holds one EUR item, and one item has no category.
    MOItem *hammer = item(tools, currency);
    MOItem *saw = item(tools, dollars);
    MOItem *novel = item(books, currency);
    MOItem *loose = item(nullptr, currency);

    INItemsLayoutSource provider(*context);
    const auto source = fill(provider, "Item", "Catalogue");
    // Categories are ordered by title, with No Category last. A category in two currencies closes
    // with one ItemTotal for each, and the report ends with one Total per currency.
    EXPECT_EQ(rowIDs(*source),
              (QStringList { "Lead", "Title", "Item", "ItemTotal", "Title", "Item", "Item", "ItemTotal", "ItemTotal",
                             "Title", "Item", "ItemTotal", "Total", "Total", "EndNote" }));
    const auto &rows = source->rows();
    EXPECT_EQ(titleOf(rows[1]), QStringLiteral("Books"));
    EXPECT_EQ(objectIn(rows[2]->objects(), "item"), novel);
    EXPECT_EQ(titleOf(rows[4]), QStringLiteral("Tools"));
    EXPECT_EQ(countOf(rows[4]), 2);
    EXPECT_EQ(objectIn(rows[5]->objects(), "item"), hammer);
    EXPECT_EQ(objectIn(rows[6]->objects(), "item"), saw);
    EXPECT_EQ(objectIn(rows[7]->objects(), "currency"), currency);
    EXPECT_EQ(objectIn(rows[8]->objects(), "currency"), dollars);
    EXPECT_EQ(rows[8]->numberFormatter()->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(titleOf(rows[9]), QStringLiteral("No Category"));
    EXPECT_EQ(objectIn(rows[10]->objects(), "item"), loose);
    // The EUR grand total lists the three EUR items across all categories.
    EXPECT_EQ(rows[12]->objects().value(QStringLiteral("items")).toList().size(), 3);
    EXPECT_EQ(objectIn(rows[13]->objects(), "currency"), dollars);

    // One category: no totals per category.
    for (MOItem *other : { saw, novel, loose })
        other->setCategory(tools);
    // A new provider and collection read the changed categories.
    INItemsLayoutSource single(*context);
    EXPECT_EQ(rowIDs(*fill(single, "Item", "Catalogue")),
              (QStringList { "Lead", "Title", "Item", "Item", "Item", "Item", "Total", "Total", "EndNote" }));
}

TEST_F(ReportSourceTest, Clients_OneRowEachInTheDefaultCurrency)
{
    // The source-level formatter takes its currency from this parameter.
    ContextParameters::setParameterObjectValue(*context, KeyValue::fromObject(currency),
                                               QStringLiteral("INDefaultCurrency"));
    // A second client beside the fixture's one; both fall in the collection.
    auto *other = insert<MOClient>();
    INClientsLayoutSource provider(*context);
    const auto source = fill(provider, "Client", "Clients", SortDescriptor(QStringLiteral("uniqueID")));
    EXPECT_EQ(rowIDs(*source), (QStringList { "Lead", "Item", "Item", "Total", "EndNote" }));
    // Here the Total and the EndNote both carry type 2.
    EXPECT_EQ(rowTypes(*source), (QList<qint32> { 1, 0, 0, 2, 2 }));
    EXPECT_EQ(source->values().value(QStringLiteral("clients")).toList().size(), 2);
    // The test does not fix the uniqueID order, so it only checks that both clients are listed.
    QList<KeyValueCoding *> listed { objectIn(source->rows()[1]->objects(), "client"),
                                     objectIn(source->rows()[2]->objects(), "client") };
    EXPECT_TRUE(listed.contains(client) && listed.contains(other));
    ASSERT_TRUE(source->numberFormatter());
    EXPECT_EQ(source->numberFormatter()->currencyCode(), QStringLiteral("EUR"));
}
