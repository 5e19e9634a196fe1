/*
 * Checks INEntryLayoutSource, which turns one document into layout rows and values. Rows run from
 * Lead through item lines, discount, net total, additional costs, one Tax row per tax, total,
 * payments by date, total paid, open balance and required payment, to EndNote. Rows that do not
 * apply are left out. Values carry the entry, client, store owner, payee, a date from an
 * injectable clock and filteredOpenBalance. Further tests cover payment filtering by date,
 * documents attached to others, PDF rendering errors, and the related objects the source reads
 * with a stored document.
 */
#include "Layout/DataSources/INEntryLayoutSource.h"
#include "Layout/DataSources/MOEntryLayout.h"
#include "Layout/Document/ILLayout.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Pdf/PdfWriter.h"

#include "Layout/DataSources/ProviderFixture.h"

namespace {

class EntrySourceTest : public ProviderTest
{
protected:
    std::unique_ptr<ILDataSource> fill(INEntryLayoutSource &provider)
    {
        auto source = ILDataSource::dataSource();
        provider.prepareDataSource(*source);
        return source;
    }

    // The clock is fixed at 14:00 on the test's "today", so the date value and draft payment
    // filtering do not depend on when the test runs.
    std::unique_ptr<ILDataSource> fill(MOEntry *entry)
    {
        INEntryLayoutSource provider(*entry);
        provider.setClock([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 0)); });
        return fill(provider);
    }

    void setParameter(const QVariant &value, const QString &name)
    {
        ContextParameters::setParameterObjectValue(*context, value, name);
    }
};

} // namespace

// Item lines are 2 × 50 = 100 at 7% and 200 at 19%, plus 10 shipping at 19%. The 10% discount
// applies to items only. So the 19% net is 180 + 10 = 190 with tax 36.10, and the 7% net is 90
// with tax 6.30. The gross is 322.40, and payments of 30 and 50 leave 242.40.
TEST_F(EntrySourceTest, Invoice_RowsInPrintedOrder)
{
    // Lines of the group named last come first, so that the tax rows show their own order.
    MOItemGroup *reduced = taxedGroup("VAT 7", "7");
    MOItemGroup *standard = taxedGroup("VAT 19", "19");
    MOEntry *invoice = document();
    MOLineItem *first = line(invoice, QStringLiteral("Item"), "2", "50", reduced);
    MOLineItem *second = line(invoice, QStringLiteral("Item"), "1", "200", standard);
    MOLineItem *shipping = line(invoice, QStringLiteral("AdditionalCost"), "1", "10", standard);
    invoice->setDiscountRate(dec("10"));
    invoice->setRequiredPayment(dec("50"));
    MOPayment *later = dated(payment(invoice, "50"), day(2024, 3, 20));
    MOPayment *earlier = dated(payment(invoice, "30"), day(2024, 3, 5));

    const auto source = fill(invoice);
    EXPECT_EQ(rowIDs(*source),
              (QStringList { "Lead", "Item", "Item", "Discount", "NetTotal", "AdditionalCost", "Tax", "Tax", "Total",
                             "Payment", "Payment", "TotalPaid", "OpenBalance", "RequiredPayment", "EndNote" }));
    // Lead is type 1, item and additional-cost lines are 0, and every summary-like row, from
    // Discount to EndNote, is 2.
    EXPECT_EQ(rowTypes(*source), (QList<qint32> { 1, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2 }));

    const auto &rows = source->rows();
    EXPECT_EQ(objectIn(rows[1]->objects(), "item"), first);
    EXPECT_EQ(objectIn(rows[1]->objects(), "line"), first);
    EXPECT_EQ(objectIn(rows[2]->objects(), "item"), second);
    EXPECT_EQ(objectIn(rows[5]->objects(), "line"), shipping);
    ASSERT_TRUE(rows[1]->numberFormatter());
    EXPECT_EQ(rows[1]->numberFormatter()->currencyCode(), QStringLiteral("EUR"));

    // Taxes by group name; the discount applies to item lines only.
    const QVariant standardTax = rows[6]->objects().value(QStringLiteral("item"));
    EXPECT_EQ(KeyValue::valueForKey(standardTax, QStringLiteral("title")).toString(), QStringLiteral("VAT 19"));
    EXPECT_EQ(decimalAt(standardTax, "taxRate"), dec("19"));
    EXPECT_EQ(decimalAt(standardTax, "net"), dec("190"));
    EXPECT_EQ(decimalAt(standardTax, "amount"), dec("36.10"));
    EXPECT_EQ(KeyValue::object(KeyValue::valueForKey(standardTax, QStringLiteral("taxGroup"))), standard->taxGroup());
    const QVariant reducedTax = rows[7]->objects().value(QStringLiteral("item"));
    EXPECT_EQ(KeyValue::valueForKey(reducedTax, QStringLiteral("title")).toString(), QStringLiteral("VAT 7"));
    EXPECT_EQ(decimalAt(reducedTax, "net"), dec("90"));
    EXPECT_EQ(decimalAt(reducedTax, "amount"), dec("6.30"));

    // Payments by date.
    EXPECT_EQ(objectIn(rows[9]->objects(), "payment"), earlier);
    EXPECT_EQ(objectIn(rows[10]->objects(), "payment"), later);

    const QVariantMap &values = source->values();
    EXPECT_EQ(objectIn(values, "entry"), invoice);
    EXPECT_EQ(objectIn(values, "client"), client);
    // The document has no contact or project, so those keys are absent rather than null.
    EXPECT_FALSE(values.contains(QStringLiteral("contact")));
    EXPECT_FALSE(values.contains(QStringLiteral("project")));
    EXPECT_EQ(invoice->gross(), dec("322.40"));
    EXPECT_EQ(values.value(QStringLiteral("filteredOpenBalance")).value<Decimal>(), dec("242.40"));
    EXPECT_EQ(values.value(QStringLiteral("date")).toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(14, 0)));
    ASSERT_TRUE(source->numberFormatter());
    EXPECT_EQ(source->numberFormatter()->currencyCode(), QStringLiteral("EUR"));
}

