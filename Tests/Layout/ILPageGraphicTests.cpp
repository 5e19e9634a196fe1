/*
 * Gtest tests that check how a page graphic takes its size and orientation from the known paper
 * formats, and how its table is hidden and shown in place. They also check that tables in one
 * layout share a width, that a scope change reaches pages and rows and undoes in one step, and how
 * the rows editing page stacks labels and rows. pageOf adds each page to a layout, which gives the
 * page its layout and the layout's undo manager. Several tests call
 * QCoreApplication::processEvents between edits so that each later undo reverts only the edit
 * after it.
 */
#include "Layout/Document/ILLayout.h"
#include "Layout/Paper/LayoutScope.h"
#include "Layout/Paper/PaperFormat.h"
#include "Platform/Pdf/PdfWriter.h"
#include "Platform/Undo/UndoManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Makes a page with the given scope, "Entry" by default, adds it to the layout and returns the
// same pointer the layout now holds.
std::shared_ptr<ILPageGraphic> pageOf(ILLayout &layout, const QString &scope = QStringLiteral("Entry"))
{
    auto page = ILPageGraphic::makeWithScope(scope);
    layout.addPage(page);
    return page;
}

// A loose 50-wide graphic at x 0 with top y and height h, 10 by default, on no page yet.
ILGraphic::Ptr child(double y, double h = 10)
{
    auto graphic = ILGraphic::make();
    graphic->setBounds(QRectF(0, y, 50, h));
    return graphic;
}

} // namespace

// For each format, portrait gives paperSize, landscape gives the transposed size, and looking up
// the landscape size finds the same format again.
TEST(PaperFormat, EveryFormatAndOrientation_GivesPagesOfThatSize)
{
    // Guards the loop below, which would pass without checking anything on an empty list.
    ASSERT_GE(PrinterPaperFormat::availablePaperFormats().size(), 10);
    auto layout = ILLayout::make();
    for (const PaperFormat &format : PrinterPaperFormat::availablePaperFormats()) {
        SCOPED_TRACE(format.paperID.toStdString());
        auto page = pageOf(*layout);
        page->setPaperID(format.paperID);
        EXPECT_EQ(page->size(), format.paperSize);
        page->setPaperOrientation(PrinterPaperFormat::Landscape);
        EXPECT_EQ(page->size(), format.paperSize.transposed());
        // Starts at -1 so the checks show that the lookup wrote the orientation.
        int orientation = -1;
        const auto found = PrinterPaperFormat::paperFormatForPaperSize(page->size(), &orientation);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->paperSize, format.paperSize);
        // A square format transposes to itself, so its lookup reports orientation 0 rather than 1.
        EXPECT_EQ(orientation, format.paperSize.width() == format.paperSize.height() ? 0 : 1);
    }
}

// Lookups tolerate less than one point: 595.28 × 841.89 still matches A4, and 842 × 595 matches it
// turned, with orientation 1.
TEST(PaperFormat, Lookups_MatchWithinOnePointAndNeverGiveZeroPages)
{
    int orientation = -1;
    const auto a4 = PrinterPaperFormat::paperFormatForPaperSize(QSizeF(842, 595), &orientation);
    ASSERT_TRUE(a4.has_value());
    EXPECT_EQ(a4->paperID, QStringLiteral("iso-a4"));
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(PrinterPaperFormat::paperFormatForPaperSize(QSizeF(595.28, 841.89), &orientation)->paperID, QStringLiteral("iso-a4"));
    EXPECT_EQ(orientation, 0);
    // 597 is two points wider than A4's 595, beyond the tolerance, so no format matches; here the
    // orientation pointer is left out.
    EXPECT_FALSE(PrinterPaperFormat::paperFormatForPaperSize(QSizeF(597, 842)).has_value());
    EXPECT_FALSE(PrinterPaperFormat::paperFormatForPaperID(QStringLiteral("nope")).has_value());

    // A new page is never 0 × 0, printer or not.
    const auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    EXPECT_FALSE(page->size().isEmpty());
    // The starting paper ID is itself a known format.
    EXPECT_TRUE(PrinterPaperFormat::paperFormatForPaperID(page->paperID()).has_value());
    // An unknown ID keeps the size.
    const QSizeF size = page->size();
    page->setPaperID(QStringLiteral("nope"));
    EXPECT_EQ(page->size(), size);
}

