// A clock that moves only when told to, so that timer-driven code can be tested without waiting: each
// advance fires the timers that fall due on the way, in order, on their queues. Thread-safe.
#pragma once

#include "Platform/Dispatch/DispatchClock.h"

#include <atomic>

class ManualDispatchClock : public DispatchClock
{
public:
    explicit ManualDispatchClock(QDateTime start = QDateTime(QDate(2026, 12, 7), QTime(12, 0), Qt::UTC));

    qint64 now() const override;
    QDateTime currentDateTime() const override;

    void advance(qint64 nanoseconds);
    void advanceSeconds(double seconds) { advance(fromSeconds(seconds)); }

private:
    const QDateTime m_start;
    std::atomic<qint64> m_now { 0 };
};
