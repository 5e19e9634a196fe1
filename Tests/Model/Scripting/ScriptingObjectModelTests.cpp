/*
 * Tests for ScriptingObjectModel's value, setValue and elements on real entities from
 * ScriptModelTest. Element lists come sorted by a key. A contact assigned by identifier moves the
 * document to the contact's client. Lines read quantities and units and refuse deprecated
 * properties. Values of the wrong kind, read-only keys and locked documents are refused with a
 * message.
 */
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Scripting/ScriptModelFixture.h"
#include "Model/Scripting/ScriptingObjectModel.h"

namespace SOM = ScriptingObjectModel;

namespace {

class ScriptingObjectModelTest : public ScriptModelTest
{
protected:
    // Without a caller's Failure, a scratch one takes the report, so a test reads the failure only
    // when it asks for it.
    QVariant get(ManagedObject *object, const char *key, SOM::Failure *failure = nullptr)
    {
        SOM::Failure ignored;
        return SOM::value(*object, QString::fromLatin1(key), failure ? failure : &ignored);
    }
    bool set(ManagedObject *object, const char *key, const QVariant &value, SOM::Failure *failure = nullptr)
    {
        SOM::Failure ignored;
        return SOM::setValue(*object, QString::fromLatin1(key), value, failure ? failure : &ignored);
    }
};

} // namespace

TEST_F(ScriptingObjectModelTest, ElementLists_AreSortedByTheirKeys)
{
    auto *client = insertClient();
    for (const char *name : { "Vera", "Anna", "Max" }) {
        auto *contact = insert<MOClientContact>();
        contact->setFirstName(QString::fromLatin1(name));
        client->addToContacts(contact);
    }
    for (const char *zip : { "80331", "20095", "50667" }) {
        auto *address = insert<MOAddress>();
        address->setZip(QString::fromLatin1(zip));
        client->addToAddresses(address);
    }
    // Collects one key of each object the named list answers, in the order given, and expects no
    // failure message.
    const auto names = [&](const QString &list, const char *key) {
        SOM::Failure failure;
        QStringList values;
        // The list is asked of the whole context, not the client, so it holds every object of that
        // kind in the store.
        for (ManagedObject *element : SOM::elements(*context, list, &failure))
            values << element->valueForKey(QString::fromLatin1(key)).toString();
        EXPECT_TRUE(failure.message.isEmpty()) << failure.message.toStdString();
        return values;
    };
    // Contacts were added as Vera, Anna, Max and come back sorted by first name; addresses
    // likewise by zip.
    EXPECT_EQ(names(QStringLiteral("scriptingClientContacts"), "firstName"), QStringList({ "Anna", "Max", "Vera" }));
    EXPECT_EQ(names(QStringLiteral("scriptingAddresses"), "zip"), QStringList({ "20095", "50667", "80331" }));
    EXPECT_EQ(client->scriptingContainerKey(), QStringLiteral("scriptingClients"));
    EXPECT_EQ(get(client, "scriptingContacts").toStringList().size(), 3);
    SOM::Failure failure;
    // An unknown list name answers through the failure message.
    SOM::elements(*context, QStringLiteral("scriptingTaxRules"), &failure);
    EXPECT_FALSE(failure.message.isEmpty());
}

TEST_F(ScriptingObjectModelTest, AContactOfAnotherClient_TakesTheDocumentToThatClient)
{
    auto *first = insertClient();
    auto *second = insertClient();
    auto *contact = insert<MOClientContact>();
    second->addToContacts(contact);
    auto *entry = insertEntry(QStringLiteral("Invoice"), QStringLiteral("Invoice"));
    entry->setClient(first);
    // The contact is set by its uniqueID.
    ASSERT_TRUE(set(entry, "scriptingContact", contact->uniqueID()));
    EXPECT_EQ(entry->contact(), contact);
    // The document's client follows the contact to second, replacing first.
    EXPECT_EQ(entry->client(), second);
}

