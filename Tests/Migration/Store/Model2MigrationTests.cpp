// A store of the previous major version (model 2) migrated through every step to the current model,
// checked object by object.
#include "OldStoreFixture.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/Predicates/Predicate.h"
#include "Tokens/VQTokenParser.h"

namespace {

// The store is written and migrated once for the suite; the tests only read it.
class Model2Migration : public ::testing::Test
{
protected:
    // Runs once before the suite's tests. It creates the temporary directory on the heap, freed in
    // TearDownTestSuite, registers the store migration policies, writes the model-2 store and
    // migrates it to the current model. The progress callback appends each reported value to
    // s_progress, which ProgressIsToldInOrderUpToTheEnd checks afterwards.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        s_path = s_dir->filePath(QStringLiteral("Ambrel.db"));
        INStoreMigration::registerPolicies();
        writeModel2Store();
        Error error;
        ASSERT_TRUE(INStoreMigration::migrateStore(
            s_path, *AmbrelModel::currentModel(), [](double value) { s_progress.append(value); }, &error))
            << error.toString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static Decimal decimal(const char *text) { return Decimal::fromString(QString::fromLatin1(text)); }
    // A null object gives Decimal::notANumber() instead of being dereferenced, so a lookup that
    // found nothing shows up in the comparison.
    static Decimal decimalOf(const ManagedObject *object, const QString &key)
    {
        return object ? object->valueForKey(key).value<Decimal>() : Decimal::notANumber();
    }
    // Likewise returns an empty string for a null object. keyPath may cross relationships, as in
    // "currency.code".
    static QString textOf(const ManagedObject *object, const QString &keyPath)
    {
        return object ? object->valueForKeyPath(keyPath).toString() : QString();
    }

    // Suite-wide state: the directory and path live for the whole suite, and s_progress holds the
    // migration's progress values in the order reported.
    inline static QTemporaryDir *s_dir = nullptr;
    inline static QString s_path;
    inline static QList<double> s_progress;
    // Gives the tests the same m_path name that the StoreMigrationTest-based tests use.
    const QString &m_path = s_path;

