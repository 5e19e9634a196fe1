/*
 * Tests of EventSocket, an asynchronous socket that reports to a delegate: reads of each kind,
 * read time-outs and extensions, half-close, large writes and closing after them, destruction,
 * listening and connecting errors, TLS in both roles, and accepting at the descriptor limit.
 * Recorder is the delegate, and each test reads what it recorded. Each callback changes its fields
 * under one mutex and wakes a condition variable, so a test thread blocks in wait() until the
 * state it expects appears. EventSocketTest opens a listener on localhost at a port the system
 * chooses, and acceptOne waits until that listener has handed over a socket. Sockets queue reads
 * and writes at once, and the delegate reports them later on its queue, which is why almost every
 * check follows a wait.
 */
#include "HTTP/Socket/EventSocket.h"

#include "HTTP/HTTPTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace HTTPTest;

namespace {

// Time-outs of reads and writes that are expected to succeed: generous, since a loaded two-core CI machine
// running the sanitizers can take seconds to start a TLS peer.
constexpr double kGenerousTimeout = 30;

// Records what a socket reports; sockets it accepts are kept and given the reads the test asks for.
class Recorder : public EventSocketDelegate, public std::enable_shared_from_this<Recorder>
{
public:
    // One completed read: the bytes delivered and the tag the read was queued with, so a test can
    // check both the order of reads and which request each answer belongs to.
    struct Read
    {
        QByteArray data;
        long tag;
    };

    // The latest socket the listener handed over; each new accept replaces it. Because this shared
    // pointer holds a reference, a test must reset it (and drop its own copies) to let the socket
    // be destroyed.
    std::shared_ptr<EventSocket> accepted;
    // Runs inside socketDidAcceptNewSocket with the mutex held and before waiters are woken, so
    // the reads it queues are in place before acceptOne returns; it must not call wait() or
    // anything else that locks the recorder's mutex.
    std::function<void(EventSocket &)> onAccept;
    // Answer to socketShouldTimeoutRead: the extra seconds to grant for the read with this tag and
    // elapsed time; left unset, every question is answered with 0, so the read times out.
    std::function<double(long, double)> readExtension;
    bool halfDuplexClosed = false;
    bool secured = false;
    std::vector<Read> reads;
    std::vector<long> writes;
    // The elapsed time passed with each time-out question, in order;
    // ReadTimeout_ClosesUnlessExtended expects 0.2 and then 0.4.
    std::vector<double> timeoutQuestions;
    // Counts progress reports for writes that have not finished yet; a 16 MiB write is expected to
    // produce at least one.
    quint64 partialWrites = 0;
    bool disconnected = false;
    // False when the disconnect was reported with a null socket, which is how a socket being
    // destroyed reports it.
    bool disconnectedWithSocket = false;
    // Stays a null error when the socket closed on request after finishing its writes; otherwise
    // it holds the domain and code of the cause.
    Error disconnectError;
    QString connectedHost;
    // When set, decides the peer's certificate chain synchronously; when unset,
    // socketDidReceiveTrust returns false without calling the handler.
    std::function<bool(const QList<QByteArray> &)> trust;
    std::shared_ptr<DispatchQueue> acceptedQueue; // for accepted sockets; null: one of their own

    // Serial queue the tests create their sockets with, so callbacks made on it never run at the
    // same time.
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial("test.delegate");

    // Returns true as soon as the condition holds and false after timeoutMs (20 s by default). The
    // condition is checked under the mutex, first at once and then after each notification from
    // update(), so it can read the recorder's fields without further locking.
    bool wait(const std::function<bool()> &condition, int timeoutMs = 20000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }

