// The request and response cycle of one connection (the tags of its reads and writes: HTTPConnection.h).
// Authentication is in HTTPConnectionAuthentication.cpp, byte ranges in HTTPConnectionRanges.cpp.
// A request goes: head lines (10) -> headComplete (framing, method, version, credentials) -> body (11 or
// 12-15) -> replyToHTTPRequest -> sendResponseHeadersAndBody -> body pieces -> 90/91 -> next request or close.
#include "HTTP/Core/HTTPConnection.h"

#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Core/WebSocket.h"
#include "HTTP/Core/Responses/HTTPFileResponse.h"
#include "HTTP/HTTPLog.h"
#include "HTTP/Socket/EventSocket.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <mutex>


// A queue supplied by the server is shared with its other connections; otherwise the connection
// gets a serial queue of its own. Every socket callback and state change runs on this queue, which
// is why the members carry no lock.
HTTPConnection::HTTPConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config)
    : m_connectionQueue(config.queue() ? config.queue() : DispatchQueue::createSerial("HTTPConnection"))
    , m_socket(std::move(socket))
    , m_config(std::move(config))
{ }

HTTPConnection::~HTTPConnection()
{
    // The socket holds its delegate weakly, so it cannot report here any more; it is closed on the
    // connection queue rather than waited for, since the last owner may let go from a thread that the
    // connection queue is itself waiting on (a route handler on the main thread).
    if (m_socket)
        m_connectionQueue->async([socket = m_socket] { socket->disconnect(); });
    // The current response, if there is one, is told that the connection is gone.
    if (m_httpResponse)
        m_httpResponse->connectionDidClose();
}

void HTTPConnection::log(const QString &text) const
{
    // The prefix holds the object's address in hex, so log lines from concurrent connections can
    // be told apart.
    HTTPLog::warning(QStringLiteral("HTTPConnection[%1]: %2").arg(quintptr(this), 0, 16).arg(text));
}

void HTTPConnection::start()
{
    // The socket reports on the connection queue from now on (set in order before the first read; not
    // waited for, since the socket may run on the very queue the caller would wait for).
    m_socket->setDelegate(weak_from_this(), m_connectionQueue);
    // The block holds a strong reference, so the connection lives until the block runs. The
    // m_started flag makes a second start a no-op.
    m_connectionQueue->async([self = shared_from_this()] {
        if (self->m_started)
            return;
        self->m_started = true;
        self->startConnection();
    });
}

void HTTPConnection::stop()
{
    // The disconnect runs on the connection queue like every other socket call. Teardown is left
    // to socketDidDisconnect.
    m_connectionQueue->async([self = shared_from_this()] {
        if (self->m_socket)
            self->m_socket->disconnect();
    });
}

QByteArray HTTPConnection::requestURI() const
{
    return m_request.requestTarget();
}

void HTTPConnection::startConnection()
{
    // TLS starts only when a subclass declares the server secure and also supplies an identity. An
    // empty list leaves the connection in plain text.
    if (isSecureServer()) {
        const QVariantList certificates = sslIdentityAndCertificates();
        if (!certificates.isEmpty()) {
            // The negotiated-level key of other stacks is refused by the socket; server and identity suffice.
            m_socket->startTLS({{EventSocket::kTLSIsServer, true}, {EventSocket::kTLSCertificates, certificates}});
        }
    }
    startReadingRequest();
}

void HTTPConnection::startReadingRequest()
{
    // The deadline for the whole head is in nanoseconds on the system clock. For example, a
    // 30-second timeout gives now + 3e10.
    m_headDeadline = DispatchClock::system().now() + qint64(wholeHeadTimeout() * 1e9);
    readNextHeadLine();
}

void HTTPConnection::readNextHeadLine()
{
    // A socket that closed before the connection's start block ran is gone already: nothing to read.
    if (!m_socket)
        return;
    // Each line has its own time-out, and the head as a whole one: a line now and then keeps no
    // connection for longer.
    const double left = double(m_headDeadline - DispatchClock::system().now()) / 1e9;
    // The remaining time caps each line read. If the deadline is 0.4 s away, the next line gets
    // min(kReadHeadTimeout, 0.4) s.
    if (left <= 0) {
        log(QStringLiteral("The request head took too long"));
        m_socket->disconnect();
        return;
    }
    // A line ends at CRLF and may be at most kMaxHeadLineBytes long, so a head without line breaks
    // cannot grow without bound.
    m_socket->readDataToData(EventSocket::CRLFData(), std::min(kReadHeadTimeout, left), ReadHeadLine,
                             kMaxHeadLineBytes);
}

void HTTPConnection::readNextBodyBlock()
{
    // Only the bytes still owed are asked for, in blocks of at most kBodyBlockBytes. A read
    // therefore never swallows the start of a pipelined next request.
    const quint64 rest = m_requestContentLength - m_requestContentLengthReceived;
    m_socket->readDataToLength(std::min(rest, kBodyBlockBytes), kReadBodyTimeout, ReadBody);
}

// ---- hooks

