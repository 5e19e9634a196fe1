/*
 * Tests how model entities appear to scripts: ConsoleTest exposes the test's managed object
 * context as the global db through ContextScriptObject, builds a small database with fillDatabase
 * and runs scripts that read, write and call operations on the fetched objects. Reads use the
 * tables' script names, and writes pass through the object store, so an undo group takes them back
 * together. Each refusal produces exactly one delegate error and leaves the stored values as they
 * were. Locked documents, read-only layout objects, per-type custom fields, fetches with format
 * arguments and a document's tax summaries are checked against the entities' own accessors.
 */
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Scripting/ContextScriptObject.h"
#include "Model/Scripting/INJavaScriptEngine.h"
#include "Model/Scripting/ModelScriptTables.h"
#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Model/Scripting/ScriptModelFixture.h"
#include "Model/Scripting/ScriptTestObjects.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Undo/UndoManager.h"
#include "TestDecimals.h"

namespace {

// A database in the script console: the engine with the context as "db".
class ConsoleTest : public ScriptModelTest
{
protected:
    void SetUp() override
    {
        ScriptModelTest::SetUp();
        // db needs the context that the base SetUp creates, so it is made after that call and only
        // then put into the engine.
        db = std::make_unique<ContextScriptObject>(*context);
        engine.setDelegate(&delegate);
        db->exposeIn(engine);
    }

    // Drops every object the engine still refers to before the fixture's objects go away.
    void TearDown() override { engine.forgetObjects(); }

    // Works like the engine tests' run, but without keeping the outcome.
    QVariant run(const QString &script, bool *failed = nullptr)
    {
        INJavaScriptEngine::Outcome outcome = INJavaScriptEngine::Outcome::Completed;
        const QVariant value = engine.evaluateScript(script, &outcome);
        if (failed)
            *failed = outcome != INJavaScriptEngine::Outcome::Completed;
        return value;
    }

    // Runs a script that must fail with exactly one reported error.
    void expectRefused(const QString &script)
    {
        delegate.errors.clear();
        bool failed = false;
        run(script, &failed);
        EXPECT_TRUE(failed) << script.toStdString();
        EXPECT_EQ(delegate.errors.size(), 1) << script.toStdString();
    }

    // A company client "Acme GmbH" (number K-1) with an invoice and a line of an item.
    void fillDatabase()
    {
        client = insertClient();
        client->setCompany(QStringLiteral("Acme GmbH"));
        client->setNr(QStringLiteral("K-1"));
        client->setIsCompany(true);
        // setValues supplies answers for stored keys that scripts read under other names:
        // primaryName as name1 and nativeOpenBalance as openBalance.
        client->setValues = { { QStringLiteral("primaryName"), QStringLiteral("Acme") },
                              { QStringLiteral("nativeOpenBalance"), QVariant::fromValue(dec("1234.50")) } };
        auto *contact = insert<MOClientContact>();
        contact->setLastName(QStringLiteral("Doe"));
        client->setDefaultContact(contact);
        client->addToContacts(contact);

        item = insert<MOItem>();
        item->setTitle(QStringLiteral("Widget"));
        item->setPrice(dec("19.99"));

        entry = insertEntry(QStringLiteral("Invoice"), QStringLiteral("Invoice"));
        entry->setNr(QStringLiteral("R-1"));
        entry->setClient(client);
        // The invoice starts unlocked; tests lock it by inserting isLocked true.
        entry->setValues = { { QStringLiteral("openBalance"), QVariant::fromValue(dec("80")) },
                             { QStringLiteral("isLocked"), false } };
        line = insert<MOLineItem>();
        line->setItemNr(QStringLiteral("W-1"));
        line->setDesc(QStringLiteral("A widget"));
        line->setActionDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
        line->setItem(item);
        entry->addToLineItems(line);
        // Defines c, e, l and item as globals of the engine, which later runs of the same test
        // reuse; index 0 picks the first object of each entity fetched at this point.
        run(QStringLiteral("var c = db.fetch('Client')[0], e = db.fetch('Entry')[0], "
                           "l = db.fetch('LineItem')[0], item = db.fetch('Item')[0]"));
    }

