/*
 * Builds an invoice through the same controllers the user interface drives, then checks that it
 * survives a save and a fresh read of the database file. The line editor inserts, types and
 * reorders lines, the payment editor records a partial payment, and `context->save` writes
 * everything. A second coordinator and context then read the stored entry back by its unique ID
 * and compare it with what was made.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Additions/ContextAdditions.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Workbench/Documents/INEntryGeneralEditor.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INMakeDocumentController.h"
#include "Workbench/Documents/INPaymentEditor.h"

namespace {

using DocumentRoundTripTest = DocumentsTest;

// A user makes an invoice for the client, types two lines and a discount line, prices them, records a
// payment, saves; the database opened afresh holds the same document with the same totals.
TEST_F(DocumentRoundTripTest, InvoiceMadeThroughTheControllers_ReopensWithItsLinesTotalsAndPayment)
{
    // The empty list and null argument leave the default choice in place. The asserts below show
    // that this default makes an Invoice bound to `client`.
    INMakeDocumentController maker(*context, {}, client, nullptr);
    MOEntry *entry = maker.makeEntryUsingContent();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->entryType()->typeName(), QStringLiteral("Invoice"));
    EXPECT_EQ(entry->client(), client);

    INEntryLineItemsEditor lines(*context);
    lines.setEntry(entry);
    // Sets one property of a line through the editor, as typing into the cell would. The key is
    // the property's name.
    const auto type = [&](MOLineItem *line, const char *key, const QVariant &value) {
        ASSERT_TRUE(lines.setLineItemValue(line, value, QString::fromLatin1(key)));
    };
    MOLineItem *design = lines.insertLineItemOfType(MOLineItem::kItem, {});
    type(design, "title", QStringLiteral("Logo design"));
    type(design, "quantity1", QVariant::fromValue(Decimal(3)));
    type(design, "price", QVariant::fromValue(Decimal(120)));
    MOLineItem *shipping = lines.insertLineItemOfType(MOLineItem::kAdditionalCost, {});
    type(shipping, "title", QStringLiteral("Courier"));
    type(shipping, "quantity1", QVariant::fromValue(Decimal(1)));
    type(shipping, "price", QVariant::fromValue(Decimal(10)));
    // The titles asserted below show how the second argument places the line. With `{ 0 }` the
    // heading lands just below row 0, and with `{}` a line goes to the end.
    MOLineItem *heading = lines.insertLineItemOfType(MOLineItem::kTitle, { 0 });
    type(heading, "title", QStringLiteral("Branding"));
    MOLineItem *prints = lines.insertLineItemOfType(MOLineItem::kItem, { 1 });
    type(prints, "title", QStringLiteral("Business cards"));
    type(prints, "quantity1", QVariant::fromValue(Decimal(2)));
    type(prints, "price", QVariant::fromValue(Decimal(45)));
    ASSERT_EQ(titles(entry), QStringLiteral("Logo designBrandingBusiness cardsCourier"));
    // This moves row 1 ("Branding") up by one, to the top.
    ASSERT_TRUE(lines.moveLineItem(1, -1));
    ASSERT_EQ(titles(entry), QStringLiteral("BrandingLogo designBusiness cardsCourier"));

    // Gross is taken before the payment so that the reopened entry and its balance can be checked
    // against it.
    const Decimal gross = entry->gross();
    // 3 × 120 + 2 × 45 + 10 = 460.
    EXPECT_EQ(entry->net(), Decimal(3 * 120 + 2 * 45 + 10));
    INPaymentEditor payments;
    payments.prepareContentForNewPaymentWithEntry(entry);
    // A new payment starts out at the entry's full gross.
    EXPECT_EQ(payments.values().amount, std::optional<Decimal>(gross));
    // A partial payment of 100 leaves gross − 100 open, which is checked at the end.
    payments.values().amount = Decimal(100);
    payments.values().slip = QStringLiteral("Transfer 118");
    ASSERT_NE(payments.saveEditContent(), nullptr);
    const QString id = entry->uniqueID();
    Error error;
    ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();

    // A separate coordinator and context read the file on disk. Every value below therefore comes
    // from what was saved, not from the objects still held by `context`.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    ASSERT_TRUE(coordinator->addPersistentStore(
        database.dir.filePath(QStringLiteral("Shop.ambreldb3/Database/device/Ambrel.db")), &error))
        << error.toString().toStdString();
    ManagedObjectContext reopened;
    reopened.setPersistentStoreCoordinator(coordinator);
    auto *stored = ContextAdditions::lastObjectWithValue<MOEntry>(reopened, QStringLiteral("uniqueID"), id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(titles(stored), QStringLiteral("BrandingLogo designBusiness cardsCourier"));
    EXPECT_EQ(stored->gross(), gross);
    EXPECT_EQ(stored->client()->primaryName(), QStringLiteral("Fernwood Bakery"));
    ASSERT_EQ(stored->payments().size(), 1);
    EXPECT_EQ(stored->payments().first()->slip(), QStringLiteral("Transfer 118"));
    EXPECT_EQ(stored->totalBalance(), gross - Decimal(100));
}

} // namespace