bool HTTPConnection::supportsMethod(const QByteArray &method, const QByteArray &)
{
    // By default only GET and HEAD are served; any other method gets a 405 from headComplete.
    // Subclasses override this.
    return method == "GET" || method == "HEAD";
}

bool HTTPConnection::expectsRequestBody(const QByteArray &method, const QByteArray &)
{
    // Only POST and PUT have their bodies read; any other method must send none or be refused with
    // a 400.
    return method == "POST" || method == "PUT";
}

bool HTTPConnection::isSecureServer()
{
    // By default the server is plain HTTP, so sslIdentityAndCertificates is never consulted.
    return false;
}

QVariantList HTTPConnection::sslIdentityAndCertificates()
{
    return {};
}

bool HTTPConnection::isPasswordProtected(const QByteArray &)
{
    // By default nothing is protected, so the authentication path in headComplete is never taken.
    return false;
}

bool HTTPConnection::useDigestAccessAuthentication()
{
    // This decides the challenge sent with a 401: Digest unless a subclass answers false, then
    // Basic.
    return true;
}

QString HTTPConnection::realm()
{
    return QStringLiteral("HTTP Server");
}

// By default no user has a password.
QString HTTPConnection::passwordForUser(const QString &)
{
    return {};
}

// By default files under the document root are served. An empty path, a missing file or a
// directory without an index yields null, which becomes a 404.
std::shared_ptr<HTTPResponse> HTTPConnection::httpResponseForMethod(const QByteArray &, const QByteArray &uri)
{
    const QString path = filePathForURI(uri);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return nullptr;
    return HTTPFileResponse::create(path, weak_from_this());
}

std::shared_ptr<WebSocket> HTTPConnection::webSocketForURI(const QByteArray &)
{
    return nullptr;
}

// The body hooks do nothing by default: a subclass that accepts bodies consumes the data in
// processBodyData as it arrives.
void HTTPConnection::prepareForBodyWithSize(quint64) { }
void HTTPConnection::processBodyData(const QByteArray &) { }
void HTTPConnection::finishBody() { }

// Per-response state is cleared so that range bookkeeping from one request never carries over into
// the next on a kept-alive connection.
void HTTPConnection::finishResponse()
{
    m_httpResponse.reset();
    m_ranges.clear();
    m_rangesHeaders.clear();
    m_rangesBoundary.clear();
}

bool HTTPConnection::shouldDie()
{
    // A refusal that left a body unread forces the close whatever the headers say.
    if (m_closeAfterResponse)
        return true;
    const QByteArray version = m_request.version();
    const QByteArray connection = m_request.headerField("Connection");
    // HTTP/1.1 stays open unless "Connection: close" is sent. HTTP/1.0 closes unless Keep-Alive is
    // sent: a 1.0 request with no Connection field compares "" with "Keep-Alive", so the answer is
    // true.
    if (version == "HTTP/1.1")
        return connection.compare("close", Qt::CaseInsensitive) == 0;
    if (version == "HTTP/1.0")
        return connection.compare("Keep-Alive", Qt::CaseInsensitive) != 0;
    // Other versions reach this point only after a 505, which closes only when
    // m_closeAfterResponse was set for a pending body.
    return false;
}

QByteArray HTTPConnection::preprocessResponse(HTTPMessage &response)
{
    response.setHeaderField("Date", dateAsString(QDateTime::currentDateTimeUtc()));
    response.setHeaderField("Accept-Ranges", "bytes");
    // The response's own headers are applied after the defaults, so they can replace Date or
    // Accept-Ranges.
    if (m_httpResponse) {
        for (const auto &field : m_httpResponse->httpHeaders())
            response.setHeaderField(field.first, field.second);
    }
    return response.messageData();
}

QByteArray HTTPConnection::preprocessErrorResponse(HTTPMessage &response)
{
    // Error replies carry only the default headers; nothing from a response object is copied.
    response.setHeaderField("Date", dateAsString(QDateTime::currentDateTimeUtc()));
    response.setHeaderField("Accept-Ranges", "bytes");
    return response.messageData();
}

QStringList HTTPConnection::directoryIndexFileNames()
{
    return {QStringLiteral("index.html"), QStringLiteral("index.htm")};
}