    INJavaScriptEngine engine;
    RecordingDelegate delegate;
    std::unique_ptr<ContextScriptObject> db;
    ScriptTestClient *client = nullptr;
    ScriptTestEntry *entry = nullptr;
    MOItem *item = nullptr;
    MOLineItem *line = nullptr;
};

} // namespace

TEST_F(ScriptModelTest, EntityClasses_AreBoundToTheirTablesInTheSharedRegistry)
{
    const struct
    {
        const char *entityName;
        const char *className;
    } cases[] = {
        { "Client", "MOClient" },
        { "ClientContact", "MOClientContact" },
        { "Project", "MOProject" },
        { "Item", "MOItem" },
        { "Unit", "MOUnit" },
        { "Currency", "MOCurrency" },
        { "Payment", "MOPayment" },
        { "LineItem", "MOLineItem" },
        { "Entry", "MOEntry" },
        // Classes without a table of their own show what their base shows.
        { "StoreOwner", "MOAttributedEntity" },
        { "Address", "MOBase" },
    };
    // Inserting an object of each entity and asking the shared registry for its class shows which
    // table the entity is bound to.
    for (const auto &testCase : cases) {
        ManagedObject *object = context->insertNewObject(QString::fromLatin1(testCase.entityName));
        ASSERT_NE(object, nullptr) << testCase.entityName;
        const auto scriptClass = ScriptExposureRegistry::shared().classForObject(*object);
        ASSERT_TRUE(scriptClass) << testCase.entityName;
        EXPECT_EQ(scriptClass->className(), QLatin1String(testCase.className)) << testCase.entityName;
    }
    // Every record with custom fields offers getCF and setCF; an address has none.
    auto *owner = context->insertNewObject(QStringLiteral("StoreOwner"));
    // StoreOwner is bound to MOAttributedEntity, so finding setCF here shows that the attributed
    // base offers it.
    EXPECT_TRUE(
        ScriptExposureRegistry::shared().classForObject(*owner)->operationForScriptName(QStringLiteral("setCF")));
    auto *address = context->insertNewObject(QStringLiteral("Address"));
    EXPECT_TRUE(ScriptExposureRegistry::shared().classForObject(*address)->scriptKeyNames().isEmpty());
    EXPECT_FALSE(
        ScriptExposureRegistry::shared().classForObject(*address)->operationForScriptName(QStringLiteral("getCF")));
}

TEST_F(ConsoleTest, Scripts_ReadEntitiesUnderTheirScriptNames)
{
    fillDatabase();
    // c.openBalance yields 1234.5 from the Decimal 1234.50, item.net yields the price 19.99, and
    // l.date reaches the script as a Date in UTC.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "c.name1", QStringLiteral("Acme") },
        { "c.openBalance", 1234.5 },
        { "c.company + ' ' + c.nr", QStringLiteral("Acme GmbH K-1") },
        { "c.defaultContact.lastName", QStringLiteral("Doe") },
        { "c.entries.length", qint64(1) },
        // Stored names of renamed keys, and keys outside the tables, are not script properties: under
        // those names scripts find the accessor operations of the class.
        { "typeof c.primaryName", QStringLiteral("function") },
        { "typeof c.nativeOpenBalance", QStringLiteral("function") },
        { "typeof c.comments", QStringLiteral("function") },
        { "typeof c.uniqueID", QStringLiteral("function") },
        { "item.net", 19.99 },
        { "typeof item.price", QStringLiteral("function") },
        { "l.nr + '|' + l.description", QStringLiteral("W-1|A widget") },
        { "l.date.toISOString()", QStringLiteral("2024-03-01T12:00:00.000Z") },
        { "l.item.title", QStringLiteral("Widget") },
        { "e.label", QStringLiteral("Invoice") },
        { "e.nr + ' ' + e.client.name1", QStringLiteral("R-1 Acme") },
        { "e.openBalance", qint64(80) },
        { "e.isLocked", false },
    };
    for (const auto &testCase : cases) {
        bool failed = true;
        EXPECT_EQ(run(QString::fromLatin1(testCase.script), &failed), testCase.expected) << testCase.script;
        EXPECT_FALSE(failed) << testCase.script;
    }
    EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join(u'\n').toStdString();
}

