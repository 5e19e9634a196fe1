/*
 * Checks the dispatch primitives. Serial queues run work in submission order, one closure at a
 * time. sync runs on the caller's thread after earlier work, labels and specifics follow nested
 * sync calls, and a sync that would wait on a queue already in the current chain throws
 * AssertionFailure. Further tests cover the main queue with the Qt event loop, groups and
 * semaphores for waiting, the global queue's concurrency, and the thread pool's growth when work
 * blocks.
 */
#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/DispatchThreadPool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(DispatchQueue, SerialQueue_RunsWorkInOrderOneAtATime)
{
    auto queue = DispatchQueue::createSerial("test.order");
    std::vector<int> seen;
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            // running counts the closures inside at once; a value above 1 means two closures
            // overlapped, which a serial queue must never allow.
            if (++running > 1)
                overlapped = true;
            seen.push_back(i);
            --running;
        });
    }
    // Because the queue is serial, this empty sync acts as a barrier: when it returns all 200
    // closures have run, so seen can be read without a lock.
    queue->sync([] {});
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_FALSE(overlapped);
}

TEST(DispatchQueue, Sync_WaitsForEarlierWorkAndRunsOnCallerThread)
{
    auto queue = DispatchQueue::createSerial("test.sync");
    std::atomic<bool> release { false };
    std::atomic<int> done { 0 };
    // This closure spins until the releaser thread sets the flag about 5 ms later, so the sync
    // below must block at least that long before its own closure runs.
    queue->async([&] {
        while (!release)
            std::this_thread::yield();
        done = 1;
    });
    std::thread releaser([&] {
        std::this_thread::sleep_for(5ms);
        release = true;
    });
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    queue->sync([&] {
        EXPECT_EQ(done, 1);
        ranOn = std::this_thread::get_id();
    });
    releaser.join();
    EXPECT_EQ(ranOn, caller);
}

TEST(DispatchQueue, Identity_LabelAndSpecificsFollowNestedWork)
{
    // The keys are their addresses, so these two statics give distinct keys even though both hold
    // 0.
    static const int outerKey = 0;
    static const int innerKey = 0;
    int outerValue = 1;
    int innerValue = 2;
    auto outer = DispatchQueue::createSerial("test.outer");
    auto inner = DispatchQueue::createSerial("test.inner");
    outer->setSpecific(&outerKey, &outerValue);
    inner->setSpecific(&innerKey, &innerValue);

    EXPECT_EQ(DispatchQueue::currentSpecific(&outerKey), nullptr);
    EXPECT_FALSE(outer->isCurrent());
    outer->sync([&] {
        EXPECT_TRUE(outer->isCurrent());
        EXPECT_FALSE(inner->isCurrent());
        EXPECT_EQ(DispatchQueue::currentLabel(), QByteArray("test.outer"));
        // Inside a nested sync both queues count as current and both specifics resolve, while the
        // label is that of the innermost queue.
        inner->sync([&] {
            EXPECT_EQ(DispatchQueue::currentLabel(), QByteArray("test.inner"));
            EXPECT_TRUE(outer->isCurrent());
            EXPECT_EQ(DispatchQueue::currentSpecific(&innerKey), &innerValue);
            EXPECT_EQ(DispatchQueue::currentSpecific(&outerKey), &outerValue);
        });
    });
    std::atomic<void *> seenFromAsync { nullptr };
    inner->async([&] { seenFromAsync = DispatchQueue::currentSpecific(&innerKey); });
    // The empty sync waits for the async closure, which must also see the inner queue's specific.
    inner->sync([] {});
    EXPECT_EQ(seenFromAsync.load(), &innerValue);
}

TEST(DispatchQueue, SyncOnItsOwnQueue_IsAnAssertionNotADeadlock)
{
    auto queue = DispatchQueue::createSerial("test.self");
    auto other = DispatchQueue::createSerial("test.other");
    // The self-wait is caught both directly and through a chain that passes another queue; a
    // serial queue waiting on itself would otherwise never return.
    EXPECT_THROW(queue->sync([&] { queue->sync([] {}); }), AssertionFailure);
    EXPECT_THROW(queue->sync([&] { other->sync([&] { queue->sync([] {}); }); }), AssertionFailure);
    // The queue is released after the failure and keeps working.
    int ran = 0;
    queue->sync([&] { ran = 1; });
    EXPECT_EQ(ran, 1);
}

TEST(DispatchQueue, MainQueue_RunsOnTheEventLoopAndIsCurrentOnMainThread)
{
    auto main = DispatchQueue::main();
    // The test body runs on the main thread, so the main queue is current here and sync on it is
    // refused like any other self-wait.
    EXPECT_TRUE(main->isCurrent());
    EXPECT_EQ(DispatchQueue::currentLabel(), DispatchQueue::kMainLabel);
    EXPECT_THROW(main->sync([] {}), AssertionFailure);

    QEventLoop loop;
    std::atomic<bool> ranOnMainThread { false };
    auto background = DispatchQueue::createSerial("test.toMain");
    background->async([&] {
        EXPECT_FALSE(DispatchQueue::main()->isCurrent());
        DispatchQueue::main()->async([&] {
            ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            loop.quit();
        });
    });
    // Work sent to the main queue runs only while the event loop spins; the closure quits the loop
    // after recording which thread it ran on.
    loop.exec();
    EXPECT_TRUE(ranOnMainThread);
}