QString HTTPConnection::filePathForURI(const QByteArray &uri, bool allowDirectory)
{
    // An empty root refuses every path, rather than resolving against the current directory.
    const QString root = m_config.documentRoot();
    if (root.isEmpty()) {
        log(QStringLiteral("No configured document root"));
        return {};
    }
    const QUrl url = QUrl::fromEncoded(uri);
    if (!url.isValid()) {
        log(QStringLiteral("Document root is invalid file path"));
        return {};
    }
    const QString relative = url.path(QUrl::FullyDecoded);
    // The root and the decoded path are joined and then standardised. For example, root /srv/www
    // with /../etc/passwd gives /srv/www//../etc/passwd, which cleans to /srv/etc/passwd and fails
    // the containment test below.
    QString full = HTTPConfig::standardizedPath(root + QLatin1Char('/') + relative);
    // Standardising drops a trailing separator, so a request for "/" is given one back.
    if (relative == QLatin1String("/"))
        full += QLatin1Char('/');
    // The prefix ends in a separator, so /srv/www does not accept /srv/wwwx. Appending '/' to full
    // lets the root itself pass.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // Containment is tested on the standardised path, so ".." and "%2e%2e" steps cannot climb out; a
    // decoded NUL never reaches the file system.
    if (!(full + QLatin1Char('/')).startsWith(prefix) || full.contains(QChar(0))) {
        log(QStringLiteral("Request for file outside document root"));
        return {};
    }
    // Callers that want the directory get it as is, with no index lookup.
    if (allowDirectory)
        return full;
    const QFileInfo info(full);
    // A path that does not exist is still returned; httpResponseForMethod checks for existence.
    if (!info.exists() || !info.isDir())
        return full;
    // The index names are tried in order and the first regular file wins; a directory with none
    // yields an empty path.
    for (const QString &name : directoryIndexFileNames()) {
        const QFileInfo index(QDir(full).filePath(name));
        if (index.exists() && !index.isDir())
            return index.filePath();
    }
    return {};
}

// ---- query parameters and dates

QVariantMap HTTPConnection::parseParams(const QString &query)
{
    QVariantMap result;
    // Pieces without '=' or with an empty name are skipped. Percent escapes are decoded but '+'
    // stays '+'. A repeated name keeps its last value.
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (piece.isEmpty() || equals < 0)
            continue;
        const QString key = piece.left(equals);
        if (key.isEmpty())
            continue;
        const QByteArray decodedKey = QByteArray::fromPercentEncoding(key.toUtf8());
        const QString keyText = QString::fromUtf8(decodedKey);
        // The UTF-8 round trip detects bytes that are not valid UTF-8. Such a name is dropped,
        // while such a value is kept as a null QVariant. For example, "a=1&b&=2&c=%41" gives {a:
        // "1", c: "A"}.
        if (keyText.toUtf8() != decodedKey)
            continue;
        const QByteArray decodedValue = QByteArray::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
        const QString valueText = QString::fromUtf8(decodedValue);
        result.insert(keyText, valueText.toUtf8() == decodedValue ? QVariant(valueText) : QVariant::fromValue(nullptr));
    }
    return result;
}

QVariantMap HTTPConnection::parseGetParams() const
{
    // The target is unknown until the head is complete, so no parameters are returned before then.
    if (!m_request.isHeaderComplete())
        return {};
    const QUrl url = m_request.url();
    if (!url.hasQuery())
        return {};
    // The query is taken still encoded, so that percent decoding happens exactly once, in
    // parseParams.
    return parseParams(url.query(QUrl::FullyEncoded));
}

QByteArray HTTPConnection::dateAsString(const QDateTime &date)
{
    // Every response carries the date: the text of the last second asked for is kept.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // The cache is static and shared by connections on different queues, so it is guarded by a
    // lock.
    static std::mutex mutex;
    static qint64 cachedSecond = std::numeric_limits<qint64>::min();
    static QByteArray cachedText;
    const qint64 second = date.toSecsSinceEpoch();
    std::lock_guard lock(mutex);
    if (second != cachedSecond) {
        // The English locale keeps the day and month names fixed whatever the system locale is.
        // The result looks like "Fri, 07 Mar 2014 08:05:00 GMT".
        cachedText = locale.toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
        cachedSecond = second;
    }
    return cachedText;
}

// ---- reading the request

