// One accepted TCP connection of an HTTPServer: reads HTTP/1.0 and 1.1 requests one after another, checks
// their framing, method, version and credentials, asks an overridable hook for a response and streams it
// back (whole, chunked, or as byte ranges), keeping the connection open between requests unless the
// request says otherwise. Subclasses override the hooks (routing, the JSON API, WebDAV).
// Held by its server; everything runs on the connection queue. start, stop and the response notices may
// be called from any thread.
#pragma once

#include "HTTP/Core/HTTPConfig.h"
#include "HTTP/Core/HTTPMessage.h"
#include "HTTP/Core/HTTPRange.h"
#include "HTTP/Core/Responses/HTTPResponse.h"
#include "HTTP/Socket/EventSocketDelegate.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <memory>

class DispatchTimer;
class EventSocket;
class WebSocket;

class HTTPConnection : public EventSocketDelegate, public std::enable_shared_from_this<HTTPConnection>
{
public:
    // Limits and time-outs of the request cycle.
    static constexpr quint64 kMaxHeadLineBytes = 8190;     // a head or trailer line, CRLF included
    static constexpr int kMaxHeadLines = 100;              // request line and header lines
    static constexpr quint64 kMaxChunkSizeLineBytes = 200;
    static constexpr quint64 kBodyBlockBytes = 512 * 1024; // read and written in blocks of at most this
    static constexpr quint64 kMaxQueuedBodyBytes = 512 * 1024;
    static constexpr quint64 kSingleWriteBytes = 64 * 1024; // a body up to this size goes out with its head
    static constexpr quint64 kDefaultMaxRequestBodyBytes = 16 * 1024 * 1024; // past it: 413
    static constexpr double kReadHeadTimeout = 30;      // for each head line
    static constexpr double kReadWholeHeadTimeout = 60; // for the whole head, however its lines trickle in
    static constexpr double kReadBodyTimeout = 30;
    static constexpr double kWriteHeadTimeout = 30;
    static constexpr double kWriteBodyTimeout = 120;

    HTTPConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config);
    ~HTTPConnection() override;
    HTTPConnection(const HTTPConnection &) = delete;
    HTTPConnection &operator=(const HTTPConnection &) = delete;

    void start();
    void stop();

    const HTTPConfig &config() const { return m_config; }
    std::shared_ptr<DispatchQueue> connectionQueue() const { return m_connectionQueue; }
    // The request being served (connection queue only).
    const HTTPMessage &request() const { return m_request; }
    QByteArray requestURI() const;

    // From a response, any thread.
    void responseHasAvailableData(HTTPResponse *sender);
    void responseDidAbort(HTTPResponse *sender);

    // Query text to parameters ("a=1&b=%41"); percent-decoded, "+" kept, later keys win.
    static QVariantMap parseParams(const QString &query);
    QVariantMap parseGetParams() const;
    static QByteArray dateAsString(const QDateTime &date);

    // Digest nonces: issued ones stay valid for kNonceLifetimeSeconds, at most kMaxRecentNonces at once.
    static constexpr int kNonceLifetimeSeconds = 300;
    static constexpr int kMaxRecentNonces = 1024;
    static QString generateNonce();
    static bool hasRecentNonce(const QString &nonce);
    // Whether `nonceCount` may be used with `nonce` (issued, not expired, above every count used with it
    // before on any connection); records it when it may. A captured answer never works twice.
    static bool useNonceCount(const QString &nonce, qint64 nonceCount);

    // Failed credentials: each failure from an address delays the answers to that address's next
    // failures, doubling from kFirstFailureDelayMilliseconds up to kMaxFailureDelayMilliseconds; a
    // success or kFailureMemorySeconds without failures forgets them.
    static constexpr int kFirstFailureDelayMilliseconds = 250;
    static constexpr int kMaxFailureDelayMilliseconds = 8000;
    static constexpr int kFailureMemorySeconds = 600;
    static constexpr int kMaxRememberedAddresses = 4096;
    // Records a failure from `address`; how many it made lately, this one included.
    static int recordFailedAuthentication(const QString &address);
    static void recordSucceededAuthentication(const QString &address);

