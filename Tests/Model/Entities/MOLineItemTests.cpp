/*
 * Tests of document line items, built with the DocumentTest fixture's document() and line()
 * helpers, check how quantity, subtotal, total, cost, tax and position are derived from a line's
 * own inputs and from its document and currency. Other tests count the announcements that subtotal
 * lines and quantity texts send with KeyChangeCounter, and check which undo steps setters and
 * writes by key leave behind. Price rules are checked for the order in which they are tried and
 * for what applying one changes. The tests share the fixture's context, currency and undo manager,
 * so undo tests clear earlier actions and set the grouping mode before they count.
 */
#include "Model/DocumentFixture.h"
#include "Model/ScopedLocale.h"

#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Entities/SubtotalRefreshHold.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Undo/UndoManager.h"

using MOLineItemTest = DocumentTest;

TEST_F(MOLineItemTest, Amounts_FollowQuantitiesPriceDiscountAndRounding)
{
    // Each row gives its inputs as decimal text, with null meaning unset, and the expected
    // quantity, subtotal and total, which are compared as text so that an unset value can be told
    // apart from zero.
    struct Case
    {
        const char *name;
        const char *quantity1;
        const char *quantity2;
        bool usesSecondQuantity;
        const char *price;
        const char *discountRate;
        const char *documentRounding;
        const char *currencyRounding;
        const char *quantity;
        const char *subtotal;
        const char *total;
    } const cases[] = {
        { "two quantities multiply", "3", "8", true, "10", nullptr, nullptr, "0.01", "24", "240", "240" },
        { "the second only when used", "3", "8", false, "10", nullptr, nullptr, "0.01", "3", "30", "30" },
        { "a second quantity that is not set", "3", nullptr, true, "10", nullptr, nullptr, "0.01", "3", "30", "30" },
        { "no price: no quantity, nothing to sum", "5", nullptr, false, nullptr, nullptr, nullptr, "0.01", nullptr, "0",
          "0" },
        { "a zero price", "5", nullptr, false, "0", "10", nullptr, "0.01", "5", "0", "0" },
        { "a price without a quantity", nullptr, nullptr, false, "10", nullptr, nullptr, "0.01", nullptr, nullptr,
          nullptr },
        { "the document's rounding unit", "1", nullptr, false, "99.99", "10", "0.05", "0.01", "1", "99.99", "90" },
        { "no rounding unit at all", "1", nullptr, false, "99.99", "10", nullptr, nullptr, "1", "99.99", "89.991" },
        { "a document rounding of zero", "1", nullptr, false, "99.99", "10", "0", nullptr, "1", "99.99", "89.991" },
        { "else the currency's unit", "1", nullptr, false, "99.99", "10", nullptr, "0.01", "1", "99.99", "89.99" },
        { "halves away from zero", "1", nullptr, false, "-0.125", nullptr, "0.01", nullptr, "1", "-0.125", "-0.13" },
    };
    // Worked rows: 99.99 less 10% is 89.991, which the document's 0.05 unit rounds to 90 and the
    // currency's 0.01 unit rounds to 89.99. With no unit, or a document rounding of zero and no
    // currency unit, the total stays 89.991. The subtotal is never rounded, and -0.125 rounds to
    // -0.13, away from zero.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MOEntry *entry = document();
        // The currency is the fixture's and outlives each row, so both roundings are set again
        // every time rather than carried over from the previous row.
        entry->setRounding(optionalDec(c.documentRounding));
        currency->setRounding(optionalDec(c.currencyRounding));
        MOLineItem *item = line(entry, MOLineItem::kItem, c.quantity1, c.price);
        item->setQuantity2(optionalDec(c.quantity2));
        item->setUsesSecondQuantity(c.usesSecondQuantity);
        item->setDiscountRate(optionalDec(c.discountRate));
        // With the second quantity in use the quantity is the product (3 × 8 = 24). Without a
        // price it is unset, while subtotal and total are 0.
        EXPECT_EQ(optionalDecText(item->quantity()), optionalDecText(optionalDec(c.quantity)));
        EXPECT_EQ(optionalDecText(item->subtotal()), optionalDecText(optionalDec(c.subtotal)));
        EXPECT_EQ(optionalDecText(item->total()), optionalDecText(optionalDec(c.total)));
        // Reading the total by key must give the same value as the getter; an invalid QVariant is
        // mapped to nullopt so that an unset total compares as unset.
        EXPECT_EQ(optionalDecText(item->valueForKey(QStringLiteral("total")).isValid()
                           ? std::optional<Decimal>(item->valueForKey(QStringLiteral("total")).value<Decimal>())
                           : std::nullopt),
                  optionalDecText(optionalDec(c.total)));
    }
}

