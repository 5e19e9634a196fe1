/*
 * Drives the internal document sender from emailFile to a local SMTP server. The fixture fills
 * SMTP settings and a password store, writes a small PDF with a non-ASCII name, and builds a
 * sender whose services hand in a recording user interface and a per-message hook that trusts the
 * test certificate authority and shortens timeouts. emailFile opens a compose sheet that the user
 * interface records; send on that sheet contacts the server. The tests then check the sheet
 * states, the alerts and completion outcomes the caller sees, the bytes the server stored, and how
 * a separate parser reads them back.
 */
#include "Mail/INInternalDocumentSender.h"

#include "Mail/INMailComposeController.h"
#include "Mail/MailSenderTestSupport.h"
#include "Mail/MailTestSupport.h"
#include "Mail/SMTP/SMTPMessage.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QFile>
#include <QJsonArray>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MailTest;

namespace {

class INInternalDocumentSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test here is skipped without a TLS backend, including those that use plain SMTP.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "Qt has no TLS backend";
        // By default this is a plain server on localhost with no TLS or authentication; tests that
        // reach a real server overwrite the port. The non-ASCII sender name exercises header
        // encoding.
        m_params.values = { { "INMailSMTPHost", "localhost" },
                            { "INMailSMTPPort", 25 },
                            { "INMailUseTLS", false },
                            { "INMailUseAuth", false },
                            { "INMailFromName", QString::fromUtf8("Acme M\xc3\xbcller GmbH") },
                            { "INMailFromEmail", "office@acme.example" } };
        m_pdf = m_dir.filePath(QString::fromUtf8("Rechnung M\xc3\xbcller 1001.pdf"));
        // An ASSERT in SetUp stops the test when the PDF cannot be written.
        ASSERT_TRUE(writePdf(m_pdf, QStringLiteral("Invoice 1001 total 119.00")));
    }

    // Settings for the test server with STARTTLS and authentication, and the password kept for it.
    void useSecureServer(quint16 port, const QString &password)
    {
        // insert replaces the defaults set in SetUp.
        m_params.values.insert("INMailSMTPPort", port);
        m_params.values.insert("INMailUseTLS", true);
        m_params.values.insert("INMailUseAuth", true);
        m_params.values.insert("INMailUsername", SMTPTestServer::kUser);
        // The password is stored under the username joined to "@localhost", the host configured in
        // SetUp.
        m_passwords.passwords.insert(SMTPTestServer::kUser + "@localhost", password);
    }

    std::unique_ptr<INInternalDocumentSender> makeSender()
    {
        INMailServices services;
        services.userInterface = &m_ui;
        services.passwords = &m_passwords;
        // Returns a pointer to the fixture's map rather than a copy of it.
        services.params = [this](ManagedObjectContext &) { return &m_params; };
        services.configureMessage = [](SMTPMessage &message) {
            // Applied to every outgoing message: the test authority is trusted, and replies and
            // acceptance each have 5000 ms.
            message.sslConfiguration = trustingTestAuthority();
            message.connectTimeout = 5;
            message.replyTimeoutMilliseconds = 5000;
            message.acceptanceTimeoutMilliseconds = 5000;
        };
        // Owned through unique_ptr so a test can destroy the sender while a send is still running.
        return std::make_unique<INInternalDocumentSender>(m_context, services);
    }

    // Opens the compose sheet for the invoice and sends what it holds; the sheet's last state.
    INMailComposeController::State composeAndSend(INInternalDocumentSender &sender,
                                                  const QString &body
                                                  = QStringLiteral("Dear Jane,\nplease find the invoice attached.\n"))
    {
        sender.emailFile(m_pdf, QStringLiteral("jane@example.com"),
                         QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz"), body, recordOutcome());
        // No sheet means emailFile refused the request, and Cancelled is returned for that case.
        if (!sender.composeController())
            return INMailComposeController::State::Cancelled;
        sender.composeController()->send();
        // Waits up to 20 s for the user interface to leave the sending state and returns its last
        // recorded state; the wait's result is not checked here.
        waitFor([this] { return !m_ui.isSending(); }, 20000);
        return m_ui.states.last();
    }

    // What the caller of emailFile learns, in order.
    INDocumentSender::Completion recordOutcome()
    {
        // Each completion call appends its result, so the list shows how many times the caller was
        // told and with what.
        return [this](bool sent) { m_outcomes << sent; };
    }

    QTemporaryDir m_dir;
    QString m_pdf;
    QList<bool> m_outcomes;
    ManagedObjectContext m_context;
    MapParams m_params;
    MemoryPasswordStore m_passwords;
    RecordingUserInterface m_ui;
};

} // namespace

