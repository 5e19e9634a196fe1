/*
 * Tests that drive the PDF writer, editor and renderer and check their output with outside
 * command-line tools. qpdf must accept each file, pdftotext must find the painted text, and page
 * counts and sizes are read back through PdfEditing. Each test makes its documents fresh with
 * PdfWriter, so every check starts from bytes whose pages and text are known. Error paths pass an
 * Error and expect it to be filled while the call returns an empty or null result.
 */
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"
#include "Platform/Pdf/PdfToolSupport.h"
#include "Platform/Pdf/PdfWriter.h"
#include "Platform/Text/FontSubstitution.h"

#include <QPainter>
#include <limits>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using PdfToolSupport::qpdfCheckPasses;
using PdfToolSupport::runTool;

// "-" makes pdftotext print to standard output, which runTool returns, so a run that prints
// nothing gives an empty string and every contains check on it fails.
QString textOf(const QByteArray &pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("IN"), QStringLiteral("-")}, pdf).output;
}

// Makes one page per text, all of one size, each drawn at (10, 30) in a substituted Helvetica that
// pdftotext can read back. finish gets a null Error, so a failure shows only as empty bytes.
QByteArray pagesWithText(const QStringList &texts, const QSizeF &size = QSizeF(200, 100))
{
    PdfWriter writer;
    for (const QString &text : texts) {
        QPainter *painter = writer.beginPage(size);
        painter->setFont(FontSubstitution::font(QStringLiteral("Helvetica"), 12));
        painter->drawText(QPointF(10, 30), text);
    }
    return writer.finish(nullptr);
}

} // namespace

// The fractional sizes show that sizes are kept exactly. The second beginPage starts a new page
// with its own size and font.
TEST(PdfWriter, PagesOfTheirOwnSizes_AreValidAndExact)
{
    PdfWriter writer;
    QPainter *painter = writer.beginPage(QSizeF(100.5, 200.25));
    painter->setFont(FontSubstitution::font(QStringLiteral("Helvetica"), 12));
    painter->drawText(QPointF(10, 30), QStringLiteral("First page"));
    painter = writer.beginPage(QSizeF(842, 595));
    painter->setFont(FontSubstitution::font(QStringLiteral("Times"), 12));
    painter->drawText(QPointF(10, 30), QStringLiteral("Second page"));
    Error error;
    const QByteArray pdf = writer.finish(&error);
    ASSERT_FALSE(pdf.isEmpty()) << error.toString().toStdString();

    EXPECT_TRUE(qpdfCheckPasses(pdf));
    EXPECT_EQ(PdfEditing::pageCount(pdf, nullptr), 2);
    EXPECT_EQ(PdfEditing::pageSize(pdf, 0, nullptr), QSizeF(100.5, 200.25));
    EXPECT_EQ(PdfEditing::pageSize(pdf, 1, nullptr), QSizeF(842, 595));
    const QString text = textOf(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("First page")));
    EXPECT_TRUE(text.contains(QStringLiteral("Second page")));
}

// finish without any beginPage still yields a file. qpdf's own page count is asked as well, so the
// zero is not only PdfEditing's reading.
TEST(PdfWriter, NoPages_GivesADocumentWithZeroPages)
{
    PdfWriter writer;
    const QByteArray pdf = writer.finish(nullptr);
    EXPECT_TRUE(qpdfCheckPasses(pdf));
    EXPECT_EQ(PdfEditing::pageCount(pdf, nullptr), 0);
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), QStringLiteral("IN")}, pdf).output.trimmed(), QStringLiteral("0"));
}

// Such sizes come only from damaged layouts; written anyway they gave files that qpdf repairs with
// warnings and other readers refuse, reported as success.
TEST(PdfWriter, PageSizesPdfCannotHold_FailTheDocumentWithAReason)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A good page is begun before each refused size, so the test shows that one bad page fails the
    // whole document and every later beginPage too.
    const QSizeF refused[] = { { inf, 100 }, { 100, nan }, { 1e30, 100 }, { 14400.5, 100 }, { 100, -1 } };
    for (const QSizeF &size : refused) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()).toStdString());
        PdfWriter writer;
        ASSERT_TRUE(writer.beginPage(QSizeF(200, 100)));
        EXPECT_EQ(writer.beginPage(size), nullptr);
        EXPECT_EQ(writer.beginPage(QSizeF(200, 100)), nullptr) << "the document has failed";
        Error error;
        // The failure surfaces at finish: no bytes, and the Error carries the writer's page-size
        // code and a readable reason.
        EXPECT_TRUE(writer.finish(&error).isEmpty());
        EXPECT_EQ(error.code(), PdfWriter::kErrorCodePageSize);
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("cannot be written"))) << error.toString().toStdString();
    }
    // The largest page PDF has is written.
    PdfWriter writer;
    ASSERT_TRUE(writer.beginPage(QSizeF(PdfWriter::kMaxPageSide, PdfWriter::kMaxPageSide)));
    Error error;
    const QByteArray pdf = writer.finish(&error);
    ASSERT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
    EXPECT_TRUE(qpdfCheckPasses(pdf));
    EXPECT_EQ(PdfEditing::pageSize(pdf, 0, nullptr), QSizeF(PdfWriter::kMaxPageSide, PdfWriter::kMaxPageSide));
}

