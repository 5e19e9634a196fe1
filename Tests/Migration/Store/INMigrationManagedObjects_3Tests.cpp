/*
 * Tests the migration helpers of INMigrationManagedObjects_3. These split a name at its first
 * blank, name tax pairs as groups, and choose an item's tax pair from the documents its line items
 * belong to. The naming and splitting functions are also called by name through
 * PredicateFunctionRegistry once registerValueFunctions has run. The last test builds an old store
 * in a temporary directory and inserts one item per case with its line items.
 */
#include "Migration/Store/INMigrationManagedObjects_3.h"

#include "OldStoreFixture.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <gtest/gtest.h>

namespace {

// Without a blank, both halves are the whole text. For "Ada " the blank is last, so the part after
// it would be empty and the whole text is expected instead; the part before is "Ada". "Ada King
// Lovelace" splits at the first blank only.
TEST(INMigrationManagedObjects_3, BlankSplitting_KeepsTheWholeTextWithoutABlank)
{
    struct Case
    {
        const char *text;
        const char *beforeBlank;
        const char *afterBlank;
    };
    const Case cases[] = {
        { "Ada Lovelace", "Ada", "Lovelace" },
        { "Ada", "Ada", "Ada" },
        { "Ada ", "Ada", "Ada " }, // the blank is the last character
        { "Ada King Lovelace", "Ada", "King Lovelace" },
        { "", "", "" },
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(INMigrationManagedObjects_3::stringByDeletingStringAfterBlank(text), QString::fromUtf8(c.beforeBlank))
            << c.text;
        EXPECT_EQ(INMigrationManagedObjects_3::stringByDeletingStringBeforeBlank(text), QString::fromUtf8(c.afterBlank))
            << c.text;
    }
}

// A name is the prefix ("Group" by default, or the given one) followed by each rate in plain form,
// joined by underscores. 19.00 becomes "19" and 7.5 stays "7.5", so { 19.00, 7.5 } gives
// "Group19_7.5".
TEST(INMigrationManagedObjects_3, PairNames_ShowTheRatesInPlainForm)
{
    using Pair = INMigrationManagedObjects_3::TaxPair;
    const Decimal nineteen = Decimal::fromString(u"19.00");
    const Decimal seven = Decimal::fromString(u"7.5");
    EXPECT_EQ(INMigrationManagedObjects_3::nameForTaxPair(Pair {}), "Group");
    EXPECT_EQ(INMigrationManagedObjects_3::nameForTaxPair(Pair { nineteen }), "Group19");
    EXPECT_EQ(INMigrationManagedObjects_3::nameForTaxPair(Pair { nineteen, seven }), "Group19_7.5");
    EXPECT_EQ(INMigrationManagedObjects_3::nameForTaxPair(Pair { nineteen, seven }, "Tax"), "Tax19_7.5");
    // The mapping expressions reach the same through the function registry.
    INMigrationManagedObjects_3::registerValueFunctions();
    EXPECT_EQ(PredicateFunctionRegistry::call("_INMigrationManagedObjects_3_itemGroupNameForTaxPair:",
                                              QVariantList { QVariant::fromValue(nineteen) }),
              QVariant("Group19"));
    EXPECT_EQ(PredicateFunctionRegistry::call("stringByDeletingStringBeforeBlank", "Ada Lovelace"),
              QVariant("Lovelace"));
}

// Each case gets a fresh item whose line items are split between document A, which carries
// secondTax 7, and document B, which has none. The pair starts with the item's own tax. 7 is added
// only when strictly more line items belong to A: 4 of 7 adds it, while 3 of 6 and 1 of 3 do not.
// An untaxed item with a majority gets [7] alone, and an untaxed, unsold item gets the empty pair.
TEST(INMigrationManagedObjects_3, ItemPair_TakesTheSecondTaxOnlyFromAStrictMajorityOfItsLineItems)
{
    struct Case
    {
        const char *item;
        const char *tax; // the item's own rate; null: none
        int withSecond;
        int withoutSecond;
        INMigrationManagedObjects_3::TaxPair pair;
    };
    const Decimal nineteen = Decimal::fromString(u"19");
    const Decimal seven = Decimal::fromString(u"7");
    const Case cases[] = {
        { "tie", "19", 3, 3, { nineteen } },
        { "majority", "19", 4, 3, { nineteen, seven } },
        { "minority", "19", 1, 2, { nineteen } },
        { "never sold", "19", 0, 0, { nineteen } },
        { "untaxed, mostly with a second tax", nullptr, 2, 1, { seven } },
        { "untaxed, never sold", nullptr, 0, 0, {} },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OldStore store(dir.filePath(QStringLiteral("Ambrel.db")), QStringLiteral("Ambrel2"));
    ManagedObject *withSecondTax = store.insert("Entry", { { "nr", "A" }, { "secondTax", "7" } });
    ManagedObject *withoutSecondTax = store.insert("Entry", { { "nr", "B" } });
    for (const Case &c : cases) {
        ManagedObject *item = store.insert("Item", { { "title", c.item } });
        if (c.tax)
            item->setValueForKey(c.tax, "tax");
        for (int i = 0; i < c.withSecond + c.withoutSecond; ++i) {
            ManagedObject *line = store.insert("LineItem", { { "title", c.item } });
            line->setValueForKey(item->toVariant(), "item");
            line->setValueForKey((i < c.withSecond ? withSecondTax : withoutSecondTax)->toVariant(), "entry");
        }
        // Saves each case's objects before itemTaxPair reads the item.
        store.save();
        EXPECT_EQ(INMigrationManagedObjects_3::itemTaxPair(*item), c.pair) << c.item;
    }
}

} // namespace
