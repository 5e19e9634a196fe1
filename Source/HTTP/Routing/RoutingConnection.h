// The connection class of a RoutedHTTPServer: answers requests through the server's routes, falls back
// on the files of the document root (with their MIME type), and sets the default and route header
// fields on every response. Connection queue, as HTTPConnection.
#pragma once

#include "HTTP/Core/HTTPConnection.h"

class RoutedHTTPServer;

class RoutingConnection : public HTTPConnection
{
public:
    RoutingConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config);

protected:
    std::shared_ptr<RoutedHTTPServer> routedServer() const { return m_http.lock(); }
    // The header fields of the current request's response, for a subclass that answers without a route.
    void setResponseHeaders(HTTPResponse::Headers headers) { m_headers = std::move(headers); }
    bool supportsMethod(const QByteArray &method, const QByteArray &path) override;
    void processBodyData(const QByteArray &data) override;
    std::shared_ptr<HTTPResponse> httpResponseForMethod(const QByteArray &method, const QByteArray &uri) override;
    QByteArray preprocessResponse(HTTPMessage &response) override;
    QByteArray preprocessErrorResponse(HTTPMessage &response) override;
    void responseHasAvailableDataOnQueue(HTTPResponse *sender) override;
    void responseDidAbortOnQueue(HTTPResponse *sender) override;
    bool shouldDie() override;

private:
    void setHeadersForResponse(HTTPMessage &response, bool isError);
    // The header fields of the route's answer: taken as it is sent, since an answer made on another
    // queue may come after the route was chosen.
    HTTPResponse::Headers routeHeaders() const;
    // The response a proxy or a deferred answer sends; null for any other.
    static HTTPResponse *wrappedResponse(HTTPResponse *response);
    // Whether `sender` is the current response or one it sends through.
    bool sentByCurrentResponse(HTTPResponse *sender) const;

    std::weak_ptr<RoutedHTTPServer> m_http;
    HTTPResponse::Headers m_headers; // of the route's response for the current request, when routed here
};
