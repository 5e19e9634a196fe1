/*
 * Counts a group's members in shared state, so copies captured by queued work act on the same
 * count, and wakes every waiter when the count falls to zero.
 */
#include "Platform/Dispatch/DispatchGroup.h"

#include "Platform/Core/Assert.h"

DispatchGroup::DispatchGroup()
    : m_state(std::make_shared<State>())
{ }

void DispatchGroup::enter()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->count;
}

void DispatchGroup::leave()
{
    std::lock_guard lock(m_state->mutex);
    AMBREL_ASSERT(m_state->count > 0, "a dispatch group left more often than entered");
    if (--m_state->count == 0)
        m_state->empty.notify_all();
}

void DispatchGroup::async(DispatchQueue &queue, DispatchQueue::Work work)
{
    enter();
    // The captured copy keeps the state alive until the work has run; Leave's destructor leaves
    // even when the work throws, so the count cannot stay high.
    queue.async([group = *this, work = std::move(work)]() mutable {
        struct Leave
        {
            DispatchGroup &group;
            ~Leave() { group.leave(); }
        } leave { group };
        work();
    });
}

void DispatchGroup::wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->empty.wait(lock, [this] { return m_state->count == 0; });
}

bool DispatchGroup::waitFor(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->empty.wait_for(lock, timeout, [this] { return m_state->count == 0; });
}