// Cost is the cost price times the quantity: 4 × 3 = 12.
TEST_F(MOLineItemTest, Cost_NeedsACostPriceAndAQuantity)
{
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "3", "10");
    // Without a cost price the cost is a zero Decimal rather than unset.
    EXPECT_EQ(item->cost(), Decimal()) << "no cost price";
    item->setCostPrice(dec("4"));
    EXPECT_EQ(item->cost(), dec("12"));
    item->setPrice(std::nullopt);
    // Removing the price unsets the quantity, and with it the cost, so the cost becomes unset
    // instead of zero.
    EXPECT_FALSE(item->cost()) << "without a price the line has no quantity";
    EXPECT_EQ(item->unit(), nullptr);
}

// The first subtotal adds only item lines, 1 × 10 + 2 × 10 = 30, leaving out the note and the 100
// of additional cost. The second subtotal starts after the first and sees only 5.
TEST_F(MOLineItemTest, SubtotalLines_SumTheItemsSinceThePreviousSubtotal)
{
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "1", "10");
    line(entry, MOLineItem::kNote, nullptr, nullptr);
    line(entry, MOLineItem::kItem, "2", "10");
    line(entry, MOLineItem::kAdditionalCost, "1", "100");
    MOLineItem *first = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    line(entry, MOLineItem::kItem, "1", "5");
    MOLineItem *second = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    EXPECT_EQ(first->sumOfPreviousTotals(), dec("30"));
    EXPECT_EQ(second->sumOfPreviousTotals(), dec("5"));
    EXPECT_EQ(second->valueForKey(QStringLiteral("sumOfPreviousTotals")).value<Decimal>(), dec("5"));
}

TEST_F(MOLineItemTest, PriceChange_RefreshesSubtotalsAndUndoesAsOneStep)
{
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "1", "10");
    MOLineItem *changed = line(entry, MOLineItem::kItem, "1", "20");
    MOLineItem *subtotal = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    UndoManager *undo = context->undoManager();
    // Grouping by event is turned off and the setup actions are cleared, so the explicit group
    // around setPrice is the only step that undo() reverts.
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    // The counter is attached after setup, so it counts only the announcements that the price
    // change and its undo cause.
    KeyChangeCounter counter(subtotal, { QStringLiteral("sumOfPreviousTotals") });

    undo->beginUndoGrouping();
    changed->setPrice(dec("25"));
    undo->endUndoGrouping();
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 1) << "shown subtotals are refreshed at once";
    // 10 + 25 = 35. The undo below brings back 20 and 30 and announces a second time, and redo
    // restores 35.
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("35"));

    undo->undo();
    EXPECT_EQ(changed->price(), dec("20"));
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("30"));
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 2);
    undo->redo();
    EXPECT_EQ(changed->price(), dec("25"));
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("35"));
}

TEST_F(MOLineItemTest, UndoableSetters_EachRefreshSubtotals)
{
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "10");
    MOLineItem *subtotal = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    KeyChangeCounter counter(subtotal, { QStringLiteral("sumOfPreviousTotals") });
    item->setQuantity1(dec("2"));
    item->setQuantity2(dec("3"));
    item->setUsesSecondQuantity(true);
    item->setDiscountRate(dec("50"));
    // 2 × 3 = 6 units at 10 make 60, and the 50% discount halves that to 30.
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("30"));
    item->setOrder(5);
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 4);
    // The new order puts the item after the subtotal line, so the subtotal has nothing left to
    // add.
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), Decimal()) << "the item moved below the subtotal";
}

