// While one lives on a context's thread, that context's saves run their store write (the transaction from
// its BEGIN to its COMMIT, with the disk's flushes) through `run`, which may run it on another thread and
// returns once it ran: OffMainThread::run keeps the window redrawing through a long import's saves. The
// objects the context's releaseUnusedObjects lets go are destroyed through `run` too, beside the next
// write (or when the scope ends), which spares them a hand-off of their own.
// Everything else of a save (willSave, validation, what follows the commit) stays on the context's thread.
// Meanwhile that thread must not read the IDs of the objects being inserted; whatever needs the store, and
// whatever changes the context, waits for the write. Scopes nest; the innermost one of a context holds.
//
// A scope may also give the save's own work on the context's thread (willSave of tens of thousands of
// objects in an import's page, their didSave) a `turn`, which the save calls between objects: the caller
// lets the event loop turn there when it has held the thread long enough, as it does between the
// pages it makes, so that the window keeps redrawing through a page's save too. Work that changes the
// context and turns (a sync's apply) takes its turns from turnOf as well: a change made in one is then told
// from the work's own (ManagedObjectContext::runTurn).
//
// A scope that writes behind (setWritesBehind) lets a save of many objects return while its write still
// runs on a thread of its own: the save hands over the rows as values, and the context's thread goes on (an
// import reads its next page meanwhile). The next save, or settleWrites, waits for it, tells whether it was
// stored and only then emits the save's didSave (ManagedObjectContext::settleWrites); any other write
// through the scope waits for it first. The work held for the next write waits until the context told
// what became of the write (it may destroy objects didSave names), and then runs on the next write's
// thread after it. The context must not be saved through another scope meanwhile, and settles its write
// before the scope ends.
#pragma once

#include <QtGlobal>

#include <functional>
#include <thread>
#include <vector>

class ManagedObjectContext;

class SaveWriteScope
{
public:
    using Runner = std::function<void(const std::function<void()> &)>;

    SaveWriteScope(const ManagedObjectContext &context, Runner run, std::function<void()> turn = {});
    ~SaveWriteScope();
    SaveWriteScope(const SaveWriteScope &) = delete;
    SaveWriteScope &operator=(const SaveWriteScope &) = delete;

    // Runs `write` of `context` through the innermost scope of the context on this thread, or in place.
    static void write(const ManagedObjectContext &context, const std::function<void()> &write);
    // Runs `work` of `context` through the innermost scope of the context on this thread together with its
    // next write, on a thread beside it, or when that scope ends; in place without a scope. The work must
    // not need the context, anything the write reads, or anything the thread changes meanwhile.
    static void withNextWrite(const ManagedObjectContext &context, std::function<void()> work);
    // The turn of the innermost scope of `context` on this thread, run through the context's runTurn; empty
    // without one.
    static std::function<void()> turnOf(const ManagedObjectContext &context);

    // Whether a save of `context` changing this many objects may leave its write running behind it.
    static bool writesBehind(const ManagedObjectContext &context, qsizetype objects);
    // Starts `write` of `context` on a thread of its own, with the work held for the next write after it,
    // and returns at once; in place without a scope that writes behind. The write may not touch the
    // context or its objects.
    static void startBehind(const ManagedObjectContext &context, std::function<void()> write);
    // Waits, as the scope's writes wait, for the write left running behind; at once without one.
    static void awaitBehind(const ManagedObjectContext &context);
    // The context told what became of its write behind (didSave names objects the work held destroys):
    // until then, other writes leave the work held for later.
    static void settled(const ManagedObjectContext &context);
    // Saves of at least `objects` changed objects are written behind from now on; 0 turns it off, after
    // waiting for the write still running. A smaller save is written before it returns, as always: its
    // write is short.
    void setWritesBehind(qsizetype objects);

private:
    // The innermost scope of `context` on this thread that runs its writes; null without one.
    static SaveWriteScope *writerOf(const ManagedObjectContext &context);
    void runHeldWith(const std::function<void()> &write);
    void await();

    const ManagedObjectContext &m_context;
    Runner m_run;
    std::function<void()> m_turn;
    std::vector<std::function<void()>> m_held;
    qsizetype m_writesBehindFrom = 0; // objects of a save written behind; 0: none
    std::thread m_behind; // the write left running
    bool m_unsettled = false; // a write behind whose end the context has not told yet
    SaveWriteScope *m_outer;
};