TEST(ILPageGraphic, Orientation_SwapsSizeAndUndoSwapsBack)
{
    auto layout = ILLayout::make();
    auto page = pageOf(*layout);
    // Each processEvents call separates the undo steps, so the single undo below reverts only the
    // orientation and keeps A4.
    QCoreApplication::processEvents();
    page->setPaperID(QStringLiteral("iso-a4"));
    QCoreApplication::processEvents();
    // A4 portrait in points, 595 × 842.
    EXPECT_EQ(page->size(), QSizeF(595, 842));
    page->setPaperOrientation(1);
    EXPECT_EQ(page->size(), QSizeF(842, 595));
    QCoreApplication::processEvents();
    layout->undoManager()->undo();
    EXPECT_EQ(page->paperOrientation(), 0);
    EXPECT_EQ(page->size(), QSizeF(595, 842));
}

// The initial values are checked as raw numbers; rows start with other values than pages.
TEST(ILPageGraphic, NewPage_HasTheInitialValues)
{
    const auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    EXPECT_EQ(page->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(page->solidColor(), QColor(Qt::white));
    EXPECT_EQ(page->fillType(), 1);
    EXPECT_TRUE(page->isLocked());
    EXPECT_EQ(page->scaleType(), 3);
    EXPECT_EQ(page->flowStyle(), 1);
    EXPECT_FALSE(page->acceptsDragOperationForImages());

    const auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
    EXPECT_EQ(row->fillType(), 0);
    EXPECT_EQ(row->bottomInset(), 0);
    EXPECT_TRUE(row->scalesGraphics());
    EXPECT_EQ(row->flowStyle(), 1);
    // A table made with an empty scope still draws its editing frame.
    EXPECT_TRUE(ILTableGraphic::makeWithScope(QString())->shouldDrawEditingFrame());
}

// Hiding the table takes it out of graphics() but keeps tableIndex, so showing it puts it back in
// the same slot.
TEST(ILPageGraphic, HidingAndShowingTheTable_KeepsItsPlace)
{
    auto layout = ILLayout::make();
    auto page = pageOf(*layout);
    auto a = child(0);
    auto b = child(20);
    page->addGraphic(a);
    page->createTableWithBounds(QRectF(10, 10, 100, 100));
    // Slot 1 places the table after a; adding b later gives {a, table, b}.
    page->setTableIndex(1);
    page->setTableHidden(false);
    page->addGraphic(b);
    ASSERT_EQ(page->graphics()[1], page->table());

    // Hidden, the table leaves only {a, b} while its index stays 1.
    page->setTableHidden(true);
    EXPECT_EQ(page->graphics(), (std::vector<ILGraphic::Ptr>{a, b}));
    EXPECT_EQ(page->tableIndex(), 1u);
    EXPECT_TRUE(page->isTableHidden());
    page->setTableHidden(true); // hiding a hidden table does nothing
    page->setTableHidden(false);
    EXPECT_EQ(page->graphics()[1], page->table());

    page->setTableHidden(true);
    b->removeFromParent();
    a->removeFromParent();
    // With a and b gone the list is empty, so the table comes back as the first graphic even
    // though its stored index is 1.
    page->setTableHidden(false);
    EXPECT_EQ(page->graphics().front(), page->table());
}

// The first table shown in a layout takes kDefaultTableBounds; a table shown later takes the
// bounds of the one already there.
TEST(ILPageGraphic, NewTable_TakesTheLayoutsPreferredBounds)
{
    auto layout = ILLayout::make();
    auto first = pageOf(*layout);
    auto second = pageOf(*layout);
    second->addGraphic(child(0));
    second->setTableHidden(false);
    EXPECT_EQ(second->table()->bounds(), ILPageGraphic::kDefaultTableBounds);
    // The new table is appended after the existing child graphic, not put at index 0.
    EXPECT_EQ(second->graphics().back(), second->table());

    auto third = pageOf(*layout);
    third->setTableHidden(false);
    EXPECT_EQ(third->table()->bounds(), second->table()->bounds());
}

// A one-page PDF of 842 × 595 is found as A4 landscape; data that is not a PDF gives no page.
TEST(ILPageGraphic, PageFromImage_FindsPaperAndOrientation)
{
    PdfWriter writer;
    writer.beginPage(QSizeF(842, 595));
    const auto page = ILPageGraphic::makeWithPDFPage(writer.finish(nullptr));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->paperID(), QStringLiteral("iso-a4"));
    EXPECT_EQ(page->paperOrientation(), 1);
    EXPECT_EQ(page->size(), QSizeF(842, 595));
    EXPECT_EQ(ILPageGraphic::makeWithPDFPage("not a pdf"), nullptr);

    QImage odd(123, 45, QImage::Format_ARGB32);
    odd.fill(Qt::red);
    // A 123 × 45 image matches no paper, so paperID stays empty and the page takes the image's
    // size.
    const auto unmatched = ILPageGraphic::makeWithImage(LayoutImage::fromImage(odd));
    EXPECT_TRUE(unmatched->paperID().isEmpty());
    // Paper of no known size still gives a page that shows the whole picture.
    EXPECT_EQ(unmatched->size(), QSizeF(123, 45));
}

