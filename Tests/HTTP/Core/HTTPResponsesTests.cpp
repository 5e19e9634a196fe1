#include "HTTP/Core/HTTPRange.h"
#include "HTTP/Core/Responses/HTTPDataResponse.h"
#include "HTTP/Core/Responses/HTTPFileResponse.h"
#include "HTTP/Routing/RoutedHTTPServer.h"

#include "HTTP/HTTPTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace HTTPTest;

TEST(HTTPDataResponse, HandsOutBlocksToTheEnd)
{
    HTTPDataResponse response("0123456789");
    EXPECT_EQ(response.readDataOfLength(4), QByteArray("0123"));
    EXPECT_EQ(response.readDataOfLength(4), QByteArray("4567"));
    EXPECT_FALSE(response.isDone());
    // Only the two remaining bytes come back, and this read is what makes the response done.
    EXPECT_EQ(response.readDataOfLength(4), QByteArray("89"));
    EXPECT_TRUE(response.isDone());
    EXPECT_TRUE(response.readDataOfLength(4).isEmpty());
    EXPECT_EQ(HTTPRedirectResponse("/a").status(), 302);
    // The redirect target is carried as the value of its first header pair.
    EXPECT_EQ(HTTPRedirectResponse("/a").httpHeaders().first().second, QByteArray("/a"));
    EXPECT_EQ(HTTPErrorResponse(404).status(), 404);
}

TEST(HTTPFileResponse, MissingFileIsNoResponseAndEmptyFileIsDone)
{
    QTemporaryDir dir;
    EXPECT_EQ(HTTPFileResponse::create(dir.filePath(QStringLiteral("missing")), {}), nullptr);
    // An empty path is refused like a missing file, with no response object.
    EXPECT_EQ(HTTPFileResponse::create(QString(), {}), nullptr);
    QFile empty(dir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    auto response = HTTPFileResponse::create(empty.fileName(), {});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->contentLength(), 0u);
    // A zero-length file is done before anything is read.
    EXPECT_TRUE(response->isDone());
}

TEST(HTTPRanges, Helpers)
{
    // Ranges are {start, length}: [0,10) and [5,15) overlap in [5,10), which is {5, 5}.
    EXPECT_EQ(HTTPRanges::intersection({0, 10}, {5, 10}), (HTTPRange{5, 5}));
    // Ranges that only touch at 10 share nothing, so the length is 0.
    EXPECT_EQ(HTTPRanges::intersection({0, 10}, {10, 5}).length, 0u);
    // The union spans the gap too, from 0 to 25.
    EXPECT_EQ(HTTPRanges::unite({0, 10}, {20, 5}), (HTTPRange{0, 25}));
    EXPECT_EQ(HTTPRanges::compare({1, 2}, {1, 3}), -1);
    EXPECT_EQ(HTTPRanges::toString({3, 4}), QStringLiteral("{3, 4}"));
    EXPECT_EQ(HTTPRanges::fromString(QStringLiteral("{3, 4}")), (HTTPRange{3, 4}));
}

// The dynamic response replaces "%%key%%" as the file is read, also when a key straddles two reads, and is
// sent chunked.
TEST(HTTPDynamicFileResponse, ReplacesKeysServedThroughARoute)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    // Long enough that a key falls across the 512 KiB blocks the connection reads.
    QByteArray text = QByteArray(512 * 1024 - 3, '.') + "%%host%% at %%port%%! %%unknown%% %%";
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    auto server = RoutedHTTPServer::create();
    server->get(QStringLiteral("/"), [&](RouteRequest &, RouteResponse &response) {
        // Values may be strings or numbers; the unknown key and the lone trailing "%%" are left as
        // written.
        response.setResponse(HTTPDynamicFileResponse::create(page, response.connection(), QStringLiteral("%%"),
                                                             {{QStringLiteral("host"), QStringLiteral("alpha")},
                                                              {QStringLiteral("port"), 80}}));
    });
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    // curl's -i puts the response head in the output, which headerOf and bodyOf then split.
    const ProcessResult result = run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-i"),
                                                              QStringLiteral("http://127.0.0.1:%1/").arg(server->listeningPort())});
    EXPECT_EQ(headerOf(result.output, "Transfer-Encoding"), QByteArray("chunked"));
    // curl has undone the chunking.
    EXPECT_EQ(bodyOf(result.output), QByteArray(512 * 1024 - 3, '.') + "alpha at 80! %%unknown%% %%");
    server->stop();
}

// A file that goes between the answer being made and read ends that answer (the connection closes short of
// the announced length) and nothing else: the server answers the next request.
TEST(HTTPFileResponse, FileGoneBeforeItIsRead_EndsThatAnswerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    auto server = RoutedHTTPServer::create();
    server->get(QStringLiteral("/file/:kind"), [&](RouteRequest &request, RouteResponse &response) {
        // The file is written afresh on each request and removed as soon as the response is set,
        // so it is gone before any byte is read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'r'));
        file.close();
        // The path parameter chooses the mode: true only when it is "async".
        response.respondWithFile(path, request.param(QStringLiteral("kind")).toString() == QLatin1String("async"));
        QFile::remove(path);
    });
    server->get(QStringLiteral("/ok"), [](RouteRequest &, RouteResponse &response) { response.respondWithData("fine"); });
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    for (const char *kind : {"sync", "async"}) {
        RawClient client(server->listeningPort());
        client.send(QByteArray("GET /file/") + kind + " HTTP/1.1\r\nHost: t\r\n\r\n");
        // Waits for the server to close; the body must stay under the 1000 bytes the file held.
        const QByteArray answer = client.receive(RawClient::kGenerousMs);
        EXPECT_TRUE(client.peerClosed()) << kind;
        EXPECT_LT(bodyOf(answer).size(), 1000) << kind;

        // A new connection shows the failure ended only the one answer and the server still serves
        // "/ok".
        RawClient next(server->listeningPort());
        next.send("GET /ok HTTP/1.1\r\nHost: t\r\n\r\n");
        EXPECT_EQ(bodyOf(next.receiveResponse(30000)), QByteArray("fine")) << kind;
    }
    server->stop();
}
