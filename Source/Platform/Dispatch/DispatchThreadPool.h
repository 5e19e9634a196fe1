// The one pool of worker threads that every dispatch queue runs its work on. It grows while work waits
// and no thread is idle (so a worker blocked in a synchronous call does not starve the others) and lets
// idle threads go after a while. Process-wide, never torn down; safe to use from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class DispatchThreadPool
{
public:
    // Enough for every queue of the process to block in a synchronous call at once.
    static constexpr int kMaxThreads = 64;
    // An idle worker ends after this many seconds.
    static constexpr int kIdleExpirySeconds = 10;

    static DispatchThreadPool &shared();

    void submit(std::function<void()> work);
    int threadCount() const;

    DispatchThreadPool(const DispatchThreadPool &) = delete;
    DispatchThreadPool &operator=(const DispatchThreadPool &) = delete;

private:
    DispatchThreadPool() = default;
    void runWorker();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    int m_threads = 0;
    int m_idle = 0;
};
