/*
 * Runs the listening side of the server. Settings live on a serial server queue: getters read them
 * synchronously and setters write them asynchronously. The listener's accept callbacks pick a
 * connection queue for each new socket in turn, then build a connection through the factory and
 * record it under a mutex with a count per peer address, so that limits can refuse excess sockets.
 * Connections report their end through connectionDidDie. stop() closes the listener, withdraws the
 * announcement, stops every connection and waits for all of them to be destroyed.
 */
#include "HTTP/Core/HTTPServer.h"

#include "HTTP/Core/HTTPConnection.h"
#include "HTTP/Core/HTTPServiceAnnouncement.h"
#include "HTTP/Core/WebSocket.h"
#include "HTTP/HTTPLog.h"
#include "HTTP/Socket/EventSocket.h"
#include "Platform/Dispatch/DispatchSocketSource.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

// The constructor is protected and setUp needs weak_from_this(), which is empty until a shared_ptr
// owns the object, so setUp can only run here, after construction.
std::shared_ptr<HTTPServer> HTTPServer::create()
{
    std::shared_ptr<HTTPServer> server(new HTTPServer);
    server->setUp();
    return server;
}

void HTTPServer::setUp()
{
    // The delegate is held weakly, so the listening socket never keeps the server alive. Its
    // callbacks run on the server queue.
    m_asyncSocket->setDelegate(weak_from_this(), m_serverQueue, true);
}

HTTPServer::HTTPServer()
    : m_serverQueue(DispatchQueue::createSerial("HTTPServer"))
    , m_asyncSocket(EventSocket::create({}, {}))
    , m_connectionFactory([](std::shared_ptr<EventSocket> socket, HTTPConfig config) {
        // This default factory builds a plain HTTPConnection; setConnectionFactory can replace it.
        return std::make_shared<HTTPConnection>(std::move(socket), std::move(config));
    })
{
    // hardware_concurrency() may report 0. The clamp turns that into 1 queue, and 8 cores into 4.
    const int queues = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxConnectionQueues);
    for (int i = 0; i < queues; ++i) {
        m_connectionQueues.push_back(DispatchQueue::createSerial("HTTPConnection"));
        // Each queue's sockets are watched by a thread of its own that serves them itself: a request then
        // wakes no other thread.
        DispatchSocketSource::pollOnOwnThread(*m_connectionQueues.back());
    }
}

HTTPServer::~HTTPServer()
{
    // The last reference may go in a block on the server queue itself.
    auto stopListening = [this] {
        unpublishBonjour();
        m_asyncSocket->disconnect();
        m_isRunning = false;
    };
    // A sync onto the queue that is already running would wait on itself, so the work runs inline
    // when the destructor is on the server queue.
    if (m_serverQueue->isCurrent())
        stopListening();
    else
        m_serverQueue->sync(stopListening);
    // The listener is closed first, so no new connection arrives while the existing ones are
    // stopped.
    stopConnections();
    m_asyncSocket->setDelegate({}, nullptr, true);
}

// The queue is serial, so a getter called after a setter from the same thread sees the new value:
// the async write runs before the sync read. A setter queued just before destruction finds the
// weak pointer expired and does nothing.
#define HTTPSERVER_PROPERTY(Type, getter, setter, member)                                                       \
    Type HTTPServer::getter() const                                                                             \
    {                                                                                                           \
        Type result;                                                                                            \
        m_serverQueue->sync([&] { result = member; });                                                          \
        return result;                                                                                          \
    }                                                                                                           \
    void HTTPServer::setter(const Type &value)                                                                  \
    {                                                                                                           \
        m_serverQueue->async([weak = weak_from_this(), value] {                                                 \
            if (auto self = weak.lock())                                                                        \
                self->member = value;                                                                           \
        });                                                                                                     \
    }

