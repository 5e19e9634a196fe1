#include "Platform/Dispatch/DispatchSocketSource.h"

#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(2);
    }
    return true;
}

class DispatchSocketSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0); }
    void TearDown() override
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial("test.sources");
};

} // namespace

TEST_F(DispatchSocketSourceTest, ReadHandlerRunsWhileResumedAndDataWaits)
{
    std::atomic<int> reads = 0;
    DispatchSocketSource source(fds[0], queue);
    source.setReadHandler([&] {
        char buffer[16];
        if (::read(fds[0], buffer, sizeof(buffer)) > 0)
            ++reads;
    });
    ASSERT_EQ(::write(fds[1], "a", 1), 1);
    QThread::msleep(50);
    EXPECT_EQ(reads.load(), 0); // sources start suspended
    queue->sync([&] { source.resumeRead(); });
    EXPECT_TRUE(waitUntil([&] { return reads.load() == 1; }));
    queue->sync([&] { source.suspendRead(); });
    ASSERT_EQ(::write(fds[1], "b", 1), 1);
    QThread::msleep(50);
    EXPECT_EQ(reads.load(), 1);
    queue->sync([&] { source.resumeRead(); });
    EXPECT_TRUE(waitUntil([&] { return reads.load() == 2; }));
}

TEST_F(DispatchSocketSourceTest, WriteSideAndCancel)
{
    std::atomic<int> writable = 0;
    std::atomic<bool> cancelled = false;
    auto source = std::make_unique<DispatchSocketSource>(fds[0], queue);
    source->setWriteHandler([&] {
        ++writable;
        source->suspendWrite();
    });
    source->setCancelHandler([&] { cancelled = true; });
    queue->sync([&] { source->resumeWrite(); });
    EXPECT_TRUE(waitUntil([&] { return writable.load() == 1; }));
    queue->sync([&] {
        source->resumeWrite();
        source->cancel();
    });
    EXPECT_TRUE(waitUntil([&] { return cancelled.load(); }));
    EXPECT_TRUE(source->isCancelled());
    QThread::msleep(50);
    EXPECT_EQ(writable.load(), 1);
}

TEST_F(DispatchSocketSourceTest, PeerHangUpWakesTheReadSide)
{
    std::atomic<bool> sawEnd = false;
    DispatchSocketSource source(fds[0], queue);
    source.setReadHandler([&] {
        char buffer[4];
        if (::read(fds[0], buffer, sizeof(buffer)) == 0) {
            sawEnd = true;
            source.suspendRead();
        }
    });
    queue->sync([&] { source.resumeRead(); });
    ::shutdown(fds[1], SHUT_WR);
    EXPECT_TRUE(waitUntil([&] { return sawEnd.load(); }));
}
