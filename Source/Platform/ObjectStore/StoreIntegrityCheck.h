// SQLite's quick_check of a store file, at once or on a thread of its own, and the full integrity check
// on a thread of its own. The object store (SqliteStore) opens a store closed cleanly without the quick
// check; it runs once the window is idle, on a read-only connection of its own, and the store's first
// write waits for its verdict. The database document runs the full check once the window is idle too.
#pragma once

#include "Platform/ObjectStore/RangedTableCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class StoreIntegrityCheck
{
public:
    // The first finding of quick_check on `db`; empty when the file is sound. *failed when the check
    // itself could not run (the file busy, the check interrupted): then nothing is known.
    static QString findingOf(sqlite3 *db, bool *failed);

    // Quick: SQLite's quick_check of every page and b-tree. Full: integrity_check one table at a time
    // (with its indexes compared to it), each in a read transaction of its own; a writer that finds the
    // file held by it calls giveWayToWriter, and the rest of that table is then read in short ranges of
    // rows (RangedTableCheck), each range read again after a write that cuts it.
    enum class Depth { Quick, Full };
    using Completion = std::function<void()>;
    // Work that a sound verdict lets go on, done on the check's thread before the verdict is given (the
    // store's repair of its kept values: it must not write into a damaged file, and what waits for the
    // verdict waits for it too). `interruptible` names the connection it works on (null once done), which
    // cancel() interrupts, and answers false once the check was cancelled: the work then starts nothing.
    using WhenSound = std::function<void(const std::function<bool(sqlite3 *)> &interruptible)>;

    // Starts checking the file at `path` at once, on its own thread and connection; `done` (may be empty)
    // is called on that thread when the verdict is there. The thread keeps the priority of its maker: at
    // the lowest (SCHED_IDLE) a busy machine starved it for minutes while it held the file's read lock,
    // and every commit waited for it (interrupted, it still needs a core to let the file go).
    explicit StoreIntegrityCheck(const QString &path, Depth depth = Depth::Quick, Completion done = {},
                                 WhenSound whenSound = {});
    // Interrupts a check still running and waits for its thread.
    ~StoreIntegrityCheck();
    StoreIntegrityCheck(const StoreIntegrityCheck &) = delete;
    StoreIntegrityCheck &operator=(const StoreIntegrityCheck &) = delete;

    struct Verdict
    {
        bool known = false; // false: the check could not run, so it must run again
        QString finding;    // empty: sound
        // Full: the file change counter of SQLite's header, the same when the check began and ended, so the
        // verdict is of that one state of the file; nothing when a write came between.
        std::optional<quint32> fileCounter;
    };
    // Waits for the check to end.
    Verdict verdict();
    // Whether the verdict is there, without waiting.
    bool isDone();
    // Stops a check still running (its verdict is then not known) and waits for it.
    Verdict cancel();
    // Calls `done` once the verdict is there: at once on this thread if it is, else on the check's thread.
    void whenDone(Completion done);

    // Interrupts the read of each full check of the file at `path`, so that a writer waiting for the file
    // gets it at once: one table of a large store reads for seconds. A read given up for writers in the
    // background many times is then read to its end, so that the check ends under them; the window's save
    // (a writer on the main thread) cuts every read at once but one it cut many times already, which is
    // a range of one row or the count of one index's entries.
    static void giveWayToWriter(const QString &path);
    // Called by a writer of the file at `path` before it takes the file: a writer in the background (an
    // import's pages, a sync's writes, the kept figures' repair) waits while a full check that writes in a
    // row kept from the file has its turn (until the statement it waited for ends, a few seconds at most).
    // With a rollback journal a writer's commit shuts readers out, so such writes would otherwise keep the
    // check out until it gave up, its verdict unknown. A writer on the main thread (the window's save)
    // never waits: the window would stop for as long; the check gives way to it (giveWayToWriter).
    static void waitForTurnOfCheck(const QString &path);
    // Whether a full check of the file at `path` has its turn now, so that background writers wait.
    static bool hasTurn(const QString &path);
    // How many saves of the window waited for a read of this check rather than cut it.
    int timesHeldAgainstTheWindow();

private:
    void run(const QString &path, Depth depth);
    QString fullFinding(sqlite3 *db, bool *failed);
    // The checks of a table that writers cut, read in short ranges of rows.
    QString rangedFinding(sqlite3 *db, const QString &table, bool *failed);
    // What a read that ended with SQLite's `code` tells: damage, or (*failed) nothing known.
    static QString findingOfFailure(sqlite3 *db, int code, bool *failed);
    // Runs `sql` once on `db` (RangedTableCheck::Reader).
    using Outcome = RangedTableCheck::Outcome;
    using Bind = RangedTableCheck::Bind;
    using Row = RangedTableCheck::Row;
    Outcome readOnce(sqlite3 *db, const QByteArray &sql, const Bind &bind, const Row &row, int *code);
    // readOnce until a writer leaves it whole, `again` (may be empty) called before each new try; SQLITE_OK
    // or the error code that ended it.
    int readGivingWay(sqlite3 *db, const QByteArray &sql, const Bind &bind, const Row &row,
                      const std::function<void()> &again);
    void clearStaleInterruption();
    // The full check's busy handler: waits for the writers' commits, taking the check's turn (see
    // waitForTurnOfCheck) when they keep it out, so that no further writer begins meanwhile.
    static int waitForWriter(void *check, int attempt);
    // Whether a check of the file at `path` has its turn; the running checks' mutex is held.
    static bool turnTakenFor(const QString &path);
    void endTurn();

    std::mutex m_mutex;
    std::condition_variable m_done;
    const QString m_path;
    sqlite3 *m_db = nullptr; // the check's connection while it runs, so it can be interrupted
    sqlite3_stmt *m_idle = nullptr; // "SELECT 1", stepped to clear an interruption that came between statements
    bool m_cancelled = false;
    bool m_gaveWay = false;     // interrupted for a writer, not cancelled
    int m_timesGivenWay = 0;    // for writers in the background, since the last read left whole
    int m_timesGivenWayToTheWindow = 0; // for writers on the main thread, since the last read left whole
    bool m_heldAgainstTheWindow = false; // the current read is not cut for the window
    int m_timesHeldAgainstTheWindow = 0;
    bool m_hasTurn = false;     // writers wait for the current statement (guarded by the running checks' mutex)
    std::chrono::steady_clock::time_point m_waitingSince; // for the file, in waitForWriter
    std::optional<Verdict> m_verdict;
    std::vector<Completion> m_completions; // called once the verdict is there
    WhenSound m_whenSound;
    std::thread m_thread;
};
