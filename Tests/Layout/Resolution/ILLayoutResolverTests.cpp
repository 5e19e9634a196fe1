/*
 * Tests ILLayoutResolver, which turns an ILLayout into the list of produced pages. The layout
 * consists of pages, each with an optional table, plus row templates keyed by row ID, and it is
 * filled from an ILDataSource of data rows. The file also tests
 * ILLayout::PDFDocumentWithDataSource, which renders those pages to a PDF. PaginationLayout builds
 * layouts whose row heights add up exactly, and Rows fills a data source through chained calls.
 * paginate runs the resolver and flattens each page with describe into "name|row|row", so whole
 * results compare as string lists. The parameterised Pagination suite covers breaking rows over a
 * first table page and a repeating next one. The single tests cover lead rows, hidden templates,
 * page numbers, growing text, script errors, empty layouts, writer errors and a page count that
 * never settles.
 */
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Resolution/ILLayoutResolver.h"
#include "Logging/RecordingLogger.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfWriter.h"

#include "Layout/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace LayoutTestSupport;

namespace {

// Default height of each page's table. The row heights used in the tests are chosen against it, so
// changing it moves where every case breaks.
constexpr double kTableHeight = 200;
// Height of the Header row that every fixture creates. The resolver puts this row on each table
// page unless a summary row opens that page.
constexpr double kHeaderHeight = 20;

// A layout of named pages (a text "P:<name>" at the top of each) and rows whose text is
// "<row ID>:<item.name>", all without lines, so that heights add up exactly.
class PaginationLayout
{
public:
    PaginationLayout()
    {
        // The layout and its pages use scope Entry, and row templates are scoped Entry.<row ID>.
        m_layout->setScope(QStringLiteral("Entry"));
        // Every fixture starts with a Header row whose plain text is "Header:". describe shows it
        // as is, and some tests replace its text.
        addRow(QStringLiteral("Header"), kHeaderHeight)->setPlainText(QStringLiteral("Header:"));
    }

    // A page with a table of `tableHeight` (none when 0) at y 100.
    std::shared_ptr<ILPageGraphic> addPage(const QString &name, double tableHeight = kTableHeight)
    {
        auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
        m_layout->addPage(page);
        // The "P:" label is how describe picks the page name out of the page's graphics.
        auto label = ILGraphic::make();
        label->setBounds(QRectF(20, 20, 300, 20));
        label->setPlainText(QStringLiteral("P:") + name);
        page->addGraphic(label);
        // The table is created and then explicitly unhidden. A height of 0 gets neither, and such
        // a page shows up in results as its bare name.
        if (tableHeight > 0) {
            page->createTableWithBounds(QRectF(20, 100, 400, tableHeight));
            page->setTableHidden(false);
        }
        return page;
    }

    std::shared_ptr<ILTableRowGraphic> addRow(const QString &rowID, double height)
    {
        auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.") + rowID);
        row->setBottomInset(-1);
        row->setBounds(QRectF(0, 0, 400, height));
        // Row text is the row ID and a colon, followed by a placeholder for item.name. An Item row
        // for the name "3" therefore prints as Item:3.
        row->setAttributedText(labelled(rowID + QLatin1Char(':'), QStringLiteral("item.name")));
        m_layout->addRow(row);
        return row;
    }

    ILLayout &layout() { return *m_layout; }

private:
    std::shared_ptr<ILLayout> m_layout = ILLayout::make();
};

// Data rows: "Item" rows of the given names, or any ID through rowWithID.
struct Rows
{
    ILDataSource source;

