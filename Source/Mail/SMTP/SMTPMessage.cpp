/*
 * Implements SMTPMessage's send as an event-driven state machine. send() validates the addresses
 * and the message text, then connectToNextPort() opens a fresh QSslSocket for each port in turn.
 * Socket signals feed readAvailable(), which hands each complete reply to handleReply();
 * handleReply() writes the next command and moves m_state. Every ending goes through finishSent()
 * or fail(). Both set the final state before telling the delegate, which may delete the message,
 * so callers re-check a QPointer and m_state after any call that can reach the delegate.
 */
#include "Mail/SMTP/SMTPMessage.h"

#include "Mail/MailLog.h"
#include "Mail/SMTP/Base64Additions.h"
#include "Mail/SMTP/SMTPMessageDelegate.h"
#include "Platform/Core/Assert.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QUuid>

#include <algorithm>

namespace {

// The argument of EHLO: an address literal of our end of the connection, which every server accepts
// as syntactically valid (a bare "localhost" is refused by servers that want a domain name).
QByteArray helloArgument(const QHostAddress &local)
{
    // An IPv4-mapped IPv6 address is written as a plain IPv4 literal. Any other IPv6 address loses
    // its scope suffix and gets the "IPv6:" tag; a null address falls back to "localhost".
    if (local.protocol() == QAbstractSocket::IPv6Protocol) {
        bool isIPv4 = false;
        const QHostAddress mapped(local.toIPv4Address(&isIPv4));
        if (isIPv4)
            return '[' + mapped.toString().toLatin1() + ']';
        QHostAddress plain = local;
        plain.setScopeId(QString());
        return "[IPv6:" + plain.toString().toLatin1() + ']';
    }
    if (local.isNull())
        return "localhost";
    return '[' + local.toString().toLatin1() + ']';
}

} // namespace

SMTPMessage::SMTPMessage(QObject *parent)
    : QObject(parent)
{
    // Both timers are single-shot and restarted explicitly: the connect timer once per port, the
    // reply timer once per command.
    m_connectTimer.setSingleShot(true);
    m_replyTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        // A timeout that fires after the greeting has already arrived does nothing.
        if (m_state != State::Connecting)
            return;
        MailLog::info(QStringLiteral("SMTP: no greeting from %1:%2 in time").arg(relayHost).arg(m_port));
        connectToNextPort();
    });
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { replyTimedOut(); });
}

SMTPMessage::~SMTPMessage()
{
    // The owner lets go of a send it no longer waits for: nobody is told. A sent message's socket
    // finishes its goodbye by itself.
    if (m_state != State::Sent)
        closeSocket();
    else if (m_socket)
        m_socket.release()->deleteLater();
}

QList<quint16> SMTPMessage::defaultRelayPorts()
{
    // Tried in this order, so port 465 with implicit TLS is the last resort.
    static const QList<quint16> ports { 587, 25, 465 };
    return ports;
}

bool SMTPMessage::send()
{
    AMBREL_ASSERT(m_state == State::Idle, "Message has already been sent!");
    AMBREL_ASSERT(!requiresAuth || !login.isEmpty(), "auth requires login");
    AMBREL_ASSERT(!requiresAuth || !pass.isEmpty(), "auth requires pass");
    AMBREL_ASSERT(!relayHost.isEmpty(), "send requires relayHost");
    AMBREL_ASSERT(!subject.isNull(), "send requires subject");
    AMBREL_ASSERT(!fromEmail.isEmpty(), "send requires fromEmail");
    AMBREL_ASSERT(!toEmail.isEmpty(), "send requires toEmail");
    AMBREL_ASSERT(!parts.isEmpty(), "send requires parts");

    Error error;
    QList<SMTPAddress> bcc;
    // Parsing stops at the first list that fails, and that list's error is the one reported.
    if (!SMTPAddress::parseList(toEmail, &m_to, &error) || !SMTPAddress::parseList(ccEmail, &m_cc, &error)
        || !SMTPAddress::parseList(bccEmail, &bcc, &error)) {
        fail(error);
        return false;
    }
    m_recipients = m_to + m_cc + bcc;
    // Lists that all parse but name nobody fail here, with the To text as detail.
    if (m_recipients.isEmpty()) {
        fail(SMTPError::make(SMTPError::kInvalidAddress, toEmail));
        return false;
    }
    // Validates the sender, subject and parts before any connection is made. The date and message
    // ID are only filled in at DATA.
    SMTPMessageContent probe;
    probe.fromName = fromName;
    probe.fromEmail = fromEmail;
    probe.subject = subject;
    probe.parts = parts;
    if (!SMTPMessageText::validate(probe, &error)) {
        fail(error);
        return false;
    }

    m_state = State::Connecting;
    // The delegate, told of a failure, may let go of this message.
    QPointer<SMTPMessage> alive(this);
    connectToNextPort();
    // False also when connectToNextPort() failed at once because relayPorts was empty; the
    // delegate has then already been told.
    return alive && m_state == State::Connecting;
}