    // The address bytes are ignored: every accepted socket gets acceptedQueue as it stands when
    // the connection arrives.
    std::shared_ptr<DispatchQueue> newSocketQueueForConnection(const QByteArray &, EventSocket &) override
    {
        return acceptedQueue;
    }
    // Stores the socket and runs onAccept under the same lock before notifying. A waiter therefore
    // sees accepted only after the reads and options set in onAccept are already queued.
    void socketDidAcceptNewSocket(EventSocket &, std::shared_ptr<EventSocket> socket) override
    {
        std::lock_guard lock(m_mutex);
        accepted = socket;
        if (onAccept)
            onAccept(*socket);
        m_changed.notify_all();
    }
    void socketDidConnectToHost(EventSocket &, const QString &host, quint16) override
    {
        update([&] { connectedHost = host; });
    }
    void socketDidReadData(EventSocket &, const QByteArray &data, long tag) override
    {
        update([&] { reads.push_back({data, tag}); });
    }
    // Records the elapsed time and returns the extension under the lock, without notifying: the
    // disconnect that follows a refusal is what tests wait for.
    double socketShouldTimeoutRead(EventSocket &, long tag, double elapsed, quint64) override
    {
        std::lock_guard lock(m_mutex);
        timeoutQuestions.push_back(elapsed);
        return readExtension ? readExtension(tag, elapsed) : 0;
    }
    void socketDidWriteData(EventSocket &, long tag) override
    {
        update([&] { writes.push_back(tag); });
    }
    void socketDidWritePartialData(EventSocket &, quint64, long) override
    {
        update([&] { ++partialWrites; });
    }
    void socketDidCloseReadStream(EventSocket &) override
    {
        update([&] { halfDuplexClosed = true; });
    }
    void socketDidSecure(EventSocket &) override
    {
        update([&] { secured = true; });
    }
    // With a trust function, calls the handler right away with its verdict and returns true;
    // without one, returns false and leaves the handler uncalled.
    bool socketDidReceiveTrust(EventSocket &, const QList<QByteArray> &chain, std::function<void(bool)> handler) override
    {
        if (!trust)
            return false;
        handler(trust(chain));
        return true;
    }
    // The socket pointer may be null, so it is only compared and never dereferenced here.
    void socketDidDisconnect(EventSocket *socket, const Error &error) override
    {
        update([&] {
            disconnected = true;
            disconnectedWithSocket = socket != nullptr;
            disconnectError = error;
        });
    }

private:
    // Applies the change and notifies while holding the lock. A waiter cannot check its condition
    // between the change and the notification and then sleep through the wake-up.
    void update(const std::function<void()> &change)
    {
        std::lock_guard lock(m_mutex);
        change();
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Fixture whose listener reports to a fresh Recorder on that recorder's queue; each test adds its
// own client and reads.
class EventSocketTest : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, and localPort() then reads back the one chosen; an
    // ASSERT here ends the test before its body runs.
    void SetUp() override
    {
        recorder = std::make_shared<Recorder>();
        listener = EventSocket::create(recorder, recorder->queue);
        Error error;
        ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("localhost"), 0, &error)) << error.toString().toStdString();
        port = listener->localPort();
        ASSERT_NE(port, 0);
    }

    // The accepted socket may never have arrived, so it is disconnected only when present; the
    // listener always exists once SetUp has passed.
    void TearDown() override
    {
        listener->disconnect();
        if (recorder->accepted)
            recorder->accepted->disconnect();
    }

    // Uses EXPECT because a value must be returned; if no socket arrives within the wait, it
    // returns null and the caller's later checks fail.
    std::shared_ptr<EventSocket> acceptOne(RawClient &client)
    {
        EXPECT_TRUE(client.isConnected());
        EXPECT_TRUE(recorder->wait([&] { return recorder->accepted != nullptr; }));
        return recorder->accepted;
    }

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<EventSocket> listener;
    quint16 port = 0;
};

} // namespace

// Three reads queued on accept are served in order from one buffer: the CRLF read waits across
// "he", "llo\r" and "\n" for "hello\r\n" (7 bytes, under its maximum of 100), the 5-byte read then
// takes "abcde" from the same segment, and readData takes the remaining "fgh".
TEST_F(EventSocketTest, ReadKinds_SplitTerminatorAndPipelinedBytesComplete)
{
    recorder->onAccept = [](EventSocket &socket) {
        socket.readDataToData(EventSocket::CRLFData(), -1, 1, 100);
        socket.readDataToLength(5, -1, 2);
        socket.readData(-1, 3);
    };
    RawClient client(port);
    acceptOne(client);
    // The terminator arrives split across two segments, and the last segment carries the next two requests.
    client.send("he");
    // The pauses make each piece arrive as a separate segment, so the terminator really is split
    // between reads from the descriptor.
    QThread::msleep(30);
    client.send("llo\r");
    QThread::msleep(30);
    client.send("\nabcdefgh");
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 3; }));
    EXPECT_EQ(recorder->reads[0].data, QByteArray("hello\r\n"));
    EXPECT_EQ(recorder->reads[0].tag, 1);
    EXPECT_EQ(recorder->reads[1].data, QByteArray("abcde"));
    EXPECT_EQ(recorder->reads[2].data, QByteArray("fgh"));
}