    // Adds one data row whose values hold an item map with only a name. The row ID selects the
    // template, and the row type is passed straight to addRowWithID.
    Rows &item(const QString &name, const QString &rowID = QStringLiteral("Item"), qint32 type = ILDataSourceRow::Item)
    {
        source.addRowWithID(rowID, { { QStringLiteral("item"), QVariantMap { { QStringLiteral("name"), name } } } },
                            type);
        return *this;
    }
    Rows &items(int count, const QString &rowID = QStringLiteral("Item"))
    {
        // Names run from 1 to count, so items(3) yields Item:1, Item:2 and Item:3. A second call
        // starts again at 1.
        for (int i = 1; i <= count; ++i)
            item(QString::number(i), rowID);
        return *this;
    }
    Rows &pagebreak()
    {
        // A row with the pagebreak ID and no values. In the matrix it starts a new table page when
        // more rows follow, and it makes no page when it is last.
        source.addRowWithID(ILDataSourceRow::kPagebreakRowID, {}, ILDataSourceRow::Item);
        return *this;
    }
};

// Each page as "<page name>|<row text>|<row text>...".
QStringList describe(const std::vector<std::shared_ptr<ILPageGraphic>> &pages)
{
    QStringList result;
    for (const auto &page : pages) {
        QStringList parts;
        for (const auto &graphic : page->graphics()) {
            // Only the "P:" label counts, and its prefix is cut off. Other graphics, such as page
            // numbers, do not appear in the description.
            if (graphic->plainText().startsWith(QStringLiteral("P:")))
                parts.append(graphic->plainText().mid(2));
        }
        // A hidden table contributes no rows, so a page without a table shows only its name.
        if (!page->isTableHidden()) {
            for (const auto &row : page->table()->graphics())
                parts.append(row->plainText());
        }
        // A page with no label and no rows becomes an empty string.
        result.append(parts.join(QLatin1Char('|')));
    }
    return result;
}

// Without an errors list, the resolver must report none, so most tests fail on any error without
// checking for it. Passing a list hands the errors to the caller instead.
QStringList paginate(ILLayout &layout, const ILDataSource &source, QList<Error> *errors = nullptr)
{
    QList<Error> collected;
    const auto pages = ILLayoutResolver::resolveUsingLayout(layout, source, collected);
    if (errors)
        *errors = collected;
    else
        EXPECT_TRUE(collected.isEmpty());
    return describe(pages);
}

} // namespace

// With no data rows, the first table page still appears with its header alone, and both pages
// without a table appear. The second table page, Next, does not appear at all.
TEST(ILLayoutResolver, NoRows_FirstTablePageWithHeaderOnlyAndEveryPageWithoutTable)
{
    PaginationLayout fixture;
    fixture.addPage(QStringLiteral("Cover"), 0);
    fixture.addPage(QStringLiteral("First"));
    fixture.addPage(QStringLiteral("Next"));
    fixture.addPage(QStringLiteral("Back"), 0);
    fixture.addRow(QStringLiteral("Item"), 30);
    Rows rows;
    EXPECT_EQ(paginate(fixture.layout(), rows.source), QStringList({ "Cover", "First|Header:", "Back" }));
}

// Table 200 high: a header of 20 leaves room for six rows of 30.
struct PaginationCase
{
    const char *name;
    // Fills a fresh Rows for the case inside the test body.
    std::function<void(Rows &)> rows;
    // Expected describe output, one string per produced page.
    QStringList pages;
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const PaginationCase &paginationCase, std::ostream *out)
{
    *out << paginationCase.name;
}

class Pagination : public ::testing::TestWithParam<PaginationCase>
{
};

// Every case shares this layout. The table pages are First and Next, and the table-less Middle and
// Back follow each of them. The template heights set up the cases: Item 30, Lead 10, Total 30,
// Exact 60, Over 60.1, and Tall at 250, which is taller than the 200 table.
TEST_P(Pagination, RowsOverTwoTablePages_FollowTheMatrix)
{
    PaginationLayout fixture;
    fixture.addPage(QStringLiteral("First"));
    fixture.addPage(QStringLiteral("Middle"), 0);
    fixture.addPage(QStringLiteral("Next"));
    fixture.addPage(QStringLiteral("Back"), 0);
    fixture.addRow(QStringLiteral("Item"), 30);
    fixture.addRow(QStringLiteral("Lead"), 10);
    fixture.addRow(QStringLiteral("Total"), 30);
    fixture.addRow(QStringLiteral("Exact"), 60);
    fixture.addRow(QStringLiteral("Over"), 60.1);
    fixture.addRow(QStringLiteral("Tall"), 250);
    Rows rows;
    GetParam().rows(rows);
    EXPECT_EQ(paginate(fixture.layout(), rows.source), GetParam().pages);
}