void SMTPMessage::connectToNextPort()
{
    // Per-connection state is reset so that nothing read or offered on a previous port carries
    // over to this one.
    closeSocket();
    m_parser.reset();
    m_capabilities = SMTPCapabilities();
    m_isSecure = false;
    m_sslErrors.clear();
    if (relayPorts.isEmpty()) {
        // The detail is the socket error from the last port tried; it is empty when no port was
        // ever tried.
        fail(SMTPError::make(SMTPError::kUnableToConnect, m_lastConnectError));
        return;
    }
    m_port = relayPorts.takeFirst();
    MailLog::info(QStringLiteral("C: Attempting to connect to server at: %1:%2").arg(relayHost).arg(m_port));

    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = sslConfiguration;
    // The TLS floor is forced over whatever protocol the caller's configuration asked for.
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    if (validateSSLChain) {
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    } else {
        MailLog::warning(QStringLiteral("WARNING: Will not validate SSL chain!!!"));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    m_socket->setSslConfiguration(configuration);
    QSslSocket *socket = m_socket.get();
    // Every connection targets this object, so closeSocket()'s disconnect(this) removes all of
    // them at once.
    connect(socket, &QSslSocket::readyRead, this, [this] { readAvailable(); });
    connect(socket, &QSslSocket::encrypted, this, [this] { socketEncrypted(); });
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const QSslError &sslError : errors)
            m_sslErrors << sslError.errorString();
    });
    connect(socket, &QSslSocket::bytesWritten, this, [this] { writeProgressed(); });
    // After TLS starts, write progress is reported through encryptedBytesWritten, so both signals
    // restart the acceptance wait.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { writeProgressed(); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] { socketFailed(); });
    // A disconnect without an error also counts as a failure unless the send is already over.
    connect(socket, &QAbstractSocket::disconnected, this, [this] { socketFailed(); });

    // Seconds to milliseconds, for example 8.0 gives 8000. The timer covers both the TCP connect
    // and the greeting, and is stopped only by a 220 greeting.
    m_connectTimer.start(int(connectTimeout * 1000));
    if (implicitTLSPorts.contains(m_port))
        socket->connectToHostEncrypted(relayHost, m_port);
    else
        socket->connectToHost(relayHost, m_port);
}

void SMTPMessage::readAvailable()
{
    if (!m_socket)
        return;
    m_parser.append(m_socket->readAll());
    QPointer<SMTPMessage> alive(this);
    // One read may hold several complete replies, or only part of one; the loop handles each
    // complete reply in turn and stops at NeedMore.
    for (;;) {
        SMTPReply reply;
        const SMTPReplyParser::Status status = m_parser.next(&reply);
        // Received lines are logged even when their reply is still incomplete.
        const QStringList lines = m_parser.takeReceivedLines();
        for (const QString &line : lines)
            MailLog::info(QStringLiteral("S: %1").arg(line));
        if (status == SMTPReplyParser::Status::NeedMore)
            return;
        if (status == SMTPReplyParser::Status::Bad) {
            fail(SMTPError::make(SMTPError::kUnreadableReply, m_parser.errorString()));
            return;
        }
        handleReply(reply);
        // The delegate may have let go of this message, or the send is over.
        if (!alive || !m_socket || m_state == State::Sent || m_state == State::Failed)
            return;
    }
}