// The built-in entry layout has two pages and eight rows; widening one table by 30 widens the
// other to match without moving it or changing its height.
TEST(ILLayout, Tables_ShareOneWidthAndRowsFitTheInterior)
{
    auto layout = ILLayout::entryLayout();
    auto &pages = layout->pages();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(layout->rows().size(), 8u);
    auto row = layout->rows()[3];
    row->setLineWidth(2);
    // Builds the rows editing page, so rowsPageGraphic() is set for the last check.
    layout->rowsPage();
    auto firstTable = pages[0]->table();
    firstTable->setLineWidth(4);
    const QRectF before = pages[1]->table()->bounds();
    firstTable->setWidth(firstTable->width() + 30);
    EXPECT_EQ(pages[1]->table()->width(), firstTable->width());
    EXPECT_EQ(pages[1]->table()->x(), before.x());
    EXPECT_EQ(pages[1]->table()->height(), before.height());
    // Row 3 has its own line width of 2, yet its drawing bounds still span the table's interior
    // width.
    EXPECT_EQ(row->drawingBounds().width(), firstTable->interiorBounds().width());
    EXPECT_EQ(layout->rows()[0]->width(), firstTable->interiorBounds().width());
    // The rows page stays 20 wider than the table.
    EXPECT_EQ(layout->rowsPageGraphic()->width(), firstTable->width() + 20);
}

