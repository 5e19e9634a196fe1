#include "Workbench/Desktop/INSingleInstance.h"

#include "Workbench/WorkbenchTestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

using namespace WorkbenchTest;

namespace {

// A session bus of the test's own, ended with it.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }

    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToBus(m_address, name); }
    const QString &address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

TEST(INSingleInstance, ASecondLaunch_HandsItsArgumentsToTheFirstAndEnds)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("dbus-daemon").isEmpty()) << "dbus is in tools/debian-packages.txt";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QStringList received;
    {
        INSingleInstance first(bus.connect("first"));
        first.setHandler([&received](const QStringList &arguments) { received << arguments.join('|'); });
        ASSERT_EQ(first.start({}), INSingleInstance::Role::Primary);

        // The second launch's call is answered by the first, which runs the handler afterwards.
        INSingleInstance::Role role = INSingleInstance::Role::Alone;
        QThread *caller = QThread::create([&] {
            INSingleInstance launch(bus.connect("second"));
            role = launch.start({ "/data/Shop.ambreldb3", "ambrel-js://MOEntry" });
        });
        caller->start();
        while (!caller->isFinished())
            settle();
        caller->wait();
        delete caller;
        settle();
        EXPECT_EQ(role, INSingleInstance::Role::HandedOver);
        EXPECT_EQ(received, QStringList { "/data/Shop.ambreldb3|ambrel-js://MOEntry" });
    }
    // Once the first has ended, the next launch serves by itself.
    INSingleInstance next(bus.connect("next"));
    EXPECT_EQ(next.start({}), INSingleInstance::Role::Primary);
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("second");
    QDBusConnection::disconnectFromBus("next");
}

TEST(INSingleInstance, WithoutABus_EachLaunchRunsAlone)
{
    INSingleInstance alone(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
    EXPECT_EQ(alone.start({ "x" }), INSingleInstance::Role::Alone);
    QDBusConnection::disconnectFromBus("none");
}