void SMTPMessage::handleReply(const SMTPReply &reply)
{
    // The step is taken from the state in force when the reply arrived, before fail() changes it
    // to Failed.
    auto refuse = [this, &reply] { fail(SMTPError::fromReply(reply, currentStep())); };
    if (reply.isFailure()) {
        refuse();
        return;
    }
    switch (m_state) {
    case State::Connecting:
        if (reply.code != 220)
            return refuse();
        m_connectTimer.stop();
        m_state = State::AwaitingHello;
        // writeCommand() starts the reply timer, which takes over from the stopped connect timer.
        writeCommand("EHLO " + helloArgument(m_socket->localAddress()) + "\r\n");
        return;
    case State::AwaitingHello:
        if (reply.code != 250)
            return refuse();
        handleHello(reply);
        return;
    case State::AwaitingTLSGoAhead:
        if (reply.code != 220)
            return refuse();
        m_replyTimer.stop();
        m_state = State::AwaitingHandshake;
        MailLog::info(QStringLiteral("Beginning TLS..."));
        // Bytes sent in clear before the handshake must not count as replies after it.
        m_parser.reset();
        // The handshake itself is bounded by the reply timer; a stalled handshake ends in
        // kTimeout.
        startReplyTimer(replyTimeoutMilliseconds);
        m_socket->startClientEncryption();
        return;
    case State::AwaitingUserName:
        if (reply.code != 334)
            return refuse();
        m_state = State::AwaitingPassword;
        // AUTH LOGIN prompts twice with 334, and the user name and the password each go as base64
        // on their own line. The log shows only asterisks.
        writeCommand(Base64Additions::encodeBase64ForData(login.toUtf8()) + "\r\n", "C: ****");
        return;
    case State::AwaitingPassword:
        if (reply.code != 334)
            return refuse();
        m_state = State::AwaitingAuthentication;
        writeCommand(Base64Additions::encodeBase64ForData(pass.toUtf8()) + "\r\n", "C: ****");
        return;
    case State::AwaitingAuthentication:
        if (reply.code != 235)
            return refuse();
        sendMailFrom();
        return;
    case State::AwaitingSenderReply:
        if (reply.code != 250)
            return refuse();
        m_state = State::AwaitingRecipientReply;
        // The recipient index is reset here, so sendNextRecipient() always starts from the first
        // recipient.
        m_nextRecipient = 0;
        sendNextRecipient();
        return;
    case State::AwaitingRecipientReply:
        if (reply.code != 250 && reply.code != 251)
            return refuse();
        sendNextRecipient();
        return;
    case State::AwaitingDataGoAhead: {
        if (reply.code != 354)
            return refuse();
        SMTPMessageContent content;
        content.date = QDateTime::currentDateTime();
        // The message ID is 32 hex digits of a fresh UUID followed by "@" and the relay host.
        content.messageID = QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('@') + relayHost;
        content.fromName = fromName;
        content.fromEmail = fromEmail;
        content.to = m_to;
        content.cc = m_cc;
        content.subject = subject;
        content.parts = parts;
        const QByteArray text = SMTPMessageText::build(content);
        m_state = State::AwaitingAcceptance;
        // The whole text is handed to the socket at once, and the socket buffers what has not left
        // yet.
        m_socket->write(text);
        MailLog::info(QStringLiteral("C: (the message text, %1 bytes)").arg(text.size()));
        // Timed from the last byte written: while the text is still leaving, each piece that leaves
        // starts the wait again (writeProgressed), so a large attachment on a slow line is not cut off.
        startReplyTimer(acceptanceTimeoutMilliseconds);
        return;
    }
    case State::AwaitingAcceptance:
        if (reply.code != 250)
            return refuse();
        // Kept for acceptance(), for example "250 Ok".
        m_acceptance = QStringLiteral("%1 %2").arg(reply.code).arg(reply.text());
        finishSent();
        return;
    case State::Idle:
    case State::AwaitingHandshake:
    case State::Sent:
    case State::Failed:
        // Nothing is awaited: a server that talks out of turn is not understood.
        return refuse();
    }
}

