/*
 * Tests inserting and joining PDF pages, the page range and page rects of INPDFPrinter, printing
 * through INQtPrintService to a file or to a device, and how printWithJobTitle hands the job
 * title, page range and centring default to a print service. pagesWithText makes small PDFs with
 * one word per page, and pageTexts reads the words back with pdftotext. This lets a check of page
 * order compare lists of words. RecordingService stands in for a real service, so the arguments of
 * a job can be inspected without printing.
 */
#include "Layout/Printing/INPDFPrinter.h"
#include "Layout/Printing/PDFDocumentAdditions.h"
#include "Layout/Printing/Qt/INQtPrintService.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"
#include "Platform/Pdf/PdfWriter.h"
#include "Platform/Text/FontSubstitution.h"

#include "Layout/LayoutTestSupport.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <gtest/gtest.h>

using namespace LayoutTestSupport;

namespace {

// One page per text, each with the text in large letters and of its own size.
QByteArray pagesWithText(const QStringList &texts, const QSizeF &size = QSizeF(300, 200))
{
    // Each text becomes one page of `size` (300x200 by default), drawn at size 40 with its
    // baseline at (20,100). The dark-pixel scan in the file printing test relies on this
    // placement.
    PdfWriter writer;
    for (const QString &text : texts) {
        QPainter *painter = writer.beginPage(size);
        painter->setFont(FontSubstitution::font(QStringLiteral("Helvetica"), 40));
        painter->drawText(QPointF(20, 100), text);
    }
    return writer.finish(nullptr);
}

QStringList pageTexts(const QByteArray &pdf)
{
    QStringList texts;
    // pdftotext separates pages with form feeds. Blank pages are dropped and each page is trimmed,
    // so the list has one word per drawn page.
    for (const QString &page : runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, pdf)
                                   .output.split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        if (!page.trimmed().isEmpty())
            texts.append(page.trimmed());
    }
    return texts;
}

// Saves the title, page range and centring flag it receives, then reports Cancelled without
// printing anything.
class RecordingService : public INPrintService
{
public:
    Outcome runPrintJob(const QString &jobTitle, INPDFPrinter &printer, const INPrintSettings &settings,
                        Error *) override
    {
        title = jobTitle;
        pages = printer.knowsPageRange();
        centred = settings.verticallyCentered;
        return Outcome::Cancelled;
    }
    QString title;
    QPair<int, int> pages;
    bool centred = false;
};

} // namespace

TEST(PDFDocumentAdditions, InsertingAllPages_PutsThemInOrderAtTheIndex)
{
    QByteArray document = pagesWithText({ QStringLiteral("old1"), QStringLiteral("old2") });
    const QByteArray other = pagesWithText({ QStringLiteral("new1"), QStringLiteral("new2"), QStringLiteral("new3") });
    Error error;
    ASSERT_TRUE(PDFDocumentAdditions::insertAllPagesFromPDFDocument(document, other, 1, &error))
        << error.toString().toStdString();
    // Index 1 puts the three new pages after the first old page and keeps their order: old1, new1,
    // new2, new3, old2.
    EXPECT_EQ(pageTexts(document), QStringList({ "old1", "new1", "new2", "new3", "old2" }));
    EXPECT_TRUE(qpdfCheckPasses(document));

    // An index past the five pages and an input that isn't a PDF both fail. Comparing bytes with
    // `before` shows that a failed insert leaves the document untouched.
    const QByteArray before = document;
    EXPECT_FALSE(PDFDocumentAdditions::insertAllPagesFromPDFDocument(document, other, 9, &error));
    EXPECT_FALSE(PDFDocumentAdditions::insertAllPagesFromPDFDocument(document, QByteArray("not a pdf"), 0, &error));
    EXPECT_EQ(document, before);

    // joinDocuments concatenates the documents in list order.
    const QByteArray joined = PDFDocumentAdditions::joinDocuments({ pagesWithText({ QStringLiteral("a") }), other });
    EXPECT_EQ(pageTexts(joined), QStringList({ "a", "new1", "new2", "new3" }));
}

TEST(INPDFPrinter, PageRangeAndRects_FollowTheDocument)
{
    INPDFPrinter printer(pagesWithText({ QStringLiteral("one"), QStringLiteral("two") }, QSizeF(400, 250)));
    printer.endPage();
    // Page numbers start at 1. Page 1 has the size of the first page, while pages 0 and 3, outside
    // 1..2, give an empty rect.
    EXPECT_EQ(printer.knowsPageRange(), qMakePair(1, 2));
    EXPECT_EQ(printer.currentPage(), 0) << "a new job starts at the first page";
    EXPECT_EQ(printer.rectForPage(1), QRectF(0, 0, 400, 250));
    EXPECT_TRUE(printer.rectForPage(3).isEmpty());
    EXPECT_TRUE(printer.rectForPage(0).isEmpty());
}