void HTTPConnection::socketDidReadData(EventSocket &, const QByteArray &data, long tag)
{
    // Callbacks that arrive after the socket was released, by a handover to a WebSocket or by a
    // disconnect, are ignored.
    if (!m_socket)
        return;
    switch (tag) {
    case ReadHeadLine:
        // A line that the message cannot take gets a 400 and the connection is closed.
        if (!m_request.appendData(data)) {
            log(QStringLiteral("Malformed request"));
            handleInvalidRequest(data);
            return;
        }
        if (!m_request.isHeaderComplete()) {
            // Once more than kMaxHeadLines lines have arrived, the connection is dropped without
            // an answer.
            if (++m_numHeaderLines <= kMaxHeadLines)
                readNextHeadLine();
            else
                m_socket->disconnect();
            return;
        }
        headComplete();
        return;

    case ReadBody:
        m_requestContentLengthReceived += quint64(data.size());
        processBodyData(data);
        // Reading continues until the declared length is reached. Only then does the subclass see
        // finishBody and the reply begin.
        if (m_requestContentLengthReceived < m_requestContentLength) {
            readNextBodyBlock();
        } else {
            finishBody();
            replyToHTTPRequest();
        }
        return;

    case ReadChunkSize: {
        // Hexadecimal digits, then optional extensions after ";".
        qsizetype digits = 0;
        quint64 size = 0;
        bool overflow = false;
        // The digits are accumulated by hand; for example, "1a;x\r\n" gives 26 with "; x\r\n" left
        // as the rest.
        while (digits < data.size() && isxdigit(static_cast<unsigned char>(data[digits]))) {
            // With any of the top four bits set, one more multiplication by 16 would overflow. The
            // flag is set but the digits are still consumed, and the line is refused below.
            if (size >> 60)
                overflow = true;
            size = size * 16 + quint64(QByteArray(1, data[digits]).toInt(nullptr, 16));
            ++digits;
        }
        const QByteArray rest = data.mid(digits);
        // Only CRLF, an extension after ';' or white space may follow the digits. A line that
        // starts with no hex digit is a 400.
        if (digits == 0 || overflow || !(rest == "\r\n" || rest.startsWith(';') || rest.startsWith(' ') || rest.startsWith('\t'))) {
            log(QStringLiteral("Method expects chunk size, but received something else"));
            handleInvalidRequest({});
            return;
        }
        // The chunk must fit in the allowance that is left. With a maximum of 1000 and 900 bytes
        // received, a chunk of 101 gets a 413. The min() keeps the subtraction from wrapping.
        if (size > maxRequestBodySize() - std::min(maxRequestBodySize(), m_requestContentLengthReceived)) {
            handleRequestBodyTooLarge();
            return;
        }
        m_requestChunkSize = size;
        m_requestChunkSizeReceived = 0;
        // A zero size is the last chunk; trailer lines follow it.
        if (size > 0)
            m_socket->readDataToLength(std::min(size, kBodyBlockBytes), kReadBodyTimeout, ReadChunkData);
        else
            m_socket->readDataToData(EventSocket::CRLFData(), kReadBodyTimeout, ReadTrailerLine, kMaxHeadLineBytes);
        return;
    }

    case ReadChunkData:
        m_requestContentLengthReceived += quint64(data.size());
        m_requestChunkSizeReceived += quint64(data.size());
        processBodyData(data);
        // A chunk larger than one block is read in several reads. When it is complete, exactly two
        // bytes must follow, and they must be CRLF.
        if (m_requestChunkSizeReceived < m_requestChunkSize)
            m_socket->readDataToLength(std::min(m_requestChunkSize - m_requestChunkSizeReceived, kBodyBlockBytes),
                                       kReadBodyTimeout, ReadChunkData);
        else
            m_socket->readDataToLength(2, kReadBodyTimeout, ReadChunkTrailer);
        return;

    case ReadChunkTrailer:
        if (data != "\r\n") {
            log(QStringLiteral("Method expects chunk trailer, but is missing"));
            handleInvalidRequest({});
            return;
        }
        // Chunk-size lines have their own, smaller length limit.
        m_socket->readDataToData(EventSocket::CRLFData(), kReadBodyTimeout, ReadChunkSize, kMaxChunkSizeLineBytes);
        return;

    case ReadTrailerLine:
        // Trailer lines count against the same limit as the head lines, continuing from the head's
        // count.
        if (++m_numHeaderLines > kMaxHeadLines) {
            m_socket->disconnect();
            return;
        }
        // A line shorter than three bytes can only be the bare CRLF that ends the trailers.
        // Trailer fields are never parsed.
        if (data.size() < 3) {
            finishBody();
            replyToHTTPRequest();
        } else {
            m_socket->readDataToData(EventSocket::CRLFData(), kReadBodyTimeout, ReadTrailerLine, kMaxHeadLineBytes);
        }
        return;
    default:
        return;
    }
}

