// Helpers of the mail tests: waiting with the event loop running, a real SMTP server on loopback
// (Debian's aiosmtpd, see data/smtp_server.py), a scripted fake server for the failures a real one will
// not show on request, Python's email package as a second reader of what was sent, PDF fixtures read
// back with pdftotext, and a logger that keeps what was logged.
#pragma once

#include "QtPrinters.h"
#include "Logging/LGLogger.h"
#include "Mail/SMTP/SMTPMessageDelegate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace MailTest {

QString dataPath(const QString &name);
// Debian's interpreter, which has aiosmtpd (a python3 earlier on PATH may not).
QString python();

// Runs the event loop until `condition` holds; false when `timeoutMs` passed first.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);

// The TLS settings that trust the tests' certificate authority (data/ca.pem).
QSslConfiguration trustingTestAuthority();

// Records the outcome of an SMTPMessage.
class RecordingDelegate : public SMTPMessageDelegate
{
public:
    void messageSent(SMTPMessage &message) override;
    void messageFailed(SMTPMessage &message, const Error &error) override;
    bool done() const { return sent + failed > 0; }

    int sent = 0;
    int failed = 0;
    Error error;
};

// aiosmtpd on a free loopback port, storing each accepted message in a folder of its own.
class SMTPTestServer
{
public:
    struct Options
    {
        bool startTLS = false; // STARTTLS offered and required
        bool implicitTLS = false;
        bool auth = false; // AUTH PLAIN and LOGIN required; user "jane", password kPassword
        bool loginOnly = false;
        QString certificate = QStringLiteral("localhost");
    };
    static const QString kUser;
    static const QString kPassword;

    explicit SMTPTestServer(const Options &options);
    ~SMTPTestServer();
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    struct Received
    {
        QByteArray bytes;
        QJsonObject envelope; // mail_from, mail_options, rcpt_tos, mechanism, tls
        QString path;
    };
    QList<Received> received() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// A server that answers from a script: each step waits for a line from the client that starts with
// `expect` (nothing for the connection itself) and answers `answer` as it stands. The answer kClose
// closes the connection, kSilence says nothing. After "DATA" and a 354 answer, the whole message text up
// to its end mark counts as one line, "<message>".
class FakeSMTPServer : public QObject
{
public:
    struct Step
    {
        QByteArray expect;
        QByteArray answer;
    };
    static const QByteArray kClose;
    static const QByteArray kSilence;

    explicit FakeSMTPServer(QList<Step> script);
    quint16 port() const { return m_server.serverPort(); }
    // Every line the client sent, in order, without its line end.
    const QStringList &received() const { return m_received; }
    const QByteArray &messageText() const { return m_messageText; }
    bool isClosed() const { return m_closed; }

private:
    void takeLine(const QByteArray &line);
    void answer(const QByteArray &expect);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QList<Step> m_script;
    QByteArray m_buffer;
    QByteArray m_messageText;
    QStringList m_received;
    bool m_inData = false;
    bool m_closed = false;
};

// A port on loopback where nothing listens (a connection is refused).
quint16 closedPort();

// Python's email package reading the message at `path` (data/read_message.py).
QJsonObject readWithPythonEmail(const QString &path);
// A one-page PDF holding `text`.
bool writePdf(const QString &path, const QString &text);
// The text pdftotext reads from the PDF at `path`.
QString pdfText(const QString &path);

// Keeps the text of every message logged while it is installed.
class CapturingLogger : public LGLogger
{
public:
    static std::shared_ptr<CapturingLogger> install();
    void uninstall();
    void logMessage(const LGLogMessage &message) override;
    std::shared_ptr<LGLogFormatter> logFormatter() override { return nullptr; }
    void setLogFormatter(std::shared_ptr<LGLogFormatter>) override { }
    QStringList lines() const;

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// A session bus of the test's own with the desktop's keyring (gnome-keyring-daemon) on it, its keyrings
// in a temporary home. The process joins it by setting DBUS_SESSION_BUS_ADDRESS to address().
class PrivateKeyring
{
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // Empty when the bus or the keyring did not start.
    const QString &address() const { return m_address; }
    // Whether our keyring serves the secrets with its login collection unlocked. Asked without
    // touching the service first: a call to it before it runs would have the bus start another one.
    bool isReady();

private:
    QString gdbus(const QStringList &arguments);

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

// GLib's connection to the session bus ends the process when that bus goes away. A test whose private
// bus stops while the process goes on turns that off once the connection is made.
void keepProcessWhenSessionBusStops();

} // namespace MailTest
