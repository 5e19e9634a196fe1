// SQLite's quick_check of a store file, at once or on a thread of its own. Internal to the object store
// (SqliteStore): a store closed cleanly opens without waiting for the check, which then runs beside the
// first reads on a read-only connection of its own; the store's first write waits for its verdict.
#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;

class StoreIntegrityCheck
{
public:
    // The first finding of quick_check on `db`; empty when the file is sound. *failed when the check
    // itself could not run (the file busy, the check interrupted): then nothing is known.
    static QString findingOf(sqlite3 *db, bool *failed);

    // Starts checking the file at `path` at once, on its own thread and connection.
    explicit StoreIntegrityCheck(const QString &path);
    // Interrupts a check still running and waits for its thread.
    ~StoreIntegrityCheck();
    StoreIntegrityCheck(const StoreIntegrityCheck &) = delete;
    StoreIntegrityCheck &operator=(const StoreIntegrityCheck &) = delete;

    struct Verdict
    {
        bool known = false; // false: the check could not run, so it must run again
        QString finding;    // empty: sound
    };
    // Waits for the check to end.
    Verdict verdict();
    // Stops a check still running (its verdict is then not known) and waits for it.
    Verdict cancel();

private:
    void run(const QString &path);

    std::mutex m_mutex;
    std::condition_variable m_done;
    sqlite3 *m_db = nullptr; // the check's connection while it runs, so it can be interrupted
    bool m_cancelled = false;
    std::optional<Verdict> m_verdict;
    std::thread m_thread;
};