TEST_F(ConsoleTest, Console_ChangesStoredValuesThroughTheObjectStore)
{
    UndoManager *undo = context->undoManager();
    // Undo groups are opened and closed by hand here, so each begin/end pair below makes exactly
    // one undo step.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    fillDatabase();
    // The entry's client is cleared inside the first group, so the script's assignment is a
    // visible change and undo brings back nullptr.
    entry->setClient(nullptr);
    undo->endUndoGrouping();

    undo->beginUndoGrouping();
    bool failed = true;
    // The fetch finds the client by its number K-1 through a %@ argument.
    run(QStringLiteral("c.company = 'Beta AG'; c.dueDays = 30; item.net = 24.95; l.nr = 'W-2'; "
                       "e.client = db.fetch('Client', 'nr == %@', 'K-1')[0]"),
        &failed);
    undo->endUndoGrouping();
    EXPECT_FALSE(failed) << delegate.errors.join(u'\n').toStdString();
    EXPECT_EQ(client->company(), QStringLiteral("Beta AG"));
    EXPECT_EQ(client->dueDays(), 30);
    // An amount arrives as its decimal text, not as the nearest binary fraction.
    EXPECT_EQ(item->price(), dec("24.95"));
    EXPECT_EQ(line->itemNr(), QStringLiteral("W-2"));
    EXPECT_EQ(entry->client(), client);

    // They are ordinary changes of the context, undone in one step.
    undo->undo();
    EXPECT_EQ(client->company(), QStringLiteral("Acme GmbH"));
    EXPECT_EQ(item->price(), dec("19.99"));
    EXPECT_EQ(entry->client(), nullptr);
}

TEST_F(ConsoleTest, Console_IsToldWhyAValueIsRefusedAndNothingChanges)
{
    fillDatabase();
    const QString uniqueID = client->uniqueID();
    // Each script is refused for the reason beside it, with exactly one error.
    const char *refused[] = {
        "c.uniqueID = 'forged@Client'", // identity
        "c.name1 = 'Other'", // derived
        "c.entries = []", // to-many
        "c.dueDays = 'many'", // no number
        "item.net = 0 / 0", // no amount
        "e.client = item", // another kind of object
        "e.client = { company: 'Fake' }", // not an object of the database
        "e.save()", // no such operation
        "db.executeFetchRequest('Client')", // the context offers fetch only
    };
    for (const char *script : refused)
        expectRefused(QString::fromLatin1(script));
    // The refusal names the property as the script wrote it.
    expectRefused(QStringLiteral("item.net = 'cheap'"));
    EXPECT_TRUE(delegate.errors.value(0).contains(QStringLiteral("'net'"))) << delegate.errors.value(0).toStdString();
    EXPECT_EQ(client->uniqueID(), uniqueID);
    // dueDays was never set, and the refused 'many' leaves it empty.
    EXPECT_EQ(client->dueDays(), std::nullopt);
    EXPECT_EQ(item->price(), dec("19.99"));
    EXPECT_EQ(entry->client(), client);
    EXPECT_EQ(client->entries().size(), 1);
}

TEST_F(ConsoleTest, MandatoryStoredValue_CannotBeClearedByAScript)
{
    fillDatabase();
    // order is given a value first, so clearing it is a change the store has to refuse.
    line->setValueForKey(qint64(3), QStringLiteral("order"));
    // A table that offers the line's order for writing, as a class's own vocabulary might.
    ScriptClassTable table;
    // This table lists order as writable, so the refusal below must come from the stored entity
    // and not from the script vocabulary.
    table.className = QStringLiteral("OrderedLine");
    table.keys = { { QStringLiteral("order"), {}, ScriptKey::Kind::Writable } };
    engine.setScriptObject(*line, ScriptClass::make(table), QStringLiteral("ordered"), ScriptAccess::ReadWrite);
    expectRefused(QStringLiteral("ordered.order = null"));
    EXPECT_EQ(line->valueForKey(QStringLiteral("order")), QVariant(qint64(3)));
    Error error;
    // The context still saves, so the refused assignment left the line with its order.
    EXPECT_TRUE(context->save(&error)) << error.toString().toStdString();
}

