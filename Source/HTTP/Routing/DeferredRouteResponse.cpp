/*
 * Holds a route's answer that is made on another queue, behind one mutex. The connection asks
 * delayResponseHeaders; with no answer yet that records that it waits and keeps the headers back.
 * fill stores the first answer only and, if the connection waits, tells it, while a connection
 * that closed first has the close passed on to the answer instead. Until filled, every accessor
 * reports an empty response: length 0, status 0, no headers, never done.
 */
#include "HTTP/Routing/DeferredRouteResponse.h"

#include "HTTP/Core/HTTPConnection.h"
#include "HTTP/Routing/Route.h"

DeferredRouteResponse::DeferredRouteResponse(std::weak_ptr<HTTPConnection> connection)
    : m_connection(std::move(connection))
{ }

void DeferredRouteResponse::fill(const RouteResponse &answer)
{
    std::shared_ptr<HTTPResponse> response = answer.proxiedResponse();
    if (!response) {
        // A handler that set nothing found nothing, as when it answers on the connection's queue.
        auto notFound = std::make_shared<HTTPResponseProxy>();
        notFound->customStatus = 404;
        response = std::move(notFound);
    }
    bool tell = false;
    bool closed = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the first fill counts; a later one, such as a 503 after the work already answered,
        // is dropped.
        if (m_answer)
            return;
        m_answer = response;
        m_routeHeaders = answer.headers();
        tell = m_waitedFor;
        closed = m_closed;
    }
    // Calls out are made after the lock is released: each accessor here takes m_mutex, a plain
    // std::mutex, so a call back into this object while it is held would deadlock.
    if (closed) {
        response->connectionDidClose();
        return;
    }
    // A connection that has not asked yet finds the answer when it does.
    if (tell) {
        if (std::shared_ptr<HTTPConnection> connection = m_connection.lock())
            connection->responseHasAvailableData(this);
    }
}

HTTPResponse::Headers DeferredRouteResponse::routeHeaders() const
{
    std::lock_guard lock(m_mutex);
    return m_routeHeaders;
}

std::shared_ptr<HTTPResponse> DeferredRouteResponse::answer() const
{
    std::lock_guard lock(m_mutex);
    return m_answer;
}

quint64 DeferredRouteResponse::contentLength() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled ? filled->contentLength() : 0;
}

quint64 DeferredRouteResponse::offset() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled ? filled->offset() : 0;
}

void DeferredRouteResponse::setOffset(quint64 offset)
{
    if (const std::shared_ptr<HTTPResponse> filled = answer())
        filled->setOffset(offset);
}

QByteArray DeferredRouteResponse::readDataOfLength(quint64 length)
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled ? filled->readDataOfLength(length) : QByteArray();
}

bool DeferredRouteResponse::isDone() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    // False until filled, so the connection never finishes a response it has not received.
    return filled && filled->isDone();
}

// Sets m_waitedFor under the same lock that fill reads it under: either fill sees the wait and
// tells the connection, or this call sees the answer, so the answer is never missed.
bool DeferredRouteResponse::delayResponseHeaders() const
{
    std::shared_ptr<HTTPResponse> filled;
    {
        std::lock_guard lock(m_mutex);
        if (!m_answer) {
            m_waitedFor = true;
            return true;
        }
        filled = m_answer;
    }
    return filled->delayResponseHeaders();
}

int DeferredRouteResponse::status() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled ? filled->status() : 0;
}

HTTPResponse::Headers DeferredRouteResponse::httpHeaders() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled ? filled->httpHeaders() : Headers();
}

bool DeferredRouteResponse::isChunked() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled && filled->isChunked();
}

void DeferredRouteResponse::connectionDidClose()
{
    std::shared_ptr<HTTPResponse> filled;
    {
        std::lock_guard lock(m_mutex);
        // Recorded so that an answer filled later gets connectionDidClose at once instead of a
        // notice to the connection.
        m_closed = true;
        filled = m_answer;
    }
    if (filled)
        filled->connectionDidClose();
}

QString DeferredRouteResponse::filePath() const
{
    const std::shared_ptr<HTTPResponse> filled = answer();
    return filled ? filled->filePath() : QString();
}
