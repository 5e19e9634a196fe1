/*
 * Tests the save, print and e-mail share actions of the preview, each of which has the preview
 * renderer make the document's PDF and then hands it to a file dialog, the print service or the
 * document sender. SetUp finalises the fixture's invoice so every action works on a numbered
 * document. The checks read the PDFs back with external PDF tools to prove the line text, fonts
 * and pages arrive, and cover the failures each road shows as an alert. The file-writing helpers
 * that refuse empty PDFs and clean proposed file names are tested at the end.
 */
#include "Workbench/Sending/INPreviewShareAction.h"

#include "Layout/Printing/Qt/INQtPrintService.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"
#include "Platform/Text/UnprintableCharacters.h"
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/PDFFileWriting.h"

#include "Platform/Pdf/PdfToolSupport.h"
#include "Workbench/Sending/SendingTestSupport.h"

#include <QDir>
#include <array>
#include <QFile>
#include <QFileInfo>
#include <QFont>

namespace {

class INPreviewShareActionTest : public SendingTest
{
protected:
    void SetUp() override
    {
        SendingTest::SetUp();
        const QDateTime sent(QDate(2024, 3, 14), QTime(0, 0));
        // Finalises directly through the model controller, ignoring inventory and keeping the
        // number, which leaves the invoice numbered 0001 as the tests expect.
        INEntryFinalizeController(*context).finalizeEntry(invoice, sent, sent, {},
                                                          INEntryFinalizeController::Inventory::Ignore,
                                                          INEntryFinalizeController::Numbering::KeepNumber, sent);
    }

    // Every action is given the fixture's services, the shared renderer and the object it acts on
    // before it is used.
    template<class Action> std::unique_ptr<Action> makeAction(MOEntry *object)
    {
        auto action = std::make_unique<Action>(services());
        action->setPreviewController(&renderer);
        action->setObject(object);
        return action;
    }
    // Save as PDF, print and e-mail over one document: the three roads a PDF leaves by.
    std::array<std::unique_ptr<INPreviewShareAction>, 3> everyShareAction(MOEntry *object)
    {
        return { makeAction<INPreviewSaveAction>(object), makeAction<INPreviewPrintAction>(object),
                 makeAction<INPreviewEmailAction>(object) };
    }
    // Runs the action and answers its completion: -1 when it has not (yet) ended.
    int perform(INPreviewShareAction &action)
    {
        // Stays -1 when the action has not called its completion by the time perform returns, as
        // with an e-mail still being written; otherwise 1 for done and 0 for not done.
        int outcome = -1;
        action.perform(&window, [&outcome](bool done) { outcome = done ? 1 : 0; });
        return outcome;
    }

    INPreviewViewControllerEntryDelegate delegate;
    INPreviewRenderer renderer { delegate };
};

QString textOf(const QByteArray &pdf)
{
    return PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, pdf).output;
}

