/*
 * Exercises SMTPMessage end to end against a local SMTPTestServer: each test builds one message
 * with testMessage, changes a few fields, sends it and waits until RecordingDelegate reports an
 * outcome. The tests then compare the delegate's counters and error, the bytes and envelope the
 * server stored, and in one case the captured log. Stored text is compared with kExpectedText only
 * after withFixedDateAndID has replaced the two headers that differ on every send. The fixture
 * skips every test when Qt has no TLS backend.
 */
#include "Mail/SMTP/SMTPMessage.h"
#include "Mail/SMTP/SMTPMessageDelegate.h"

#include "Mail/MailTestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace MailTest;

namespace {

// A message to `port` on loopback with a text part and a small attachment; the timers are short so
// that the failures come quickly.
std::unique_ptr<SMTPMessage> testMessage(quint16 port, RecordingDelegate &delegate)
{
    // Every field the tests rely on is set here, so each test only overrides what its case is
    // about; the semicolon-separated To value must reach the server comma-separated and split into
    // two envelope recipients.
    auto message = std::make_unique<SMTPMessage>();
    message->relayHost = QStringLiteral("localhost");
    message->relayPorts = { port };
    message->fromName = QString::fromUtf8("Acme M\xc3\xbcller GmbH");
    message->fromEmail = QStringLiteral("office@acme.example");
    message->toEmail = QStringLiteral("jane@example.com; \"Doe, John\" <john@example.com>");
    message->ccEmail = QStringLiteral("cc@example.com");
    message->bccEmail = QStringLiteral("audit@example.com");
    // The subject and the sender name hold non-ASCII text, so both must leave as encoded words and
    // come back equal when Python reads the stored message.
    message->subject = QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz");
    // The first part puts a line with a single full stop between LF-ended lines, which exercises
    // both line-end conversion and full-stop doubling; the second part's disposition is already
    // folded with CRLF and a tab and must pass through unchanged.
    message->parts = { { "", "text/plain; charset=UTF-8", "8bit",
                         QString::fromUtf8("Dear Jane,\n.\nGr\xc3\xbc\xc3\x9f"
                                           "e\n")
                             .toUtf8() },
                       { "inline;\r\n\tfilename*=UTF-8''R%C3%A4.pdf", "application/pdf", "base64", "JVBERi0xLjQK" } };
    message->delegate = &delegate;
    // connectTimeout appears to be in seconds and the other two in milliseconds, going by the
    // values and by how RefusedPort_MovesOnToTheNextAtOnce compares them with its timer.
    message->connectTimeout = 5;
    message->replyTimeoutMilliseconds = 5000;
    message->acceptanceTimeoutMilliseconds = 5000;
    // Without the configuration from trustingTestAuthority, the certificate checks in the secure
    // tests would fail; the certificate test swaps it out on purpose to get exactly that failure.
    message->sslConfiguration = trustingTestAuthority();
    return message;
}

// TLS wanted, and the test server's account.
void secureWithTestAccount(SMTPMessage &message)
{
    // Together with requiresAuth, this makes the client insist on TLS and log in with the account
    // the test server knows.
    message.wantsSecure = true;
    message.requiresAuth = true;
    message.login = SMTPTestServer::kUser;
    message.pass = SMTPTestServer::kPassword;
}

// The message text with the two headers that change with every send put in fixed form.
QByteArray withFixedDateAndID(QByteArray text)
{
    // MultilineOption lets ^ match at the start of each header line rather than only at the start
    // of the whole text.
    static const QRegularExpression date(QStringLiteral("^Date: [^\r]*\r\n"), QRegularExpression::MultilineOption);
    // The pattern only accepts 32 lowercase hex digits before @localhost, so a Message-ID in any
    // other form is left unreplaced and the comparison with kExpectedText fails.
    static const QRegularExpression id(QStringLiteral("^Message-ID: <[0-9a-f]{32}@localhost>\r\n"),
                                       QRegularExpression::MultilineOption);
    QString string = QString::fromUtf8(text);
    string.replace(date, QStringLiteral("Date: (date)\r\n")).replace(id, QStringLiteral("Message-ID: (id)\r\n"));
    return string.toUtf8();
}

// No Bcc header appears, because blind copies may only reach the envelope, and there is no closing
// ".\r\n" because the server stores the data without the end-of-data line.
const QByteArray kExpectedText = "Date: (date)\r\n"
                                 "Message-ID: (id)\r\n"
                                 "From: =?UTF-8?B?QWNtZSBNw7xsbGVyIEdtYkg=?= <office@acme.example>\r\n"
                                 "To: jane@example.com, \"Doe, John\" <john@example.com>\r\n"
                                 "Cc: cc@example.com\r\n"
                                 "Content-Type: multipart/mixed; boundary=SMTPMessage--Separator--Delimiter\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Subject: =?UTF-8?B?UmVjaG51bmcgMTAwMSDigJMgTcOkcno=?=\r\n"
                                 "\r\n"
                                 "--SMTPMessage--Separator--Delimiter\r\n"
                                 "Content-Type: text/plain; charset=UTF-8\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n"
                                 "\r\n"
                                 "Dear Jane,\r\n"
                                 ".\r\n" // doubled on the way, single again at the server
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e\r\n"
                                 "\r\n"
                                 "--SMTPMessage--Separator--Delimiter\r\n"
                                 "Content-Disposition: inline;\r\n"
                                 "\tfilename*=UTF-8''R%C3%A4.pdf\r\n"
                                 "Content-Type: application/pdf\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "JVBERi0xLjQK\r\n"
                                 "--SMTPMessage--Separator--Delimiter--\r\n";

// Shared fixture: SetUp gates every test on TLS support, and sendAndWait ties a send to its
// outcome.
class SMTPMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test in this fixture is skipped, including the plain one, because testMessage
        // always sets an SSL configuration.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "Qt has no TLS backend";
    }

    // Sends and waits for the outcome.
    bool sendAndWait(SMTPMessage &message, RecordingDelegate &delegate, int timeoutMs = 20000)
    {
        // send() returns before the exchange ends; waitFor keeps polling delegate.done() until the
        // timeout.
        message.send();
        // The result only says that an outcome arrived in time; whether it was success or failure
        // is read from the delegate afterwards.
        return waitFor([&delegate] { return delegate.done(); }, timeoutMs);
    }
};

} // namespace