// The head is complete: decide the framing of the body, the method, the version and the credentials
// before a single body byte is read, so that a request refused here never costs its body.
void HTTPConnection::headComplete()
{
    const QByteArray method = m_request.method();
    const QByteArray uri = requestURI();
    const QList<QByteArray> transferEncodings = m_request.headerFieldValues("Transfer-Encoding");
    const QList<QByteArray> contentLengths = m_request.headerFieldValues("Content-Length");

    // One Content-Length (repeats must agree), digits only: "+5", "5 ", "0x5" or two different values are
    // how two readers of one stream come to disagree about where a request ends.
    quint64 contentLength = 0;
    bool hasContentLength = !contentLengths.isEmpty();
    for (const QByteArray &value : contentLengths) {
        quint64 parsed = 0;
        // Repeats must match byte for byte: "5" twice is accepted, while "5" and "05" together are
        // a 400.
        if (!HTTPNumber::parseDigitsOnly(value, &parsed) || (value != contentLengths.first())) {
            log(QStringLiteral("Unable to parse Content-Length header into a valid number"));
            handleInvalidRequest({});
            return;
        }
        contentLength = parsed;
    }

    if (expectsRequestBody(method, uri)) {
        if (!transferEncodings.isEmpty()) {
            // Only a single "chunked" is understood, and never together with a length.
            if (transferEncodings.size() != 1 || transferEncodings.first().trimmed().compare("chunked", Qt::CaseInsensitive) != 0
                || hasContentLength) {
                log(QStringLiteral("Unsupported or conflicting Transfer-Encoding"));
                handleInvalidRequest({});
                return;
            }
            // The maximum quint64 value marks a chunked body; m_requestContentLengthReceived still
            // counts the real bytes.
            m_requestContentLength = std::numeric_limits<quint64>::max();
        } else if (!hasContentLength) {
            log(QStringLiteral("Method expects request body, but had no specified Content-Length"));
            handleInvalidRequest({});
            return;
        } else {
            m_requestContentLength = contentLength;
        }
    } else {
        if (!transferEncodings.isEmpty()) {
            log(QStringLiteral("Method not expecting request body had a Transfer-Encoding"));
            handleInvalidRequest({});
            return;
        }
        // A method without a body may still send "Content-Length: 0".
        if (hasContentLength && contentLength != 0) {
            log(QStringLiteral("Method not expecting request body had non-zero Content-Length"));
            handleInvalidRequest({});
            return;
        }
        m_requestContentLength = 0;
        m_requestContentLengthReceived = 0;
    }

    // The method is checked only after the framing is known; the 405 closes the connection either
    // way.
    if (!supportsMethod(method, uri)) {
        handleUnknownMethod(method);
        return;
    }
    const bool chunked = m_requestContentLength == std::numeric_limits<quint64>::max();
    const bool bodyPending = chunked || m_requestContentLength > 0;
    // A declared length is checked here, before any body byte is read; a chunked body is checked
    // one chunk at a time.
    if (!chunked && m_requestContentLength > maxRequestBodySize()) {
        handleRequestBodyTooLarge();
        return;
    }
    const QByteArray version = m_request.version();
    // An unsupported version is answered with a 505. The connection is closed only if a body is
    // pending, because that body is never read.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        m_closeAfterResponse = bodyPending;
        handleVersionNotSupported(version);
        return;
    }
    // HTTP/1.1 names its host once; two names, or none, are how a request reaches a host it was not
    // meant for.
    const qsizetype hosts = m_request.headerFieldValues("Host").size();
    if (hosts > 1 || (version == "HTTP/1.1" && hosts == 0)) {
        log(QStringLiteral("Missing or repeated Host field"));
        handleInvalidRequest({});
        return;
    }
    if (isPasswordProtected(uri) && !isAuthenticated()) {
        // The body is never read; the connection cannot find the next request behind it.
        m_closeAfterResponse = bodyPending;
        // A request with no credentials gets its challenge at once. Wrong credentials are answered
        // only after a delay, in refuseCredentials.
        if (m_request.headerField("Authorization").isNull())
            handleAuthenticationFailed();
        else
            refuseCredentials();
        return;
    }
    if (isPasswordProtected(uri))
        recordSucceededAuthentication(m_socket->connectedHost());

    if (expectsRequestBody(method, uri)) {
        m_requestContentLengthReceived = 0;
        prepareForBodyWithSize(m_requestContentLength);
        // A body method with a length of 0 is answered at once, with the body hooks still called
        // in order.
        if (m_requestContentLength == 0) {
            finishBody();
            replyToHTTPRequest();
        } else if (chunked) {
            m_socket->readDataToData(EventSocket::CRLFData(), kReadBodyTimeout, ReadChunkSize, kMaxChunkSizeLineBytes);
        } else {
            readNextBodyBlock();
        }
        return;
    }
    replyToHTTPRequest();
}

void HTTPConnection::refuseCredentials()
{
    const QString address = m_socket->connectedHost();
    const int failures = recordFailedAuthentication(address);
    // The delay doubles with each failure, and the shift is capped at 16. If the first delay were
    // 250 ms, the third failure would wait 1000 ms. The result is then limited to
    // kMaxFailureDelayMilliseconds.
    const int delay = int(std::min<qint64>(qint64(firstFailureDelayMilliseconds()) << std::min(failures - 1, 16),
                                           kMaxFailureDelayMilliseconds));
    HTTPLog::warning(QStringLiteral("HTTP Server: wrong credentials from %1 for %2; answered in %3 ms")
                         .arg(address, QString::fromLatin1(requestURI()))
                         .arg(delay));
    // Nothing more is read from this connection until the answer is sent, so guesses on one
    // connection wait too.
    m_failureDelay = std::make_unique<DispatchTimer>(m_connectionQueue);
    // The timer captures the connection weakly, so it does not keep a closed connection alive. A
    // connection whose socket is gone sends nothing.
    m_failureDelay->setHandler([weak = weak_from_this()] {
        if (const std::shared_ptr<HTTPConnection> self = weak.lock(); self && self->m_socket)
            self->handleAuthenticationFailed();
    });
    m_failureDelay->schedule(DispatchClock::system().now() + qint64(delay) * 1000000);
    m_failureDelay->resume();
}

