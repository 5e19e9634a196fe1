// SQLite's quick_check of a store file, at once or on a thread of its own, and the full integrity check
// on a thread of its own. The object store (SqliteStore) opens a store closed cleanly without waiting for
// the quick check, which then runs beside the first reads on a read-only connection of its own; the
// store's first write waits for its verdict. The database document runs the full check after its open.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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
    // file held by it calls giveWayToWriter, and the table is checked again after the write.
    enum class Depth { Quick, Full };
    using Completion = std::function<void()>;

    // Starts checking the file at `path` at once, on its own thread and connection; `done` (may be empty)
    // is called on that thread when the verdict is there.
    explicit StoreIntegrityCheck(const QString &path, Depth depth = Depth::Quick, Completion done = {});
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

    // Interrupts the table that each full check of the file at `path` is reading, so that a writer
    // waiting for the file (for `waited` so far) gets it at once: one table of a large store reads for
    // seconds. A table given up for writers in the background many times is then read to its end, so that
    // the check ends under them; a writer on the main thread (the window's save) is given way to at once a
    // few times per table, then only once it has waited a while, longer each time (at most half the busy
    // timeout): a window saving faster than the table reads would otherwise keep the check from its end.
    static void giveWayToWriter(const QString &path, std::chrono::milliseconds waited = {});
    // Called by a writer of the file at `path` before it takes the file: a writer in the background (an
    // import's pages, a sync's writes, the kept figures' repair) waits while a full check that writes in a
    // row kept from the file has its turn (until the statement it waited for ends, a few seconds at most).
    // With a rollback journal a writer's commit shuts readers out, so such writes would otherwise keep the
    // check out until it gave up, its verdict unknown. A writer on the main thread (the window's save)
    // never waits: the window would stop for as long; the check gives way to it (giveWayToWriter).
    static void waitForTurnOfCheck(const QString &path);
    // Whether a full check of the file at `path` has its turn now, so that background writers wait.
    static bool hasTurn(const QString &path);

private:
    void run(const QString &path, Depth depth, const Completion &done);
    QString fullFinding(sqlite3 *db, bool *failed);
    // Runs `sql` on `db` and collects its rows' first column, reading again after giving way to a writer;
    // SQLITE_OK, or the error code that ended it.
    int readGivingWay(sqlite3 *db, const QByteArray &sql, QStringList *rows);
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
    int m_timesGivenWay = 0;    // for writers in the background, while reading the current statement
    int m_timesGivenWayToTheWindow = 0; // for writers on the main thread, while reading the current statement
    bool m_hasTurn = false;     // writers wait for the current statement (guarded by the running checks' mutex)
    std::chrono::steady_clock::time_point m_waitingSince; // for the file, in waitForWriter
    std::optional<Verdict> m_verdict;
    std::thread m_thread;
};