TEST_F(INInternalDocumentSenderTest, IncompleteSettings_AlertAndOpenNoSheet)
{
    m_params.values.remove("INMailFromName");
    auto sender = makeSender();
    sender->emailFile(m_pdf, "jane@example.com", "Invoice", "Hello", recordOutcome());
    // Alerts are recorded as title and message joined by " | ".
    EXPECT_EQ(m_ui.alerts, QStringList { "SMTP information incomplete | Please setup SMTP data in the preferences." });
    // The completion still runs once, with false, even though no sheet opened.
    EXPECT_EQ(m_outcomes, QList<bool> { false });
    EXPECT_TRUE(m_ui.sheets.isEmpty());
    EXPECT_EQ(sender->composeController(), nullptr);
}

TEST_F(INInternalDocumentSenderTest, ComposeSheet_StartsFromTheDocumentAndTheSettings)
{
    auto sender = makeSender();
    sender->emailFile(m_pdf, "jane@example.com", "Invoice 1001", "Dear Jane", recordOutcome());
    ASSERT_EQ(m_ui.sheets.size(), 1);
    INMailComposeController *sheet = m_ui.sheets[0];
    ASSERT_EQ(sheet, sender->composeController());
    EXPECT_EQ(sheet->to(), "jane@example.com");
    EXPECT_EQ(sheet->cc(), "");
    EXPECT_EQ(sheet->subject(), "Invoice 1001");
    EXPECT_EQ(sheet->body(), "Dear Jane");
    EXPECT_EQ(sheet->fileName(), QString::fromUtf8("Rechnung M\xc3\xbcller 1001.pdf"));
    // From joins the configured name and the address in angle brackets.
    EXPECT_EQ(sheet->from(), QString::fromUtf8("Acme M\xc3\xbcller GmbH <office@acme.example>"));

    // One message at a time: the second is not sent; a cancelled sheet sends nothing and lets the next
    // one open.
    EXPECT_TRUE(m_outcomes.isEmpty());
    // While a sheet is open, a second emailFile is refused at once with false and opens no sheet.
    sender->emailFile(m_pdf, "john@example.com", "Other", "Body", recordOutcome());
    EXPECT_EQ(m_ui.sheets.size(), 1);
    EXPECT_EQ(m_outcomes, QList<bool> { false });
    // Cancelling reports false to the first caller as well.
    sheet->cancel();
    EXPECT_EQ(m_outcomes, (QList<bool> { false, false }));
    // A predicate that is never true just runs the event loop for 20 ms, letting the cancelled
    // sheet be deleted so its guarded pointer turns null.
    waitFor([] { return false; }, 20);
    EXPECT_TRUE(m_ui.sheets[0].isNull());
    // Called without a completion; the check is only that a new sheet opens.
    sender->emailFile(m_pdf, "john@example.com", "Other", "Body");
    EXPECT_EQ(m_ui.sheets.size(), 2);
}