// The expected lists show the page order. The first table page comes first, then Middle once, then
// Next repeated as often as the rows need, then Back. For example, 14 rows of 30 give 6 + 6 + 2
// over First, Next and Next. The name lambda turns each case's name into the test suffix, so names
// must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    ILLayoutResolver, Pagination,
    ::testing::Values(
        PaginationCase { "OnePage", [](Rows &r) { r.items(2); }, { "First|Header:|Item:1|Item:2", "Middle", "Back" } },
        PaginationCase { "ExactlyFull",
                         [](Rows &r) { r.items(6); },
                         { "First|Header:|Item:1|Item:2|Item:3|Item:4|Item:5|Item:6", "Middle", "Back" } },
        PaginationCase { "ThreePages_LastTablePageRepeats",
                         [](Rows &r) { r.items(14); },
                         { "First|Header:|Item:1|Item:2|Item:3|Item:4|Item:5|Item:6", "Middle",
                           "Next|Header:|Item:7|Item:8|Item:9|Item:10|Item:11|Item:12", "Next|Header:|Item:13|Item:14",
                           "Back" } },
        // 4 rows (140 with the header) leave 60: a row of exactly 60 fits, one of 60.1 does not.
        PaginationCase { "ExactFit",
                         [](Rows &r) { r.items(4).item(QStringLiteral("x"), QStringLiteral("Exact")); },
                         { "First|Header:|Item:1|Item:2|Item:3|Item:4|Exact:x", "Middle", "Back" } },
        PaginationCase { "PointOneOver",
                         [](Rows &r) { r.items(4).item(QStringLiteral("x"), QStringLiteral("Over")); },
                         { "First|Header:|Item:1|Item:2|Item:3|Item:4", "Middle", "Next|Header:|Over:x", "Back" } },
        PaginationCase { "PagebreakInTheMiddle",
                         [](Rows &r) { r.items(2).pagebreak().item(QStringLiteral("3")); },
                         { "First|Header:|Item:1|Item:2", "Middle", "Next|Header:|Item:3", "Back" } },
        PaginationCase { "PagebreakAtTheEnd_MakesNoPage",
                         [](Rows &r) { r.items(2).pagebreak(); },
                         { "First|Header:|Item:1|Item:2", "Middle", "Back" } },
        PaginationCase { "TwoPagebreaks_GiveAnEmptyTablePage",
                         [](Rows &r) { r.item(QStringLiteral("1")).pagebreak().pagebreak().item(QStringLiteral("2")); },
                         { "First|Header:|Item:1", "Middle", "Next|Header:", "Next|Header:|Item:2", "Back" } },
        PaginationCase {
            "LeadRow_GoesBeforeTheHeader",
            [](Rows &r) { r.item(QStringLiteral("L"), QStringLiteral("Lead"), ILDataSourceRow::Lead).items(1); },
            { "First|Lead:L|Header:|Item:1", "Middle", "Back" } },
        PaginationCase {
            "SummaryRowAtTheTop_NoHeaderOnThatPage",
            [](Rows &r) { r.items(6).item(QStringLiteral("T"), QStringLiteral("Total"), ILDataSourceRow::Summary); },
            { "First|Header:|Item:1|Item:2|Item:3|Item:4|Item:5|Item:6", "Middle", "Next|Total:T", "Back" } },
        PaginationCase {
            "SummaryRowLater_PageKeepsItsHeader",
            [](Rows &r) { r.items(1).item(QStringLiteral("T"), QStringLiteral("Total"), ILDataSourceRow::Summary); },
            { "First|Header:|Item:1|Total:T", "Middle", "Back" } },
        // A row taller than any table goes alone onto the next table page, and the pass goes on.
        PaginationCase {
            "RowTallerThanTheTable_StandsAlone",
            [](Rows &r) { r.items(1).item(QStringLiteral("T"), QStringLiteral("Tall")).item(QStringLiteral("2")); },
            { "First|Header:|Item:1", "Middle", "Next|Header:|Tall:T", "Next|Header:|Item:2", "Back" } },
        PaginationCase { "FirstRowTallerThanTheTable_LeavesTheFirstTableEmpty",
                         [](Rows &r) { r.item(QStringLiteral("T"), QStringLiteral("Tall")).item(QStringLiteral("2")); },
                         { "First|Header:", "Middle", "Next|Header:|Tall:T", "Next|Header:|Item:2", "Back" } },
        PaginationCase {
            "UndefinedRowID_IsSkipped",
            [](Rows &r) { r.items(1).item(QStringLiteral("x"), QStringLiteral("Nothing")).item(QStringLiteral("2")); },
            { "First|Header:|Item:1|Item:2", "Middle", "Back" } }),
    [](const ::testing::TestParamInfo<PaginationCase> &info) { return std::string(info.param.name); });