// A read queued takes what the pre-buffer holds and leaves the descriptor to its readiness: bytes that came
// while nothing read (the source then rests), bytes still to come and the end of the stream all reach it.
TEST_F(EventSocketTest, ReadsQueuedLater_GetBytesThatWaitedAndBytesToCome)
{
    recorder->acceptedQueue = recorder->queue; // notices are told on the socket's own queue
    RawClient client(port);
    std::shared_ptr<EventSocket> socket = acceptOne(client);
    // Both lines arrive before any read is queued, so the first two reads are served from bytes
    // that were already waiting.
    client.send("first\r\nsecond\r\n");
    QThread::msleep(100);
    socket->readDataToData(EventSocket::CRLFData(), kGenerousTimeout, 1, 100);
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 1; }));
    socket->readDataToData(EventSocket::CRLFData(), kGenerousTimeout, 2, 100);
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 2; }));
    // No bytes are left after the two lines, so this 4-byte read must wait for new data; the next
    // check, 100 ms later, shows it has not completed early.
    socket->readDataToLength(4, kGenerousTimeout, 3);
    QThread::msleep(100);
    EXPECT_EQ(recorder->reads.size(), 2u);
    client.send("abcd");
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 3; }));
    EXPECT_EQ(recorder->reads[0].data, QByteArray("first\r\n"));
    EXPECT_EQ(recorder->reads[1].data, QByteArray("second\r\n"));
    EXPECT_EQ(recorder->reads[2].data, QByteArray("abcd"));
    EXPECT_EQ(recorder->reads[2].tag, 3);
    // A 4-byte read is pending when the client shuts its writing side without sending anything:
    // the socket disconnects with ClosedError and the read delivers nothing.
    socket->readDataToLength(4, kGenerousTimeout, 4);
    client.shutdownWrite();
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::ClosedError);
    EXPECT_EQ(recorder->reads.size(), 3u);
}

// Each read's time-out counts from when that read began to wait: the timer armed for an earlier read,
// which ended in time, neither cuts the next one short nor lets it wait longer.
TEST_F(EventSocketTest, ReadTimeOut_CountsFromWhenThatReadBeganToWait)
{
    // Timeline: the first read starts at about 0 ms with 1 s allowed and completes at about 600
    // ms; the second starts then. Timed from the first read's start, the second would end near
    // 1000 ms, only about 400 ms after it began; timed from its own start, it ends near 1600 ms.
    recorder->acceptedQueue = recorder->queue;
    RawClient client(port);
    std::shared_ptr<EventSocket> socket = acceptOne(client);
    QElapsedTimer clock;
    clock.start();
    socket->readDataToLength(1, 1.0, 1);
    QThread::msleep(600);
    client.send("a");
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 1; }));
    const qint64 secondBegan = clock.elapsed();
    socket->readDataToLength(1, 1.0, 2);
    // The first read's deadline (1 s after the start) passes while the second waits.
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_GE(clock.elapsed() - secondBegan, 1000) << "the second read timed out at the first one's deadline";
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::ReadTimeoutError);
}

// The CRLF read may take at most 10 bytes; 20 bytes without a terminator exceed that, so the
// socket closes with ReadMaxedOutError, delivers nothing and the client sees the close.
TEST_F(EventSocketTest, TerminatorBeyondMaxLength_ClosesWithMaxedOut)
{
    recorder->onAccept = [](EventSocket &socket) { socket.readDataToData(EventSocket::CRLFData(), -1, 1, 10); };
    RawClient client(port);
    acceptOne(client);
    client.send("0123456789abcdefghij");
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_EQ(recorder->disconnectError.domain(), EventSocket::kErrorDomain);
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::ReadMaxedOutError);
    EXPECT_TRUE(recorder->reads.empty());
    EXPECT_TRUE(client.peerClosed());
}

TEST_F(EventSocketTest, ReadTimeout_ClosesUnlessExtended)
{
    int questions = 0;
    // Grants 0.2 s on the first question and nothing on the second, so the 0.2 s read gets exactly
    // one extension before it fails.
    recorder->readExtension = [&](long, double) { return questions++ == 0 ? 0.2 : 0; };
    recorder->onAccept = [](EventSocket &socket) { socket.readDataToLength(4, 0.2, 7); };
    RawClient client(port);
    acceptOne(client);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    // One extension of 0.2 s: asked at 0.2 s (elapsed 0.2), then at 0.4 s (elapsed 0.4, the extension included).
    EXPECT_GE(timer.elapsed(), 350);
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::ReadTimeoutError);
    ASSERT_EQ(recorder->timeoutQuestions.size(), 2u);
    EXPECT_DOUBLE_EQ(recorder->timeoutQuestions[0], 0.2);
    EXPECT_DOUBLE_EQ(recorder->timeoutQuestions[1], 0.4);
}

// The 10-byte read has only 3 bytes when leaving the block ends the client; those partial bytes
// are never delivered, and the close is reported as ClosedError.
TEST_F(EventSocketTest, PeerClosesDuringRead_DisconnectsWithClosedAndNoRead)
{
    recorder->onAccept = [](EventSocket &socket) { socket.readDataToLength(10, -1, 1); };
    {
        RawClient client(port);
        acceptOne(client);
        client.send("abc");
    }
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::ClosedError);
    EXPECT_TRUE(recorder->reads.empty());
}

