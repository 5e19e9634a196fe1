// The failures a real server does not show on request, against a scripted one.
#include "Mail/SMTP/SMTPMessage.h"
#include "Platform/Core/Assert.h"

#include "Mail/MailTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace MailTest;

namespace {

using Step = FakeSMTPServer::Step;

// Sent as soon as the client connects; its 220 code lets the client go on.
const QByteArray kGreeting = "220 fake.test ESMTP\r\n";
// Offers STARTTLS and both AUTH mechanisms, for cases where the client must choose to use TLS or
// to log in.
const QByteArray kHello = "250-fake.test\r\n250-8BITMIME\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n";

// The steps of a plain send up to `last` (one of "connect", "EHLO", "MAIL", "RCPT", "DATA", "message"),
// each answered as a willing server would.
QList<Step> willingUntil(const QByteArray &last)
{
    // The whole willing dialogue in order; the empty expectation stands for the connection itself
    // and is answered with the greeting.
    const QList<Step> all = { { "", kGreeting },
                              { "EHLO", "250-fake.test\r\n250 8BITMIME\r\n" },
                              { "MAIL", "250 2.1.0 Ok\r\n" },
                              { "RCPT", "250 2.1.5 Ok\r\n" },
                              { "DATA", "354 End data with <CR><LF>.<CR><LF>\r\n" },
                              { "<message>", "250 2.0.0 Ok: queued\r\n" },
                              { "QUIT", "221 2.0.0 Bye\r\n" } };
    QList<Step> steps;
    for (const Step &step : all) {
        steps << step;
        // Steps are copied up to and including `last`, and "connect" matches the empty
        // expectation. willingUntil("MAIL") gives the greeting, EHLO and MAIL steps, and the test
        // then appends its own RCPT step; a `last` that matches no step gives all seven.
        if (step.expect == last || (last == "connect" && step.expect.isEmpty()))
            break;
    }
    return steps;
}

// What send() reports once the delegate was told, copied out before the fake server and the
// message go away.
struct Outcome
{
    int sent = 0;
    int failed = 0;
    Error error;
    QStringList received; // what the server read
};

// A plain one-line message from the office to Jane through the loopback server at `port`, `port` 0
// meaning no port to try.
void addressToJane(SMTPMessage &message, quint16 port, SMTPMessageDelegate *delegate)
{
    message.relayHost = QStringLiteral("127.0.0.1");
    // With no port in the list there is nothing to try, and the send fails inside send() itself.
    message.relayPorts = port ? QList<quint16> { port } : QList<quint16> {};
    message.fromEmail = QStringLiteral("office@acme.example");
    message.toEmail = QStringLiteral("jane@example.com");
    message.subject = QStringLiteral("Invoice");
    message.parts = { { "", "text/plain", "8bit", "Hello" } };
    message.delegate = delegate;
}

// Runs one send against a FakeSMTPServer playing `script`. The half-second timeouts make the
// silent-server cases end quickly, and `configure` runs after them, so a case can lengthen a
// timeout or change addresses and credentials.
Outcome send(QList<Step> script, const std::function<void(SMTPMessage &)> &configure = {})
{
    // Declared before the delegate and the message, so the message is destroyed first, while the
    // server and the delegate it points at still exist.
    FakeSMTPServer server(std::move(script));
    RecordingDelegate delegate;
    SMTPMessage message;
    addressToJane(message, server.port(), &delegate);
    message.parts = { { "", "text/plain; charset=UTF-8", "8bit", "Hello" } };
    message.connectTimeout = 0.5;
    message.replyTimeoutMilliseconds = 500;
    message.acceptanceTimeoutMilliseconds = 500;
    if (configure)
        configure(message);
    message.send();
    // The 15 s limit only bounds a send that hangs; the counts are read either way, and a send
    // that was never reported shows up as failed == 0.
    waitFor([&delegate] { return delegate.done(); }, 15000);
    // The server may still read what was written last.
    waitFor([] { return false; }, 50);
    return { delegate.sent, delegate.failed, delegate.error, server.received() };
}

} // namespace

