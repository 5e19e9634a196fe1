/*
 * Tests how MOEntry derives its amounts from its line items: tax computed and rounded per tax
 * group, net or gross price entry, discounts, additional costs, cost and margin, requested charges
 * and the rounding units in force. Documents and item groups are built with the helpers document,
 * line and itemGroupTaxedBy; each tax is a pair of a mode and a percentage rate, and mode -1 taxes
 * nothing. Amounts are cached on the entry, so tests also check through KeyChangeCounter that each
 * input announces a change of the cached keys, and that values survive a save and reopen.
 */
#include "Model/DocumentFixture.h"

#include "Platform/ObjectStore/FetchRequest.h"

#include <functional>

using MOEntryAmountsTest = DocumentTest;

// Net prices: each tax group's tax comes from its summed net and is rounded once, not per line.
TEST_F(MOEntryAmountsTest, NetPrices_EachTaxGroupIsRoundedByItself)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOItemGroup *reduced = itemGroupTaxedBy({ { 0, "7" } });
    MOItemGroup *exempt = itemGroupTaxedBy({ { -1, "19" } });
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "1", "10.01", standard); // 1.9019 alone
    line(entry, MOLineItem::kItem, "1", "20.02", standard); // 3.8038 alone; the group's 5.7057 rounds once
    // 9.99 at 7 % is 0.6993, rounded to 0.70.
    line(entry, MOLineItem::kItem, "1", "9.99", reduced);
    // The exempt group still forms a tax group, but its 4 counts as non-taxable net.
    line(entry, MOLineItem::kItem, "1", "4", exempt);
    line(entry, MOLineItem::kItem, "1", "5"); // no item group: no tax group
    line(entry, MOLineItem::kNote, "1", "1000", standard);

    // Notes stay out of every total: the standard group is 10.01 + 20.02, not including the 1000.
    EXPECT_EQ(entry->totalForTaxGroup(standard->taxGroup()), dec("30.03"));
    EXPECT_EQ(entry->taxForTaxGroup(standard->taxGroup()), dec("5.71"));
    EXPECT_EQ(entry->grossForTaxGroup(standard->taxGroup()), dec("35.74"));
    EXPECT_EQ(entry->taxForTaxGroup(reduced->taxGroup()), dec("0.7"));
    EXPECT_EQ(entry->netForTaxGroup(nullptr), dec("5"));
    // Standard, reduced and exempt: the line without an item group is reachable through a null tax
    // group but is not listed as one.
    EXPECT_EQ(entry->taxGroups().size(), 3);
    EXPECT_FALSE(entry->taxGroups().contains(nullptr));

    // Subtotal and net are 10.01 + 20.02 + 9.99 + 4 + 5 = 49.02; tax is 5.71 + 0.70 = 6.41; gross
    // 55.43. Taxable net leaves out the exempt 4 and the ungrouped 5, which make the non-taxable
    // 9.
    EXPECT_EQ(entry->subtotal(), dec("49.02"));
    EXPECT_EQ(entry->net(), dec("49.02"));
    EXPECT_EQ(entry->tax(), dec("6.41"));
    EXPECT_EQ(entry->gross(), dec("55.43"));
    EXPECT_EQ(entry->taxableNet(), dec("40.02"));
    EXPECT_EQ(entry->nonTaxableNet(), dec("9"));
    EXPECT_EQ(entry->valueForKey(QStringLiteral("gross")).value<Decimal>(), dec("55.43"));
    EXPECT_EQ(entry->valueForKey(QStringLiteral("taxableNet")).value<Decimal>(), dec("40.02"));
}