TEST_F(EventSocketTest, HalfDuplex_PeerShutdownKeepsWritingSide)
{
    listener->setAutoDisconnectOnClosedReadStream(false);
    // The accepted socket copies nothing from the listener: set the option on it when it arrives.
    recorder->onAccept = [](EventSocket &socket) {
        socket.setAutoDisconnectOnClosedReadStream(false);
        socket.readData(-1, 1);
    };
    RawClient client(port);
    auto socket = acceptOne(client);
    client.send("last words");
    client.shutdownWrite();
    ASSERT_TRUE(recorder->wait([&] { return recorder->halfDuplexClosed; }));
    EXPECT_EQ(recorder->reads.at(0).data, QByteArray("last words"));
    // With auto-disconnect off, the socket can still write after its reading side has ended.
    socket->writeData("still here", -1, 2);
    // Receives until at least the 10 bytes of "still here" have arrived, or the generous time-out
    // passes.
    EXPECT_EQ(client.receive(int(kGenerousTimeout * 1000), [](const QByteArray &d) { return d.size() >= 10; }),
              QByteArray("still here"));
    EXPECT_FALSE(recorder->disconnected);
}

// The wake-up for bytes that a read queued meanwhile has already taken finds nothing to read: the socket
// must keep watching, or the half-close that follows goes unseen.
TEST_F(EventSocketTest, HalfDuplex_WakeUpForBytesAlreadyTakenStillSeesTheHalfClose)
{
    // A queue of the test's own, so the test can block it while the socket works.
    recorder->acceptedQueue = DispatchQueue::createSerial("test.accepted");
    RawClient client(port);
    auto socket = acceptOne(client);
    socket->setAutoDisconnectOnClosedReadStream(false);
    // Waits for the work already on the queue, such as the option change just made, to finish
    // before the queue is held up.
    recorder->acceptedQueue->sync([] {});
    // Held up here, the socket's queue gets the read first and the wake-up for the bytes after it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocks the socket's queue until release is set, so the read queued next and the readiness
    // for "x" both line up behind it.
    recorder->acceptedQueue->async([released] { released.wait(); });
    socket->readData(-1, 1);
    client.send("x");
    QThread::msleep(100); // time for the wake-up to queue; when it comes later the order is the common one
    release.set_value();
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 1; }));
    client.shutdownWrite();
    EXPECT_TRUE(recorder->wait([&] { return recorder->halfDuplexClosed; }));
    EXPECT_FALSE(recorder->disconnected);
}

// 16 MiB is more than the kernel's socket buffers hold, so the write cannot finish in a single
// pass.
TEST_F(EventSocketTest, DisconnectAfterWriting_SendsEverythingThenClosesWithoutError)
{
    RawClient client(port);
    auto socket = acceptOne(client);
    const QByteArray big(16 * 1024 * 1024, 'x');
    socket->writeData("head;", 5, 1);
    socket->writeData(big, -1, 2);
    // Everything queued so far is sent before closing; the write queued after this request is left
    // out.
    socket->disconnectAfterWriting();
    socket->writeData("dropped", -1, 3); // after the request: never sent
    QByteArray received;
    // Read slowly at first so the kernel's buffer fills and the write goes out over several passes.
    QThread::msleep(200);
    received = client.receive(RawClient::kGenerousMs);
    EXPECT_TRUE(client.peerClosed());
    // 5 + 16,777,216 bytes: the head and the large buffer, with no "dropped".
    EXPECT_EQ(received.size(), 5 + big.size());
    EXPECT_TRUE(received.startsWith("head;"));
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_TRUE(recorder->disconnectError.isNull());
    // Only tags 1 and 2 report completion; the dropped write never does.
    EXPECT_EQ(recorder->writes, (std::vector<long>{1, 2}));
    EXPECT_GT(recorder->partialWrites, 0u);
}

// Dropping the recorder's reference and then the local one at the end of the block destroys the
// connected socket, which reports its disconnect with a null socket and closes the connection to
// the client.
TEST_F(EventSocketTest, DestroyingConnectedSocket_ReportsDisconnectWithoutSocket)
{
    RawClient client(port);
    {
        std::shared_ptr<EventSocket> socket = acceptOne(client);
        recorder->accepted.reset();
    }
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_FALSE(recorder->disconnectedWithSocket);
    EXPECT_TRUE(client.peerClosed());
}

