#include "HTTP/Core/HTTPConnection.h"
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Core/Responses/HTTPDataResponse.h"
#include "HTTP/Routing/RoutedHTTPServer.h"
#include "HTTP/Routing/RoutingConnection.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include "HTTP/HTTPTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace HTTPTest;

namespace {

// Hands out its body in the blocks it was given, chunked.
class BlocksResponse : public HTTPResponse
{
public:
    explicit BlocksResponse(QList<QByteArray> blocks) : m_blocks(std::move(blocks)) { }
    quint64 contentLength() const override { return 0; }
    quint64 offset() const override { return 0; }
    void setOffset(quint64) override { }
    QByteArray readDataOfLength(quint64) override { return m_blocks.isEmpty() ? QByteArray() : m_blocks.takeFirst(); }
    bool isDone() const override { return m_blocks.isEmpty(); }
    bool isChunked() const override { return true; }

private:
    QList<QByteArray> m_blocks;
};

QByteArray filePattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

class HTTPConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        file = filePattern(1000);
        writeFile(QStringLiteral("file.txt"), file);
        writeFile(QStringLiteral("index.html"), "<p>index</p>");
        writeFile(QStringLiteral("Picture.PNG"), "png");
        QDir(root.path()).mkdir(QStringLiteral("empty"));
        server = RoutedHTTPServer::create();
        server->post(QStringLiteral("/echo"), [](RouteRequest &request, RouteResponse &response) {
            response.respondWithData(request.body());
        });
        server->get(QStringLiteral("/chunked"), [](RouteRequest &, RouteResponse &response) {
            response.setResponse(std::make_shared<BlocksResponse>(QList<QByteArray>{"a", "bb", "ccc"}));
        });
        server->setDocumentRoot(root.path());
        server->setInterface(QStringLiteral("127.0.0.1"));
        Error error;
        ASSERT_TRUE(server->start(&error)) << error.toString().toStdString();
        port = server->listeningPort();
    }

    void TearDown() override { server->stop(); }

    void writeFile(const QString &name, const QByteArray &data)
    {
        QFile out(QDir(root.path()).filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }

    QTemporaryDir root;
    QByteArray file;
    std::shared_ptr<RoutedHTTPServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(HTTPConnectionTest, FramingAndMethods_TableOfRequests)
{
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        bool closes;
        QByteArray body;
    } cases[] = {
        {"GET a file", "GET /file.txt HTTP/1.1\r\nHost: x\r\n\r\n", 200, false, {}},
        {"POST without length", "POST /echo HTTP/1.1\r\nHost: t\r\n\r\n", 400, true, {}},
        {"POST with length 0", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 200, false, ""},
        {"POST with a body", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello", 200, false, "hello"},
        {"GET with a body", "GET /file.txt HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello", 400, true, {}},
        {"GET with length 0", "GET /file.txt HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 200, false, {}},
        {"chunked in any case", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: ChUnKeD\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200, false, "hello"},
        {"body in several chunks", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n0\r\n\r\n", 200, false, "hello"},
        {"chunk extension and trailer", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", 200, false, "abc"},
        {"chunk not followed by CRLF", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n", 400, true, {}},
        {"chunk size not hexadecimal", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, true, {}},
        {"DELETE without body", "DELETE /file.txt HTTP/1.1\r\nHost: t\r\n\r\n", 405, true, {}},
        {"DELETE with a body", "DELETE /file.txt HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n\r\nabc", 400, true, {}},
        {"unknown version", "GET /file.txt HTTP/2.0\r\n\r\n", 505, false, {}},
        {"missing file", "GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n", 404, false, {}},
        {"malformed request line", "GET /a b c\r\n\r\n", 400, true, {}},
        // Smuggling: every way two readers could disagree on where the body ends is refused and closed.
        {"length and chunked together", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, true, {}},
        {"unknown coding", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 400, true, {}},
        {"chunked twice", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400, true, {}},
        {"coding on GET", "GET /file.txt HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, true, {}},
        {"signed length", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: +5\r\n\r\nhello", 400, true, {}},
        {"hexadecimal length", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 0x5\r\n\r\nhello", 400, true, {}},
        {"two different lengths", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400, true, {}},
        {"folded field", "GET /file.txt HTTP/1.1\r\nHost: t\r\nX-A: 1\r\n 2\r\n\r\n", 400, true, {}},
        {"body past the limit", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 99999999999\r\n\r\n", 413, true, {}},
        // The host is named exactly once in HTTP/1.1, at most once in HTTP/1.0.
        {"HTTP/1.1 without Host", "GET /file.txt HTTP/1.1\r\nX-A: 1\r\n\r\n", 400, true, {}},
        {"two Host fields", "GET /file.txt HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, true, {}},
        {"two Host fields in HTTP/1.0", "GET /file.txt HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400, true, {}},
        {"HTTP/1.0 without Host", "GET /file.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, false, {}},
        {"POST without Host", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 400, true, {}},
    };
    for (const auto &c : cases) {
        RawClient client(port);
        ASSERT_TRUE(client.isConnected()) << c.name;
        client.send(c.request);
        const QByteArray response = client.receiveResponse();
        EXPECT_EQ(statusOf(response), c.status) << c.name << ": " << response.left(200).toStdString();
        if (!c.body.isNull()) {
            EXPECT_EQ(bodyOf(response), c.body) << c.name;
        }
        EXPECT_EQ(client.peerClosed(c.closes ? RawClient::kGenerousMs : 200), c.closes) << c.name;
    }
}

TEST_F(HTTPConnectionTest, KeepAliveRules)
{
    const struct
    {
        QByteArray request;
        bool closes;
    } cases[] = {
        {"GET /file.txt HTTP/1.0\r\n\r\n", true},
        {"GET /file.txt HTTP/1.0\r\nConnection: keep-ALIVE\r\n\r\n", false},
        {"GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n", false},
        {"GET /file.txt HTTP/1.1\r\nHost: t\r\nConnection: Close\r\n\r\n", true},
    };
    for (const auto &c : cases) {
        RawClient client(port);
        client.send(c.request);
        EXPECT_EQ(statusOf(client.receiveResponse()), 200) << c.request.toStdString();
        EXPECT_EQ(client.peerClosed(c.closes ? RawClient::kGenerousMs : 200), c.closes) << c.request.toStdString();
    }
}

TEST_F(HTTPConnectionTest, PipelinedRequests_AreAnsweredInOrderOnOneConnection)
{
    RawClient client(port);
    client.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\nHEAD /file.txt HTTP/1.1\r\nHost: t\r\n\r\nPOST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\nok");
    QByteArray first = client.receiveResponse();
    const qsizetype firstLength = RawClient::completeResponseLength(first);
    ASSERT_GT(firstLength, 0);
    EXPECT_EQ(bodyOf(first.left(firstLength)), file);
    QByteArray rest = first.mid(firstLength);
    // The other answers may all have come with the first.
    if (!rest.endsWith("ok"))
        rest += client.receive(RawClient::kGenerousMs, [](const QByteArray &data) { return data.endsWith("ok"); });
    // The HEAD answer carries the GET's length and no body.
    EXPECT_TRUE(rest.startsWith("HTTP/1.1 200 OK\r\n")) << rest.toStdString();
    EXPECT_EQ(headerOf(rest, "Content-Length"), QByteArray("1000"));
    EXPECT_TRUE(rest.endsWith("\r\n\r\nok")) << rest.toStdString();
    EXPECT_EQ(rest.count("HTTP/1.1 200"), 2);
}

TEST_F(HTTPConnectionTest, EveryReplyCarriesDateAcceptRangesAndConnection)
{
    RawClient client(port);
    client.send("GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n");
    const QByteArray response = client.receiveResponse();
    EXPECT_EQ(statusOf(response), 404);
    static const QRegularExpression date(QStringLiteral("^[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT$"));
    EXPECT_TRUE(date.match(QString::fromLatin1(headerOf(response, "Date"))).hasMatch()) << response.toStdString();
    EXPECT_EQ(headerOf(response, "Accept-Ranges"), QByteArray("bytes"));
    EXPECT_EQ(headerOf(response, "Connection"), QByteArray("keep-alive"));
}

TEST_F(HTTPConnectionTest, HeaderLineCount_99PassAnd100Close)
{
    auto request = [](int fields) {
        QByteArray head = "GET /file.txt HTTP/1.1\r\nHost: t\r\n";
        for (int i = 1; i < fields; ++i)
            head += "X-F" + QByteArray::number(i) + ": v\r\n";
        return head + "\r\n";
    };
    RawClient ok(port);
    ok.send(request(99));
    EXPECT_EQ(statusOf(ok.receiveResponse()), 200);
    RawClient refused(port);
    refused.send(request(100));
    EXPECT_TRUE(refused.receive(3000).isEmpty());
    EXPECT_TRUE(refused.peerClosed());
}

// A head that trickles in a line at a time, each well within its own time-out, is still bounded as a whole.
TEST(HTTPConnectionHead, ALineNowAndThen_KeepsTheConnectionNoLongerThanTheWholeHeadsTimeOut)
{
    class Connection : public HTTPConnection
    {
    public:
        using HTTPConnection::HTTPConnection;

    protected:
        double wholeHeadTimeout() const override { return 1.0; }
    };
    const std::shared_ptr<HTTPServer> server = HTTPServer::create();
    server->setConnectionFactory([](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
        return std::make_shared<Connection>(std::move(socket), std::move(config));
    });
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    RawClient client(server->listeningPort());
    QElapsedTimer timer;
    timer.start();
    client.send("GET /x HTTP/1.1\r\n");
    bool closed = false;
    for (int line = 0; line < 20 && !closed; ++line) {
        client.send("X-Line: " + QByteArray::number(line) + "\r\n");
        closed = client.peerClosed(250);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(timer.elapsed(), 3000);
    server->stop();
}

TEST_F(HTTPConnectionTest, DocumentRoot_IndexAndContainment)
{
    const struct
    {
        QByteArray target;
        int status;
        QByteArray body;
    } cases[] = {
        {"/", 200, "<p>index</p>"},
        {"/empty/", 404, {}},
        {"/../../../../etc/passwd", 404, {}},
        {"/%2e%2e/%2e%2e/etc/passwd", 404, {}},
        {"/empty/../file.txt", 200, {}},
        {"/file.txt%00.png", 404, {}},
    };
    for (const auto &c : cases) {
        RawClient client(port);
        client.send("GET " + c.target + " HTTP/1.1\r\nHost: t\r\n\r\n");
        const QByteArray response = client.receiveResponse();
        EXPECT_EQ(statusOf(response), c.status) << c.target.toStdString();
        if (!c.body.isNull()) {
            EXPECT_EQ(bodyOf(response), c.body) << c.target.toStdString();
        }
    }
    // Files from the root get their type from the extension, in any case.
    RawClient client(port);
    client.send("GET /Picture.PNG HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(headerOf(client.receiveResponse(), "Content-Type"), QByteArray("image/png"));
}

TEST_F(HTTPConnectionTest, ChunkedResponse_OneChunkPerBlock)
{
    RawClient client(port);
    client.send("GET /chunked HTTP/1.1\r\nHost: t\r\n\r\n");
    const QByteArray response = client.receiveResponse();
    EXPECT_EQ(headerOf(response, "Transfer-Encoding"), QByteArray("chunked"));
    EXPECT_EQ(bodyOf(response), QByteArray("1\r\na\r\n2\r\nbb\r\n3\r\nccc\r\n0\r\n\r\n"));
}

TEST_F(HTTPConnectionTest, ByteRanges_ThroughCurl)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/file.txt").arg(port);
    const struct
    {
        const char *range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    } cases[] = {
        {"0-0", 206, "bytes 0-0/1000", file.left(1)},
        {"-500", 206, "bytes 500-999/1000", file.mid(500)},
        {"500-", 206, "bytes 500-999/1000", file.mid(500)},
        {"5", 206, "bytes 5-5/1000", file.mid(5, 1)},
        {"1000-", 200, {}, file},
        {"0-1000", 200, {}, file},
        {"0-10,5-15", 200, {}, file},
    };
    for (const auto &c : cases) {
        const ProcessResult result = run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-i"),
                                                                  QStringLiteral("-H"), QStringLiteral("Range: bytes=%1").arg(QLatin1String(c.range)), url});
        ASSERT_EQ(result.exitCode, 0) << c.range;
        EXPECT_EQ(statusOf(result.output), c.status) << c.range;
        EXPECT_EQ(headerOf(result.output, "Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(bodyOf(result.output), c.body) << c.range;
    }
}

TEST_F(HTTPConnectionTest, MultipleRanges_SortedPartsWithExactLength)
{
    RawClient client(port);
    client.send("GET /file.txt HTTP/1.1\r\nHost: t\r\nRange: bytes=500-599,0-99\r\n\r\n");
    const QByteArray response = client.receiveResponse();
    ASSERT_EQ(statusOf(response), 206);
    const QByteArray type = headerOf(response, "Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/byteranges; boundary="));
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    const QByteArray body = bodyOf(response);
    EXPECT_EQ(QByteArray::number(body.size()), headerOf(response, "Content-Length"));
    const QByteArray expected = "\r\n--" + boundary + "\r\nContent-Range: bytes 0-99/1000\r\n\r\n" + file.left(100)
        + "\r\n--" + boundary + "\r\nContent-Range: bytes 500-599/1000\r\n\r\n" + file.mid(500, 100)
        + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(body, expected);
    // A HEAD with a range gets the 206 head only.
    client.send("HEAD /file.txt HTTP/1.1\r\nHost: t\r\nRange: bytes=0-9\r\n\r\n");
    const QByteArray head = client.receive(RawClient::kGenerousMs, [](const QByteArray &data) { return data.contains("\r\n\r\n"); });
    EXPECT_EQ(statusOf(head), 206);
    EXPECT_EQ(headerOf(head, "Content-Range"), QByteArray("bytes 0-9/1000"));
    EXPECT_TRUE(bodyOf(head).isEmpty());
}

TEST_F(HTTPConnectionTest, LargeFile_StreamsWhole)
{
    const QByteArray big = filePattern(3 * 1024 * 1024 + 17);
    writeFile(QStringLiteral("big.bin"), big);
    const ProcessResult result = run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port)});
    EXPECT_EQ(result.output.size(), big.size());
    EXPECT_TRUE(result.output == big);
}

// A body small enough goes out with its head in one write, a larger one after it; request bodies are
// read in blocks sized to what is left of them. Every size around those bounds comes back whole, one
// after another on one connection.
TEST_F(HTTPConnectionTest, BodiesOfEverySizeAroundTheWriteAndReadBounds_ComeBackWhole)
{
    const qsizetype single = qsizetype(HTTPConnection::kSingleWriteBytes);
    const qsizetype sizes[] = {1, 1000, 16 * 1024 - 1, 16 * 1024 + 1, single - 1, single, single + 1, 300 * 1024};
    RawClient client(port);
    for (const qsizetype size : sizes) {
        const QByteArray body = filePattern(int(size));
        client.send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n" + body);
        const QByteArray response = client.receiveResponse();
        EXPECT_EQ(statusOf(response), 200) << size;
        EXPECT_EQ(headerOf(response, "Content-Length"), QByteArray::number(size)) << size;
        EXPECT_TRUE(bodyOf(response) == body) << size << ": " << bodyOf(response).size() << " bytes came back";
    }
    // A HEAD of a body that would go in one write still sends the head alone.
    writeFile(QStringLiteral("single.txt"), filePattern(int(single)));
    client.send("HEAD /single.txt HTTP/1.1\r\nHost: t\r\n\r\nGET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
    const QByteArray both = client.receive(RawClient::kGenerousMs, [&](const QByteArray &data) { return data.endsWith(file); });
    EXPECT_EQ(both.count("HTTP/1.1 200"), 2) << both.left(400).toStdString();
    EXPECT_EQ(headerOf(both, "Content-Length"), QByteArray::number(single));
    EXPECT_TRUE(bodyOf(both).startsWith("HTTP/1.1 200")) << "the HEAD answer carried a body";
}

// Every request that waits for its client arms a time-out and cancels it once the request came: a busy
// server's cancelled time-outs leave the clock at once instead of piling up until they would have fired.
TEST_F(HTTPConnectionTest, TimeOutsOfRequestsServed_DoNotPileUpOnTheClock)
{
    RawClient client(port);
    client.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_EQ(statusOf(client.receiveResponse()), 200);
    const qsizetype before = DispatchClock::system().armedCount();
    for (int i = 0; i < 200; ++i) {
        client.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
        ASSERT_EQ(statusOf(client.receiveResponse()), 200);
    }
    EXPECT_LE(DispatchClock::system().armedCount(), before + 5);
}

// Connections are served side by side: one whose answer takes long holds up no other, and many at once
// each get their own answers.
TEST_F(HTTPConnectionTest, ManyConnectionsAtOnce_AreServedSideBySide)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core serves one connection at a time";
    // Two requests meet in the route: each answers only once the other is inside too, so with the
    // connections served one at a time the first would wait for ever (here: give up after a while).
    std::mutex mutex;
    std::condition_variable met;
    int inside = 0;
    std::shared_ptr<RoutedHTTPServer> meeting = RoutedHTTPServer::create();
    meeting->get(QStringLiteral("/meet"), [&](RouteRequest &, RouteResponse &response) {
        std::unique_lock lock(mutex);
        ++inside;
        met.notify_all();
        const bool both = met.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= 2; });
        response.respondWithData(both ? "met" : "alone");
    });
    meeting->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(meeting->start());
    const quint16 meetingPort = meeting->listeningPort();
    std::vector<std::future<QByteArray>> meetings;
    for (int i = 0; i < 2; ++i) {
        meetings.push_back(std::async(std::launch::async, [meetingPort] {
            RawClient client(meetingPort);
            client.send("GET /meet HTTP/1.1\r\nHost: t\r\n\r\n");
            return bodyOf(client.receiveResponse());
        }));
    }
    for (std::future<QByteArray> &answer : meetings)
        EXPECT_EQ(answer.get(), QByteArray("met"));
    meeting->stop();

    constexpr int kClients = 24;
    constexpr int kRequests = 20;
    std::vector<std::future<int>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::async(std::launch::async, [this, i] {
            RawClient client(port);
            int right = 0;
            for (int j = 0; j < kRequests; ++j) {
                const QByteArray body = "client " + QByteArray::number(i) + ", request " + QByteArray::number(j);
                client.send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\n\r\n" + body);
                right += bodyOf(client.receiveResponse()) == body;
            }
            return right;
        }));
    }
    for (std::future<int> &client : clients)
        EXPECT_EQ(client.get(), kRequests);
}

// A request waits for the main thread while clients connect and the server is stopped: the stop neither
// waits for that request nor for the clients being accepted (before, accepting a client asked the client's
// connection queue for its address, and that queue was held by the waiting request: stop, accept and
// request waited for each other for ever).
TEST(HTTPServerStop, WhileARequestWaitsForTheMainThreadAndClientsConnect_Returns)
{
    std::shared_ptr<RoutedHTTPServer> server = RoutedHTTPServer::create();
    server->get(QStringLiteral("/main"), [](RouteRequest &, RouteResponse &response) { response.respondWithData("main"); });
    server->setRouteQueue(DispatchQueue::main());
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    const quint16 serverPort = server->listeningPort();
    // The main thread runs no events from here on, so the request waits on its connection's queue.
    RawClient waiting(serverPort);
    waiting.send("GET /main HTTP/1.1\r\nHost: t\r\n\r\n");
    QThread::msleep(300);
    // One of these shares the waiting request's queue.
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 0; i <= HTTPServer::kMaxConnectionQueues; ++i)
        others.push_back(std::make_unique<RawClient>(serverPort));
    QThread::msleep(300);
    std::future<void> stopped = std::async(std::launch::async, [server] { server->stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop waits for ever";
    // The waiting request is answered once the main thread runs again.
    waitFor([&] { return stopped.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
}

// Connections of a server that count themselves while they live.
class CountedConnection : public RoutingConnection
{
public:
    CountedConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config, std::atomic<int> &alive)
        : RoutingConnection(std::move(socket), std::move(config))
        , m_alive(alive)
    {
        ++m_alive;
    }
    ~CountedConnection() override { --m_alive; }

private:
    std::atomic<int> &m_alive;
};

// Once a stop returns no connection of the server lives or works any more, so what they use may go (the
// database, the process's statics at exit): a request being answered on a connection's thread is waited
// for, and one waiting for the main thread, the thread that stops, is let go of and never answered later.
TEST(HTTPServerStop, ReturnsOnceEveryConnectionHasEnded)
{
    std::shared_ptr<RoutedHTTPServer> server = RoutedHTTPServer::create();
    std::atomic<int> alive = 0;
    server->setConnectionFactory([&alive](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
        return std::make_shared<CountedConnection>(std::move(socket), std::move(config), alive);
    });
    // Written by the slow request as it ends; freed right after the stop (a late write is a use after free).
    auto slowAnswers = std::make_unique<std::atomic<int>>(0);
    std::atomic<bool> slowInside = false;
    server->getOnConnectionThread(QStringLiteral("/slow"), [&slowInside, answers = slowAnswers.get()](RouteRequest &, RouteResponse &response) {
        slowInside = true;
        QThread::msleep(500);
        ++*answers;
        response.respondWithData("slow");
    });
    std::atomic<int> mainRuns = 0;
    server->get(QStringLiteral("/main"), [&mainRuns](RouteRequest &, RouteResponse &response) {
        ++mainRuns;
        response.respondWithData("main");
    });
    server->setRouteQueue(DispatchQueue::main());
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    const quint16 serverPort = server->listeningPort();
    RawClient idle(serverPort);
    RawClient slow(serverPort);
    slow.send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    // The main thread runs no events until the stop, so this request waits on its connection's queue.
    RawClient waiting(serverPort);
    waiting.send("GET /main HTTP/1.1\r\nHost: t\r\n\r\n");
    for (int i = 0; i < 2000 && !(slowInside && alive == 3); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(slowInside);
    ASSERT_EQ(alive, 3);
    QThread::msleep(100);

    QElapsedTimer stopping;
    stopping.start();
    server->stop();
    EXPECT_LT(stopping.elapsed(), 5000) << "the stop gave up waiting for its connections";
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(*slowAnswers, 1);
    slowAnswers.reset();
    EXPECT_TRUE(waiting.peerClosed());
    EXPECT_TRUE(idle.peerClosed());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(mainRuns, 0);

    // A server started again serves as before, the main thread's routes too.
    ASSERT_TRUE(server->start());
    std::future<int> answer = std::async(std::launch::async, [port = server->listeningPort()] {
        RawClient again(port);
        again.send("GET /main HTTP/1.1\r\nHost: t\r\n\r\n");
        return statusOf(again.receiveResponse());
    });
    waitFor([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    EXPECT_EQ(answer.get(), 200);
    EXPECT_EQ(mainRuns, 1);
    server->stop();
}

// Requests waiting for the main thread when the server stops are answered 503 before their connections
// close, a read and a change alike, and their work never runs later: no change is made after the stop
// said it was refused.
TEST(HTTPServerStop, RequestsWaitingForTheMainThread_AreAnswered503AndNeverRunLater)
{
    std::shared_ptr<RoutedHTTPServer> server = RoutedHTTPServer::create();
    std::atomic<int> alive = 0;
    server->setConnectionFactory([&alive](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
        return std::make_shared<CountedConnection>(std::move(socket), std::move(config), alive);
    });
    std::atomic<int> runs = 0;
    server->get(QStringLiteral("/read"), [&runs](RouteRequest &, RouteResponse &response) {
        ++runs;
        response.respondWithData("read");
    });
    server->post(QStringLiteral("/change"), [&runs](RouteRequest &, RouteResponse &response) {
        ++runs;
        response.respondWithData("changed");
    });
    server->setRouteQueue(DispatchQueue::main());
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    const quint16 serverPort = server->listeningPort();
    // The main thread runs no events until the stop, so these requests wait for it.
    RawClient reader(serverPort);
    RawClient changer(serverPort);
    reader.send("GET /read HTTP/1.1\r\nHost: t\r\n\r\n");
    changer.send("POST /change HTTP/1.1\r\nHost: t\r\nContent-Length: 1\r\n\r\nx");
    for (int i = 0; i < 2000 && alive != 2; ++i)
        QThread::msleep(10);
    ASSERT_EQ(alive, 2);
    QThread::msleep(300);

    server->stop();
    EXPECT_EQ(alive, 0);
    for (RawClient *client : {&reader, &changer}) {
        EXPECT_EQ(statusOf(client->receiveResponse()), 503);
        EXPECT_TRUE(client->peerClosed());
    }
    waitFor([] { return false; }, 300);
    EXPECT_EQ(runs, 0);
}

TEST_F(HTTPConnectionTest, HostileClients_ServerOutlivesThem)
{
    // More idle connections from one address than it may hold, and from another address one that
    // dribbles an endless head, one that sends half a body and stops, one that announces a body past the
    // limit: the server still answers a normal client at once.
    constexpr quint32 kOther = 0x7f000002; // 127.0.0.2
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < HTTPServer::kMaxConnectionsPerAddress + 20; ++i)
        idle.push_back(std::make_unique<RawClient>(port));
    EXPECT_TRUE(waitFor([&] { return server->numberOfHTTPConnections() >= HTTPServer::kMaxConnectionsPerAddress; }));
    // Those past the bound are closed as they arrive.
    EXPECT_TRUE(idle.back()->peerClosed());
    RawClient slowHead(port, kOther);
    slowHead.send("GET /file.txt HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    RawClient halfBody(port, kOther);
    halfBody.send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nonly some");
    RawClient oversized(port, kOther);
    oversized.send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n");
    EXPECT_EQ(statusOf(oversized.receiveResponse()), 413);
    RawClient longLine(port, kOther);
    longLine.send("GET /" + QByteArray(9000, 'a'));
    EXPECT_TRUE(longLine.peerClosed());

    RawClient normal(port, kOther);
    normal.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(statusOf(normal.receiveResponse()), 200);
    EXPECT_LE(server->numberOfHTTPConnections(), HTTPServer::kMaxConnectionsPerAddress + 4);
    idle.clear();
    // Connections whose peers went away leave the server's list, and the address may connect again.
    EXPECT_TRUE(waitFor([&] { return server->numberOfHTTPConnections() <= 4; }, 10000)) << server->numberOfHTTPConnections();
    RawClient again(port);
    again.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(statusOf(again.receiveResponse()), 200);
}

TEST_F(HTTPConnectionTest, StopKeepingConnections_LetsThemFinish)
{
    RawClient kept(port);
    kept.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_EQ(statusOf(kept.receiveResponse()), 200);
    server->stop(true);
    EXPECT_EQ(server->listeningPort(), 0);
    kept.send("GET /file.txt HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(statusOf(kept.receiveResponse()), 200);
    RawClient refused(port);
    EXPECT_FALSE(refused.isConnected());
    server->stop();
    EXPECT_TRUE(kept.peerClosed());
}

TEST(HTTPConnectionParams, QueryTextToParameters)
{
    const QVariantMap params = HTTPConnection::parseParams(QStringLiteral("a=1&b=%41&&c&=x&a=2"));
    EXPECT_EQ(params.size(), 2);
    EXPECT_EQ(params.value(QStringLiteral("a")).toString(), QStringLiteral("2"));
    EXPECT_EQ(params.value(QStringLiteral("b")).toString(), QStringLiteral("A"));
    EXPECT_EQ(HTTPConnection::parseParams(QStringLiteral("q=a+b")).value(QStringLiteral("q")).toString(), QStringLiteral("a+b"));
}