TEST(SMTPMessageFailures, AFailureReplyInAnyStep_FailsWithTheServersCodeAndWords)
{
    struct Case
    {
        const char *name;
        QList<Step> script;
        int code;
        QString description;
        std::function<void(SMTPMessage &)> configure;
    };
    // Each case refuses one step. The error code must equal the server's reply code, and the
    // description must hold the client's words for that step: 530 and 550 at RCPT get different
    // words, a temporary 451 still counts as a refused recipient, and the lines of a multi-line
    // reply are joined by spaces.
    const Case cases[] = {
        { "greeting refused",
          { { "", "554 5.3.2 go away\r\n" } },
          554,
          "The server refused the connection. The server said: 554 5.3.2 go away",
          {} },
        { "EHLO refused",
          willingUntil("connect") << Step { "EHLO", "501 5.5.4 bad\r\n" },
          501,
          "The server refused the connection.",
          {} },
        { "STARTTLS refused",
          { { "", kGreeting }, { "EHLO", kHello }, { "STARTTLS", "454 4.7.0 TLS not available\r\n" } },
          454,
          "The server refused a secure connection.",
          [](SMTPMessage &m) { m.wantsSecure = true; } },
        { "AUTH PLAIN refused",
          { { "", kGreeting },
            { "EHLO", "250-fake\r\n250 AUTH PLAIN\r\n" },
            { "AUTH PLAIN", "535 5.7.8 Authentication failed\r\n" } },
          535,
          "Invalid username or password.",
          [](SMTPMessage &m) {
              // A login is required, so the client sends AUTH with the mechanism that the EHLO
              // reply offers, which is only PLAIN here.
              m.requiresAuth = true;
              m.login = "u";
              m.pass = "p";
          } },
        { "AUTH LOGIN password refused",
          { { "", kGreeting },
            { "EHLO", "250-fake\r\n250 AUTH LOGIN\r\n" },
            { "AUTH LOGIN", "334 VXNlcm5hbWU6\r\n" },
            { "dQ==", "334 UGFzc3dvcmQ6\r\n" },
            { "cA==", "535 5.7.8 no\r\n" } },
          535,
          "Invalid username or password.",
          [](SMTPMessage &m) {
              // Only LOGIN is offered here. The two steps after AUTH LOGIN expect the client's
              // encoded login and then its encoded password, and the refusal comes after the
              // password.
              m.requiresAuth = true;
              m.login = "u";
              m.pass = "p";
          } },
        { "sender refused",
          willingUntil("EHLO") << Step { "MAIL", "553 5.7.1 Sender rejected\r\n" },
          553,
          "The server refused the sender address.",
          {} },
        { "relay refused",
          willingUntil("MAIL") << Step { "RCPT", "530 5.7.0 Authentication required\r\n" },
          530,
          "Relay rejected.",
          {} },
        { "recipient refused",
          willingUntil("MAIL") << Step { "RCPT", "550 5.1.1 User unknown\r\n" },
          550,
          "To address rejected.",
          {} },
        { "DATA refused",
          willingUntil("RCPT") << Step { "DATA", "554 5.5.1 No valid recipients\r\n" },
          554,
          "The server refused the message.",
          {} },
        { "message refused",
          willingUntil("DATA") << Step { "<message>", "552 5.3.4 Message too big\r\n" },
          552,
          "The server refused the message.",
          {} },
        { "temporary failure",
          willingUntil("MAIL") << Step { "RCPT", "451 4.3.0 Try later\r\n" },
          451,
          "To address rejected.",
          {} },
        { "multi-line refusal",
          willingUntil("EHLO") << Step { "MAIL", "550-5.7.1 first\r\n550 5.7.1 second\r\n" },
          550,
          "5.7.1 first 5.7.1 second",
          {} },
    };
    // ASSERT_EQ on failed ends the whole test at the first case that was not reported failed
    // exactly once, before its empty error is read.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const Outcome outcome = send(test.script, test.configure);
        EXPECT_EQ(outcome.sent, 0);
        ASSERT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.error.domain(), "SMTPMessageError");
        EXPECT_EQ(outcome.error.code(), test.code);
        EXPECT_TRUE(outcome.error.localizedDescription().contains(test.description))
            << outcome.error.localizedDescription().toStdString();
    }
}

