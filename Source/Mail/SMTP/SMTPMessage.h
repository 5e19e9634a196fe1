// Sends one message to one SMTP relay over QSslSocket on the thread's Qt event loop: connects, trying
// a list of ports in turn, greets with EHLO, secures the connection (STARTTLS, or TLS from the start on
// port 465), authenticates with AUTH PLAIN or LOGIN, names the sender and each recipient, transmits the
// text of SMTPMessageText and says QUIT. The outcome reaches the delegate once. Owned by its sender,
// which keeps it until the delegate has been told. Main thread only (any thread with an event loop).
//
// States and the function that performs each transition (every reply of 400 or above fails the send
// with the server's code and words, in every state; so does a reply the state does not expect):
//   Idle             send(): the first port               -> Connecting
//   Connecting       connectToNextPort(): next port on a socket error or when no greeting came within
//                    connectTimeout; none left: fail -3
//                    handleReply() 220 greeting: EHLO     -> AwaitingHello
//   AwaitingHello    handleReply() 250: capabilities read from every line;
//                      TLS wanted (or authentication wanted and STARTTLS offered), not yet secure:
//                        STARTTLS offered -> AwaitingTLSGoAhead, else fail -6
//                      authentication wanted: PLAIN -> AwaitingAuthentication, LOGIN -> AwaitingUserName,
//                      neither: fail -2
//                      else MAIL FROM                     -> AwaitingSenderReply
//   AwaitingTLSGoAhead  handleReply() 220: startClientEncryption() -> AwaitingHandshake
//   AwaitingHandshake   socketEncrypted(): capabilities forgotten, EHLO again -> AwaitingHello
//   AwaitingUserName    handleReply() 334: the user name   -> AwaitingPassword
//   AwaitingPassword    handleReply() 334: the password    -> AwaitingAuthentication
//   AwaitingAuthentication handleReply() 235: MAIL FROM    -> AwaitingSenderReply
//   AwaitingSenderReply handleReply() 250: RCPT TO of the first recipient -> AwaitingRecipientReply
//   AwaitingRecipientReply handleReply() 250/251: the next RCPT TO, after the last DATA -> AwaitingDataGoAhead
//   AwaitingDataGoAhead handleReply() 354: the message text -> AwaitingAcceptance
//   AwaitingAcceptance  handleReply() 250: QUIT written, the connection closed -> Sent (messageSent)
//   any active state    socketFailed(): while connecting the next port; a TLS failure fails -10;
//                       otherwise fail -4 (what arrived before the break is read first)
//                       replyTimedOut(): fail -5
//   fail() closes the socket and ends in Failed (messageFailed).
// A reply timer runs while a reply is awaited, from the command written to the reply's last line
// (kReplyTimeout), so no send waits without end, however slowly a reply trickles in; after the message
// text it is kAcceptanceTimeout from the last byte of the text that left.
// Credentials go only over TLS when the server offers STARTTLS, whether or not TLS is wanted; addresses
// beyond ASCII go only to a server that offers SMTPUTF8 (a domain alone is sent in IDNA form), else the
// send fails before MAIL FROM.
#pragma once

#include "Mail/SMTP/SMTPCapabilities.h"
#include "Mail/SMTP/SMTPError.h"
#include "Mail/SMTP/SMTPMessageText.h"
#include "Mail/SMTP/SMTPPart.h"
#include "Mail/SMTP/SMTPReplyParser.h"

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

#include <memory>

class QSslSocket;
class SMTPMessageDelegate;

class SMTPMessage : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kImplicitTLSPort = 465; // TLS from the first byte (RFC 8314)
    static constexpr double kDefaultConnectTimeout = 8.0; // seconds for one port to greet
    static constexpr int kReplyTimeoutMilliseconds = 20'000;
    static constexpr int kAcceptanceTimeoutMilliseconds = 60'000; // after the message text

    enum class State {
        Idle,
        Connecting,
        AwaitingHello,
        AwaitingTLSGoAhead,
        AwaitingHandshake,
        AwaitingUserName,
        AwaitingPassword,
        AwaitingAuthentication,
        AwaitingSenderReply,
        AwaitingRecipientReply,
        AwaitingDataGoAhead,
        AwaitingAcceptance,
        Sent,
        Failed,
    };

    explicit SMTPMessage(QObject *parent = nullptr);
    ~SMTPMessage() override;
    SMTPMessage(const SMTPMessage &) = delete;
    SMTPMessage &operator=(const SMTPMessage &) = delete;

    static QList<quint16> defaultRelayPorts(); // 587, 25, 465

    // Starts sending. True: a connection attempt is under way. False: the delegate has already been
    // told why not (no port, a bad address or header). Sending twice, authentication without login or
    // password, and a missing relay host, subject, sender, recipient or part are assertions.
    bool send();

    State state() const { return m_state; }
    // The server's reply that accepted the message ("250 2.0.0 Ok: queued as ..."), once it is sent.
    const QString &acceptance() const { return m_acceptance; }

    QString login;
    QString pass;
    QString relayHost;
    QList<quint16> relayPorts = defaultRelayPorts(); // consumed from the front
    bool requiresAuth = false;
    bool wantsSecure = false; // refuse to go on without TLS
    bool validateSSLChain = true;
    QString subject;
    QString fromEmail;
    QString fromName;
    QString toEmail; // one address, or several separated by ";" or ","
    QString ccEmail;
    QString bccEmail; // receives RCPT lines but no header
    QList<SMTPPart> parts;
    double connectTimeout = kDefaultConnectTimeout;
    SMTPMessageDelegate *delegate = nullptr;

    // Ports on which TLS starts with the connection rather than after STARTTLS.
    QList<quint16> implicitTLSPorts { kImplicitTLSPort };
    // The reply timers; tests shorten them.
    int replyTimeoutMilliseconds = kReplyTimeoutMilliseconds;
    int acceptanceTimeoutMilliseconds = kAcceptanceTimeoutMilliseconds;
    // The TLS settings beneath ours (TLS 1.2 or newer, peer verification unless validateSSLChain is
    // off); tests add their certificate authority here.
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();

private:
    void connectToNextPort();
    void readAvailable();
    void handleReply(const SMTPReply &reply);
    void handleHello(const SMTPReply &reply);
    void socketEncrypted();
    void socketFailed();
    void replyTimedOut();
    void writeProgressed();
    void sendMailFrom();
    void sendNextRecipient();
    void writeCommand(const QByteArray &command, const QByteArray &logged = {});
    void startReplyTimer(int milliseconds);
    void finishSent();
    void fail(const Error &error);
    void closeSocket();
    SMTPError::Step currentStep() const;

    State m_state = State::Idle;
    std::unique_ptr<QSslSocket> m_socket;
    SMTPReplyParser m_parser;
    SMTPCapabilities m_capabilities;
    bool m_isSecure = false;
    QString m_acceptance;
    quint16 m_port = 0;
    QString m_lastConnectError;
    QList<SMTPAddress> m_to;
    QList<SMTPAddress> m_cc;
    QList<SMTPAddress> m_recipients; // to, cc and bcc, in that order
    QList<QByteArray> m_envelopeRecipients; // their forms in RCPT TO
    qsizetype m_nextRecipient = 0;
    QStringList m_sslErrors;
    QTimer m_connectTimer;
    QTimer m_replyTimer;
};
