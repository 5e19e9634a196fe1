/*
 * Tests the account-statement print action against the recording file dialogs, alerts and window
 * from SendingTest. The fixture adds a second client with its own invoice and finalizes both
 * invoices, so each test starts with two clients that have finalized documents. Every test calls
 * perform with a completion callback and then checks the flag it received, the alerts raised and
 * what, if anything, ended up at the chosen path.
 */
#include "Workbench/Sending/INPrintAccountStatementAction.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Pdf/PdfEditing.h"

#include "Platform/Pdf/PdfToolSupport.h"
#include "Workbench/Sending/SendingTestSupport.h"

#include <QFile>

namespace {

class INPrintAccountStatementActionTest : public SendingTest
{
protected:
    void SetUp() override
    {
        SendingTest::SetUp();
        // The second client is created with TearNext numbering; the first test relies on it, and
        // its invoice, carrying number 0002.
        second = INClientController(*context).createDefaultClient(NumberTearing::TearNext);
        second->setCompany(QStringLiteral("Quayside Books"));
        MOEntry *other = makeInvoice({ { QStringLiteral("Catalogue design"), QStringLiteral("1"), QStringLiteral("900") } });
        INEntryController(*context).assignClient(second, other);
        const QDateTime sent(QDate(2024, 3, 14), QTime(0, 0));
        // Both invoices are finalized on the same date and keep their numbers, so each has a fixed
        // invoice number to search for in the statement text.
        for (MOEntry *entry : { invoice, other })
            INEntryFinalizeController(*context).finalizeEntry(entry, sent, sent, {},
                                                              INEntryFinalizeController::Inventory::Ignore,
                                                              INEntryFinalizeController::Numbering::KeepNumber, sent);
    }

    QByteArray contentsOf(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened gives an empty array rather than an error.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MOClient *second = nullptr;
};

} // namespace

TEST_F(INPrintAccountStatementActionTest, TwoClients_OnePDFInTheirOrder_ReplacingAnExistingFile)
{
    const QString path = dir.filePath(QStringLiteral("statements.pdf"));
    {
        // The file is filled with text that is not a PDF, so a page count of two shows that the
        // action replaced it instead of failing or appending.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old statements");
    }
    fileDialogs.saveAnswer = QUrl::fromLocalFile(path);
    INPrintAccountStatementAction action(services());
    // The clients are given second first; the statement order follows this list, not the client
    // numbers.
    action.setClients({ second, client });
    bool written = false;
    action.perform(*context, &window, [&](bool done) { written = done; });
    EXPECT_TRUE(written);
    EXPECT_TRUE(alerts.alerts.isEmpty());
    const QByteArray pdf = contentsOf(path);
    Error error;
    // One page per client is expected here, two in all.
    EXPECT_EQ(PdfEditing::pageCount(pdf, &error), 2) << error.toString().toStdString();
    const QString text = PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, pdf).output;
    // The second client (number 0002, invoice 0002) first, then the first client's statement.
    const qsizetype secondAt = text.indexOf(QStringLiteral("Invoice 0002"));
    const qsizetype firstAt = text.indexOf(QStringLiteral("Invoice 0001"));
    ASSERT_GE(secondAt, 0) << text.toStdString();
    ASSERT_GE(firstAt, 0) << text.toStdString();
    EXPECT_LT(secondAt, firstAt);
}

TEST_F(INPrintAccountStatementActionTest, Cancel_WritesNothing)
{
    // No saveAnswer is set, so the recorded save dialog answers as if cancelled.
    INPrintAccountStatementAction action(services());
    action.setClients({ client });
    bool written = true;
    action.perform(*context, &window, [&](bool done) { written = done; });
    EXPECT_FALSE(written);
    // The dialog was still asked exactly once.
    EXPECT_EQ(fileDialogs.saveOptions.size(), 1);
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST_F(INPrintAccountStatementActionTest, NoStatementLayout_IsShownAndNoEmptyPDFIsWritten)
{
    // Clearing this parameter leaves no statement layout, which must end in one alert and no file
    // at all.
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INLayoutPaymentList"));
    const QString path = dir.filePath(QStringLiteral("statements.pdf"));
    fileDialogs.saveAnswer = QUrl::fromLocalFile(path);
    INPrintAccountStatementAction action(services());
    action.setClients({ client, second });
    bool written = true;
    action.perform(*context, &window, [&](bool done) { written = done; });
    EXPECT_FALSE(written);
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("The account statement could not be saved."));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(INPrintAccountStatementActionTest, NoClients_RefusesToWriteAPDFWithoutPages)
{
    const QString path = dir.filePath(QStringLiteral("statements.pdf"));
    fileDialogs.saveAnswer = QUrl::fromLocalFile(path);
    // setClients is never called, so the action has no pages to write and must refuse with an
    // alert.
    INPrintAccountStatementAction action(services());
    bool written = true;
    action.perform(*context, &window, [&](bool done) { written = done; });
    EXPECT_FALSE(written);
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}