TEST(ILLayoutResolver, PlacedLeadRow_ClearsTheDidNotFitMark)
{
    // Page 1: header and a row of 150 leave 30; the lead-type row of 40 does not fit. On page 2 it goes
    // first; the row of 150 after it must pass the fit test again (room 140) and so opens page 3.
    PaginationLayout fixture;
    fixture.addPage(QStringLiteral("First"));
    fixture.addRow(QStringLiteral("Item"), 150);
    fixture.addRow(QStringLiteral("Lead"), 40);
    Rows rows;
    rows.item(QStringLiteral("1"))
        .item(QStringLiteral("L"), QStringLiteral("Lead"), ILDataSourceRow::Lead)
        .item(QStringLiteral("2"));
    // The page name repeats because the layout has only the First page. On the second page, the
    // lead row comes before the header.
    EXPECT_EQ(paginate(fixture.layout(), rows.source),
              QStringList({ "First|Header:|Item:1", "First|Lead:L|Header:", "First|Header:|Item:2" }));
}

TEST(ILLayoutResolver, HiddenRowTemplate_ProducesNoRow)
{
    PaginationLayout fixture;
    fixture.addPage(QStringLiteral("First"));
    fixture.addRow(QStringLiteral("Item"), 30);
    // The Note template is hidden, so its data row yields nothing and takes no room; the Item rows
    // on either side follow each other directly.
    fixture.addRow(QStringLiteral("Note"), 30)->setHidden(true);
    Rows rows;
    rows.items(1).item(QStringLiteral("n"), QStringLiteral("Note")).item(QStringLiteral("2"));
    EXPECT_EQ(paginate(fixture.layout(), rows.source), QStringList({ "First|Header:|Item:1|Item:2" }));
}

TEST(ILLayoutResolver, PageNumbers_CountTheProducedPagesAndAreEmptyInsideRows)
{
    PaginationLayout fixture;
    for (const QString &name : { QStringLiteral("First"), QStringLiteral("Next") }) {
        // Both table pages get a "Page <current> of <total>" text added last, which the loop below
        // reads through graphics().back().
        auto page = fixture.addPage(name);
        AttributedString text
            = labelled(QStringLiteral("Page "), QStringLiteral("page.currentPage"), QStringLiteral(" of "));
        text.append(placeholderText(QStringLiteral("page.totalPages")));
        auto number = ILGraphic::make();
        number->setBounds(QRectF(20, 50, 300, 20));
        number->setAttributedText(text);
        page->addGraphic(number);
    }
    auto row = fixture.addRow(QStringLiteral("Item"), 30);
    // The same page placeholder inside a row template resolves to empty, which gives "row on .".
    row->setAttributedText(
        labelled(QStringLiteral("row on "), QStringLiteral("page.currentPage"), QStringLiteral(".")));
    Rows rows;
    rows.items(14);
    ILLayout &layout = fixture.layout();
    QList<Error> errors;
    const auto pages = ILLayoutResolver::resolveUsingLayout(layout, rows.source, errors);
    ASSERT_TRUE(errors.isEmpty());
    // 14 rows of 30 give six on First, six on Next and two on a repeated Next: three pages.
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i]->graphics().back()->plainText(), QStringLiteral("Page %1 of 3").arg(i + 1));
    // Index 1, because index 0 of the table is the header row.
    EXPECT_EQ(pages[0]->table()->graphics()[1]->plainText(), QStringLiteral("row on ."));

    // Rendering to PDF must give the same three pages, with the resolved total in the text.
    const QByteArray pdf = layout.PDFDocumentWithDataSource(rows.source);
    EXPECT_EQ(PdfEditing::pageCount(pdf, nullptr), 3);
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("Page 3 of 3")));
}

