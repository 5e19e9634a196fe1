/*
 * Runs work three ways: main-queue work through Qt's queued event delivery, global work on the
 * shared thread pool, and serial work through a per-queue item list that one pool task drains at a
 * time. m_busy marks that a drain or a synchronous caller owns a serial queue; a synchronous
 * caller that finds it taken queues a Turn, waits until the drain hands over, and gives the queue
 * back with release(). A thread-local stack records the queues each thread runs.
 */
#include "Platform/Dispatch/DispatchQueue.h"

#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchThreadPool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <exception>

const QByteArray DispatchQueue::kMainLabel = QByteArrayLiteral("ambrel.main-thread");
const QByteArray DispatchQueue::kGlobalLabel = QByteArrayLiteral("ambrel.root.default-priority");

namespace {
// Synchronous calls nested deeper than this are a runaway recursion.
constexpr int kMaxNesting = 64;
// The queues the calling thread runs work of, outermost first (nested synchronous calls stack up). Plain
// arrays, not a vector: work still runs on the main thread after its thread-local objects are destroyed
// (the exit-time log flush).
thread_local DispatchQueue *t_running[kMaxNesting];
thread_local int t_depth = 0;

DispatchQueue **runningBegin()
{
    return t_running;
}

DispatchQueue **runningEnd()
{
    return t_running + t_depth;
}
} // namespace

class DispatchQueue::RunningScope
{
public:
    explicit RunningScope(DispatchQueue *queue)
    {
        AMBREL_ASSERT(t_depth < kMaxNesting, "synchronous dispatch calls nested too deeply");
        // Pushed for each running item and popped by the destructor, so nested sync calls stack up
        // and an exception still restores the depth.
        t_running[t_depth++] = queue;
    }
    ~RunningScope() { --t_depth; }
    RunningScope(const RunningScope &) = delete;
    RunningScope &operator=(const RunningScope &) = delete;
};

struct DispatchQueue::Turn
{
    std::mutex mutex;
    std::condition_variable granted;
    bool isGranted = false;
};

DispatchQueue::DispatchQueue(Kind kind, QByteArray label)
    : m_kind(kind)
    , m_label(std::move(label))
{ }

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(const QByteArray &label)
{
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Serial, label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    // Never destroyed: work may be queued on it while static objects go away.
    static auto *queue = new std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Main, kMainLabel));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global()
{
    static auto *queue = new std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Concurrent, kGlobalLabel));
    return *queue;
}

bool DispatchQueue::onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void DispatchQueue::async(Work work)
{
    // Each posted task holds a shared reference, so the queue outlives its queued work; the
    // private constructor means every queue is made through a shared_ptr, as shared_from_this
    // requires.
    std::shared_ptr<DispatchQueue> self = shared_from_this();
    switch (m_kind) {
    case Kind::Main: {
        QCoreApplication *app = QCoreApplication::instance();
        AMBREL_ASSERT(app, "the main queue needs a QCoreApplication");
        QMetaObject::invokeMethod(
            app,
            [self, work = std::move(work)] {
                RunningScope scope(self.get());
                work();
            },
            Qt::QueuedConnection);
        return;
    }
    case Kind::Concurrent:
        DispatchThreadPool::shared().submit([self, work = std::move(work)] {
            RunningScope scope(self.get());
            work();
        });
        return;
    case Kind::Serial:
        break;
    }
    std::unique_lock lock(m_mutex);
    m_items.push_back(Item { std::move(work), nullptr });
    // Only the call that finds the queue idle starts a drain; later items join the list the
    // running drain will reach, keeping their order.
    if (m_busy)
        return;
    m_busy = true;
    lock.unlock();
    DispatchThreadPool::shared().submit([self] { self->drain(); });
}

