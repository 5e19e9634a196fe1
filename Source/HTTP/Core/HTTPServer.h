// The listening side of the HTTP service: a listening EventSocket on an interface and port, one
// connection object per accepted socket (made by a replaceable factory), and the announcement of the
// service on the local network. Held by shared_ptr; safe to use from any thread: the server's state lives
// on its queue "HTTPServer"; its connections run on a few queues "HTTPConnection", taken in turn as they
// are accepted, so that requests on several connections are served on several cores at once.
#pragma once

#include "HTTP/Core/HTTPConfig.h"
#include "HTTP/Socket/EventSocketDelegate.h"
#include "Platform/Core/Error.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class EventSocket;
class HTTPConnection;
class HTTPServiceAnnouncement;
class WebSocket;

class HTTPServer : public EventSocketDelegate, public std::enable_shared_from_this<HTTPServer>
{
public:
    using ConnectionFactory = std::function<std::shared_ptr<HTTPConnection>(std::shared_ptr<EventSocket>, HTTPConfig)>;

    // Connections held at once, in all and from one address; one more is closed as it is accepted, so
    // that idle connections cannot use up the process's descriptors nor lock other clients out.
    static constexpr int kMaxConnections = 512;
    static constexpr int kMaxConnectionsPerAddress = 128;
    // Queues the connections share: one per core, at most this many.
    static constexpr int kMaxConnectionQueues = 4;

    static std::shared_ptr<HTTPServer> create();
    ~HTTPServer() override;
    HTTPServer(const HTTPServer &) = delete;
    HTTPServer &operator=(const HTTPServer &) = delete;

    QString documentRoot() const;
    void setDocumentRoot(const QString &root);
    void setConnectionFactory(ConnectionFactory factory);
    QString interface() const;
    void setInterface(const QString &interface);
    quint16 port() const;
    void setPort(quint16 port);
    QString domain() const;
    void setDomain(const QString &domain);
    QString name() const;
    void setName(const QString &name);
    QStringList types() const;
    void setTypes(const QStringList &types);
    void setType(const QString &type); // empty clears
    QMap<QString, QByteArray> TXTRecordDictionary() const;
    void setTXTRecordDictionary(const QMap<QString, QByteArray> &record);

    bool start(Error *error = nullptr);
    // Unless told to keep them, the connections are closed and waited for: once stop() returns no work of
    // theirs runs any more (so the server's owner, the database and the process's statics may go).
    void stop(bool keepExistingConnections = false);
    bool isRunning() const;
    quint16 listeningPort() const;
    // The name the network gave the announced service (it may differ from name() after a conflict), or null.
    QString publishedName() const;
    void republishBonjour();

    int numberOfHTTPConnections() const;
    int numberOfWebSocketConnections() const;
    void addWebSocket(std::shared_ptr<WebSocket> webSocket);
    // The configuration of a connection that runs on `queue`.
    HTTPConfig config(std::shared_ptr<DispatchQueue> queue) const;

    // Called by a connection (on its queue) when it has closed.
    void connectionDidDie(HTTPConnection *connection);
    void webSocketDidDie(WebSocket *webSocket);

protected:
    HTTPServer();
    // Called by every create() once the server is held by a shared_ptr.
    void setUp();
    // Accepted sockets run on their connection's queue: a request then costs no hand-over between threads
    // inside the server.
    std::shared_ptr<DispatchQueue> newSocketQueueForConnection(const QByteArray &address, EventSocket &listener) override;
    void socketDidAcceptNewSocket(EventSocket &listener, std::shared_ptr<EventSocket> newSocket) override;
    std::shared_ptr<DispatchQueue> serverQueue() const { return m_serverQueue; }
    // Told when stop() begins closing the connections (true) and once they have ended (false): a request
    // that waits for another thread, which may be the one stopping, must then give up waiting.
    virtual void setStoppingConnections(bool) { }

private:
    // How long stop() waits for its connections to end before it gives up (and says so in the log).
    static constexpr int kConnectionsEndTimeoutMs = 10000;

    void publishBonjour();
    void unpublishBonjour();
    void stopConnections();

    std::shared_ptr<DispatchQueue> m_serverQueue;
    std::vector<std::shared_ptr<DispatchQueue>> m_connectionQueues;
    std::atomic<unsigned> m_nextConnectionQueue = 0;
    std::shared_ptr<EventSocket> m_asyncSocket;
    QString m_documentRoot;
    ConnectionFactory m_connectionFactory;
    QString m_interface;
    quint16 m_port = 0;
    std::unique_ptr<HTTPServiceAnnouncement> m_announcement;
    QString m_domain = QStringLiteral("local.");
    QStringList m_types;
    QString m_name;
    QMap<QString, QByteArray> m_txtRecord;
    bool m_isRunning = false;
    mutable std::mutex m_connectionsLock;
    std::vector<std::shared_ptr<HTTPConnection>> m_connections;
    QHash<const HTTPConnection *, QString> m_connectionAddresses;
    QHash<QString, int> m_connectionsByAddress;
    QSet<QString> m_refusedAddresses; // told in the log once while over the limit
    mutable std::mutex m_webSocketsLock;
    std::vector<std::shared_ptr<WebSocket>> m_webSockets;
};