// Gives an empty array when the file cannot be opened, so later text checks fail instead of
// crashing.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Saving proposes the document number plus .pdf as the file name, allows only the pdf type and
// writes a PDF that contains a line's text.
TEST_F(INPreviewShareActionTest, Save_ProposesTheNumberAsFileNameAndWritesThePDF)
{
    ASSERT_EQ(invoice->nr(), QStringLiteral("0001"));
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    fileDialogs.saveAnswer = QUrl::fromLocalFile(path);
    auto action = makeAction<INPreviewSaveAction>(invoice);
    EXPECT_EQ(perform(*action), 1);
    ASSERT_EQ(fileDialogs.saveOptions.size(), 1);
    EXPECT_EQ(fileDialogs.saveOptions[0].nameFieldValue, QStringLiteral("0001.pdf"));
    EXPECT_EQ(fileDialogs.saveOptions[0].allowedTypes, QStringList { "pdf" });
    EXPECT_TRUE(textOf(contentsOf(path)).contains(QStringLiteral("Discovery workshop")));
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST_F(INPreviewShareActionTest, Save_CancelWritesNothing_UnwritableFolderIsShownAndKeepsTheOldFile)
{
    auto action = makeAction<INPreviewSaveAction>(invoice);
    // An empty URL is how the fake file dialog reports Cancel; the action ends with 0 and no
    // alert.
    fileDialogs.saveAnswer = QUrl();
    EXPECT_EQ(perform(*action), 0);
    EXPECT_TRUE(alerts.alerts.isEmpty());

    // A folder where the file should be: the save file cannot replace it.
    const QString blocked = dir.filePath(QStringLiteral("blocked.pdf"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    fileDialogs.saveAnswer = QUrl::fromLocalFile(blocked);
    // Writing over a folder fails; the alert names the file and the folder is left in place.
    EXPECT_EQ(perform(*action), 0);
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("The PDF could not be saved."));
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(QStringLiteral("blocked.pdf")));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// Without a layout no PDF can be made, so each of the three actions ends with 0 and the same
// alert, and nothing is saved, printed or sent.
TEST_F(INPreviewShareActionTest, WithoutLayout_EveryActionShowsTheErrorAndSendsNothing)
{
    invoice->setLayout(nullptr);
    fileDialogs.saveAnswer = QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.pdf")));
    for (auto &action : everyShareAction(invoice)) {
        alerts.alerts.clear();
        EXPECT_EQ(perform(*action), 0) << action->title().toStdString();
        ASSERT_EQ(alerts.alerts.size(), 1) << action->title().toStdString();
        EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("The PDF could not be made."));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
    EXPECT_TRUE(printing.jobTitles.isEmpty());
    EXPECT_TRUE(sender.messages.isEmpty());
}

TEST_F(INPreviewShareActionTest, Email_WritesIntoAPrivateFolderReplacingAnEarlierFile)
{
    // E-mail attachments go to a private folder, which must grant group read and other read, write
    // and execute none of the checked permissions.
    const QString folder = PDFFileWriting::privateTemporaryFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFileDevice::Permissions());
    const QString path = QDir(folder).filePath(QStringLiteral("0001.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file of the same name");
    }
    auto action = makeAction<INPreviewEmailAction>(invoice);
    action->setRecipient(QStringLiteral("jonas@fernwood.example"));
    action->setSubject(QStringLiteral("Invoice 0001"));
    action->setBody(QStringLiteral("Please find attached."));
    // Completion waits for the fake sender, so perform returns before it and gives -1.
    EXPECT_EQ(perform(*action), -1) << "the message is still being written";
    ASSERT_EQ(sender.messages.size(), 1);
    EXPECT_EQ(sender.messages[0].filePath, path);
    EXPECT_EQ(sender.messages[0].subject, QStringLiteral("Invoice 0001"));
    EXPECT_TRUE(textOf(sender.messages[0].fileData).contains(QStringLiteral("Wireframes")));
}

TEST_F(INPreviewShareActionTest, Email_WithoutASender_IsShown)
{
    SendingServices none = services();
    // A sender factory that returns null makes the e-mail action fail with an alert instead of
    // sending.
    none.documentSender = [](ManagedObjectContext &) -> INDocumentSender * { return nullptr; };
    INPreviewEmailAction action(none);
    action.setPreviewController(&renderer);
    action.setObject(invoice);
    EXPECT_EQ(perform(action), 0);
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("The document could not be e-mailed."));
}

// A cancelled print job ends with 0 and no alert; a failed one ends with 0 and shows the print
// service's reason; both jobs carry the document's file name as title.
TEST_F(INPreviewShareActionTest, Print_FailedJobIsShown_CancelledIsNot)
{
    auto action = makeAction<INPreviewPrintAction>(invoice);
    printing.outcome = INPrintService::Outcome::Cancelled;
    EXPECT_EQ(perform(*action), 0);
    EXPECT_TRUE(alerts.alerts.isEmpty());
    printing.outcome = INPrintService::Outcome::Failed;
    EXPECT_EQ(perform(*action), 0);
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("The printer is out of paper."));
    EXPECT_EQ(printing.jobTitles, (QStringList { "0001.pdf", "0001.pdf" }));
}

TEST_F(INPreviewShareActionTest, Print_ThroughQPrinterToAPDFFile_CarriesTheInvoicesPages)
{
    // Uses the Qt print service writing to a PDF file, so the printed output can be read back and
    // checked.
    INQtPrintService qtPrinting(&window);
    const QString output = dir.filePath(QStringLiteral("printed.pdf"));
    qtPrinting.setOutputFileName(output);
    interface.printing = &qtPrinting;
    auto action = makeAction<INPreviewPrintAction>(invoice);
    EXPECT_EQ(perform(*action), 1);
    const QByteArray printed = contentsOf(output);
    Error error;
    EXPECT_EQ(PdfEditing::pageCount(printed, &error), 1) << error.toString().toStdString();
    EXPECT_TRUE(PdfToolSupport::qpdfCheckPasses(printed));
    // Printed to a file, the pages keep their text (not pictures of it), and carry the invoice's ink.
    const QString text = PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, printed).output;
    EXPECT_TRUE(text.contains(QStringLiteral("0001"))) << text.toStdString();
    // Renders the first page small and counts dark pixels, below a grey level of 160, as proof the
    // page carries ink; more than 50 is the bar.
    const QImage page = PdfRenderer::renderPage(printed, 0, QSize(120, 170), &error);
    ASSERT_FALSE(page.isNull()) << error.toString().toStdString();
    int inked = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x)
            inked += qGray(page.pixel(x, y)) < 160;
    }
    EXPECT_GT(inked, 50);
}

