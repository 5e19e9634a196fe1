/*
 * A timer's state is shared with its clock and with queued deliveries. Each schedule or cancel
 * bumps a generation, so fired ignores firings of an older arming. A firing re-arms the next
 * period and queues at most one runHandler. While suspended, it records a missed firing instead,
 * and resume delivers that once.
 */
#include "Platform/Dispatch/DispatchTimer.h"

DispatchTimerState::DispatchTimerState(std::shared_ptr<DispatchQueue> queue, DispatchClock &clock)
    : m_queue(std::move(queue))
    , m_clock(clock)
{ }

void DispatchTimerState::armLocked(qint64 deadline)
{
    m_armedAt = deadline;
    m_clock.arm(shared_from_this(), m_generation, deadline);
}

void DispatchTimerState::disarmLocked()
{
    if (m_armedAt < 0)
        return;
    m_clock.disarm(this, m_armedAt);
    m_armedAt = -1;
}

void DispatchTimerState::fired(quint64 generation, qint64 deadline)
{
    std::lock_guard lock(m_mutex);
    if (generation != m_generation || m_cancelled)
        return;
    // The clock took it off its list as it fired it.
    m_armedAt = -1;
    if (m_interval > 0) {
        // Periods that passed while the timer was late are skipped, not fired one after another: a start in
        // the past or a stalled timer thread would otherwise spin through every missed period.
        qint64 next = deadline + m_interval;
        const qint64 now = m_clock.now();
        if (next <= now)
            next += ((now - next) / m_interval + 1) * m_interval;
        armLocked(next);
    }
    if (m_suspended) {
        m_missed = true;
        return;
    }
    deliverLocked();
}

void DispatchTimerState::deliverLocked()
{
    // A delivery already queued will cover this firing too, so firings that fall due meanwhile
    // merge into one handler run.
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    m_queue->async([self = shared_from_this()] { self->runHandler(); });
}

void DispatchTimerState::runHandler()
{
    DispatchQueue::Work handler;
    {
        std::lock_guard lock(m_mutex);
        // Cleared first, so a firing that arrives while the handler runs queues a fresh delivery.
        m_deliveryQueued = false;
        if (m_cancelled)
            return;
        if (m_suspended) {
            m_missed = true;
            return;
        }
        // Copied under the lock and called outside it, so the handler may call setHandler,
        // schedule or cancel on its own timer without deadlocking on the non-recursive mutex.
        handler = m_handler;
    }
    if (handler)
        handler();
}

DispatchTimer::DispatchTimer(std::shared_ptr<DispatchQueue> queue, DispatchClock &clock)
    : m_state(std::make_shared<DispatchTimerState>(std::move(queue), clock))
{ }

DispatchTimer::~DispatchTimer()
{
    cancel();
}

void DispatchTimer::setHandler(DispatchQueue::Work handler)
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_handler = std::move(handler);
}

void DispatchTimer::schedule(qint64 start, qint64 interval, qint64 leeway)
{
    Q_UNUSED(leeway);
    std::lock_guard lock(m_state->m_mutex);
    if (m_state->m_cancelled)
        return;
    m_state->disarmLocked();
    // The new generation makes any firing of the previous schedule return early in fired.
    ++m_state->m_generation;
    m_state->m_interval = interval;
    m_state->m_missed = false;
    m_state->armLocked(start);
}

void DispatchTimer::suspend()
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_suspended = true;
}

void DispatchTimer::resume()
{
    std::lock_guard lock(m_state->m_mutex);
    if (!m_state->m_suspended || m_state->m_cancelled)
        return;
    m_state->m_suspended = false;
    if (m_state->m_missed) {
        m_state->m_missed = false;
        m_state->deliverLocked();
    }
}

void DispatchTimer::cancel()
{
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_cancelled = true;
    m_state->disarmLocked();
    ++m_state->m_generation;
    // Dropping the handler releases what it captured even while queued deliveries still hold the
    // state.
    m_state->m_handler = nullptr;
}

bool DispatchTimer::isSuspended() const
{
    std::lock_guard lock(m_state->m_mutex);
    return m_state->m_suspended;
}

bool DispatchTimer::isCancelled() const
{
    std::lock_guard lock(m_state->m_mutex);
    return m_state->m_cancelled;
}

DispatchClock &DispatchTimer::clock() const
{
    return m_state->m_clock;
}