void SMTPMessage::handleHello(const SMTPReply &reply)
{
    // Example: with requiresAuth true, wantsSecure false and STARTTLS offered, STARTTLS is sent
    // first. The same example without STARTTLS on offer authenticates in clear. After the second
    // EHLO, m_isSecure is true, so this branch is skipped.
    m_capabilities = SMTPCapabilities::fromEHLOReply(reply);
    // Credentials and the message never travel in clear when a secure connection is wanted; nor do
    // credentials when the server offers one, wanted or not.
    if (!m_isSecure && (wantsSecure || (requiresAuth && m_capabilities.startTLS))) {
        if (!m_capabilities.startTLS)
            return fail(SMTPError::make(SMTPError::kNoSecureConnection));
        m_state = State::AwaitingTLSGoAhead;
        writeCommand("STARTTLS\r\n");
        return;
    }
    if (!requiresAuth)
        return sendMailFrom();
    // PLAIN is preferred when both mechanisms are offered. Its credentials are an empty
    // authorization identity, NUL, login, NUL, password, all in one command.
    if (m_capabilities.authPLAIN) {
        m_state = State::AwaitingAuthentication;
        const QByteArray credentials = '\0' + login.toUtf8() + '\0' + pass.toUtf8();
        writeCommand("AUTH PLAIN " + Base64Additions::encodeBase64ForData(credentials) + "\r\n", "C: AUTH PLAIN ****");
    } else if (m_capabilities.authLOGIN) {
        m_state = State::AwaitingUserName;
        writeCommand("AUTH LOGIN\r\n");
    } else {
        fail(SMTPError::make(SMTPError::kUnsupportedLogin));
    }
}

void SMTPMessage::socketEncrypted()
{
    // Set on both paths. With implicit TLS the state is still Connecting here, and the greeting is
    // read over TLS afterwards.
    m_isSecure = true;
    if (m_state != State::AwaitingHandshake)
        return; // TLS from the start: the greeting follows
    // What the server offered in clear may have been changed on the way; only its word under TLS counts.
    m_capabilities = SMTPCapabilities();
    m_state = State::AwaitingHello;
    writeCommand("EHLO " + helloArgument(m_socket->localAddress()) + "\r\n");
}

void SMTPMessage::socketFailed()
{
    // The guard absorbs the second call when both errorOccurred and disconnected fire for one
    // break.
    if (!m_socket || m_state == State::Idle || m_state == State::Sent || m_state == State::Failed)
        return;
    // A reply that came just before the connection broke still counts (an acceptance, a refusal).
    QPointer<SMTPMessage> alive(this);
    readAvailable();
    if (!alive || !m_socket || m_state == State::Sent || m_state == State::Failed)
        return;
    const QAbstractSocket::SocketError socketError = m_socket->error();
    QString detail = m_socket->errorString();
    // Collected SSL errors describe a certificate problem better than the socket's generic error
    // string, so they replace it.
    if (!m_sslErrors.isEmpty())
        detail = m_sslErrors.join(QLatin1Char(' '));
    MailLog::warning(QStringLiteral("SMTP: connection to %1:%2: %3").arg(relayHost).arg(m_port).arg(detail));
    const bool tlsFailed = socketError == QAbstractSocket::SslHandshakeFailedError
        || socketError == QAbstractSocket::SslInternalError || socketError == QAbstractSocket::SslInvalidUserDataError;
    // Only plain connection errors move on to the next port; a TLS failure on an implicit-TLS port
    // fails the whole send.
    if (m_state == State::Connecting && !tlsFailed) {
        m_lastConnectError = detail;
        m_connectTimer.stop();
        // The next port is opened from the event loop instead of inside this socket's signal. The
        // state check skips it if the send has ended by then.
        QTimer::singleShot(0, this, [this] {
            if (m_state == State::Connecting)
                connectToNextPort();
        });
        closeSocket();
        return;
    }
    fail(SMTPError::make(tlsFailed ? SMTPError::kSecureConnectionFailed : SMTPError::kInterrupted, detail));
}

void SMTPMessage::writeProgressed()
{
    // In other states writeCommand() has already started the plain reply timer, so progress
    // changes nothing.
    if (m_state == State::AwaitingAcceptance)
        startReplyTimer(acceptanceTimeoutMilliseconds);
}

void SMTPMessage::replyTimedOut()
{
    // The connect timer governs Connecting; in Idle, Sent and Failed nothing is awaited.
    if (m_state == State::Idle || m_state == State::Connecting || m_state == State::Sent || m_state == State::Failed)
        return;
    fail(SMTPError::make(SMTPError::kTimeout));
}

