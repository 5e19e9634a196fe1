#include "Platform/Dispatch/DispatchSocketSource.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// The shared part of a source: the epoll thread finds it by id (never by pointer, so an event for a
// source that went away meanwhile is simply dropped) and queues its handlers on the source's queue.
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

namespace {

class EpollThread
{
public:
    static EpollThread &shared()
    {
        // Never destroyed: sources may be cancelled from static destructors.
        static EpollThread *thread = new EpollThread;
        return *thread;
    }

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

    EpollThread()
        : m_epoll(epoll_create1(EPOLL_CLOEXEC))
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        constexpr int kMaxEvents = 64;
        epoll_event events[kMaxEvents];
        for (;;) {
            const int count = epoll_wait(m_epoll, events, kMaxEvents, -1);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The sources that became ready on one queue go there in one block: a block (and often a
            // thread's wake-up) per event was a hand-over per request.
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
    std::mutex m_mutex;
    quint64 m_nextId = 0;
    std::unordered_map<quint64, std::weak_ptr<DispatchSocketSourceState>> m_sources;
};

} // namespace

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
    const int epoll = EpollThread::shared().epollFd();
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
    m_state->m_id = EpollThread::shared().add(m_state);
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
            epoll_ctl(EpollThread::shared().epollFd(), EPOLL_CTL_DEL, m_state->m_fd, nullptr);
        cancelHandler = std::move(m_state->m_cancelHandler);
        m_state->m_readHandler = nullptr;
        m_state->m_writeHandler = nullptr;
    }
    EpollThread::shared().remove(m_state->m_id);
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