// Changing the layout scope renames pages and rows, keeping each row's ID: "Entry.Item" becomes
// "CatalogReport.Item". One undo reverts all of them.
TEST(ILLayout, Scope_FollowsToPagesAndRowsAndUndoes)
{
    auto layout = ILLayout::make();
    layout->setScope(QStringLiteral("Entry"));
    auto page = pageOf(*layout);
    layout->addRow(ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item")));
    // Keeps the row addition out of the undo step of the scope change.
    QCoreApplication::processEvents();
    layout->setScope(QStringLiteral("CatalogReport"));
    EXPECT_EQ(layout->rows()[0]->scope(), QStringLiteral("CatalogReport.Item"));
    EXPECT_EQ(layout->tableRowForRowID(QStringLiteral("Item")), layout->rows()[0]);
    EXPECT_EQ(page->scope(), QStringLiteral("CatalogReport"));
    QCoreApplication::processEvents();
    layout->undoManager()->undo();
    EXPECT_EQ(layout->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(page->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(layout->rows()[0]->scope(), QStringLiteral("Entry.Item"));

    // A layout with no rows finds no row for any ID.
    EXPECT_EQ(ILLayout::make()->tableRowForRowID(QStringLiteral("Item")), nullptr);
}

// A blank page on an empty layout has an empty scope; once an "Entry" page exists, later blank
// pages take "Entry".
TEST(ILLayout, Pages_AreUndoableAndBlankPagesTakeTheLastScope)
{
    auto layout = ILLayout::make();
    EXPECT_EQ(layout->addBlankPage()->scope(), QString());
    auto page = pageOf(*layout, QStringLiteral("Entry"));
    EXPECT_EQ(layout->addBlankPage()->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(page->layout(), layout.get());
    QCoreApplication::processEvents();
    layout->removePage(page.get());
    EXPECT_EQ(page->layout(), nullptr);
    QCoreApplication::processEvents();
    const auto stranger = ILPageGraphic::makeWithScope(QString());
    // Removing a page that is not in the layout adds no undo step.
    layout->removePage(stranger.get());
    QCoreApplication::processEvents();
    // The three additions, made without processing events between them, count as one step and the
    // removal as the second.
    EXPECT_EQ(layout->undoManager()->undoCount(), 2); // the additions, then the one removal
    layout->undoManager()->undo();
    // Undo puts the page back at its old index 1, between the two blank pages.
    EXPECT_EQ(layout->pages()[1], page);
    EXPECT_EQ(page->layout(), layout.get());
}

// The row ID is the text after the last dot, or empty without a dot; setRowID replaces that part,
// or appends it: "Entry" with "Total" gives "Entry.Total".
TEST(ILTableRowGraphic, RowIDs_AreTheLastPartOfTheScope)
{
    const std::tuple<QString, QString, QString, QString> cases[] = {
        {"Entry.Item", "Item", "Total", "Entry.Total"},
        {"Entry", "", "Total", "Entry.Total"},
        {"a.b.c", "c", "d", "a.b.d"},
    };
    for (const auto &[scope, rowID, newID, newScope] : cases) {
        auto row = ILTableRowGraphic::makeWithScope(scope);
        EXPECT_EQ(row->rowID(), rowID);
        row->setRowID(newID);
        EXPECT_EQ(row->scope(), newScope);
        EXPECT_EQ(row->rowID(), newID);
    }
    // pagebreak() returns the same shared row on each call.
    EXPECT_EQ(ILTableRowGraphic::pagebreak(), ILTableRowGraphic::pagebreak());
    EXPECT_EQ(ILTableRowGraphic::pagebreak()->scaleType(), 2);
}

// Each row gets a title label above it, stacked from y 10; for rows 40 and 60 high with label
// height L, the page is 10 + 2L + 100 + 10 high.
TEST(ILRowsPageGraphic, EditingPage_StacksTitlesAndRowsAndFlows)
{
    auto layout = ILLayout::make();
    layout->setScope(QStringLiteral("Entry"));
    for (const auto &[rowID, height] : {std::pair{"Item", 40.0}, std::pair{"Total", 60.0}}) {
        auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.%1").arg(rowID));
        row->setBottomInset(-1);
        row->setBounds(QRectF(0, 0, 300, height));
        layout->addRow(row);
    }
    ILRowsPageGraphic &page = layout->rowsPage();
    ASSERT_EQ(page.graphics().size(), 4u);
    const auto label1 = page.graphics()[0];
    const auto row1 = page.graphics()[1];
    const auto label2 = page.graphics()[2];
    const auto row2 = page.graphics()[3];
    // L comes from the laid-out label, so only a lower bound is checked.
    const double label = label1->height();
    EXPECT_GT(label, 5);
    EXPECT_EQ(label1->plainText(), QStringLiteral("Item"));
    EXPECT_EQ(label1->y(), 10);
    EXPECT_EQ(row1->y(), 10 + label);
    EXPECT_EQ(label2->y(), 10 + label + 40);
    EXPECT_EQ(row2->y(), 10 + 2 * label + 40);
    EXPECT_EQ(page.height(), 10 + 2 * label + 100 + 10);
    // 300-wide rows give a page 335 wide.
    EXPECT_EQ(page.width(), 335);
    EXPECT_EQ(row1->parent(), &page);

    // A growing row pushes what is below it down, and the page grows with it.
    row1->setHeight(50);
    EXPECT_EQ(label2->y(), 10 + label + 50);
    EXPECT_EQ(page.height(), 10 + 2 * label + 110 + 10);

    // Adding a row drops the built rows page and takes the rows out of it again.
    layout->addRow(ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.End")));
    EXPECT_EQ(layout->rowsPageGraphic(), nullptr);
    EXPECT_EQ(row1->parent(), nullptr);
}

// Empty and legacy keys map to current scope names; the enumeration gives seven scopes in a fixed
// order, each with a localised name.
TEST(LayoutScope, LegacyKeysAndEnumeration)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), "Entry"},
        {"Entry", "Entry"},
        {"_$(EntryLayout)", "Entry"},
        {"_$(EntryReportLayout)", "EntriesReport"},
        {"_$(CatalogReportLayout)", "CatalogReport"},
        {"_$(PaymentListLayout)", "StatementReport"},
        {"_$(PaymentReportLayout)", "PaymentsReport"},
    };
    for (const auto &[key, scope] : cases)
        EXPECT_EQ(LayoutScope::layoutScopeForLegacyLayoutKey(key), scope);
    QStringList scopes;
    LayoutScope::enumerateLayoutScopes([&scopes](const QString &scope) { scopes << scope; });
    EXPECT_EQ(scopes, QStringList({"Entry", "Attachment", "StatementReport", "CatalogReport", "PaymentsReport", "EntriesReport", "ClientReport"}));
    for (const QString &scope : scopes)
        EXPECT_FALSE(LayoutScope::localizedLayoutScopeName(scope).isEmpty());
}
