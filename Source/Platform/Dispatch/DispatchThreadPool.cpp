/*
 * Work waits in one FIFO queue under the mutex. submit starts a detached worker when queued items
 * outnumber idle workers and the cap allows; otherwise it wakes one idle worker. Each worker takes
 * items in order and exits after an idle timeout.
 */
#include "Platform/Dispatch/DispatchThreadPool.h"

#include <chrono>
#include <pthread.h>
#include <thread>

DispatchThreadPool &DispatchThreadPool::shared()
{
    // Deliberately never destroyed: workers and the exit-time log flush may still use it while static
    // objects are being destroyed.
    static DispatchThreadPool *pool = new DispatchThreadPool;
    return *pool;
}

void DispatchThreadPool::submit(std::function<void()> work)
{
    std::unique_lock lock(m_mutex);
    m_work.push_back(std::move(work));
    // Example: two items queued and one idle worker gives 2 > 1, so a thread starts (while fewer
    // than 64 run). It finds the item itself, so no notify is sent.
    if (int(m_work.size()) > m_idle && m_threads < kMaxThreads) {
        ++m_threads;
        std::thread([this] { runWorker(); }).detach();
        return;
    }
    lock.unlock();
    m_wake.notify_one();
}

int DispatchThreadPool::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

void DispatchThreadPool::runWorker()
{
    pthread_setname_np(pthread_self(), "dispatch-worker");
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_work.empty()) {
            ++m_idle;
            const bool woken
                = m_wake.wait_for(lock, std::chrono::seconds(kIdleExpirySeconds), [this] { return !m_work.empty(); });
            --m_idle;
            // Still no work after the timeout ends the thread; m_threads drops under the lock, so
            // submit counts it out before deciding to grow.
            if (!woken) {
                --m_threads;
                return;
            }
        }
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        work();
        work = nullptr; // captured state is released outside the lock
        lock.lock();
    }
}
