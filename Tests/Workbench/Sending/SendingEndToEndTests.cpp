// The whole road against real peers: an invoice finalised through the sheet, e-mailed by the built-in
// sender through the compose sheet and the SMTP client to an aiosmtpd server on loopback, the received
// attachment read back with Python's email package and pdftotext.
#include "Workbench/Sending/INEntrySendController.h"

#include "Mail/INMailServices.h"
#include "Mail/SMTP/SMTPMessage.h"
#include "Model/Entities/MOEntry.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Sending/INMailSheetUserInterface.h"
#include "Workbench/Sending/MailComposeWindow.h"

#include "Mail/MailSenderTestSupport.h"
#include "Mail/MailTestSupport.h"
#include "Workbench/Sending/SendingTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace MailTest;

TEST_F(SendingTest, FinalisedInvoice_EmailedThroughSMTP_ArrivesWithItsPDF)
{
    SMTPTestServer server({});
    ASSERT_TRUE(server.isRunning());
    MapParams params;
    // The map stands in for the stored mail settings: the loopback server's host and port, no TLS
    // and no login, and the sender's name and address.
    params.values = { { "INMailSMTPHost", "127.0.0.1" },
                      { "INMailSMTPPort", server.port() },
                      { "INMailUseTLS", false },
                      { "INMailUseAuth", false },
                      { "INMailFromName", "Harbour Lane Studio" },
                      { "INMailFromEmail", "office@harbour.example" } };
    MemoryPasswordStore passwords;
    // The compose sheet is shown on the fixture's window, whatever context asks for it.
    INMailSheetUserInterface ui(alerts, [this](ManagedObjectContext &) { return &window; });
    INMailServices mail;
    mail.userInterface = &ui;
    mail.passwords = &passwords;
    mail.params = [&params](ManagedObjectContext &) { return &params; };
    // Short timeouts make a server that stops answering fail the test within seconds, not hang it.
    mail.configureMessage = [](SMTPMessage &message) {
        message.connectTimeout = 5;
        message.replyTimeoutMilliseconds = 5000;
        message.acceptanceTimeoutMilliseconds = 5000;
    };
    // The factory builds the built-in sender for the fixture's context; the unique_ptr keeps it
    // alive to the end of the test, because the sending services below hand out only a raw pointer
    // to it.
    std::unique_ptr<INDocumentSender> smtp = mail.senderFactory()(INDocumentSender::Kind::Internal, *context);

    SendingServices sending = services();
    // This replaces the fixture's recording sender, so the send controller goes through the real
    // SMTP client.
    sending.documentSender = [&smtp](ManagedObjectContext &) { return smtp.get(); };
    INEntrySendController controller(sending);
    controller.setWindow(&window);
    // With this default set, finalising leads on to the e-mail; the wait for the compose window
    // below checks that.
    defaults->setValue(true, QStringLiteral("INFinalizeEmailEntry"));

    controller.finalizeEntry(invoice);
    ASSERT_NE(controller.finalizeSheet(), nullptr);
    controller.finalizeSheet()->window()->accept();
    // Accepting the sheet finalises at once: the draft flag is already cleared on the next line.
    ASSERT_FALSE(invoice->isDraft());
    ASSERT_TRUE(waitFor([&] { return ui.composeWindow() != nullptr; }));
    // The user writes what the document type does not fill in.
    MailComposeWindow *sheet = ui.composeWindow();
    // The recipient comes from the sample client's e-mail address; subject and body are typed by
    // hand.
    EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("toField"))->text(), QStringLiteral("jonas@fernwood.example"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), invoice->preferredFileName());
    sheet->findChild<QLineEdit *>(QStringLiteral("subjectField"))->setText(QStringLiteral("Invoice ") + invoice->nr());
    sheet->findChild<QPlainTextEdit *>(QStringLiteral("bodyField"))->setPlainText(QStringLiteral("Please find attached."));
    sheet->send();
    // On a timeout the first alert's informative text is printed, since that is where a failed
    // send is reported.
    ASSERT_TRUE(waitFor([&] { return invoice->isEmailed(); }, 20000))
        << (alerts.alerts.isEmpty() ? std::string() : alerts.alerts[0].informativeText.toStdString());

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1);
    // Python's email package parses the stored message into JSON with the recipients, the subject
    // and one entry per MIME part.
    const QJsonObject read = readWithPythonEmail(received[0].path);
    EXPECT_EQ(read["to"].toArray(), QJsonArray { "jonas@fernwood.example" });
    EXPECT_EQ(read["subject"].toString(), QStringLiteral("Invoice ") + invoice->nr());
    const QJsonArray parts = read["parts"].toArray();
    // The second part is the attachment; the first is the typed body.
    ASSERT_EQ(parts.size(), 2);
    const QJsonObject attachment = parts[1].toObject();
    EXPECT_EQ(attachment["filename"].toString(), invoice->preferredFileName());
    // The invoice number and a line title in the PDF text show that the attachment is this
    // invoice, rendered.
    const QString text = pdfText(attachment["file"].toString());
    EXPECT_TRUE(text.contains(invoice->nr())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Wireframes"))) << text.toStdString();
    EXPECT_TRUE(alerts.alerts.isEmpty());
}
