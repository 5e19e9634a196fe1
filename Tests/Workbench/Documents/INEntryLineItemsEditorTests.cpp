/*
 * Tests INEntryLineItemsEditor, which edits the lines of one document. It covers inserting each
 * line type, choosing the rows a command acts on, and checking and performing drops. It also
 * covers matching catalogue items, replacing a typed line with one, saving lines as a template,
 * moving, duplicating and removing lines, refusal on a locked document, and row heights. Documents
 * come from documentWithLines with one letter per line, and titles() reads them back the same way.
 * A C line counts among the additional costs, which the editor keeps below every other line. Each
 * change is checked to undo as one step.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOTemplate.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INEntryLock.h"

namespace {

class INEntryLineItemsEditorTest : public DocumentsTest
{
protected:
    INEntryLineItemsEditor editorFor(MOEntry *entry)
    {
        INEntryLineItemsEditor editor(*context);
        editor.setEntry(entry);
        return editor;
    }
};

// Every type inserted after every row (and appended without a row): additional costs always end up last,
// other lines never below the first additional cost.
TEST_F(INEntryLineItemsEditorTest, InsertEachTypeAtEachPosition_AdditionalCostsStayLast)
{
    // tag picks a line type through lineItemTypeForSenderTag, and rows are the selected rows.
    // expected holds the titles afterwards, with the new line shown as a lowercase letter.
    struct Case
    {
        int tag;
        QList<qsizetype> rows;
        const char *expected;
    };
    // Tag 0 with nothing selected goes in just above C, and after row 0 it gives AiBC. After row
    // 2, which is C itself, the new line still lands above C. With rows 0 and 1 selected, it
    // follows the last selected row. Tag 5 always lands after C.
    const Case cases[] = {
        { 0, {}, "ABiC" },    { 0, { 0 }, "AiBC" }, { 0, { 1 }, "ABiC" },    { 0, { 2 }, "ABiC" },
        { 1, { 0 }, "AtBC" }, { 2, {}, "ABnC" },    { 3, { 1 }, "ABsC" },    { 4, { 0 }, "ApBC" },
        { 5, {}, "ABCa" },    { 5, { 0 }, "ABCa" }, { 0, { 0, 1 }, "ABiC" },
    };
    for (const Case &c : cases) {
        MOEntry *entry = documentWithLines("ABC");
        INEntryLineItemsEditor editor = editorFor(entry);
        const QString type = INEntryLineItemsEditor::lineItemTypeForSenderTag(c.tag);
        ASSERT_NE(editor.insertLineItemOfType(type, c.rows), nullptr);
        EXPECT_EQ(titles(entry), QString::fromLatin1(c.expected)) << "tag " << c.tag;
        undo.undo();
        EXPECT_EQ(titles(entry), QStringLiteral("ABC")) << "one undo step takes the line out again";
    }
}

TEST_F(INEntryLineItemsEditorTest, ApplicableRows_AClickOutsideASingleSelectionActsOnTheClickedRow)
{
    // The selected rows, the clicked row (-1 for no click), and the rows the command must act on.
    struct Case
    {
        QList<qsizetype> selected;
        qsizetype clicked;
        QList<qsizetype> expected;
    };
    // One selected row plus a click on another row acts on the clicked row. Two selected rows win
    // over the click and come back sorted. Without a click the selection is used, and with nothing
    // selected the clicked row is used.
    const Case cases[] = {
        { {}, -1, {} }, { { 1 }, 4, { 4 } }, { { 2, 1 }, 4, { 1, 2 } }, { { 3 }, -1, { 3 } }, { {}, 2, { 2 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(INEntryLineItemsEditor::applicableRows(c.selected, c.clicked), c.expected);
    // A new line goes after the last selected row: rows 2 and 5 give 6. With no selection the line
    // is appended.
    EXPECT_EQ(INEntryLineItemsEditor::insertionIndex({ 2, 5 }), 6);
    EXPECT_EQ(INEntryLineItemsEditor::insertionIndex({}), INEntryLineItemsEditor::kAppend);
}

TEST_F(INEntryLineItemsEditorTest, ValidateDrop_RegularLinesStayAboveTheFirstAdditionalCost)
{
    // C at row 4 is the first additional cost in this document.
    MOEntry *entry = documentWithLines("ABDECF");
    INEntryLineItemsEditor editor = editorFor(entry);
    const QList<MOLineItem *> lines = entry->orderedLineItems();
    // The dragged lines, the dragged catalogue items, and whether the drag started in this table.
    const INEntryLineItemsEditor::Drag regular { { lines.at(1) }, {}, true };
    const INEntryLineItemsEditor::Drag costs { { lines.at(4) }, {}, true };
    using Op = INEntryLineItemsEditor::DropOperation;
    // Row 6 is the end of the six lines. A regular line may move only to rows 0 to 3, and an
    // additional cost only to rows 4 to 6.
    for (qsizetype row = 0; row <= 6; ++row) {
        EXPECT_EQ(editor.validateDrop(regular, row, true), row < 4 ? Op::Move : Op::None) << row;
        EXPECT_EQ(editor.validateDrop(costs, row, true), row >= 4 ? Op::Move : Op::None) << row;
    }
    EXPECT_EQ(editor.validateDrop(regular, 1, false), Op::None) << "a drop onto a row";
    INEntryLineItemsEditor::Drag other = regular;
    other.fromThisTable = false;
    // Lines dragged in from outside this table are copied rather than moved.
    EXPECT_EQ(editor.validateDrop(other, 1, true), Op::Copy);
    lock(entry);
    EXPECT_EQ(editor.validateDrop(regular, 1, true), Op::None) << "a locked document";
}

// Dragged lines keep their order among themselves whether they go up or down, and the move is one step.
TEST_F(INEntryLineItemsEditorTest, Drop_MovedLinesKeepTheirOrderInEitherDirection)
{
    struct Case
    {
        // The positions of the dragged lines in the original order, the drop row, and the titles
        // afterwards.
        QList<int> dragged;
        qsizetype row;
        const char *expected;
    };
    const Case cases[] = {
        { { 5, 2 }, 0, "CFABDEG" },
        { { 1, 2 }, 6, "ADEFBCG" },
        { { 0 }, 7, "BCDEFGA" },
        { { 3 }, 3, "ABCDEFG" },
        { { 1, 2 }, 2, "ABCDEFG" },
        { { 3, 1 }, 3, "ACBDEFG" },
    };
    for (const Case &c : cases) {
        MOEntry *entry = documentWithLines("ABXDEFG");
        // The third line is built from X and only then retitled C, so all seven lines are regular
        // while the titles still read A to G.
        entry->orderedLineItems().at(2)->setTitle(QStringLiteral("C"));
        settle();
        INEntryLineItemsEditor editor = editorFor(entry);
        INEntryLineItemsEditor::Drag drag;
        drag.fromThisTable = true;
        for (int index : c.dragged)
            drag.lineItems.append(entry->orderedLineItems().at(index));
        ASSERT_TRUE(editor.performDrop(drag, c.row, false));
        EXPECT_EQ(titles(entry), QString::fromLatin1(c.expected));
        undo.undo();
        EXPECT_EQ(titles(entry), QStringLiteral("ABCDEFG"));
    }
}

// Lines dragged in from another document are copied; that document keeps them, and this one's lines at
// the same orders stay where they are.
TEST_F(INEntryLineItemsEditorTest, Drop_LinesOfAnotherDocumentAreCopied)
{
    MOEntry *entry = documentWithLines("ABC");
    MOEntry *other = documentWithLines("XY");
    INEntryLineItemsEditor editor = editorFor(entry);
    // Y, dropped at row 1, is copied in before B, while the other document keeps both X and Y.
    ASSERT_TRUE(editor.performDrop({ { other->orderedLineItems().at(1) }, {}, false }, 1, false));
    EXPECT_EQ(titles(entry), QStringLiteral("AYBC"));
    EXPECT_EQ(titles(other), QStringLiteral("XY"));
}

TEST_F(INEntryLineItemsEditorTest, Drop_ItemsFromTheCatalogueTakeTheirCostPriceWhenAsked)
{
    auto *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Paper"));
    item->setPrice(Decimal(12));
    item->setCostPrice(Decimal(7));
    for (const bool usesCostPrices : { false, true }) {
        MOEntry *entry = documentWithLines("AB");
        INEntryLineItemsEditor editor = editorFor(entry);
        // The catalogue item becomes the line at row 1. It is priced at the item's price of 12, or
        // at its cost price of 7 when cost prices are used.
        ASSERT_TRUE(editor.performDrop({ {}, { item }, false }, 1, usesCostPrices));
        const MOLineItem *line = entry->orderedLineItems().at(1);
        EXPECT_EQ(line->title(), QStringLiteral("Paper"));
        EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(usesCostPrices ? 7 : 12)));
    }
}

// What the user typed finds catalogue items by the start of their number or anywhere in their title,
// in any case, in the order of their numbers, asked of the store with a limit.
TEST_F(INEntryLineItemsEditorTest, CatalogItemsMatching_NumberPrefixOrTitleAnywhere)
{
    // With these numbers, plain character order would put A-10 before A-2, so the expected "A-2
    // A-10" rules it out.
    const std::pair<const char *, const char *> catalogue[] = {
        { "A-10", "Paper A4" }, { "A-2", "Paper A3" }, { "B-1", "Toner black" }, { "C-1", "Stapler" },
    };
    for (const auto &[nr, title] : catalogue) {
        auto *item = insert<MOItem>();
        item->setNr(QString::fromLatin1(nr));
        item->setTitle(QString::fromLatin1(title));
    }
    settle();
    const INEntryLineItemsEditor editor = editorFor(documentWithLines("A"));
    // Joins with spaces the numbers found for the typed text, in the order they are returned,
    // using the default limit unless one is given.
    const auto numbers = [&](const char *typed, int limit = INEntryLineItemsEditor::kCatalogMatchLimit) {
        QStringList found;
        for (const MOItem *item : editor.catalogItemsMatching(QString::fromUtf8(typed), limit))
            found.append(item->nr());
        return found.join(u' ');
    };
    EXPECT_EQ(numbers("a-"), QStringLiteral("A-2 A-10"));
    // Titles match in any case; "lack" is found inside "Toner black", and surrounding spaces are
    // ignored.
    EXPECT_EQ(numbers("PAPER"), QStringLiteral("A-2 A-10"));
    EXPECT_EQ(numbers("lack"), QStringLiteral("B-1"));
    EXPECT_EQ(numbers(" c-1 "), QStringLiteral("C-1"));
    EXPECT_EQ(numbers("1"), QString()) << "a number's start, not its middle";
    EXPECT_EQ(numbers("   "), QString());
    // "p" occurs in both Paper titles and in Stapler. A limit of 1 keeps only the first in number
    // order, A-2.
    EXPECT_EQ(numbers("p", 1), QStringLiteral("A-2"));
}

// Choosing a catalogue item while typing a line puts the item's line in its place, with the quantity
// already typed, at the cost price when the switch is on; one undo step brings the typed line back.
TEST_F(INEntryLineItemsEditorTest, ReplaceWithCatalogItem_KeepsTheTypedQuantityAsOneStep)
{
    auto *item = insert<MOItem>();
    item->setNr(QStringLiteral("P-1"));
    item->setTitle(QStringLiteral("Paper"));
    item->setPrice(Decimal(12));
    item->setCostPrice(Decimal(7));
    settle();
    for (const bool usesCostPrices : { false, true }) {
        MOEntry *entry = documentWithLines("ABC");
        // The middle line stands for a line being typed, with quantity 5 already entered.
        MOLineItem *typed = entry->orderedLineItems().at(1);
        typed->setQuantity1(Decimal(5));
        settle();
        INEntryLineItemsEditor editor = editorFor(entry);
        // B gives way to the item's line, titled Paper, which keeps quantity 5 and is priced 12,
        // or 7 at cost price. The undo step is named Add Item.
        MOLineItem *line = editor.replaceLineItemWithItem(typed, item, usesCostPrices);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(titles(entry), QStringLiteral("APaperC"));
        EXPECT_EQ(line->item(), item);
        EXPECT_EQ(line->quantity1(), std::optional<Decimal>(Decimal(5)));
        EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(usesCostPrices ? 7 : 12)));
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Item"));
        undo.undo();
        EXPECT_EQ(titles(entry), QStringLiteral("ABC"));
    }
}

// A template takes the selected lines when two or more are selected, else every line, in display order,
// named as the user typed (a blank name gets one), and serves from a finalised document too.
TEST_F(INEntryLineItemsEditorTest, SaveAsTemplate_SelectedLinesOrAll)
{
    struct Case
    {
        QList<qsizetype> selected;
        const char *name;
        const char *lines;
        const char *storedName;
    };
    // Rows 3 and 1 give B and D in display order. A single selected row counts as none, so all
    // five lines are taken. The typed name is trimmed, and an empty name is stored as Untitled
    // Template.
    const Case cases[] = {
        { { 3, 1 }, "Workshop", "BD", "Workshop" },
        { { 2 }, "  Visit ", "ABCDE", "Visit" },
        { {}, "", "ABCDE", "Untitled Template" },
    };
    MOEntry *entry = documentWithLines("ABCDE");
    // The document is locked on purpose: saving a template is still allowed, and the document's
    // lines stay as they were.
    lock(entry);
    INEntryLineItemsEditor editor = editorFor(entry);
    for (const Case &c : cases) {
        MOTemplate *made = editor.saveAsTemplate(c.selected, QString::fromLatin1(c.name));
        ASSERT_NE(made, nullptr) << c.name;
        QString lines;
        for (const MOLineItem *line : made->orderedLineItems())
            lines += line->title();
        EXPECT_EQ(lines, QString::fromLatin1(c.lines)) << c.name;
        EXPECT_EQ(made->name(), QString::fromLatin1(c.storedName));
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Save as Template"));
    }
    EXPECT_EQ(titles(entry), QStringLiteral("ABCDE"));
}

TEST_F(INEntryLineItemsEditorTest, KeyboardMove_StepsOneRowAndNeverCrossesTheAdditionalCosts)
{
    MOEntry *entry = documentWithLines("ABDCC");
    INEntryLineItemsEditor editor = editorFor(entry);
    // A moves down to give BADCC, then D at row 2 moves up to give BDACC. A at row 2 cannot go
    // onto the C lines, and the C at row 3 cannot go above A. The first row cannot go up and the
    // last cannot go down. One undo takes back only the last successful move, so refused moves
    // leave no step.
    EXPECT_TRUE(editor.moveLineItem(0, +1));
    EXPECT_EQ(titles(entry), QStringLiteral("BADCC"));
    EXPECT_TRUE(editor.moveLineItem(2, -1));
    EXPECT_EQ(titles(entry), QStringLiteral("BDACC"));
    EXPECT_FALSE(editor.moveLineItem(2, +1)) << "onto the additional costs";
    EXPECT_FALSE(editor.moveLineItem(3, -1)) << "an additional cost above the lines";
    EXPECT_FALSE(editor.moveLineItem(0, -1));
    EXPECT_FALSE(editor.moveLineItem(4, +1));
    undo.undo();
    EXPECT_EQ(titles(entry), QStringLiteral("BADCC"));
}

TEST_F(INEntryLineItemsEditorTest, DuplicateAndRemove_ActOnTheApplicableRowsAsOneStep)
{
    MOEntry *entry = documentWithLines("ABC");
    INEntryLineItemsEditor editor = editorFor(entry);
    // Nothing to duplicate gives an empty list. Copies of A and B go after row 1, giving ABABC.
    // Removing rows 0 and 4 takes out the first A and the C, giving BAB. Each of the two undos
    // takes back one command.
    EXPECT_TRUE(editor.duplicateLineItems({}).isEmpty());
    EXPECT_EQ(editor.duplicateLineItems({ 0, 1 }).size(), 2);
    EXPECT_EQ(titles(entry), QStringLiteral("ABABC"));
    EXPECT_TRUE(editor.removeLineItems({ 0, 4 }));
    EXPECT_EQ(titles(entry), QStringLiteral("BAB"));
    undo.undo();
    EXPECT_EQ(titles(entry), QStringLiteral("ABABC"));
    undo.undo();
    EXPECT_EQ(titles(entry), QStringLiteral("ABC"));
}

// A finalised document refuses every command of the lines pane, with the reason, and stays unchanged.
TEST_F(INEntryLineItemsEditorTest, LockedDocument_RefusesEveryCommand)
{
    auto *item = insert<MOItem>();
    MOEntry *entry = documentWithLines("ABC");
    lock(entry);
    INEntryLineItemsEditor editor = editorFor(entry);
    MOLineItem *first = entry->orderedLineItems().first();
    // Each command gets an error to fill, and each must fail with the locked code.
    const std::pair<const char *, std::function<bool(Error *)>> commands[] = {
        { "insert", [&](Error *e) { return editor.insertLineItemOfType(MOLineItem::kItem, {}, e) != nullptr; } },
        { "duplicate", [&](Error *e) { return !editor.duplicateLineItems({ 0 }, e).isEmpty(); } },
        { "remove", [&](Error *e) { return editor.removeLineItems({ 0 }, e); } },
        { "move", [&](Error *e) { return editor.moveLineItem(0, +1, e); } },
        { "drop",
          [&](Error *e) {
              return editor.performDrop({ { first }, {}, true }, 2, false, e);
          } },
        { "rules", [&](Error *e) { return editor.applyRules(e); } },
        { "second quantity", [&](Error *e) { return editor.toggleUsesSecondQuantity(first, e); } },
        { "rounding", [&](Error *e) { return editor.setRounding(Decimal(1), e); } },
        { "typing",
          [&](Error *e) { return editor.setLineItemValue(first, QStringLiteral("Z"), QStringLiteral("title"), e); } },
        { "custom field",
          [&](Error *e) {
              return editor.setLineItemAttributeValue(first, QStringLiteral("Z"), QStringLiteral("Batch"), e);
          } },
        { "catalogue item",
          [&](Error *e) { return editor.replaceLineItemWithItem(first, item, false, e) != nullptr; } },
    };
    EXPECT_FALSE(editor.canEdit());
    for (const auto &[name, command] : commands) {
        Error error;
        EXPECT_FALSE(command(&error)) << name;
        EXPECT_EQ(error.code(), INEntryLock::LockedErrorCode) << name;
    }
    EXPECT_EQ(titles(entry), QStringLiteral("ABC"));
    EXPECT_FALSE(first->usesSecondQuantity());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(INEntryLineItemsEditorTest, RowHeight_GrowsASelectedDescriptionOnly)
{
    MOEntry *entry = documentWithLines("ANTC");
    const QList<MOLineItem *> lines = entry->orderedLineItems();
    // The measuring stub returns 14 for texts of up to 20 characters, and two tenths of the given
    // width for longer ones.
    const auto measure
        = [](const QString &text, double width, double) { return text.size() > 20 ? 2 * width / 10 : 14.0; };
    // Line N at row 1 is 45 high without a description, and also with one while it is not
    // selected.
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), true, std::nullopt, 420, measure), 45)
        << "no description";
    lines.at(1)->setDesc(QString(200, QLatin1Char('x')));
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), false, std::nullopt, 420, measure), 45);
    // Selected, with a 200-character description, the row grows. The expected 60 × 1.1 − 17 + 45
    // comes to 94 and is compared as a double, since 60 × 1.1 is not exact.
    EXPECT_DOUBLE_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), true, std::nullopt, 420, measure),
                     60 * 1.1 - 17 + 45);
    // The text being typed is measured instead of the stored description. "short" has five
    // characters, so the row stays at 45.
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), true, QStringLiteral("short"), 420, measure), 45)
        << "the text being typed counts";
    // The T and C rows are 28 high whether selected or not.
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(2), true, std::nullopt, 420, measure), 28);
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(3), false, std::nullopt, 420, measure), 28);
    MOLineItem *pagebreak = editorFor(entry).insertLineItemOfType(MOLineItem::kPagebreak, {});
    ASSERT_NE(pagebreak, nullptr);
    // A page break row is 16 high even when selected.
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*pagebreak, true, std::nullopt, 420, measure), 16);
}

} // namespace