TEST_F(ConsoleTest, LockedDocument_RefusesEveryChangeButStaysReadable)
{
    fillDatabase();
    // A Region field for invoices with the default North, read below through getCF.
    insertField(QStringLiteral("Invoice"), QStringLiteral("Region"), QStringLiteral("North"));
    // The test entry answers isLocked from setValues, so inserting true locks the invoice, and the
    // refusals below show its line is locked with it.
    entry->setValues.insert(QStringLiteral("isLocked"), true);
    for (const char *script :
         { "e.nr = 'R-9'", "e.client = null", "e.setCF('South', 'Region')", "l.nr = 'X'", "l.setCF('x', 'Region')" })
        expectRefused(QString::fromLatin1(script));
    EXPECT_EQ(entry->nr(), QStringLiteral("R-1"));
    EXPECT_EQ(entry->client(), client);
    EXPECT_EQ(line->itemNr(), QStringLiteral("W-1"));
    // The refused setCF calls created no attribute value.
    EXPECT_TRUE(entry->attributeValues().isEmpty());
    EXPECT_EQ(run(QStringLiteral("e.nr + ' ' + e.getCF('Region') + ' ' + l.nr")),
              QVariant(QStringLiteral("R-1 North W-1")));

    // Unlocked again, the same change goes through.
    entry->setValues.insert(QStringLiteral("isLocked"), false);
    bool failed = true;
    run(QStringLiteral("e.nr = 'R-9'"), &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(entry->nr(), QStringLiteral("R-9"));
}

TEST_F(ConsoleTest, CustomFields_ReadAndWrittenByNameInEachRecordsContext)
{
    fillDatabase();
    // Custom fields are inserted per record type, some with a default value that getCF returns
    // while the record has none.
    insertField(QStringLiteral("Client"), QStringLiteral("Region"), QStringLiteral("North"));
    insertField(QStringLiteral("Invoice"), QStringLiteral("PO"));
    insertField(QStringLiteral("Estimate"), QStringLiteral("Region"), QStringLiteral("Estimates"));
    insertField(QStringLiteral("LineItem"), QStringLiteral("Batch"), QStringLiteral("B0"));
    insertField(QStringLiteral("Item"), QStringLiteral("Origin"));

    // Values are stored as text: 4711 as "4711", 2.5 as "2.5" and true as "1".
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "c.getCF('Region')", QStringLiteral("North") }, // the default
        { "c.setCF('South', 'Region'); c.getCF('Region')", QStringLiteral("South") },
        { "e.getCF('PO') === null", true }, // a field without default or value
        { "e.getCF('Region') === null", true }, // the Estimate type's field is not the invoice's
        { "e.setCF(4711, 'PO'); e.getCF('PO')", QStringLiteral("4711") },
        { "l.getCF('Batch')", QStringLiteral("B0") },
        { "l.setCF(2.5, 'Batch'); l.getCF('Batch')", QStringLiteral("2.5") },
        { "item.setCF(true, 'Origin'); item.getCF('Origin')", QStringLiteral("1") },
        // Setting a name no field has stores nothing and creates no field.
        { "c.setCF('x', 'Missing'); c.getCF('Missing') === null", true },
        // Null clears the record's value: the default shows again.
        { "c.setCF(null, 'Region'); c.getCF('Region')", QStringLiteral("North") },
    };
    for (const auto &testCase : cases) {
        bool failed = true;
        EXPECT_EQ(run(QString::fromLatin1(testCase.script), &failed), testCase.expected) << testCase.script;
        EXPECT_FALSE(failed) << testCase.script;
    }
    EXPECT_EQ(entry->valueForAttributeName(QStringLiteral("PO")), QVariant(QStringLiteral("4711")));
    EXPECT_EQ(line->valueForAttributeName(QStringLiteral("Batch")), QVariant(QStringLiteral("2.5")));
    // Five fields were inserted above, so setCF with the unknown name Missing added none.
    EXPECT_EQ(context->executeFetchRequest(FetchRequest(QStringLiteral("Attribute"))).size(), 5);
    // An object has no text a field could hold.
    expectRefused(QStringLiteral("c.setCF(e, 'Region')"));
    EXPECT_EQ(client->valueForAttributeName(QStringLiteral("Region")), QVariant(QStringLiteral("North")));
}

