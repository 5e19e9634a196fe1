// Helpers of the HTTP tests: a blocking loopback client for raw bytes, waiting with the main thread's
// event loop running (the API's handlers run there), and external peers (curl, openssl, python3).
#pragma once

#include "QtPrinters.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>

namespace HTTPTest {

// Polls `condition` (with the event loop running) until it holds or `timeoutMs` passed.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs `work` on another thread while the main thread's event loop keeps running.
template<class Work> auto offMain(Work work) -> decltype(work())
{
    using Result = decltype(work());
    std::atomic<bool> done = false;
    Result result {};
    std::thread thread([&] {
        result = work();
        done = true;
    });
    waitFor([&] { return done.load(); }, 120000);
    thread.join();
    return result;
}

// A blocking TCP client on 127.0.0.1.
class RawClient
{
public:
    // How long an answer that is expected may take: generous, since the calls return as soon as it is
    // there and a loaded CI machine running the sanitizers can take seconds.
    static constexpr int kGenerousMs = 30000;

    // From `source` (a loopback address in host order, such as 0x7f000002) when given.
    explicit RawClient(quint16 port, quint32 source = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (source != 0) {
            sockaddr_in from {};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(source);
            ::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof(from));
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawClient()
    {
        if (m_fd != -1)
            ::close(m_fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool isConnected() const { return m_connected; }
    int fd() const { return m_fd; }

    bool send(const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    // Reads until the peer closes, `until` holds for what arrived, or `timeoutMs` passed.
    QByteArray receive(int timeoutMs = 5000, const std::function<bool(const QByteArray &)> &until = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (until && until(m_buffer))
                break;
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            m_buffer.append(chunk, n);
        }
        return take();
    }

    // One whole response: the head, then a body of its Content-Length (or chunked to its last chunk).
    QByteArray receiveResponse(int timeoutMs = kGenerousMs)
    {
        return receive(timeoutMs, [](const QByteArray &data) { return completeResponseLength(data) > 0; });
    }

    // Whether the peer closed the connection (waits up to `timeoutMs` for it).
    bool peerClosed(int timeoutMs = kGenerousMs)
    {
        if (m_closed)
            return true;
        receive(timeoutMs);
        return m_closed;
    }

    // The length of the first complete response in `data`, or 0.
    static qsizetype completeResponseLength(const QByteArray &data)
    {
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return 0;
        const QByteArray head = data.left(headEnd).toLower();
        const qsizetype bodyStart = headEnd + 4;
        if (head.contains("transfer-encoding: chunked")) {
            const qsizetype end = data.indexOf("\r\n0\r\n\r\n", bodyStart - 2);
            const qsizetype empty = data.indexOf("0\r\n\r\n", bodyStart);
            if (empty == bodyStart)
                return bodyStart + 5;
            return end < 0 ? 0 : end + 7;
        }
        const qsizetype field = head.indexOf("content-length: ");
        if (field < 0)
            return bodyStart;
        const qsizetype lineEnd = head.indexOf("\r\n", field);
        const qsizetype length = head.mid(field + 16, (lineEnd < 0 ? head.size() : lineEnd) - field - 16).toLongLong();
        const bool headOnly = head.startsWith("http/1.1 1") || head.contains(" 204 ") || head.contains(" 304 ");
        if (headOnly)
            return bodyStart;
        return data.size() >= bodyStart + length ? bodyStart + length : 0;
    }

private:
    QByteArray take()
    {
        QByteArray result = m_buffer;
        m_buffer.clear();
        return result;
    }

    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    QByteArray m_buffer;
};

inline int statusOf(const QByteArray &response)
{
    if (!response.startsWith("HTTP/"))
        return 0;
    return response.mid(9, 3).toInt();
}

inline QByteArray headerOf(const QByteArray &response, const QByteArray &name)
{
    const QByteArray head = response.left(response.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

inline QByteArray bodyOf(const QByteArray &response)
{
    const qsizetype headEnd = response.indexOf("\r\n\r\n");
    return headEnd < 0 ? QByteArray() : response.mid(headEnd + 4);
}

struct ProcessResult
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a program to its end (blocking this thread).
inline ProcessResult run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                         int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

} // namespace HTTPTest
