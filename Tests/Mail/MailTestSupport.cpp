/*
 * Shared helpers of the mail tests. They locate test data and poll the event loop until a
 * condition holds. They provide two SMTP peers: a Python server that stores each received message
 * as files, and an in-process fake that answers from a script, line by line. Other helpers check
 * messages and PDFs with external tools, capture log lines, and run a private session bus with a
 * keyring daemon. The servers and the keyring start processes in their constructors and stop them
 * in their destructors; a failed start leaves the port unread or the bus address empty.
 */
#include "Mail/MailTestSupport.h"

#include "Logging/LGLog.h"
#include "TestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPainter>
#include <QPdfWriter>
#include <QSslCertificate>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace MailTest {

QString dataPath(const QString &name)
{
    return testDataPath(QStringLiteral("Mail/data/")) + name;
}

QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

// The condition is checked before any events run, so one that already holds returns true at once.
// The timeout is checked only after a failed check.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What was let go with deleteLater goes too, as it would in the application's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The short sleep keeps the loop from spinning the processor while it waits.
        QThread::msleep(1);
    }
    return true;
}

QSslConfiguration trustingTestAuthority()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the default list, so only the test authority from ca.pem is
    // trusted.
    configuration.setCaCertificates(QSslCertificate::fromPath(dataPath(QStringLiteral("ca.pem"))));
    return configuration;
}

void RecordingDelegate::messageSent(SMTPMessage &)
{
    ++sent;
}

void RecordingDelegate::messageFailed(SMTPMessage &, const Error &failure)
{
    ++failed;
    error = failure;
}

const QString SMTPTestServer::kUser = QStringLiteral("jane");
const QString SMTPTestServer::kPassword = QString::fromUtf8("s3cret; p\xc3\xa4ss");

SMTPTestServer::SMTPTestServer(const Options &options)
{
    // The server stores messages in this object's temporary directory. Both TLS modes take the
    // certificate and key pair named by options.certificate.
    QStringList arguments { dataPath(QStringLiteral("smtp_server.py")), m_dir.path() };
    if (options.startTLS || options.implicitTLS)
        arguments << QStringLiteral("--cert") << dataPath(options.certificate + QStringLiteral(".pem"))
                  << QStringLiteral("--key") << dataPath(options.certificate + QStringLiteral(".key"));
    if (options.implicitTLS)
        arguments << QStringLiteral("--implicit-tls");
    if (options.auth)
        arguments << QStringLiteral("--auth");
    if (options.loginOnly)
        arguments << QStringLiteral("--login-only");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python(), arguments);
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // The script is read until it prints a full line, exits, or 10 seconds pass. A first line such
    // as "PORT 2525\n" gives mid(5) = "2525\n", which trims and converts to 2525.
    while (!output.contains('\n') && timer.elapsed() < 10000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    if (output.startsWith("PORT "))
        m_port = quint16(output.mid(5).trimmed().toUInt());
}

SMTPTestServer::~SMTPTestServer()
{
    // The server's input is closed and it gets three seconds to finish before it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

QList<SMTPTestServer::Received> SMTPTestServer::received() const
{
    QList<Received> messages;
    // Messages are numbered from 1. The list ends at the first number whose .eml or .json file
    // cannot be opened.
    for (int index = 1;; ++index) {
        const QString base = m_dir.filePath(QStringLiteral("message-%1").arg(index));
        QFile eml(base + QStringLiteral(".eml"));
        QFile json(base + QStringLiteral(".json"));
        if (!eml.open(QIODevice::ReadOnly) || !json.open(QIODevice::ReadOnly))
            break;
        messages << Received { eml.readAll(), QJsonDocument::fromJson(json.readAll()).object(), eml.fileName() };
    }
    return messages;
}

const QByteArray FakeSMTPServer::kClose = "<close>";
const QByteArray FakeSMTPServer::kSilence = "<silence>";

FakeSMTPServer::FakeSMTPServer(QList<Step> script)
    : m_script(std::move(script))
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Only the latest connection is tracked; a new one replaces m_socket. Reparenting the
        // socket ties its lifetime to this object.
        m_socket = m_server.nextPendingConnection();
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            for (;;) {
                if (m_inData) {
                    // In data mode, bytes are collected up to the "\r\n.\r\n" terminator, which is
                    // kept in the message text (end + 5). The pseudo-line "<message>" is then fed
                    // in so the script can expect the message.
                    const qsizetype end = m_buffer.indexOf("\r\n.\r\n");
                    if (end < 0)
                        return;
                    m_messageText = m_buffer.left(end + 5);
                    m_buffer.remove(0, end + 5);
                    m_inData = false;
                    takeLine("<message>");
                    continue;
                }
                const qsizetype end = m_buffer.indexOf("\r\n");
                // A step that closes the connection can clear the socket while lines are still
                // buffered, so processing stops here.
                if (end < 0 || !m_socket)
                    return;
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                takeLine(line);
            }
        });
        // An empty line matches only a step whose expected prefix is empty, which is how the
        // script sends a greeting on connect.
        answer(QByteArray());
    });
}