HTTPSERVER_PROPERTY(QString, documentRoot, setDocumentRoot, m_documentRoot)
HTTPSERVER_PROPERTY(QString, interface, setInterface, m_interface)
HTTPSERVER_PROPERTY(QString, domain, setDomain, m_domain)
HTTPSERVER_PROPERTY(QString, name, setName, m_name)
HTTPSERVER_PROPERTY(QStringList, types, setTypes, m_types)
#undef HTTPSERVER_PROPERTY

quint16 HTTPServer::port() const
{
    quint16 result = 0;
    m_serverQueue->sync([&] { result = m_port; });
    return result;
}

void HTTPServer::setPort(quint16 port)
{
    m_serverQueue->async([weak = weak_from_this(), port] {
        if (auto self = weak.lock())
            self->m_port = port;
    });
}

void HTTPServer::setType(const QString &type)
{
    setTypes(type.isEmpty() ? QStringList() : QStringList{type});
}

void HTTPServer::setConnectionFactory(ConnectionFactory factory)
{
    // The change is synchronous, so the next accepted socket already uses the new factory once
    // this returns.
    m_serverQueue->sync([&] { m_connectionFactory = std::move(factory); });
}

QMap<QString, QByteArray> HTTPServer::TXTRecordDictionary() const
{
    QMap<QString, QByteArray> result;
    m_serverQueue->sync([&] { result = m_txtRecord; });
    return result;
}

void HTTPServer::setTXTRecordDictionary(const QMap<QString, QByteArray> &record)
{
    m_serverQueue->async([weak = weak_from_this(), record] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_txtRecord = record;
        // A live announcement gets the new record at once, with no republish.
        if (self->m_announcement)
            self->m_announcement->setTXTRecord(record);
    });
}

bool HTTPServer::start(Error *error)
{
    bool result = false;
    m_serverQueue->sync([&] {
        Error startError;
        // When this call succeeds, m_isRunning is set before publishBonjour, because
        // publishBonjour returns early while the server is not marked as running.
        result = m_asyncSocket->acceptOnInterface(m_interface, m_port, &startError);
        if (result) {
            HTTPLog::info(QStringLiteral("HTTPServer: Started HTTP server on port %1").arg(m_asyncSocket->localPort()));
            m_isRunning = true;
            publishBonjour();
        } else {
            HTTPLog::error(QStringLiteral("HTTPServer: Failed to start HTTP Server: %1").arg(startError.toString()));
            Error::set(error, startError);
        }
    });
    return result;
}

void HTTPServer::stop(bool keepExistingConnections)
{
    m_serverQueue->sync([&] {
        unpublishBonjour();
        m_asyncSocket->disconnect();
        m_isRunning = false;
    });
    if (keepExistingConnections)
        return;
    // The override is told before the wait begins and again after it ends, so any request blocked
    // on the stopping thread can give up and let its connection end.
    setStoppingConnections(true);
    stopConnections();
    setStoppingConnections(false);
    std::vector<std::shared_ptr<WebSocket>> webSockets;
    {
        // The list is taken out under the lock and stopped outside it, so webSocketDidDie, which
        // takes the same lock, can run during those stops.
        std::lock_guard lock(m_webSocketsLock);
        webSockets.swap(m_webSockets);
    }
    for (const auto &webSocket : webSockets)
        webSocket->stop();
}