TEST(SMTPMessageFailures, SilentOrBrokenServers_EndTheSend)
{
    struct Case
    {
        const char *name;
        QList<Step> script;
        int code;
    };
    // A greeting that never comes counts as a failed connection, while silence after that is a
    // timeout, even when it falls inside a multi-line reply. A close counts as an interruption, a
    // reply without a code as unreadable, and a reply in the wrong place (354 to MAIL) fails with
    // its own code.
    const Case cases[] = {
        { "never greets", { { "", FakeSMTPServer::kSilence } }, SMTPError::kUnableToConnect },
        { "never answers EHLO", willingUntil("connect") << Step { "EHLO", FakeSMTPServer::kSilence },
          SMTPError::kTimeout },
        { "falls silent inside a reply", willingUntil("connect") << Step { "EHLO", "250-fake.test\r\n" },
          SMTPError::kTimeout },
        { "never accepts the message", willingUntil("DATA") << Step { "<message>", FakeSMTPServer::kSilence },
          SMTPError::kTimeout },
        { "closes after the message text", willingUntil("DATA") << Step { "<message>", FakeSMTPServer::kClose },
          SMTPError::kInterrupted },
        { "closes after MAIL", willingUntil("EHLO") << Step { "MAIL", FakeSMTPServer::kClose },
          SMTPError::kInterrupted },
        { "answers no SMTP", willingUntil("connect") << Step { "EHLO", "HTTP/1.1 400 Bad Request\r\n" },
          SMTPError::kUnreadableReply },
        { "answers out of turn", willingUntil("EHLO") << Step { "MAIL", "354 go ahead\r\n" }, 354 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const Outcome outcome = send(test.script);
        EXPECT_EQ(outcome.sent, 0);
        ASSERT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.error.code(), test.code) << outcome.error.toString().toStdString();
    }
}

TEST(SMTPMessageFailures, AcceptedMessage_IsSentWhateverHappensAtQuit)
{
    // Four endings after the message was accepted: a normal 221, silence, a closed connection and
    // an error reply.
    for (const QByteArray &quit :
         { QByteArray("221 Bye\r\n"), FakeSMTPServer::kSilence, FakeSMTPServer::kClose, QByteArray("500 what\r\n") }) {
        SCOPED_TRACE(quit.toStdString());
        // The willing steps end once the message is accepted, so each pass adds its own QUIT
        // answer.
        QList<Step> script = willingUntil("<message>");
        script << Step { "QUIT", quit };
        // A reply timer far longer than a loaded machine takes for the whole exchange: waiting for it at
        // QUIT shows, however slow the machine.
        constexpr int kReplyTimeout = 10000;
        QElapsedTimer timer;
        timer.start();
        // This replaces the 500 ms reply timeout that send() sets, so waiting on a silent QUIT
        // would take longer than the limit checked below.
        const Outcome outcome
            = send(script, [](SMTPMessage &message) { message.replyTimeoutMilliseconds = kReplyTimeout; });
        EXPECT_EQ(outcome.sent, 1);
        EXPECT_EQ(outcome.failed, 0);
        EXPECT_LT(timer.elapsed(), kReplyTimeout / 2); // no reply timer is waited for
    }
}

TEST(SMTPMessageFailures, SecondRecipientRefused_FailsBeforeAnyData)
{
    QList<Step> script = willingUntil("MAIL");
    // The first recipient is accepted and the second is refused with a reply that names it, so the
    // error text can carry that address.
    script << Step { "RCPT", "250 Ok\r\n" } << Step { "RCPT", "550 5.1.1 <bad@example.com>: unknown\r\n" };
    const Outcome outcome = send(script, [](SMTPMessage &m) { m.toEmail = "jane@example.com; ; bad@example.com"; });
    ASSERT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.error.code(), 550);
    EXPECT_TRUE(outcome.error.localizedDescription().contains("bad@example.com"));
    // One recipient at a time, every reply checked; the empty piece gave no command.
    EXPECT_EQ(outcome.received,
              (QStringList { "EHLO [127.0.0.1]", "MAIL FROM:<office@acme.example> BODY=8BITMIME",
                             "RCPT TO:<jane@example.com>", "RCPT TO:<bad@example.com>" }));
}