// Many lines of a document changed at once (a posted document, price rules applied to every line) refresh
// its subtotal lines once, when the hold ends: each change walked all the document's lines, so n changes
// cost the square of n. The sums are right all along; nested holds refresh at the outermost end; a hold
// of another document, or one with nothing changed, announces nothing.
TEST_F(MOLineItemTest, ChangesUnderASubtotalRefreshHold_AnnounceTheSubtotalsOnceWhenItEnds)
{
    MOEntry *entry = document();
    MOLineItem *first = line(entry, MOLineItem::kItem, "1", "10");
    MOLineItem *second = line(entry, MOLineItem::kItem, "1", "20");
    MOLineItem *subtotal = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    MOEntry *other = document();
    MOLineItem *otherItem = line(other, MOLineItem::kItem, "1", "5");
    KeyChangeCounter counter(subtotal, { QStringLiteral("sumOfPreviousTotals") });
    {
        // Nested holds: the inner hold ending does not announce, because the outer hold on the
        // same document still lives.
        const SubtotalRefreshHold outer(entry);
        {
            const SubtotalRefreshHold inner(entry);
            first->setPrice(dec("11"));
            second->setQuantity1(dec("2"));
        }
        first->setQuantity1(dec("3"));
        EXPECT_EQ(counter.count("sumOfPreviousTotals"), 0) << "held while the outer hold lives";
        // 11 × 3 + 20 × 2 = 33 + 40 = 73: reading the sum is right even while its announcement is
        // held back.
        EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("73")) << "the sum itself is read fresh";
    }
    // Both holds have ended, and the three changes made under them give exactly one announcement.
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 1);
    {
        // A hold on another document, and a hold on this document with nothing changed under it,
        // add nothing to the count.
        const SubtotalRefreshHold unrelated(other);
        otherItem->setPrice(dec("6"));
        const SubtotalRefreshHold nothingChanged(entry);
    }
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 1);
    second->setPrice(dec("21"));
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 2) << "without a hold each change refreshes at once";
}

// A bulk writer (a sync, an import) sets values with undo registration off: the subtotals still follow,
// and the context reports the changes once at its next turn instead of twice for every value set.
TEST_F(MOLineItemTest, WithUndoRegistrationOff_SettersRefreshSubtotalsAndReportChangesAtTheNextTurn)
{
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "10");
    MOLineItem *subtotal = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    // Pending setup changes are flushed first, so the single report checked later holds only the
    // changes made with registration off.
    context->processPendingChanges();
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    KeyChangeCounter counter(subtotal, { QStringLiteral("sumOfPreviousTotals") });
    int reports = 0;
    QList<ManagedObject *> reported;
    // Every report is counted and its updated objects are collected, to show that three setter
    // calls end in one report.
    QObject::connect(context.get(), &ManagedObjectContext::objectsDidChange, context.get(),
                     [&](const ObjectsChange &change) {
                         ++reports;
                         reported += change.updated;
                     });

    undo->disableUndoRegistration();
    item->setPrice(dec("12"));
    item->setQuantity1(dec("3"));
    item->setOrder(0);
    undo->enableUndoRegistration();
    // Each of the three setters announces the subtotal at once; 12 × 3 = 36.
    EXPECT_EQ(counter.count("sumOfPreviousTotals"), 3);
    EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("36"));
    // No report has been sent yet, and no undo action was recorded while registration was off.
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(undo->canUndo());

    // The next turn of the context sends one report, and the changed line is listed among its
    // updated objects.
    context->processPendingChanges();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(reported.contains(item));
}