void HTTPServer::stopConnections()
{
    // Only weak pointers outlive this block. Once the strong copies are dropped, each expired
    // entry means that connection object has been destroyed.
    std::vector<std::weak_ptr<HTTPConnection>> stopped;
    {
        std::vector<std::shared_ptr<HTTPConnection>> connections;
        {
            std::lock_guard lock(m_connectionsLock);
            connections.swap(m_connections);
            // The address tables are cleared along with the list, so a later connectionDidDie for
            // these connections finds nothing to decrement.
            m_connectionAddresses.clear();
            m_connectionsByAddress.clear();
            m_refusedAddresses.clear();
        }
        for (const auto &connection : connections) {
            connection->stop();
            stopped.push_back(connection);
        }
    }
    // A connection ends on its queue once its socket is closed and what it was doing is done; so a stop
    // from one of those queues (a route on a connection's thread) cannot wait for them.
    for (const auto &queue : m_connectionQueues) {
        if (queue->isCurrent())
            return;
    }
    // The loop polls every millisecond until every stopped connection has expired, or gives up
    // after the 10 s timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectionsEndTimeoutMs);
    const auto ended = [](const std::weak_ptr<HTTPConnection> &connection) { return connection.expired(); };
    while (!std::all_of(stopped.begin(), stopped.end(), ended)) {
        if (std::chrono::steady_clock::now() > deadline) {
            HTTPLog::warning(QStringLiteral("HTTPServer: %1 connections did not end in %2 s")
                                 .arg(std::count_if(stopped.begin(), stopped.end(), std::not_fn(ended)))
                                 .arg(kConnectionsEndTimeoutMs / 1000));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A connection's last act queues its socket's close on its queue.
    for (const auto &queue : m_connectionQueues)
        queue->sync([] { });
}

bool HTTPServer::isRunning() const
{
    bool result = false;
    m_serverQueue->sync([&] { result = m_isRunning; });
    return result;
}

quint16 HTTPServer::listeningPort() const
{
    quint16 result = 0;
    // A stopped server reports 0 here, even though a port was set.
    m_serverQueue->sync([&] { result = m_isRunning ? m_asyncSocket->localPort() : 0; });
    return result;
}

QString HTTPServer::publishedName() const
{
    QString result;
    m_serverQueue->sync([&] {
        if (m_announcement)
            result = m_announcement->publishedName();
    });
    return result;
}

void HTTPServer::republishBonjour()
{
    // publish and unpublish touch m_announcement, which belongs to the server queue. Changing
    // types or the name after start() takes effect only through this call.
    m_serverQueue->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->unpublishBonjour();
            self->publishBonjour();
        }
    });
}

void HTTPServer::publishBonjour()
{
    // Types set before start() are published by start(). With no types, nothing is announced.
    if (m_types.isEmpty() || !m_isRunning)
        return;
    m_announcement = HTTPServiceAnnouncement::publish(m_name, m_types, m_domain, m_asyncSocket->localPort(), m_txtRecord);
}

void HTTPServer::unpublishBonjour()
{
    // Destroying the announcement stops its Avahi thread and withdraws the service.
    m_announcement.reset();
}

int HTTPServer::numberOfHTTPConnections() const
{
    std::lock_guard lock(m_connectionsLock);
    return int(m_connections.size());
}

int HTTPServer::numberOfWebSocketConnections() const
{
    std::lock_guard lock(m_webSocketsLock);
    return int(m_webSockets.size());
}

void HTTPServer::addWebSocket(std::shared_ptr<WebSocket> webSocket)
{
    std::lock_guard lock(m_webSocketsLock);
    m_webSockets.push_back(std::move(webSocket));
}

HTTPConfig HTTPServer::config(std::shared_ptr<DispatchQueue> queue) const
{
    // Config is const, yet HTTPConfig takes a non-const server pointer; the cast supplies one.
    return HTTPConfig(std::const_pointer_cast<HTTPServer>(shared_from_this()), m_documentRoot, std::move(queue));
}

namespace {
// The peer of the socket being accepted, as the listener tells it with the socket's queue just before it
// hands the socket over (both on the server queue, in one block). Asking the new socket instead would
// wait for its queue, which a connection may hold while its request waits for the main thread; and the
// main thread, stopping the server, waits for the server queue: all three would wait for ever.
thread_local QString t_acceptedHost;
} // namespace

