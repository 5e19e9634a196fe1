// The SQL statements that connections opened while a recorder lives (the store's own among them) run to
// their end, each with the steps it took through full scans of a table or an index: what a test asks to
// know that a query read an index of the rows it wants rather than every row. One recorder at a time.
#pragma once

#include <QList>
#include <QString>

#include <mutex>

#include <sqlite3.h>

class StatementRecorder
{
public:
    struct Run
    {
        QString sql;
        int fullScanSteps = 0;
    };

    StatementRecorder()
    {
        std::lock_guard lock(mutex());
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&attach));
    }
    ~StatementRecorder()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&attach));
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    StatementRecorder(const StatementRecorder &) = delete;
    StatementRecorder &operator=(const StatementRecorder &) = delete;

    // The runs of the statements whose SQL contains `fragment`, in the order they ended.
    QList<Run> runsOf(const QString &fragment) const
    {
        std::lock_guard lock(mutex());
        QList<Run> found;
        for (const Run &run : m_runs) {
            if (run.sql.contains(fragment))
                found.append(run);
        }
        return found;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static StatementRecorder *&current()
    {
        static StatementRecorder *recorder = nullptr;
        return recorder;
    }
    static int attach(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &ended, nullptr);
        return SQLITE_OK;
    }
    // A statement's counters add up over its runs (the store keeps statements prepared): each is read and
    // reset as a run ends.
    static int ended(unsigned, void *, void *statement, void *)
    {
        auto *prepared = static_cast<sqlite3_stmt *>(statement);
        const int steps = sqlite3_stmt_status(prepared, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        std::lock_guard lock(mutex());
        if (current())
            current()->m_runs.append({ QString::fromUtf8(sqlite3_sql(prepared)), steps });
        return 0;
    }

    QList<Run> m_runs;
};
