// One Syncthing instance for the tests, sharing one folder with one other instance over loopback only:
// global and local discovery, relays, NAT traversal, STUN, usage and crash reports, upgrades and the web
// interface are all off. Started and stopped by the test.
#pragma once

#include <QProcess>
#include <QString>

class SyncthingPeer
{
public:
    // Where Syncthing is, or empty when it is not installed.
    static QString executable();
    // A TCP port on 127.0.0.1 that nothing listens on now.
    static int freePort();

    // Generates the instance's keys in `home`; false and *error when that fails.
    bool generate(const QString &home, QString *error);
    const QString &deviceID() const { return m_deviceID; }
    int port() const { return m_port; }

    // Writes the configuration (this instance on `port()`, the other at its port, the folder shared by
    // both) and starts the instance.
    bool start(const QString &folder, const SyncthingPeer &other, QString *error);
    void stop();
    ~SyncthingPeer();

private:
    QString m_home;
    QString m_deviceID;
    int m_port = 0;
    QProcess m_process;
};