void HTTPConnection::replyToHTTPRequest()
{
    const QByteArray uri = requestURI();
    // For an upgrade the subclass must supply a WebSocket; without one the request gets a 404.
    if (WebSocket::isWebSocketRequest(m_request)) {
        std::shared_ptr<WebSocket> webSocket = webSocketForURI(uri);
        if (!webSocket) {
            handleResourceNotFound();
            return;
        }
        webSocket->setServer(m_config.server());
        webSocket->start();
        if (auto server = m_config.server())
            server->addWebSocket(webSocket);
        // The WebSocket must have taken the socket as its delegate during start; if it has not,
        // the connection is dropped.
        if (!webSocket->ownsSocket(*m_socket)) {
            log(QStringLiteral("WebSocket forgot to set itself as socket delegate"));
            m_socket->disconnect();
            return;
        }
        // The socket is the WebSocket's now.
        m_socket.reset();
        die();
        return;
    }
    m_httpResponse = httpResponseForMethod(m_request.method(), uri);
    if (!m_httpResponse) {
        handleResourceNotFound();
        return;
    }
    sendResponseHeadersAndBody();
}

// ---- sending the response

quint64 HTTPConnection::queuedBodyBytes() const
{
    quint64 sum = 0;
    for (quint64 size : m_responseDataSizes)
        sum += size;
    return sum;
}

void HTTPConnection::sendResponseHeadersAndBody()
{
    // A response that delays its head is resumed through responseHasAvailableData, which comes
    // back here while m_sentResponseHeaders is false.
    if (m_httpResponse->delayResponseHeaders())
        return;
    const bool chunked = m_httpResponse->isChunked();
    const quint64 contentLength = chunked ? 0 : m_httpResponse->contentLength();
    m_ranges.clear();

    HTTPMessage response;
    const QByteArray rangeField = m_request.headerField("Range");
    bool isRangeRequest = false;
    // Ranges are honoured only for bodies of known length. If parseRangeRequest does not accept
    // the field, the whole body is sent with its own status.
    if (!chunked && !rangeField.isNull() && parseRangeRequest(rangeField, contentLength)) {
        isRangeRequest = true;
        response = m_ranges.size() == 1 ? newUniRangeResponse(contentLength) : newMultiRangeResponse(contentLength);
    } else {
        const int status = m_httpResponse->status();
        // A status of 0 or less means 200.
        response = HTTPMessage::response(status > 0 ? status : 200);
        if (chunked)
            response.setHeaderField("Transfer-Encoding", "chunked");
        else
            response.setHeaderField("Content-Length", QByteArray::number(contentLength));
    }

    QByteArray head = preprocessResponse(response);
    const bool isHead = m_request.method() == "HEAD";
    // HEAD gets the same head as GET but no body, and so does a zero-length body; either way the
    // request ends with this write.
    if ((contentLength == 0 && !chunked) || isHead) {
        m_socket->writeData(head, kWriteHeadTimeout, WriteLast);
        return;
    }
    if (!isRangeRequest && !chunked && contentLength <= kSingleWriteBytes) {
        // A small body goes out with its head in one write: one system call and one segment instead of
        // two, the second of which the client would wait for.
        const QByteArray data = m_httpResponse->readDataOfLength(contentLength);
        if (quint64(data.size()) == contentLength) {
            m_sentResponseHeaders = true;
            m_responseDataSizes.push_back(quint64(data.size()));
            head.append(data);
            m_socket->writeData(head, kWriteBodyTimeout, WriteLast);
            return;
        }
        // Not all of it is ready: what is goes after the head, the rest as the response makes it.
        m_socket->writeData(head, kWriteHeadTimeout, WriteHeadWithBody);
        m_sentResponseHeaders = true;
        if (!data.isEmpty()) {
            m_responseDataSizes.push_back(quint64(data.size()));
            // When only part of the body is ready, that part follows the head. If the response is
            // already done, this write is the last one.
            m_socket->writeData(data, kWriteBodyTimeout, m_httpResponse->isDone() ? WriteLast : WriteBodyPart);
        }
        return;
    }
    m_socket->writeData(head, kWriteHeadTimeout, WriteHeadWithBody);
    m_sentResponseHeaders = true;

    if (isRangeRequest) {
        if (m_ranges.size() == 1) {
            const HTTPRange range = m_ranges.first();
            m_httpResponse->setOffset(range.location);
            // A single range seeks to its start and sends its first block. If the whole range fits
            // in that block, the write is the last one.
            const QByteArray data = m_httpResponse->readDataOfLength(std::min(range.length, kBodyBlockBytes));
            if (!data.isEmpty()) {
                m_responseDataSizes.push_back(quint64(data.size()));
                m_socket->writeData(data, kWriteBodyTimeout, quint64(data.size()) == range.length ? WriteLast : WriteSingleRange);
            }
        } else {
            const HTTPRange range = m_ranges.first();
            // For several ranges, the part header of the first range goes out before its data; the
            // rest follow in continueSendingMultiRangeResponseBody.
            m_socket->writeData(m_rangesHeaders.first(), kWriteHeadTimeout, WriteHeadWithBody);
            m_httpResponse->setOffset(range.location);
            const QByteArray data = m_httpResponse->readDataOfLength(std::min(range.length, kBodyBlockBytes));
            if (!data.isEmpty()) {
                m_responseDataSizes.push_back(quint64(data.size()));
                m_socket->writeData(data, kWriteBodyTimeout, WriteMultiRange);
            }
        }
        return;
    }
    continueSendingStandardResponseBody();
}

