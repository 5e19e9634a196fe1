#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Undo/UndoManager.h"

#include <memory>
#include <vector>

namespace {

class INEntryLineItemControllerTest : public OperationsTest
{
protected:
    // A document with one line per letter, titled by it: "C" is an additional cost, "N" a note, anything
    // else an item.
    MOEntry *documentWithLines(const char *letters)
    {
        MOEntry *entry = document();
        for (const char *letter = letters; *letter; ++letter)
            titled(entry, *letter);
        return entry;
    }

    MOLineItem *titled(MOEntry *entry, char letter)
    {
        const QString type = letter == 'C' ? MOLineItem::kAdditionalCost
            : letter == 'N'                ? MOLineItem::kNote
                                           : MOLineItem::kItem;
        MOLineItem *added = line(entry, type, "1", "10");
        added->setTitle(QString(QLatin1Char(letter)));
        return added;
    }

    MOLineItem *unattached(char letter)
    {
        MOEntry *scratch = document();
        MOLineItem *lineItem = titled(scratch, letter);
        scratch->removeFromLineItems(lineItem);
        return lineItem;
    }

    // The titles in order; also checks that the orders run 0, 1, 2, … without gaps.
    static QString titlesInOrder(const MOEntry *entry)
    {
        QString titles;
        const QList<MOLineItem *> lines = entry->orderedLineItems();
        for (qsizetype position = 0; position < lines.size(); ++position) {
            EXPECT_EQ(lines.at(position)->order(), position) << "orders are dense from 0";
            titles += lines.at(position)->title();
        }
        return titles;
    }
};

// Lines never go below the additional costs, which stay at the end; a first additional cost at the top
// does not hold insertions back, and an index past the end appends.
TEST_F(INEntryLineItemControllerTest, Insert_KeepsAdditionalCostsAtTheEnd)
{
    struct Case
    {
        const char *lines;
        char inserted; // "X": an item
        qsizetype index;
        const char *expected;
    };
    const Case cases[] = {
        { "ABC", 'N', 3, "ABNC" }, { "ABC", 'N', 1, "ANBC" },   { "ABC", 'N', 2, "ABNC" },
        { "ABC", 'X', 0, "XABC" }, { "ABCC", 'X', 9, "ABXCC" }, { "ABDEF", 'C', 0, "ABDEFC" },
        { "ACB", 'C', 1, "ACBC" }, { "CC", 'N', 1, "CNC" },     { "CC", 'N', 2, "CCN" },
        { "AB", 'N', 7, "ABN" },   { "", 'N', 4, "N" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " + " + c.inserted + " at " + std::to_string(c.index));
        MOEntry *entry = documentWithLines(c.lines);
        MOLineItem *lineItem = unattached(c.inserted);
        INEntryLineItemController(*context).insertLineItem(lineItem, c.index, entry);
        EXPECT_EQ(lineItem->entry(), entry);
        EXPECT_EQ(titlesInOrder(entry), QString::fromLatin1(c.expected));
    }
}

TEST_F(INEntryLineItemControllerTest, Insert_SeveralLinesKeepTheirGivenOrder)
{
    MOEntry *entry = documentWithLines("ABC");
    INEntryLineItemController controller(*context);

    controller.insertLineItems({ unattached('X'), unattached('Y'), unattached('Z') }, 0, entry);
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("XYZABC"));

    QList<MOLineItem *> sources;
    for (MOLineItem *lineItem : documentWithLines("PQ")->orderedLineItems())
        sources.append(lineItem);
    const QList<MOLineItem *> copies = controller.insertNewLineItemsUsingLineItems(sources, 4, entry);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_NE(copies.first(), sources.first());
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("XYZAPQBC"));
    EXPECT_EQ(sources.first()->entry()->lineItems().size(), 2) << "the copied lines stay where they were";

    controller.appendLineItem(unattached('N'), entry);
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("XYZAPQBNC"));
    save();
}