void FakeSMTPServer::takeLine(const QByteArray &line)
{
    m_received << QString::fromUtf8(line);
    answer(line);
}

void FakeSMTPServer::answer(const QByteArray &line)
{
    // Steps are consumed strictly in order. A line that does not start with the next step's prefix
    // gets no answer and leaves that step waiting.
    if (m_script.isEmpty() || !m_socket || !line.startsWith(m_script.first().expect))
        return;
    const Step step = m_script.takeFirst();
    // kClose drops the connection, and kSilence consumes the step without replying.
    if (step.answer == kClose) {
        m_socket->disconnectFromHost();
        return;
    }
    if (step.answer == kSilence)
        return;
    // Only a 354 answer to DATA switches to data mode, so a refused DATA keeps reading commands.
    if (step.expect == "DATA" && step.answer.startsWith("354"))
        m_inData = true;
    m_socket->write(step.answer);
}

quint16 closedPort()
{
    // Listening on an ephemeral port and closing it again yields a port with nothing listening at
    // that moment.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

QJsonObject readWithPythonEmail(const QString &path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python(), { dataPath(QStringLiteral("read_message.py")), path });
    // A script that fails or times out gives output that does not parse, and so an empty object.
    process.waitForFinished(20000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

bool writePdf(const QString &path, const QString &text)
{
    QPdfWriter writer(path);
    // At 72 dots per inch, coordinates are in points, so the text starts one inch from the left
    // edge.
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(72, 100), text);
    return painter.end();
}

QString pdfText(const QString &path)
{
    QProcess process;
    // "-" makes pdftotext write to standard output, which is read back and trimmed.
    process.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::shared_ptr<CapturingLogger> CapturingLogger::install()
{
    auto logger = std::make_shared<CapturingLogger>();
    LGLog::addLogger(logger);
    return logger;
}

void CapturingLogger::uninstall()
{
    LGLog::flushLog();
    // shared_from_this requires shared ownership, which install provides. Flushing before and
    // after removal delivers queued messages while the logger is still registered.
    LGLog::removeLogger(shared_from_this());
    LGLog::flushLog();
}

void CapturingLogger::logMessage(const LGLogMessage &message)
{
    // The mutex guards m_lines between logMessage and lines().
    QMutexLocker locker(&m_mutex);
    m_lines << message.logMsg();
}

QStringList CapturingLogger::lines() const
{
    // Queued messages are flushed first, so the copy includes everything logged so far.
    LGLog::flushLog();
    QMutexLocker locker(&m_mutex);
    return m_lines;
}

PrivateKeyring::PrivateKeyring()
{
    // HOME and the XDG directories point into the temporary directory, so the daemons keep their
    // files there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    // The bus and the keyring end with the test process, even when it is aborted before their destructor.
    for (QProcess *process : { &m_bus, &m_keyring })
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_bus.setProcessEnvironment(environment);
    m_bus.start(QStringLiteral("dbus-daemon"),
                { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
        return;
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    { QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground") });
    // An empty address marks the keyring as not started.
    if (!m_keyring.waitForStarted(5000))
        m_address.clear();
    // With --unlock, the daemon reads the password for its new login keyring from standard input,
    // which is then closed.
    m_keyring.write("test keyring password");
    m_keyring.closeWriteChannel();
}

PrivateKeyring::~PrivateKeyring()
{
    // The keyring is stopped before the bus it is connected to.
    for (QProcess *process : { &m_keyring, &m_bus }) {
        process->terminate();
        if (!process->waitForFinished(3000))
            process->kill();
        process->waitForFinished(1000);
    }
}

bool PrivateKeyring::isReady()
{
    // Ready means two things: the secrets service name has an owner on the private bus, and its
    // Collections property lists the login collection. Tests can poll this with waitFor.
    const QString owned
        = gdbus({ QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                  QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                  QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("org.freedesktop.secrets") });
    if (!owned.contains(QLatin1String("true")))
        return false;
    return gdbus({ QStringLiteral("--dest"), QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                   QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                   QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.freedesktop.Secret.Service"),
                   QStringLiteral("Collections") })
        .contains(QLatin1String("collection/login"));
}

QString PrivateKeyring::gdbus(const QStringList &arguments)
{
    QProcess call;
    // The keyring's environment carries the private bus address, so the call goes to that bus.
    call.setProcessEnvironment(m_keyring.processEnvironment());
    call.start(QStringLiteral("gdbus"), QStringList { QStringLiteral("call"), QStringLiteral("--session") } + arguments);
    call.waitForFinished(5000);
    return QString::fromUtf8(call.readAllStandardOutput());
}

} // namespace MailTest
