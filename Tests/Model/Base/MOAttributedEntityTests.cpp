/*
 * Tests custom fields: an MOAttribute names a field for one context with an optional default, and
 * a record reads and writes its own value for that field through an MOAttributeValue object it
 * owns. The fixture's helpers make a field in a context and an entry whose type supplies the
 * context. The cases check which context a record has, that reading falls back to the default
 * without creating anything, that names match exactly and only within the record's context, that
 * the create flag makes the field and its value once, and how values of each kind become stored
 * text. The first case also checks the creation date a new record gets.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/Decimal.h"

namespace {

// Both helpers insert into the test context; nothing reaches the store until a case calls save().
class CustomFieldTest : public ModelTest
{
protected:
    // A field made without a default reads as an invalid QVariant on a record with no value of its
    // own, as the last case shows.
    MOAttribute *field(const QString &context, const QString &name, const QString &defaultValue = {})
    {
        auto *attribute = insert<MOAttribute>();
        attribute->setContext(context);
        attribute->setName(name);
        attribute->setDefaultValue(defaultValue);
        return attribute;
    }

    // Each call inserts a new entry type, so two entries made here never share a type; the entry's
    // attribute context comes from that type.
    MOEntry *entryOfType(const QString &attributeContext)
    {
        auto *type = insert<MOEntryType>();
        type->setAttributeContext(attributeContext);
        auto *entry = insert<MOEntry>();
        entry->setEntryType(type);
        return entry;
    }
};

} // namespace

// The stamp is checked against clock readings taken before and after the insert, so the case does
// not depend on the clock's value; the date set afterwards survives saving and reopening, so
// fetching does not stamp again.
TEST_F(CustomFieldTest, NewRecord_IsStampedAtInsertAndAFetchedOneKeepsItsDate)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto *client = insert<MOClient>();
    const QDateTime stamped = client->creationDate();
    EXPECT_TRUE(stamped >= before && stamped <= QDateTime::currentDateTimeUtc());
    client->setCreationDate(QDateTime(QDate(2020, 5, 1), QTime(8, 0), Qt::UTC));
    save();
    open();
    EXPECT_EQ(only<MOClient>()->creationDate(), QDateTime(QDate(2020, 5, 1), QTime(8, 0), Qt::UTC));
}

// An entry takes its context from its entry type, while a line item and a client take theirs from
// their entity name; a field is found only from a record of its own context.
TEST_F(CustomFieldTest, Contexts_AreTheEntityTheDocumentTypeOrLineItem)
{
    field(QStringLiteral("Invoice"), QStringLiteral("Reference"));
    MOEntry *invoice = entryOfType(QStringLiteral("Invoice"));
    MOEntry *estimate = entryOfType(QStringLiteral("Estimate"));
    auto *line = insert<MOLineItem>();
    auto *client = insert<MOClient>();

    EXPECT_EQ(invoice->attributeContext(), QStringLiteral("Invoice"));
    EXPECT_EQ(line->attributeContext(), QStringLiteral("LineItem"));
    EXPECT_EQ(client->attributeContext(), QStringLiteral("Client"));
    EXPECT_NE(invoice->attributeForName(QStringLiteral("Reference"), false), nullptr);
    // The estimate's type has the context "Estimate", so the "Invoice" field stays out of its
    // reach.
    EXPECT_EQ(estimate->attributeForName(QStringLiteral("Reference"), false), nullptr);
    EXPECT_EQ(line->attributeForName(QStringLiteral("Reference"), false), nullptr);
}

TEST_F(CustomFieldTest, Reading_GivesTheRecordsValueElseTheDefault)
{
    field(QStringLiteral("Client"), QStringLiteral("Region"), QStringLiteral("North"));
    auto *client = insert<MOClient>();
    auto *other = insert<MOClient>();
    EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Region")), QStringLiteral("North"));
    // A read answered by the default leaves the record without any value object.
    EXPECT_TRUE(client->attributeValues().isEmpty()) << "reading creates nothing";

    client->setValueForAttributeName(QStringLiteral("South"), QStringLiteral("Region"));
    EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Region")), QStringLiteral("South"));
    EXPECT_EQ(other->valueForAttributeName(QStringLiteral("Region")), QStringLiteral("North"));
    // Setting again overwrites the existing value object rather than adding a second one.
    client->setValueForAttributeName(QStringLiteral("East"), QStringLiteral("Region"));
    EXPECT_EQ(client->attributeValues().size(), 1) << "one value object per field";
    save();
    open();
    // After reopening, the stored text can be matched through the to-many attributeValues; only
    // one client matches, since the other one only ever read the default.
    EXPECT_EQ(
        context
            ->executeFetchRequest(FetchRequest(QStringLiteral("Client"),
                                               Predicate::parse(QStringLiteral("ANY attributeValues.value == 'East'"))))
            .size(),
        1);
}

// Setting a value for a name with no field is dropped: no value object and no field come of it.
TEST_F(CustomFieldTest, UnknownName_StoresNothingAndReadsNothing)
{
    auto *client = insert<MOClient>();
    client->setValueForAttributeName(QStringLiteral("x"), QStringLiteral("Missing"));
    EXPECT_TRUE(client->valueForAttributeName(QStringLiteral("Missing")).isNull());
    EXPECT_TRUE(client->attributeValues().isEmpty());
    EXPECT_TRUE(context->executeFetchRequest(FetchRequest(QStringLiteral("Attribute"))).isEmpty())
        << "setting never creates a field";
}

// Glob, regex and SQL wildcard characters, a different case and a trailing space all fail to
// match; only the exact name finds the field and its default.
TEST_F(CustomFieldTest, Names_MatchExactlyNeverAsPatterns)
{
    field(QStringLiteral("Client"), QStringLiteral("Discount"), QStringLiteral("5"));
    auto *client = insert<MOClient>();
    for (const char *name : { "Disc*", "Disc?unt", "*", "discount", "Discount ", "D%" }) {
        EXPECT_EQ(client->attributeForName(QString::fromLatin1(name), false), nullptr) << name;
        EXPECT_TRUE(client->valueForAttributeName(QString::fromLatin1(name)).isNull()) << name;
    }
    EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Discount")), QStringLiteral("5"));
}

// Two fields share the name "Code"; each record sees only the one of its own context, so setting
// the client's value leaves the line item on its default.
TEST_F(CustomFieldTest, SameNameInTwoContexts_KeepsTheirValuesApart)
{
    field(QStringLiteral("Client"), QStringLiteral("Code"), QStringLiteral("C"));
    field(QStringLiteral("LineItem"), QStringLiteral("Code"), QStringLiteral("L"));
    auto *client = insert<MOClient>();
    auto *line = insert<MOLineItem>();
    client->setValueForAttributeName(QStringLiteral("client"), QStringLiteral("Code"));
    EXPECT_EQ(line->valueForAttributeName(QStringLiteral("Code")), QStringLiteral("L"));
    EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Code")), QStringLiteral("client"));
    EXPECT_EQ(client->attributeValues().first()->attribute()->context(), QStringLiteral("Client"));
}

// With the flag off nothing is found or made; with it on, the field is made in the invoice's
// context together with a value owned by the invoice.
TEST_F(CustomFieldTest, CreateFlag_MakesTheFieldInTheRecordsContextAndItsValue)
{
    MOEntry *invoice = entryOfType(QStringLiteral("Invoice"));
    EXPECT_EQ(invoice->attributeValueForName(QStringLiteral("PO"), false), nullptr);
    MOAttributeValue *value = invoice->attributeValueForName(QStringLiteral("PO"), true);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->owner(), invoice);
    EXPECT_EQ(value->attribute()->context(), QStringLiteral("Invoice"));
    // A second call with the flag on finds the existing value, and the fetch confirms one field in
    // all.
    EXPECT_EQ(invoice->attributeValueForName(QStringLiteral("PO"), true), value) << "found, not made again";
    EXPECT_EQ(context->executeFetchRequest(FetchRequest(QStringLiteral("Attribute"))).size(), 1);

    // Deleting the record takes its values with it; the field stays.
    context->deleteObject(invoice);
    save();
    EXPECT_TRUE(context->executeFetchRequest(FetchRequest(QStringLiteral("AttributeValue"))).isEmpty());
    EXPECT_EQ(context->executeFetchRequest(FetchRequest(QStringLiteral("Attribute"))).size(), 1);
}

TEST_F(CustomFieldTest, ValuesOfAnyKind_AreStoredAsTheirTextAndNullClears)
{
    field(QStringLiteral("Client"), QStringLiteral("Note"), QStringLiteral("none"));
    auto *client = insert<MOClient>();
    // Each input is paired with the text it is stored as: the decimal loses its trailing zero,
    // true becomes "1", and a date becomes "yyyy-MM-dd HH:mm:ss +0000" text.
    const struct
    {
        QVariant value;
        const char *stored;
    } cases[] = {
        { QStringLiteral("text"), "text" },
        { qint64(42), "42" },
        { 2.5, "2.5" },
        { QVariant::fromValue(Decimal::fromString(u"1234.50")), "1234.5" },
        { true, "1" },
        { QDateTime(QDate(2024, 1, 31), QTime(12, 0), Qt::UTC), "2024-01-31 12:00:00 +0000" },
    };
    // Every case writes the same field, so one value object remains after the loop.
    for (const auto &testCase : cases) {
        client->setValueForAttributeName(testCase.value, QStringLiteral("Note"));
        EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Note")).toString(),
                  QString::fromLatin1(testCase.stored));
    }
    EXPECT_EQ(client->attributeValues().size(), 1);
    // Setting a null value clears the record's value, and reading falls back to the default
    // "none".
    client->setValueForAttributeName(QVariant(), QStringLiteral("Note"));
    EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Note")), QVariant(QStringLiteral("none")));

    // Clearing a value the record never had makes no value object.
    auto *other = insert<MOClient>();
    // Setting a null value on a record with no value stored for the field creates no value object.
    other->setValueForAttributeName(QVariant(), QStringLiteral("Note"));
    EXPECT_TRUE(other->attributeValues().isEmpty());
    // A field without a default and without a value reads as nothing, not as empty text.
    field(QStringLiteral("Client"), QStringLiteral("Empty"));
    EXPECT_FALSE(other->valueForAttributeName(QStringLiteral("Empty")).isValid());
}