// `to` counts positions before the move: a line dropped further down lands just above the line that was
// at `to`, and positions past the end are clamped.
TEST_F(INEntryLineItemControllerTest, Move_LandsAboveTheTargetLine)
{
    struct Case
    {
        qsizetype from;
        qsizetype to;
        const char *expected;
    };
    const Case cases[] = {
        { 0, 1, "BACD" }, { 0, 2, "BACD" }, { 0, 3, "BCAD" }, { 0, 4, "BCDA" }, { 0, 9, "BCDA" },
        { 3, 0, "DABC" }, { 2, 1, "ACBD" }, { 2, 2, "ABCD" }, { 9, 0, "DABC" }, { 1, 9, "ACDB" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        MOEntry *entry = documentWithLines("ABCD");
        INEntryLineItemController(*context).moveLineItemAtIndex(c.from, c.to, entry);
        EXPECT_EQ(titlesInOrder(entry), QString::fromLatin1(c.expected));
    }
    MOEntry *empty = document();
    EXPECT_NO_THROW(INEntryLineItemController(*context).moveLineItemAtIndex(0, 1, empty));
}

// Lines taken out with nothing to bring them back (no undo manager, or undo registration switched off as
// for imports) are deleted when the store is saved, unless they were put into a document again by then.
TEST_F(INEntryLineItemControllerTest, Remove_DeletesTheLinesNobodyCanBringBackAtSave)
{
    for (bool withUndoManager : { false, true }) {
        SCOPED_TRACE(withUndoManager ? "undo registration disabled" : "no undo manager");
        UndoManager undo;
        context->setUndoManager(withUndoManager ? &undo : nullptr);
        undo.disableUndoRegistration();
        const qsizetype linesBefore = countOf("LineItem");
        MOEntry *entry = documentWithLines("ABCDE");
        MOEntry *other = documentWithLines("");
        save();
        INEntryLineItemController controller(*context);

        const QList<MOLineItem *> removed = controller.removeLineItemsAtIndexSet({ 3, 1, 4 }, entry);
        ASSERT_EQ(removed.size(), 3);
        EXPECT_EQ(removed.at(0)->title(), QStringLiteral("B"));
        EXPECT_EQ(removed.at(2)->title(), QStringLiteral("E"));
        for (const MOLineItem *lineItem : removed)
            EXPECT_EQ(lineItem->entry(), nullptr);
        EXPECT_EQ(titlesInOrder(entry), QStringLiteral("AC"));
        controller.appendLineItem(removed.at(1), other);
        save();
        EXPECT_EQ(titlesInOrder(other), QStringLiteral("D"));
        EXPECT_EQ(countOf("LineItem"), linesBefore + 3) << "B and E are gone from the store";
        context->setUndoManager(nullptr);
    }
}

// With undo recorded the removed lines must survive a save: undoing the removal brings them back.
TEST_F(INEntryLineItemControllerTest, Remove_KeepsTheLinesThatUndoCanBringBack)
{
    MOEntry *entry = documentWithLines("ABC");
    save();
    UndoManager undo;
    undo.setGroupsByEvent(false);
    context->setUndoManager(&undo);

    undo.beginUndoGrouping();
    INEntryLineItemController(*context).removeLineItemsAtIndexSet({ 1 }, entry);
    undo.endUndoGrouping();
    save();
    EXPECT_EQ(countOf("LineItem"), 3);

    undo.undo();
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("ABC"));
    save();
    context->setUndoManager(nullptr);
}

TEST_F(INEntryLineItemControllerTest, DefaultLine_AnItemStartsInTheDefaultGroupAndUnit)
{
    MOItemGroup *group = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
    MOUnit *unit = MOUnit::insertUnitWithDisplayString(QStringLiteral("h"), *context);
    unit->setIsDefault(true);
    MOEntry *entry = documentWithLines("AC");
    INEntryLineItemController controller(*context);

    MOLineItem *itemLine = controller.insertDefaultLineItemWithType(MOLineItem::kItem, 5, entry);
    EXPECT_EQ(itemLine->type(), MOLineItem::kItem);
    EXPECT_EQ(itemLine->itemGroup(), group);
    EXPECT_EQ(itemLine->unit1(), unit);
    EXPECT_EQ(itemLine->order(), 1) << "above the additional cost";

    MOLineItem *note = controller.insertDefaultLineItemWithType(MOLineItem::kNote, 0, entry);
    EXPECT_EQ(note->itemGroup(), nullptr);
    EXPECT_EQ(note->unit1(), nullptr);
    EXPECT_EQ(note->order(), 0);
}

// An item priced in dollars (two to the reference currency) goes into documents of various rates; one
// without a stored rate counts as rate 1, so the price is still converted. A gross document takes the
// item's gross price for its client group.
TEST_F(INEntryLineItemControllerTest, LinesFromItems_ArePricedInTheDocumentsCurrency)
{
    auto *dollar = insert<MOCurrency>();
    dollar->setCode(QStringLiteral("USD"));
    dollar->setExchange(dec("2"));
    MOItem *item = catalogueItem("100", "60", dollar);
    item->setItemGroup(itemGroupTaxedBy({ { 0, "25" } }));
    MOItem *local = catalogueItem("8", "4");
    struct Case
    {
        const char *rate; // null: none stored
        bool gross;
        const char *price;
        const char *costPrice;
    };
    const Case cases[] = {
        { nullptr, false, "50", "30" }, { "0", false, "50", "30" },      { "2", false, "100", "60" },
        { "3", false, "150", "90" },    { nullptr, true, "62.5", "30" }, { "3", true, "187.5", "90" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rate ? c.rate : "(none)") + (c.gross ? " gross" : " net"));
        MOEntry *entry = documentWithLines("AC");
        entry->setCurrencyRate(c.rate ? std::optional<Decimal>(dec(c.rate)) : std::nullopt);
        entry->setCalculatesWithTax(c.gross);

        const QList<MOLineItem *> lines
            = INEntryLineItemController(*context).insertNewLineItemsWithItems({ item, local }, 1, entry);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines.at(0)->price(), dec(c.price));
        EXPECT_EQ(lines.at(0)->costPrice(), dec(c.costPrice));
        EXPECT_EQ(lines.at(0)->order(), 1);
        EXPECT_EQ(lines.at(1)->order(), 2);
        EXPECT_EQ(lines.at(0)->quantity1(), dec("1"));
        if (!c.rate || QByteArray(c.rate) == "0") {
            EXPECT_EQ(lines.at(1)->price(), dec("8")) << "an item of the reference currency keeps its price";
        }
        EXPECT_EQ(entry->orderedLineItems().last()->type(), MOLineItem::kAdditionalCost);
    }
}

