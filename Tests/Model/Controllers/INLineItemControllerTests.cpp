/*
 * Checks the line item controller as it turns a catalogue item into a detached document line and
 * as it duplicates a line. An item's price is converted into a rate the caller gives directly or
 * looks up by currency code. The dollarItem helper makes an item in a currency with exchange 2 and
 * fills its optional fields, so each test can compare the new line's keys with the item's.
 */
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INLineItemController.h"
#include "Model/Entities/MOUnit.h"

namespace {

class INLineItemControllerTest : public OperationsTest
{
protected:
    // An item priced in dollars, two of which make one euro of the reference currency.
    MOItem *dollarItem()
    {
        // The currency is kept in the field so tests can reach it after the helper returns; each
        // call inserts a new one.
        dollar = insert<MOCurrency>();
        dollar->setCode(QStringLiteral("USD"));
        dollar->setExchange(dec("2"));
        MOItem *item = catalogueItem("100", "60", dollar);
        item->setDesc(QStringLiteral("Blue"));
        item->setNr(QStringLiteral("A-7"));
        item->setUnit(MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context));
        item->setItemGroup(insert<MOItemGroup>());
        return item;
    }

    // The field stays null until dollarItem runs.
    MOCurrency *dollar = nullptr;
};

TEST_F(INLineItemControllerTest, LineFromItem_ConvertsBothPricesIntoTheRate)
{
    MOItem *item = dollarItem();
    INLineItemController controller(*context);
    struct Case
    {
        std::optional<Decimal> rate;
        const char *price;
        const char *costPrice;
    };
    // The price is divided by the item currency's exchange and multiplied by the rate: 100 / 2 * 3
    // = 150 and 60 / 2 * 3 = 90.
    const Case cases[] = {
        { dec("3"), "150", "90" },
        { dec("2"), "100", "60" },
        { dec("0"), "50", "30" }, // a zero rate counts as 1
        { std::nullopt, "100", "60" }, // no rate: taken over as it is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate ? c.rate->toString().toStdString() : "(none)");
        MOLineItem *line = controller.createLineItemFromItem(item, c.rate);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->price(), dec(c.price));
        EXPECT_EQ(line->costPrice(), dec(c.costPrice));
        EXPECT_EQ(line->type(), MOLineItem::kItem);
        EXPECT_EQ(line->item(), item);
        EXPECT_EQ(line->quantity1(), dec("1"));
        EXPECT_EQ(line->title(), item->title());
        EXPECT_EQ(line->desc(), QStringLiteral("Blue"));
        EXPECT_EQ(line->itemNr(), QStringLiteral("A-7"));
        EXPECT_EQ(line->unit1(), item->unit());
        EXPECT_EQ(line->itemGroup(), item->itemGroup());
        // The line is created detached and only joins a document when it is inserted into one.
        EXPECT_EQ(line->entry(), nullptr);
    }
    // A null item yields a null line whatever the rate.
    EXPECT_EQ(controller.createLineItemFromItem(nullptr, dec("2")), nullptr);
}

TEST_F(INLineItemControllerTest, LineFromItem_ByCurrencyCode)
{
    MOItem *item = dollarItem();
    auto *franc = insert<MOCurrency>();
    franc->setCode(QStringLiteral("CHF"));
    franc->setExchange(dec("4"));
    INLineItemController controller(*context);
    // The exchange found for the code serves as the rate: 100 / 2 * 4 = 200.
    EXPECT_EQ(controller.createLineItemFromItem(item, QStringLiteral("CHF"))->price(), dec("200"));
    EXPECT_EQ(controller.createLineItemFromItem(item, QStringLiteral("XYZ"))->price(), dec("100"))
        << "an unknown code gives no rate, which takes the price over";
}

TEST_F(INLineItemControllerTest, Duplicate_CopiesTheContentButNotTheDocument)
{
    MOEntry *entry = document();
    MOLineItem *original = line(entry, MOLineItem::kItem, "3", "12.5");
    // Order 4 on a document with a single line: the duplicate is expected to keep it exactly as it
    // is, not renumber it.
    original->setOrder(4);
    original->setItem(dollarItem());
    original->setCostPrice(dec("7"));
    original->setQuantity2(dec("8"));
    original->setUsesSecondQuantity(true);
    original->setDiscountRate(dec("5"));
    original->setTitle(QStringLiteral("Work"));
    original->setDesc(QStringLiteral("Hours"));
    original->setItemNr(QStringLiteral("W-1"));
    original->setActionDate(day(2024, 2, 3));
    original->setItemGroup(insert<MOItemGroup>());
    // Three distinct units, so a copy that mixed them up would fail the comparison.
    for (const char *unit : { "unit1", "unit2", "unit3" })
        original->setValueForKey(MOUnit::insertUnitWithDisplayString(QString::fromLatin1(unit), *context)->toVariant(),
                                 QString::fromLatin1(unit));

    MOLineItem *copy = INLineItemController(*context).duplicateLineItem(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    for (const char *key :
         { "actionDate", "costPrice", "desc", "itemNr", "item", "quantity1", "quantity2", "price", "order",
           "discountRate", "title", "type", "unit1", "unit2", "unit3", "usesSecondQuantity", "itemGroup" }) {
        const QString name = QString::fromLatin1(key);
        // Each key must be set on the original, or two invalid values would match and prove
        // nothing.
        EXPECT_TRUE(original->valueForKey(name).isValid()) << key;
        EXPECT_EQ(copy->valueForKey(name), original->valueForKey(name)) << key;
    }
    EXPECT_EQ(copy->entry(), nullptr);
    // The original's document still holds only its own line, so duplicating does not attach the
    // copy to it.
    EXPECT_EQ(entry->lineItems().size(), 1);
    EXPECT_EQ(INLineItemController(*context).duplicateLineItem(nullptr), nullptr);
}

} // namespace