TEST_F(SMTPMessageTest, PlainServer_StoresExactlyTheMessageBuilt)
{
    SMTPTestServer server({});
    ASSERT_TRUE(server.isRunning());
    RecordingDelegate delegate;
    auto message = testMessage(server.port(), delegate);
    ASSERT_TRUE(sendAndWait(*message, delegate));
    // The streamed error text shows the reason in the test output when the message failed instead.
    ASSERT_EQ(delegate.sent, 1) << delegate.error.toString().toStdString();
    EXPECT_EQ(message->state(), SMTPMessage::State::Sent);

    const QList<SMTPTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(withFixedDateAndID(received[0].bytes), kExpectedText);
    const QJsonObject envelope = received[0].envelope;
    EXPECT_EQ(envelope["mail_from"].toString(), "office@acme.example");
    EXPECT_EQ(envelope["rcpt_tos"].toArray(),
              (QJsonArray { "jane@example.com", "john@example.com", "cc@example.com", "audit@example.com" }));
    // The 8bit text part is announced with the BODY=8BITMIME option on MAIL FROM.
    EXPECT_EQ(envelope["mail_options"].toArray(), QJsonArray { "BODY=8BITMIME" });
    EXPECT_FALSE(envelope["tls"].toBool());

    // Python's email package reads the same message.
    const QJsonObject read = readWithPythonEmail(received[0].path);
    EXPECT_EQ(read["subject"].toString(), QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz"));
    EXPECT_EQ(read["from_name"].toString(), QString::fromUtf8("Acme M\xc3\xbcller GmbH"));
    EXPECT_EQ(read["to"].toArray(), (QJsonArray { "jane@example.com", "john@example.com" }));
    EXPECT_EQ(read["cc"].toArray(), QJsonArray { "cc@example.com" });
    // The blind copy is in the envelope but must not show up as a header.
    EXPECT_TRUE(read["bcc"].isNull());
    EXPECT_EQ(read["mime_version"].toString(), "1.0");
    EXPECT_TRUE(read["defects"].toArray().isEmpty());
    const QDateTime date = QDateTime::fromString(read["date"].toString(), Qt::ISODate);
    // Only a Date header within five minutes of now passes, which catches both a wrong offset and
    // unparsable output.
    EXPECT_LT(qAbs(date.secsTo(QDateTime::currentDateTime())), 300);
    const QJsonArray parts = read["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    // The part's charset is reported lower-case, and its text arrives with LF line ends and a
    // single full stop.
    EXPECT_EQ(parts[0].toObject()["charset"].toString(), "utf-8");
    EXPECT_EQ(parts[0].toObject()["text"].toString(),
              QString::fromUtf8("Dear Jane,\n.\nGr\xc3\xbc\xc3\x9f"
                                "e\n"));
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), QString::fromUtf8("R\xc3\xa4.pdf"));
}