TEST_F(ScriptingObjectModelTest, Lines_ReadTheirQuantitiesAndUnitsAndRefuseTheOldProperties)
{
    auto *entry = insertEntry(QStringLiteral("Invoice"), QStringLiteral("Invoice"));
    // The document is set unlocked so the line's writes are not refused.
    entry->setValues.insert(QStringLiteral("isLocked"), false);
    auto *line = insert<MOLineItem>();
    entry->addToLineItems(line);
    // The unit must exist first, since a script names a unit by its display string.
    MOUnit::insertUnitWithDisplayString(QStringLiteral("kg"), *context);
    ASSERT_TRUE(set(line, "scriptingQuantity1", QStringLiteral("2.5")));
    ASSERT_TRUE(set(line, "scriptingUnit1", QStringLiteral("kg")));
    // The quantity given as the text "2.5" reads back as the same text.
    EXPECT_EQ(get(line, "scriptingQuantity1"), QVariant(QStringLiteral("2.5")));
    EXPECT_EQ(get(line, "scriptingUnit1"), QVariant(QStringLiteral("kg")));
    // An unknown unit clears it; scripts make no units.
    ASSERT_TRUE(set(line, "scriptingUnit1", QStringLiteral("barrels")));
    EXPECT_EQ(get(line, "scriptingUnit1"), QVariant());
    for (const char *key : { "scriptingQuantity", "scriptingTax", "scriptingUnit" }) {
        SOM::Failure failure;
        EXPECT_FALSE(get(line, key, &failure).isValid());
        // mid(9) drops the nine characters of "scripting", so "scriptingQuantity" expects
        // "quantity property is deprecated".
        EXPECT_EQ(failure.message, QString::fromLatin1(key).mid(9).toLower() + QStringLiteral(" property is deprecated"));
        // Writing a deprecated property fails as reading it does.
        EXPECT_FALSE(set(line, key, 1, &failure));
    }
    auto *item = insert<MOItem>();
    SOM::Failure failure;
    get(item, "scriptingTax", &failure);
    EXPECT_EQ(failure.message, QStringLiteral("tax is not supported anymore. Use item group instead"));
}

TEST_F(ScriptingObjectModelTest, ValuesOfTheWrongKind_AreRefusedNeverTakenAsNull)
{
    auto *client = insertClient();
    client->setCompany(QStringLiteral("Acme"));
    auto *entry = insertEntry(QStringLiteral("Invoice"), QStringLiteral("Invoice"));
    entry->setValues.insert(QStringLiteral("isLocked"), false);
    const struct
    {
        ManagedObject *object;
        const char *key;
        QVariant value;
    } cases[] = {
        { client, "scriptingCompany", 12 },
        { client, "scriptingIsCompany", QStringLiteral("yes") },
        { entry, "scriptingDueDate", QStringLiteral("tomorrow") },
        { entry, "scriptingCurrencyRate", QStringLiteral("1,2") },
        { entry, "scriptingClient", QStringLiteral("Client@nobody") },
        { entry, "scriptingClient", entry->uniqueID() }, // an object of another kind
        { entry, "scriptingGross", QStringLiteral("10") }, // read only
        { client, "scriptingNothing", QStringLiteral("x") },
    };
    for (const auto &testCase : cases) {
        SOM::Failure failure;
        EXPECT_FALSE(set(testCase.object, testCase.key, testCase.value, &failure)) << testCase.key;
        EXPECT_FALSE(failure.message.isEmpty()) << testCase.key;
    }
    // After all the refusals, the company is still Acme and the due date still unset, so no
    // refused write stored a null.
    EXPECT_EQ(client->company(), QStringLiteral("Acme"));
    EXPECT_FALSE(entry->dueDate().isValid());

    // A locked document keeps its due date and says why; its subject may change.
    entry->setValues.insert(QStringLiteral("isLocked"), true);
    SOM::Failure failure;
    // The date is well formed, so the refusal comes only from the lock, with the not-modifiable
    // number.
    EXPECT_FALSE(set(entry, "scriptingDueDate", QStringLiteral("2030-01-01T00:00:00Z"), &failure));
    EXPECT_EQ(failure.number, SOM::kNotModifiableErrorNumber);
    EXPECT_EQ(failure.message, QStringLiteral("Entry is locked"));
    // The subject stays writable while the document is locked.
    EXPECT_TRUE(set(entry, "scriptingSubject", QStringLiteral("March")));
}