// A socket that neither listens nor connects ignores reads, writes and disconnect: after 50 ms
// nothing is recorded, not even a disconnect.
TEST_F(EventSocketTest, RequestsBeforeStart_AreDropped)
{
    auto idle = EventSocket::create(recorder, recorder->queue);
    idle->readDataToLength(4, -1, 1);
    idle->writeData("x", -1, 1);
    idle->disconnect();
    QThread::msleep(50);
    EXPECT_TRUE(recorder->reads.empty());
    EXPECT_FALSE(recorder->disconnected);
}

// With port 0, the IPv4 and IPv6 listeners must end up on one port, so that a single number
// reaches both.
TEST(EventSocketListening, PortZero_BothFamiliesShareThePort)
{
    auto recorder = std::make_shared<Recorder>();
    auto socket = EventSocket::create(recorder, recorder->queue);
    Error error;
    ASSERT_TRUE(socket->acceptOnPort(0, &error)) << error.toString().toStdString();
    if (socket->isIPv6()) {
        EXPECT_EQ(socket->localPort4(), socket->localPort6());
    }
    EXPECT_NE(socket->localPort(), 0);
    // Accepting again while accepting is a configuration error, and the first listener stays.
    const quint16 port = socket->localPort();
    EXPECT_FALSE(socket->acceptOnPort(0, &error));
    EXPECT_EQ(error.code(), EventSocket::BadConfigError);
    EXPECT_EQ(socket->localPort(), port);
    socket->disconnect();
}

// A socket without a delegate cannot listen, and a name that is neither an interface nor an
// address is a parameter error with the fixed message checked below.
TEST(EventSocketListening, ConfigurationErrors)
{
    auto recorder = std::make_shared<Recorder>();
    Error error;
    auto noDelegate = EventSocket::create({}, recorder->queue);
    EXPECT_FALSE(noDelegate->acceptOnPort(0, &error));
    EXPECT_EQ(error.code(), EventSocket::BadConfigError);
    auto socket = EventSocket::create(recorder, recorder->queue);
    EXPECT_FALSE(socket->acceptOnInterface(QStringLiteral("no-such-interface0"), 0, &error));
    EXPECT_EQ(error.code(), EventSocket::BadParamError);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address."));
    // The port after the colon counts only when none is given.
    QByteArray address4, address6;
    // "localhost:8080" with no port argument takes 8080, and the IPv6 record for localhost is ::1.
    EventSocket::getInterfaceAddress(&address4, &address6, QStringLiteral("localhost:8080"), 0);
    EXPECT_EQ(EventSocket::portFromAddress(address4), 8080);
    EXPECT_EQ(EventSocket::hostFromAddress(address6), QStringLiteral("::1"));
    // A port argument of 9000 overrides the 8080 in the string.
    EventSocket::getInterfaceAddress(&address4, nullptr, QStringLiteral("localhost:8080"), 9000);
    EXPECT_EQ(EventSocket::portFromAddress(address4), 9000);
    // 70000 is outside the 16-bit port range, so the port in the string is ignored and the result
    // is port 0.
    EventSocket::getInterfaceAddress(&address4, nullptr, QStringLiteral("localhost:70000"), 0);
    EXPECT_EQ(EventSocket::portFromAddress(address4), 0);
}

TEST(EventSocketAddresses, MalformedRecordsGiveNothing)
{
    // 15 zero bytes are too short for any address record, so the host is null.
    EXPECT_TRUE(EventSocket::hostFromAddress(QByteArray(15, '\0')).isNull());
    // 16 bytes marked AF_INET6 are shorter than a sockaddr_in6 (28 bytes on Linux), so the host is
    // null as well.
    QByteArray shortV6(16, '\0');
    shortV6[0] = char(AF_INET6);
    EXPECT_TRUE(EventSocket::hostFromAddress(shortV6).isNull());
    // ZeroData is a single byte, unlike an empty buffer.
    EXPECT_EQ(EventSocket::ZeroData().size(), 1);
    auto idle = EventSocket::create();
    EXPECT_TRUE(idle->connectedHost().isNull());
    EXPECT_EQ(idle->connectedPort(), 0);
}

// The server side writes its greeting as soon as it accepts; the client queues its read right
// after connectToHost returns, before the connection is complete, and still gets the whole line.
TEST(EventSocketConnecting, ConnectToLocalhost_ServesReadsQueuedRightAway)
{
    auto serverSide = std::make_shared<Recorder>();
    serverSide->onAccept = [](EventSocket &socket) { socket.writeData("welcome\n", -1, 1); };
    auto listener = EventSocket::create(serverSide, serverSide->queue);
    ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("127.0.0.1"), 0));
    auto clientSide = std::make_shared<Recorder>();
    auto client = EventSocket::create(clientSide, clientSide->queue);
    Error error;
    ASSERT_TRUE(client->connectToHost(QStringLiteral("localhost"), listener->localPort(), kGenerousTimeout, {}, &error))
        << error.toString().toStdString();
    client->readDataToData(EventSocket::LFData(), kGenerousTimeout, 9);
    ASSERT_TRUE(clientSide->wait([&] { return !clientSide->reads.empty(); }));
    EXPECT_EQ(clientSide->reads[0].data, QByteArray("welcome\n"));
    // The host is reported as the numeric address that was reached, not the name "localhost" that
    // was asked for.
    EXPECT_EQ(clientSide->connectedHost, QStringLiteral("127.0.0.1"));
    client->disconnect();
    listener->disconnect();
}