// Bindings and scripts write by key: the same undo step and subtotal refresh as the setters.
TEST_F(MOLineItemTest, WritesByKey_GoThroughTheUndoableSetters)
{
    struct Case
    {
        const char *key;
        QVariant value;
        const char *subtotalAfter;
    };
    // Expected sums for a line of 1 at 10: price 25 gives 25, quantity1 3 gives 30, a 50% discount
    // gives 5, quantity2 4 gives 1 × 4 × 10 = 40, and order 9 moves the line below the subtotal,
    // giving 0.
    const Case cases[] = {
        { "price", QVariant::fromValue(dec("25")), "25" },
        { "quantity1", QVariant::fromValue(dec("3")), "30" },
        { "discountRate", QVariant::fromValue(dec("50")), "5" },
        { "quantity2", QVariant::fromValue(dec("4")), "40" }, // the line uses its second quantity
        { "order", qint64(9), "0" }, // moved below the subtotal line
    };
    UndoManager *undo = context->undoManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Grouping by event is on while the line is built and turned off, with earlier actions
        // cleared, before the write, so the explicit group is the only undo step.
        undo->setGroupsByEvent(true);
        MOEntry *entry = document();
        MOLineItem *item = line(entry, MOLineItem::kItem, "1", "10");
        item->setUsesSecondQuantity(QLatin1String(c.key) == QLatin1String("quantity2"));
        MOLineItem *subtotal = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
        const QString key = QString::fromLatin1(c.key);
        // The value before the write is kept so that the undo can be checked to restore it
        // exactly.
        const QVariant before = item->valueForKey(key);
        undo->setGroupsByEvent(false);
        undo->removeAllActions();
        KeyChangeCounter counter(subtotal, { QStringLiteral("sumOfPreviousTotals") });

        undo->beginUndoGrouping();
        item->setValueForKey(c.value, key);
        undo->endUndoGrouping();
        EXPECT_EQ(counter.count("sumOfPreviousTotals"), 1) << "shown subtotals are refreshed at once";
        EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec(c.subtotalAfter));

        undo->undo();
        EXPECT_EQ(item->valueForKey(key), before);
        // Each row starts from a line of 1 at 10, so every undo must bring the subtotal back to
        // 10.
        EXPECT_EQ(subtotal->sumOfPreviousTotals(), dec("10"));
        EXPECT_FALSE(undo->canUndo()) << "one step";
    }
}