TEST(DispatchQueue, MainQueueSync_FromBackgroundWaitsForTheEventLoop)
{
    std::atomic<int> value { 0 };
    QEventLoop loop;
    auto background = DispatchQueue::createSerial("test.syncMain");
    background->async([&] {
        // This sync blocks the background queue until loop.exec below starts handling events on
        // the main thread.
        DispatchQueue::main()->sync([&] { value = 7; });
        EXPECT_EQ(value, 7);
        DispatchQueue::main()->async([&] { loop.quit(); });
    });
    loop.exec();
    EXPECT_EQ(value, 7);
}

TEST(DispatchGroup, Wait_ReturnsAfterEveryMemberOnSeveralQueues)
{
    DispatchGroup group;
    std::atomic<int> done { 0 };
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    for (int i = 0; i < 4; ++i)
        queues.push_back(DispatchQueue::createSerial("test.group"));
    // 4 queues × 25 rounds give 100 closures, all tracked by the one group.
    for (int round = 0; round < 25; ++round) {
        for (auto &queue : queues)
            group.async(*queue, [&] { ++done; });
    }
    group.wait();
    EXPECT_EQ(done, 100);
    // With every member finished, a zero-timeout wait succeeds at once; the unbalanced enter then
    // keeps the group busy until leave.
    EXPECT_TRUE(group.waitFor(0ns));
    group.enter();
    EXPECT_FALSE(group.waitFor(1ms));
    group.leave();
}

TEST(DispatchSemaphore, Wait_BlocksWhenNoSlotIsFreeUntilSignalled)
{
    // Starting at 2, the two waits take both slots, so waitFor times out and the waiter thread
    // blocks until signal.
    DispatchSemaphore semaphore(2);
    semaphore.wait();
    semaphore.wait();
    EXPECT_EQ(semaphore.available(), 0);
    EXPECT_FALSE(semaphore.waitFor(1ms));
    std::atomic<bool> taken { false };
    std::thread waiter([&] {
        semaphore.wait();
        taken = true;
    });
    EXPECT_FALSE(taken);
    semaphore.signal();
    waiter.join();
    EXPECT_TRUE(taken);
    // The signalled slot went to the waiter, so none are left.
    EXPECT_EQ(semaphore.available(), 0);
}

TEST(DispatchQueue, GlobalQueue_RunsWorkConcurrently)
{
    auto global = DispatchQueue::global();
    DispatchSemaphore bothStarted(0);
    DispatchGroup group;
    std::atomic<int> started { 0 };
    for (int i = 0; i < 2; ++i) {
        // With a count of 0, neither closure passes wait until both have started: the second to
        // start signals once, and each one that passes signals again for the other. If only one
        // closure ran at a time, the first would wait forever and waitFor would return false after
        // 5 s.
        group.async(*global, [&] {
            if (++started == 2)
                bothStarted.signal();
            // Each waits for the other: only concurrent work gets past this.
            bothStarted.wait();
            bothStarted.signal();
        });
    }
    EXPECT_TRUE(group.waitFor(5s));
}

TEST(DispatchQueue, GlobalQueueSync_FromGlobalWorkRunsInsteadOfAsserting)
{
    // The concurrent queue never waits on itself, so nesting synchronous work on it is fine.
    DispatchGroup group;
    std::atomic<int> nested { 0 };
    group.async(*DispatchQueue::global(), [&] {
        DispatchQueue::global()->sync([&] {
            EXPECT_TRUE(DispatchQueue::global()->isCurrent());
            nested = 1;
        });
    });
    EXPECT_TRUE(group.waitFor(5s));
    EXPECT_EQ(nested, 1);
}

TEST(DispatchThreadPool, BlockedWork_DoesNotStarveTheWorkThatUnblocksIt)
{
    // More blocked queues than processors: the pool must start a thread for the queue that frees them.
    constexpr int kBlocked = 24;
    DispatchSemaphore latch(0);
    DispatchGroup group;
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    for (int i = 0; i < kBlocked; ++i) {
        queues.push_back(DispatchQueue::createSerial("test.blocked"));
        // Each of the 24 queues parks a closure on the latch, and that closure stays blocked until
        // the releaser runs.
        group.async(*queues.back(), [&] { latch.wait(); });
    }
    auto releaser = DispatchQueue::createSerial("test.releaser");
    releaser->async([&] {
        for (int i = 0; i < kBlocked; ++i)
            latch.signal();
    });
    EXPECT_TRUE(group.waitFor(10s));
    // The pool grows enough to run the releaser but never beyond kMaxThreads.
    EXPECT_LE(DispatchThreadPool::shared().threadCount(), DispatchThreadPool::kMaxThreads);
}

TEST(DispatchQueue, CapturedStateGoesWhileItsQueueIsCurrent)
{
    // A destructor that checks where it runs (and would wait for its queue otherwise) sees its queue.
    auto queue = DispatchQueue::createSerial("test.captured");
    struct Probe
    {
        std::shared_ptr<DispatchQueue> queue;
        std::atomic<int> *onQueue;
        ~Probe() { *onQueue = queue->isCurrent() ? 1 : 0; }
    };
    // -1 shows the destructor never ran; 1 or 0 records whether the queue was current when it did.
    std::atomic<int> onQueue = -1;
    auto probe = std::make_shared<Probe>(Probe{queue, &onQueue});
    std::atomic<bool> go = false;
    // Blocking the queue keeps the next closure waiting while the test drops its own reference to
    // the probe.
    queue->async([&go] {
        while (!go)
            std::this_thread::sleep_for(1ms);
    });
    queue->async([probe] { });
    probe.reset(); // the queued work holds the last reference
    go = true;
    // After this barrier the probe's closure has run and been destroyed, so the destructor has
    // already set onQueue.
    queue->sync([] { });
    EXPECT_EQ(onQueue.load(), 1);
}