// A required payment equal to the gross (100) adds no row, while half of it does. Total, Payment
// and TotalPaid appear only when a payment exists. Without taxed groups no Tax row appears.
TEST_F(EntrySourceTest, OptionalRows_FollowDiscountRequiredPaymentAndPayments)
{
    struct Case
    {
        const char *name;
        const char *discount;
        const char *required; // null: none
        const char *paid; // null: no payment
        QStringList rows;
    };
    const Case cases[] = {
        { "plain", "0", nullptr, nullptr, { "Lead", "Item", "NetTotal", "OpenBalance", "EndNote" } },
        { "full payment asked", "0", "100", nullptr, { "Lead", "Item", "NetTotal", "OpenBalance", "EndNote" } },
        { "half asked",
          "0",
          "50",
          nullptr,
          { "Lead", "Item", "NetTotal", "OpenBalance", "RequiredPayment", "EndNote" } },
        { "discount", "5", nullptr, nullptr, { "Lead", "Item", "Discount", "NetTotal", "OpenBalance", "EndNote" } },
        { "paid",
          "0",
          nullptr,
          "40",
          { "Lead", "Item", "NetTotal", "Total", "Payment", "TotalPaid", "OpenBalance", "EndNote" } },
    };
    for (const Case &c : cases) {
        MOEntry *invoice = document();
        line(invoice, QStringLiteral("Item"), "1", "100");
        invoice->setDiscountRate(dec(c.discount));
        if (c.required)
            invoice->setRequiredPayment(dec(c.required));
        if (c.paid)
            payment(invoice, c.paid);
        const auto source = fill(invoice);
        EXPECT_EQ(rowIDs(*source), c.rows) << c.name;
        const Decimal paid = c.paid ? dec(c.paid) : Decimal();
        EXPECT_EQ(source->values().value(QStringLiteral("filteredOpenBalance")).value<Decimal>(),
                  invoice->gross() - paid)
            << c.name;
    }
}

