/*
 * Tests the item entity: gross prices from the tax rules that its item group's tax group holds for
 * a client group, the way back from gross to net, the "available" and "native" key-path views,
 * stock figures from stock movements and sent documents, undo, label colours, price-rule order,
 * currency formatting and refused deletion. The MOItemTest fixture builds the graphs. taxedItem
 * links a tax group, a rule, an item group and an item, currency makes a currency with an optional
 * rounding unit, and line puts an item on a document. Values come from dec strings, so equality
 * checks are exact, and ChangeRecorder counts change notifications for a watched key.
 */
#include "Model/ChangeRecorder.h"
#include "Model/FigureEntryFixture.h"
#include "Model/ScopedLocale.h"

#include "Additions/DecimalAdditions.h"

#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "TestDecimals.h"

#include <functional>

namespace {

// Adds graph-building helpers to FigureModelTest; each call inserts new objects into the shared
// context.
class MOItemTest : public FigureModelTest
{
protected:
    // An item in a tax group whose rule for `clientGroup` has the given taxes (mode, rate; none past the list).
    MOItem *taxedItem(MOClientGroup *clientGroup, const QList<std::pair<int, const char *>> &taxes)
    {
        auto *taxGroup = insert<MOTaxGroup>();
        auto *rule = insert<MOTaxRule>();
        rule->setTaxGroup(taxGroup);
        rule->setClientGroup(clientGroup);
        // One setter per tax slot, so the i-th pair fills the i-th slot; taxes must hold at most
        // three pairs.
        const std::array<std::function<void(int, const char *)>, 3> setters {
            [rule](int mode, const char *rate) {
                rule->setTax1Mode(mode);
                rule->setTax1Rate(dec(rate));
            },
            [rule](int mode, const char *rate) {
                rule->setTax2Mode(mode);
                rule->setTax2Rate(dec(rate));
            },
            [rule](int mode, const char *rate) {
                rule->setTax3Mode(mode);
                rule->setTax3Rate(dec(rate));
            },
        };
        // Every slot starts at mode -1, so slots beyond the list contribute no tax, as the "unused
        // first tax" case shows for -1.
        rule->setTax1Mode(-1);
        rule->setTax2Mode(-1);
        rule->setTax3Mode(-1);
        for (int i = 0; i < taxes.size(); ++i)
            setters[std::size_t(i)](taxes[i].first, taxes[i].second);
        // The item reaches its tax group only through its item group, the path the gross
        // computation follows.
        auto *itemGroup = insert<MOItemGroup>();
        itemGroup->setTaxGroup(taxGroup);
        auto *item = insert<MOItem>();
        item->setItemGroup(itemGroup);
        return item;
    }

    // Passing null leaves the currency with no rounding unit at all, rather than a zero one.
    MOCurrency *currency(const char *rounding)
    {
        auto *money = insert<MOCurrency>();
        money->setLocale(QStringLiteral("en_US"));
        money->setRounding(rounding ? std::optional<Decimal>(dec(rounding)) : std::nullopt);
        return money;
    }

