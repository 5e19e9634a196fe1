// A readiness source on one file descriptor: runs a read handler while the descriptor has bytes (or
// pending connections) and a write handler while it can take bytes, on a serial queue, for as long as
// each side is resumed. One epoll thread per process watches the sources, and a queue may ask for one of
// its own. Both sides start suspended.
// Owned by its creator; call it from its queue (handlers and suspend/resume never race there).
#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <memory>

class DispatchSocketSourceState;

class DispatchSocketSource
{
public:
    DispatchSocketSource(int fd, std::shared_ptr<DispatchQueue> queue);
    // Sources made on `queue` from now on are watched by a thread of the queue's own, which runs their
    // handlers itself in the queue's turn instead of waking a worker for them: for a serial queue that
    // serves many sockets (a server's connections). The thread ends once no source uses it.
    static void pollOnOwnThread(DispatchQueue &queue);
    // Cancels the source; the descriptor stays open (the cancel handler owns closing it).
    ~DispatchSocketSource();
    DispatchSocketSource(const DispatchSocketSource &) = delete;
    DispatchSocketSource &operator=(const DispatchSocketSource &) = delete;

    void setReadHandler(DispatchQueue::Work handler);
    void setWriteHandler(DispatchQueue::Work handler);
    // Runs on the queue once the source is cancelled and no handler will run any more.
    void setCancelHandler(DispatchQueue::Work handler);

    void resumeRead();
    void suspendRead();
    void resumeWrite();
    void suspendWrite();
    bool isReadSuspended() const;
    bool isWriteSuspended() const;

    // Stops watching at once; handlers already queued do not run; the cancel handler is queued.
    void cancel();
    bool isCancelled() const;

    int fd() const;

private:
    std::shared_ptr<DispatchSocketSourceState> m_state;
};
