/*
 * Connects each HTTP request to the routes of the RoutedHTTPServer it was made for, holding that
 * server only weakly, so that once the server is gone the connection behaves as a plain
 * HTTPConnection. httpResponseForMethod picks a route's answer or the base class's file answer and
 * records that answer's header fields in m_headers. The preprocess methods then set the server's
 * default fields, the route's fields and a Connection field on the outgoing message. Notices from
 * responses are passed on only when they come from the current response or one it wraps, found by
 * walking through proxies and deferred answers.
 */
#include "HTTP/Routing/RoutingConnection.h"

#include "HTTP/Routing/DeferredRouteResponse.h"
#include "HTTP/Routing/RoutedHTTPServer.h"

RoutingConnection::RoutingConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config)
    : HTTPConnection(std::move(socket), config)
    , m_http(std::dynamic_pointer_cast<RoutedHTTPServer>(config.server()))
{ }

bool RoutingConnection::supportsMethod(const QByteArray &method, const QByteArray &path)
{
    auto server = m_http.lock();
    return (server && server->supportsMethod(method)) || HTTPConnection::supportsMethod(method, path);
}

void RoutingConnection::processBodyData(const QByteArray &data)
{
    // The routes see the body through the request message. Appended in place (the message lets go of its
    // share first): a new copy of the whole body for every block held two bodies at a time and cost the
    // square of the body's size.
    QByteArray body = request().body();
    mutableRequest().setBody({});
    body.append(data);
    mutableRequest().setBody(body);
}

std::shared_ptr<HTTPResponse> RoutingConnection::httpResponseForMethod(const QByteArray &method, const QByteArray &uri)
{
    // Cleared first so that fields recorded for an earlier request on this kept-alive connection
    // never reach this one's response.
    m_headers.clear();
    QString path;
    QVariantMap parameters;
    const QUrl url = request().url();
    // An invalid URL or an empty request target falls back on the raw URI as the path, with no
    // query parameters.
    if (url.isValid() && !request().requestTarget().isEmpty()) {
        path = url.path(QUrl::FullyDecoded);
        if (url.hasQuery())
            parameters = parseParams(url.query(QUrl::FullyEncoded));
    } else {
        path = QString::fromLatin1(uri);
    }
    auto server = m_http.lock();
    if (server) {
        // Only a route that matched yields a response; its fields are kept for
        // setHeadersForResponse, and the connection sends the proxied response.
        if (std::unique_ptr<RouteResponse> response = server->routeMethod(method, path, parameters, request(), weak_from_this())) {
            m_headers = response->headers();
            return response->proxiedResponse();
        }
    }
    // No route matched, or the server is gone: the base class answers, and a file answer gets a
    // Content-Type when the server's table gives a non-empty type for its file path.
    std::shared_ptr<HTTPResponse> response = HTTPConnection::httpResponseForMethod(method, uri);
    if (response && server) {
        const QString type = server->mimeTypeForPath(response->filePath());
        if (!type.isEmpty())
            m_headers = {{"Content-Type", type.toLatin1()}};
    }
    return response;
}

void RoutingConnection::setHeadersForResponse(HTTPMessage &response, bool isError)
{
    // Default fields are set first, so the route's fields below are set after them on the same
    // message.
    if (auto server = m_http.lock()) {
        for (const auto &field : server->defaultHeaders())
            response.setHeaderField(field.first, field.second);
    }
    // An error answer carries only the default fields and the Connection field, never the route's.
    if (!isError) {
        // A multi-range answer's type names its part boundary; the file's own type would make it unreadable.
        const bool multipart = response.headerField("Content-Type").startsWith("multipart/byteranges");
        for (const auto &field : routeHeaders()) {
            if (multipart && field.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                continue;
            response.setHeaderField(field.first, field.second);
        }
    }
    // A Connection field from the defaults or the route is kept; otherwise shouldDie decides, and
    // shouldDie itself reads the route's Connection field.
    if (!response.hasHeaderField("Connection"))
        response.setHeaderField("Connection", shouldDie() ? "close" : "keep-alive");
}

QByteArray RoutingConnection::preprocessResponse(HTTPMessage &response)
{
    setHeadersForResponse(response, false);
    return HTTPConnection::preprocessResponse(response);
}

QByteArray RoutingConnection::preprocessErrorResponse(HTTPMessage &response)
{
    setHeadersForResponse(response, true);
    return HTTPConnection::preprocessErrorResponse(response);
}

HTTPResponse::Headers RoutingConnection::routeHeaders() const
{
    // An answer made on another queue brings its fields with it, when it comes.
    for (HTTPResponse *response = httpResponse().get(); response; response = wrappedResponse(response)) {
        if (auto *deferred = dynamic_cast<DeferredRouteResponse *>(response))
            return m_headers + deferred->routeHeaders();
    }
    return m_headers;
}

HTTPResponse *RoutingConnection::wrappedResponse(HTTPResponse *response)
{
    if (auto *proxy = dynamic_cast<HTTPResponseProxy *>(response))
        return proxy->response.get();
    if (auto *deferred = dynamic_cast<DeferredRouteResponse *>(response))
        return deferred->answer().get();
    return nullptr;
}

bool RoutingConnection::sentByCurrentResponse(HTTPResponse *sender) const
{
    // A null sender or no current response gives false.
    for (HTTPResponse *response = httpResponse().get(); sender && response; response = wrappedResponse(response)) {
        if (response == sender)
            return true;
    }
    return false;
}

void RoutingConnection::responseHasAvailableDataOnQueue(HTTPResponse *sender)
{
    // A notice from a response that is no longer current, or that the current one does not wrap,
    // is dropped; the base class always hears of the outermost response, the one it holds.
    if (sentByCurrentResponse(sender))
        HTTPConnection::responseHasAvailableDataOnQueue(httpResponse().get());
}

void RoutingConnection::responseDidAbortOnQueue(HTTPResponse *sender)
{
    if (sentByCurrentResponse(sender))
        HTTPConnection::responseDidAbortOnQueue(httpResponse().get());
}

bool RoutingConnection::shouldDie()
{
    // Besides the base class's reasons, the route's own fields can close the connection: the first
    // field named connection, in any case, decides, and only the value close, in any case, means
    // die.
    if (HTTPConnection::shouldDie())
        return true;
    for (const auto &field : routeHeaders()) {
        if (field.first.compare("connection", Qt::CaseInsensitive) == 0)
            return field.second.compare("close", Qt::CaseInsensitive) == 0;
    }
    return false;
}
