// The connection class of the JSON API: every path is protected when the server's options ask for
// credentials, always with Digest, for the one configured user, in the realm of the announced name. A GET
// whose answer the server keeps is answered here, without the hop to the main thread. Connection queue,
// as HTTPConnection.
#pragma once

#include "HTTP/Routing/RoutingConnection.h"

class INHTTPServer;

class INHTTPConnection : public RoutingConnection
{
public:
    INHTTPConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config);

protected:
    bool isPasswordProtected(const QByteArray &path) override;
    bool useDigestAccessAuthentication() override { return true; }
    QString realm() override;
    QString passwordForUser(const QString &username) override;
    std::shared_ptr<HTTPResponse> httpResponseForMethod(const QByteArray &method, const QByteArray &uri) override;
    // API bodies are small JSON objects.
    quint64 maxRequestBodySize() const override { return kMaxAPIBodyBytes; }

private:
    static constexpr quint64 kMaxAPIBodyBytes = 4 * 1024 * 1024;
    std::shared_ptr<INHTTPServer> apiServer() const;
};