TEST_F(SMTPMessageTest, SecureServers_AuthenticateUnderVerifiedTLS)
{
    struct Case
    {
        const char *name;
        SMTPTestServer::Options server;
        QString mechanism;
    };
    // The third case has the server speak TLS from the first byte, while the first two upgrade
    // with STARTTLS; the LOGIN-only server forces the client off PLAIN.
    const Case cases[] = {
        { "STARTTLS and AUTH PLAIN", { .startTLS = true, .auth = true }, "PLAIN" },
        { "STARTTLS and AUTH LOGIN", { .startTLS = true, .auth = true, .loginOnly = true }, "LOGIN" },
        { "TLS from the start", { .implicitTLS = true, .auth = true }, "PLAIN" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        SMTPTestServer server(test.server);
        ASSERT_TRUE(server.isRunning());
        RecordingDelegate delegate;
        auto message = testMessage(server.port(), delegate);
        secureWithTestAccount(*message);
        // For a port listed in implicitTLSPorts, the client starts TLS on connect instead of
        // waiting for STARTTLS.
        if (test.server.implicitTLS)
            message->implicitTLSPorts = { server.port() };
        ASSERT_TRUE(sendAndWait(*message, delegate));
        ASSERT_EQ(delegate.sent, 1) << delegate.error.toString().toStdString();
        const QList<SMTPTestServer::Received> received = server.received();
        ASSERT_EQ(received.size(), 1);
        EXPECT_TRUE(received[0].envelope["tls"].toBool());
        EXPECT_EQ(received[0].envelope["mechanism"].toString(), test.mechanism);
        // The stored text must be the same under TLS as over the plain connection.
        EXPECT_EQ(withFixedDateAndID(received[0].bytes), kExpectedText);
    }
}

TEST_F(SMTPMessageTest, CertificatesThatDoNotProveTheServer_FailBeforeAnythingIsSent)
{
    struct Case
    {
        const char *name;
        QString certificate;
        bool trustTestAuthority;
        bool validateChain;
        bool sent;
    };
    // Fields after the name: the certificate's host name, whether the test authority is
    // configured, whether the chain is validated, and whether the message should arrive.
    const Case cases[] = {
        { "issued for another host", "wronghost", true, true, false },
        { "from an authority nobody trusts", "localhost", false, true, false },
        { "chain validation switched off", "wronghost", false, false, true },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        SMTPTestServer server({ .startTLS = true, .auth = true, .certificate = test.certificate });
        ASSERT_TRUE(server.isRunning());
        RecordingDelegate delegate;
        auto message = testMessage(server.port(), delegate);
        secureWithTestAccount(*message);
        message->validateSSLChain = test.validateChain;
        if (!test.trustTestAuthority)
            message->sslConfiguration = QSslConfiguration::defaultConfiguration();
        // sendAndWait succeeds on failure too, since the delegate reports done in either case.
        ASSERT_TRUE(sendAndWait(*message, delegate));
        EXPECT_EQ(delegate.sent, test.sent ? 1 : 0);
        // A failed case must leave the server empty, which shows that nothing, credentials
        // included, was sent before the handshake was checked.
        EXPECT_EQ(server.received().size(), test.sent ? 1 : 0);
        if (!test.sent) {
            EXPECT_EQ(delegate.error.domain(), "SMTPMessageError");
            EXPECT_EQ(delegate.error.code(), SMTPError::kSecureConnectionFailed);
        }
    }
}

TEST_F(SMTPMessageTest, WrongPassword_FailsWithTheServersCode)
{
    SMTPTestServer server({ .startTLS = true, .auth = true });
    ASSERT_TRUE(server.isRunning());
    RecordingDelegate delegate;
    auto message = testMessage(server.port(), delegate);
    secureWithTestAccount(*message);
    message->pass = QStringLiteral("wrong");
    ASSERT_TRUE(sendAndWait(*message, delegate));
    EXPECT_EQ(delegate.failed, 1);
    // The error code is the server's 535 reply code passed through, not one of the SMTPError
    // constants.
    EXPECT_EQ(delegate.error.code(), 535);
    // startsWith is used because the description may carry more text after this sentence.
    EXPECT_TRUE(delegate.error.localizedDescription().startsWith("Invalid username or password."));
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(SMTPMessageTest, RefusedPort_MovesOnToTheNextAtOnce)
{
    SMTPTestServer server({});
    ASSERT_TRUE(server.isRunning());
    RecordingDelegate delegate;
    auto message = testMessage(server.port(), delegate);
    // The first port refuses the connection, so the client must fall through to the server's port
    // in the same send.
    message->relayPorts = { closedPort(), server.port() };
    // With a 30 second connect timeout, finishing in under 10 seconds proves that the refusal, not
    // the timer, moved the client on.
    message->connectTimeout = 30; // moving on must not wait for it
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(sendAndWait(*message, delegate));
    EXPECT_EQ(delegate.sent, 1) << delegate.error.toString().toStdString();
    EXPECT_LT(timer.elapsed(), 10000);

    RecordingDelegate nowhere;
    // With every port refused, the send must end with kUnableToConnect rather than hang.
    auto lost = testMessage(closedPort(), nowhere);
    lost->relayPorts = { closedPort(), closedPort() };
    ASSERT_TRUE(sendAndWait(*lost, nowhere));
    EXPECT_EQ(nowhere.error.code(), SMTPError::kUnableToConnect);
}

TEST_F(SMTPMessageTest, Log_NeverShowsTheCredentials)
{
    // The capturing logger must be installed before the send so that it sees the whole exchange.
    auto logger = CapturingLogger::install();
    // The server offers LOGIN only, which sends the user name and password as separate base64
    // lines, the case the masking has to cover.
    SMTPTestServer server({ .startTLS = true, .auth = true, .loginOnly = true });
    ASSERT_TRUE(server.isRunning());
    RecordingDelegate delegate;
    auto message = testMessage(server.port(), delegate);
    secureWithTestAccount(*message);
    ASSERT_TRUE(sendAndWait(*message, delegate));
    EXPECT_EQ(delegate.sent, 1);
    const QStringList lines = logger->lines();
    // The lines are copied out before uninstalling, so later checks work on a fixed list.
    logger->uninstall();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains("C: AUTH LOGIN"));
    // Credential lines appear as "C: ****", while the command line itself stays readable.
    EXPECT_TRUE(all.contains("C: ****"));
    // AUTH LOGIN sends the credentials base64-encoded, so the log is also searched for their
    // base64 form.
    EXPECT_FALSE(all.contains(QString::fromLatin1(SMTPTestServer::kUser.toUtf8().toBase64())));
    EXPECT_FALSE(all.contains(QString::fromLatin1(SMTPTestServer::kPassword.toUtf8().toBase64())));
    EXPECT_FALSE(all.contains(SMTPTestServer::kPassword));
}