TEST(PdfWriter, Links_BecomeUriAnnotationsOverTheirArea)
{
    PdfWriter writer;
    writer.beginPage(QSizeF(300, 400));
    // The %20 in the address checks that the URI is written as given, not decoded.
    writer.addLink(QRectF(10, 20, 100, 30), QUrl(QStringLiteral("https://example.com/a%20b")));
    Error error;
    const QByteArray pdf = writer.finish(&error);
    ASSERT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
    EXPECT_TRUE(qpdfCheckPasses(pdf));
    // qpdf's JSON dump of all objects is searched as plain text for the annotation's URI and
    // rectangle entries.
    const QString json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=1"), QStringLiteral("--json-key=objects"), QStringLiteral("IN")}, pdf).output;
    EXPECT_TRUE(json.contains(QStringLiteral("\"/URI\": \"https://example.com/a%20b\""))) << json.toStdString();
    // Top-left (10, 20, 100 × 30) on a 400-high page is (10, 350)–(110, 380) in PDF space.
    EXPECT_TRUE(json.contains(QRegularExpression(QStringLiteral("\"/Rect\":\\s*\\[\\s*10,\\s*350,\\s*110,\\s*380\\s*\\]")))) << json.toStdString();
}

TEST(PdfEditing, InsertJoinAndExtract_MovePagesWithTheirContent)
{
    const QByteArray ab = pagesWithText({QStringLiteral("Alpha"), QStringLiteral("Bravo")});
    const QByteArray c = pagesWithText({QStringLiteral("Charlie")}, QSizeF(300, 300));
    Error error;

    // Inserting c at index 1 puts Charlie between Alpha and Bravo. The pdftotext order confirms
    // that the content moved with the page, and page 1's 300 × 300 size shows that the inserted
    // page kept its own size.
    const QByteArray inserted = PdfEditing::insertPages(ab, c, 1, &error);
    ASSERT_EQ(PdfEditing::pageCount(inserted, nullptr), 3) << error.toString().toStdString();
    EXPECT_TRUE(qpdfCheckPasses(inserted));
    EXPECT_EQ(PdfEditing::pageSize(inserted, 1, nullptr), QSizeF(300, 300));
    const QString text = textOf(inserted);
    EXPECT_LT(text.indexOf(QStringLiteral("Alpha")), text.indexOf(QStringLiteral("Charlie")));
    EXPECT_LT(text.indexOf(QStringLiteral("Charlie")), text.indexOf(QStringLiteral("Bravo")));

    // After the insertion Bravo sits at index 2, so the extracted one-page document must hold only
    // its text.
    const QByteArray second = PdfEditing::extractPage(inserted, 2, &error);
    EXPECT_EQ(PdfEditing::pageCount(second, nullptr), 1);
    EXPECT_TRUE(qpdfCheckPasses(second));
    EXPECT_EQ(textOf(second).trimmed(), QStringLiteral("Bravo"));

    // The empty document adds no pages, so 2 + 1 + 0 gives 3. Joining nothing gives a zero-page
    // document, not the -1 of a failed count.
    const QByteArray joined = PdfEditing::join({ab, c, PdfEditing::emptyDocument()}, &error);
    EXPECT_EQ(PdfEditing::pageCount(joined, nullptr), 3);
    EXPECT_TRUE(qpdfCheckPasses(joined));
    EXPECT_EQ(PdfEditing::pageCount(PdfEditing::join({}, nullptr), nullptr), 0);
}

TEST(PdfEditing, BadDataOrPages_AreErrors)
{
    const QByteArray one = pagesWithText({QStringLiteral("One")});
    struct Case {
        const char *name;
        std::function<bool(Error *)> call; // true when the call failed as it should
    };
    // Each case is true only when its call returned its failure marker (-1, empty bytes or a null
    // image). The loop then also requires the Error to be set, so a failure without a reason still
    // fails the test.
    const Case cases[] = {
        {"count of garbage", [](Error *e) { return PdfEditing::pageCount("garbage", e) == -1; }},
        {"truncated", [&](Error *e) { return PdfEditing::pageCount(one.left(40), e) == -1; }},
        {"extract past end", [&](Error *e) { return PdfEditing::extractPage(one, 1, e).isEmpty(); }},
        {"insert past end", [&](Error *e) { return PdfEditing::insertPages(one, one, 2, e).isEmpty(); }},
        {"link on missing page", [&](Error *e) { return PdfEditing::addLinks(one, {{3, QRectF(0, 0, 1, 1), QUrl("http://x")}}, e).isEmpty(); }},
        {"render garbage", [](Error *e) { return PdfRenderer::renderPage("garbage", 0, QSize(10, 10), e).isNull(); }},
        {"render missing page", [&](Error *e) { return PdfRenderer::renderPage(one, 4, QSize(10, 10), e).isNull(); }},
        {"render huge", [&](Error *e) { return PdfRenderer::renderPage(one, 0, QSize(100000, 100000), e).isNull(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_TRUE(c.call(&error));
        EXPECT_FALSE(error.isNull());
    }
}

TEST(PdfRenderer, RenderPage_DrawsTheContentWhereItWasPainted)
{
    PdfWriter writer;
    QPainter *painter = writer.beginPage(QSizeF(100, 50));
    painter->fillRect(QRectF(0, 0, 50, 50), Qt::black); // the left half
    const QByteArray pdf = writer.finish(nullptr);
    EXPECT_EQ(PdfRenderer::pageSize(pdf, 0, nullptr), QSizeF(100, 50));
    // Rendering at twice the page size maps the painted x range 0–50 to pixels 0–100. Pixel (20,
    // 50) must be black and (180, 50) nearly white, which also shows left and right are not
    // swapped.
    const QImage image = PdfRenderer::renderPage(pdf, 0, QSize(200, 100), nullptr);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qGray(image.pixel(20, 50)), 0);
    EXPECT_GT(qGray(image.pixel(180, 50)), 250);
}