TEST(INQtPrintService, PrintingToAFile_GivesOnePrintedPageEach)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("printed.pdf"));
    INQtPrintService service;
    service.setOutputFileName(output);
    INPDFPrinter printer(pagesWithText({ QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE") }));
    Error error;
    // Default settings, with the output file set, must give Printed and a real PDF at `output`.
    ASSERT_EQ(service.runPrintJob(QStringLiteral("Invoice 7"), printer, {}, &error), INPrintService::Outcome::Printed)
        << error.toString().toStdString();
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    EXPECT_TRUE(qpdfCheckPasses(printed));
    ASSERT_EQ(PdfEditing::pageCount(printed, nullptr), 3);
    const QSizeF size = PdfEditing::pageSize(printed, 0, nullptr);
    // A tolerance of 1 point lets the page size survive rounding in the print path.
    EXPECT_NEAR(size.width(), 300, 1);
    EXPECT_NEAR(size.height(), 200, 1);
    // The page was drawn: dark text on white where the original has it.
    const QImage page = PdfRenderer::renderPage(printed, 0, QSize(300, 200), nullptr);
    // Counts dark pixels in the box around where pagesWithText draws the word. More than 200
    // proves glyphs were drawn, and the corner pixel being pure white shows the background was not
    // filled dark.
    int dark = 0;
    for (int y = 60; y < 110; ++y) {
        for (int x = 20; x < 150; ++x)
            dark += qGray(page.pixel(x, y)) < 100;
    }
    EXPECT_GT(dark, 200);
    EXPECT_EQ(qGray(page.pixel(290, 190)), 255);
    // The text stays text, each page with its own.
    EXPECT_EQ(runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, printed).output.simplified(),
              QStringLiteral("ONE TWO THREE"));

    // The pages the user chose, alone.
    ASSERT_TRUE(printer.printToPDFFile(output, &error, 2, 3)) << error.toString().toStdString();
    QFile chosen(output);
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_EQ(runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, chosen.readAll()).output.simplified(),
              QStringLiteral("TWO THREE"));

    // A printer made without a document has nothing to print, and the service reports Failed.
    INPDFPrinter empty;
    EXPECT_EQ(service.runPrintJob(QStringLiteral("Nothing"), empty, {}, &error), INPrintService::Outcome::Failed);
}

TEST(PDFDocumentAdditions, Printing_TakesTheJobTitleAndTheCentringDefault)
{
    QTemporaryDir dir;
    // The defaults live in a temporary INI file, so an absent key really is absent and the user's
    // own settings are not touched.
    UserDefaults defaults(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat));
    RecordingService service;
    const QByteArray pdf = pagesWithText({ QStringLiteral("x"), QStringLiteral("y") });
    EXPECT_EQ(PDFDocumentAdditions::printWithJobTitle(pdf, QStringLiteral("Statement"), service, defaults),
              INPrintService::Outcome::Cancelled);
    EXPECT_EQ(service.title, QStringLiteral("Statement"));
    EXPECT_EQ(service.pages, qMakePair(1, 2));
    EXPECT_FALSE(service.centred) << "absent means off";
    // Printing again after setting the key shows that printWithJobTitle reads the default on each
    // call.
    defaults.setValue(true, INPrintSettings::kVerticallyCenteredKey);
    PDFDocumentAdditions::printWithJobTitle(pdf, QStringLiteral("Statement"), service, defaults);
    EXPECT_TRUE(service.centred);
}

TEST(INPDFPrinter, PageRange_PrintsOnlyThosePages)
{
    QTemporaryDir dir;
    QPdfWriter device(dir.filePath(QStringLiteral("range.pdf")));
    const QByteArray original
        = pagesWithText({ QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE") });
    INPDFPrinter printer(original);
    Error error;
    ASSERT_TRUE(printer.printToDevice(device, {}, &error, 2, 3)) << error.toString().toStdString();
    QFile file(dir.filePath(QStringLiteral("range.pdf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    ASSERT_EQ(PdfEditing::pageCount(printed, nullptr), 2);
    // The first printed page looks like the second original page, not the first.
    const auto difference = [&](int originalPage) {
        const QImage a
            = PdfRenderer::renderPage(printed, 0, QSize(150, 100), nullptr).convertToFormat(QImage::Format_Grayscale8);
        const QImage b = PdfRenderer::renderPage(original, originalPage, QSize(150, 100), nullptr)
                             .convertToFormat(QImage::Format_Grayscale8);
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        }
        return sum;
    };
    EXPECT_LT(difference(1) * 3, difference(0));
    INPDFPrinter other(pagesWithText({ QStringLiteral("ONE") }));
    QPdfWriter unused(dir.filePath(QStringLiteral("none.pdf")));
    // A range of 4 to 5 on a one-page document fails.
    EXPECT_FALSE(other.printToDevice(unused, {}, &error, 4, 5));
}