    // Giving quantity2 turns on the second quantity, and the line then counts as the product: "2"
    // and "4" give 8 in the stock tests.
    MOLineItem *line(MOItem *item, MOEntry *document, const char *quantity1, const char *quantity2 = nullptr)
    {
        auto *row = insert<MOLineItem>();
        row->setItem(item);
        row->setEntry(document);
        row->setQuantity1(dec(quantity1));
        if (quantity2) {
            row->setUsesSecondQuantity(true);
            row->setQuantity2(dec(quantity2));
        }
        return row;
    }
};

// Gross = net plus the taxes of the item group's tax group for the client group, exact: no rounding unit,
// whatever the price currency's unit (a document multiplies it by its quantity and rounds once).
TEST_F(MOItemTest, Gross_AddsTheTaxesOfTheClientGroupsRule)
{
    struct Case
    {
        const char *name;
        QList<std::pair<int, const char *>> taxes;
        const char *rounding;
        const char *price;
        const char *gross;
    };
    // Worked cases: stacked taxes give 100 + 10 = 110, then 5% of 110 = 5.50, for 115.50; two
    // taxes on the net give 100 + 10 + 5 = 115; the coarse case gives 9.99 × 1.19 = 11.8881, not
    // rounded to 0.05.
    const Case cases[] = {
        { "one tax", { { 0, "19" } }, "0.01", "100", "119" },
        { "stacked on net plus the first", { { 0, "10" }, { 1, "5" } }, "0.01", "100", "115.50" },
        { "each tax exact", { { 0, "19" }, { 1, "7" } }, "0.01", "33.33", "42.439089" }, // 6.3327 + 2.776389
        { "two on the net", { { 0, "10" }, { 0, "5" } }, "0.01", "100", "115" },
        { "unused first tax", { { -1, "19" }, { 0, "7" } }, "0.01", "100", "100" },
        { "a mode past its place ends the list", { { 0, "10" }, { 2, "5" } }, "0.01", "100", "110" },
        { "a coarse unit is not applied", { { 0, "19" } }, "0.05", "9.99", "11.8881" },
        { "no rounding unit", { { 0, "19" } }, nullptr, "9.99", "11.8881" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client group per case keeps an earlier case's rules from matching.
        auto *clientGroup = insert<MOClientGroup>();
        MOItem *item = taxedItem(clientGroup, c.taxes);
        item->setCurrency(currency(c.rounding));
        item->setPrice(dec(c.price));
        // Only the rounding unit varies between the last two cases, which shows that it does not
        // touch the gross.
        EXPECT_EQ(item->grossForClientGroup(clientGroup), dec(c.gross));
        // Another client group has no rule here: no tax.
        EXPECT_EQ(item->grossForClientGroup(insert<MOClientGroup>()), dec(c.price));
    }
}

TEST_F(MOItemTest, SetGross_StoresTheNetInsideAndReadsBack)
{
    auto *clientGroup = insert<MOClientGroup>();
    MOItem *item = taxedItem(clientGroup, { { 0, "10" }, { 1, "5" } });
    item->setCurrency(currency("0.01"));
    // Inverse of the stacked case: 115.50 / (1.10 × 1.05) = 100 exactly.
    item->setGrossForClientGroup(dec("115.50"), clientGroup);
    EXPECT_EQ(item->price(), std::optional<Decimal>(Decimal(100)));

    // A net with many digits still gives back the gross it came from.
    MOItem *single = taxedItem(clientGroup, { { 0, "19" } });
    single->setCurrency(item->currency());
    // 10 / 1.19 does not terminate, so the stored net keeps more than 20 digits; multiplying back
    // must still give exactly 10.
    single->setGrossForClientGroup(dec("10"), clientGroup);
    EXPECT_GT(single->price()->scale(), 20);
    EXPECT_EQ(single->grossForClientGroup(clientGroup), std::optional<Decimal>(Decimal(10)));

    // An empty gross clears the price, and the gross then reads back empty as well.
    item->setGrossForClientGroup(std::nullopt, clientGroup);
    EXPECT_FALSE(item->price().has_value());
    EXPECT_FALSE(item->grossForClientGroup(clientGroup).has_value());
}

TEST_F(MOItemTest, GrossPrice_UsesTheDefaultClientGroupAndFollowsTheItemGroup)
{
    auto *clientGroup = insert<MOClientGroup>();
    // grossPrice takes no client group and uses the one stored under INDefaultClientGroup.
    ContextParameters::setParameterObjectValue(*context, clientGroup->toVariant(),
                                               QStringLiteral("INDefaultClientGroup"));
    MOItem *item = taxedItem(clientGroup, { { 0, "19" } });
    MOItem *reduced = taxedItem(clientGroup, { { 0, "7" } });
    auto *euro = currency("0.01");
    ContextParameters::setParameterObjectValue(*context, euro->toVariant(), QStringLiteral("INDefaultCurrency"));
    // Key-value coding turns the string "100" into a decimal price, read back through grossPrice
    // as 119.
    item->setValueForKey(QStringLiteral("100"), QStringLiteral("price"));
    EXPECT_EQ(item->valueForKey(QStringLiteral("grossPrice")).value<Decimal>(), Decimal(119));

    // Changing the item group changes the tax group: 100 × 1.07 = 107.
    item->setItemGroup(reduced->itemGroup());
    EXPECT_EQ(item->grossPrice(), std::optional<Decimal>(Decimal(107)));

    // A gross of 214 at 7% stores a net of 214 / 1.07 = 200.
    item->setValueForKey(QVariant::fromValue(Decimal(214)), QStringLiteral("grossPrice"));
    EXPECT_EQ(item->price(), std::optional<Decimal>(Decimal(200)));
}

// The groups as the application makes them: the matrix of rules, the defaults, the item group's tax group.
TEST_F(MOItemTest, GrossForAClientGroup_GoesThroughTheItemGroupsTaxGroup)
{
    // taxRuleForClientGroup is dereferenced without a check, so these insert methods must already
    // create a rule for each pair of client group and tax group.
    MOClientGroup *domestic = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOClientGroup *abroad = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOTaxGroup *standard = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    MOTaxGroup *reduced = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    const auto setRate = [](MOTaxRule *rule, const char *rate) {
        rule->setTax1Mode(0);
        rule->setTax1Rate(dec(rate));
    };
    setRate(standard->taxRuleForClientGroup(domestic), "19");
    setRate(reduced->taxRuleForClientGroup(domestic), "7");
    // Sales abroad carry no tax: that rule stays as made.
    MOItemGroup *goods = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
    ASSERT_EQ(goods->taxGroup(), standard) << "the default tax group, the first one made";
    auto *item = insert<MOItem>();
    item->setItemGroup(goods);
    item->setCurrency(currency("0.05"));
    item->setPrice(dec("9.99"));

    EXPECT_EQ(item->grossForClientGroup(domestic), dec("11.8881")); // 9.99 + 1.8981
    EXPECT_EQ(item->grossForClientGroup(abroad), dec("9.99"));
    EXPECT_EQ(item->grossPrice(), dec("11.8881")) << "the default client group, the first one made";

    // The watched key depends on a chain: item to item group to tax group to rule; a change at
    // either end of the chain must notify.
    ChangeRecorder recorder;
    recorder.watch(item, QStringLiteral("grossPrice"));
    goods->setTaxGroup(reduced);
    EXPECT_GE(recorder.count(), 1);
    EXPECT_EQ(item->grossPrice(), dec("10.6893")); // 9.99 + 0.6993
    // Changing the rule's rate notifies again: 9.99 × 0.10 = 0.999, for a gross of 10.989.
    reduced->taxRuleForClientGroup(domestic)->setTax1Rate(dec("10"));
    EXPECT_GE(recorder.count(), 2);
    EXPECT_EQ(item->valueForKey(QStringLiteral("grossPrice")).value<Decimal>(), dec("10.989"));

    // At the new 10% rate, a gross of 22 stores a net of 20.
    item->setGrossPrice(dec("22"));
    EXPECT_EQ(item->price(), dec("20"));
}

TEST_F(MOItemTest, Views_MultiplyByTheStockAndConvertByTheExchangeRate)
{
    auto *item = insert<MOItem>();
    item->setPrice(dec("12"));
    item->setCostPrice(dec("5"));
    item->setTitle(QStringLiteral("Widget"));
    auto *movement = insert<MOStock>();
    movement->setItem(item);
    movement->setQuantity(dec("3"));
    auto *money = currency("0.01");
    money->setExchange(dec("4"));
    item->setCurrency(money);

    // "available." multiplies by the stock, here 3: 12 × 3 = 36 and 5 × 3 = 15. "native." divides
    // by the exchange rate 4: 12 / 4 = 3, and combined 36 / 4 = 9. A non-numeric key such as title
    // passes through unchanged.
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("available.price")).value<Decimal>(), dec("36"));
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("available.costPrice")).value<Decimal>(), dec("15"));
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("native.price")).value<Decimal>(), dec("3"));
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("native.available.price")).value<Decimal>(), dec("9"));
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("available.title")), QStringLiteral("Widget"));
    money->setExchange(Decimal());
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("native.price")).value<Decimal>(), dec("12")) << "0 counts as 1";
    // Stock below zero is not clamped, so the value turns negative: -1 × 12.
    movement->setQuantity(dec("-1"));
    EXPECT_EQ(item->valueForKeyPath(QStringLiteral("available.price")).value<Decimal>(), dec("-12"));
}