void SMTPMessage::sendMailFrom()
{
    // Every address is checked before the first: a server without SMTPUTF8 would take raw UTF-8 for
    // some other address, or refuse it half-way through the recipients.
    QByteArray sender;
    if (!SMTPAddress::envelopeForm(fromEmail, m_capabilities.smtpUTF8, &sender))
        return fail(SMTPError::make(SMTPError::kUnsupportedAddress, fromEmail));
    // Forms are stored in the order of m_recipients (to, cc, bcc), and sendNextRecipient() walks
    // them by index.
    m_envelopeRecipients.clear();
    for (const SMTPAddress &recipient : std::as_const(m_recipients)) {
        QByteArray form;
        if (!SMTPAddress::envelopeForm(recipient.address, m_capabilities.smtpUTF8, &form))
            return fail(SMTPError::make(SMTPError::kUnsupportedAddress, recipient.address));
        m_envelopeRecipients.append(form);
    }
    m_state = State::AwaitingSenderReply;
    QByteArray command = "MAIL FROM:<" + sender + '>';
    if (m_capabilities.eightBitMIME)
        command += " BODY=8BITMIME";
    const bool international = !SMTPAddress::isASCII(fromEmail)
        || std::any_of(m_recipients.cbegin(), m_recipients.cend(),
                       [](const SMTPAddress &recipient) { return !SMTPAddress::isASCII(recipient.address); });
    // SMTPUTF8 is requested only when an address actually needs it and the server offers it.
    if (international && m_capabilities.smtpUTF8)
        command += " SMTPUTF8";
    writeCommand(command + "\r\n");
}

void SMTPMessage::sendNextRecipient()
{
    // One RCPT TO per accepted reply. With two recipients, the sender's 250 sends RCPT 0, the
    // first 250 sends RCPT 1 and the second 250 sends DATA.
    if (m_nextRecipient < m_envelopeRecipients.size()) {
        writeCommand("RCPT TO:<" + m_envelopeRecipients[m_nextRecipient++] + ">\r\n");
        return;
    }
    m_state = State::AwaitingDataGoAhead;
    writeCommand("DATA\r\n");
}

void SMTPMessage::writeCommand(const QByteArray &command, const QByteArray &logged)
{
    m_socket->write(command);
    // A non-empty `logged` replaces the command in the log, which keeps credentials out of it.
    MailLog::info(logged.isEmpty() ? QStringLiteral("C: %1").arg(QString::fromUtf8(command).trimmed())
                                   : QString::fromUtf8(logged));
    startReplyTimer(replyTimeoutMilliseconds);
}

void SMTPMessage::startReplyTimer(int milliseconds)
{
    m_replyTimer.start(milliseconds);
}

void SMTPMessage::finishSent()
{
    // Sent is set first, so that the destructor keeps the socket alive for the goodbye instead of
    // aborting it.
    m_state = State::Sent;
    m_replyTimer.stop();
    // Accepted is sent: the goodbye is a courtesy whose answer does not matter.
    m_socket->disconnect(this);
    m_socket->write("QUIT\r\n");
    MailLog::info(QStringLiteral("C: QUIT"));
    m_socket->flush();
    m_socket->disconnectFromHost();
    if (delegate)
        delegate->messageSent(*this);
}

void SMTPMessage::fail(const Error &error)
{
    // Failed is set before anything else, so any timer or socket signal still queued finds nothing
    // to do. Nothing follows the delegate call because it may delete this object.
    m_state = State::Failed;
    MailLog::error(QStringLiteral("SMTP: %1").arg(error.toString()));
    closeSocket();
    if (delegate)
        delegate->messageFailed(*this, error);
}

void SMTPMessage::closeSocket()
{
    // The timers are stopped even when no socket exists, as between ports.
    m_connectTimer.stop();
    m_replyTimer.stop();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    // Deleted later: this may run inside one of the socket's own signals.
    m_socket.release()->deleteLater();
}

SMTPError::Step SMTPMessage::currentStep() const
{
    switch (m_state) {
    case State::Idle:
    case State::Connecting:
        return SMTPError::Step::Greeting;
    case State::AwaitingHello:
        return SMTPError::Step::Hello;
    case State::AwaitingTLSGoAhead:
    case State::AwaitingHandshake:
        return SMTPError::Step::StartTLS;
    case State::AwaitingUserName:
    case State::AwaitingPassword:
    case State::AwaitingAuthentication:
        return SMTPError::Step::Authentication;
    case State::AwaitingSenderReply:
        return SMTPError::Step::Sender;
    case State::AwaitingRecipientReply:
        return SMTPError::Step::Recipient;
    case State::AwaitingDataGoAhead:
        return SMTPError::Step::Data;
    case State::AwaitingAcceptance:
    // The text and everything after it map to the Message step, as does the fallback after the
    // switch.
    case State::Sent:
    case State::Failed:
        break;
    }
    return SMTPError::Step::Message;
}
