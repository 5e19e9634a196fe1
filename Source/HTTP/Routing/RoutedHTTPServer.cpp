#include "HTTP/Routing/RoutedHTTPServer.h"

#include "HTTP/Routing/RoutingConnection.h"

#include <QFileInfo>

#include <condition_variable>
#include <exception>

std::shared_ptr<RoutedHTTPServer> RoutedHTTPServer::create()
{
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
    for (const auto &[extension, type] : kTypes)
        m_mimeTypes.insert(QString::fromLatin1(extension), QString::fromLatin1(type));
}

void RoutedHTTPServer::setUpRouting()
{
    setUp();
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
    route->onConnectionThread = true;
    addRoute(std::move(route), "GET");
}

void RoutedHTTPServer::addRoute(std::shared_ptr<Route> route, const QByteArray &method)
{
    std::lock_guard lock(m_mutex);
    const QByteArray upper = method.toUpper();
    m_routes[upper].append(route);
    if (upper == "GET")
        m_routes["HEAD"].append(route);
}

std::shared_ptr<Route> RoutedHTTPServer::routeWithPath(const QString &path)
{
    auto route = std::make_shared<Route>();
    QString pattern;
    if (path.size() >= 3 && path.startsWith(QLatin1Char('{'))) {
        pattern = path.mid(1, path.size() - 2);
    } else {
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
        routes = m_routes.value(method);
        queue = m_routeQueue;
    }
    for (const std::shared_ptr<Route> &route : routes) {
        if (!route->regex.isValid())
            continue;
        const QRegularExpressionMatch match = route->regex.match(path);
        if (!match.hasMatch())
            continue;
        QVariantMap params = parameters;
        if (!route->keys.isEmpty()) {
            if (match.lastCapturedIndex() == route->keys.size()) {
                bool firstWildcard = true;
                for (qsizetype i = 0; i < route->keys.size(); ++i) {
                    const QString &key = route->keys.at(i);
                    if (key == QLatin1String("wildcards")) {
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
        auto run = [&] { route->handler(routeRequest, *response); };
        if (queue && !queue->isCurrent() && !route->onConnectionThread) {
            if (!runWaitingOnQueue(*queue, run))
                response->setStatusCode(503);
        } else {
            run();
        }
        return response;
    }
    return nullptr;
}

struct RoutedHTTPServer::QueuedWork
{
    enum class State { Waiting, Running, Finished, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;
    std::exception_ptr failure;
};

bool RoutedHTTPServer::runWaitingOnQueue(DispatchQueue &queue, const std::function<void()> &work)
{
    auto queued = std::make_shared<QueuedWork>();
    {
        std::lock_guard lock(m_waitsMutex);
        if (m_stoppingConnections)
            return false;
        m_waits.push_back(queued);
    }
    // `work` is the caller's: used only while the caller still waits, which it does until Finished.
    queue.async([queued, &work] {
        {
            std::lock_guard lock(queued->mutex);
            if (queued->state != QueuedWork::State::Waiting)
                return;
            queued->state = QueuedWork::State::Running;
        }
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(queued->mutex);
        queued->failure = failure;
        queued->state = QueuedWork::State::Finished;
        queued->changed.notify_all();
    });
    std::unique_lock lock(queued->mutex);
    queued->changed.wait(lock, [&] {
        return queued->state == QueuedWork::State::Finished || queued->state == QueuedWork::State::Abandoned;
    });
    const bool ran = queued->state == QueuedWork::State::Finished;
    const std::exception_ptr failure = queued->failure;
    lock.unlock();
    {
        std::lock_guard waitsLock(m_waitsMutex);
        std::erase(m_waits, queued);
    }
    if (failure)
        std::rethrow_exception(failure);
    return ran;
}

void RoutedHTTPServer::setStoppingConnections(bool stopping)
{
    std::lock_guard lock(m_waitsMutex);
    m_stoppingConnections = stopping;
    if (!stopping)
        return;
    // Work already running is waited for; work not yet started never will be.
    for (const std::shared_ptr<QueuedWork> &queued : m_waits) {
        std::lock_guard queuedLock(queued->mutex);
        if (queued->state == QueuedWork::State::Waiting) {
            queued->state = QueuedWork::State::Abandoned;
            queued->changed.notify_all();
        }
    }
}

void RoutedHTTPServer::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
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
    m_routeQueue = std::move(queue);
}
