// A counting limit: wait() takes one of a fixed number of slots, blocking while none is free, and
// signal() gives one back. Safe to use from any thread.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>

class DispatchSemaphore
{
public:
    explicit DispatchSemaphore(qint64 count);
    DispatchSemaphore(const DispatchSemaphore &) = delete;
    DispatchSemaphore &operator=(const DispatchSemaphore &) = delete;

    void wait();
    // As wait(), giving up after the timeout; true when a slot was taken.
    bool waitFor(std::chrono::nanoseconds timeout);
    void signal();
    qint64 available() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_count;
};