// Gross prices: the entered price is the gross, and net is derived by taking the tax out of it.
TEST_F(MOEntryAmountsTest, GrossPrices_NetIsTheTotalLessTheTaxInside)
{
    // Document name, the taxes of the item group, the gross price of one item, and the net and tax
    // expected inside it.
    struct Case
    {
        const char *name;
        std::initializer_list<Tax> taxes;
        const char *price;
        const char *net;
        const char *tax;
    } const cases[] = {
        { "one tax", { { 0, "19" } }, "119", "100", "19" },
        { "tax rounded inside a gross price", { { 0, "19" } }, "10", "8.4", "1.6" },
        { "stacked taxes", { { 0, "10" }, { 1, "5" } }, "115.50", "100", "15.5" },
        { "untaxed", { { -1, "19" } }, "50", "50", "0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MOItemGroup *group = itemGroupTaxedBy(c.taxes);
        MOEntry *entry = document();
        entry->setCalculatesWithTax(true);
        line(entry, MOLineItem::kItem, "1", c.price, group);
        EXPECT_EQ(entry->gross(), dec(c.price)) << "gross is the rounded total";
        EXPECT_EQ(entry->net(), dec(c.net));
        EXPECT_EQ(entry->tax(), dec(c.tax));
        // Net and tax must always add up to the gross, whichever way the rounding falls.
        EXPECT_EQ(entry->net() + entry->tax(), entry->gross());
    }
}

// Gross prices across groups: each group's tax is taken out and rounded by itself, and the
// document sums the rounded groups.
TEST_F(MOEntryAmountsTest, GrossPrices_DocumentSumsTheRoundedGroups)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOItemGroup *reduced = itemGroupTaxedBy({ { 0, "7" } });
    MOEntry *entry = document();
    entry->setCalculatesWithTax(true);
    line(entry, MOLineItem::kItem, "3", "10", standard); // 30 holds 4.789… of tax
    line(entry, MOLineItem::kItem, "1", "10.70", reduced);
    line(entry, MOLineItem::kItem, "1", "2.5"); // no tax group: no tax inside
    // 30 / 1.19 is 25.2101, leaving 4.7899 of tax, which rounds to 4.79.
    EXPECT_EQ(entry->netForTaxGroup(standard->taxGroup()), dec("25.21"));
    EXPECT_EQ(entry->taxForTaxGroup(standard->taxGroup()), dec("4.79"));
    EXPECT_EQ(entry->netForTaxGroup(reduced->taxGroup()), dec("10"));
    EXPECT_EQ(entry->netForTaxGroup(nullptr), dec("2.5"));
    // Gross 30 + 10.70 + 2.5 = 43.2; net 25.21 + 10 + 2.5 = 37.71; tax 4.79 + 0.70 = 5.49.
    EXPECT_EQ(entry->gross(), dec("43.2"));
    EXPECT_EQ(entry->net(), dec("37.71"));
    EXPECT_EQ(entry->tax(), dec("5.49"));
}

// A 10 % document discount takes 10 off the 100 of items but leaves the 10 of additional cost
// alone, so net is 100 − 10 + 10 = 100 and tax 19 % of that.
TEST_F(MOEntryAmountsTest, DocumentDiscount_AppliesToItemsOnly)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "1", "100", standard);
    line(entry, MOLineItem::kAdditionalCost, "1", "10", standard);
    entry->setDiscountRate(dec("10"));
    EXPECT_EQ(entry->totalForTaxGroup(standard->taxGroup()), dec("100"));
    EXPECT_EQ(entry->discount(), dec("10"));
    EXPECT_EQ(entry->additionalCosts(), dec("10"));
    EXPECT_EQ(entry->net(), dec("100"));
    EXPECT_EQ(entry->tax(), dec("19"));
    EXPECT_EQ(entry->gross(), dec("119"));
    // Applying the rate to an arbitrary amount keeps full precision: 10 % of 33.33 is 3.333. With
    // a rate set, an empty amount gives an empty result; with no rate the result is zero.
    EXPECT_EQ(entry->discountForAmount(dec("33.33")), dec("3.333")) << "not rounded";
    EXPECT_FALSE(entry->discountForAmount(std::nullopt));
    entry->setDiscountRate(Decimal());
    EXPECT_EQ(entry->discountForAmount(std::nullopt), Decimal()) << "no rate, no discount";
}