TEST_F(MOLineItemTest, QuantityTexts_AreWrittenByTheUnits)
{
    ScopedLocale locale;
    // Inserts a unit, applies a formatter preset to it, then sets its plural, in that order, so
    // the plural is set last and stays as given.
    auto unit = [this](const char *singular, const char *plural, int preset) {
        MOUnit *made = MOUnit::insertUnitWithDisplayString(QString::fromLatin1(singular), *context);
        MOUnit::assignValuesForFormatterId(preset, *made);
        made->setPlural(QString::fromLatin1(plural));
        return made;
    };
    MOUnit *pieces = unit("pc", "pcs", 5);
    MOUnit *days = unit("day", "days", 5);
    MOUnit *hours = unit("h", "h", 2);
    MOUnit *combined = unit("x", "x", 5);
    combined->setFormatsCombined(true);
    MOUnit *dayHours = unit("day-hour", "day-hours", 5);

    struct Case
    {
        const char *name;
        const char *quantity1;
        const char *quantity2; // null: one quantity
        const char *price;
        MOUnit *unit1;
        MOUnit *unit2;
        MOUnit *unit3;
        const char *formattedQuantity;
        const char *formattedQuantity1;
        const char *unitString;
    };
    // All rows add new lines to one document, which is created once below.
    const Case cases[] = {
        { "a unit's format", "3", nullptr, "10", pieces, nullptr, nullptr, "3 pcs", "3 pcs", "pcs" },
        { "singular for one", "1", nullptr, "10", pieces, nullptr, nullptr, "1 pc", "1 pc", "pc" },
        { "no unit: the shared formatter", "2.5", nullptr, "10", nullptr, nullptr, nullptr, "2.5", "2.5", "" },
        { "no quantity", nullptr, nullptr, "10", pieces, nullptr, nullptr, "", "", "pc" },
        { "no price: the unit's singular", "3", nullptr, nullptr, pieces, nullptr, nullptr, "3 pcs", "3 pcs", "pc" },
        { "combined: both quantities", "3", "1.5", "10", days, hours, combined, "3 days x 1:30", "3 days", "x" },
        { "else their product", "3", "1.5", "10", days, hours, dayHours, "4.5 day-hours", "3 days", "day-hours" },
        { "the product also without a price", "3", "1.5", nullptr, days, hours, dayHours, "4.5 day-hours", "3 days",
          "day-hour" },
    };
    MOEntry *entry = document();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MOLineItem *item = line(entry, MOLineItem::kItem, c.quantity1, c.price);
        item->setUnit1(c.unit1);
        item->setUnit2(c.unit2);
        item->setUnit3(c.unit3);
        // Only rows with a second quantity use it, and its text, written by the hours unit, is
        // checked too.
        if (c.quantity2) {
            item->setUsesSecondQuantity(true);
            item->setQuantity2(dec(c.quantity2));
            EXPECT_EQ(item->formattedQuantity2(), QStringLiteral("1:30"));
        }
        // A combined third unit joins both quantity texts with its own string ("3 days x 1:30");
        // otherwise the product 3 × 1.5 = 4.5 is shown with the third unit's plural.
        EXPECT_EQ(item->formattedQuantity(), QString::fromLatin1(c.formattedQuantity));
        EXPECT_EQ(item->formattedQuantity1(), QString::fromLatin1(c.formattedQuantity1));
        EXPECT_EQ(item->unitString(), QString::fromLatin1(c.unitString));
    }

    // Observers of the text hear a change of the unit's format.
    MOLineItem *item = line(entry, MOLineItem::kItem, "2", "10");
    item->setUnit1(pieces);
    KeyChangeCounter counter(item, { QStringLiteral("formattedQuantity"), QStringLiteral("formattedQuantity1") });
    // Giving the unit a different preset changes the line's texts; observers of both keys must
    // hear about it, and more than one announcement is allowed.
    MOUnit::assignValuesForFormatterId(7, *pieces);
    EXPECT_GE(counter.count("formattedQuantity"), 1);
    EXPECT_GE(counter.count("formattedQuantity1"), 1);
    // The text read by key follows the unit's new format.
    EXPECT_EQ(item->valueForKey(QStringLiteral("formattedQuantity")), QStringLiteral("pc 2"));
}

TEST_F(MOLineItemTest, Positions_CountItemLinesOnly)
{
    MOEntry *entry = document();
    MOLineItem *first = line(entry, MOLineItem::kItem, "1", "1");
    MOLineItem *note = line(entry, MOLineItem::kNote, nullptr, nullptr);
    MOLineItem *second = line(entry, MOLineItem::kItem, "1", "1");
    MOLineItem *subtotal = line(entry, MOLineItem::kSubtotal, nullptr, nullptr);
    MOLineItem *third = line(entry, MOLineItem::kItem, "1", "1");
    // Only item lines are numbered, 1 to 3, in order, skipping the note and the subtotal between
    // them.
    EXPECT_EQ(first->position(), 1);
    EXPECT_FALSE(note->position());
    EXPECT_FALSE(note->valueForKey(QStringLiteral("position")).isValid());
    EXPECT_EQ(second->position(), 2);
    EXPECT_FALSE(subtotal->position());
    EXPECT_EQ(third->valueForKey(QStringLiteral("position")).toInt(), 3);
}

TEST_F(MOLineItemTest, SortedByOrder_OrdersByOrderKeepingTiesAsGiven)
{
    MOEntry *entry = document();
    QList<MOLineItem *> lines;
    for (int order : { 2, 0, 1, 0, -3 }) {
        lines.append(line(entry, MOLineItem::kItem, "1", "1"));
        lines.back()->setOrder(order);
    }
    // Orders 2, 0, 1, 0 and -3 sort to -3, 0, 0, 1, 2, and the two lines with order 0 keep the
    // order in which they were given.
    const QList<MOLineItem *> sorted = MOLineItem::sortedByOrder(lines);
    EXPECT_EQ(sorted, (QList<MOLineItem *> { lines[4], lines[1], lines[3], lines[2], lines[0] }));
    EXPECT_TRUE(MOLineItem::sortedByOrder({}).isEmpty());
}

