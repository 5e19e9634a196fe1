#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/ILPlaceholderResolver.h"
#include "Layout/Placeholders/INPlaceholderAttributeProvider.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Placeholders/PlaceholderTestSupport.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Scripting/ScriptModelFixture.h"
#include "Platform/Foundation/Decimal.h"

namespace {

// A database with an invoice type, an estimate type and a reminder type, and custom fields of several
// contexts: "PO" and "Region" for invoices, "Region" and "Valid until" for estimates, one for clients
// and one for lines, plus fields the catalogue must leave out.
class PlaceholderDatabaseTest : public ScriptModelTest
{
protected:
    void SetUp() override
    {
        ScriptModelTest::SetUp();
        invoice = insertEntry(QStringLiteral("Invoice"), QStringLiteral("Invoice"));
        estimate = insertEntry(QStringLiteral("Estimate"), QStringLiteral("Estimate"));
        insertEntry(QStringLiteral("Reminder"), QString());
        insertField(QStringLiteral("Invoice"), QStringLiteral("PO"));
        insertField(QStringLiteral("Invoice"), QStringLiteral("Region"), QStringLiteral("North"));
        insertField(QStringLiteral("Estimate"), QStringLiteral("Region"));
        insertField(QStringLiteral("Estimate"), QStringLiteral("Valid until"));
        insertField(QStringLiteral("Client"), QStringLiteral("Segment"));
        insertField(QStringLiteral("LineItem"), QStringLiteral("Batch"));
        insertField(QStringLiteral("Invoice"), QStringLiteral("@internal"));
        insertField(QStringLiteral("Invoice"), QString());
        insertField(QStringLiteral("Invoice"), QStringLiteral(""));
        // A context whose name would be a pattern if contexts were matched as patterns.
        insertField(QStringLiteral("Inv*"), QStringLiteral("Pattern"));
    }

    // The custom-field placeholders the catalogue's menu offers for the scope, by field name.
    QHash<QString, std::shared_ptr<ILPlaceholder>> menuFields(const ILPlaceholderCatalog &catalog, const QString &scope)
    {
        QHash<QString, std::shared_ptr<ILPlaceholder>> fields;
        catalog.menuItemsForScopes({ scope }, [&fields](ILPlaceholderMenuItem &item) {
            if (item.placeholder->type() == ILPlaceholder::AttributeType)
                fields.insert(item.placeholder->attributeName(), item.placeholder);
        });
        return fields;
    }

    ScriptTestEntry *invoice = nullptr;
    ScriptTestEntry *estimate = nullptr;
};

QString resolvedText(ILPlaceholderResolver &resolver, const ILPlaceholder &placeholder)
{
    return resolver.resolveAttributedString(PlaceholderAttachments::attributedStringWithPlaceholder(placeholder))
        .string();
}

} // namespace

