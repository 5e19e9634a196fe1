/*
 * Tests for the scripting tables the model registers. They check each entity class's script keys:
 * how many there are, which comes first, and how script names map to stored keys. They also check
 * which classes carry getCF, and how a record bound to MOEntry reports its lock and custom fields.
 * Then, on the small test tables, they check that the registry resolves an object to its most
 * derived bound class and refuses a table whose superclass is unknown.
 */
#include "Model/Scripting/ModelScriptTables.h"
#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Model/Scripting/ScriptTestObjects.h"

#include <gtest/gtest.h>

TEST(ModelScriptTables, EveryClass_HasItsKeysInOrderWithTheirScriptNames)
{
    ScriptExposureRegistry registry;
    ModelScriptTables::registerTables(registry);
    // Each row gives a class, the number of script keys it exposes, the first of them in order,
    // and a script name with the stored key it reads. In the MOPayment and INTaxableInfo rows the
    // two names match, so those rows only check that the key can be looked up by its script name.
    const struct
    {
        const char *className;
        qsizetype keyCount;
        const char *firstName;
        const char *scriptName; // a renamed key, and its stored name
        const char *storedKey;
    } cases[] = {
        { "MOClient", 22, "company", "name1", "primaryName" },
        { "MOClientContact", 10, "firstName", "salutation", "resolvedSalutation" },
        { "MOProject", 7, "nr", "folder", "relatedFolder" },
        { "MOItem", 9, "title", "net", "price" },
        { "MOUnit", 5, "displayString", "isTime", "type" },
        { "MOCurrency", 5, "code", "exchangeRate", "exchange" },
        { "MOPayment", 7, "amount", "entry", "entry" },
        { "MOLineItem", 25, "title", "date", "actionDate" },
        { "MOEntry", 46, "label", "subject", "resolvedSubject" },
        { "INTaxableInfo", 14, "name", "totalTax", "totalTax" },
    };
    for (const auto &testCase : cases) {
        const auto scriptClass = registry.classNamed(QString::fromLatin1(testCase.className));
        // ASSERT rather than EXPECT, because the lines below dereference the class and a missing
        // one would crash the test.
        ASSERT_TRUE(scriptClass) << testCase.className;
        EXPECT_EQ(scriptClass->scriptKeyNames().size(), testCase.keyCount) << testCase.className;
        // QList::value gives an empty string past the end, so a class with no keys fails this
        // comparison instead of reading out of range.
        EXPECT_EQ(scriptClass->scriptKeyNames().value(0), QLatin1String(testCase.firstName)) << testCase.className;
        const ScriptKey *key = scriptClass->keyForScriptName(QString::fromLatin1(testCase.scriptName));
        // The key is dereferenced next, so a failed lookup must stop this iteration.
        ASSERT_TRUE(key) << testCase.className;
        EXPECT_EQ(key->key, QLatin1String(testCase.storedKey)) << testCase.className;
    }
    // Renamed keys are not reachable under their stored names.
    EXPECT_FALSE(registry.classNamed(QStringLiteral("MOClient"))->keyForScriptName(QStringLiteral("primaryName")));
    EXPECT_FALSE(registry.classNamed(QStringLiteral("MOItem"))->keyForScriptName(QStringLiteral("price")));
}

TEST(ModelScriptTables, CustomFieldsAndLocks_FollowTheEntityClasses)
{
    ScriptExposureRegistry registry;
    ModelScriptTables::registerTables(registry);
    // getCF comes with the five entity classes and not with MOPayment, so custom fields are not
    // offered on every table.
    for (const char *name : { "MOClient", "MOItem", "MOProject", "MOEntry", "MOLineItem" })
        EXPECT_TRUE(registry.classNamed(QString::fromLatin1(name))->operationForScriptName(QStringLiteral("getCF")))
            << name;
    EXPECT_FALSE(registry.classNamed(QStringLiteral("MOPayment"))->operationForScriptName(QStringLiteral("getCF")));

    // A record bound to MOEntry: its custom fields through getCF, its lock through isLocked, and its
    // lines locked with it.
    registry.bindType<TestDocument>(QStringLiteral("MOEntry"));
    // A TestClient stands in for a line; its "entry" value is the document, so its lock can only
    // come from that document.
    registry.bindType<TestClient>(QStringLiteral("MOLineItem"));
    TestDocument entry({ { QStringLiteral("isLocked"), true } });
    entry.customFields.insert(QStringLiteral("Region"), QStringLiteral("North"));
    // The line holds the document through variant(), the same wrapped form the registry reads when
    // following the line's entry.
    TestClient line({ { QStringLiteral("entry"), entry.variant() } });
    const auto entryClass = registry.classForObject(entry);
    ASSERT_TRUE(entryClass);
    EXPECT_EQ(entryClass->className(), QStringLiteral("MOEntry"));
    EXPECT_TRUE(entryClass->isLocked(entry));
    EXPECT_TRUE(registry.classForObject(line)->isLocked(line));
    const ScriptOperation *getCF = entryClass->operationForScriptName(QStringLiteral("getCF"));
    // getCF takes the field name as its first argument and answers the value stored under it in
    // customFields.
    EXPECT_EQ(getCF->function(entry, { QStringLiteral("Region") }), QVariant(QStringLiteral("North")));
    // Flipping the stored value turns the lock off, so isLocked reads the lock key on each call
    // rather than remembering it.
    entry.values.insert(QStringLiteral("isLocked"), false);
    EXPECT_FALSE(entryClass->isLocked(entry));
}

TEST(ScriptExposureRegistry, MostDerivedBoundClass_Wins)
{
    ScriptExposureRegistry registry;
    // registerTestTables binds TestRecord to TestBase and TestDocument to its own table. A
    // TestDocument is also a TestRecord, so the first check needs the derived binding to win, and
    // a bare record still falls back to TestBase.
    registerTestTables(registry);
    TestDocument document;
    TestRecord record;
    EXPECT_EQ(registry.classForObject(document)->className(), QStringLiteral("TestDocument"));
    EXPECT_EQ(registry.classForObject(record)->className(), QStringLiteral("TestBase"));
    // A table whose superclass has none is no class.
    ScriptClassTable orphan;
    orphan.className = QStringLiteral("Orphan");
    orphan.superclassName = QStringLiteral("Missing");
    // Registering the orphan returns normally; the failure only shows as classNamed finding
    // nothing afterwards.
    registry.registerClass(orphan);
    EXPECT_FALSE(registry.classNamed(QStringLiteral("Orphan")));
}
