#include "HTTP/Routing/RoutedHTTPServer.h"

#include "HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

using namespace HTTPTest;

TEST(RoutedHTTPServer, PatternsTable)
{
    const struct
    {
        const char *pattern;
        const char *path;
        bool matches;
        QVariantMap params;
    } cases[] = {
        {"/client/:id.json", "/client/k9.json", true, {{QStringLiteral("id"), QStringLiteral("k9")}}},
        {"/client/:id.json", "/CLIENT/x.JSON", true, {{QStringLiteral("id"), QStringLiteral("x")}}},
        {"/client/:id.json", "/client/a/b.json", false, {}},
        {"/client/:id.json", "/client/k9Xjson", false, {}},
        {"/files/*/x/*", "/files/a/b/x/c", true, {{QStringLiteral("wildcards"), QVariantList{QStringLiteral("a/b"), QStringLiteral("c")}}}},
        {"{^/files/(\\d+)$}", "/files/42", true, {{QStringLiteral("captures"), QVariantList{QStringLiteral("42")}}}},
        {"{^/files/(\\d+)$}", "/files/x", false, {}},
        {"/a+b(c)", "/a+b(c)", true, {}},
    };
    for (const auto &c : cases) {
        auto server = RoutedHTTPServer::create();
        QVariantMap seen;
        bool ran = false;
        server->get(QString::fromLatin1(c.pattern), [&](RouteRequest &request, RouteResponse &) {
            ran = true;
            seen = request.params();
        });
        HTTPMessage request = HTTPMessage::emptyRequest();
        std::unique_ptr<RouteResponse> response = server->routeMethod("GET", QString::fromLatin1(c.path), {}, request, {});
        EXPECT_EQ(response != nullptr, c.matches) << c.pattern << " " << c.path;
        EXPECT_EQ(ran, c.matches) << c.pattern;
        if (c.matches) {
            EXPECT_EQ(seen, c.params) << c.pattern << " " << c.path;
        }
    }
}

TEST(RoutedHTTPServer, FirstMatchWinsGetAnswersHeadAndPathParametersReplaceQuery)
{
    auto server = RoutedHTTPServer::create();
    QStringList calls;
    server->handleMethod("get", QStringLiteral("/x/:id"), [&](RouteRequest &request, RouteResponse &) {
        calls.append(QStringLiteral("first ") + request.param(QStringLiteral("id")).toString());
    });
    server->get(QStringLiteral("/x/*"), [&](RouteRequest &, RouteResponse &) { calls.append(QStringLiteral("second")); });
    EXPECT_TRUE(server->supportsMethod("GET"));
    EXPECT_TRUE(server->supportsMethod("HEAD"));
    EXPECT_FALSE(server->supportsMethod("get"));
    HTTPMessage request = HTTPMessage::emptyRequest();
    server->routeMethod("HEAD", QStringLiteral("/x/7"), {{QStringLiteral("id"), QStringLiteral("query")}}, request, {});
    EXPECT_EQ(calls, QStringList{QStringLiteral("first 7")});
    EXPECT_EQ(server->mimeTypeForPath(QStringLiteral("/a/Picture.PNG")), QStringLiteral("image/png"));
    EXPECT_TRUE(server->mimeTypeForPath(QStringLiteral("/a/file.unknown")).isEmpty());
}

TEST(RoutedHTTPServer, HandlersSettingStatusHeadersOrNothing)
{
    auto server = RoutedHTTPServer::create();
    server->get(QStringLiteral("/status"), [](RouteRequest &, RouteResponse &response) { response.setStatusCode(418); });
    server->get(QStringLiteral("/header"), [](RouteRequest &, RouteResponse &response) { response.setHeader("X-A", "1"); });
    server->get(QStringLiteral("/nothing"), [](RouteRequest &, RouteResponse &) {});
    server->get(QStringLiteral("/close"), [](RouteRequest &, RouteResponse &response) {
        response.setHeader("CONNECTION", "Close");
        response.respondWithString(QStringLiteral("bye"));
    });
    server->setDefaultHeader("Server", "Test/1");
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    RawClient client(server->listeningPort());
    client.send("GET /status HTTP/1.1\r\nHost: t\r\n\r\n");
    const QByteArray status = client.receiveResponse();
    EXPECT_EQ(statusOf(status), 418);
    EXPECT_EQ(headerOf(status, "Content-Length"), QByteArray("0"));
    EXPECT_EQ(headerOf(status, "Server"), QByteArray("Test/1"));
    client.send("GET /header HTTP/1.1\r\nHost: t\r\n\r\n");
    const QByteArray header = client.receiveResponse();
    EXPECT_EQ(statusOf(header), 200);
    EXPECT_EQ(headerOf(header, "X-A"), QByteArray("1"));
    client.send("GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(statusOf(client.receiveResponse()), 404);
    client.send("GET /close HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(bodyOf(client.receiveResponse()), QByteArray("bye"));
    EXPECT_TRUE(client.peerClosed());
    server->stop();
}
