#include "Platform/Dispatch/DispatchSocketSource.h"

#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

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

// Sources that become ready together, several on one queue and one on another, each run their own
// handler once per readiness, on their own queue, however the events are grouped for delivery; one
// cancelled meanwhile runs none.
TEST(DispatchSocketSources, ReadyTogether_EachRunsItsOwnHandlerOnItsQueue)
{
    constexpr int kSources = 6;
    std::shared_ptr<DispatchQueue> queues[2] = {DispatchQueue::createSerial("test.sources.a"),
                                                DispatchQueue::createSerial("test.sources.b")};
    int pairs[kSources][2];
    std::vector<std::unique_ptr<DispatchSocketSource>> sources;
    std::atomic<int> reads[kSources] = {};
    std::atomic<int> wrongQueue = 0;
    for (int i = 0; i < kSources; ++i) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pairs[i]), 0);
        const std::shared_ptr<DispatchQueue> &queue = queues[i == kSources - 1 ? 1 : 0];
        sources.push_back(std::make_unique<DispatchSocketSource>(pairs[i][0], queue));
        sources.back()->setReadHandler([&, i, queue = queue.get()] {
            if (!queue->isCurrent())
                ++wrongQueue;
            char buffer[16];
            while (::read(pairs[i][0], buffer, sizeof(buffer)) > 0)
                ++reads[i];
        });
        queue->sync([&] { sources.back()->resumeRead(); });
    }
    // The first source goes before anything is ready; the others get bytes at once.
    queues[0]->sync([&] { sources[0]->cancel(); });
    for (int i = 0; i < kSources; ++i)
        ASSERT_EQ(::write(pairs[i][1], "x", 1), 1);
    for (int i = 1; i < kSources; ++i)
        EXPECT_TRUE(waitUntil([&] { return reads[i].load() == 1; })) << "source " << i;
    // Once more, each wakes again for its own new bytes.
    for (int i = 1; i < kSources; ++i)
        ASSERT_EQ(::write(pairs[i][1], "y", 1), 1);
    for (int i = 1; i < kSources; ++i)
        EXPECT_TRUE(waitUntil([&] { return reads[i].load() == 2; })) << "source " << i;
    QThread::msleep(50);
    EXPECT_EQ(reads[0].load(), 0);
    EXPECT_EQ(wrongQueue.load(), 0);
    for (int i = 0; i < kSources; ++i) {
        const std::shared_ptr<DispatchQueue> &queue = queues[i == kSources - 1 ? 1 : 0];
        queue->sync([&] { sources[i]->cancel(); });
    }
    sources.clear();
    for (auto &pair : pairs) {
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// A queue that polls on a thread of its own: its sources' handlers run in the queue's turn, never beside
// other work of the queue, for as long as they are resumed, and a source made after the thread ended
// (no source left for a while) is watched by a new one.
TEST_F(DispatchSocketSourceTest, OwnPollingThread_RunsHandlersInTheQueuesTurn)
{
    DispatchSocketSource::pollOnOwnThread(*queue);
    std::atomic<int> inside = 0;
    std::atomic<int> overlaps = 0;
    std::atomic<int> reads = 0;
    const auto enter = [&] {
        if (++inside > 1)
            ++overlaps;
    };
    auto source = std::make_unique<DispatchSocketSource>(fds[0], queue);
    source->setReadHandler([&] {
        enter();
        if (!queue->isCurrent())
            ++overlaps;
        char buffer[16];
        while (::read(fds[0], buffer, 1) > 0)
            ++reads;
        QThread::usleep(200);
        --inside;
    });
    queue->sync([&] { source->resumeRead(); });
    for (int i = 0; i < 50; ++i) {
        queue->async([&] {
            enter();
            QThread::usleep(200);
            --inside;
        });
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        QThread::usleep(300);
    }
    EXPECT_TRUE(waitUntil([&] { return reads.load() == 50; }));
    EXPECT_EQ(overlaps.load(), 0);
    queue->sync([&] { source->cancel(); });
    source.reset();

    // Past the idle thread's end a new source is watched again.
    QThread::msleep(1500);
    DispatchSocketSource again(fds[0], queue);
    std::atomic<bool> woke = false;
    again.setReadHandler([&] {
        char buffer[4];
        while (::read(fds[0], buffer, sizeof(buffer)) > 0) { }
        woke = true;
    });
    queue->sync([&] { again.resumeRead(); });
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    EXPECT_TRUE(waitUntil([&] { return woke.load(); }));
    queue->sync([&] { again.cancel(); });
}