protected:
    // Hooks, with the defaults of a plain file server.
    virtual bool supportsMethod(const QByteArray &method, const QByteArray &path);
    virtual bool expectsRequestBody(const QByteArray &method, const QByteArray &path);
    virtual quint64 maxRequestBodySize() const { return kDefaultMaxRequestBodyBytes; }
    virtual double wholeHeadTimeout() const { return kReadWholeHeadTimeout; }
    virtual int firstFailureDelayMilliseconds() const { return kFirstFailureDelayMilliseconds; }
    virtual bool isSecureServer();
    // TLS identity (PEM key and certificate) first, then chain certificates.
    virtual QVariantList sslIdentityAndCertificates();
    virtual bool isPasswordProtected(const QByteArray &path);
    virtual bool useDigestAccessAuthentication();
    virtual QString realm();
    virtual QString passwordForUser(const QString &username); // null: no such user
    virtual std::shared_ptr<HTTPResponse> httpResponseForMethod(const QByteArray &method, const QByteArray &uri);
    virtual std::shared_ptr<WebSocket> webSocketForURI(const QByteArray &uri);
    virtual void prepareForBodyWithSize(quint64 contentLength);
    virtual void processBodyData(const QByteArray &data);
    virtual void finishBody();
    virtual void finishResponse();
    virtual bool shouldDie();
    virtual QByteArray preprocessResponse(HTTPMessage &response);
    virtual QByteArray preprocessErrorResponse(HTTPMessage &response);
    virtual QStringList directoryIndexFileNames();
    QString filePathForURI(const QByteArray &uri, bool allowDirectory = false);

    virtual void handleVersionNotSupported(const QByteArray &version);
    virtual void handleAuthenticationFailed();
    virtual void handleInvalidRequest(const QByteArray &data);
    virtual void handleUnknownMethod(const QByteArray &method);
    virtual void handleResourceNotFound();
    void handleRequestBodyTooLarge();

    bool isAuthenticated();
    void addDigestAuthChallenge(HTTPMessage &response);
    void addBasicAuthChallenge(HTTPMessage &response);

    // The current response (connection queue).
    const std::shared_ptr<HTTPResponse> &httpResponse() const { return m_httpResponse; }
    virtual void responseHasAvailableDataOnQueue(HTTPResponse *sender);
    virtual void responseDidAbortOnQueue(HTTPResponse *sender);

    // Socket delegate.
    void socketDidReadData(EventSocket &socket, const QByteArray &data, long tag) override;
    void socketDidWriteData(EventSocket &socket, long tag) override;
    void socketDidDisconnect(EventSocket *socket, const Error &error) override;

    void log(const QString &format) const;
    // The connection's socket, for a WebSocket to take over.
    const std::shared_ptr<EventSocket> &socket() const { return m_socket; }
    HTTPMessage &mutableRequest() { return m_request; }

private:
    // Every read and write carries a tag saying what it is.
    enum Tag : long {
        ReadHeadLine = 10,      // a head line (to CRLF)
        ReadBody = 11,          // a block of a Content-Length body
        ReadChunkSize = 12,     // a chunk-size line
        ReadChunkData = 13,     // a block of chunk data
        ReadChunkTrailer = 14,  // the CRLF after a chunk
        ReadTrailerLine = 15,   // a trailer line
        WriteHeadWithBody = 21, // a response head with a body, or a range's part header
        WriteBodyPart = 22,     // a body block, more follow
        WriteChunkSize = 30,
        WriteChunkData = 31,
        WriteChunkCRLF = 32,    // the CRLF closing a chunk that is not the last
        WriteSingleRange = 40,
        WriteMultiRange = 50,
        WriteLast = 90,         // the last write of a response
        WriteLastAndClose = 91, // an error reply, then close
    };

    void startConnection();
    void startReadingRequest();
    void headComplete();
    void replyToHTTPRequest();
    void sendResponseHeadersAndBody();
    void continueSendingStandardResponseBody();
    bool parseRangeRequest(const QByteArray &field, quint64 contentLength);
    HTTPMessage newUniRangeResponse(quint64 contentLength);
    HTTPMessage newMultiRangeResponse(quint64 contentLength);
    void continueSendingSingleRangeResponseBody();
    void continueSendingMultiRangeResponseBody();
    quint64 queuedBodyBytes() const;
    void writeErrorResponse(HTTPMessage &response, long tag);
    void readNextBodyBlock();
    void readNextHeadLine();
    void refuseCredentials();
    void die();

    std::shared_ptr<DispatchQueue> m_connectionQueue;
    std::shared_ptr<EventSocket> m_socket;
    HTTPConfig m_config;
    bool m_started = false;
    bool m_dead = false;
    HTTPMessage m_request;
    int m_numHeaderLines = 0;
    bool m_sentResponseHeaders = false;
    qint64 m_headDeadline = 0; // monotonic nanoseconds by which the head must be complete
    std::unique_ptr<DispatchTimer> m_failureDelay;
    std::shared_ptr<HTTPResponse> m_httpResponse;
    QList<HTTPRange> m_ranges;
    QList<QByteArray> m_rangesHeaders;
    QByteArray m_rangesBoundary;
    int m_rangeIndex = 0;
    bool m_closeAfterResponse = false; // the request's body was not read: the connection cannot go on
    quint64 m_requestContentLength = 0;
    quint64 m_requestContentLengthReceived = 0;
    quint64 m_requestChunkSize = 0;
    quint64 m_requestChunkSizeReceived = 0;
    std::deque<quint64> m_responseDataSizes;
};