// Positions are counted for all lines at once and kept: every change that moves them must be seen.
TEST_F(MOLineItemTest, Positions_FollowReorderingRetypingAddingAndRemovingLines)
{
    MOEntry *entry = document();
    MOLineItem *first = line(entry, MOLineItem::kItem, "1", "1");
    MOLineItem *note = line(entry, MOLineItem::kNote, nullptr, nullptr);
    MOLineItem *second = line(entry, MOLineItem::kItem, "1", "1");
    const auto positions = [&] {
        QList<std::optional<int>> list;
        for (const MOLineItem *one : { first, note, second })
            list.append(one->position());
        return list;
    };
    using Positions = QList<std::optional<int>>;
    EXPECT_EQ(positions(), (Positions { 1, std::nullopt, 2 }));
    // Order -1 puts the second line before the first, and the two swap their positions.
    second->setOrder(-1);
    EXPECT_EQ(positions(), (Positions { 2, std::nullopt, 1 }));
    note->setType(MOLineItem::kItem);
    EXPECT_EQ(positions(), (Positions { 2, 3, 1 }));
    // Sharing an order means sharing a position: both lines are 2, and the line with order -1
    // stays 1.
    note->setOrder(first->order());
    EXPECT_EQ(positions(), (Positions { 2, 2, 1 })) << "equal orders share a position";
    MOLineItem *earliest = line(entry, MOLineItem::kItem, "1", "1");
    // Order -5 makes the new line the first one, and every other position moves up by one.
    earliest->setOrder(-5);
    EXPECT_EQ(positions(), (Positions { 3, 3, 2 }));
    EXPECT_EQ(earliest->position(), 1);
    // Removing the line moves the others back down, and the removed line has no position.
    entry->removeFromLineItems(earliest);
    EXPECT_EQ(positions(), (Positions { 2, 2, 1 }));
    EXPECT_FALSE(earliest->position());
}

TEST_F(MOLineItemTest, Tax_IsTheDocumentsTaxOnTheLineAfterItsDiscountShare)
{
    MOItemGroup *standard = itemGroupTaxedBy({ { 0, "19" } });
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "100", standard);
    MOLineItem *shipping = line(entry, MOLineItem::kAdditionalCost, "1", "10", standard);
    MOLineItem *note = line(entry, MOLineItem::kNote, "1", "10", standard);
    EXPECT_EQ(item->tax(), dec("19"));
    // 19% of 100 is 19 and 19% of 10 is 1.9, while the note line has no tax at all.
    EXPECT_EQ(shipping->tax(), dec("1.9"));
    EXPECT_EQ(note->tax(), Decimal());

    entry->setDiscountRate(dec("10"));
    // The 10% document discount falls on the item line alone: 10 of its 100, leaving tax on 90,
    // which is 17.1.
    EXPECT_EQ(item->entryDiscount(), dec("10"));
    EXPECT_EQ(shipping->entryDiscount(), Decimal()) << "the document discount is on items only";
    EXPECT_EQ(item->tax(), dec("17.1"));
    EXPECT_EQ(shipping->tax(), dec("1.9"));

    entry->setCalculatesWithTax(true);
    // With tax included in the price, 90 × 19 / 119 ≈ 14.369, which rounds to 14.37.
    EXPECT_EQ(item->tax(), dec("14.37")) << "90 gross holds 14.37 of tax";

    auto *loose = insert<MOLineItem>();
    loose->setType(MOLineItem::kItem);
    loose->setQuantity1(dec("1"));
    loose->setPrice(dec("10"));
    // A line inserted without a document has an unset tax and a zero document discount.
    EXPECT_FALSE(loose->tax()) << "a line without a document has no tax";
    EXPECT_EQ(loose->entryDiscount(), Decimal());
}

