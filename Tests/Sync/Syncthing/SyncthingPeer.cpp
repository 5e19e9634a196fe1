/*
 * Runs one Syncthing process for tests, confined to loopback and to its own home folder.
 * generate() must run on both peers before either peer's start(), because start() reads the other
 * peer's device ID and port and writes both into this instance's config.xml. start() prepares the
 * shared folder, writes that configuration and launches `syncthing serve` with its output going to
 * a log in the home. stop(), which the destructor also calls, ends the process.
 */
#include "Sync/Syncthing/SyncthingPeer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bounds both the wait for `generate` to finish and the wait for `serve` to start.
constexpr int kStartMilliseconds = 20000;

// Used for both `generate` and `serve`, so both run with HOME pointing at the instance's own home
// rather than the user's.
QProcessEnvironment quietEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
    return environment;
}

} // namespace

QString SyncthingPeer::executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("syncthing"));
}

// Binding to port 0 makes the kernel pick an unused loopback port, and getsockname reads the
// choice back. The socket is closed before returning, and 0 comes back when bind or getsockname
// fails.
int SyncthingPeer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool SyncthingPeer::generate(const QString &home, QString *error)
{
    m_home = home;
    // The port is chosen here, not in start(), because the other peer's start() reads it through
    // port() to fill in its dial address.
    m_port = freePort();
    QProcess generator;
    generator.setProcessEnvironment(quietEnvironment(home));
    // Output is merged so the device ID can be found whichever stream it is printed on.
    generator.setProcessChannelMode(QProcess::MergedChannels);
    generator.start(executable(), { QStringLiteral("generate"), QStringLiteral("--home=") + home,
                                    QStringLiteral("--no-default-folder"), QStringLiteral("--skip-port-probing") });
    if (!generator.waitForFinished(kStartMilliseconds)) {
        *error = QStringLiteral("syncthing generate did not finish");
        return false;
    }
    const QString output = QString::fromUtf8(generator.readAll());
    // Only the first match is used. Output without a device ID is returned in full as the error,
    // for diagnosis.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Device ID: ([A-Z0-9-]+)")).match(output);
    if (!match.hasMatch()) {
        *error = QStringLiteral("syncthing generate said: ") + output;
        return false;
    }
    m_deviceID = match.captured(1);
    return true;
}

// Needs generate() to have run on this peer and on `other`, or the home, port and device IDs are
// empty or zero.
bool SyncthingPeer::start(const QString &folder, const SyncthingPeer &other, QString *error)
{
    // The folder marker Syncthing insists on, and files it must not carry: a store's rollback journal
    // lives only during a transaction.
    QDir().mkpath(folder + QStringLiteral("/.stfolder"));
    QFile ignore(folder + QStringLiteral("/.stignore"));
    if (!ignore.open(QIODevice::WriteOnly))
        return false;
    ignore.write("*-journal\n*.lock\n");
    ignore.close();

    const QString config = QStringLiteral(R"(<configuration version="36">
    <folder id="ambrel" label="ambrel" path="%1" type="sendreceive" rescanIntervalS="2" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="%2"></device>
        <device id="%3"></device>
        <minDiskFree unit="%">0</minDiskFree>
        <markerName>.stfolder</markerName>
    </folder>
    <device id="%2" name="self" compression="metadata"><address>dynamic</address></device>
    <device id="%3" name="other" compression="metadata"><address>tcp://127.0.0.1:%4</address></device>
    <gui enabled="false" tls="false"><address>127.0.0.1:0</address></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:%5</listenAddress>
        <globalAnnounceServer></globalAnnounceServer>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <relaysEnabled>false</relaysEnabled>
        <startBrowser>false</startBrowser>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <urURL></urURL>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <releasesURL></releasesURL>
        <crashReportingEnabled>false</crashReportingEnabled>
        <crashReportingURL></crashReportingURL>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
        <stunServer></stunServer>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
)")
                               .arg(folder, m_deviceID, other.deviceID())
                               .arg(other.port())
                               .arg(m_port);
    // Truncate replaces any earlier config.xml in the home with this one.
    QFile file(m_home + QStringLiteral("/config.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    file.write(config.toUtf8());
    file.close();

    m_process.setProcessEnvironment(quietEnvironment(m_home));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The test's failure message points at this log.
    m_process.setStandardOutputFile(m_home + QStringLiteral("/syncthing.log"));
    m_process.start(executable(), { QStringLiteral("serve"), QStringLiteral("--home=") + m_home,
                                    QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                                    QStringLiteral("--no-upgrade") });
    // This only confirms that the process launched, not that it is syncing; callers poll the
    // folder for delivered files instead.
    if (!m_process.waitForStarted(kStartMilliseconds)) {
        *error = m_process.errorString();
        return false;
    }
    return true;
}

// Returns at once when not running, so calling it explicitly and then again from the destructor is
// harmless. Otherwise it asks the process to terminate, then kills it if it is still alive after
// five seconds.
void SyncthingPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

SyncthingPeer::~SyncthingPeer()
{
    stop();
}