// Both taxes are taken on the same net of 100: the 5% tax is 5, not 5% of 110.
TEST_F(EntrySourceTest, StackedTaxes_OneRowPerTaxInUse)
{
    MOItemGroup *group = itemGroupTaxedBy({ { 0, "10" }, { 0, "5" } });
    MOEntry *invoice = document();
    line(invoice, QStringLiteral("Item"), "1", "100", group);
    const auto taxes = rowsWithID(*fill(invoice), "Tax");
    ASSERT_EQ(taxes.size(), 2);
    EXPECT_EQ(decimalAt(taxes[0]->objects().value(QStringLiteral("item")), "amount"), dec("10"));
    EXPECT_EQ(decimalAt(taxes[0]->objects().value(QStringLiteral("item")), "taxRate"), dec("10"));
    EXPECT_EQ(decimalAt(taxes[1]->objects().value(QStringLiteral("item")), "amount"), dec("5"));
    EXPECT_EQ(decimalAt(taxes[1]->objects().value(QStringLiteral("item")), "taxRate"), dec("5"));
}

// The third argument of payment() makes it outgoing. An invoice's open balance is 100 - 100 + 30 =
// 30. For a credit note the signs reverse: 100 - 60 = 40 after paying out, and 100 + 20 = 120
// after receiving money. The printed value must match MOEntry::openBalance().
TEST_F(EntrySourceTest, OpenBalance_CountsPaymentsSignedAsTotalPaid)
{
    struct Case
    {
        const char *name;
        bool credit;
        const char *incoming;
        const char *outgoing;
        const char *open;
    };
    const Case cases[] = {
        { "invoice with a refund", false, "100", "30", "30" },
        { "credit note paid out", true, "0", "60", "40" },
        { "credit note with money received", true, "20", "0", "120" },
    };
    for (const Case &c : cases) {
        MOEntry *entry = document(c.credit ? creditNoteType : invoiceType);
        line(entry, QStringLiteral("Item"), "1", "100");
        payment(entry, c.incoming);
        payment(entry, c.outgoing, true);
        const auto source = fill(entry);
        const Decimal printed = source->values().value(QStringLiteral("filteredOpenBalance")).value<Decimal>();
        EXPECT_EQ(printed, dec(c.open)) << c.name;
        EXPECT_EQ(printed, entry->openBalance()) << c.name;
    }
}

// With the document dated on the 10th, only the payment of the day before is listed. Payments on
// the document date and later are hidden, leaving 100 - 10 = 90. Turning the filter off brings
// back all three payments and 100 - 60 = 40.
TEST_F(EntrySourceTest, FilterPayments_ListsOnlyPaymentsBeforeTheDocumentDate)
{
    setParameter(true, QStringLiteral("INFilterPayments"));
    MOEntry *invoice = document();
    line(invoice, QStringLiteral("Item"), "1", "100");
    invoice->setEntryDate(day(2024, 3, 10));
    invoice->setSentDate(day(2024, 3, 10));
    MOPayment *before = dated(payment(invoice, "10"), day(2024, 3, 9));
    dated(payment(invoice, "20"), day(2024, 3, 10));
    dated(payment(invoice, "30"), day(2024, 3, 11));

    INEntryLayoutSource provider(*invoice);
    // The flag is read from the INFilterPayments parameter when the provider is made.
    EXPECT_TRUE(provider.suppressNewPayments());
    const auto source = fill(provider);
    const auto payments = rowsWithID(*source, "Payment");
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(objectIn(payments[0]->objects(), "payment"), before);
    EXPECT_EQ(source->values().value(QStringLiteral("filteredOpenBalance")).value<Decimal>(), dec("90"));

    provider.setSuppressNewPayments(false);
    EXPECT_EQ(provider.payments().size(), 3);
    EXPECT_EQ(provider.openBalance(), dec("40"));
}

TEST_F(EntrySourceTest, FilterPayments_DraftFiltersAgainstToday)
{
    setParameter(true, QStringLiteral("INFilterPayments"));
    struct Case
    {
        const char *name;
        QDateTime entryDate;
    };
    // A draft's date is not fixed until it is finalised; a stale or missing one must not hide payments.
    const Case cases[] = { { "stale date", day(2024, 3, 1) }, { "no date", QDateTime() } };
    // For a draft the fixed clock's day replaces the entry date. Payments of 10 and 20 before that
    // day count, while the 40 on that day is hidden, leaving 100 - 30 = 70.
    for (const Case &c : cases) {
        MOEntry *draft = document();
        line(draft, QStringLiteral("Item"), "1", "100");
        draft->setEntryDate(c.entryDate);
        dated(payment(draft, "10"), day(2024, 3, 9));
        dated(payment(draft, "20"), day(2024, 3, 14));
        dated(payment(draft, "40"), day(2024, 3, 15));
        const auto source = fill(draft); // today is 15 March
        EXPECT_EQ(rowsWithID(*source, "Payment").size(), 2) << c.name;
        EXPECT_EQ(source->values().value(QStringLiteral("filteredOpenBalance")).value<Decimal>(), dec("70")) << c.name;
    }
}

