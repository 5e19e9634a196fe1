#include "Migration/Store/INMigrationManagedObjects_3.h"

#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(PredicateFunctionRegistry::call("stringByDeletingStringBeforeBlank", "Ada Lovelace"), QVariant("Lovelace"));
}

} // namespace
