/*
 * Checks that layouts archived with the old classes and keys, built by the OldLayoutArchive
 * fixtures, are read by INLegacyLayoutArchive into current ILLayout objects. The helper read
 * decodes archive bytes and records a test failure with the decoder's error text when nothing
 * comes back. graphicOf wraps one old graphic in a single-page entry layout, so a test can see how
 * that one graphic was converted. The tests cover page and row structure, fills and page
 * backgrounds, row bottom insets, the mapping of old row identifiers to row IDs, and the rejection
 * of damaged data. The last test migrates the result to version 5 and renders a PDF.
 */
#include "OldLayoutArchive.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/LayoutTestSupport.h"
#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Layout/ShippedLayoutSamples.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Migration/Legacy/INLegacyLayoutArchive.h"
#include "Platform/Archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using namespace OldLayoutArchive;

namespace {

// Decodes legacy archive bytes. A null result only fails the current test non-fatally with the
// error's text, so callers still check the pointer before using it.
std::shared_ptr<ILLayout> read(const QByteArray &data)
{
    Error error;
    auto layout = INLegacyLayoutArchive::layoutFromArchivedData(data, &error);
    EXPECT_TRUE(layout) << error.toString().toStdString();
    return layout;
}

// The graphic of the archive's single page at `index`.
ILGraphic::Ptr graphicOf(const OldPtr &oldGraphic)
{
    // Builds an "_$(EntryLayout)" layout with no rows and one 595 by 842 point "INDocument" page
    // holding only oldGraphic, then archives it and reads it back.
    const auto layout = read(archived(OldLayoutArchive::layout(
        QStringLiteral("_$(EntryLayout)"), { page(QStringLiteral("INDocument"), QSizeF(595, 842), { oldGraphic }) }, {})));
    // Returns null instead of failing when reading gave nothing, or when the page list or the
    // page's graphics came back empty. The caller's assertion reports it.
    if (!layout || layout->pages().empty() || layout->pages().front()->graphics().empty())
        return nullptr;
    return layout->pages().front()->graphics().front();
}

// Reads the full documentLayout fixture. The old type "_$(EntryLayout)" gives scope "Entry", and
// the layout version is 0 before any migration. The six graphics keep the fixture's order: frame,
// number, client, table, image, code. That is why the table is at index 3 and the payment code at
// index 5.
TEST(INLegacyLayoutArchive, OldDocumentLayout_ReadsAsTheCurrentClasses)
{
    const auto layout = read(documentLayout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(layout->layoutVersion(), 0);
    ASSERT_EQ(layout->pages().size(), 1u);
    const auto &page = layout->pages().front();
    EXPECT_EQ(page->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(page->size(), QSizeF(595, 842));
    EXPECT_EQ(page->origin(), QPointF(0, 0));
    EXPECT_TRUE(page->isLocked());
    EXPECT_EQ(page->fillType(), ILGraphic::SolidFill);
    ASSERT_EQ(page->graphics().size(), 6u);
    // The page's table is its table child.
    ASSERT_TRUE(page->table());
    EXPECT_EQ(page->table().get(), page->graphics()[3].get());
    EXPECT_EQ(page->tableIndex(), 3u);
    EXPECT_EQ(page->table()->fillType(), ILGraphic::NoFill);
    EXPECT_EQ(page->table()->lineStyle(), 0);
    // Strokes become lines, in the stroke colour; no stroke: a clear line.
    EXPECT_EQ(page->graphics()[0]->lineStyle(), 1);
    EXPECT_EQ(page->graphics()[0]->lineColor(), QColor(Qt::blue));
    EXPECT_EQ(page->graphics()[1]->lineColor().alpha(), 0);
    // The archive holds no key for adjust-to-text sizing, selectability or scaling, so these three
    // values come from the reading side.
    EXPECT_TRUE(page->graphics()[1]->shouldAdjustSizeToText());
    EXPECT_TRUE(page->graphics()[1]->isSelectable());
    EXPECT_EQ(page->graphics()[1]->scaleType(), ILGraphic::Proportional);
    // The payment code: link type 0 is read as 1; a number stored as a number becomes its text.
    auto code = std::dynamic_pointer_cast<INBezahlCodeGraphic>(page->graphics()[5]);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->linkType(), 1);
    EXPECT_EQ(code->accountNr(), QStringLiteral("1234567890"));
    EXPECT_EQ(code->accountOwner(), QStringLiteral("Shop"));
    // Rows by their old identifiers; an identifier naming no row of the scope is dropped.
    QStringList rows;
    // The fixture archives four rows: Lead, Item, Bogus and EndNote. Only three are expected back,
    // and each remaining row's scope is "Entry." followed by its row ID.
    for (const ILLayout::RowPtr &row : layout->rows())
        rows << row->scope();
    EXPECT_EQ(rows, QStringList({ "Entry.Lead", "Entry.Item", "Entry.EndNote" }));
    const auto item = layout->tableRowForRowID(QStringLiteral("Item"));
    // Item is the 18-point row whose text graphic runs from y 2 to 16. Centred scaling with scaled
    // graphics is set by the reader, since the archive holds neither.
    EXPECT_EQ(item->scaleType(), ILGraphic::Centred);
    EXPECT_TRUE(item->scalesGraphics());
    EXPECT_DOUBLE_EQ(item->bottomInset(), 3); // its graphic ends 2 points above its bottom
}

// The first loop is table-driven over the old shouldFill and fillColor keys. A fill needs both the
// flag and a colour with nonzero alpha, and in every case the end colour is expected fully
// transparent.
TEST(INLegacyLayoutArchive, GraphicFillAndPageBackground_FollowTheOldKeys)
{
    struct Case
    {
        bool shouldFill;
        QColor fill;
        int fillType;
    };
    const Case cases[] = {
        { true, Qt::red, ILGraphic::SolidFill },
        { true, QColor(0, 0, 0, 0), ILGraphic::NoFill }, // a clear fill colour fills nothing
        { false, Qt::red, ILGraphic::NoFill },
    };
    for (const Case &c : cases) {
        GraphicSpec spec;
        spec.shouldFill = c.shouldFill;
        spec.fillColor = c.fill;
        const ILGraphic::Ptr decoded = graphicOf(graphic(spec));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->fillType(), c.fillType) << c.fill.name().toStdString() << c.shouldFill;
        EXPECT_EQ(decoded->endColor().alpha(), 0);
    }
    // Maps the page's old backgroundType. 1 gives a gradient, 0 gives a solid fill, and 3, which
    // is neither 0 nor 1, also gives a solid fill.
    for (const auto &[backgroundType, fillType] : { std::pair { 1, ILGraphic::GradientFill }, { 0, ILGraphic::SolidFill },
                                                    { 3, ILGraphic::SolidFill } }) {
        const auto layout = read(archived(OldLayoutArchive::layout(
            QStringLiteral("_$(EntryLayout)"), { page(QStringLiteral("INDocument"), QSizeF(100, 100), {}, backgroundType) },
            {})));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->pages().front()->fillType(), fillType) << backgroundType;
    }
}

