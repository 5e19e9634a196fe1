// A group of work items that one can wait for as a whole: each item enters before it is queued and
// leaves when it has run. Copies share one group; safe to use from any thread.
#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class DispatchGroup
{
public:
    DispatchGroup();

    void enter();
    void leave();
    // Queues the work on the queue as a member of the group.
    void async(DispatchQueue &queue, DispatchQueue::Work work);
    // Blocks until every member has left.
    void wait();
    // As wait(), giving up after the timeout; true when the group emptied.
    bool waitFor(std::chrono::nanoseconds timeout);

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable empty;
        qint64 count = 0;
    };
    std::shared_ptr<State> m_state;
};