TEST_F(EntrySourceTest, AttachedDocument_PrintsTheLatestSource)
{
    MOEntryType *reminderType = entryType(QStringLiteral("Reminder"));
    // Linking in both orders shows the latest source is chosen by date, not by link order. The
    // reminder then prints that invoice's line and its 50 payment (300 - 50 = 250), while entry
    // stays the reminder itself.
    for (const bool latestLinkedFirst : { true, false }) {
        MOEntry *older = sentDocument(invoiceType, day(2024, 1, 10), "100");
        payment(older, "10");
        MOEntry *latest = sentDocument(invoiceType, day(2024, 2, 10), "300");
        MOPayment *paid = payment(latest, "50");
        MOEntry *reminder = document(reminderType);
        (latestLinkedFirst ? latest : older)->addDestinationEntry(reminder);
        (latestLinkedFirst ? older : latest)->addDestinationEntry(reminder);

        INEntryLayoutSource provider(*reminder);
        EXPECT_EQ(provider.dataEntry(), latest);
        const auto source = fill(provider);
        const auto items = rowsWithID(*source, "Item");
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(objectIn(items[0]->objects(), "line"), latest->orderedLineItems().first());
        const auto payments = rowsWithID(*source, "Payment");
        ASSERT_EQ(payments.size(), 1);
        EXPECT_EQ(objectIn(payments[0]->objects(), "payment"), paid);
        EXPECT_EQ(source->values().value(QStringLiteral("filteredOpenBalance")).value<Decimal>(), dec("250"));
        EXPECT_EQ(objectIn(source->values(), "entry"), reminder);
    }

    // Without a source an attached document prints itself.
    MOEntry *alone = document(reminderType);
    EXPECT_EQ(INEntryLayoutSource(*alone).dataEntry(), alone);
}

