#include "Workbench/Desktop/INSingleInstance.h"

#include "Workbench/WorkbenchLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

const QString INSingleInstance::kServiceName = QStringLiteral("com.morvanta.Ambrel");
const QString INSingleInstance::kObjectPath = QStringLiteral("/Application");

namespace {

const QString kInterface = QStringLiteral("com.morvanta.Ambrel.Application");
// A running instance answers at once; one that does not within this time is taken as hung.
constexpr int kHandOverTimeoutMilliseconds = 10000;

} // namespace

INSingleInstance::INSingleInstance(QString service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{ }

INSingleInstance::~INSingleInstance()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kObjectPath);
        bus.unregisterService(m_service);
    }
}

INSingleInstance::Role INSingleInstance::start(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        WorkbenchLog::warning(QStringLiteral("No session bus: this launch runs on its own"));
        return Role::Alone;
    }
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportAllSlots);
    if (bus.registerService(m_service)) {
        m_registered = true;
        return Role::Primary;
    }
    bus.unregisterObject(kObjectPath);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kObjectPath, kInterface, QStringLiteral("Open"));
    call << arguments;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMilliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Role::HandedOver;
    WorkbenchLog::warning(QStringLiteral("The running instance did not take the arguments (%1): this launch runs on its own")
                              .arg(reply.errorMessage()));
    return Role::Alone;
}

void INSingleInstance::Open(const QStringList &arguments)
{
    // Answered at once; the work (which may show windows and wait for the user) follows in the loop.
    QTimer::singleShot(0, this, [this, arguments] {
        if (m_handler)
            m_handler(arguments);
    });
}