TEST(SMTPMessageFailures, StrippedSTARTTLS_FailsBeforeCredentialsOrMessageLeave)
{
    // An attacker on the way removed STARTTLS from the server's offer.
    const QList<Step> script
        = { { "", kGreeting }, { "EHLO", "250-fake.test\r\n250-8BITMIME\r\n250 AUTH PLAIN LOGIN\r\n" } };
    // TLS and a login are both wanted, but the EHLO reply lacks STARTTLS; the client must stop
    // right after EHLO with kNoSecureConnection, before any AUTH or MAIL.
    const Outcome outcome = send(script, [](SMTPMessage &m) {
        m.wantsSecure = true;
        m.requiresAuth = true;
        m.login = "jane";
        m.pass = "secret";
    });
    ASSERT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.error.code(), SMTPError::kNoSecureConnection);
    EXPECT_EQ(outcome.received, QStringList { "EHLO [127.0.0.1]" });
}

TEST(SMTPMessageFailures, Capabilities_AreReadFromEveryLineOfTheHello)
{
    struct Case
    {
        const char *name;
        QByteArray hello;
        QString firstCommand; // after EHLO
        int code; // of the failure that follows in the script, or of the client's own
    };
    // AUTH may be on the final line, among other lines, or in the AUTH= form. The third step
    // answers any line that starts with AUTH with 535, so that code shows the client got that far;
    // with only CRAM-MD5 offered, the client fails with its own kUnsupportedLogin.
    const Case cases[] = {
        { "AUTH on the last line", "250-fake.test\r\n250 AUTH PLAIN\r\n", "AUTH PLAIN AHUAcA==", 535 },
        { "LOGIN only", "250-fake.test\r\n250-AUTH LOGIN\r\n250 SIZE 10\r\n", "AUTH LOGIN", 535 },
        { "old AUTH= form", "250-fake.test\r\n250-AUTH=PLAIN LOGIN\r\n250 HELP\r\n", "AUTH PLAIN AHUAcA==", 535 },
        { "no mechanism we speak", "250-fake.test\r\n250 AUTH CRAM-MD5\r\n", QString(), SMTPError::kUnsupportedLogin },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QList<Step> script = { { "", kGreeting }, { "EHLO", test.hello }, { "AUTH", "535 no\r\n" } };
        const Outcome outcome = send(script, [](SMTPMessage &m) {
            m.requiresAuth = true;
            m.login = "u";
            m.pass = "p";
        });
        ASSERT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.error.code(), test.code);
        // value(1) is empty when the client sent only EHLO, as in the CRAM-MD5 case. PLAIN puts
        // the credentials on the AUTH line itself, while LOGIN sends the command alone.
        EXPECT_EQ(outcome.received.value(1), test.firstCommand);
    }
}

TEST(SMTPMessageFailures, BadAddressesAndHeaders_FailBeforeConnecting)
{
    struct Case
    {
        const char *name;
        std::function<void(SMTPMessage &)> configure;
        int code;
    };
    // Each case puts a line break or a control character into an address or the subject, or leaves
    // only empty recipients.
    const Case cases[] = {
        { "recipient with a line break", [](SMTPMessage &m) { m.toEmail = "jane@example.com\r\nRCPT TO:<x@y>"; },
          SMTPError::kInvalidAddress },
        { "only empty recipients", [](SMTPMessage &m) { m.toEmail = " ; ,"; }, SMTPError::kInvalidAddress },
        { "cc with a control character", [](SMTPMessage &m) { m.ccEmail = QString("a\x01@example.com"); },
          SMTPError::kInvalidAddress },
        { "sender with a line break", [](SMTPMessage &m) { m.fromEmail = "a@example.com\nRSET"; },
          SMTPError::kInvalidAddress },
        { "subject with a line break", [](SMTPMessage &m) { m.subject = "Invoice\r\nBcc: x@y"; },
          SMTPError::kInvalidHeader },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A fully willing server, so a send that did connect would leave lines in received().
        FakeSMTPServer server(willingUntil("<message>"));
        RecordingDelegate delegate;
        SMTPMessage message;
        addressToJane(message, server.port(), &delegate);
        test.configure(message);
        // send() returns false and has already told the delegate, before any connection.
        EXPECT_FALSE(message.send());
        EXPECT_EQ(delegate.failed, 1);
        EXPECT_EQ(delegate.error.code(), test.code);
        // A short run of the event loop lets a connection, had one been opened, reach the server
        // before the check that it read nothing.
        waitFor([] { return false; }, 30);
        EXPECT_TRUE(server.received().isEmpty());
    }
}