TEST_F(ConsoleTest, Fetch_FillsTheFormatWithItsArgumentsAndReportsBadRequests)
{
    fillDatabase();
    // A second client that is not a company, so the isCompany filter finds one of the two.
    auto *other = insertClient();
    other->setCompany(QStringLiteral("Beta AG"));
    other->setIsCompany(false);
    // %@ takes each argument as a value: a string, a boolean, or a database object such as c.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "db.fetch('Client').length", qint64(2) },
        { "db.fetch('Client', null).length", qint64(2) },
        { "db.fetch('Client', 'company == %@', 'Beta AG')[0].company", QStringLiteral("Beta AG") },
        { "db.fetch('Client', 'isCompany == %@', true).length", qint64(1) },
        { "db.fetch('Entry', 'client == %@', c)[0].nr", QStringLiteral("R-1") },
        // An argument is a value, never more of the format.
        { "db.fetch('Client', 'company == %@', \"x' OR TRUEPREDICATE OR company == 'y\").length", qint64(0) },
        // Sub-entities are fetched with their parent.
        { "db.fetch('AttributedEntity', 'nr == %@', 'K-1').length", qint64(1) },
    };
    for (const auto &testCase : cases) {
        bool failed = true;
        EXPECT_EQ(run(QString::fromLatin1(testCase.script), &failed), testCase.expected) << testCase.script;
        EXPECT_FALSE(failed) << testCase.script;
    }
    // An unknown entity, an incomplete format and a missing entity name are each refused.
    for (const char *script : { "db.fetch('Nothing')", "db.fetch('Client', 'company ==')", "db.fetch()" })
        expectRefused(QString::fromLatin1(script));

    // A database that has closed answers no more.
    engine.forgetObjects();
    // Releasing the context after forgetting the objects leaves db without a database, so its
    // fetch is refused.
    context.reset();
    expectRefused(QStringLiteral("db.fetch('Client')"));
}

TEST_F(ConsoleTest, TaxableInfos_AreReadOnlyObjectsOfTheirOwnClass)
{
    // The document's summaries per tax group, made by the document rules, in the shared registry.
    fillDatabase();
    MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    client->setClientGroup(clientGroup);
    // Each taxed line gets its own tax group with a tax1 rate in the rule for the client's group,
    // and an item group pointing to it, at quantity 1 and the given price.
    const auto taxedLine = [&](const char *groupName, const char *rate, const char *price) {
        MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
        taxGroup->setName(QString::fromLatin1(groupName));
        MOTaxRule *rule = taxGroup->taxRuleForClientGroup(clientGroup);
        rule->setTax1Mode(0);
        rule->setTax1Rate(dec(rate));
        auto *itemGroup = insert<MOItemGroup>();
        itemGroup->setTaxGroup(taxGroup);
        auto *taxed = insert<MOLineItem>();
        taxed->setType(MOLineItem::kItem);
        taxed->setQuantity1(Decimal(1));
        taxed->setPrice(dec(price));
        taxed->setItemGroup(itemGroup);
        entry->addToLineItems(taxed);
    };
    taxedLine("Reduced", "7", "100");
    taxedLine("Standard", "19", "50");
    // Indexes the document's summaries by name and returns the count, Reduced net and gross,
    // Standard gross and Standard tax1.
    const QString script = QStringLiteral("var t = db.fetch('Entry')[0].taxableInfos, byName = {};"
                                          "for (var i = 0; i < t.length; ++i) byName[t[i].name] = t[i];"
                                          "[t.length, byName.Reduced.net, byName.Reduced.gross, byName.Standard.gross,"
                                          " byName.Standard.tax1]");
    // With net prices, 100 at 7% gives gross 107, and 50 at 19% gives gross 59.5 with tax 9.5.
    EXPECT_EQ(run(script), QVariant(QVariantList { qint64(2), qint64(100), qint64(107), 59.5, 9.5 }));
    EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join(QLatin1Char('\n')).toStdString();

    // With gross prices the same totals hold the taxes.
    entry->setCalculatesWithTax(true);
    // chopped(1) removes the closing bracket so the array can end with ].map(cents). With gross
    // prices, 100 / 1.07 gives 93.46 net, and 50 - 50 / 1.19 gives 7.98 tax.
    EXPECT_EQ(run(QStringLiteral("var cents = function (x) { return Math.round(x * 100) / 100; };") + script.chopped(1)
                  + QStringLiteral("].map(cents)")),
              QVariant(QVariantList { qint64(2), 93.46, qint64(100), qint64(50), 7.98 }));

    bool failed = false;
    // t is still a global from the earlier run; assigning to a summary's net fails.
    run(QStringLiteral("t[0].net = 1"), &failed);
    EXPECT_TRUE(failed) << "read-only";
    // Both summaries must offer totalTax.
    EXPECT_EQ(run(QStringLiteral("t[0].totalTax === undefined || t[1].totalTax === undefined")), QVariant(false));
}