TEST_F(PlaceholderDatabaseTest, Provider_AnswersTheFieldsOfAContextWithDocumentsForEveryType)
{
    const INPlaceholderAttributeProvider provider(*context);
    const struct
    {
        const char *context;
        QStringList names;
    } cases[] = {
        // Every document type's fields, each name once, in the order the database answers them.
        { "Entry", { QStringLiteral("PO"), QStringLiteral("Region"), QStringLiteral("Valid until") } },
        { "Invoice", { QStringLiteral("PO"), QStringLiteral("Region") } },
        { "Client", { QStringLiteral("Segment") } },
        { "LineItem", { QStringLiteral("Batch") } },
        { "Project", {} },
        { "Inv*", { QStringLiteral("Pattern") } },
        { "*", {} },
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(provider.attributeNamesForContext(QString::fromLatin1(testCase.context)), testCase.names)
            << testCase.context;
}

TEST_F(PlaceholderDatabaseTest, Catalogue_OffersEachDocumentTypesFieldsAndFieldsAddedLater)
{
    Error error;
    const auto catalog = ILPlaceholderCatalog::catalogWithManagedObjectContext(*context, &error);
    ASSERT_TRUE(catalog) << error.toString().toStdString();

    QStringList entryFields;
    for (const auto &placeholder : catalog->placeholdersForType(QStringLiteral("@Entry"))) {
        EXPECT_EQ(placeholder->type(), ILPlaceholder::AttributeType);
        entryFields.append(placeholder->attributeName());
    }
    EXPECT_EQ(entryFields,
              (QStringList { QStringLiteral("PO"), QStringLiteral("Region"), QStringLiteral("Valid until") }));

    // The menu of a document layout inserts them bound to the document; a line's row to the line.
    const auto documentFields = menuFields(*catalog, QStringLiteral("Entry"));
    ASSERT_TRUE(documentFields.contains(QStringLiteral("PO")));
    EXPECT_EQ(documentFields.value(QStringLiteral("PO"))->objectKeyPath(), QStringLiteral("entry"));
    EXPECT_TRUE(documentFields.contains(QStringLiteral("Segment"))) << "the client's fields are offered too";
    EXPECT_FALSE(documentFields.contains(QStringLiteral("Batch")));
    const auto lineFields = menuFields(*catalog, QStringLiteral("Entry.Item"));
    EXPECT_EQ(lineFields.keys(), QStringList { QStringLiteral("Batch") });

    // Fields are asked for on every look-up: one added now is in the next menu.
    insertField(QStringLiteral("Estimate"), QStringLiteral("Probability"));
    EXPECT_TRUE(menuFields(*catalog, QStringLiteral("Entry")).contains(QStringLiteral("Probability")));

    // Once the database has gone, the catalogue offers its stored placeholders alone.
    context.reset();
    EXPECT_TRUE(catalog->placeholdersForType(QStringLiteral("@Entry")).isEmpty());
}

TEST_F(PlaceholderDatabaseTest, InsertedCustomField_ReadsEachDocumentsOwnValue)
{
    const auto catalog = ILPlaceholderCatalog::catalogWithManagedObjectContext(*context);
    ASSERT_TRUE(catalog);
    const auto fields = menuFields(*catalog, QStringLiteral("Entry"));
    const std::shared_ptr<ILPlaceholder> po = fields.value(QStringLiteral("PO"));
    const std::shared_ptr<ILPlaceholder> region = fields.value(QStringLiteral("Region"));
    ASSERT_TRUE(po && region);
    invoice->setValueForAttributeName(QStringLiteral("4711"), QStringLiteral("PO"));
    estimate->setValueForAttributeName(QStringLiteral("South"), QStringLiteral("Region"));

    const struct
    {
        ScriptTestEntry *document;
        const char *po;
        const char *region;
    } cases[] = {
        { invoice, "4711", "North" }, // its value; the invoice type's default
        { estimate, "", "South" }, // estimates have no "PO": nothing, and no error
    };
    for (const auto &testCase : cases) {
        ILPlaceholderResolver resolver;
        resolver.addValues({ { QStringLiteral("entry"), testCase.document->toVariant() } });
        EXPECT_EQ(resolvedText(resolver, *po), QLatin1String(testCase.po));
        EXPECT_EQ(resolvedText(resolver, *region), QLatin1String(testCase.region));
        EXPECT_TRUE(resolver.errors().isEmpty());
    }
}

TEST_F(PlaceholderDatabaseTest, KeyPathsAndScripts_ReadRealEntitiesAndNeverChangeThem)
{
    ScopedLocale locale("en_US");
    auto *client = insertClient();
    client->setCompany(QStringLiteral("Acme GmbH"));
    client->setValues = { { QStringLiteral("primaryName"), QStringLiteral("Acme") } };
    invoice->setNr(QStringLiteral("R-1"));
    invoice->setClient(client);
    invoice->setValues = { { QStringLiteral("openBalance"), QVariant::fromValue(Decimal::fromString(u"1234.5")) } };
    auto *line = insert<MOLineItem>();
    line->setTitle(QStringLiteral("Widget"));
    invoice->addToLineItems(line);

    ILPlaceholderResolver resolver;
    resolver.addValues(
        { { QStringLiteral("entry"), invoice->toVariant() }, { QStringLiteral("client"), client->toVariant() } });
    auto balance = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("openBalance"), QStringLiteral("entry"));
    balance->setValueType(ILPlaceholder::DecimalValue);
    balance->setDecimalType(1);
    const struct
    {
        std::shared_ptr<ILPlaceholder> placeholder;
        const char *text;
    } cases[] = {
        { ILPlaceholder::placeholderWithKeyPath(QStringLiteral("primaryName"), QStringLiteral("client")), "Acme" },
        { ILPlaceholder::placeholderWithKeyPath(QStringLiteral("client.company"), QStringLiteral("entry")),
          "Acme GmbH" },
        { ILPlaceholder::placeholderWithKeyPath(QStringLiteral("entryType.label"), QStringLiteral("entry")),
          "Invoice" },
        { ILPlaceholder::placeholderWithKeyPath(QStringLiteral("lineItems.@count"), QStringLiteral("entry")), "1" },
        { balance, "1,234.50" },
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(resolvedText(resolver, *testCase.placeholder), QLatin1String(testCase.text))
            << testCase.placeholder->fullPath().toStdString();

    // Scripts of layouts see the same objects under their script names.
    auto script = ILPlaceholder::scriptPlaceholder();
    script->setScriptContent(QStringLiteral("entry.client.name1 + ', ' + entry.label + ' ' + entry.nr"));
    EXPECT_EQ(resolvedText(resolver, *script), QStringLiteral("Acme, Invoice R-1"));
    EXPECT_TRUE(resolver.errors().isEmpty());

    // ... and may not change them: each attempt is an error of the rendering, and nothing changes.
    for (const char *change : { "entry.nr = 'X'", "client.company = 'X'", "entry.setCF('9', 'PO')" }) {
        script->setScriptContent(QString::fromLatin1(change));
        resolvedText(resolver, *script);
    }
    EXPECT_EQ(resolver.errors().size(), 3);
    EXPECT_EQ(invoice->nr(), QStringLiteral("R-1"));
    EXPECT_EQ(client->company(), QStringLiteral("Acme GmbH"));
    EXPECT_TRUE(invoice->attributeValues().isEmpty());
}
