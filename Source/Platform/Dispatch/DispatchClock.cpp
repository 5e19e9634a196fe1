/*
 * Implements the deadline-ordered list of armed timers that every clock shares, and the real
 * clock. arm() adds an entry and calls didArm() only when that entry becomes the earliest; the
 * system clock then runs one detached thread that sleeps until the earliest deadline and fires
 * whatever is due.
 */
#include "Platform/Dispatch/DispatchClock.h"

#include "Platform/Dispatch/DispatchTimer.h"

#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

class SystemDispatchClock : public DispatchClock
{
public:
    qint64 now() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }

protected:
    void didArm() override
    {
        // The thread starts on the first arm, not at construction; later arms only wake it.
        std::call_once(m_started, [this] { std::thread([this] { run(); }).detach(); });
        m_changed.notify_one();
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "dispatch-timers");
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                // The deadline is read and the wait begun under one lock, so an entry armed in
                // between is either seen here or wakes the wait; an early wake-up just loops.
                const qint64 deadline = nextDeadline();
                if (deadline < 0)
                    m_changed.wait(lock);
                else if (deadline > now())
                    m_changed.wait_for(lock, std::chrono::nanoseconds(deadline - now()));
            }
            fireDue(now());
        }
    }

    std::once_flag m_started;
    std::condition_variable m_changed;
};

} // namespace

DispatchClock &DispatchClock::system()
{
    // Never destroyed: its thread outlives static destruction.
    static DispatchClock *clock = new SystemDispatchClock;
    return *clock;
}

DispatchClock::~DispatchClock() = default;

void DispatchClock::arm(const std::shared_ptr<DispatchTimerState> &timer, quint64 generation, qint64 deadline)
{
    bool earliest = false;
    {
        std::lock_guard lock(m_mutex);
        // A deadline equal to the current earliest does not count: the thread already waits for
        // that time.
        earliest = m_armed.empty() || deadline < m_armed.begin()->first;
        m_armed.emplace(deadline, Armed { timer, generation, timer.get() });
    }
    // A later deadline than one already armed changes nothing for the thread that waits for them.
    if (earliest)
        didArm();
}

void DispatchClock::disarm(const DispatchTimerState *timer, qint64 deadline)
{
    std::lock_guard lock(m_mutex);
    const auto [first, last] = m_armed.equal_range(deadline);
    for (auto it = first; it != last; ++it) {
        // Several timers may share a deadline, so the owner pointer picks the right entry; an
        // entry already fired or never armed is simply not found.
        if (it->second.owner == timer) {
            m_armed.erase(it);
            return;
        }
    }
}

qsizetype DispatchClock::armedCount() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_armed.size());
}

qint64 DispatchClock::nextDeadline() const
{
    return m_armed.empty() ? -1 : m_armed.begin()->first;
}

void DispatchClock::fireDue(qint64 time)
{
    for (;;) {
        std::shared_ptr<DispatchTimerState> timer;
        quint64 generation = 0;
        qint64 deadline = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_armed.empty() || m_armed.begin()->first > time)
                return;
            deadline = m_armed.begin()->first;
            // The entry is erased before firing and fired() is called unlocked, so it may arm or
            // disarm again; a timer that has gone away locks to null and is skipped.
            timer = m_armed.begin()->second.timer.lock();
            generation = m_armed.begin()->second.generation;
            m_armed.erase(m_armed.begin());
        }
        if (timer)
            timer->fired(generation, deadline);
    }
}