// Cost counts the cost price per unit times quantity: 4 × 15 + 1 × 8 = 68. Margin is net 110 less
// that cost, 42. Total quantity counts item lines only, so the shipping line and the note's 7 are
// left out.
TEST_F(MOEntryAmountsTest, CostMarginQuantityAndRequestedCharge)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "4", "25", standard);
    item->setCostPrice(dec("15"));
    MOLineItem *shipping = line(entry, MOLineItem::kAdditionalCost, "1", "10", standard);
    shipping->setCostPrice(dec("8"));
    line(entry, MOLineItem::kNote, "7", "1");
    EXPECT_EQ(entry->cost(), dec("68"));
    EXPECT_EQ(entry->margin(), dec("42"));
    EXPECT_EQ(entry->totalQuantity(), dec("4"));
    // Gross is 110 × 1.19 = 130.9.
    EXPECT_EQ(entry->requestedCharge(), dec("130.9")) << "without a required payment, the gross";
    // A required payment of 33 % asks for that share of the gross, rounded by the document's
    // rounding unit: 43.197 becomes 43.20 in cents and 43.00 in steps of 0.5.
    entry->setRequiredPayment(dec("33"));
    EXPECT_EQ(entry->requestedCharge(), dec("43.2")) << "43.197 to the cent";
    entry->setRounding(dec("0.5"));
    EXPECT_EQ(entry->requestedCharge(), dec("43"));
}

// The first rounding unit is the document's own when set, otherwise the currency's; the second
// always comes from the currency and is empty without one.
TEST_F(MOEntryAmountsTest, Roundings_TheDocumentsOwnElseTheCurrencys)
{
    MOEntry *entry = document();
    EXPECT_EQ(entry->p1rounding(), dec("0.01"));
    EXPECT_EQ(entry->p2rounding(), dec("0.01"));
    entry->setRounding(dec("0.05"));
    EXPECT_EQ(entry->p1rounding(), dec("0.05"));
    EXPECT_EQ(entry->p2rounding(), dec("0.01"));
    entry->setCurrency(nullptr);
    EXPECT_FALSE(entry->p2rounding());
    EXPECT_EQ(entry->valueForKey(QStringLiteral("p1rounding")).value<Decimal>(), dec("0.05"));
}

// Every input of the cached amounts invalidates them: a change never leaves a stale total behind.
TEST_F(MOEntryAmountsTest, CachedAmounts_FollowEveryInput)
{
    auto *otherGroup = insert<MOClientGroup>();
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    // The standard tax group taxes the other client group at 7 % instead of 19 %.
    configure(standard->taxGroup()->taxRuleForClientGroup(otherGroup), { { 0, "7" } });
    MOItemGroup *reduced = itemGroupTaxedBy({ { 0, "10" } });
    auto *abroad = insert<MOClient>();
    abroad->setClientGroup(otherGroup);

    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "100.4", standard);
    MOTaxRule *rule = standard->taxGroup()->taxRuleForClientGroup(clientGroup);
    const std::function<void()> changes[] = {
        [&] { entry->setClient(abroad); },
        [&] { entry->setClient(client); },
        [&] { client->setClientGroup(otherGroup); },
        [&] { client->setClientGroup(clientGroup); },
        [&] { entry->setClientGroup(otherGroup); },
        [&] { entry->setClientGroup(nullptr); },
        [&] { rule->setTax1Rate(dec("20")); },
        [&] {
            rule->setTax2Mode(0);
            rule->setTax2Rate(dec("1"));
        },
        [&] { item->setItemGroup(reduced); },
        [&] { reduced->setTaxGroup(standard->taxGroup()); },
        [&] { currency->setRounding(dec("1")); },
        [&] { entry->setRounding(dec("0.5")); },
        [&] { item->setPrice(dec("50")); },
        [&] { entry->setCalculatesWithTax(true); },
        [&] { item->setType(MOLineItem::kNote); },
    };
    // Watches the keys a user interface would observe; every change must notify gross and tax at
    // least once more.
    KeyChangeCounter counter(entry, { QStringLiteral("gross"), QStringLiteral("tax"), QStringLiteral("net") });
    int step = 0;
    for (const auto &change : changes) {
        SCOPED_TRACE(step++);
        // Values are read before the change so the cached amounts are filled, then read again
        // afterwards to show the cache was rebuilt.
        const QString before = QStringLiteral("%1 %2 %3")
                                   .arg(entry->net().toString(), entry->tax().toString(), entry->gross().toString());
        const QHash<QString, int> counts = counter.counts;
        change();
        EXPECT_GT(counter.counts.value(QStringLiteral("gross")), counts.value(QStringLiteral("gross")));
        EXPECT_GT(counter.counts.value(QStringLiteral("tax")), counts.value(QStringLiteral("tax")));
        const QString after = QStringLiteral("%1 %2 %3")
                                  .arg(entry->net().toString(), entry->tax().toString(), entry->gross().toString());
        EXPECT_NE(before.toStdString(), after.toStdString());
    }
}