TEST(SMTPMessageFailures, SendingTwiceOrWithoutWhatItNeeds_IsAnAssertion)
{
    SMTPMessage message;
    // Without a relay host, send() raises AssertionFailure instead of telling a delegate; none is
    // set yet.
    EXPECT_THROW(message.send(), AssertionFailure); // no relay host
    message.relayHost = QStringLiteral("127.0.0.1");
    message.relayPorts = {};
    message.fromEmail = QStringLiteral("a@example.com");
    message.toEmail = QStringLiteral("b@example.com");
    message.subject = QStringLiteral("s");
    message.parts = { { "", "text/plain", "8bit", "x" } };
    // Authentication is required while no login is set.
    message.requiresAuth = true;
    EXPECT_THROW(message.send(), AssertionFailure); // authentication without login
    message.requiresAuth = false;
    RecordingDelegate delegate;
    message.delegate = &delegate;
    // Every precondition is met but there is no port, so send() returns false and the delegate
    // gets kUnableToConnect.
    EXPECT_FALSE(message.send()); // no port left
    EXPECT_EQ(delegate.error.code(), SMTPError::kUnableToConnect);
    // A second send() of the same message asserts, even after the first one failed.
    EXPECT_THROW(message.send(), AssertionFailure);
}

TEST(SMTPMessageFailures, Delegate_MayLetGoOfTheMessageInsideItsCall)
{
    struct Dropping : SMTPMessageDelegate
    {
        // Each callback destroys the calling message by resetting the unique_ptr that owns it; the
        // comma operator counts and resets in one statement.
        void messageSent(SMTPMessage &) override { ++sent, message.reset(); }
        void messageFailed(SMTPMessage &, const Error &) override { ++failed, message.reset(); }
        std::unique_ptr<SMTPMessage> message;
        int sent = 0;
        int failed = 0;
    };
    for (const bool accepted : { true, false }) {
        SCOPED_TRACE(accepted);
        FakeSMTPServer server(accepted ? willingUntil("<message>")
                                       : willingUntil("EHLO") << Step { "MAIL", "550 no\r\n" });
        Dropping delegate;
        delegate.message = std::make_unique<SMTPMessage>();
        SMTPMessage &message = *delegate.message;
        addressToJane(message, server.port(), &delegate);
        EXPECT_TRUE(message.send());
        ASSERT_TRUE(waitFor([&delegate] { return delegate.sent + delegate.failed > 0; }));
        EXPECT_EQ(delegate.sent, accepted ? 1 : 0);
        // The message was destroyed inside the callback.
        EXPECT_FALSE(delegate.message);
        // Runs the event loop briefly, so that whatever was still queued after the callback is
        // processed within this pass.
        waitFor([] { return false; }, 30);
    }

    // Told inside send() itself: no port to try.
    Dropping early;
    early.message = std::make_unique<SMTPMessage>();
    SMTPMessage *message = early.message.get();
    addressToJane(*message, 0, &early);
    // With no port, the failure is reported inside send(), so the message is destroyed before
    // send() returns false.
    EXPECT_FALSE(message->send());
    EXPECT_EQ(early.failed, 1);
}

TEST(SMTPMessageFailures, CredentialsWithoutWantedTLS_StillGoOnlyOverTheOfferedTLS)
{
    // The server offers STARTTLS but refuses it now: the password must not go in clear instead.
    const QList<Step> script
        = { { "", kGreeting }, { "EHLO", kHello }, { "STARTTLS", "454 4.7.0 TLS not available\r\n" } };
    // A login is required although TLS was not asked for. Because STARTTLS is offered, the client
    // still uses it, and the refusal ends the send with code 454 before AUTH.
    const Outcome outcome = send(script, [](SMTPMessage &m) {
        m.requiresAuth = true;
        m.login = "jane";
        m.pass = "secret";
    });
    ASSERT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.error.code(), 454);
    EXPECT_EQ(outcome.received, (QStringList { "EHLO [127.0.0.1]", "STARTTLS" }));
}