// Characters that no font can show are listed in an alert before any PDF leaves, and Cancel stops
// every road; characters a fallback font has print in that font without being listed.
TEST_F(INPreviewShareActionTest, CharactersNoFontHas_AreNamedBeforeThePDFLeaves_OthersPrintInAFallbackFont)
{
    // The layout's Helvetica lacks the cup, which a desktop font has; no font here has the hieroglyph.
    const QString cup = QString::fromUtf8("\u2615"), hieroglyph = QString::fromUtf8("\U00013000");
    // The test only means something where no font has the hieroglyph, so it is skipped otherwise.
    if (!UnprintableCharacters::in(hieroglyph, QFont(QStringLiteral("Helvetica"))).contains(hieroglyph))
        GTEST_SKIP() << "a font on this machine has U+13000";
    ASSERT_TRUE(UnprintableCharacters::in(cup, QFont(QStringLiteral("Helvetica"))).isEmpty());
    invoice->orderedLineItems().first()->setTitle(QStringLiteral("Coffee %1 %2").arg(cup, hieroglyph));
    const QString path = dir.filePath(QStringLiteral("0001.pdf"));
    fileDialogs.saveAnswer = QUrl::fromLocalFile(path);

    // Cancel: nothing leaves by any road.
    alerts.answer = 1;
    auto actions = everyShareAction(invoice);
    for (auto &action : actions) {
        alerts.alerts.clear();
        EXPECT_EQ(perform(*action), 0) << action->title().toStdString();
        ASSERT_EQ(alerts.alerts.size(), 1) << action->title().toStdString();
        EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Some characters cannot print."));
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Continue", "Cancel" }));
        const QString said = alerts.alerts[0].informativeText;
        // The alert names the hieroglyph and the line it sits in, but not the cup followed by a
        // closing quote, as the cup is not among the listed characters.
        EXPECT_TRUE(said.contains(hieroglyph) && said.contains(QStringLiteral("Coffee")) && !said.contains(cup + QChar(0x201D)))
            << said.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(printing.jobTitles.isEmpty());
    EXPECT_TRUE(sender.messages.isEmpty());

    // Continue: the PDF is saved; the cup prints in the desktop's fallback font, as text a reader finds.
    alerts.answer = 0;
    alerts.alerts.clear();
    EXPECT_EQ(perform(*actions[0]), 1);
    EXPECT_EQ(alerts.alerts.size(), 1);
    const QByteArray pdf = contentsOf(path);
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("Coffee %1").arg(cup))) << textOf(pdf).toStdString();
    const QString fonts = PdfToolSupport::runTool(QStringLiteral("pdffonts"), { QStringLiteral("IN") }, pdf).output;
    // The fallback font's name in the PDF's font list proves the cup was set as text in a font
    // that has it.
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();

    // A text every font of the layout has asks nothing.
    invoice->orderedLineItems().first()->setTitle(QStringLiteral("Coffee"));
    alerts.alerts.clear();
    EXPECT_EQ(perform(*actions[0]), 1);
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

// An empty or page-less PDF is refused without a file being created, and proposed file names are
// cleaned before use.
TEST(PDFFileWriting, RefusesAPDFWithoutPages_AndNamesAreSafe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("statement.pdf"));
    Error error;
    EXPECT_FALSE(PDFFileWriting::writePDF(PdfEditing::emptyDocument(), path, &error));
    // A page-less document reports the dedicated error code; a null error pointer is allowed, as
    // the next call shows.
    EXPECT_EQ(error.code(), PDFFileWriting::NoPagesErrorCode);
    EXPECT_FALSE(PDFFileWriting::writePDF(QByteArray(), path, nullptr));
    EXPECT_FALSE(QFile::exists(path));

    const struct
    {
        const char *given, *expected;
    } names[] = {
        { "0001.pdf", "0001.pdf" },     { "Invoice 7", "Invoice 7.pdf" },  { "../../etc/x.pdf", "..-..-etc-x.pdf" },
        { "", "Document.pdf" },         { "..", "Document.pdf" },          { "A\nB.PDF", "A-B.PDF" },
    };
    for (const auto &n : names)
        EXPECT_EQ(PDFFileWriting::safeFileName(QString::fromUtf8(n.given)), QString::fromUtf8(n.expected)) << n.given;
}
