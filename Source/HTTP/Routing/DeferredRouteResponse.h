// The response of a route whose answer is made on another queue (the main thread): the connection holds
// it and sends nothing while it waits, so that its queue serves other connections meanwhile; once the
// answer is filled in, the connection is told and sends it with the route's header fields. Filled once,
// from any thread; the connection reads it on its own queue.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"

#include <memory>
#include <mutex>

class HTTPConnection;
class RouteResponse;

class DeferredRouteResponse : public HTTPResponse
{
public:
    explicit DeferredRouteResponse(std::weak_ptr<HTTPConnection> connection);

    // Takes what the route's handler set (nothing set: 404) and tells the connection, if it waits.
    void fill(const RouteResponse &answer);
    // The route's header fields; none until filled.
    Headers routeHeaders() const;
    // The response filled in; null until then.
    std::shared_ptr<HTTPResponse> answer() const;

    quint64 contentLength() const override;
    quint64 offset() const override;
    void setOffset(quint64 offset) override;
    QByteArray readDataOfLength(quint64 length) override;
    bool isDone() const override;
    bool delayResponseHeaders() const override;
    int status() const override;
    Headers httpHeaders() const override;
    bool isChunked() const override;
    void connectionDidClose() override;
    QString filePath() const override;

private:
    std::weak_ptr<HTTPConnection> m_connection;
    mutable std::mutex m_mutex;
    std::shared_ptr<HTTPResponse> m_answer;
    Headers m_routeHeaders;
    mutable bool m_waitedFor = false; // the connection found no answer yet: it is told of the answer
    bool m_closed = false;
};
