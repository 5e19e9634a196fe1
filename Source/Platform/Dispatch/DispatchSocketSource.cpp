#include "Platform/Dispatch/DispatchSocketSource.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class DispatchSocketPoller;

// The shared part of a source: its poller finds it by id (never by pointer, so an event for a source
// that went away meanwhile is simply dropped) and runs its handlers on the source's queue.
// Registrations are one-shot: after an event the descriptor is re-armed only once the handlers ran, so a
// serial queue never sees two deliveries of one source at once.

class DispatchSocketSourceState : public std::enable_shared_from_this<DispatchSocketSourceState>
{
public:
    DispatchSocketSourceState(int fd, std::shared_ptr<DispatchQueue> queue)
        : m_fd(fd)
        , m_queue(std::move(queue))
    { }

    // Marks an event as being delivered: false when the source was cancelled (nothing to run).
    bool beginDelivery();
    void rearmLocked();
    void runHandlers(quint32 events);

    const int m_fd;
    const std::shared_ptr<DispatchQueue> m_queue;
    DispatchSocketPoller *m_poller = nullptr;          // the thread that watches the descriptor
    std::shared_ptr<DispatchSocketPoller> m_ownPoller; // that thread, when it is its queue's own
    quint64 m_id = 0;
    mutable std::mutex m_mutex;
    DispatchQueue::Work m_readHandler;
    DispatchQueue::Work m_writeHandler;
    DispatchQueue::Work m_cancelHandler;
    bool m_readResumed = false;
    bool m_writeResumed = false;
    bool m_cancelled = false;
    bool m_registered = false;
    bool m_delivering = false; // an event's handlers are queued and the descriptor is not armed
};

// Watches descriptors with epoll on a thread of its own. The process-wide one hands the handlers of the
// sources that became ready over to their queues (one block per queue and wake-up); a queue's own one
// runs them itself, taking its queue's turn, so that a request costs no wake-up of another thread.
class DispatchSocketPoller
{
public:
    static DispatchSocketPoller &shared()
    {
        // Never destroyed: sources may be cancelled from static destructors.
        static DispatchSocketPoller *thread = new DispatchSocketPoller(false);
        thread->startOnce(nullptr);
        return *thread;
    }

    // The own poller of a queue that asked for one (DispatchSocketSource::pollOnOwnThread); null for
    // other queues. It lives while sources use it, and its thread ends a second after the last went.
    static std::shared_ptr<DispatchSocketPoller> forQueue(DispatchQueue &queue)
    {
        if (!queue.specific(&kOwnPollerKey))
            return nullptr;
        std::lock_guard lock(ownPollersMutex());
        std::weak_ptr<DispatchSocketPoller> &entry = ownPollers()[&queue];
        if (std::shared_ptr<DispatchSocketPoller> poller = entry.lock())
            return poller;
        auto poller = std::shared_ptr<DispatchSocketPoller>(new DispatchSocketPoller(true));
        entry = poller;
        poller->m_ownQueue = &queue;
        poller->startOnce(poller);
        return poller;
    }

    static char kOwnPollerKey; // its address marks a queue whose sources are watched by its own poller

    ~DispatchSocketPoller() { ::close(m_epoll); }

    int epollFd() const { return m_epoll; }

    quint64 add(const std::shared_ptr<DispatchSocketSourceState> &state)
    {
        std::lock_guard lock(m_mutex);
        const quint64 id = ++m_nextId;
        m_sources.emplace(id, state);
        return id;
    }

    void remove(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        m_sources.erase(id);
    }

private:
    struct Delivery
    {
        std::shared_ptr<DispatchSocketSourceState> state;
        quint32 events = 0;
    };

    static std::mutex &ownPollersMutex()
    {
        static auto *mutex = new std::mutex;
        return *mutex;
    }
    static std::unordered_map<const DispatchQueue *, std::weak_ptr<DispatchSocketPoller>> &ownPollers()
    {
        static auto *pollers = new std::unordered_map<const DispatchQueue *, std::weak_ptr<DispatchSocketPoller>>;
        return *pollers;
    }

    explicit DispatchSocketPoller(bool own)
        : m_epoll(epoll_create1(EPOLL_CLOEXEC))
        , m_own(own)
    { }

