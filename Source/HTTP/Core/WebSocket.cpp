// Reads and writes carry tags:
//   version 76:  100 the 8-byte key body, 101 a frame's first byte, 102 a message to 0xFF
//   RFC 6455:    201 first byte, 202 second byte, 203 16-bit length, 204 masking key, 205 payload
#include "HTTP/Core/WebSocket.h"

#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Socket/EventSocket.h"

#include <QtEndian>

namespace {

// Each read carries the step it belongs to, and socketDidReadData switches on that tag, so one
// handler serves both protocols.
enum Tag : long {
    ReadKeyBody = 100,
    Read76Prefix = 101,
    Read76Message = 102,
    ReadOpcode = 201,
    ReadLength = 202,
    ReadLength16 = 203,
    ReadMaskingKey = 204,
    ReadPayload = 205,
};

// The low four bits of a frame's first byte hold the opcode. Of these values only Text reaches the
// delegate.
enum OpCode : quint8 { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

} // namespace

const QByteArray WebSocket::kRFC6455GUID = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

// Both headers must be present. Upgrade must equal WebSocket, ignoring case, while Connection only
// has to contain "upgrade", so "keep-alive, Upgrade" passes.
bool WebSocket::isWebSocketRequest(const HTTPMessage &request)
{
    const QByteArray upgrade = request.headerField("Upgrade");
    const QByteArray connection = request.headerField("Connection");
    return !upgrade.isNull() && !connection.isNull() && upgrade.compare("WebSocket", Qt::CaseInsensitive) == 0
        && connection.toLower().contains("upgrade");
}

bool WebSocket::isVersion76Request(const HTTPMessage &request)
{
    return request.hasHeaderField("Sec-WebSocket-Key1") && request.hasHeaderField("Sec-WebSocket-Key2");
}

bool WebSocket::isRFC6455Request(const HTTPMessage &request)
{
    return request.hasHeaderField("Sec-WebSocket-Key");
}

QByteArray WebSocket::acceptValue(const QByteArray &key)
{
    return HTTPData::base64Encoded(HTTPData::sha1Digest(key + kRFC6455GUID));
}

// Reads all digits of the key as one decimal number and divides it by the number of spaces. For
// example "1 2 3" gives 123 / 2 = 61, stored as 00 00 00 3D. Other characters are skipped, and a
// key without spaces gives 0 rather than a division by zero.
QByteArray WebSocket::version76KeyValue(const QByteArray &key)
{
    quint64 number = 0;
    quint32 spaces = 0;
    for (char c : key) {
        if (c >= '0' && c <= '9')
            number = number * 10 + quint64(c - '0');
        else if (c == ' ')
            ++spaces;
    }
    const quint32 value = spaces ? quint32(number / spaces) : 0;
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray WebSocket::frameForMessage(const QByteArray &payload, bool version76)
{
    // Draft 76 has no length field: a message is a 0x00 byte, then the payload, then a closing
    // 0xFF.
    if (version76)
        return QByteArray(1, '\0') + payload + QByteArray(1, char(0xff));
    // 0x81 marks a final text frame. The length fits in one byte up to 125; otherwise the marker
    // 126 is followed by two big-endian bytes, or 127 by eight. A 300-byte payload starts 81 7E 01
    // 2C.
    QByteArray frame(1, char(0x81));
    const quint64 length = quint64(payload.size());
    if (length <= 125) {
        frame.append(char(length));
    } else if (length <= 0xffff) {
        frame.append(char(0x7e));
        char bytes[2];
        qToBigEndian(quint16(length), bytes);
        frame.append(bytes, 2);
    } else {
        frame.append(char(0x7f));
        char bytes[8];
        qToBigEndian(length, bytes);
        frame.append(bytes, 8);
    }
    return frame + payload;
}

WebSocket::WebSocket(HTTPMessage request, std::shared_ptr<EventSocket> socket)
    : m_queue(DispatchQueue::createSerial("WebSocket"))
    , m_request(std::move(request))
    , m_socket(std::move(socket))
    , m_isVersion76(isVersion76Request(m_request))
    , m_isRFC6455(isRFC6455Request(m_request))
{ }

WebSocket::~WebSocket()
{
    // As for a connection: closed on the WebSocket's queue, never waited for.
    if (m_socket)
        m_queue->async([socket = m_socket] { socket->disconnect(); });
}

void WebSocket::setDelegate(std::weak_ptr<WebSocketDelegate> delegate)
{
    // The weak self makes the call do nothing if the WebSocket is gone before the block runs.
    m_queue->async([weak = weak_from_this(), delegate] {
        if (auto self = weak.lock())
            self->m_delegate = delegate;
    });
}

void WebSocket::setServer(std::weak_ptr<HTTPServer> server)
{
    // The call waits for the block, which keeps the by-reference capture of server valid.
    m_queue->sync([&] { m_server = std::move(server); });
}

void WebSocket::start()
{
    // The socket reports here from now on; synchronously, so the connection can see the hand-over.
    m_socket->setDelegate(weak_from_this(), m_queue, true);
    // m_isStarted makes a repeated start do nothing. Draft 76 must first read the 8 key bytes that
    // follow the request headers; RFC 6455 answers and opens at once.
    m_queue->async([self = shared_from_this()] {
        if (self->m_isStarted)
            return;
        self->m_isStarted = true;
        if (self->m_isVersion76) {
            self->m_socket->readDataToLength(8, -1, ReadKeyBody);
        } else {
            self->sendResponseHeaders();
            self->didOpen();
        }
    });
}

void WebSocket::stop()
{
    m_queue->async([self = shared_from_this()] {
        if (self->m_socket)
            self->m_socket->disconnect();
    });
}

void WebSocket::sendResponseHeaders()
{
    // Origin and Host fall back to localhost and the socket's local port when the request lacks
    // them. The location uses wss on a secure socket.
    HTTPMessage response = HTTPMessage::response(101, "Web Socket Protocol Handshake");
    response.setHeaderField("Upgrade", "WebSocket");
    response.setHeaderField("Connection", "Upgrade");
    const QByteArray localPort = QByteArray::number(m_socket->localPort());
    QByteArray origin = m_request.headerField("Origin");
    if (origin.isNull())
        origin = "http://localhost:" + localPort;
    QByteArray host = m_request.headerField("Host");
    if (host.isNull())
        host = "localhost:" + localPort;
    const QByteArray location = (m_socket->isSecure() ? "wss" : "ws") + QByteArray("://") + host + m_request.requestTarget();
    response.setHeaderField(m_isVersion76 ? "Sec-WebSocket-Origin" : "WebSocket-Origin", origin);
    response.setHeaderField(m_isVersion76 ? "Sec-WebSocket-Location" : "WebSocket-Location", location);
    if (m_isRFC6455)
        response.setHeaderField("Sec-WebSocket-Accept", acceptValue(m_request.headerField("Sec-WebSocket-Key")));
    m_socket->writeData(response.messageData(), -1, 0);
}

void WebSocket::sendMessage(const QString &message)
{
    sendData(message.toUtf8());
}

void WebSocket::sendData(const QByteArray &data)
{
    if (m_socket)
        m_socket->writeData(frameForMessage(data, m_isVersion76), -1, 0);
}

void WebSocket::didOpen()
{
    // The first frame read is queued before the delegate is told, so reading starts even when no
    // delegate is set.
    m_isOpen = true;
    readNextFrame();
    if (auto delegate = m_delegate.lock())
        delegate->webSocketDidOpen(*this);
}

void WebSocket::didReceiveMessage(const QString &message)
{
    if (auto delegate = m_delegate.lock())
        delegate->webSocketDidReceiveMessage(*this, message);
}

void WebSocket::didClose()
{
    // Both closeAndDisconnect and socketDidDisconnect lead here; the flag makes sure the delegate
    // and the server hear of the close only once.
    if (m_closed)
        return;
    m_closed = true;
    m_isOpen = false;
    if (auto delegate = m_delegate.lock())
        delegate->webSocketDidClose(*this);
    if (auto server = m_server.lock())
        server->webSocketDidDie(this);
}

void WebSocket::closeAndDisconnect()
{
    // Marking the WebSocket closed first makes socketDidReadData ignore any read that still
    // completes.
    didClose();
    if (m_socket)
        m_socket->disconnect();
}

void WebSocket::readNextFrame()
{
    m_socket->readDataToLength(1, -1, m_isVersion76 ? Read76Prefix : ReadOpcode);
}

void WebSocket::readPayload(quint64 length)
{
    // The check runs before any read is requested, so the socket is never asked to collect more
    // than kMaxFramePayloadBytes for one frame.
    if (length > kMaxFramePayloadBytes) {
        closeAndDisconnect();
        return;
    }
    if (length == 0) {
        // The socket never completes a read of zero bytes: an empty frame is handled here.
        socketDidReadData(*m_socket, {}, ReadPayload);
        return;
    }
    m_socket->readDataToLength(length, -1, ReadPayload);
}

void WebSocket::socketDidReadData(EventSocket &, const QByteArray &data, long tag)
{
    if (!m_socket || m_closed)
        return;
    switch (tag) {
    case ReadKeyBody: {
        // The two 4-byte key numbers and the 8 body bytes make 16 bytes. Their MD5 digest must
        // follow the 101 headers.
        const QByteArray body = version76KeyValue(m_request.headerField("Sec-WebSocket-Key1"))
            + version76KeyValue(m_request.headerField("Sec-WebSocket-Key2")) + data;
        sendResponseHeaders();
        m_socket->writeData(HTTPData::md5Digest(body), -1, 0);
        didOpen();
        return;
    }
    case Read76Prefix:
        // The start byte has just been read, and one with the high bit set is refused. The message
        // is then read up to and including 0xFF, with the size capped.
        if (quint8(data.at(0)) <= 0x7f)
            m_socket->readDataToData(QByteArray(1, char(0xff)), -1, Read76Message, kMaxFramePayloadBytes);
        else
            closeAndDisconnect();
        return;
    case Read76Message:
        didReceiveMessage(QString::fromUtf8(data.left(data.size() - 1)));
        readNextFrame();
        return;
    case ReadOpcode: {
        const quint8 byte = quint8(data.at(0));
        const quint8 opcode = byte & 0x0f;
        // The bits 0x70 must be zero. Opcodes 3–7 and 11–15 are refused.
        if ((byte & 0x70) || (opcode >= 3 && opcode <= 7) || opcode > 10) {
            closeAndDisconnect();
            return;
        }
        m_nextOpCode = opcode;
        m_socket->readDataToLength(1, -1, ReadLength);
        return;
    }
    case ReadLength: {
        const quint8 byte = quint8(data.at(0));
        // The high bit says whether the frame is masked. The low seven bits hold the length
        // itself, or 126 or 127 to say that a 16-bit or 64-bit length follows.
        m_nextFrameMasked = byte & 0x80;
        m_maskingKey.clear();
        // Clients must mask every frame (RFC 6455, 5.1); 64-bit lengths are beyond any message we take.
        const quint8 length = byte & 0x7f;
        // Masking is required only of requests that sent Sec-WebSocket-Key.
        if (!m_nextFrameMasked && m_isRFC6455) {
            closeAndDisconnect();
            return;
        }
        if (length == 127) {
            closeAndDisconnect();
        } else if (length == 126) {
            m_socket->readDataToLength(2, -1, ReadLength16);
        } else if (m_nextFrameMasked) {
            m_payloadLength = length;
            m_socket->readDataToLength(4, -1, ReadMaskingKey);
        } else {
            readPayload(length);
        }
        return;
    }
    case ReadLength16: {
        const quint16 length = qFromBigEndian<quint16>(data.constData());
        if (m_nextFrameMasked) {
            m_payloadLength = length;
            m_socket->readDataToLength(4, -1, ReadMaskingKey);
        } else {
            readPayload(length);
        }
        return;
    }
    case ReadMaskingKey: {
        m_maskingKey = data;
        readPayload(m_payloadLength);
        return;
    }
    case ReadPayload: {
        QByteArray payload = data;
        // Byte i is XORed with key byte i % 4, so payload byte 5 uses key byte 1. A key of any
        // other size leaves the payload as it was received.
        if (m_nextFrameMasked && m_maskingKey.size() == 4) {
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ m_maskingKey[i % 4]);
        }
        // Only Text is delivered. Binary, Continuation, Close, Ping and Pong all end the
        // connection once their payload has been read.
        if (m_nextOpCode != Text) {
            closeAndDisconnect();
            return;
        }
        didReceiveMessage(QString::fromUtf8(payload));
        readNextFrame();
        return;
    }
    default:
        return;
    }
}

void WebSocket::socketDidDisconnect(EventSocket *, const Error &)
{
    // Once the socket is dropped, sendData and any later read do nothing, and ownsSocket is false
    // for every socket.
    didClose();
    m_socket.reset();
}