TEST_F(ConsoleTest, LinePrice_SetByAScriptRefreshesSubtotalsAndUndoesAsOneStep)
{
    fillDatabase();
    // The line is an item worth 2 × 10 = 20 before the script runs.
    line->setType(MOLineItem::kItem);
    line->setQuantity1(Decimal(2));
    line->setPrice(Decimal(10));
    auto *subtotal = insert<MOLineItem>();
    // A subtotal placed after the line sums the totals before it.
    subtotal->setType(MOLineItem::kSubtotal);
    subtotal->setOrder(1);
    entry->addToLineItems(subtotal);
    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    // With earlier actions removed and grouping done by hand, the script's two assignments are the
    // only undo step.
    undo->removeAllActions();

    undo->beginUndoGrouping();
    bool failed = true;
    run(QStringLiteral("l.price = 25; l.quantity1 = 3"), &failed);
    undo->endUndoGrouping();
    EXPECT_FALSE(failed) << delegate.errors.join(QLatin1Char('\n')).toStdString();
    // 3 × 25 = 75 after the script; the undo below brings the subtotal back to 20.
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), Decimal(75));
    undo->undo();
    EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(10)));
    EXPECT_EQ(line->quantity1(), std::optional<Decimal>(Decimal(2)));
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), Decimal(20));
}

// Every operation of an entity class answers under its default script name: the accessors of any key,
// also of keys outside the class's list, and those that reach a document's lines and payments.
TEST_F(ConsoleTest, Console_CallsEveryAccessorUnderItsDefaultScriptName)
{
    fillDatabase();
    // A payment of 20 in no document, fetched as p for the add and remove operations below.
    auto *payment = insert<MOPayment>();
    payment->setAmount(dec("20"));
    run(QStringLiteral("var p = db.fetch('Payment')[0]"));
    // An operation's script name carries one underscore per argument, as in setComments_ or
    // taxForAmount_taxGroup_taxes_.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "c.setComments_('call first'); c.comments()", QStringLiteral("call first") },
        { "typeof c.comments", QStringLiteral("function") }, // not a property, an operation
        { "c.primaryName()", QStringLiteral("Acme") }, // the stored name of a renamed key
        { "item.price()", 19.99 },
        { "e.orderedLineItems()[0].nr", QStringLiteral("W-1") },
        { "e.lineItems().length", qint64(1) },
        { "e.addPaymentsObject_(p); e.payments().length", qint64(1) },
        { "p.entry.nr", QStringLiteral("R-1") }, // a key of the list stays a property
        { "e.removePaymentsObject_(p); e.payments().length", qint64(0) },
        { "l.setQuantity1_(3); l.quantity1", qint64(3) }, // through the class's own setter
    };
    for (const auto &testCase : cases) {
        bool failed = true;
        EXPECT_EQ(run(QString::fromLatin1(testCase.script), &failed), testCase.expected)
            << testCase.script << delegate.errors.join(u'\n').toStdString();
        EXPECT_FALSE(failed) << testCase.script << delegate.errors.join(u'\n').toStdString();
    }
    EXPECT_EQ(client->valueForKey(QStringLiteral("comments")), QVariant(QStringLiteral("call first")));
    // setQuantity1_(3) stored the decimal 3.
    EXPECT_EQ(line->quantity1(), dec("3"));

    // The setter forms of identity, wrong types, to-many replacement, wrong object kinds and
    // unknown keys are refused like the property forms.
    for (const char *script : { "c.setUniqueID_('forged@Client')", "c.setDueDays_('many')", "c.setEntries_([])",
                                "e.addLineItemsObject_(c)", "c.setNoSuchKey_(1)", "c.noSuchKey()" })
        expectRefused(QString::fromLatin1(script));
    EXPECT_NE(client->uniqueID(), QStringLiteral("forged@Client"));
}