    // Builds the one old store that every test of the suite reads. It has taxes, currencies,
    // units, document types, a client, items, an invoice R1 and a credit note G1 with line items
    // and payments, layouts, smart folders, a store owner and reference-holding parameters. Each
    // object is chosen to trigger one migration case checked by the tests below.
    static void writeModel2Store()
    {
        OldStore store(s_path, QStringLiteral("Ambrel2"));
        ManagedObject *vat = store.insert("Tax", { { "name", "VAT" }, { "value", "19" } });
        store.insert("Tax", { { "name", "Reduced" }, { "value", "7" } });
        store.insert("Tax", { { "name", "Reduced too" }, { "value", "7.0" } }); // the same rate, read last
        ManagedObject *euro = store.insert("Currency", { { "locale", "de_DE" }, { "exchange", "1" } });
        store.insert("Currency", { { "locale", "en_US" }, { "exchange", "1.1" } });
        store.insert("Unit", { { "displayString", "pcs" }, { "formatterId", 0 } });
        // The header holds an ampersand and angle brackets, so the composition test can check they
        // survive as text.
        ManagedObject *invoiceType = store.insert(
            "EntryType", { { "typeName", "Invoice" }, { "isBuiltIn", true }, { "label", "Invoice" },
                           { "header", "Terms & <Conditions>" } });
        store.insert("EntryType", { { "typeName", "CreditNote" }, { "isBuiltIn", true }, { "label", "Credit" } });
        store.insert("EntryType", { { "typeName", "Order" }, { "label", "Order" }, { "footer", "Yours & truly" } });
        store.insert("PaymentType", { { "name", "Cash" } });

        ManagedObject *client = store.insert("Client", { { "company", "ACME" }, { "isCompany", true } });
        // The "@counter" custom fields of the client and the invoice are expected to become
        // counterValue, and every "@" field to be removed.
        store.customField(client, "Client", "@counter", "17");
        ManagedObject *contact = store.insert("ClientContact", { { "firstName", "Ada" }, { "lastName", "Lovelace" } });
        contact->setValueForKey(client->toVariant(), "client");

        ManagedObject *widget = store.insert(
            "Item", { { "title", "Widget" }, { "tax", "19" }, { "unit", "kg" }, { "currencyCode", "EUR" } });
        // Never sold: only its own pair can give it a group.
        store.insert("Item", { { "title", "Gadget" }, { "tax", "5" } });

        ManagedObject *invoice = store.insert(
            "Entry", { { "nr", "R1" }, { "type", "Invoice" }, { "calculatesWithTax", true }, { "currencyCode", "EUR" },
                       { "header", "Thanks & regards" } });
        invoice->setValueForKey(invoiceType->toVariant(), "entryType");
        invoice->setValueForKey(client->toVariant(), "client");
        store.customField(invoice, "Entry", "@counter", "5");
        store.customField(invoice, "Entry", "@ccounter", "five");
        // A credit note kept by type name only, without a document-type object.
        ManagedObject *credit
            = store.insert("Entry", { { "nr", "G1" }, { "type", "CreditNote" }, { "secondTax", "7" } });
        // The invoice lists the credit note as created, and the credit note lists the invoice as
        // its reference. After migration these are expected as an EntryLink from R1 to G1 and as
        // G1's referenceEntry.
        invoice->setValueForKey(QVariantList { credit->toVariant() }, "createdEntries");
        credit->setValueForKey(QVariantList { invoice->toVariant() }, "referenceEntries");

        // Only line1 has a rebate and a unit. The invoice calculates with tax, so net 100 at 19 %
        // is expected as price 119.
        ManagedObject *line1 = store.insert(
            "LineItem", { { "title", "Widget" }, { "netPrice", "100" }, { "tax", "19" }, { "rebate", "5" },
                          { "unit", "pcs" }, { "quantity1", "2" } });
        line1->setValueForKey(invoice->toVariant(), "entry");
        line1->setValueForKey(widget->toVariant(), "item");
        // Has no tax and is expected in the plain "Group" item group with price 10 unchanged.
        ManagedObject *line2 = store.insert("LineItem", { { "title", "Untaxed" }, { "netPrice", "10" } });
        line2->setValueForKey(invoice->toVariant(), "entry");
        // Sits on the credit note, which carries secondTax 7, so its pair becomes [19, 7]. Its
        // price stays net at 50.
        ManagedObject *line3 = store.insert("LineItem", { { "title", "Back" }, { "netPrice", "50" }, { "tax", "19" } });
        line3->setValueForKey(credit->toVariant(), "entry");

        struct PaymentCase
        {
            ManagedObject *entry;
            const char *amount;
            const char *slip;
        };
        // The amounts keep their old signs here. After migration every amount is positive and the
        // sign has become a direction: -50 on the invoice is outgoing, -50 on the credit note is
        // incoming, and 30 on the invoice stays incoming.
        for (const PaymentCase &payment : { PaymentCase { invoice, "-50", "P1" }, PaymentCase { credit, "-50", "P2" },
                                            PaymentCase { invoice, "30", "P3" } }) {
            ManagedObject *object = store.insert(
                "Payment", { { "amount", payment.amount }, { "slip", payment.slip }, { "currencyCode", "EUR" } });
            object->setValueForKey(payment.entry->toVariant(), "entry");
        }

        // The file names carry old extensions and the layouts old types. Invoice is expected to
        // get ".alayout" and scope Entry, and Statement to get scope StatementReport.
        store.insert("Layout", { { "name", "Invoice" }, { "fileName", "Invoice.invoicelayout" },
                                 { "layoutType", "_$(EntryLayout)" } });
        ManagedObject *statement = store.insert(
            "Layout", { { "name", "Statement" }, { "fileName", "Statement.ambrellayout" },
                        { "layoutType", "_$(PaymentListLayout)" } });
        store.insert("StoreOwner", { { "company", "Shop" }, { "custom1", "IBAN DE00" }, { "custom2", "BIC X" } });
        store.save();

        // The filter uses old keys (entryStatus, totalPriceIncludingTax, entryType.identifier).
        // Its list holds the invoice type's URI and the URI of a missing EntryType. After
        // migration it should read isSent == YES, gross and entryType.uniqueID IN { the invoice
        // type's id, null }.
        const PredicatePtr filter = Predicate::parse(
            "entryStatus == 'sent' AND totalPriceIncludingTax > 100 AND entryType.identifier IN %@ AND nr BEGINSWITH 'R'",
            { QVariantList { OldStore::uri(invoiceType), store.missingURI("EntryType") } });
        store.insert("SmartFolder", { { "title", "Sent invoices" }, { "predicateData", filter->archivedData() },
                                      { "uniqueID", "f1@SmartFolder" } });
        // Any other status text compares with NO under the same operator; OR and NOT keep their shape.
        store.insert("SmartFolder",
                     { { "title", "Not drafts" },
                       { "predicateData",
                         Predicate::parse("entryStatus != 'draft' OR NOT (totalPriceIncludingTax < 5)")->archivedData() } });
        store.insert("SmartCategory", { { "title", "All items" } });
        store.parameter("INDefaultTax", vat->toVariant());
        store.parameter("INSecondTaxName", "Extra");
        store.parameter("INCalculatesCumulativeSecondTax", false);
        store.parameter("INLayoutEntry", statement->toVariant()); // a layout of another kind
        store.parameter("INDefaultCurrency", euro->toVariant());
        // Points at a currency that does not exist and is expected to end up with no value.
        store.parameter("INStale", store.missingURI("Currency"));
        store.parameter("INUsesGrossPrices", true);
        store.save();
    }
};

// Tax groups take the prefix "Tax" and one group per distinct pair found on line items and items;
// the taxes at 7 and 7.0 count as one rate. For [19, 7] the first tax is named after VAT and the
// second after INSecondTaxName, "Extra". A slot left unused has mode -1.
TEST_F(Model2Migration, TaxesBecomeTaxAndItemGroupsOfEveryPair)
{
    CurrentStore store(m_path);
    QStringList groups;
    for (ManagedObject *group : store.fetch("TaxGroup"))
        groups << textOf(group, "name");
    groups.sort();
    // Pairs of the line items ([19], [], [19, 7]) and of the items ([19], [5]).
    EXPECT_EQ(groups, QStringList({ "Tax", "Tax19", "Tax19_7", "Tax5" }));
    ManagedObject *stacked = store.one("TaxRule", "taxGroup.name == 'Tax19_7'");
    EXPECT_EQ(textOf(stacked, "clientGroup.name"), "Taxable");
    EXPECT_EQ(decimalOf(stacked, "tax1Rate"), decimal("19"));
    EXPECT_EQ(textOf(stacked, "tax1Name"), "VAT");
    EXPECT_EQ(stacked->valueForKey("tax1Mode").toInt(), 0);
    EXPECT_EQ(decimalOf(stacked, "tax2Rate"), decimal("7"));
    EXPECT_EQ(textOf(stacked, "tax2Name"), "Extra"); // the second tax's own name wins
    EXPECT_EQ(stacked->valueForKey("tax2Mode").toInt(), 0);
    EXPECT_EQ(stacked->valueForKey("tax3Mode").toInt(), -1);
    // The empty pair's rule has all three tax slots unused.
    ManagedObject *none = store.one("TaxRule", "taxGroup.name == 'Tax'");
    for (const char *mode : { "tax1Mode", "tax2Mode", "tax3Mode" })
        EXPECT_EQ(none->valueForKey(mode).toInt(), -1) << mode;
    // Both client groups exist, yet no tax rule is made for Non Taxable.
    EXPECT_EQ(store.fetch("ClientGroup").size(), 2);
    EXPECT_EQ(store.fetch("TaxRule", "clientGroup.name == 'Non Taxable'").size(), 0);

    // The default tax's own group is the default.
    EXPECT_EQ(store.parameter("INDefaultTaxGroup").toString(),
              "uuid://" + textOf(store.one("TaxGroup", "name == 'Tax19'"), "uniqueID"));
    EXPECT_EQ(store.parameter("INDefaultItemGroup").toString(),
              "uuid://" + textOf(store.one("ItemGroup", "name == 'Group19'"), "uniqueID"));
    EXPECT_EQ(store.parameter("INDefaultClientGroup").toString(),
              "uuid://" + textOf(store.one("ClientGroup", "name == 'Taxable'"), "uniqueID"));
}

// Item groups mirror the tax groups with the prefix "Group". Widget's own tax 19 gives Group19,
// and Gadget, never sold, gets Group5 from its own rate.
TEST_F(Model2Migration, ItemsAndLineItemsJoinTheGroupsOfTheirTaxes)
{
    CurrentStore store(m_path);
    ManagedObject *widget = store.one("Item", "title == 'Widget'");
    EXPECT_EQ(textOf(widget, "itemGroup.name"), "Group19");
    EXPECT_EQ(textOf(widget, "currency.code"), "EUR");
    EXPECT_EQ(textOf(widget, "unit.displayString"), "kg");
    EXPECT_EQ(textOf(store.one("Item", "title == 'Gadget'"), "itemGroup.name"), "Group5");

    ManagedObject *line1 = store.one("LineItem", "title == 'Widget'");
    EXPECT_EQ(decimalOf(line1, "price"), decimal("119")); // gross document: net 100 plus 19 %
    EXPECT_EQ(decimalOf(line1, "discountRate"), decimal("5"));
    EXPECT_EQ(textOf(line1, "unit1.displayString"), "pcs");
    EXPECT_EQ(textOf(line1, "itemGroup.name"), "Group19");
    EXPECT_EQ(textOf(line1, "item.title"), "Widget");
    EXPECT_EQ(textOf(line1, "entry.nr"), "R1");
    ManagedObject *untaxed = store.one("LineItem", "title == 'Untaxed'");
    EXPECT_EQ(textOf(untaxed, "itemGroup.name"), "Group");
    EXPECT_EQ(decimalOf(untaxed, "price"), decimal("10"));
    EXPECT_FALSE(untaxed->valueForKey("unit1").isValid());
    ManagedObject *back = store.one("LineItem", "title == 'Back'");
    EXPECT_EQ(textOf(back, "itemGroup.name"), "Group19_7");
    EXPECT_EQ(decimalOf(back, "price"), decimal("50")); // net document

    // One unit per text; the old unit keeps order 0, new ones count on.
    EXPECT_EQ(store.fetch("Unit", "displayString == 'pcs'").size(), 1);
    EXPECT_EQ(store.one("Unit", "displayString == 'pcs'")->valueForKey("order").toInt(), 0);
    // A unit made during migration gets the format quantity, blank, unit name.
    EXPECT_EQ(textOf(store.one("Unit", "displayString == 'kg'"), "format"), "<t><quantity/> <unit/></t>");
}

TEST_F(Model2Migration, DocumentsKeepLinksCurrencyTextsAndCounters)
{
    CurrentStore store(m_path);
    auto *invoice = dynamic_cast<MOEntry *>(store.one("Entry", "nr == 'R1'"));
    ASSERT_TRUE(invoice);
    auto *credit = dynamic_cast<MOEntry *>(store.one("Entry", "nr == 'G1'"));
    ASSERT_TRUE(credit);
    EXPECT_EQ(textOf(invoice, "currency.code"), "EUR");
    EXPECT_EQ(textOf(invoice, "client.company"), "ACME");
    // The created document is linked, and the reference became the source entry.
    ManagedObject *link = store.one("EntryLink", "sourceEntry.nr == 'R1'");
    EXPECT_EQ(textOf(link, "destinationEntry.nr"), "G1");
    EXPECT_EQ(textOf(credit, "referenceEntry.nr"), "R1");
    // The header is a composed token string that reads back as the text.
    const std::optional<QVariantList> parts = VQTokenParser().tokenize(textOf(invoice, "header"));
    ASSERT_TRUE(parts);
    QString header;
    for (const QVariant &part : *parts)
        header += part.toString();
    EXPECT_EQ(header, "Thanks & regards");
    // Counters move from custom fields; a value that is no number gives none; the fields go.
    EXPECT_EQ(invoice->valueForKey("counterValue").toInt(), 5);
    EXPECT_FALSE(invoice->valueForKey("ccounterValue").isValid());
    EXPECT_EQ(store.fetch("Attribute", "name BEGINSWITH '@'").size(), 0);
    EXPECT_EQ(store.fetch("AttributeValue", "attribute.name BEGINSWITH '@'").size(), 0);
    EXPECT_EQ(store.one("Client", "company == 'ACME'")->valueForKey("counterValue").toInt(), 17);
    EXPECT_EQ(textOf(store.one("Client", "company == 'ACME'"), "clientGroup.name"), "Taxable");
    EXPECT_EQ(textOf(store.one("ClientContact", "lastName == 'Lovelace'"), "client.company"), "ACME");
}

// Every amount is expected positive, with isOutgoing taken from the old sign and the kind of
// document, as the cases show. The currency comes from the old currencyCode.
TEST_F(Model2Migration, PaymentsCarryTheirSignInTheirDirection)
{
    CurrentStore store(m_path);
    struct Case
    {
        const char *slip;
        bool outgoing;
        const char *amount;
    };
    const Case cases[] = {
        { "P1", true, "50" }, // negative on an invoice: money paid out
        { "P2", false, "50" }, // a credit note pays out; negative turns it round
        { "P3", false, "30" },
    };
    for (const Case &c : cases) {
        ManagedObject *payment = store.one("Payment", "slip == %@", { QString::fromLatin1(c.slip) });
        ASSERT_TRUE(payment) << c.slip;
        EXPECT_EQ(payment->valueForKey("isOutgoing").toBool(), c.outgoing) << c.slip;
        EXPECT_EQ(decimalOf(payment, "amount"), decimal(c.amount)) << c.slip;
        EXPECT_EQ(textOf(payment, "currency.code"), "EUR") << c.slip;
    }
}

// Every built-in name must exist once, marked built in, with sidebarOrder equal to its index in
// builtInEntryTypeNames. Its balance, stock, cost-price and attachability rules come from
// MOEntry's per-name helpers, and only Reminder is attachable. With the custom Order the count is
// one more, so the old built-in Invoice and CreditNote were not doubled.
TEST_F(Model2Migration, DocumentTypesExistOnceWithTheRulesOfNewDatabases)
{
    CurrentStore store(m_path);
    const QStringList &names = MOEntry::builtInEntryTypeNames();
    for (int order = 0; order < names.size(); ++order) {
        const QString &name = names.at(order);
        ManagedObject *type = store.one("EntryType", "typeName == %@", { name });
        ASSERT_TRUE(type) << name.toStdString();
        EXPECT_TRUE(type->valueForKey("isBuiltIn").toBool());
        EXPECT_EQ(type->valueForKey("sidebarOrder").toInt(), order);
        EXPECT_EQ(type->valueForKey("balanceType").toInt(), MOEntry::balanceTypeForEntryTypeName(name));
        EXPECT_EQ(type->valueForKey("stockModifier").toInt(), MOEntry::stockModifierForEntryTypeName(name));
        EXPECT_EQ(type->valueForKey("usesCostPrices").toBool(), MOEntry::isOrderConfirmationEntryTypeName(name));
        EXPECT_EQ(type->valueForKey("isAttachable").toBool(), name == "Reminder");
        EXPECT_FALSE(textOf(type, "label").isEmpty());
        EXPECT_FALSE(textOf(type, "numberFormat").isEmpty());
    }
    EXPECT_EQ(store.fetch("EntryType").size(), names.size() + 1); // and the custom "Order"
    ManagedObject *invoiceType = store.one("EntryType", "typeName == 'Invoice'");
    EXPECT_EQ(textOf(invoiceType, "label"), "Invoice");
    // Composed with escaping: the ampersand and the angle brackets stay text.
    const std::optional<QVariantList> header = VQTokenParser().tokenize(textOf(invoiceType, "header"));
    ASSERT_TRUE(header);
    QString text;
    for (const QVariant &part : *header)
        text += part.toString();
    EXPECT_EQ(text, "Terms & <Conditions>");
    // The user's own type too.
    const std::optional<QVariantList> footer
        = VQTokenParser().tokenize(textOf(store.one("EntryType", "typeName == 'Order'"), "footer"));
    ASSERT_TRUE(footer);
    QString footerText;
    for (const QVariant &part : *footer)
        footerText += part.toString();
    EXPECT_EQ(footerText, "Yours & truly");
    // Documents belong to their types, the credit note by its type name.
    EXPECT_EQ(textOf(store.one("Entry", "nr == 'R1'"), "entryType.typeName"), "Invoice");
    EXPECT_EQ(textOf(store.one("Entry", "nr == 'G1'"), "entryType.typeName"), "CreditNote");
    // A payment condition for each type that takes payments and each payment type (here: Cash).
    EXPECT_EQ(store.fetch("PaymentCondition", "paymentType.name == 'Cash' AND entryType.typeName == 'Order'").size(), 1);
}

TEST_F(Model2Migration, ReferencesSearchesLayoutsAndTheStoreOwnerFollowTheirObjects)
{
    CurrentStore store(m_path);
    ManagedObject *euro = store.one("Currency", "code == 'EUR'");
    EXPECT_EQ(decimalOf(euro, "rounding"), decimal("0.01"));
    EXPECT_EQ(store.parameter("INDefaultCurrency").toString(), "uuid://" + textOf(euro, "uniqueID"));
    EXPECT_FALSE(textOf(euro, "uniqueID").isEmpty());
    // The default document layout named a statement layout: it now names the document layout.
    ManagedObject *documentLayout = store.one("Layout", "name == 'Invoice'");
    EXPECT_EQ(textOf(documentLayout, "scope"), "Entry");
    EXPECT_EQ(textOf(documentLayout, "fileName"), "Invoice.alayout");
    EXPECT_EQ(textOf(store.one("Layout", "name == 'Statement'"), "scope"), "StatementReport");
    EXPECT_EQ(store.parameter("INLayoutEntry").toString(), "uuid://" + textOf(documentLayout, "uniqueID"));
    // A reference to nothing keeps no value; plain values stay.
    EXPECT_FALSE(store.parameter("INStale").isValid());
    EXPECT_EQ(store.parameter("INUsesGrossPrices"), QVariant(true));

    ManagedObject *folder = store.one("SmartCollection", "title == 'Sent invoices'");
    EXPECT_EQ(textOf(folder, "targetEntityName"), "Entry");
    const PredicatePtr filter = Predicate::fromArchivedData(folder->valueForKey("predicateData").toByteArray());
    ASSERT_TRUE(filter);
    const QString invoiceType = textOf(store.one("EntryType", "typeName == 'Invoice'"), "uniqueID");
    // The missing EntryType's URI in the IN list is expected as a null QVariant.
    EXPECT_TRUE(isEqual(filter, Predicate::parse("isSent == YES AND gross > 100 AND entryType.uniqueID IN %@ "
                                                 "AND nr BEGINSWITH 'R'",
                                                 { QVariantList { invoiceType, QVariant() } })))
        << filter->predicateFormat().toStdString();
    // The renamed entity's object gets an id of its own entity.
    EXPECT_TRUE(textOf(folder, "uniqueID").isEmpty() || textOf(folder, "uniqueID").endsWith("@SmartCollection"));
    ManagedObject *notDrafts = store.one("SmartCollection", "title == 'Not drafts'");
    const PredicatePtr notDraftsFilter
        = Predicate::fromArchivedData(notDrafts->valueForKey("predicateData").toByteArray());
    ASSERT_TRUE(notDraftsFilter);
    EXPECT_TRUE(isEqual(notDraftsFilter, Predicate::parse("isSent != NO OR NOT (gross < 5)")))
        << notDraftsFilter->predicateFormat().toStdString();
    ManagedObject *items = store.one("SmartCollection", "title == 'All items'");
    EXPECT_EQ(textOf(items, "targetEntityName"), "Item");
    EXPECT_FALSE(items->valueForKey("predicateData").isValid());

    // The store owner's custom1 and custom2 become AttributeValues of the attributes "Custom 1"
    // and "Custom 2" in the StoreOwner context.
    ManagedObject *custom1 = store.one("AttributeValue", "attribute.name == 'Custom 1'");
    EXPECT_EQ(textOf(custom1, "value"), "IBAN DE00");
    EXPECT_EQ(textOf(custom1, "attribute.context"), "StoreOwner");
    EXPECT_EQ(textOf(custom1, "owner.company"), "Shop");
    EXPECT_EQ(textOf(store.one("AttributeValue", "attribute.name == 'Custom 2'"), "value"), "BIC X");
}

// s_progress was filled during SetUpTestSuite. Its values must never decrease, and the last must
// be exactly 1.0.
TEST_F(Model2Migration, ProgressIsToldInOrderUpToTheEnd)
{
    ASSERT_FALSE(s_progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(s_progress.begin(), s_progress.end()));
    EXPECT_DOUBLE_EQ(s_progress.last(), 1.0);
}

using Model2StoreWithoutSales = StoreMigrationTest;

// A separate store with one tax and one client but no items or line items. Both client groups
// appear and the client joins Taxable. With no pairs to name, no tax group, tax rule or item group
// is made, and INDefaultTaxGroup stays unset even though a tax exists.
TEST_F(Model2StoreWithoutSales, ClientGroupsAreMadeButNoTaxGroup)
{
    {
        OldStore store(m_path, QStringLiteral("Ambrel2"));
        store.insert("Tax", { { "name", "VAT" }, { "value", "19" } });
        store.insert("Client", { { "company", "ACME" } });
        store.save();
    }
    migrate();
    CurrentStore store(m_path);
    QStringList groups;
    for (ManagedObject *group : store.fetch("ClientGroup"))
        groups << textOf(group, "name");
    groups.sort();
    EXPECT_EQ(groups, QStringList({ "Non Taxable", "Taxable" }));
    EXPECT_TRUE(store.fetch("TaxGroup").isEmpty());
    EXPECT_TRUE(store.fetch("TaxRule").isEmpty());
    EXPECT_TRUE(store.fetch("ItemGroup").isEmpty());
    EXPECT_EQ(textOf(store.one("Client", "company == 'ACME'"), "clientGroup.name"), "Taxable");
    EXPECT_FALSE(store.parameter("INDefaultTaxGroup").isValid());
}

} // namespace