TEST(ILLayoutResolver, PageTextThatGrows_IsFlowedBeforeTheTableIsFilled)
{
    // A text above the table grows by several lines and pushes the table down; the rows placed must
    // still end on the page.
    PaginationLayout fixture;
    // A 600 high table, moved from addPage's y of 100 down to 200.
    auto page = fixture.addPage(QStringLiteral("First"), 600);
    page->table()->setY(200);
    auto address = ILGraphic::make();
    address->setBounds(QRectF(20, 120, 300, 20));
    // Sizing to the text and the flow style are what this test relies on to let the address grow
    // and move the table.
    address->setShouldAdjustSizeToText(true);
    address->setFlowStyle(1);
    address->setAttributedText(placeholderText(QStringLiteral("entry.address")));
    page->addGraphic(address);
    fixture.addRow(QStringLiteral("Item"), 30);
    Rows rows;
    // Eight lines of address in a box only 20 high; the table must end up more than 60 below its
    // set y of 200.
    rows.source.addValue(QVariantMap { { QStringLiteral("address"), QStringLiteral("A\nB\nC\nD\nE\nF\nG\nH") } },
                         QStringLiteral("entry"));
    // 40 rows of 30 need 1200, more than one 600 table holds, so at least two pages come out.
    rows.items(40);
    QList<Error> errors;
    const auto pages = ILLayoutResolver::resolveUsingLayout(fixture.layout(), rows.source, errors);
    ASSERT_TRUE(errors.isEmpty());
    ASSERT_GE(pages.size(), 2u);
    const auto &table = *pages.front()->table();
    EXPECT_GT(table.y(), 200 + 60) << "the grown text moved the table";
    const QRectF last = table.graphics().back()->drawingBounds();
    // The last row's bottom is table y plus row y plus row height, and it must stay within the
    // page. This shows the rows were fitted to the moved table, not to its original place.
    EXPECT_LE(table.y() + last.y() + last.height(), pages.front()->height());
}

TEST(ILLayoutResolver, ScriptError_GivesOneErrorPageListingEveryError)
{
    PaginationLayout fixture;
    fixture.addPage(QStringLiteral("First"));
    auto row = fixture.addRow(QStringLiteral("Item"), 30);
    // Each Item row evaluates a script that throws with the row's item name, so the two rows fail
    // with different messages.
    auto script = ILPlaceholder::scriptPlaceholder();
    script->setScriptContent(QStringLiteral("throw new Error('broken ' + item.name)"));
    row->setAttributedText(PlaceholderAttachments::attributedStringWithPlaceholder(*script));
    Rows rows;
    rows.items(2);
    // When resolution reports errors, the PDF holds a single error page listing them instead of
    // the layout's pages, which is why "P:First" never appears.
    const QByteArray pdf = fixture.layout().PDFDocumentWithDataSource(rows.source);
    ASSERT_EQ(PdfEditing::pageCount(pdf, nullptr), 1);
    const QString text = textOf(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("broken 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("broken 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("P:First")));

    // Checks graphicWithErrors directly. The second text's y is 5 plus the first text's height
    // plus 2; for example, with a first height of 14 it sits at 21.
    QList<Error> errors { Error(QStringLiteral("d"), 1, QStringLiteral("first")),
                          Error(QStringLiteral("d"), 2, QStringLiteral("second")) };
    const ILGraphic::Ptr errorPage = ILLayout::graphicWithErrors(errors);
    ASSERT_EQ(errorPage->graphics().size(), 2u);
    EXPECT_EQ(errorPage->width(), 400);
    EXPECT_EQ(errorPage->graphics()[0]->y(), 5);
    EXPECT_EQ(errorPage->graphics()[1]->y(), 5 + errorPage->graphics()[0]->height() + 2);
    EXPECT_EQ(errorPage->lineColor(), QColor(Qt::red));
}

TEST(ILLayoutResolver, LayoutWithoutPages_RendersNothing)
{
    auto layout = ILLayout::make();
    Rows rows;
    rows.items(3);
    // No pages means an empty PDF, whether or not an error pointer is passed.
    EXPECT_TRUE(layout->PDFDocumentWithDataSource(rows.source).isEmpty());
    // Nothing, and says so.
    Error error;
    // With an error pointer, the error carries ILLayout's domain and NoPagesErrorCode.
    EXPECT_TRUE(layout->PDFDocumentWithDataSource(rows.source, {}, &error).isEmpty());
    EXPECT_EQ(error.domain(), ILLayout::kErrorDomain);
    EXPECT_EQ(error.code(), ILLayout::NoPagesErrorCode);
}