TEST(EventSocketConnecting, RefusedPort_DisconnectsWithThePOSIXErrorAndNeverConnects)
{
    // A port that was just free: nothing listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 on loopback and reading the chosen port back gives a port that was free a
    // moment ago; closing the probe leaves nothing listening there.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ::close(probe);
    const quint16 closed = ntohs(address.sin_port);

    auto recorder = std::make_shared<Recorder>();
    auto client = EventSocket::create(recorder, recorder->queue);
    Error error;
    // connectToHost succeeds at once; the refusal only comes later, through the delegate.
    ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), closed, kGenerousTimeout, {}, &error))
        << error.toString().toStdString();
    // The refusal comes with the POSIX domain and errno ECONNREFUSED, and socketDidConnectToHost
    // is never called.
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_TRUE(recorder->connectedHost.isNull());
    EXPECT_EQ(recorder->disconnectError.domain(), EventSocket::kPOSIXErrorDomain);
    EXPECT_EQ(recorder->disconnectError.code(), ECONNREFUSED) << recorder->disconnectError.toString().toStdString();
}

TEST(EventSocketConnecting, PeerThatNeverAnswers_DisconnectsWithTheConnectTimeOut)
{
    // A listener whose queue is full and never accepted: Linux drops further handshakes, so a connect
    // to it waits without answer.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // A backlog of 0, with four non-blocking connects queued behind it and never accepted, leaves
    // no room, so a further handshake gets no answer.
    ASSERT_EQ(::listen(listening, 0), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr *>(&address), sizeof(address));
    }
    QThread::msleep(100);

    auto recorder = std::make_shared<Recorder>();
    auto client = EventSocket::create(recorder, recorder->queue);
    QElapsedTimer timer;
    timer.start();
    Error error;
    // A 0.5 s connect time-out: the socket gives up on its own and reports ConnectTimeoutError in
    // its own domain.
    ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), 0.5, {}, &error))
        << error.toString().toStdString();
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_TRUE(recorder->connectedHost.isNull());
    EXPECT_EQ(recorder->disconnectError.domain(), EventSocket::kErrorDomain);
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::ConnectTimeoutError)
        << recorder->disconnectError.toString().toStdString();
    // A loose upper bound: the failure must come from the 0.5 s limit and not from a much longer
    // wait by the system.
    EXPECT_LT(timer.elapsed(), 10000);
    for (int filler : fillers)
        ::close(filler);
    ::close(listening);
}

namespace {

// A throw-away identity for localhost, made by the openssl tool.
QByteArray makeIdentity(const QTemporaryDir &dir)
{
    // Runs the tool to make a self-signed P-256 key and certificate for CN localhost, with the key
    // unencrypted and valid for 2 days. It returns the key PEM followed by the certificate PEM in
    // one buffer, or an empty buffer if the tool fails.
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    const ProcessResult result = run(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                                      QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"), key,
                                      QStringLiteral("-out"), certificate});
    if (result.exitCode != 0)
        return {};
    QFile keyFile(key), certificateFile(certificate);
    keyFile.open(QIODevice::ReadOnly);
    certificateFile.open(QIODevice::ReadOnly);
    return keyFile.readAll() + certificateFile.readAll();
}

} // namespace