void DispatchQueue::drain()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        if (m_items.empty()) {
            m_busy = false;
            return;
        }
        Item item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        // A Turn sits in the list where its sync call arrived, so it waits behind earlier items;
        // the drain ends here with m_busy still true, and the caller's release() carries on.
        if (item.turn) {
            // The queue now belongs to the synchronous caller, which releases it when done.
            std::lock_guard turnLock(item.turn->mutex);
            item.turn->isGranted = true;
            item.turn->granted.notify_one();
            return;
        }
        RunningScope scope(this);
        item.work();
        // What the work captured goes while the queue still counts as current: a destructor that asks
        // whether it runs on its queue (and would otherwise wait for it) must be told yes.
        item.work = nullptr;
    }
}

void DispatchQueue::release()
{
    std::unique_lock lock(m_mutex);
    // Nothing waiting: the queue goes idle. Otherwise a fresh drain takes the remaining items,
    // m_busy staying true so that no async call starts a second drain.
    if (m_items.empty()) {
        m_busy = false;
        return;
    }
    lock.unlock();
    DispatchThreadPool::shared().submit([self = shared_from_this()] { self->drain(); });
}

void DispatchQueue::sync(const Work &work)
{
    // Only a queue that runs one item at a time can wait on itself; the concurrent queue cannot.
    AMBREL_ASSERT(m_kind == Kind::Concurrent || !isCurrent(),
                  "synchronous work on a queue from that queue waits on itself");
    switch (m_kind) {
    case Kind::Main: {
        // An exception from the work is carried back across threads and rethrown on the caller's
        // thread once the blocking call returns.
        std::exception_ptr failure;
        QCoreApplication *app = QCoreApplication::instance();
        AMBREL_ASSERT(app, "the main queue needs a QCoreApplication");
        QMetaObject::invokeMethod(
            app,
            [this, &work, &failure] {
                RunningScope scope(this);
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    case Kind::Concurrent: {
        // The global queue excludes nothing, so its work simply runs here, marked as that queue's.
        RunningScope scope(this);
        work();
        return;
    }
    case Kind::Serial:
        break;
    }
    std::unique_lock lock(m_mutex);
    if (!m_busy) {
        m_busy = true;
        lock.unlock();
    } else {
        // The Turn lives on this stack frame; the drain sets isGranted under its mutex and never
        // touches it again, so it may go away once this call returns.
        Turn turn;
        m_items.push_back(Item { {}, &turn });
        lock.unlock();
        std::unique_lock turnLock(turn.mutex);
        turn.granted.wait(turnLock, [&turn] { return turn.isGranted; });
    }
    // Release runs even when the work throws, handing the queue on so that it never stays owned.
    struct Release
    {
        DispatchQueue *queue;
        ~Release() { queue->release(); }
    } release { this };
    RunningScope scope(this);
    work();
}

bool DispatchQueue::isCurrent() const
{
    if (m_kind == Kind::Main && onMainThread())
        return true;
    return std::find(runningBegin(), runningEnd(), this) != runningEnd();
}

DispatchQueue *DispatchQueue::current()
{
    // The innermost running queue wins; with nothing running, the main thread still reports the
    // main queue.
    if (t_depth > 0)
        return t_running[t_depth - 1];
    return onMainThread() ? main().get() : nullptr;
}

QByteArray DispatchQueue::currentLabel()
{
    const DispatchQueue *queue = current();
    return queue ? queue->label() : QByteArray();
}

void DispatchQueue::setSpecific(const void *key, void *value)
{
    std::lock_guard lock(m_mutex);
    // A null value removes the key, so a stored null and no entry read the same.
    if (value)
        m_specifics[key] = value;
    else
        m_specifics.erase(key);
}

void *DispatchQueue::specific(const void *key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_specifics.find(key);
    return found == m_specifics.end() ? nullptr : found->second;
}

void *DispatchQueue::currentSpecific(const void *key)
{
    // Searches innermost outward: a queue without the key defers to the queue that called into it
    // synchronously, and the main queue is the last resort on the main thread.
    for (int i = t_depth - 1; i >= 0; --i) {
        if (void *value = t_running[i]->specific(key))
            return value;
    }
    return onMainThread() ? main()->specific(key) : nullptr;
}
