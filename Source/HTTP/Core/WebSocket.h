// The server end of one WebSocket connection, taken over from an HTTP connection after an upgrade
// request: the handshake of RFC 6455 (and of the earlier draft 76), text messages in and out. Held by the
// server's list; all work runs on its own queue "WebSocket"; send from any thread.
#pragma once

#include "HTTP/Core/HTTPMessage.h"
#include "HTTP/Socket/EventSocketDelegate.h"

#include <memory>

class HTTPServer;

class WebSocketDelegate
{
public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidOpen(class WebSocket &) { }
    virtual void webSocketDidReceiveMessage(class WebSocket &, const QString &) { }
    virtual void webSocketDidClose(class WebSocket &) { }
};

class WebSocket : public EventSocketDelegate, public std::enable_shared_from_this<WebSocket>
{
public:
    // A frame's payload above this closes the connection rather than being buffered.
    static constexpr quint64 kMaxFramePayloadBytes = 16 * 1024 * 1024;
    static const QByteArray kRFC6455GUID;

    static bool isWebSocketRequest(const HTTPMessage &request);
    static bool isVersion76Request(const HTTPMessage &request);
    static bool isRFC6455Request(const HTTPMessage &request);
    static QByteArray acceptValue(const QByteArray &key);
    static QByteArray version76KeyValue(const QByteArray &key); // 4 bytes, most significant first

    // Takes the socket over (it reports to the WebSocket from now on).
    WebSocket(HTTPMessage request, std::shared_ptr<EventSocket> socket);
    ~WebSocket() override;

    void start();
    void stop();
    void sendMessage(const QString &message);
    void sendData(const QByteArray &data);
    void setDelegate(std::weak_ptr<WebSocketDelegate> delegate);
    // Told when the WebSocket has closed (the server drops it from its list).
    void setServer(std::weak_ptr<HTTPServer> server);
    bool ownsSocket(const EventSocket &socket) const { return m_socket.get() == &socket; }
    std::shared_ptr<DispatchQueue> websocketQueue() const { return m_queue; }
    // Frames are encoded here so that tests and other senders share one encoder.
    static QByteArray frameForMessage(const QByteArray &payload, bool version76);

protected:
    virtual void didOpen();
    virtual void didReceiveMessage(const QString &message);
    virtual void didClose();

    void socketDidReadData(EventSocket &socket, const QByteArray &data, long tag) override;
    void socketDidDisconnect(EventSocket *socket, const Error &error) override;

private:
    void sendResponseHeaders();
    void readNextFrame();
    void readPayload(quint64 length);
    void closeAndDisconnect();

    std::shared_ptr<DispatchQueue> m_queue;
    HTTPMessage m_request;
    std::shared_ptr<EventSocket> m_socket;
    std::weak_ptr<WebSocketDelegate> m_delegate;
    std::weak_ptr<HTTPServer> m_server;
    bool m_isStarted = false;
    bool m_isOpen = false;
    bool m_closed = false;
    bool m_isVersion76 = false;
    bool m_isRFC6455 = false;
    bool m_nextFrameMasked = false;
    quint8 m_nextOpCode = 0;
    QByteArray m_maskingKey;
    quint64 m_payloadLength = 0; // of a masked frame, while its key is read
};