TEST(ILLayoutResolver, PdfThatCannotBeWritten_IsEmptyWithTheWritersError)
{
    PaginationLayout fixture;
    // A page 20000 wide makes the PDF writer fail. The layout then returns an empty array and
    // passes PdfWriter's page-size error code on.
    fixture.addPage(QStringLiteral("First"))->setSize(QSizeF(20000, 800));
    fixture.addRow(QStringLiteral("Item"), 30);
    Rows rows;
    rows.items(2);
    Error error;
    EXPECT_TRUE(fixture.layout().PDFDocumentWithDataSource(rows.source, {}, &error).isEmpty());
    EXPECT_EQ(error.code(), PdfWriter::kErrorCodePageSize) << error.toString().toStdString();
}

// A page text whose height follows the page count can make the count swing: odd counts make it tall
// (20 rows need two pages), even ones short (they fit on one). The passes run out with one page made
// after printing 2; that page must print 1.
TEST(ILLayoutResolver, PageCountThatDoesNotSettle_IsLoggedAndThePagesPrintTheCountWritten)
{
    PaginationLayout fixture;
    auto page = fixture.addPage(QStringLiteral("First"));
    // The table runs from its y to the page bottom, so the room for rows depends on how far the
    // count text pushes the table down.
    page->table()->setHeight(page->height() - page->table()->y());
    auto count = ILResolvableGraphic::make();
    count->setBounds(QRectF(20, 50, 300, 20));
    count->setShouldAdjustSizeToText(true);
    count->setFlowStyle(1);
    count->setAttributedText(labelled(QStringLiteral("of "), QStringLiteral("page.totalPages")));
    // The script reads the number after "of ". When it is odd, the script appends nine line breaks
    // and a dot, making the text tall; an even count leaves one line.
    count->setScriptContent(
        QStringLiteral("if (graphic.text.substring(3) % 2 == 1) graphic.text = graphic.text + '\\n\\n\\n\\n\\n\\n\\n\\n\\n.'"));
    page->addGraphic(count);
    fixture.addRow(QStringLiteral("Item"), 30);
    Rows rows;
    rows.items(20);

    // The recording logger is attached only around the resolve call, and the log is flushed before
    // removal so the resolver's message reaches its texts.
    auto logger = std::make_shared<RecordingLogger>();
    LGLog::addLogger(logger);
    QList<Error> errors;
    const auto pages = ILLayoutResolver::resolveUsingLayout(fixture.layout(), rows.source, errors);
    LGLog::flushLog();
    LGLog::removeLogger(logger);
    ASSERT_TRUE(errors.isEmpty()) << errors.first().localizedDescription().toStdString();
    ASSERT_EQ(pages.size(), 1u);
    const auto printed = std::find_if(pages[0]->graphics().begin(), pages[0]->graphics().end(),
                                      [](const ILGraphic::Ptr &g) { return g->plainText().startsWith(QStringLiteral("of ")); });
    ASSERT_NE(printed, pages[0]->graphics().end());
    // "of 1" followed by a line break means the script's odd branch ran on the final count of 1,
    // although the rows were laid out while the count read 2.
    EXPECT_TRUE((*printed)->plainText().startsWith(QStringLiteral("of 1\n"))) << (*printed)->plainText().toStdString();
    // Its rows stay where the last pass put them.
    EXPECT_EQ(pages[0]->table()->graphics().size(), 21u);
    // Matched by substring, so the rest of the log message may differ.
    const std::vector<QString> lines = logger->texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.contains(QStringLiteral("page count did not settle"));
    }));
}

TEST(ILLayoutResolver, Header_IsResolvedAfterEveryRowWasMerged)
{
    PaginationLayout fixture;
    fixture.addPage(QStringLiteral("First"));
    fixture.addRow(QStringLiteral("Item"), 30);
    // The header template now prints item.name as well. Header:3 shows that the header is resolved
    // after all rows, with the values of the last row merged.
    fixture.layout()
        .tableRowForRowID(QStringLiteral("Header"))
        ->setAttributedText(labelled(QStringLiteral("Header:"), QStringLiteral("item.name")));
    Rows rows;
    rows.items(3);
    const QStringList pages = paginate(fixture.layout(), rows.source);
    EXPECT_EQ(pages, QStringList({ "First|Header:3|Item:1|Item:2|Item:3" }));
}