TEST_F(EventSocketTest, TLSServer_TalksToOpensslClient)
{
    QTemporaryDir dir;
    const QByteArray identity = makeIdentity(dir);
    ASSERT_FALSE(identity.isEmpty());
    recorder->onAccept = [&](EventSocket &socket) {
        socket.readDataToData(EventSocket::LFData(), kGenerousTimeout, 1); // plain, before TLS
        // TLS is started between the two reads, so the plain line queued before it is read first
        // and everything after is encrypted.
        socket.startTLS({{EventSocket::kTLSIsServer, true}, {EventSocket::kTLSCertificates, QVariantList{identity}}});
        socket.readDataToData(EventSocket::LFData(), kGenerousTimeout, 2); // encrypted
        socket.writeData("pong\n", kGenerousTimeout, 3);
    };
    // openssl s_client speaks TLS from its first byte, so the plain read is served by a raw client first,
    // then the same port takes s_client on a new connection without the plain step.
    RawClient plain(port);
    acceptOne(plain);
    plain.send("hello\n");
    ASSERT_TRUE(recorder->wait([&] { return !recorder->reads.empty(); }));
    EXPECT_EQ(recorder->reads[0].data, QByteArray("hello\n"));
    // The plain connection is closed and forgotten, so the next accept replaces it and TearDown
    // disconnects only the TLS socket.
    recorder->accepted->disconnect();
    recorder->accepted.reset();

    recorder->onAccept = [&](EventSocket &socket) {
        socket.startTLS({{EventSocket::kTLSIsServer, true}, {EventSocket::kTLSCertificates, QVariantList{identity}}});
        socket.readDataToData(EventSocket::LFData(), kGenerousTimeout, 2);
        socket.writeData("pong\n", kGenerousTimeout, 3);
        // The answer may go out before the question arrives: close once both are done.
        socket.disconnectAfterReadingAndWriting();
    };
    // s_client gets "ping\n" on its input and at most 20 s; its output should hold the server's
    // "pong".
    const ProcessResult result = run(QStringLiteral("openssl"),
                                     {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                      QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-quiet"),
                                      QStringLiteral("-verify_quiet")},
                                     "ping\n", 20000);
    EXPECT_TRUE(result.output.contains("pong")) << result.errors.toStdString();
    // reads[0] is the plain "hello\n" from the first connection and reads[1] is the line that
    // arrived over TLS.
    ASSERT_TRUE(recorder->wait([&] { return recorder->reads.size() == 2; }));
    EXPECT_EQ(recorder->reads[1].data, QByteArray("ping\n"));
    EXPECT_TRUE(recorder->secured);
}

TEST_F(EventSocketTest, TLSClientWithManualTrust_ReachesOurServer)
{
    QTemporaryDir dir;
    const QByteArray identity = makeIdentity(dir);
    ASSERT_FALSE(identity.isEmpty());
    recorder->onAccept = [&](EventSocket &socket) {
        socket.startTLS({{EventSocket::kTLSIsServer, true}, {EventSocket::kTLSCertificates, QVariantList{identity}}});
        socket.readDataToData(EventSocket::LFData(), kGenerousTimeout, 1);
        socket.writeData("secret answer\n", kGenerousTimeout, 2);
    };
    auto clientSide = std::make_shared<Recorder>();
    QList<QByteArray> seenChain;
    // Accepts any chain and keeps it; the chain holds one certificate because the identity is
    // self-signed.
    clientSide->trust = [&](const QList<QByteArray> &chain) {
        seenChain = chain;
        return true;
    };
    auto client = EventSocket::create(clientSide, clientSide->queue);
    ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), port, kGenerousTimeout));
    // The peer name matches the certificate's CN, and manual evaluation sends the chain to the
    // trust function instead of the system's trust store.
    client->startTLS({{EventSocket::kTLSManuallyEvaluateTrust, true}, {EventSocket::kTLSPeerName, QStringLiteral("localhost")}});
    client->writeData("question\n", kGenerousTimeout, 1);
    client->readDataToData(EventSocket::LFData(), kGenerousTimeout, 2);
    // Waits for either the answer or a disconnect, so that a failed handshake shows its error
    // instead of only a time-out.
    ASSERT_TRUE(clientSide->wait([&] { return !clientSide->reads.empty() || clientSide->disconnected; }))
        << clientSide->disconnectError.toString().toStdString();
    ASSERT_FALSE(clientSide->reads.empty()) << clientSide->disconnectError.toString().toStdString();
    EXPECT_EQ(clientSide->reads[0].data, QByteArray("secret answer\n"));
    EXPECT_EQ(seenChain.size(), 1);
    ASSERT_TRUE(recorder->wait([&] { return !recorder->reads.empty(); }));
    EXPECT_EQ(recorder->reads[0].data, QByteArray("question\n"));
    client->disconnect();
}

// An option this socket does not support makes TLS set-up fail once handshake bytes arrive, with
// OtherError and a message that names the option.
TEST_F(EventSocketTest, TLSRefusedSetting_ClosesWithItsName)
{
    recorder->onAccept = [](EventSocket &socket) {
        socket.startTLS({{EventSocket::kTLSIsServer, true}, {QStringLiteral("kCFStreamSSLAllowsAnyRoot"), true}});
    };
    RawClient client(port);
    acceptOne(client);
    client.send(QByteArray(5, '\x16')); // bytes of a handshake: the set-up runs and refuses the settings
    ASSERT_TRUE(recorder->wait([&] { return recorder->disconnected; }));
    EXPECT_EQ(recorder->disconnectError.code(), EventSocket::OtherError);
    EXPECT_EQ(recorder->disconnectError.localizedDescription(), QStringLiteral("Security option unavailable - kCFStreamSSLAllowsAnyRoot"));
}

