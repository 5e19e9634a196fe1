// The routing layer's small types: a compiled route, the request a handler sees and the response it
// fills in, and the proxy through which the connection sends that response. One request at a time;
// handlers run on the server's route queue (the main thread for the JSON API), or on the connection's own
// thread for a route that chooses where its work runs.
#pragma once

#include "HTTP/Core/HTTPMessage.h"
#include "HTTP/Core/Responses/HTTPResponse.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class RouteRequest;
class RouteResponse;
class HTTPConnection;

struct Route
{
    using Handler = std::function<void(RouteRequest &, RouteResponse &)>;
    QRegularExpression regex; // invalid: the route never matches
    Handler handler;
    QStringList keys; // one per capture group of a pattern-built route
    bool onConnectionThread = false; // the handler runs where the request was read, not on the route queue
};

class RouteRequest
{
public:
    RouteRequest(const HTTPMessage &message, QVariantMap params);

    HTTPResponse::Headers headers() const { return m_message.allHeaderFields(); }
    QByteArray header(const QByteArray &name) const { return m_message.headerField(name); }
    QVariant param(const QString &name) const { return m_params.value(name); }
    const QVariantMap &params() const { return m_params; }
    QByteArray method() const { return m_message.method(); }
    const QUrl &url() const { return m_message.url(); }
    QByteArray body() const { return m_message.body(); }
    QString description() const { return QString::fromLatin1(m_message.messageData()); }
    const HTTPMessage &message() const { return m_message; }

private:
    const HTTPMessage &m_message;
    QVariantMap m_params;
};

// The response the connection sends: the handler's response with its status overridden when one was set.
class HTTPResponseProxy : public HTTPResponse
{
public:
    std::shared_ptr<HTTPResponse> response;
    int customStatus = 0;

    quint64 contentLength() const override { return response ? response->contentLength() : 0; }
    quint64 offset() const override { return response ? response->offset() : 0; }
    void setOffset(quint64 offset) override;
    QByteArray readDataOfLength(quint64 length) override;
    bool isDone() const override { return response ? response->isDone() : true; }
    bool delayResponseHeaders() const override { return response && response->delayResponseHeaders(); }
    int status() const override;
    Headers httpHeaders() const override { return response ? response->httpHeaders() : Headers(); }
    bool isChunked() const override { return response && response->isChunked(); }
    void connectionDidClose() override;
    QString filePath() const override { return response ? response->filePath() : QString(); }
};

class RouteResponse
{
public:
    explicit RouteResponse(std::weak_ptr<HTTPConnection> connection);

    std::shared_ptr<HTTPResponse> response() const { return m_proxy->response; }
    void setResponse(std::shared_ptr<HTTPResponse> response) { m_proxy->response = std::move(response); }
    int statusCode() const { return m_proxy->customStatus; }
    void setStatusCode(int status) { m_proxy->customStatus = status; }
    void setHeader(const QByteArray &name, const QByteArray &value);
    const HTTPResponse::Headers &headers() const { return m_headers; }

    void respondWithString(const QString &text) { respondWithData(text.toUtf8()); }
    void respondWithData(const QByteArray &data);
    void respondWithFile(const QString &path, bool async = false);

    // The proxy when the handler set a response, a status or a header field; else null.
    std::shared_ptr<HTTPResponseProxy> proxiedResponse() const;
    std::shared_ptr<HTTPConnection> connection() const { return m_connection.lock(); }

private:
    HTTPResponse::Headers m_headers;
    std::shared_ptr<HTTPResponseProxy> m_proxy;
    std::weak_ptr<HTTPConnection> m_connection;
};
