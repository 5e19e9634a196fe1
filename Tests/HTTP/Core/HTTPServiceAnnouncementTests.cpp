// The announcement where no Avahi daemon answers: on a private bus of the test's own, so the test
// neither depends on nor disturbs the machine's daemon.
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Core/HTTPServiceAnnouncement.h"

#include "HTTP/HTTPTestSupport.h"

#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

using namespace HTTPTest;

namespace {

// A message bus of the test's own, standing in for the system bus while it lives.
class PrivateSystemBus
{
public:
    PrivateSystemBus()
        : m_former(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(10000))
            return;
        QByteArray address;
        while (!address.contains('\n') && m_daemon.waitForReadyRead(10000))
            address += m_daemon.readAllStandardOutput();
        m_address = address.trimmed();
        if (!m_address.isEmpty())
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address);
    }
    ~PrivateSystemBus()
    {
        if (m_former.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_former);
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
    bool isRunning() const { return !m_address.isEmpty(); }

private:
    QByteArray m_former;
    QProcess m_daemon;
    QByteArray m_address;
};

} // namespace

TEST(HTTPServiceAnnouncement, WithoutADaemon_KeepsItsNameAndTheServerServes)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.isRunning());

    const auto named = HTTPServiceAnnouncement::publish(QStringLiteral("Shop API"), { QStringLiteral("_http._tcp.") },
                                                        QStringLiteral("local."), 8080, { { QStringLiteral("path"), "/" } });
    ASSERT_TRUE(named);
    EXPECT_EQ(named->publishedName(), "Shop API");
    named->setTXTRecord({ { QStringLiteral("path"), "/api" } }); // nothing to update, nothing breaks
    const auto unnamed = HTTPServiceAnnouncement::publish({}, { QStringLiteral("_http._tcp.") }, {}, 8080, {});
    EXPECT_EQ(unnamed->publishedName(), QSysInfo::machineHostName());

    // A server whose announcement fails serves all the same.
    const std::shared_ptr<HTTPServer> server = HTTPServer::create();
    server->setInterface(QStringLiteral("127.0.0.1"));
    server->setName(QStringLiteral("Shop API"));
    server->setType(QStringLiteral("_http._tcp."));
    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->publishedName(), "Shop API");
    RawClient client(server->listeningPort());
    client.send("GET /none HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(statusOf(client.receiveResponse()), 404);
    server->stop();
}
