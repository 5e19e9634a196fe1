/*
 * advance walks due deadlines in order up to the target and sets the time to each one before
 * firing it. Code fired at a deadline therefore sees now() equal to that deadline. The lock covers
 * only the deadline lookup.
 */
#include "Platform/Dispatch/ManualDispatchClock.h"

ManualDispatchClock::ManualDispatchClock(QDateTime start)
    : m_start(std::move(start))
{ }

qint64 ManualDispatchClock::now() const
{
    return m_now;
}

QDateTime ManualDispatchClock::currentDateTime() const
{
    const qint64 now = m_now;
    return m_start.addMSecs(now / 1'000'000);
}

void ManualDispatchClock::advance(qint64 nanoseconds)
{
    const qint64 target = m_now + nanoseconds;
    for (;;) {
        qint64 deadline;
        {
            std::lock_guard lock(m_mutex);
            deadline = nextDeadline();
        }
        if (deadline < 0 || deadline > target)
            break;
        // A deadline already in the past fires without moving time backwards.
        if (deadline > m_now)
            m_now = deadline;
        fireDue(deadline);
    }
    m_now = target;
}