// The item's gross is exact: 33.33 at 19 % is 39.6627, and three pieces are 118.9881, 118.99 once the
// document rounds; a gross rounded first (39.66) would make 118.98.
TEST_F(INEntryLineItemControllerTest, GrossDocument_TakesTheItemsExactGrossSoTheTotalRoundsOnce)
{
    MOItem *item = catalogueItem("33.33");
    item->setItemGroup(itemGroupTaxedBy({ { 0, "19" } }));
    MOEntry *entry = document();
    entry->setCalculatesWithTax(true);
    const QList<MOLineItem *> lines
        = INEntryLineItemController(*context).insertNewLineItemsWithItems({ item }, 0, entry);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->price(), dec("39.6627"));
    lines[0]->setQuantity1(dec("3"));
    EXPECT_EQ(entry->gross(), dec("118.99"));
}

} // namespace

// Inserting at the top renumbers every line below as one change: one undo step brings all orders back,
// and each subtotal line hears of it once, not once per renumbered line.
TEST_F(INEntryLineItemControllerTest, InsertAtTop_RenumbersTheLinesBelowAsOneChange)
{
    MOEntry *entry = documentWithLines("ABDC");
    MOLineItem *subtotal = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kSubtotal, 2,
                                                                                            entry);
    subtotal->setTitle(QStringLiteral("S"));
    ASSERT_EQ(titlesInOrder(entry), QStringLiteral("ABSDC"));
    UndoManager undo;
    undo.setGroupsByEvent(false);
    context->setUndoManager(&undo);
    KeyChangeCounter changes(subtotal, { QStringLiteral("sumOfPreviousTotals"), QStringLiteral("order") });

    undo.beginUndoGrouping();
    MOLineItem *top = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kNote, 0, entry);
    top->setTitle(QStringLiteral("T"));
    undo.endUndoGrouping();
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("TABSDC"));
    EXPECT_EQ(changes.count("order"), 1);
    EXPECT_LE(changes.count("sumOfPreviousTotals"), 2) << "the renumbering and the new line's own order";

    undo.undo();
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("ABSDC"));
    undo.redo();
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("TABSDC"));
    context->setUndoManager(nullptr);
}

// Lines inserted together are placed as one line would be (additional costs among them to the end, the
// others together) and renumber the lines below once for all of them: inserting them one by one
// renumbered the document once per line, which made a long paste or a posted document quadratic.
TEST_F(INEntryLineItemControllerTest, InsertSeveral_PlacesThemTogetherAndRenumbersTheLinesBelowOnce)
{
    struct Case
    {
        const char *lines;
        const char *inserted; // "C": an additional cost, "N": a note, any other letter an item
        qsizetype index;
        const char *expected;
    };
    const Case cases[] = {
        { "ABDC", "XYZ", 0, "XYZABDC" },  { "ABDC", "XYZ", 2, "ABXYZDC" },  { "ABDC", "XCY", 1, "AXYBDCC" },
        { "ABDC", "XY", 9, "ABDXYC" },    { "CC", "NX", 1, "CNXC" },        { "", "XCY", 0, "XYC" },
        { "AB", "CC", 0, "ABCC" },        { "ABD", "XYZ", 7, "ABDXYZ" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " + " + c.inserted + " at " + std::to_string(c.index));
        MOEntry *entry = documentWithLines(c.lines);
        QList<MOLineItem *> inserted;
        for (const char *letter = c.inserted; *letter; ++letter)
            inserted.append(unattached(*letter));
        const QList<MOLineItem *> before = entry->orderedLineItems();
        std::vector<std::unique_ptr<KeyChangeCounter>> renumbered;
        for (MOLineItem *line : before)
            renumbered.push_back(std::make_unique<KeyChangeCounter>(line, QStringList { QStringLiteral("order") }));
        INEntryLineItemController(*context).insertLineItems(inserted, c.index, entry);
        EXPECT_EQ(titlesInOrder(entry), QString::fromLatin1(c.expected));
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_LE(renumbered[std::size_t(i)]->count("order"), 1) << "line " << i << " renumbered once at most";
        for (MOLineItem *line : inserted)
            EXPECT_EQ(line->entry(), entry);
    }
}

// Removing many lines marks them in one pass; the rest close up in their order.
TEST_F(INEntryLineItemControllerTest, RemoveSeveral_TheRestCloseUpInTheirOrder)
{
    MOEntry *entry = documentWithLines("ABDEFGC");
    const QList<MOLineItem *> removed
        = INEntryLineItemController(*context).removeLineItemsAtIndexSet({ 5, 0, 3, 0 }, entry);
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(titlesInOrder(entry), QStringLiteral("BDFC"));
}
