/*
 * Adapts a routing connection to the API. The authentication switch, the realm and the password
 * all come from the owning INHTTPServer, reached through the config. A GET or HEAD that the server
 * keeps an answer for is answered from that answer before any routing.
 */
#include "HTTP/API/INHTTPConnection.h"

#include "HTTP/API/INHTTPServer.h"
#include "HTTP/Core/Responses/HTTPDataResponse.h"

#include <QSysInfo>

INHTTPConnection::INHTTPConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config)
    : RoutingConnection(std::move(socket), std::move(config))
{ }

std::shared_ptr<INHTTPServer> INHTTPConnection::apiServer() const
{
    // This is null when the config's server is missing or is not an INHTTPServer; every caller
    // here checks for that.
    return std::dynamic_pointer_cast<INHTTPServer>(config().server());
}

bool INHTTPConnection::isPasswordProtected(const QByteArray &)
{
    auto server = apiServer();
    // A connection that outlived its server serves nothing unprotected.
    return !server || server->useCredentials();
}

QString INHTTPConnection::realm()
{
    auto server = apiServer();
    const QString published = server ? server->publishedName() : QString();
    if (!published.isEmpty())
        return published;
    const QString host = QSysInfo::machineHostName();
    // The realm falls back to the host name and then to a fixed name, so it is never empty.
    return host.isEmpty() ? QStringLiteral("Ambrel") : host;
}

QString INHTTPConnection::passwordForUser(const QString &username)
{
    auto server = apiServer();
    if (!server)
        return {};
    const QString configured = server->username();
    const QString password = server->password();
    // No configured user, a different user name or an empty password all answer empty text, the
    // same as when there is no server.
    if (configured.isEmpty() || username != configured || password.isEmpty())
        return {};
    return password;
}

std::shared_ptr<HTTPResponse> INHTTPConnection::httpResponseForMethod(const QByteArray &method, const QByteArray &uri)
{
    // Credentials were checked with the head; what is left of a kept answer is to send it.
    if (method == "GET" || method == "HEAD") {
        auto server = apiServer();
        if (std::optional<INHTTPServer::KeptAnswer> kept = server ? server->keptAnswer(request().url()) : std::nullopt) {
            // The kept headers are moved into the response, and the kept body becomes a data
            // response.
            setResponseHeaders(std::move(kept->headers));
            return std::make_shared<HTTPDataResponse>(std::move(kept->body));
        }
    }
    // Every other method, and any GET without a kept answer, goes through normal routing.
    return RoutingConnection::httpResponseForMethod(method, uri);
}