TEST_F(MOItemTest, StockFigures_CountMovementsAndSentOutgoingDocuments)
{
    auto *item = insert<MOItem>();
    item->setPrice(dec("10"));
    // A movement without a quantity adds nothing: 100 - 5.5 = 94.5.
    for (const char *quantity : std::initializer_list<const char *> { "100", "-5.5", nullptr }) {
        auto *movement = insert<MOStock>();
        movement->setItem(item);
        movement->setQuantity(quantity ? std::optional<Decimal>(dec(quantity)) : std::nullopt);
    }
    // entryType is the fixture's helper; this invoice type is the kind that takes goods out, which
    // the comment below counts.
    MOEntryType *invoice = entryType(1, -1);
    // Counted: every line of a sent document that takes goods out, priced or not.
    line(item, entry(invoice), "3");
    line(item, entry(invoice), "2", "4");
    MOLineItem *unpriced = line(item, entry(invoice), "1.5");
    unpriced->setPrice(std::nullopt);
    // Not counted: drafts, types that leave stock alone or add to it, lines without a quantity.
    line(item, entry(invoice, false), "50");
    line(item, entry(entryType(0, 0)), "50");
    line(item, entry(entryType(-1, 1)), "50");
    auto *empty = insert<MOLineItem>();
    empty->setItem(item);
    empty->setEntry(entry(invoice));

    // Sold is 3 + 2 × 4 + 1.5 = 12.5; the unpriced line counts and the empty line does not.
    // Available is 94.5 - 12.5 = 82, worth 82 × 10 = 820 and, once a cost of 4 is set, 82 × 4 =
    // 328.
    EXPECT_EQ(item->sumOfStock(), dec("94.5"));
    EXPECT_EQ(item->sumOfSoldItems(), dec("12.5"));
    EXPECT_EQ(item->valueForKey(QStringLiteral("sumOfAvailableItemsInStock")).value<Decimal>(), dec("82"));
    EXPECT_EQ(item->totalPriceOfAvailableItemsInStock(), dec("820"));
    EXPECT_EQ(item->totalCostPriceOfAvailableItemsInStock(), Decimal(0)) << "no cost price";
    item->setCostPrice(dec("4"));
    EXPECT_EQ(item->totalCostPriceOfAvailableItemsInStock(), dec("328"));
    // Without a tax group, the gross total equals the net total.
    EXPECT_EQ(item->totalGrossPriceOfAvailableItemsInStock(), dec("820")) << "no tax group";
    // Without a price, the total is 0, not empty.
    item->setPrice(std::nullopt);
    EXPECT_EQ(item->totalPriceOfAvailableItemsInStock(), Decimal(0));
}

