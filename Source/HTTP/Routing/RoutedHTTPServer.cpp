/*
 * Routes requests by method and path pattern to handlers, on the server's route queue when one is
 * set. Routes are compiled into case-insensitive regexes and kept per method under m_mutex;
 * routeMethod takes the first match, fills path parameters, and either runs the handler inline or
 * queues it with a DeferredRouteResponse the connection waits on. Queued work is tracked under
 * m_queuedMutex so that setStoppingConnections can refuse unstarted work with 503 and wait for
 * running work. The server must be made through create, because queuing uses shared_from_this.
 */
#include "HTTP/Routing/RoutedHTTPServer.h"

#include "HTTP/HTTPLog.h"
#include "HTTP/Routing/DeferredRouteResponse.h"
#include "HTTP/Routing/RoutingConnection.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

std::shared_ptr<RoutedHTTPServer> RoutedHTTPServer::create()
{
    // Construction and routing setup are split so setUpRouting runs on a fully built server owned
    // by a shared_ptr.
    std::shared_ptr<RoutedHTTPServer> server(new RoutedHTTPServer);
    server->setUpRouting();
    return server;
}

RoutedHTTPServer::RoutedHTTPServer()
{
    static const std::pair<const char *, const char *> kTypes[] = {
        {"js", "application/x-javascript"}, {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"png", "image/png"}, {"svg", "image/svg+xml"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
        {"ico", "image/x-icon"}, {"bmp", "image/x-ms-bmp"}, {"css", "text/css"}, {"html", "text/html"},
        {"htm", "text/html"}, {"txt", "text/plain"}, {"xml", "text/xml"},
    };
    // Default types by lowercase extension; setMIMEType can add or replace entries later.
    for (const auto &[extension, type] : kTypes)
        m_mimeTypes.insert(QString::fromLatin1(extension), QString::fromLatin1(type));
}

void RoutedHTTPServer::setUpRouting()
{
    setUp();
    // Each accepted socket becomes a RoutingConnection carrying the server's configuration.
    setConnectionFactory([](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
        return std::make_shared<RoutingConnection>(std::move(socket), std::move(config));
    });
}

void RoutedHTTPServer::handleMethod(const QByteArray &method, const QString &path, Route::Handler handler)
{
    std::shared_ptr<Route> route = routeWithPath(path);
    route->handler = std::move(handler);
    addRoute(std::move(route), method);
}

void RoutedHTTPServer::getOnConnectionThread(const QString &path, Route::Handler handler)
{
    std::shared_ptr<Route> route = routeWithPath(path);
    route->handler = std::move(handler);
    // Flagged so routeMethod runs the handler on the connection's thread even when a route queue
    // is set.
    route->onConnectionThread = true;
    addRoute(std::move(route), "GET");
}

void RoutedHTTPServer::addRoute(std::shared_ptr<Route> route, const QByteArray &method)
{
    std::lock_guard lock(m_mutex);
    // Methods are stored upper-cased, and every GET route also serves HEAD.
    const QByteArray upper = method.toUpper();
    m_routes[upper].append(route);
    if (upper == "GET")
        m_routes["HEAD"].append(route);
}

std::shared_ptr<Route> RoutedHTTPServer::routeWithPath(const QString &path)
{
    auto route = std::make_shared<Route>();
    QString pattern;
    // A path wrapped like "{^/api/(\d+)$}" is a raw regex: its first and last characters are
    // dropped and the rest is used unchanged, with no keys.
    if (path.size() >= 3 && path.startsWith(QLatin1Char('{'))) {
        pattern = path.mid(1, path.size() - 2);
    } else {
        // Only ".", "+", "(" and ")" are escaped; other regex characters in a plain path keep
        // their meaning.
        QString escaped;
        for (QChar c : path) {
            if (c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('(') || c == QLatin1Char(')'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        static const QRegularExpression marks(QStringLiteral(":(\\w+)|\\*"));
        QString result;
        qsizetype last = 0;
        for (auto it = marks.globalMatch(escaped); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            result += escaped.mid(last, match.capturedStart() - last);
            if (match.captured(0) == QLatin1String("*")) {
                result += QStringLiteral("(.*?)");
                route->keys.append(QStringLiteral("wildcards"));
            } else {
                result += QStringLiteral("([^/]+)");
                route->keys.append(match.captured(1));
            }
            last = match.capturedEnd();
        }
        result += escaped.mid(last);
        pattern = QLatin1Char('^') + result + QLatin1Char('$');
    }
    route->regex = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    return route;
}

bool RoutedHTTPServer::supportsMethod(const QByteArray &method) const
{
    std::lock_guard lock(m_mutex);
    return m_routes.contains(method);
}

std::unique_ptr<RouteResponse> RoutedHTTPServer::routeMethod(const QByteArray &method, const QString &path,
                                                             const QVariantMap &parameters, const HTTPMessage &request,
                                                             std::weak_ptr<HTTPConnection> connection)
{
    QList<std::shared_ptr<Route>> routes;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        // Routes and queue are copied under the lock, so matching and handlers run with m_mutex
        // released and a handler may itself call the locking setters.
        routes = m_routes.value(method);
        queue = m_routeQueue;
    }
    // Routes are tried in registration order; the first match answers, even if its handler sets
    // nothing.
    for (const std::shared_ptr<Route> &route : routes) {
        if (!route->regex.isValid())
            continue;
        const QRegularExpressionMatch match = route->regex.match(path);
        if (!match.hasMatch())
            continue;
        QVariantMap params = parameters;
        if (!route->keys.isEmpty()) {
            // Named parameters are filled only when the capture count equals the key count;
            // otherwise the route still answers, with just the given parameters.
            if (match.lastCapturedIndex() == route->keys.size()) {
                bool firstWildcard = true;
                for (qsizetype i = 0; i < route->keys.size(); ++i) {
                    const QString &key = route->keys.at(i);
                    if (key == QLatin1String("wildcards")) {
                        // Every "*" adds to one list, started fresh on the first so a "wildcards"
                        // value passed in is replaced; "/users/42/a/b.json" gives id "42" and
                        // wildcards ["a/b"].
                        QVariantList list = firstWildcard ? QVariantList() : params.value(key).toList();
                        firstWildcard = false;
                        list.append(match.captured(int(i + 1)));
                        params.insert(key, list);
                    } else {
                        params.insert(key, match.captured(int(i + 1)));
                    }
                }
            }
        } else if (match.lastCapturedIndex() > 0) {
            QVariantList captures;
            for (int i = 1; i <= match.lastCapturedIndex(); ++i)
                captures.append(match.captured(i));
            params.insert(QStringLiteral("captures"), captures);
        }
        RouteRequest routeRequest(request, params);
        auto response = std::make_unique<RouteResponse>(std::move(connection));
        // With no route queue, or for a connection-thread route, the handler runs here and its
        // response is returned already filled.
        if (queue && !route->onConnectionThread)
            answerOnQueue(*queue, routeRequest, *response, route->handler);
        else
            route->handler(routeRequest, *response);
        return response;
    }
    // Null when no route of this method matches the path.
    return nullptr;
}

struct RoutedHTTPServer::QueuedWork
{
    // Used by setStoppingConnections to tell work on the stopping thread's own queue from work
    // running elsewhere.
    const DispatchQueue *queue = nullptr;
    std::weak_ptr<HTTPConnection> connection;
    std::shared_ptr<DeferredRouteResponse> answer;
    bool running = false; // guarded by m_queuedMutex
};

void RoutedHTTPServer::answerOnQueue(DispatchQueue &queue, RouteRequest &request, RouteResponse &response,
                                     Route::Handler work)
{
    // Already on the route queue: run inline, since deferring would only wait on the current
    // thread.
    if (queue.isCurrent()) {
        work(request, response);
        return;
    }
    auto queued = std::make_shared<QueuedWork>();
    queued->queue = &queue;
    queued->connection = response.connection();
    queued->answer = std::make_shared<DeferredRouteResponse>(queued->connection);
    {
        std::lock_guard lock(m_queuedMutex);
        // While stopping, nothing new is queued and the request is answered 503 at once.
        if (m_stoppingConnections) {
            response.setStatusCode(503);
            return;
        }
        m_queued.push_back(queued);
    }
    // The connection now holds the deferred answer and waits on it while its own queue serves
    // others.
    response.setResponse(queued->answer);
    // The request is copied: the connection that read it may go before the work runs.
    queue.async([weak = std::weak_ptr<RoutedHTTPServer>(std::static_pointer_cast<RoutedHTTPServer>(shared_from_this())),
                 queued, message = request.message(), params = request.params(), work = std::move(work)] {
        std::shared_ptr<RoutedHTTPServer> self = weak.lock();
        if (!self || !self->beginQueued(queued))
            return;
        RouteRequest routeRequest(message, params);
        RouteResponse made(queued->connection);
        // The request is answered whatever happens: a connection waiting for ever would hold a stop too.
        try {
            work(routeRequest, made);
        } catch (const std::exception &failure) {
            HTTPLog::error(QStringLiteral("HTTP Server: a route failed: %1").arg(QString::fromLocal8Bit(failure.what())));
            // A fresh response drops whatever the handler set before it threw, so the answer is a
            // plain 500.
            made = RouteResponse(queued->connection);
            made.setStatusCode(500);
        } catch (...) {
            HTTPLog::error(QStringLiteral("HTTP Server: a route failed"));
            made = RouteResponse(queued->connection);
            made.setStatusCode(500);
        }
        queued->answer->fill(made);
        self->endQueued(queued);
    });
}

bool RoutedHTTPServer::beginQueued(const std::shared_ptr<QueuedWork> &queued)
{
    std::lock_guard lock(m_queuedMutex);
    // Absent means setStoppingConnections already refused it with 503; marking it running makes a
    // later stop wait for it instead.
    if (std::find(m_queued.begin(), m_queued.end(), queued) == m_queued.end())
        return false;
    queued->running = true;
    return true;
}

void RoutedHTTPServer::endQueued(const std::shared_ptr<QueuedWork> &queued)
{
    {
        std::lock_guard lock(m_queuedMutex);
        std::erase(m_queued, queued);
    }
    // Wakes a stop waiting in setStoppingConnections once this work is no longer listed.
    m_queuedEnded.notify_all();
}

void RoutedHTTPServer::setStoppingConnections(bool stopping)
{
    std::vector<std::shared_ptr<QueuedWork>> abandoned;
    {
        std::unique_lock lock(m_queuedMutex);
        m_stoppingConnections = stopping;
        // Turning stopping off only lets new work be queued again; nothing is waited for.
        if (!stopping)
            return;
        // Work not yet started never will be: its requests are answered 503 before their connections
        // close. Work already running is waited for, unless it runs on this very thread.
        std::erase_if(m_queued, [&](const std::shared_ptr<QueuedWork> &queued) {
            if (queued->running)
                return false;
            abandoned.push_back(queued);
            return true;
        });
        // Waits until any work still listed runs on the calling thread's queue, so a stop called
        // from inside a handler does not wait for itself.
        m_queuedEnded.wait(lock, [this] {
            return std::none_of(m_queued.begin(), m_queued.end(), [](const std::shared_ptr<QueuedWork> &queued) {
                return !queued->queue->isCurrent();
            });
        });
    }
    // Refusals are filled outside m_queuedMutex, since fill may call into the connection.
    for (const std::shared_ptr<QueuedWork> &queued : abandoned) {
        RouteResponse refused(queued->connection);
        refused.setStatusCode(503);
        queued->answer->fill(refused);
    }
}

void RoutedHTTPServer::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
    // Replace-or-append with an exact name match, as in RouteResponse::setHeader.
    for (auto &field : m_defaultHeaders) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    m_defaultHeaders.append({name, value});
}

HTTPResponse::Headers RoutedHTTPServer::defaultHeaders() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultHeaders;
}

void RoutedHTTPServer::setMIMEType(const QString &type, const QString &extension)
{
    std::lock_guard lock(m_mutex);
    m_mimeTypes.insert(extension.toLower(), type);
}

QString RoutedHTTPServer::mimeTypeForPath(const QString &path) const
{
    // Only the text after the last dot counts and case is ignored: "Photo.JPG" gives "image/jpeg",
    // "a.tar.gz" looks up "gz", and a name without a dot gives an empty type.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    return m_mimeTypes.value(extension);
}

std::shared_ptr<DispatchQueue> RoutedHTTPServer::routeQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_routeQueue;
}

void RoutedHTTPServer::setRouteQueue(std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(m_mutex);
    // Requests already being routed keep the queue they copied in routeMethod; only later ones use
    // the new one.
    m_routeQueue = std::move(queue);
}