TEST_F(MOLineItemTest, LineTypes_AreTheSixExactNames)
{
    // Exactly these six names are valid; case, trailing spaces, plurals, the empty string and a
    // wildcard are all rejected.
    for (const char *type : { "Item", "Note", "Title", "Subtotal", "Pagebreak", "AdditionalCost" })
        EXPECT_TRUE(MOLineItem::isValidLineItemType(QString::fromLatin1(type))) << type;
    for (const char *type : { "item", "Item ", "", "Items", "*" })
        EXPECT_FALSE(MOLineItem::isValidLineItemType(QString::fromLatin1(type))) << type;
}

TEST_F(MOLineItemTest, Total_ChangesWhenTheDocumentsRoundingChanges)
{
    currency->setRounding(std::nullopt);
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "99.99");
    item->setDiscountRate(dec("10"));
    KeyChangeCounter counter(item, { QStringLiteral("total") });
    // 99.99 less 10% is 89.991; the 0.05 unit rounds it to 90 and the total is announced once.
    entry->setRounding(dec("0.05"));
    EXPECT_EQ(counter.count("total"), 1);
    EXPECT_EQ(item->total(), dec("90"));
    // Changing the currency's rounding announces the total again, even while the document's own
    // rounding is set.
    currency->setRounding(dec("1"));
    EXPECT_EQ(counter.count("total"), 2) << "the currency's rounding is an input too";
}

TEST_F(MOLineItemTest, NumberFormatter_ShowsTheDigitsOfTheDocumentsRounding)
{
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "1");
    // The fraction digits follow the rounding unit: 0.05 shows two, and 1 shows none.
    EXPECT_EQ(item->numberFormatter()->maximumFractionDigits(), 2) << "the currency's";
    entry->setRounding(dec("0.05"));
    EXPECT_EQ(item->numberFormatter()->minimumFractionDigits(), 2);
    entry->setRounding(dec("1"));
    EXPECT_EQ(item->numberFormatter()->maximumFractionDigits(), 0);
}

TEST_F(MOLineItemTest, PriceRules_TheFirstMatchingRuleInOrderApplies)
{
    auto *article = insert<MOItem>();
    // Inserts a rule with an order, an action type and an amount, stores a parsed predicate only
    // when a condition is given, and attaches the rule to the article.
    auto rule = [&](int order, const char *condition, int actionType, const char *amount) {
        auto *priceRule = insert<MOPriceRule>();
        priceRule->setOrder(order);
        priceRule->setActionType(actionType);
        priceRule->setAmount(dec(amount));
        if (condition)
            priceRule->setPredicate(Predicate::parse(QString::fromLatin1(condition))->archivedData());
        article->addToPriceRules(priceRule);
        return priceRule;
    };
    MOPriceRule *bulk = rule(2, "quantity1 >= 10", 0, "7");
    MOPriceRule *some = rule(1, "quantity1 >= 5", 0, "8");
    // The damaged rule comes first in order but has a predicate that is not an archive; the
    // expectations below show it is passed over.
    MOPriceRule *damaged = rule(0, nullptr, 0, "1");
    damaged->setPredicate(QByteArray("not an archive"));
    MOPriceRule *discount = rule(3, "quantity1 >= 1", 1, "3");

    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "12", "10");
    EXPECT_EQ(item->conformingPriceRule(), nullptr) << "a line without an item has no rule";
    item->setItem(article);
    // At quantity 12 both the rule for 5 or more and the rule for 10 or more match, and the one
    // with the lower order, 1, wins.
    EXPECT_EQ(item->conformingPriceRule(), some) << "rules are tried in their order";
    item->setQuantity1(dec("3"));
    // At quantity 3 only the rule for 1 or more, with order 3, matches.
    EXPECT_EQ(item->conformingPriceRule(), discount);
    item->applyPriceRule(discount);
    // A rule with action type 1 leaves the price at 10, type 0 sets it to 7, and a null rule
    // changes nothing.
    EXPECT_EQ(item->price(), dec("10")) << "only action type 0 sets the price";
    item->applyPriceRule(bulk);
    EXPECT_EQ(item->price(), dec("7"));
    item->applyPriceRule(nullptr);
    EXPECT_EQ(item->price(), dec("7"));
    item->setItem(nullptr);
    EXPECT_EQ(item->conformingPriceRule(), nullptr);
}
