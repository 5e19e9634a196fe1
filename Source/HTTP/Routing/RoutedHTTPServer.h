// An HTTP server with method-and-path routes: per method, patterns such as "/client/:id.json" (":name" a
// path segment, "*" any run of characters) or a raw expression in braces ("{^/files/(\d+)$}"), each with a
// handler; default header fields for every response; a file-extension to MIME-type table for files served
// from the document root when no route matches; and an optional queue the handlers run on. Routes are
// registered before start and only read afterwards. Held by shared_ptr; any thread.
#pragma once

#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Routing/Route.h"

#include <QHash>
#include <QMap>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class RoutingConnection;

class RoutedHTTPServer : public HTTPServer
{
public:
    static std::shared_ptr<RoutedHTTPServer> create();

    void get(const QString &path, Route::Handler handler) { handleMethod("GET", path, std::move(handler)); }
    // A GET whose handler runs on the connection's thread and sends its work where it belongs itself.
    void getOnConnectionThread(const QString &path, Route::Handler handler);
    void post(const QString &path, Route::Handler handler) { handleMethod("POST", path, std::move(handler)); }
    void put(const QString &path, Route::Handler handler) { handleMethod("PUT", path, std::move(handler)); }
    void remove(const QString &path, Route::Handler handler) { handleMethod("DELETE", path, std::move(handler)); }
    void handleMethod(const QByteArray &method, const QString &path, Route::Handler handler);
    void addRoute(std::shared_ptr<Route> route, const QByteArray &method);
    static std::shared_ptr<Route> routeWithPath(const QString &path);
    bool supportsMethod(const QByteArray &method) const;

    // Runs the first route of the method that matches the path; null when none matches.
    std::unique_ptr<RouteResponse> routeMethod(const QByteArray &method, const QString &path, const QVariantMap &parameters,
                                               const HTTPMessage &request, std::weak_ptr<HTTPConnection> connection);

    void setDefaultHeader(const QByteArray &name, const QByteArray &value);
    HTTPResponse::Headers defaultHeaders() const;
    void setMIMEType(const QString &type, const QString &extension);
    QString mimeTypeForPath(const QString &path) const;
    std::shared_ptr<DispatchQueue> routeQueue() const;
    void setRouteQueue(std::shared_ptr<DispatchQueue> queue);
    // Answers the request with `work` run on `queue`, without waiting for it when that is another queue:
    // `response` gets a response the connection holds, sending nothing, until `work` has made the answer
    // there; the connection's queue serves its other connections meanwhile. When the server stops its
    // connections first, the work never runs and the answer is 503: the thread stopping them may be the
    // very thread the work waits for (the main thread).
    void answerOnQueue(DispatchQueue &queue, RouteRequest &request, RouteResponse &response, Route::Handler work);

protected:
    RoutedHTTPServer();
    void setUpRouting();
    void setStoppingConnections(bool stopping) override;

private:
    struct QueuedWork;

    // Whether queued work may run (not abandoned by a stop); it is running from now on.
    bool beginQueued(const std::shared_ptr<QueuedWork> &queued);
    void endQueued(const std::shared_ptr<QueuedWork> &queued);

    QHash<QByteArray, QList<std::shared_ptr<Route>>> m_routes;
    HTTPResponse::Headers m_defaultHeaders;
    QHash<QString, QString> m_mimeTypes;
    std::shared_ptr<DispatchQueue> m_routeQueue;
    mutable std::mutex m_mutex; // guards the tables against configuration from other threads
    std::mutex m_queuedMutex;
    std::condition_variable m_queuedEnded;
    std::vector<std::shared_ptr<QueuedWork>> m_queued; // work queued by answerOnQueue, not yet ended
    bool m_stoppingConnections = false;
};