TEST_F(INInternalDocumentSenderTest, Send_DeliversTheTextAndThePdfThatOtherReadersReadBack)
{
    SMTPTestServer server({ .startTLS = true, .auth = true });
    ASSERT_TRUE(server.isRunning());
    useSecureServer(server.port(), SMTPTestServer::kPassword);
    auto sender = makeSender();
    sender->emailFile(m_pdf, "jane@example.com", QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz"),
                      "Dear Jane,\n.\nsee attached.", recordOutcome());
    QPointer<INMailComposeController> sheet = sender->composeController();
    ASSERT_TRUE(sheet);
    // A Cc added on the open sheet joins the envelope recipients after the To address.
    sheet->setCc("accounts@example.com");
    sheet->send();
    ASSERT_TRUE(waitFor([this] { return !m_ui.isSending(); }, 20000));
    EXPECT_EQ(m_ui.states.last(), INMailComposeController::State::Sent) << m_ui.alerts.join("; ").toStdString();
    // After a successful send the sheet is deleted and the sender no longer holds one.
    EXPECT_TRUE(sheet.isNull()); // let go once sent
    EXPECT_EQ(m_outcomes, QList<bool> { true });
    EXPECT_EQ(sender->composeController(), nullptr);

    const QList<SMTPTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].envelope["tls"].toBool());
    EXPECT_EQ(received[0].envelope["rcpt_tos"].toArray(), (QJsonArray { "jane@example.com", "accounts@example.com" }));
    const QByteArray &bytes = received[0].bytes;
    // The body goes out as 8bit UTF-8 with CRLF line ends; a line holding only a dot is stored
    // intact, so it did not end the message data early.
    EXPECT_TRUE(bytes.contains("\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                               "8bit\r\n\r\nDear Jane,\r\n.\r\nsee attached.\r\n"));
    // The attachment name is sent as percent-encoded UTF-8 in both the disposition and the content
    // type, and the file itself is base64.
    EXPECT_TRUE(bytes.contains(
        "Content-Disposition: inline;\r\n\tfilename*=UTF-8''Rechnung%20M%C3%BCller%201001.pdf\r\n"
        "Content-Type: application/pdf;\r\n\tname*=UTF-8''Rechnung%20M%C3%BCller%201001.pdf;\r\n\tx-unix-mode=0666\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n"));

    // A separate parser must decode the subject, sender name and Cc, find two parts without
    // defects, and recover the PDF bytes and text unchanged.
    const QJsonObject read = readWithPythonEmail(received[0].path);
    EXPECT_EQ(read["subject"].toString(), QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz"));
    EXPECT_EQ(read["from_name"].toString(), QString::fromUtf8("Acme M\xc3\xbcller GmbH"));
    EXPECT_EQ(read["cc"].toArray(), QJsonArray { "accounts@example.com" });
    const QJsonArray parts = read["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject()["text"].toString(), "Dear Jane,\n.\nsee attached.\n");
    EXPECT_TRUE(parts[0].toObject()["defects"].toArray().isEmpty());
    const QJsonObject pdf = parts[1].toObject();
    EXPECT_EQ(pdf["content_type"].toString(), "application/pdf");
    EXPECT_EQ(pdf["filename"].toString(), QString::fromUtf8("Rechnung M\xc3\xbcller 1001.pdf"));
    EXPECT_TRUE(pdf["defects"].toArray().isEmpty());
    QFile original(m_pdf);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QFile decoded(pdf["file"].toString());
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    EXPECT_EQ(decoded.readAll(), original.readAll());
    EXPECT_EQ(pdfText(pdf["file"].toString()), "Invoice 1001 total 119.00");
}

TEST_F(INInternalDocumentSenderTest, LongLines_TravelInBase64AndArriveWhole)
{
    SMTPTestServer server({});
    ASSERT_TRUE(server.isRunning());
    m_params.values.insert("INMailSMTPPort", server.port());
    auto sender = makeSender();
    const QString paragraph = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                "e ")
                                  .repeated(300); // 2100 bytes on one line
    EXPECT_EQ(composeAndSend(*sender, paragraph), INMailComposeController::State::Sent)
        << m_ui.alerts.join("; ").toStdString();
    const QList<SMTPTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    // Splitting on LF leaves each CR in place, so a limit of 999 allows 998 characters plus the
    // CR.
    for (const QByteArray &line : received[0].bytes.split('\n'))
        EXPECT_LE(line.size(), 999);
    // The decoded text is the long paragraph followed by one newline, so the encoding added no
    // breaks inside it.
    EXPECT_EQ(readWithPythonEmail(received[0].path)["parts"].toArray()[0].toObject()["text"].toString(),
              paragraph + "\n");
}

TEST_F(INInternalDocumentSenderTest, NoFile_SendsTheTextAlone)
{
    SMTPTestServer server({});
    ASSERT_TRUE(server.isRunning());
    m_params.values.insert("INMailSMTPPort", server.port());
    auto sender = makeSender();
    // An empty path means no attachment; the two addresses separated by "; " become two envelope
    // recipients.
    sender->emailFile(QString(), "jane@example.com; john@example.com", "Reminder", "Please pay.", recordOutcome());
    INMailComposeController *sheet = sender->composeController();
    ASSERT_TRUE(sheet);
    // The sheet shows "-" as the file name when there is no file.
    EXPECT_EQ(sheet->fileName(), "-");
    sheet->send();
    // Waits on the completion result instead of the user interface state.
    ASSERT_TRUE(waitFor([this] { return !m_outcomes.isEmpty(); }, 20000));
    EXPECT_EQ(m_outcomes, QList<bool> { true }) << m_ui.alerts.join("; ").toStdString();
    const QList<SMTPTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].envelope["rcpt_tos"].toArray(), (QJsonArray { "jane@example.com", "john@example.com" }));
    const QJsonArray parts = readWithPythonEmail(received[0].path)["parts"].toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject()["text"].toString(), "Please pay.\n");
}

