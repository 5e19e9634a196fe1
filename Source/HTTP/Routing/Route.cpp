/*
 * Implements the handler's side of routing: RouteResponse collects header fields and a response
 * inside a shared HTTPResponseProxy, which is what the connection sends. The proxy forwards every
 * call to the inner response and overrides its status. proxiedResponse tells apart a handler that
 * answered from one that set nothing.
 */
#include "HTTP/Routing/Route.h"

#include "HTTP/Core/Responses/HTTPDataResponse.h"
#include "HTTP/Core/Responses/HTTPFileResponse.h"

RouteRequest::RouteRequest(const HTTPMessage &message, QVariantMap params)
    : m_message(message)
    , m_params(std::move(params))
{ }

void HTTPResponseProxy::setOffset(quint64 offset)
{
    if (response)
        response->setOffset(offset);
}

QByteArray HTTPResponseProxy::readDataOfLength(quint64 length)
{
    return response ? response->readDataOfLength(length) : QByteArray();
}

// Precedence: a status set by the handler, then the inner response's own nonzero status, then 200;
// e.g. data with no custom status gives 200, and setStatusCode(404) gives 404 even over a file.
int HTTPResponseProxy::status() const
{
    if (customStatus != 0)
        return customStatus;
    if (response && response->status() != 0)
        return response->status();
    return 200;
}

void HTTPResponseProxy::connectionDidClose()
{
    if (response)
        response->connectionDidClose();
}

RouteResponse::RouteResponse(std::weak_ptr<HTTPConnection> connection)
    : m_proxy(std::make_shared<HTTPResponseProxy>())
    , m_connection(std::move(connection))
{ }

// Replaces the value of a field whose name is byte-for-byte equal, so "Content-Type" and
// "content-type" end up as two fields; otherwise the field is appended.
void RouteResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &field : m_headers) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

void RouteResponse::respondWithData(const QByteArray &data)
{
    setResponse(std::make_shared<HTTPDataResponse>(data));
}

void RouteResponse::respondWithFile(const QString &path, bool async)
{
    // The async variant builds an HTTPAsyncFileResponse; both receive the connection so the file
    // response can reach it.
    if (async)
        setResponse(HTTPAsyncFileResponse::create(path, m_connection));
    else
        setResponse(HTTPFileResponse::create(path, m_connection));
}

std::shared_ptr<HTTPResponseProxy> RouteResponse::proxiedResponse() const
{
    // Any one of a response, a status or a header field counts as an answer; a null result is
    // turned into 404 by DeferredRouteResponse::fill.
    if (m_proxy->response || m_proxy->customStatus != 0 || !m_headers.isEmpty())
        return m_proxy;
    return nullptr;
}
