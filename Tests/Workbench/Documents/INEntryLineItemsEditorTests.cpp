#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Entities/MOItem.h"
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
    struct Case
    {
        int tag;
        QList<qsizetype> rows;
        const char *expected;
    };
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
    struct Case
    {
        QList<qsizetype> selected;
        qsizetype clicked;
        QList<qsizetype> expected;
    };
    const Case cases[] = {
        { {}, -1, {} }, { { 1 }, 4, { 4 } }, { { 2, 1 }, 4, { 1, 2 } }, { { 3 }, -1, { 3 } }, { {}, 2, { 2 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(INEntryLineItemsEditor::applicableRows(c.selected, c.clicked), c.expected);
    EXPECT_EQ(INEntryLineItemsEditor::insertionIndex({ 2, 5 }), 6);
    EXPECT_EQ(INEntryLineItemsEditor::insertionIndex({}), INEntryLineItemsEditor::kAppend);
}

TEST_F(INEntryLineItemsEditorTest, ValidateDrop_RegularLinesStayAboveTheFirstAdditionalCost)
{
    MOEntry *entry = documentWithLines("ABDECF");
    INEntryLineItemsEditor editor = editorFor(entry);
    const QList<MOLineItem *> lines = entry->orderedLineItems();
    const INEntryLineItemsEditor::Drag regular { { lines.at(1) }, {}, true };
    const INEntryLineItemsEditor::Drag costs { { lines.at(4) }, {}, true };
    using Op = INEntryLineItemsEditor::DropOperation;
    for (qsizetype row = 0; row <= 6; ++row) {
        EXPECT_EQ(editor.validateDrop(regular, row, true), row < 4 ? Op::Move : Op::None) << row;
        EXPECT_EQ(editor.validateDrop(costs, row, true), row >= 4 ? Op::Move : Op::None) << row;
    }
    EXPECT_EQ(editor.validateDrop(regular, 1, false), Op::None) << "a drop onto a row";
    INEntryLineItemsEditor::Drag other = regular;
    other.fromThisTable = false;
    EXPECT_EQ(editor.validateDrop(other, 1, true), Op::Copy);
    lock(entry);
    EXPECT_EQ(editor.validateDrop(regular, 1, true), Op::None) << "a locked document";
}

// Dragged lines keep their order among themselves whether they go up or down, and the move is one step.
TEST_F(INEntryLineItemsEditorTest, Drop_MovedLinesKeepTheirOrderInEitherDirection)
{
    struct Case
    {
        QList<int> dragged;
        qsizetype row;
        const char *expected;
    };
    const Case cases[] = {
        { { 5, 2 }, 0, "CFABDEG" },
        { { 1, 2 }, 6, "ADEFBCG" },
        { { 0 }, 7, "BCDEFGA" },
        { { 3 }, 3, "ABCDEFG" },
    };
    for (const Case &c : cases) {
        MOEntry *entry = documentWithLines("ABXDEFG");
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
        ASSERT_TRUE(editor.performDrop({ {}, { item }, false }, 1, usesCostPrices));
        const MOLineItem *line = entry->orderedLineItems().at(1);
        EXPECT_EQ(line->title(), QStringLiteral("Paper"));
        EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(usesCostPrices ? 7 : 12)));
    }
}

TEST_F(INEntryLineItemsEditorTest, KeyboardMove_StepsOneRowAndNeverCrossesTheAdditionalCosts)
{
    MOEntry *entry = documentWithLines("ABDCC");
    INEntryLineItemsEditor editor = editorFor(entry);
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
    MOEntry *entry = documentWithLines("ABC");
    lock(entry);
    INEntryLineItemsEditor editor = editorFor(entry);
    MOLineItem *first = entry->orderedLineItems().first();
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
    const auto measure
        = [](const QString &text, double width, double) { return text.size() > 20 ? 2 * width / 10 : 14.0; };
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), true, std::nullopt, 420, measure), 45)
        << "no description";
    lines.at(1)->setDesc(QString(200, QLatin1Char('x')));
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), false, std::nullopt, 420, measure), 45);
    EXPECT_DOUBLE_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), true, std::nullopt, 420, measure),
                     60 * 1.1 - 17 + 45);
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(1), true, QStringLiteral("short"), 420, measure), 45)
        << "the text being typed counts";
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(2), true, std::nullopt, 420, measure), 28);
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*lines.at(3), false, std::nullopt, 420, measure), 28);
    MOLineItem *pagebreak = editorFor(entry).insertLineItemOfType(MOLineItem::kPagebreak, {});
    ASSERT_NE(pagebreak, nullptr);
    EXPECT_EQ(INEntryLineItemsEditor::rowHeight(*pagebreak, true, std::nullopt, 420, measure), 16);
}

} // namespace
