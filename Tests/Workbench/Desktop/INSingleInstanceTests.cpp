/*
 * Checks single-instance launching over a private D-Bus daemon. The first instance becomes
 * primary, and a second launch on another connection hands its arguments to the first and reports
 * HandedOver. Once the first is destroyed, a later launch is primary again, and without a
 * reachable bus each launch runs alone.
 */
#include "Workbench/Desktop/INSingleInstance.h"

#include "Workbench/PrivateBus.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QDBusConnection>
#include <QStandardPaths>
#include <QThread>

using namespace WorkbenchTest;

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
        // The second launch runs on its own thread while this thread keeps calling settle(), so
        // the first instance can answer the call while the second waits for it.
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
        // The handler joins the arguments with |, so one string shows both arrived, in order, in a
        // single call.
        EXPECT_EQ(received, QStringList { "/data/Shop.ambreldb3|ambrel-js://MOEntry" });
    }
    // Once the first has ended, the next launch serves by itself.
    INSingleInstance next(bus.connect("next"));
    // The first instance is destroyed by now, so nothing answers and this launch serves by itself.
    EXPECT_EQ(next.start({}), INSingleInstance::Role::Primary);
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("second");
    QDBusConnection::disconnectFromBus("next");
}

TEST(INSingleInstance, WithoutABus_EachLaunchRunsAlone)
{
    // The bus address points at a socket path that does not exist, so start must fall back to
    // Alone.
    INSingleInstance alone(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
    EXPECT_EQ(alone.start({ "x" }), INSingleInstance::Role::Alone);
    QDBusConnection::disconnectFromBus("none");
}
