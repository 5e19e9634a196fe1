// While one lives on a context's thread, that context's saves run their store write (the transaction from
// its BEGIN to its COMMIT, with the disk's flushes) through `run`, which may run it on another thread and
// returns once it ran: OffMainThread::run keeps the window redrawing through a long import's saves.
// Everything else of a save (willSave, validation, what follows the commit) stays on the context's thread.
// Meanwhile that thread must neither change the context or its objects nor read the IDs of the objects
// being inserted; whatever needs the store waits for the write. Scopes nest; the innermost one of a
// context holds.
#pragma once

#include <functional>

class ManagedObjectContext;

class SaveWriteScope
{
public:
    using Runner = std::function<void(const std::function<void()> &)>;

    SaveWriteScope(const ManagedObjectContext &context, Runner run);
    ~SaveWriteScope();
    SaveWriteScope(const SaveWriteScope &) = delete;
    SaveWriteScope &operator=(const SaveWriteScope &) = delete;

    // Runs `write` of `context` through the innermost scope of the context on this thread, or in place.
    static void write(const ManagedObjectContext &context, const std::function<void()> &write);

private:
    const ManagedObjectContext &m_context;
    Runner m_run;
    SaveWriteScope *m_outer;
};