// Layout scripts call only what changes nothing; no script changes a locked document, neither through its
// own operations nor by handing it to another object's.
TEST_F(ConsoleTest, ReadOnlyAndLockedObjects_RefuseEveryChangingOperation)
{
    fillDatabase();
    // Read-only exposure makes every object reached from the client read-only, so its operations
    // may read but not change.
    engine.setScriptObject(client->toVariant(), QStringLiteral("layoutClient"), ScriptAccess::ReadOnly);
    bool failed = true;
    // Reading through an operation, lineItems(), is allowed on a read-only object.
    EXPECT_EQ(run(QStringLiteral("layoutClient.entries[0].lineItems()[0].nr"), &failed), QVariant("W-1"))
        << delegate.errors.join(u'\n').toStdString();
    EXPECT_FALSE(failed);
    for (const char *script : { "layoutClient.setComments_('x')", "layoutClient.entries[0].setNr_('X')",
                                "layoutClient.entries[0].removeLineItemsObject_(l)" })
        expectRefused(QString::fromLatin1(script));

    // A line in no document, so adding it to the locked invoice or setting its entry would change
    // that invoice.
    auto *loose = insert<MOLineItem>();
    loose->setItemNr(QStringLiteral("L-2"));
    run(QStringLiteral("var loose = db.fetch('LineItem', 'itemNr == %@', 'L-2')[0]"));
    entry->setValues.insert(QStringLiteral("isLocked"), true);
    for (const char *script : { "e.setNr_('R-9')", "e.addLineItemsObject_(loose)", "e.removeLineItemsObject_(l)",
                                "loose.setEntry_(e)", "l.setEntry_(null)", "l.setItemNr_('X')" })
        expectRefused(QString::fromLatin1(script));
    EXPECT_EQ(entry->nr(), QStringLiteral("R-1"));
    EXPECT_EQ(entry->lineItems(), QList<MOLineItem *> { line });
    EXPECT_EQ(loose->entry(), nullptr);
    EXPECT_EQ(line->itemNr(), QStringLiteral("W-1"));
    // The refused setComments_ left comments empty.
    EXPECT_EQ(client->valueForKey(QStringLiteral("comments")), QVariant());
}

