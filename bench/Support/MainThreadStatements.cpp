/*
 * Counts the SQL statements that finish on the main thread: the constructor records its own thread
 * and registers attach as an auto extension, so each connection opened afterwards gets a profile
 * trace that bumps one shared counter.
 */
#include "MainThreadStatements.h"

#include <atomic>
#include <thread>

#include <sqlite3.h>

namespace {

std::atomic<quint64> g_statements { 0 };
std::thread::id g_mainThread;

int traced(unsigned, void *, void *, void *)
{
    // Statements of other threads are skipped; relaxed order is enough, since count only reads a
    // total.
    if (std::this_thread::get_id() == g_mainThread)
        g_statements.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

} // namespace

MainThreadStatements::MainThreadStatements()
{
    g_mainThread = std::this_thread::get_id();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&attach));
}

MainThreadStatements::~MainThreadStatements()
{
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&attach));
}

quint64 MainThreadStatements::count()
{
    return g_statements.load(std::memory_order_relaxed);
}

int MainThreadStatements::attach(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    // Counted once each statement has run to its end, whichever thread opened the connection.
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &traced, nullptr);
    return SQLITE_OK;
}
