#include "HTTP/Routing/RoutedHTTPServer.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include "HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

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

// What a handler sets reaches the client alike whether it ran on the connection's queue or, without
// holding that queue, on the main thread: its status, its header fields (taken as the answer is sent),
// nothing set (404), a field that closes the connection.
TEST(RoutedHTTPServer, HandlersSettingStatusHeadersOrNothing)
{
    for (const bool onMainThread : {false, true}) {
        SCOPED_TRACE(onMainThread ? "handlers on the main thread" : "handlers on the connection's queue");
        auto server = RoutedHTTPServer::create();
        server->get(QStringLiteral("/status"), [](RouteRequest &, RouteResponse &response) { response.setStatusCode(418); });
        server->get(QStringLiteral("/header"), [](RouteRequest &, RouteResponse &response) { response.setHeader("X-A", "1"); });
        server->get(QStringLiteral("/nothing"), [](RouteRequest &, RouteResponse &) {});
        server->get(QStringLiteral("/close"), [](RouteRequest &, RouteResponse &response) {
            response.setHeader("CONNECTION", "Close");
            response.respondWithString(QStringLiteral("bye"));
        });
        if (onMainThread)
            server->setRouteQueue(DispatchQueue::main());
        server->setDefaultHeader("Server", "Test/1");
        server->setInterface(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(server->start());
        const quint16 port = server->listeningPort();
        bool closed = false;
        const QList<QByteArray> answers = offMain([&] {
            RawClient client(port);
            QList<QByteArray> received;
            for (const char *path : {"/status", "/header", "/nothing", "/close"}) {
                client.send(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: t\r\n\r\n");
                received.append(client.receiveResponse());
            }
            closed = client.peerClosed();
            return received;
        });
        ASSERT_EQ(answers.size(), 4);
        EXPECT_EQ(statusOf(answers[0]), 418);
        EXPECT_EQ(headerOf(answers[0], "Content-Length"), QByteArray("0"));
        EXPECT_EQ(headerOf(answers[0], "Server"), QByteArray("Test/1"));
        EXPECT_EQ(statusOf(answers[1]), 200);
        EXPECT_EQ(headerOf(answers[1], "X-A"), QByteArray("1"));
        EXPECT_EQ(statusOf(answers[2]), 404);
        EXPECT_EQ(bodyOf(answers[3]), QByteArray("bye"));
        EXPECT_TRUE(closed);
        server->stop();
    }
}

// A request whose answer is made on the main thread does not hold its connection's queue while it
// waits: the other connections of that queue are served meanwhile (before, each of them waited for the
// main thread too, so a main thread busy saving held up requests it had no part in). It is answered, with
// its route's header fields, once the main thread runs, and its connection goes on.
TEST(RoutedHTTPServer, ARequestWaitingForTheMainThread_HoldsNoOtherConnectionOfItsQueue)
{
    auto server = RoutedHTTPServer::create();
    std::atomic<int> mainRuns = 0;
    server->get(QStringLiteral("/main/:id"), [&mainRuns](RouteRequest &request, RouteResponse &response) {
        ++mainRuns;
        response.setHeader("X-Made", "main");
        response.respondWithString(QStringLiteral("main ") + request.param(QStringLiteral("id")).toString());
    });
    server->getOnConnectionThread(QStringLiteral("/here"), [](RouteRequest &, RouteResponse &response) {
        response.respondWithData("here");
    });
    server->setRouteQueue(DispatchQueue::main());
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    const quint16 port = server->listeningPort();
    // The main thread runs no events until the other connections were served.
    RawClient waiting(port);
    waiting.send("GET /main/7 HTTP/1.1\r\nHost: t\r\n\r\n");
    QThread::msleep(300);
    // Connections are handed to the queues in turn: one of these shares the waiting request's queue.
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 0; i < HTTPServer::kMaxConnectionQueues; ++i)
        others.push_back(std::make_unique<RawClient>(port));
    for (const std::unique_ptr<RawClient> &other : others) {
        for (int request = 0; request < 2; ++request) {
            other->send("GET /here HTTP/1.1\r\nHost: t\r\n\r\n");
            EXPECT_EQ(bodyOf(other->receiveResponse(10000)), QByteArray("here"));
        }
    }
    EXPECT_TRUE(waiting.receive(100).isEmpty());
    EXPECT_EQ(mainRuns, 0);

    const QByteArray answer = offMain([&waiting] { return waiting.receiveResponse(); });
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_EQ(bodyOf(answer), QByteArray("main 7"));
    EXPECT_EQ(headerOf(answer, "X-Made"), QByteArray("main"));
    EXPECT_EQ(headerOf(answer, "Connection"), QByteArray("keep-alive"));
    EXPECT_EQ(mainRuns, 1);
    waiting.send("GET /here HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(bodyOf(waiting.receiveResponse()), QByteArray("here"));
    server->stop();
}