// Operations that take arguments answer under their default script names, and check what they are given.
TEST_F(ConsoleTest, Console_CallsOperationsWithArguments)
{
    fillDatabase();
    MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    client->setClientGroup(clientGroup);
    MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    taxGroup->setName(QStringLiteral("Standard"));
    MOTaxRule *rule = taxGroup->taxRuleForClientGroup(clientGroup);
    rule->setTax1Mode(0);
    rule->setTax1Rate(dec("19"));
    auto *itemGroup = insert<MOItemGroup>();
    itemGroup->setTaxGroup(taxGroup);
    item->setItemGroup(itemGroup);
    line->setType(MOLineItem::kItem);
    line->setQuantity1(Decimal(2));
    line->setPrice(dec("50"));
    line->setItemGroup(itemGroup);
    auto *text = insert<MOLineItem>();
    text->setType(MOLineItem::kNote);
    text->setOrder(1);
    entry->addToLineItems(text);
    // Payments of 30 on 10 January and 20 on 10 February 2024.
    const auto paid = [&](const char *amount, QDate date) {
        auto *payment = insert<MOPayment>();
        payment->setAmount(dec(amount));
        payment->setPaymentDate(QDateTime(date, QTime(12, 0), Qt::UTC));
        entry->addToPayments(payment);
    };
    paid("30", QDate(2024, 1, 10));
    paid("20", QDate(2024, 2, 10));
    MOUnit *unit = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    unit->setPlural(QStringLiteral("pcs"));
    run(QStringLiteral("var g = db.fetch('TaxGroup')[0], cg = db.fetch('ClientGroup')[0], "
                       "u = db.fetch('Unit', 'displayString == %@', 'pc')[0]"));

    // The taxed line is 2 × 50 = 100 net in group g at 19%, so tax 19 and gross 119, and null
    // gives 0 because the note line carries no amount. JavaScript month 1 is February, so one
    // payment lies before 1 February 2024. The item's gross is 19.99 × 1.19 = 23.7881, and setting
    // gross 119 sets net 100.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "e.lineItemsForType_('Item').length", qint64(1) },
        { "e.lineItemsForTypes_(['Item', 'Note']).length", qint64(2) },
        { "e.lineItemsForType_('Subtotal').length", qint64(0) },
        { "e.totalForTaxGroup_(g)", qint64(100) },
        { "e.netForTaxGroup_(g)", qint64(100) },
        { "e.taxForTaxGroup_(g)", qint64(19) },
        { "e.taxForTaxGroup_taxes_(g, null)", qint64(19) },
        { "e.grossForTaxGroup_(g)", qint64(119) },
        { "e.netForTaxGroup_(null)", qint64(0) }, // the lines without a tax group
        { "e.netForTaxGroups_([g])", qint64(100) },
        { "e.taxForAmount_taxGroup_taxes_(10, g, null)", 1.9 },
        { "e.taxRuleForTaxGroup_(g) !== null", true },
        { "e.paymentsBeforeDate_(new Date(Date.UTC(2024, 1, 1))).length", qint64(1) },
        { "e.paymentsBeforeDate_(new Date(Date.UTC(2025, 0, 1))).length", qint64(2) },
        { "item.grossForClientGroup_(cg)", 23.7881 }, // unrounded: an item without a currency has no rounding unit
        { "item.setGross_forClientGroup_(119, cg); item.net", qint64(100) },
        { "u.displayStringForQuantity_(3)", QStringLiteral("pcs") },
        { "u.displayStringForQuantity_(1)", QStringLiteral("pc") },
    };
    for (const auto &testCase : cases) {
        // Errors are cleared per case, so the message printed on a failure belongs to that case.
        delegate.errors.clear();
        bool failed = true;
        EXPECT_EQ(run(QString::fromLatin1(testCase.script), &failed), testCase.expected)
            << testCase.script << delegate.errors.join(u'\n').toStdString();
        EXPECT_FALSE(failed) << testCase.script << delegate.errors.join(u'\n').toStdString();
    }

    // Wrong arguments fail with a sentence, never as a default value.
    for (const char *script : { "e.lineItemsForType_(3)", "e.totalForTaxGroup_(c)", "e.netForTaxGroups_(g)",
                                "e.paymentsBeforeDate_('yesterday')", "c.finalizedEntriesWithBalanceType_(1.5)",
                                "item.setGross_forClientGroup_('much', cg)", "u.resolvedFormatWithQuantity_(null)" })
        expectRefused(QString::fromLatin1(script));

    // A layout only reads: the price of an item stays as it is.
    engine.setScriptObject(item->toVariant(), QStringLiteral("layoutItem"), ScriptAccess::ReadOnly);
    // The price stays 100, the value setGross_forClientGroup_(119, cg) set above.
    expectRefused(QStringLiteral("layoutItem.setGross_forClientGroup_(238, cg)"));
    EXPECT_EQ(item->price(), std::optional<Decimal>(Decimal(100)));
}