void HTTPConnection::continueSendingStandardResponseBody()
{
    // At most kMaxQueuedBodyBytes are ever written and unconfirmed. Reading resumes when a write
    // completes, which keeps a slow client from filling memory.
    const quint64 queued = queuedBodyBytes();
    if (queued >= kMaxQueuedBodyBytes || !m_httpResponse)
        return;
    const QByteArray data = m_httpResponse->readDataOfLength(std::min(kMaxQueuedBodyBytes - queued, kBodyBlockBytes));
    // If no data is ready, nothing is written; the response signals through
    // responseHasAvailableData when more arrives.
    if (data.isEmpty()) {
        // A chunked body that turned out empty still needs its last chunk.
        if (m_httpResponse->isChunked() && m_httpResponse->isDone())
            m_socket->writeData("0\r\n\r\n", kWriteHeadTimeout, WriteLast);
        return;
    }
    m_responseDataSizes.push_back(quint64(data.size()));
    const bool done = m_httpResponse->isDone();
    if (!m_httpResponse->isChunked()) {
        m_socket->writeData(data, kWriteBodyTimeout, done ? WriteLast : WriteBodyPart);
        return;
    }
    // A chunk is its size in hex and CRLF, then the data, then CRLF: 4096 bytes start with
    // "1000\r\n". The last chunk "0\r\n\r\n" follows the final data's CRLF.
    m_socket->writeData(QByteArray::number(qulonglong(data.size()), 16) + "\r\n", kWriteHeadTimeout, WriteChunkSize);
    m_socket->writeData(data, kWriteBodyTimeout, WriteChunkData);
    if (done)
        m_socket->writeData("\r\n0\r\n\r\n", kWriteHeadTimeout, WriteLast);
    else
        m_socket->writeData("\r\n", kWriteHeadTimeout, WriteChunkCRLF);
}

// ---- error replies

void HTTPConnection::writeErrorResponse(HTTPMessage &response, long tag)
{
    // "Connection: close" is added only when this write ends the response and the connection will
    // close.
    if (tag == WriteLast && m_closeAfterResponse)
        response.setHeaderField("Connection", "close");
    // A forced close turns any tag into WriteLastAndClose.
    m_socket->writeData(preprocessErrorResponse(response), kWriteHeadTimeout, m_closeAfterResponse ? WriteLastAndClose : tag);
}

void HTTPConnection::handleVersionNotSupported(const QByteArray &version)
{
    HTTPLog::warning(QStringLiteral("HTTP Server: Error 505 - Version Not Supported: %1 (%2)")
                         .arg(QString::fromLatin1(version), QString::fromLatin1(requestURI())));
    HTTPMessage response = HTTPMessage::response(505);
    response.setHeaderField("Content-Length", "0");
    writeErrorResponse(response, WriteLast);
}

// A 401 keeps the connection open unless a pending body forced a close.
void HTTPConnection::handleAuthenticationFailed()
{
    HTTPMessage response = HTTPMessage::response(401);
    response.setHeaderField("Content-Length", "0");
    if (useDigestAccessAuthentication())
        addDigestAuthChallenge(response);
    else
        addBasicAuthChallenge(response);
    writeErrorResponse(response, WriteLast);
}

void HTTPConnection::handleInvalidRequest(const QByteArray &)
{
    // A 400 always closes the connection, because the framing of the stream can no longer be
    // trusted.
    HTTPLog::warning(QStringLiteral("HTTP Server: Error 400 - Bad Request (%1)").arg(QString::fromLatin1(requestURI())));
    HTTPMessage response = HTTPMessage::response(400);
    response.setHeaderField("Content-Length", "0");
    response.setHeaderField("Connection", "close");
    m_socket->writeData(preprocessErrorResponse(response), kWriteHeadTimeout, WriteLastAndClose);
}

void HTTPConnection::handleUnknownMethod(const QByteArray &method)
{
    // A 405 closes the connection, because the request's body, if it has one, is never read.
    HTTPLog::warning(QStringLiteral("HTTP Server: Error 405 - Method Not Allowed: %1 (%2)")
                         .arg(QString::fromLatin1(method), QString::fromLatin1(requestURI())));
    HTTPMessage response = HTTPMessage::response(405);
    response.setHeaderField("Content-Length", "0");
    response.setHeaderField("Connection", "close");
    m_socket->writeData(preprocessErrorResponse(response), kWriteHeadTimeout, WriteLastAndClose);
}

void HTTPConnection::handleRequestBodyTooLarge()
{
    // A 413 closes the connection, because the oversized body stays unread on the socket.
    HTTPLog::warning(QStringLiteral("HTTP Server: Error 413 - Request Entity Too Large (%1)").arg(QString::fromLatin1(requestURI())));
    HTTPMessage response = HTTPMessage::response(413);
    response.setHeaderField("Content-Length", "0");
    response.setHeaderField("Connection", "close");
    m_socket->writeData(preprocessErrorResponse(response), kWriteHeadTimeout, WriteLastAndClose);
}

