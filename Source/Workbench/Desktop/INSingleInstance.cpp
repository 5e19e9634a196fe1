/*
 * Decides at launch whether this process serves or hands off. It exports itself on the bus and
 * tries to own the service name; if the name is taken, it unexports itself and sends its arguments
 * to the holder with a blocking Open call. The primary passes handed-over arguments to its handler
 * on the next event-loop turn and gives up object and name when destroyed.
 */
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

INSingleInstance::INSingleInstance(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{ }

INSingleInstance::~INSingleInstance()
{
    // Only a primary unregisters, since only it kept object and name.
    if (m_registered) {
        m_bus.unregisterObject(kObjectPath);
        m_bus.unregisterService(kServiceName);
    }
}

INSingleInstance::Role INSingleInstance::start(const QStringList &arguments)
{
    QDBusConnection &bus = m_bus;
    if (!bus.isConnected()) {
        WorkbenchLog::warning(QStringLiteral("No session bus: this launch runs on its own"));
        return Role::Alone;
    }
    // The object is exported before the name is taken, so Open can be served once the name is
    // held.
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportAllSlots);
    if (bus.registerService(kServiceName)) {
        m_registered = true;
        return Role::Primary;
    }
    // Withdrawn because another process holds the name.
    bus.unregisterObject(kObjectPath);
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, QStringLiteral("Open"));
    call << arguments;
    // Blocks for up to the timeout waiting for the running instance.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMilliseconds);
    // Only a proper reply counts as handed over; an error or a timeout leaves this launch on its
    // own.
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
        // Arguments arriving before a handler is set are dropped.
        if (m_handler)
            m_handler(arguments);
    });
}
