// The time base of dispatch timers: a monotonic nanosecond count that timers are scheduled against, the
// wall-clock time that goes with it, and the list of armed timers that it fires when they fall due.
// The system clock runs on real time; ManualDispatchClock lets tests move time by hand. Thread-safe.
#pragma once

#include <QDateTime>

#include <map>
#include <memory>
#include <mutex>

class DispatchTimerState;

class DispatchClock
{
public:
    static constexpr qint64 kNanosecondsPerSecond = 1'000'000'000;
    static qint64 fromSeconds(double seconds) { return qint64(seconds * double(kNanosecondsPerSecond)); }

    // The real clock, process-wide.
    static DispatchClock &system();

    virtual ~DispatchClock();
    // Monotonic time in nanoseconds.
    virtual qint64 now() const = 0;
    // The wall-clock time of now().
    virtual QDateTime currentDateTime() const = 0;

    // Timers call this: fire the timer's schedule `generation` at `deadline` (clock time). A timer that
    // has gone away meanwhile is skipped.
    void arm(const std::shared_ptr<DispatchTimerState> &timer, quint64 generation, qint64 deadline);
    // Timers call this when a schedule armed at `deadline` no longer stands (cancelled or replaced): it
    // leaves the list now rather than at its deadline, so that a time-out set and cancelled for every
    // request of a busy server does not pile up.
    void disarm(const DispatchTimerState *timer, qint64 deadline);
    // How many schedules are armed.
    qsizetype armedCount() const;

protected:
    DispatchClock() = default;
    // Fires, outside the lock, every timer whose deadline is at or before `time`, earliest first.
    void fireDue(qint64 time);
    // The earliest armed deadline, or -1 when none is armed.
    qint64 nextDeadline() const;
    // A timer was armed with the earliest deadline of all; the system clock wakes its thread.
    virtual void didArm() { }

    mutable std::mutex m_mutex;

private:
    struct Armed
    {
        std::weak_ptr<DispatchTimerState> timer;
        quint64 generation;
        const DispatchTimerState *owner; // to find it again, without taking a reference
    };
    std::multimap<qint64, Armed> m_armed;
};