// Runs on the server queue just before the socket is handed over. The counter spreads sockets over
// the queues in turn: with 4 queues, the sixth accept (counter value 5) goes to queue 1.
std::shared_ptr<DispatchQueue> HTTPServer::newSocketQueueForConnection(const QByteArray &address, EventSocket &)
{
    t_acceptedHost = EventSocket::hostFromAddress(address);
    return m_connectionQueues[m_nextConnectionQueue.fetch_add(1, std::memory_order_relaxed) % m_connectionQueues.size()];
}

void HTTPServer::socketDidAcceptNewSocket(EventSocket &, std::shared_ptr<EventSocket> newSocket)
{
    // std::exchange clears the stored host, so a later accept with no preceding queue choice
    // cannot reuse a stale peer and asks the socket instead.
    const QString address = t_acceptedHost.isNull() ? newSocket->connectedHost() : std::exchange(t_acceptedHost, QString());
    std::shared_ptr<HTTPConnection> connection;
    {
        std::lock_guard lock(m_connectionsLock);
        // An address with no connection yet counts as 0.
        const int fromAddress = m_connectionsByAddress.value(address);
        // Example: with 128 connections open from one address, its 129th is closed here, as is any
        // socket accepted while 512 connections are open in all.
        if (int(m_connections.size()) >= kMaxConnections || fromAddress >= kMaxConnectionsPerAddress) {
            // A refusal is logged once per address until a connection from that address ends or
            // the connections are stopped, which clears the set.
            if (!m_refusedAddresses.contains(address)) {
                m_refusedAddresses.insert(address);
                HTTPLog::warning(QStringLiteral("HTTP Server: connection from %1 refused: %2 connections in all, %3 "
                                                "from there")
                                     .arg(address)
                                     .arg(m_connections.size())
                                     .arg(fromAddress));
            }
            newSocket->disconnect();
            return;
        }
        std::shared_ptr<DispatchQueue> queue = newSocket->socketQueue();
        // The socket already runs on the queue chosen in newSocketQueueForConnection, and the
        // connection's config is built for that same queue.
        connection = m_connectionFactory(std::move(newSocket), config(std::move(queue)));
        m_connections.push_back(connection);
        m_connectionAddresses.insert(connection.get(), address);
        m_connectionsByAddress[address] = fromAddress + 1;
    }
    // start() runs after the lock is released; the mutex is not recursive, so a start that reached
    // a locked member on this thread would otherwise block.
    connection->start();
}

void HTTPServer::connectionDidDie(HTTPConnection *connection)
{
    // Locals are destroyed in reverse order, so `last` outlives lock_guard. The connection's
    // destructor therefore runs only after the mutex is unlocked.
    std::shared_ptr<HTTPConnection> last; // released outside the lock
    std::lock_guard lock(m_connectionsLock);
    auto it = std::find_if(m_connections.begin(), m_connections.end(), [&](const auto &c) { return c.get() == connection; });
    if (it != m_connections.end()) {
        last = std::move(*it);
        m_connections.erase(it);
    }
    const auto address = m_connectionAddresses.constFind(connection);
    if (address != m_connectionAddresses.cend()) {
        // An entry is removed when its count reaches 0, so the hash only holds addresses with live
        // connections. Clearing the refusal lets a new refusal from that address be logged again.
        if (--m_connectionsByAddress[*address] <= 0)
            m_connectionsByAddress.remove(*address);
        m_refusedAddresses.remove(*address);
        m_connectionAddresses.erase(address);
    }
}

void HTTPServer::webSocketDidDie(WebSocket *webSocket)
{
    // Same order as connectionDidDie: the WebSocket is destroyed after the lock is released.
    std::shared_ptr<WebSocket> last;
    std::lock_guard lock(m_webSocketsLock);
    auto it = std::find_if(m_webSockets.begin(), m_webSockets.end(), [&](const auto &w) { return w.get() == webSocket; });
    if (it != m_webSockets.end()) {
        last = std::move(*it);
        m_webSockets.erase(it);
    }
}
