/*
 * Runs a loopback server whose connections hand the /echo path to a WebSocket that answers each
 * text message with "echo: " in front, and talks to it in raw bytes: the upgrade handshake, masked
 * client frames, and the close that follows a binary frame. A second server treats every URI as
 * password-protected, to show the upgrade is refused and no WebSocket is made. Static helpers for
 * building frames, computing the old key value and recognizing upgrade requests are checked
 * without a server.
 */
#include "HTTP/Core/HTTPConnection.h"
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Core/WebSocket.h"

#include "HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

using namespace HTTPTest;

namespace {

class EchoWebSocket : public WebSocket
{
public:
    using WebSocket::WebSocket;

protected:
    void didReceiveMessage(const QString &message) override { sendMessage(QStringLiteral("echo: ") + message); }
};

// Installed by the factory for every accepted socket; guarded marks every URI as protected, and
// only /echo is given a WebSocket.
class UpgradingConnection : public HTTPConnection
{
public:
    UpgradingConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config, bool guarded)
        : HTTPConnection(std::move(socket), std::move(config)), m_guarded(guarded) { }

protected:
    // When true, the upgrade request is answered 401 and no WebSocket is made.
    bool isPasswordProtected(const QByteArray &) override { return m_guarded; }
    std::shared_ptr<WebSocket> webSocketForURI(const QByteArray &uri) override
    {
        // Returning null for any other path makes the upgrade end in 404.
        if (uri != "/echo")
            return nullptr;
        return std::make_shared<EchoWebSocket>(request(), socket());
    }

private:
    bool m_guarded;
};

// Builds one final client frame: the first byte sets FIN with the opcode, the second sets the mask
// bit with the length in seven bits, so the payload must stay under 126 bytes; each payload byte
// is XORed with the four key bytes in turn.
QByteArray maskedFrame(quint8 opcode, const QByteArray &payload)
{
    const QByteArray key = "\x11\x22\x33\x44";
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    frame.append(char(0x80 | payload.size()));
    frame.append(key);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ key[i % 4]));
    return frame;
}

// Connection lists Upgrade among other tokens, so the server has to search the list rather than
// compare the whole value.
const QByteArray kUpgrade = "GET /echo HTTP/1.1\r\nHost: example\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions returning void.
std::shared_ptr<HTTPServer> startServer(bool guarded)
{
    auto server = HTTPServer::create();
    server->setConnectionFactory([guarded](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
        return std::make_shared<UpgradingConnection>(std::move(socket), std::move(config), guarded);
    });
    server->setInterface(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(server->start());
    return server;
}

} // namespace

TEST(WebSocket, HandshakeAndMaskedTextFramesEcho)
{
    auto server = startServer(false);
    RawClient client(server->listeningPort());
    client.send(kUpgrade);
    // A 101 response has no body, so the end of its head completes it.
    const QByteArray handshake = client.receive(RawClient::kGenerousMs, [](const QByteArray &d) { return d.contains("\r\n\r\n"); });
    EXPECT_EQ(statusOf(handshake), 101);
    // The accept value of RFC 6455's own example.
    EXPECT_EQ(headerOf(handshake, "Sec-WebSocket-Accept"), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    // The location is built from the Host header and the request URI.
    EXPECT_EQ(headerOf(handshake, "WebSocket-Location"), QByteArray("ws://example/echo"));
    EXPECT_TRUE(waitFor([&] { return server->numberOfWebSocketConnections() == 1; }));
    // Once upgraded, the connection counts only as a WebSocket.
    EXPECT_EQ(server->numberOfHTTPConnections(), 0);

    client.send(maskedFrame(1, "hello"));
    // 0x81 is FIN plus the text opcode and 0x0b is 11, the length of "echo: hello", so 13 bytes
    // complete the unmasked server frame.
    EXPECT_EQ(client.receive(RawClient::kGenerousMs, [](const QByteArray &d) { return d.size() >= 13; }), QByteArray("\x81\x0b" "echo: hello"));
    client.send(maskedFrame(1, ""));
    // An empty message is still echoed: length 6, 8 bytes in all.
    EXPECT_EQ(client.receive(RawClient::kGenerousMs, [](const QByteArray &d) { return d.size() >= 8; }), QByteArray("\x81\x06" "echo: "));
    // A binary frame is not taken: the connection closes and the server forgets the WebSocket.
    client.send(maskedFrame(2, "bin"));
    EXPECT_TRUE(client.peerClosed());
    EXPECT_TRUE(waitFor([&] { return server->numberOfWebSocketConnections() == 0; }));
    server->stop();
}

TEST(WebSocket, UpgradeIsAuthenticatedFirstAndUnknownPathsAreNotFound)
{
    auto guarded = startServer(true);
    RawClient refused(guarded->listeningPort());
    refused.send(kUpgrade);
    EXPECT_EQ(statusOf(refused.receiveResponse()), 401);
    EXPECT_EQ(guarded->numberOfWebSocketConnections(), 0);
    guarded->stop();

    auto open = startServer(false);
    RawClient elsewhere(open->listeningPort());
    QByteArray request = kUpgrade;
    request.replace("/echo", "/other");
    elsewhere.send(request);
    EXPECT_EQ(statusOf(elsewhere.receiveResponse()), 404);
    open->stop();
}

TEST(WebSocket, FramesAndKeys)
{
    // 125 is the largest length that fits the second byte, here 0x7d.
    EXPECT_EQ(WebSocket::frameForMessage(QByteArray(125, 'a'), false).left(2), QByteArray("\x81\x7d"));
    // 126 bytes no longer fit seven bits, so 126 in the second byte announces a 16-bit length that
    // follows, here 0x007e.
    EXPECT_EQ(WebSocket::frameForMessage(QByteArray(126, 'a'), false).left(4), QByteArray("\x81\x7e\x00\x7e", 4));
    // The old framing wraps text between a 0x00 start byte and a 0xff end byte, with no length.
    EXPECT_EQ(WebSocket::frameForMessage("x", true), QByteArray("\x00x\xff", 3));
    // The expected bytes are 411 big-endian: the digits 1234 divided by the three spaces, rounded
    // down.
    EXPECT_EQ(WebSocket::version76KeyValue("1 2 3 4"), QByteArray("\x00\x00\x01\x9b", 4));
    HTTPMessage request = HTTPMessage::emptyRequest();
    // The Upgrade value matches regardless of case.
    request.appendData("GET / HTTP/1.1\r\nHost: t\r\nUpgrade: WEBSOCKET\r\nConnection: keep-alive, Upgrade\r\n\r\n");
    EXPECT_TRUE(WebSocket::isWebSocketRequest(request));
    HTTPMessage plain = HTTPMessage::emptyRequest();
    // Without an Upgrade header, Connection: Upgrade alone is not enough.
    plain.appendData("GET / HTTP/1.1\r\nHost: t\r\nConnection: Upgrade\r\n\r\n");
    EXPECT_FALSE(WebSocket::isWebSocketRequest(plain));
}
