/*
 * Checks the item controller as it makes default items, items from document lines and duplicates
 * of items. Each test builds entities through the shared operations fixture, calls the controller,
 * and compares the new item's keys with what the inputs imply. SetUp marks the fixture's currency
 * as the default and stores an item number format, and the tests rely on both for the currency and
 * the numbering of new items.
 */
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Parameters/ContextParameters.h"

namespace {

class INItemControllerTest : public OperationsTest
{
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        // Default items and items made from lines are expected to carry this currency, so it must
        // be the default before any controller call.
        currency->setIsDefault(true);
        // The format is stored under "INNumberFormatItem"; with it, the numbered default items
        // below are expected to come out as "P001" and then "P002".
        ContextParameters::setParameterObjectValue(*context, QStringLiteral("<t>P<counter_3>counter</counter_3></t>"),
                                                   QStringLiteral("INNumberFormatItem"));
    }
};

TEST_F(INItemControllerTest, DefaultItem_TakesTheDefaultsAndANumberOnlyWhenAsked)
{
    MOUnit *unit = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    unit->setIsDefault(true);
    MOCategory *category = MOCategory::categoryForTitle(QStringLiteral("Goods"), *context, true);
    MOItemGroup *group = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
    INItemController controller(*context);

    // With NumberTearing::None no number is drawn: the item's number stays empty and no
    // "INCounterItem" parameter is written, so the counter is left untouched.
    MOItem *plain = controller.createDefaultItem(NumberTearing::None);
    EXPECT_EQ(plain->unit(), unit);
    EXPECT_EQ(plain->category(), category);
    EXPECT_EQ(plain->itemGroup(), group);
    EXPECT_EQ(plain->currency(), currency);
    EXPECT_TRUE(plain->nr().isEmpty());
    EXPECT_FALSE(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterItem")).isValid());

    // Each TearNext draws the next number, so two calls in a row give consecutive numbers.
    MOItem *numbered = controller.createDefaultItem(NumberTearing::TearNext);
    EXPECT_EQ(numbered->nr(), QStringLiteral("P001"));
    EXPECT_EQ(controller.createDefaultItem(NumberTearing::TearNext)->nr(), QStringLiteral("P002"));
    save();
}

// A line of a net document gives its price as it is; a line of a gross document holds the taxes, which
// the item, priced net, leaves out.
TEST_F(INItemControllerTest, ItemFromLine_TakesTheLinesContentAsANetPrice)
{
    MOItemGroup *taxed = itemGroupTaxedBy({ { 0, "25" } });
    for (bool gross : { false, true }) {
        SCOPED_TRACE(gross ? "gross document" : "net document");
        MOEntry *entry = document();
        entry->setCalculatesWithTax(gross);
        MOLineItem *source = line(entry, MOLineItem::kItem, "2", "125", taxed);
        source->setCostPrice(dec("40"));
        source->setTitle(QStringLiteral("Chair"));
        source->setDesc(QStringLiteral("Oak"));
        source->setItemNr(QStringLiteral("C-3"));
        source->setUnit1(MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context));

        // In a gross document the 125 includes 25 % tax, so the item gets 125 / 1.25 = 100; a net
        // document passes 125 through unchanged.
        MOItem *item = INItemController(*context).createItemFromLineItem(source);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->price(), dec(gross ? "100" : "125"));
        EXPECT_EQ(item->costPrice(), dec("40"));
        EXPECT_EQ(item->currency(), currency);
        EXPECT_EQ(item->title(), QStringLiteral("Chair"));
        EXPECT_EQ(item->desc(), QStringLiteral("Oak"));
        EXPECT_EQ(item->nr(), QStringLiteral("C-3"));
        EXPECT_EQ(item->unit(), source->unit1());
        EXPECT_EQ(item->itemGroup(), taxed);
    }
    // A null line gives a null item rather than failing.
    EXPECT_EQ(INItemController(*context).createItemFromLineItem(nullptr), nullptr);
}

TEST_F(INItemControllerTest, Duplicate_KeepsTheNumber)
{
    MOItem *original = catalogueItem("12", "8");
    original->setNr(QStringLiteral("A-1"));
    original->setDesc(QStringLiteral("Red"));
    original->setComments(QStringLiteral("Fragile"));
    original->setLabelColorIndex(3);
    original->setUnit(MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context));
    original->setCategory(MOCategory::categoryForTitle(QStringLiteral("Goods"), *context, true));
    original->setItemGroup(insert<MOItemGroup>());

    MOItem *copy = INItemController(*context).duplicateItem(original);
    ASSERT_NE(copy, original);
    for (const char *key : { "itemGroup", "price", "costPrice", "currency", "desc", "labelColorIndex", "nr", "comments",
                             "title", "unit", "category" }) {
        const QString name = QString::fromLatin1(key);
        // The original must have each key set first, because two invalid values would compare
        // equal and prove nothing.
        EXPECT_TRUE(original->valueForKey(name).isValid()) << key;
        EXPECT_EQ(copy->valueForKey(name), original->valueForKey(name)) << key;
    }
    EXPECT_EQ(INItemController(*context).duplicateItem(nullptr), nullptr);
}

} // namespace