// A saved item's figures come from sums the store keeps per item: they follow documents sent and taken
// back, lines and bookings changed, added and deleted, saved or not, a type that stops taking goods out,
// and the save of another context.
TEST_F(MOItemTest, StockFiguresOfASavedItem_FollowChangesSavedOrNot)
{
    auto *item = insert<MOItem>();
    auto *movement = insert<MOStock>();
    movement->setItem(item);
    movement->setQuantity(dec("100"));
    MOEntryType *invoice = entryType(1, -1);
    MOEntry *sent = entry(invoice);
    MOLineItem *three = line(item, sent, "3");
    MOLineItem *twofold = line(item, entry(invoice), "2", "4");
    MOEntry *draft = entry(invoice, false);
    MOLineItem *fifty = line(item, draft, "50");
    // The draft's 50 is not counted: sold is 3 + 2 × 4 = 11.
    save();
    EXPECT_EQ(item->sumOfSoldItems(), dec("11"));
    EXPECT_EQ(item->sumOfStock(), dec("100"));

    struct Step
    {
        const char *what;
        std::function<void()> change;
        bool saved;
        const char *sold;
        const char *stock;
    };
    // The steps build on one another and their order fixes the expected sums. Sending the draft
    // gives 11 + 50 = 61, then quantity 5 gives 63, then 2 × 1 in place of 8 gives 57; bookings
    // give 90 + 1.5 = 91.5; taking back sent gives 57 - 5 = 52, deleting the twofold line gives
    // 50, and moving fifty away gives 0.
    const Step steps[] = {
        { "draft sent", [&] { draft->setSentDate(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC)); }, false, "61",
          "100" },
        { "draft sent, saved", [] {}, true, "61", "100" },
        { "first quantity", [&] { three->setQuantity1(dec("5")); }, false, "63", "100" },
        { "second quantity, saved", [&] { twofold->setQuantity2(dec("1")); }, true, "57", "100" },
        { "type leaves stock alone", [&] { invoice->setStockModifier(0); }, false, "0", "100" },
        { "type takes goods out again, saved", [&] { invoice->setStockModifier(-1); }, true, "57", "100" },
        { "bookings, saved",
          [&] {
              movement->setQuantity(dec("90"));
              auto *more = insert<MOStock>();
              more->setItem(item);
              more->setQuantity(dec("1.5"));
          },
          true, "57", "91.5" },
        { "document taken back", [&] { sent->setSentDate(QDateTime()); }, false, "52", "91.5" },
        { "line deleted, saved", [&] { context->deleteObject(twofold); }, true, "50", "91.5" },
        { "line moved to another item", [&] { fifty->setItem(insert<MOItem>()); }, false, "0", "91.5" },
        { "moved back, saved", [&] { fifty->setItem(item); }, true, "50", "91.5" },
    };
    // Checks run after each change, both before and after saves, so the sums must be right in both
    // states.
    for (const Step &step : steps) {
        step.change();
        if (step.saved)
            save();
        EXPECT_EQ(item->sumOfSoldItems(), dec(step.sold)) << step.what;
        EXPECT_EQ(item->sumOfStock(), dec(step.stock)) << step.what;
    }

    // Another context saves; this one, without merging, reads the store's new row of a line it left alone.
    auto other = std::make_unique<ManagedObjectContext>();
    // The second context shares the coordinator and so the store; only fifty still counts, so sold
    // becomes its new quantity 40.
    other->setPersistentStoreCoordinator(coordinator);
    auto *theirs = dynamic_cast<MOLineItem *>(other->objectWithID(fifty->objectID()));
    ASSERT_NE(theirs, nullptr);
    theirs->setQuantity1(dec("40"));
    Error error;
    // ASSERT prints the error and ends the test before the sum check if the save fails.
    ASSERT_TRUE(other->save(&error)) << error.toString().toStdString();
    EXPECT_EQ(item->sumOfSoldItems(), dec("40"));
}