    // `self` keeps an own poller alive while its thread runs.
    void startOnce(std::shared_ptr<DispatchSocketPoller> self)
    {
        std::call_once(m_started, [&] {
            std::thread([this, self = std::move(self)] {
                pthread_setname_np(pthread_self(), m_own ? "dispatch-poller" : "dispatch-epoll");
                run(self);
            }).detach();
        });
    }

    // Whether an own poller is no longer used by any source (only its thread holds it): it then leaves
    // the table, so that a source made from now on gets a new one.
    bool unused(const std::shared_ptr<DispatchSocketPoller> &self)
    {
        std::lock_guard lock(ownPollersMutex());
        if (self.use_count() > 1)
            return false;
        const auto entry = ownPollers().find(m_ownQueue);
        if (entry != ownPollers().end() && entry->second.lock() == self)
            ownPollers().erase(entry);
        return true;
    }

    void run(const std::shared_ptr<DispatchSocketPoller> &self)
    {
        constexpr int kMaxEvents = 64;
        constexpr int kIdleCheckMs = 1000;
        epoll_event events[kMaxEvents];
        for (;;) {
            const int count = epoll_wait(m_epoll, events, kMaxEvents, m_own ? kIdleCheckMs : -1);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (count == 0) {
                if (m_own && unused(self))
                    return;
                continue;
            }
            std::vector<Delivery> deliveries;
            {
                std::lock_guard lock(m_mutex);
                for (int i = 0; i < count; ++i) {
                    auto it = m_sources.find(events[i].data.u64);
                    if (it == m_sources.end())
                        continue;
                    if (std::shared_ptr<DispatchSocketSourceState> state = it->second.lock())
                        deliveries.push_back({std::move(state), events[i].events});
                }
            }
            std::erase_if(deliveries, [](const Delivery &delivery) { return !delivery.state->beginDelivery(); });
            if (deliveries.empty())
                continue;
            if (m_own) {
                // Every source here runs on the one queue: its handlers run on this thread in the queue's turn.
                const std::shared_ptr<DispatchQueue> queue = deliveries.front().state->m_queue;
                queue->sync([&] {
                    for (const Delivery &delivery : deliveries)
                        delivery.state->runHandlers(delivery.events);
                });
                continue;
            }
            // The sources that became ready on one queue go there in one block: a block (and often a
            // thread's wake-up) per event was a hand-over per request.
            while (!deliveries.empty()) {
                const std::shared_ptr<DispatchQueue> queue = deliveries.front().state->m_queue;
                std::vector<Delivery> batch, others;
                for (Delivery &delivery : deliveries)
                    (delivery.state->m_queue == queue ? batch : others).push_back(std::move(delivery));
                deliveries.swap(others);
                queue->async([batch = std::move(batch)] {
                    for (const Delivery &delivery : batch)
                        delivery.state->runHandlers(delivery.events);
                });
            }
        }
    }

    const int m_epoll;
    const bool m_own;
    const DispatchQueue *m_ownQueue = nullptr;
    std::once_flag m_started;
    std::mutex m_mutex;
    quint64 m_nextId = 0;
    std::unordered_map<quint64, std::weak_ptr<DispatchSocketSourceState>> m_sources;
};

char DispatchSocketPoller::kOwnPollerKey = 0;

bool DispatchSocketSourceState::beginDelivery()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_delivering = true;
    return true;
}

void DispatchSocketSourceState::runHandlers(quint32 events)
{
    // Errors and hang-ups wake both sides: the read side then sees end of stream or the error in read(),
    // the write side the error in write().
    const bool failure = events & (EPOLLERR | EPOLLHUP);
    DispatchQueue::Work read, write;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        if (m_readResumed && (events & (EPOLLIN | EPOLLRDHUP) || failure))
            read = m_readHandler;
        if (m_writeResumed && (events & EPOLLOUT || failure))
            write = m_writeHandler;
    }
    if (read)
        read();
    if (write) {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || !m_writeResumed)
            write = nullptr;
    }
    if (write)
        write();
    std::lock_guard lock(m_mutex);
    m_delivering = false;
    rearmLocked();
}