TEST(SMTPMessageFailures, AddressesBeyondASCII_GoOnlyWhereTheServerTakesThem)
{
    const QByteArray plainHello = "250-fake.test\r\n250 8BITMIME\r\n";
    const QByteArray utf8Hello = "250-fake.test\r\n250-8BITMIME\r\n250 SMTPUTF8\r\n";
    struct Case
    {
        const char *name;
        QByteArray hello;
        QString to;
        QStringList envelope; // what the server read after EHLO, up to the message
        int failure; // 0: sent
    };
    // The sender is ASCII in every case. A local part beyond ASCII needs SMTPUTF8: without it, the
    // client fails after EHLO with kUnsupportedAddress. A domain beyond ASCII goes without
    // SMTPUTF8 in its xn-- form. With SMTPUTF8 offered, MAIL carries the parameter only when an
    // address needs it.
    const Case cases[] = {
        { "local part beyond ASCII, no SMTPUTF8", plainHello, QString::fromUtf8("j\xc3\xbcrgen@example.com"), {},
          SMTPError::kUnsupportedAddress },
        { "domain beyond ASCII, no SMTPUTF8", plainHello, QString::fromUtf8("jane@b\xc3\xbc" "cher.example"),
          { "MAIL FROM:<office@acme.example> BODY=8BITMIME", "RCPT TO:<jane@xn--bcher-kva.example>", "DATA",
            "<message>" },
          0 },
        { "local part beyond ASCII, SMTPUTF8", utf8Hello, QString::fromUtf8("j\xc3\xbcrgen@example.com"),
          { "MAIL FROM:<office@acme.example> BODY=8BITMIME SMTPUTF8",
            QString::fromUtf8("RCPT TO:<j\xc3\xbcrgen@example.com>"), "DATA", "<message>" },
          0 },
        { "ASCII only, SMTPUTF8", utf8Hello, "jane@example.com",
          { "MAIL FROM:<office@acme.example> BODY=8BITMIME", "RCPT TO:<jane@example.com>", "DATA", "<message>" }, 0 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QList<Step> script = { { "", kGreeting }, { "EHLO", test.hello } };
        // mid(2) drops the greeting and EHLO steps, which the case supplies itself, and keeps MAIL
        // through QUIT.
        script << willingUntil("QUIT").mid(2);
        const Outcome outcome = send(script, [&](SMTPMessage &m) { m.toEmail = test.to; });
        if (test.failure) {
            ASSERT_EQ(outcome.failed, 1);
            EXPECT_EQ(outcome.error.code(), test.failure);
            EXPECT_EQ(outcome.received, QStringList { "EHLO [127.0.0.1]" });
        } else {
            EXPECT_EQ(outcome.sent, 1) << outcome.error.toString().toStdString();
            // mid(1, 4) skips the EHLO line and takes MAIL, RCPT, DATA and the message.
            EXPECT_EQ(outcome.received.mid(1, 4), test.envelope);
        }
    }
}

namespace {

// A server that greets, then answers EHLO with a continuation line every `intervalMs` and never ends.
class TricklingServer : public QObject
{
public:
    // Listens on a free loopback port. The first read that starts with EHLO starts the timer, each
    // tick writes one more continuation line, and no final line ever follows.
    explicit TricklingServer(int intervalMs)
    {
        m_server.listen(QHostAddress::LocalHost);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_socket)
                m_socket->write("250-still thinking\r\n");
        });
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setParent(this);
            m_socket->write(kGreeting);
            connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                // readAll empties the socket on each read, so only a read that begins with EHLO
                // starts the timer.
                if (m_socket->readAll().startsWith("EHLO"))
                    m_timer.start();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QTimer m_timer;
};