TEST_F(MOItemTest, StockQuantity_IsOneUndoStepAndObserversOfTheSumHearIt)
{
    UndoManager *undo = context->undoManager();
    // Manual grouping: the insert and the first quantity form one group and the change to 8 forms
    // another, so a single undo reverts only the change.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    auto *item = insert<MOItem>();
    auto *movement = insert<MOStock>();
    movement->setItem(item);
    movement->setQuantity(Decimal(5));
    undo->endUndoGrouping();
    // Inserting a movement gives it a valid date.
    EXPECT_TRUE(movement->date().isValid());
    ChangeRecorder recorder;
    // Watching the item's sum checks that a change to a movement's quantity reaches observers of
    // the item.
    recorder.watch(item, QStringLiteral("sumOfAvailableItemsInStock"));

    undo->beginUndoGrouping();
    movement->setQuantity(Decimal(8));
    undo->endUndoGrouping();
    EXPECT_EQ(item->sumOfStock(), Decimal(8));
    EXPECT_GE(recorder.count(), 1);

    undo->undo();
    EXPECT_EQ(item->sumOfStock(), Decimal(5));
    undo->redo();
    EXPECT_EQ(item->sumOfStock(), Decimal(8));
}

TEST_F(MOItemTest, LabelColorName_MapsTheEightLabels)
{
    auto *item = insert<MOItem>();
    // Names map to fixed indices, "purple" to 6; matching is case-sensitive, so "Purple" falls
    // back to 0, and index 12 reads back as "white".
    item->setLabelColorName(QStringLiteral("purple"));
    EXPECT_EQ(item->labelColorIndex(), 6);
    item->setValueForKey(QStringLiteral("Purple"), QStringLiteral("labelColorName"));
    EXPECT_EQ(item->labelColorIndex(), 0) << "names are exact";
    item->setLabelColorIndex(12);
    EXPECT_EQ(item->labelColorName(), QStringLiteral("white"));
}