void DispatchSocketSourceState::rearmLocked()
{
    if (m_cancelled || m_delivering)
        return;
    epoll_event event {};
    event.data.u64 = m_id;
    event.events = EPOLLONESHOT | (m_readResumed ? quint32(EPOLLIN | EPOLLRDHUP) : 0u) | (m_writeResumed ? quint32(EPOLLOUT) : 0u);
    const int epoll = m_poller->epollFd();
    // With both sides suspended the descriptor leaves the epoll set: errors and hang-ups are reported
    // whatever the mask, and would otherwise wake a source that waits for nothing, again and again.
    if (!(m_readResumed || m_writeResumed)) {
        if (m_registered)
            epoll_ctl(epoll, EPOLL_CTL_DEL, m_fd, nullptr);
        m_registered = false;
        return;
    }
    if (!m_registered) {
        if (epoll_ctl(epoll, EPOLL_CTL_ADD, m_fd, &event) == 0)
            m_registered = true;
        return;
    }
    epoll_ctl(epoll, EPOLL_CTL_MOD, m_fd, &event);
}

DispatchSocketSource::DispatchSocketSource(int fd, std::shared_ptr<DispatchQueue> queue)
    : m_state(std::make_shared<DispatchSocketSourceState>(fd, std::move(queue)))
{
    m_state->m_ownPoller = DispatchSocketPoller::forQueue(*m_state->m_queue);
    m_state->m_poller = m_state->m_ownPoller ? m_state->m_ownPoller.get() : &DispatchSocketPoller::shared();
    m_state->m_id = m_state->m_poller->add(m_state);
}

void DispatchSocketSource::pollOnOwnThread(DispatchQueue &queue)
{
    queue.setSpecific(&DispatchSocketPoller::kOwnPollerKey, &DispatchSocketPoller::kOwnPollerKey);
}

DispatchSocketSource::~DispatchSocketSource()
{
    cancel();
}

void DispatchSocketSource::setReadHandler(DispatchQueue::Work handler)
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_readHandler = std::move(handler);
}

void DispatchSocketSource::setWriteHandler(DispatchQueue::Work handler)
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_writeHandler = std::move(handler);
}

void DispatchSocketSource::setCancelHandler(DispatchQueue::Work handler)
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_cancelHandler = std::move(handler);
}

void DispatchSocketSource::resumeRead()
{
    std::lock_guard lock(m_state->m_mutex);
    if (m_state->m_readResumed)
        return;
    m_state->m_readResumed = true;
    m_state->rearmLocked();
}

void DispatchSocketSource::suspendRead()
{
    std::lock_guard lock(m_state->m_mutex);
    if (!m_state->m_readResumed)
        return;
    m_state->m_readResumed = false;
    m_state->rearmLocked();
}

void DispatchSocketSource::resumeWrite()
{
    std::lock_guard lock(m_state->m_mutex);
    if (m_state->m_writeResumed)
        return;
    m_state->m_writeResumed = true;
    m_state->rearmLocked();
}

void DispatchSocketSource::suspendWrite()
{
    std::lock_guard lock(m_state->m_mutex);
    if (!m_state->m_writeResumed)
        return;
    m_state->m_writeResumed = false;
    m_state->rearmLocked();
}

bool DispatchSocketSource::isReadSuspended() const
{
    std::lock_guard lock(m_state->m_mutex);
    return !m_state->m_readResumed;
}

bool DispatchSocketSource::isWriteSuspended() const
{
    std::lock_guard lock(m_state->m_mutex);
    return !m_state->m_writeResumed;
}

void DispatchSocketSource::cancel()
{
    DispatchQueue::Work cancelHandler;
    {
        std::lock_guard lock(m_state->m_mutex);
        if (m_state->m_cancelled)
            return;
        m_state->m_cancelled = true;
        if (m_state->m_registered)
            epoll_ctl(m_state->m_poller->epollFd(), EPOLL_CTL_DEL, m_state->m_fd, nullptr);
        cancelHandler = std::move(m_state->m_cancelHandler);
        m_state->m_readHandler = nullptr;
        m_state->m_writeHandler = nullptr;
    }
    m_state->m_poller->remove(m_state->m_id);
    if (cancelHandler)
        m_state->m_queue->async(std::move(cancelHandler));
}

bool DispatchSocketSource::isCancelled() const
{
    std::lock_guard lock(m_state->m_mutex);
    return m_state->m_cancelled;
}

int DispatchSocketSource::fd() const
{
    return m_state->m_fd;
}
