// A timer source on a queue: once scheduled and resumed, it runs its handler on the queue at the start
// time and then every interval, until suspended or cancelled. Firings that fall due while the handler
// is still queued are merged into one. A timer starts suspended. Owned by its creator; any thread.
#pragma once

#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <memory>

class DispatchTimerState;

class DispatchTimer
{
public:
    explicit DispatchTimer(std::shared_ptr<DispatchQueue> queue, DispatchClock &clock = DispatchClock::system());
    // Cancels the timer: a handler already queued does not run.
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer &) = delete;
    DispatchTimer &operator=(const DispatchTimer &) = delete;

    void setHandler(DispatchQueue::Work handler);
    // Fires at `start` (clock time, nanoseconds), then every `interval` nanoseconds; an interval of 0
    // fires once. The leeway is accepted for callers' intent; firing is always at the deadline.
    void schedule(qint64 start, qint64 interval = 0, qint64 leeway = 0);
    // A suspended timer does not run its handler; a firing missed meanwhile runs once on resume.
    void suspend();
    void resume();
    void cancel();

    bool isSuspended() const;
    bool isCancelled() const;
    DispatchClock &clock() const;

private:
    std::shared_ptr<DispatchTimerState> m_state;
};

// Shared between a timer, its clock's list and the work queued for it.
class DispatchTimerState : public std::enable_shared_from_this<DispatchTimerState>
{
public:
    DispatchTimerState(std::shared_ptr<DispatchQueue> queue, DispatchClock &clock);
    // Called by the clock when the schedule `generation` reached `deadline`.
    void fired(quint64 generation, qint64 deadline);

private:
    friend class DispatchTimer;
    void deliverLocked();
    void runHandler();
    void armLocked(qint64 deadline);
    void disarmLocked();

    mutable std::mutex m_mutex;
    const std::shared_ptr<DispatchQueue> m_queue;
    DispatchClock &m_clock;
    DispatchQueue::Work m_handler;
    qint64 m_interval = 0;
    qint64 m_armedAt = -1; // the deadline armed on the clock, or -1
    quint64 m_generation = 0;
    bool m_suspended = true;
    bool m_cancelled = false;
    bool m_deliveryQueued = false;
    bool m_missed = false;
};