TEST_F(MOItemTest, PriceRulesFormatterAndDeletion)
{
    auto *item = insert<MOItem>();
    // Rules are inserted out of order; orderedPriceRules sorts them by order, ascending.
    for (int order : { 3, 1, 2 }) {
        auto *rule = insert<MOPriceRule>();
        rule->setOrder(order);
        rule->setItem(item);
    }
    QList<int> orders;
    for (const MOPriceRule *rule : item->orderedPriceRules())
        orders.append(rule->order());
    EXPECT_EQ(orders, QList<int>({ 1, 2, 3 }));

    const ScopedLocale locale("en_US");
    item->setCurrency(currency("0.01"));
    // The formatter shows between 2 and 10 fraction digits, so 1.125 is shown in full rather than
    // rounded to the 0.01 unit.
    EXPECT_EQ(item->numberFormatter()->maximumFractionDigits(), 10);
    EXPECT_EQ(item->numberFormatter()->minimumFractionDigits(), 2);
    item->setPrice(dec("1.125"));
    ChangeRecorder recorder;
    recorder.watch(item, QStringLiteral("priceAsCurrency"));
    EXPECT_EQ(item->valueForKey(QStringLiteral("priceAsCurrency")).toString(), QStringLiteral("$1.125"));
    // A change to the currency's locale notifies priceAsCurrency exactly once, and the text
    // switches to a comma and a trailing euro sign after a no-break space.
    item->currency()->setLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(recorder.count(), 1);
    EXPECT_EQ(item->valueForKey(QStringLiteral("priceAsCurrency")).toString(), QStringLiteral("1,125\u00a0€"));
    // No tax rule: the gross is the price, and formatting shows it as exactly as the price.
    EXPECT_EQ(item->valueForKey(QStringLiteral("grossPriceAsCurrency")).toString(), QStringLiteral("1,125\u00a0€"));

    Error error;
    // With no lines, the item can be deleted; a single line on any document then blocks it.
    EXPECT_TRUE(item->canDelete(&error));
    line(item, entry(entryType(1)), "1");
    EXPECT_FALSE(item->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("This item is being used by other documents"));
}

} // namespace