TEST_F(INInternalDocumentSenderTest, FailedSend_KeepsTheSheetOpenWithTheServersReason)
{
    SMTPTestServer server({ .startTLS = true, .auth = true });
    ASSERT_TRUE(server.isRunning());
    useSecureServer(server.port(), QStringLiteral("wrong"));
    auto sender = makeSender();
    // A rejected login leaves the sheet in Editing with one alert that quotes the server's 535
    // reply.
    EXPECT_EQ(composeAndSend(*sender), INMailComposeController::State::Editing);
    ASSERT_EQ(m_ui.alerts.size(), 1);
    EXPECT_TRUE(m_ui.alerts[0].startsWith("Error | Error: Invalid username or password. The server said: 535"))
        << m_ui.alerts[0].toStdString();
    ASSERT_TRUE(sender->composeController());
    EXPECT_EQ(sender->composeController()->to(), "jane@example.com");
    // Nothing was delivered, and the caller is not told yet because the sheet stays open.
    EXPECT_TRUE(server.received().isEmpty());
    // The user may still correct and send, or cancel: the outcome is not known yet.
    EXPECT_TRUE(m_outcomes.isEmpty());
}

TEST_F(INInternalDocumentSenderTest, OnlyTheConfiguredPortIsTried)
{
    // Nothing listens on this port, so the connection fails and one connect alert is reported.
    m_params.values.insert("INMailSMTPPort", closedPort());
    auto sender = makeSender();
    EXPECT_EQ(composeAndSend(*sender), INMailComposeController::State::Editing);
    ASSERT_EQ(m_ui.alerts.size(), 1);
    EXPECT_TRUE(m_ui.alerts[0].startsWith("Error | Error: Unable to connect to the server."))
        << m_ui.alerts[0].toStdString();
}

TEST_F(INInternalDocumentSenderTest, UnreadableAttachment_IsReportedAndNothingSent)
{
    auto sender = makeSender();
    // The file does not exist, but the sheet still opens; the state is checked right after send
    // with no wait, because the send stops before any network work.
    sender->emailFile(m_dir.filePath("gone.pdf"), "jane@example.com", "Invoice", "Hello");
    INMailComposeController *sheet = sender->composeController();
    ASSERT_TRUE(sheet);
    sheet->send();
    EXPECT_EQ(sheet->state(), INMailComposeController::State::Editing);
    ASSERT_EQ(m_ui.alerts.size(), 1);
    EXPECT_TRUE(m_ui.alerts[0].contains("gone.pdf"));
}

TEST_F(INInternalDocumentSenderTest, SenderGoneWhileSending_AbandonsTheSendQuietly)
{
    // The fake server is set to stay silent, so the send is still waiting when the sender is
    // destroyed.
    FakeSMTPServer server({ { "", FakeSMTPServer::kSilence } });
    m_params.values.insert("INMailSMTPPort", server.port());
    auto sender = makeSender();
    sender->emailFile(m_pdf, "jane@example.com", "Invoice", "Hello", recordOutcome());
    QPointer<INMailComposeController> sheet = sender->composeController();
    ASSERT_TRUE(sheet);
    sheet->send();
    // Runs the event loop for 50 ms so the send is under way before the sender goes.
    waitFor([] { return false; }, 50);
    // Destroying the sender deletes its sheet; a further 50 ms of event loop shows that no alert
    // or completion arrives afterwards.
    sender.reset(); // the database closes
    EXPECT_TRUE(sheet.isNull());
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(m_ui.alerts.isEmpty());
    EXPECT_TRUE(m_outcomes.isEmpty());
}
