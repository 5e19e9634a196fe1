/*
 * Free slots live in a mutex-guarded count; waiters sleep on the condition variable until it is
 * positive, and signal raises it and wakes one waiter.
 */
#include "Platform/Dispatch/DispatchSemaphore.h"

DispatchSemaphore::DispatchSemaphore(qint64 count)
    : m_count(count)
{ }

void DispatchSemaphore::wait()
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

bool DispatchSemaphore::waitFor(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_freed.wait_for(lock, timeout, [this] { return m_count > 0; }))
        return false;
    --m_count;
    return true;
}

void DispatchSemaphore::signal()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    // Notifying after the lock is released lets the woken waiter take the mutex at once.
    m_freed.notify_one();
}

qint64 DispatchSemaphore::available() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}
