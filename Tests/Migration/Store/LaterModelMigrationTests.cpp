// Stores of models 3, 20 and 22 migrated to the current model: document types from per-type parameters,
// one document reference, parameter references in their stable form, and the documents' kept amounts.
#include "OldStoreFixture.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"

#include <QFile>

namespace {

using LaterModelMigration = StoreMigrationTest;

// The old store keeps document settings as per-type parameters such as INDocumentLabelInvoice and
// INCounterInvoice. After migration the store holds exactly the built-in types, and these values
// are moved onto the Invoice and Estimate types.
TEST_F(LaterModelMigration, Model3_PerTypeParametersBecomeTheBuiltInTypes)
{
    {
        OldStore store(m_path, QStringLiteral("Ambrel3"));
        // The store already has an invoice type: it is completed, not made a second time.
        store.insert("EntryType", { { "typeName", "Invoice" }, { "label", "Old label" }, { "balanceType", 1 } });
        ManagedObject *currency = store.insert("Currency", { { "code", "CHF" } });
        store.insert("Entry", { { "nr", "E1" }, { "type", "Estimate" } });
        store.insert("Entry", { { "nr", "I1" }, { "type", "Invoice" } });
        // X1 names a type that has no document type. It is expected to end up with no entryType.
        store.insert("Entry", { { "nr", "X1" }, { "type", "Bogus" } });
        store.save();
        store.parameter("INDocumentLabelInvoice", "Rechnung");
        store.parameter("INCounterInvoice", 42);
        store.parameter("INNumberFormatEstimate", "<t>E-<counter_4>counter</counter_4></t>");
        store.parameter("INDocumentDueInvoice", 14);
        store.parameter("INDefaultCurrency", currency->toVariant());
        store.save();
    }
    migrate();

    CurrentStore store(m_path);
    // Expects exactly one type per built-in name. The existing Invoice type is completed rather
    // than doubled, and "Bogus" creates none.
    EXPECT_EQ(store.fetch("EntryType").size(), MOEntry::builtInEntryTypeNames().size());
    ManagedObject *invoice = store.one("EntryType", "typeName == 'Invoice'");
    // The label parameter wins over the "Old label" stored on the type.
    EXPECT_EQ(textOf(invoice, "label"), "Rechnung"); // the parameter is what the old version showed
    EXPECT_EQ(invoice->valueForKey("counter").toInt(), 42);
    EXPECT_EQ(invoice->valueForKey("dueDays").toInt(), 14);
    // No INNumberFormatInvoice parameter was stored, so the invoice's format is expected to be the
    // counter alone. The estimate keeps its literal "E-" prefix.
    EXPECT_EQ(textOf(invoice, "numberFormat"), "<t><counter_4>counter</counter_4></t>");
    // acceptsPayment, showsFiltersInSidebar and a stockModifier of -1 were never written to the
    // old store, so they come from the built-in rules for Invoice.
    EXPECT_TRUE(invoice->valueForKey("acceptsPayment").toBool());
    EXPECT_TRUE(invoice->valueForKey("showsFiltersInSidebar").toBool());
    EXPECT_EQ(invoice->valueForKey("stockModifier").toInt(), -1);
    ManagedObject *estimate = store.one("EntryType", "typeName == 'Estimate'");
    EXPECT_EQ(textOf(estimate, "numberFormat"), "<t>E-<counter_4>counter</counter_4></t>");
    // With no label parameter, the estimate's label is the localized built-in name.
    EXPECT_EQ(textOf(estimate, "label"),
              localizedAppString(StringTables::shared().localizedString("Estimate", "Internal")));
    ManagedObject *reminder = store.one("EntryType", "typeName == 'Reminder'");
    EXPECT_TRUE(reminder->valueForKey("isAttachable").toBool());
    EXPECT_FALSE(reminder->valueForKey("showsInSidebar").toBool());
    EXPECT_EQ(reminder->valueForKey("sidebarOrder").toInt(), 5);

    EXPECT_EQ(textOf(store.one("Entry", "nr == 'E1'"), "entryType.typeName"), "Estimate");
    EXPECT_EQ(textOf(store.one("Entry", "nr == 'I1'"), "entryType.label"), "Rechnung");
    EXPECT_FALSE(store.one("Entry", "nr == 'X1'")->valueForKey("entryType").isValid());
    // The old object reference followed the currency through both steps.
    EXPECT_EQ(store.parameter("INDefaultCurrency").toString(),
              "uuid://" + textOf(store.one("Currency", "code == 'CHF'"), "uniqueID"));
}

TEST_F(LaterModelMigration, Model20_OneReferenceRemainsAndReferencesBecomeStable)
{
    {
        OldStore store(m_path, QStringLiteral("Ambrel20"));
        ManagedObject *order = store.insert("Entry", { { "nr", "O1" }, { "uniqueID", "o1@Entry" } });
        ManagedObject *invoice = store.insert("Entry", { { "nr", "I1" } });
        invoice->setValueForKey(QVariantList { order->toVariant() }, "referenceEntries");
        ManagedObject *group = store.insert("TaxGroup", { { "name", "Standard" } }); // without unique id
        ManagedObject *payment = store.insert("PaymentType", { { "name", "Card" }, { "uniqueID", "p1@PaymentType" } });
        store.save();
        store.parameter("INDefaultTaxGroup", group->toVariant());
        store.parameter("INDefaultPaymentType", payment->toVariant());
        // store.missingURI gives a reference to a Unit that does not exist in the store.
        store.parameter("INDefaultUnit", store.missingURI("Unit")); // its unit was deleted
        store.parameter("INBackupFileLimit", 5);
        store.parameter("INFileNameFormat", "<t>x-ambrel is just text</t>");
        store.save();
        // A reference to a parameter migrated after the one that holds it: resolvable in the last pass only.
        ManagedObject *pointer = store.insert("Parameter", { { "name", "INPointsAtLater" } });
        ManagedObject *later = store.insert("Parameter", { { "name", "INLater" }, { "uniqueID", "l2@Parameter" } });
        store.save();
        pointer->setValueForKey(OldStore::uri(later), "value");
        store.save();
    }
    migrate();

    CurrentStore store(m_path);
    auto *invoice = dynamic_cast<MOEntry *>(store.one("Entry", "nr == 'I1'"));
    ASSERT_TRUE(invoice);
    EXPECT_EQ(textOf(invoice, "referenceEntry.nr"), "O1");
    EXPECT_EQ(textOf(store.one("Entry", "nr == 'O1'"), "uniqueID"), "o1@Entry");
    EXPECT_EQ(store.parameter("INDefaultPaymentType").toString(), "uuid://p1@PaymentType");
    const QString groupID = textOf(store.one("TaxGroup", "name == 'Standard'"), "uniqueID");
    EXPECT_TRUE(groupID.endsWith("@TaxGroup")) << groupID.toStdString(); // given one on the way
    EXPECT_EQ(store.parameter("INDefaultTaxGroup").toString(), "uuid://" + groupID);
    EXPECT_TRUE(store.fetch("Parameter", "name == 'INDefaultUnit'").isEmpty());
    EXPECT_EQ(store.parameter("INBackupFileLimit").toInt(), 5);
    EXPECT_EQ(store.parameter("INFileNameFormat").toString(), "<t>x-ambrel is just text</t>");
    EXPECT_EQ(store.parameter("INPointsAtLater").toString(), "uuid://l2@Parameter");
}

TEST_F(LaterModelMigration, Model22_DocumentsComeWithTheirKeptAmounts)
{
    {
        OldStore store(m_path, QStringLiteral("Ambrel22"));
        ManagedObject *euro = store.insert("Currency", { { "code", "EUR" }, { "rounding", "0.05" } });
        for (const char *number : { "D1", "D2" }) {
            ManagedObject *document = store.insert("Entry", { { "nr", number }, { "discountRate", "10" } });
            document->setValueForKey(euro->toVariant(), "currency");
            for (const char *price : { "10.01", "3.33" }) {
                ManagedObject *line = store.insert("LineItem", { { "type", "Item" }, { "quantity1", "3" }, { "price", price } });
                line->setValueForKey(document->toVariant(), "entry");
            }
        }
        store.save();
    }
    migrate();

    CurrentStore store(m_path);
    const QList<ManagedObject *> documents = store.fetch("Entry", "keptGross != nil");
    ASSERT_EQ(documents.size(), 2);
    for (const ManagedObject *object : documents) {
        const auto *document = dynamic_cast<const MOEntry *>(object);
        ASSERT_TRUE(document);
        const Decimal kept = document->valueForKey("keptGross").value<Decimal>();
        EXPECT_EQ(kept, document->grossForTaxGroup(nullptr)); // no tax groups: one group of all lines
        EXPECT_GT(kept, Decimal(30));
    }
}

// Writes a store already at the current model. Its file bytes are read before and after migrate()
// and must be identical.
TEST_F(LaterModelMigration, CurrentStore_IsNotTouched)
{
    {
        CurrentStore store(m_path);
        store.context().insertNewObject("Category")->setValueForKey("Books", "title");
        ASSERT_TRUE(store.context().save());
    }
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    migrate();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