// 3 × 33.33 = 99.99, taxed 18.9981, which rounds to 19; after saving and reopening the reloaded
// entry must give the same gross and tax.
TEST_F(MOEntryAmountsTest, CachedAmounts_ComeBackTheSameAfterReopening)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "3", "33.33", standard);
    const Decimal gross = entry->gross();
    save();
    open();
    auto *reread = only<MOEntry>();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->gross(), gross);
    EXPECT_EQ(reread->tax(), dec("19"));
}

// A client group that has no rule for a tax group gets one made when a document of that group
// needs its tax. The new rule taxes nothing, and configuring it later must reach the entry's
// cached tax.
TEST_F(MOEntryAmountsTest, MissingTaxRule_IsMadeWhenADocumentNeedsIt)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    auto *synced = insert<MOClientGroup>(); // arrived without its rules
    MOEntry *entry = document();
    entry->setClientGroup(synced);
    line(entry, MOLineItem::kItem, "1", "100", standard);
    EXPECT_EQ(entry->tax(), Decimal()) << "the new rule taxes nothing until configured";
    MOTaxRule *made = entry->taxRuleForTaxGroup(standard->taxGroup());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->clientGroup(), synced);
    configure(made, { { 0, "21" } });
    EXPECT_EQ(entry->tax(), dec("21")) << "configuring the repaired rule reaches the document";
    EXPECT_EQ(entry->gross(), dec("121"));
}

// Raising the first line's order to 10 moves it behind the other two and must notify the ordered
// list exactly once.
TEST_F(MOEntryAmountsTest, OrderedLineItems_FollowOrder)
{
    MOEntry *entry = document();
    MOLineItem *a = line(entry, MOLineItem::kItem, "1", "1");
    MOLineItem *b = line(entry, MOLineItem::kNote, nullptr, nullptr);
    MOLineItem *c = line(entry, MOLineItem::kTitle, nullptr, nullptr);
    KeyChangeCounter counter(entry, { QStringLiteral("orderedLineItems") });
    a->setOrder(10);
    EXPECT_EQ(counter.count("orderedLineItems"), 1);
    EXPECT_EQ(entry->orderedLineItems(), (QList<MOLineItem *> { b, c, a }));
    // Lines can also be selected by one type or by several types.
    EXPECT_EQ(entry->lineItemsForType(MOLineItem::kNote), QList<MOLineItem *> { b });
    EXPECT_EQ(entry->lineItemsForTypes({ MOLineItem::kNote, MOLineItem::kTitle }).size(), 2);
}

// A draft without a client yet is taxed as the database's default client group is, not free of tax.
TEST_F(MOEntryAmountsTest, WithoutAClient_TheDefaultClientGroupTaxes)
{
    // With no client, the document's preferred client group falls back to the context's default
    // client group, whose 19 % rule then taxes the line.
    ASSERT_EQ(MOClientGroup::defaultClientGroupInManagedObjectContext(*context), clientGroup);
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOEntry *entry = document();
    entry->setClient(nullptr);
    line(entry, MOLineItem::kItem, "1", "100", standard);
    EXPECT_EQ(entry->preferredClientGroup(), clientGroup);
    EXPECT_EQ(entry->tax(), dec("19"));
    EXPECT_EQ(entry->gross(), dec("119"));
}