TEST_F(EntrySourceTest, Values_StoreOwnerAndPayee)
{
    MOEntry *invoice = document();
    line(invoice, QStringLiteral("Item"), "1", "100");
    // The source is filled again on each call, so store owner and parameter changes made in
    // between are seen.
    auto values = [&] { return fill(invoice)->values(); };

    // No firm, no account: neither value.
    EXPECT_FALSE(values().contains(QStringLiteral("me")));
    EXPECT_FALSE(values().contains(QStringLiteral("payee")));

    auto *me = insert<MOStoreOwner>();
    me->setCompany(QStringLiteral("Harbour Lane Studio"));
    EXPECT_EQ(objectIn(values(), "me"), me);
    EXPECT_FALSE(values().contains(QStringLiteral("payee")));

    // Bank account and code alone make a payee, whose account owner defaults to the store owner's
    // company.
    setParameter(QStringLiteral("DE02120300000000202051"), QStringLiteral("INBankIBAN"));
    setParameter(QStringLiteral("BYLADEM1001"), QStringLiteral("INBankBIC"));
    QVariant payee = values().value(QStringLiteral("payee"));
    EXPECT_EQ(KeyValue::valueForKey(payee, QStringLiteral("accountOwner")).toString(),
              QStringLiteral("Harbour Lane Studio"));
    EXPECT_EQ(KeyValue::valueForKey(payee, QStringLiteral("IBAN")).toString(),
              QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(KeyValue::valueForKey(payee, QStringLiteral("BIC")).toString(), QStringLiteral("BYLADEM1001"));

    // An explicit account-owner parameter replaces the company name in the payee.
    setParameter(QStringLiteral("Mara Lindqvist"), QStringLiteral("INBankAccountOwner"));
    payee = values().value(QStringLiteral("payee"));
    EXPECT_EQ(KeyValue::valueForKey(payee, QStringLiteral("accountOwner")).toString(),
              QStringLiteral("Mara Lindqvist"));
}

// With no layout, or a layout record whose package file is absent, the result is empty and comes
// with an error.
TEST_F(EntrySourceTest, Rendering_WithoutALayoutIsAnError)
{
    MOEntry *invoice = document();
    Error error;
    EXPECT_TRUE(MOEntryLayout::PDFDocumentUsingLayout(*invoice, nullptr, &error).isEmpty());
    EXPECT_EQ(error.domain(), MOEntryLayout::kErrorDomain);

    // A record whose package is missing is no layout either.
    auto *record = insert<MOLayout>();
    record->setFileName(QStringLiteral("Missing.alayout"));
    invoice->setLayout(record);
    error = Error();
    EXPECT_TRUE(MOEntryLayout::PDFDocumentUsingLayout(*invoice, nullptr, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

// Print, mail and the HTTP service send what they get: empty data must always come with its reason.
TEST_F(EntrySourceTest, RenderingThatGivesNoPdf_IsAnError)
{
    MOEntry *invoice = document();
    Error error;
    // A layout with no pages also gives an empty result, with an ILLayout error.
    EXPECT_TRUE(MOEntryLayout::PDFDocumentUsingLayout(*invoice, ILLayout::make(), &error).isEmpty());
    EXPECT_EQ(error.domain(), ILLayout::kErrorDomain);

    // A page larger than PDF allows cannot be written.
    const auto layout = ILLayout::make();
    auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    page->setPaperID(QString());
    page->setSize(QSizeF(20000, 800));
    layout->addPage(page);
    error = Error();
    EXPECT_TRUE(MOEntryLayout::PDFDocumentUsingLayout(*invoice, layout, &error).isEmpty());
    EXPECT_EQ(error.code(), PdfWriter::kErrorCodePageSize) << error.toString().toStdString();
}

// A stored document's rows read its lines' items and units and its payments' types: the source reads them
// in a few queries with the document, before any row is resolved, not one query per line as rows reach
// them.
TEST_F(EntrySourceTest, StoredDocument_RowObjectsAreReadWithTheDocument)
{
    MOEntry *invoice = document();
    for (int i = 0; i < 3; ++i) {
        MOLineItem *item = line(invoice, MOLineItem::kItem, "2", "10", taxedGroup("VAT 19", "19"));
        auto *catalogue = insert<MOItem>();
        catalogue->setTitle(QStringLiteral("Item %1").arg(i));
        item->setItem(catalogue);
        auto *unit = insert<MOUnit>();
        item->setUnit1(unit);
    }
    MOPayment *paid = payment(invoice, "5");
    paid->setPaymentType(insert<MOPaymentType>());
    save();
    const QString uri = invoice->objectID().uriRepresentation();
    open();
    auto *stored = dynamic_cast<MOEntry *>(context->objectForURIRepresentation(uri));
    ASSERT_TRUE(stored);

    const auto source = fill(stored);
    // True only when the key is already loaded, holds an object, and that object is not a fault.
    const auto readObject = [](const ManagedObject *owner, const char *key) {
        const std::optional<QVariant> value = owner->loadedValue(QString::fromLatin1(key));
        const ManagedObject *object = value ? ManagedObject::fromVariant(*value) : nullptr;
        return object && !object->isFault();
    };
    const std::optional<QVariant> lines = stored->loadedValue(QStringLiteral("lineItems"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->toList().size(), 3);
    for (const QVariant &element : lines->toList()) {
        const ManagedObject *storedLine = ManagedObject::fromVariant(element);
        EXPECT_TRUE(readObject(storedLine, "item"));
        EXPECT_TRUE(readObject(storedLine, "unit1"));
    }
    const std::optional<QVariant> payments = stored->loadedValue(QStringLiteral("payments"));
    ASSERT_TRUE(payments);
    ASSERT_EQ(payments->toList().size(), 1);
    EXPECT_TRUE(readObject(ManagedObject::fromVariant(payments->toList().front()), "paymentType"));
    EXPECT_EQ(rowsWithID(*source, "Item").size(), 3);
}