TEST(EventSocketListening, IPv6Unavailable_ServesIPv4AndWarns)
{
    // Another socket holds the IPv6 side of a port (IPv6 only): the listener still serves IPv4 on it.
    const int holder = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Setting IPV6_V6ONLY and binding the wildcard address takes only the IPv6 side of the port,
    // leaving IPv4 free on the same number.
    if (holder == -1)
        GTEST_SKIP() << "no IPv6 on this machine";
    const int on = 1;
    setsockopt(holder, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    if (::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(holder, 1) != 0) {
        ::close(holder);
        GTEST_SKIP() << "IPv6 cannot listen here";
    }
    socklen_t length = sizeof(address);
    getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin6_port);

    auto recorder = std::make_shared<Recorder>();
    auto socket = EventSocket::create(recorder, recorder->queue);
    Error error;
    // Listening on that port gets IPv4 only: the socket reports IPv4 and not IPv6, and a client
    // still connects.
    ASSERT_TRUE(socket->acceptOnPort(port, &error)) << error.toString().toStdString();
    EXPECT_TRUE(socket->isIPv4());
    EXPECT_FALSE(socket->isIPv6());
    RawClient client(port);
    EXPECT_TRUE(client.isConnected());
    socket->disconnect();
    ::close(holder);
}

namespace {

// Processor time of a process so far, user and system, in seconds.
double cpuSecondsOf(qint64 pid)
{
    // Reads the stat line of /proc for the pid; it returns 0 when the file cannot be read or has
    // too few fields.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which ends with the last ')': utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // fields[0] is the state (field 3 of the line), so utime and stime (fields 14 and 15) are at
    // indexes 11 and 12. Ticks are turned into seconds by the clock-tick rate: for example, 250
    // ticks at 100 per second give 2.5 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

// A connection waiting while the process has no descriptor left keeps the listener readable, and every
// try to accept it fails at once (1,100 idle connections did that at the usual limit): the listener
// pauses instead of spinning on it, and accepts it once a descriptor is free again. In a process of its
// own (Tests/Helpers/DescriptorLimitListener.cpp), since the limit holds for the whole process.
TEST(EventSocketListening, AtTheDescriptorLimit_AcceptingPausesInsteadOfSpinning_AndResumes)
{
    // The helper prints "PORT n", waits for a line on its input, then prints "ACCEPTED" once it
    // has taken the connection, and exits 0 on success.
    QProcess listener;
    listener.setProcessChannelMode(QProcess::SeparateChannels);
    listener.start(QCoreApplication::applicationDirPath() + QStringLiteral("/descriptor_limit_listener"), {});
    ASSERT_TRUE(listener.waitForStarted(30000)) << listener.errorString().toStdString();
    QByteArray output;
    quint16 port = 0;
    QElapsedTimer waiting;
    waiting.start();
    // Output can arrive in pieces, so it is collected until a whole "PORT n" line is found, the
    // helper stops, or 60 s pass.
    while (port == 0 && listener.state() == QProcess::Running && waiting.elapsed() < 60000) {
        listener.waitForReadyRead(1000);
        output += listener.readAllStandardOutput();
        const qsizetype at = output.indexOf("PORT ");
        const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
        // For "PORT 40123\n" at index 0, end is 10 and mid(5, 5) gives "40123".
        if (end > at)
            port = quint16(output.mid(at + 5, end - at - 5).toUInt());
    }
    ASSERT_NE(port, 0) << output.toStdString() << listener.readAllStandardError().toStdString();

    RawClient client(port);
    ASSERT_TRUE(client.isConnected()) << "the kernel queues the connection until it is accepted";
    // After a short settling pause, processor time is measured over 2 s; less than 0.2 s (10%)
    // means the listener waits instead of retrying accept in a loop.
    QThread::msleep(200);
    const double before = cpuSecondsOf(listener.processId());
    QThread::msleep(2000);
    const double spent = cpuSecondsOf(listener.processId()) - before;
    EXPECT_LT(spent, 0.2) << "seconds of processor time in 2 s: the listener spins on the waiting connection";

    // Tells the helper to free a descriptor, after which it should accept the waiting connection
    // and report it.
    listener.write("free\n");
    ASSERT_TRUE(listener.waitForFinished(60000));
    output += listener.readAllStandardOutput();
    EXPECT_EQ(listener.exitCode(), 0) << output.toStdString() << listener.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("\nACCEPTED\n")) << output.toStdString();
}