void HTTPConnection::handleResourceNotFound()
{
    // A 404 keeps the connection alive, unless a close was forced earlier.
    HTTPMessage response = HTTPMessage::response(404);
    response.setHeaderField("Content-Length", "0");
    writeErrorResponse(response, WriteLast);
}

// ---- writes done, notices, death

void HTTPConnection::socketDidWriteData(EventSocket &, long tag)
{
    // Completions that arrive after the socket was released are ignored.
    if (!m_socket)
        return;
    switch (tag) {
    // Each body write removes its size from the count of unconfirmed bytes and then frees room for
    // the next block.
    case WriteBodyPart:
        if (!m_responseDataSizes.empty())
            m_responseDataSizes.pop_front();
        continueSendingStandardResponseBody();
        return;
    // Chunk data only removes its size. Sending continues after the CRLF that follows it, so a
    // chunk's pieces never interleave with the next chunk.
    case WriteChunkData:
        if (!m_responseDataSizes.empty())
            m_responseDataSizes.pop_front();
        return;
    case WriteChunkCRLF:
        continueSendingStandardResponseBody();
        return;
    case WriteSingleRange:
        if (!m_responseDataSizes.empty())
            m_responseDataSizes.pop_front();
        continueSendingSingleRangeResponseBody();
        return;
    case WriteMultiRange:
        if (!m_responseDataSizes.empty())
            m_responseDataSizes.pop_front();
        continueSendingMultiRangeResponseBody();
        return;
    // The end of a response: it is told that its delivery is over, and then the connection either
    // closes or starts the next request.
    case WriteLast:
    case WriteLastAndClose: {
        if (!m_responseDataSizes.empty())
            m_responseDataSizes.pop_front();
        if (m_httpResponse)
            m_httpResponse->connectionDidClose();
        if (tag == WriteLastAndClose) {
            finishResponse();
            m_socket->disconnect();
            return;
        }
        // shouldDie reads the current request, so it must run before m_request is replaced.
        const bool die = shouldDie();
        finishResponse();
        if (die) {
            m_socket->disconnect();
            return;
        }
        // Every piece of per-request state is reset, so the next head is parsed from nothing and
        // under a new deadline.
        m_request = HTTPMessage::emptyRequest();
        m_numHeaderLines = 0;
        m_sentResponseHeaders = false;
        m_closeAfterResponse = false;
        m_responseDataSizes.clear();
        startReadingRequest();
        return;
    }
    default:
        return;
    }
}

void HTTPConnection::responseHasAvailableData(HTTPResponse *sender)
{
    // The notice may come from any thread and is moved onto the connection queue. The connection
    // is held weakly so that a queued notice cannot keep it alive. The sender is only compared,
    // never dereferenced.
    m_connectionQueue->async([weak = weak_from_this(), sender] {
        if (auto self = weak.lock())
            self->responseHasAvailableDataOnQueue(sender);
    });
}

void HTTPConnection::responseDidAbort(HTTPResponse *sender)
{
    m_connectionQueue->async([weak = weak_from_this(), sender] {
        if (auto self = weak.lock())
            self->responseDidAbortOnQueue(sender);
    });
}

void HTTPConnection::responseHasAvailableDataOnQueue(HTTPResponse *sender)
{
    // Notices from a response that has since been replaced are dropped.
    if (sender != m_httpResponse.get() || !m_socket) {
        log(QStringLiteral("responseHasAvailableData - Sender is not current httpResponse"));
        return;
    }
    // The notice resumes whichever step is waiting: the head, the plain body, one range or several
    // ranges.
    if (!m_sentResponseHeaders)
        sendResponseHeadersAndBody();
    else if (m_ranges.isEmpty())
        continueSendingStandardResponseBody();
    else if (m_ranges.size() == 1)
        continueSendingSingleRangeResponseBody();
    else
        continueSendingMultiRangeResponseBody();
}

void HTTPConnection::responseDidAbortOnQueue(HTTPResponse *sender)
{
    if (sender != m_httpResponse.get() || !m_socket) {
        log(QStringLiteral("responseDidAbort - Sender is not current httpResponse"));
        return;
    }
    // After an abort, the writes already queued are sent before the socket closes.
    m_socket->disconnectAfterWriting();
}

void HTTPConnection::socketDidDisconnect(EventSocket *, const Error &)
{
    // The socket is released, so that later callbacks and the destructor leave it alone.
    m_socket.reset();
    die();
}

void HTTPConnection::die()
{
    // die runs only once, although both a disconnect and a WebSocket handover lead here.
    if (m_dead)
        return;
    m_dead = true;
    if (m_httpResponse) {
        m_httpResponse->connectionDidClose();
        m_httpResponse.reset();
    }
    // The server is held weakly and may already be gone, in which case nobody is told.
    if (auto server = m_config.server())
        server->connectionDidDie(this);
}