// Each case puts one 10-point-high graphic ending at lowestBottom into a single 40-point
// "_$(EntryItem)" row. Ending at 30 leaves 40 - 30 = 10, which is kept. Ending at 39 leaves 1,
// which is raised to the minimum 3. No graphic at all also gives 3.
TEST(INLegacyLayoutArchive, RowBottomInset_IsTheSpaceBelowTheLowestGraphicAtLeastThree)
{
    struct Case
    {
        double lowestBottom; // where the lowest graphic ends; 0: no graphic
        double inset;
    };
    const Case cases[] = { { 0, 3 }, { 39, 3 }, { 30, 10 } };
    for (const Case &c : cases) {
        QList<OldPtr> graphics;
        if (c.lowestBottom > 0) {
            GraphicSpec spec;
            spec.bounds = QRectF(0, c.lowestBottom - 10, 50, 10);
            graphics.append(graphic(spec));
        }
        const auto layout = read(archived(OldLayoutArchive::layout(
            QStringLiteral("_$(EntryLayout)"), {}, { tableItem(QStringLiteral("_$(EntryItem)"), 40, graphics) })));
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->rows().size(), 1u);
        EXPECT_DOUBLE_EQ(layout->rows().front()->bottomInset(), c.inset) << c.lowestBottom;
    }
}

// As these cases show, the identifier is "_$(" plus a scope-specific prefix, a row name and ")".
// The prefix is "Entry" for Entry, "PaymentList" for StatementReport and "EntryReport" for
// EntriesReport. An unknown row name, a missing row name, or a scope without old rows all give an
// empty string.
TEST(INLegacyLayoutArchive, OldIdentifiers_NameTheRowsOfTheirScope)
{
    struct Case
    {
        const char *identifier;
        const char *scope;
        const char *rowID;
    };
    const Case cases[] = {
        { "_$(EntryLead)", "Entry", "Lead" },
        { "_$(EntryTotal)", "Entry", "Total" },
        { "_$(EntryPizza)", "Entry", "" },
        { "_$(Entry)", "Entry", "" }, // too short
        { "_$(PaymentListItem)", "StatementReport", "Item" },
        { "_$(EntryReportTotalGross)", "EntriesReport", "TotalGross" },
        { "_$(EntryLead)", "ClientReport", "" }, // a scope without old rows
    };
    for (const Case &c : cases)
        EXPECT_EQ(INLegacyLayoutArchive::rowIDForOldIdentifier(QString::fromLatin1(c.identifier), QString::fromLatin1(c.scope)),
                  QString::fromLatin1(c.rowID))
            << c.identifier << " in " << c.scope;
}

TEST(INLegacyLayoutArchive, DamagedOrForeignData_IsAnError)
{
    // Both non-archive bytes and empty data must return null and also set error.
    for (const QByteArray &data : { QByteArray("not an archive"), QByteArray() }) {
        Error error;
        EXPECT_FALSE(INLegacyLayoutArchive::layoutFromArchivedData(data, &error));
        EXPECT_FALSE(error.isNull());
    }
    // The old class names are not known to the reader of current layouts.
    Error error;
    EXPECT_FALSE(ILLayout::fromArchivedData(documentLayout(), &error));
}

// Runs end to end. It registers the version 5 migration with the shared manager, reads the fixture
// and migrates it from version 0 to 5. It then renders it with sample invoice data from
// ShippedLayoutSamples::fillInvoice. The PDF must pass the PDF check and contain texts filled in
// through the fixture's placeholders.
TEST(INLegacyLayoutArchive, OldLayout_MigratedRendersTheDocument)
{
    INLayoutMigration_Version5::registerMigration();
    const auto layout = read(documentLayout());
    ASSERT_TRUE(layout);
    Error error;
    ASSERT_TRUE(INLayoutMigrationManager::sharedManager().runMigrationForLayout(*layout, &error))
        << error.toString().toStdString();
    EXPECT_EQ(layout->layoutVersion(), 5);
    ILDataSource source;
    ShippedLayoutSamples::fillInvoice(source, 2);
    const QByteArray pdf = layout->PDFDocumentWithDataSource(source);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(LayoutTestSupport::qpdfCheckPasses(pdf));
    const QString text = LayoutTestSupport::textOf(pdf);
    for (const char *expected : { "Invoice 2024-0117", "2,762.48", "Discovery workshop", "608.00",
                                  "Thank you for your order", "Kind regards" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
}

} // namespace