// A server that takes the message text slowly, a block at a time, and accepts it once whole.
class SlowReadingServer : public QObject
{
public:
    // Answers commands at once, but after DATA it reads only `blockBytes` per timer tick, so the
    // full buffers hold the sender back.
    SlowReadingServer(qint64 blockBytes, int intervalMs)
        : m_blockBytes(blockBytes)
    {
        m_server.listen(QHostAddress::LocalHost);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { readBlock(); });
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setParent(this);
            // A Qt buffer of one block leaves the rest unread in the kernel, so the client's
            // writes back up instead of being taken at once.
            m_socket->setReadBufferSize(m_blockBytes);
            // A small kernel buffer too, so that little is left in flight once the sender has written its
            // last byte: what is left is read at the slow rate, which a loaded machine slows further.
            m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 128 * 1024);
            m_socket->write(kGreeting);
            connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                if (!m_inData)
                    readCommands();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool accepted() const { return m_accepted; }

private:
    void readCommands()
    {
        // Stops at DATA and leaves the input after it unread for readBlock; once m_inData is set,
        // the readyRead handler no longer calls this.
        while (m_socket && m_socket->canReadLine() && !m_inData) {
            const QByteArray line = m_socket->readLine();
            if (line.startsWith("EHLO"))
                m_socket->write("250-fake.test\r\n250 8BITMIME\r\n");
            else if (line.startsWith("MAIL") || line.startsWith("RCPT"))
                m_socket->write("250 Ok\r\n");
            else if (line.startsWith("DATA")) {
                m_socket->write("354 go ahead\r\n");
                m_inData = true;
                m_timer.start();
            }
        }
    }
    void readBlock()
    {
        if (!m_socket)
            return;
        m_text += m_socket->read(m_blockBytes);
        // Checks the whole text read so far, so an end mark split across two blocks is still found
        // on the next tick.
        if (m_text.endsWith("\r\n.\r\n")) {
            m_timer.stop();
            m_accepted = true;
            m_socket->write("250 2.0.0 Ok: queued\r\n");
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QTimer m_timer;
    qint64 m_blockBytes;
    QByteArray m_text;
    bool m_inData = false;
    bool m_accepted = false;
};

} // namespace

TEST(SMTPMessageFailures, AReplyThatTricklesWithoutEnd_TimesOutAsAWhole)
{
    // A line every 100 ms is well inside the 600 ms reply timeout, so a timer restarted by each
    // line would never fire; the 3 s bound catches that.
    TricklingServer server(100);
    RecordingDelegate delegate;
    SMTPMessage message;
    addressToJane(message, server.port(), &delegate);
    message.replyTimeoutMilliseconds = 600;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(message.send());
    ASSERT_TRUE(waitFor([&delegate] { return delegate.done(); }, 8000));
    EXPECT_EQ(delegate.error.code(), SMTPError::kTimeout);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(SMTPMessageFailures, ALargeMessageOnASlowLine_WaitsFromItsLastByteWritten)
{
    // About 7.5 s to take 48 MB, longer than the wait after the text: the wait must follow the writing. The
    // wait still covers what the loopback's buffers hold after the last byte (some 4 MB, under a second at
    // this rate), on a machine loaded enough to read five times slower too.
    SlowReadingServer server(256 * 1024, 40);
    RecordingDelegate delegate;
    SMTPMessage message;
    addressToJane(message, server.port(), &delegate);
    // About 49 million bytes of 'A' in 76-character lines ending in CRLF; replacing two bytes at
    // every 78th position from 76 leaves the size unchanged.
    QByteArray attachment(48 * 1024 * 1024 / 78 * 76, 'A');
    for (qsizetype at = 76; at < attachment.size(); at += 78)
        attachment.replace(at, 2, "\r\n");
    message.parts = { { "attachment; filename=big.bin", "application/octet-stream", "base64", attachment } };
    message.acceptanceTimeoutMilliseconds = 6000;
    ASSERT_TRUE(message.send());
    // The generous limit allows for a slow machine; only the delegate's outcome decides the test.
    ASSERT_TRUE(waitFor([&delegate] { return delegate.done(); }, 120000));
    EXPECT_EQ(delegate.sent, 1) << delegate.error.toString().toStdString();
    EXPECT_TRUE(server.accepted());
}
