// What checking a store's integrity adds to opening it, on a database of a business after ten years
// (LargeDatabase: 100,000 documents of 10 lines, 2,000 clients, 500 items). Opening a store runs SQLite's
// quick_check over the whole file before anything is read, so a damaged store is refused instead of
// failing later in the middle of work:
// - the object store's open (quick_check included), beside bare sqlite3 opening the file and reading its
//   schema without a check;
// - quick_check alone through bare sqlite3, and the full integrity_check that it stands in for.
// The file is in the page cache after the first iteration, as it is when a user reopens a database; a cold
// first open also reads the file from disk once.
// AMBREL_LARGE_DATABASE_DOCUMENTS=<n> runs on a database of n documents instead (made once per size).
#include "LargeDatabase.h"

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqlFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

const LargeDatabase &database()
{
    return LargeDatabase::forBenchmarks();
}

sqlite3 *openSqlite()
{
    sqlite3 *db = nullptr;
    // With the store's collations, which its indexes of clients name: a check reads every index.
    if (sqlite3_open_v2(QFile::encodeName(database().storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK
        || !SqlFunctions::registerAll(db))
        qFatal("sqlite3 cannot open the store");
    return db;
}

// Runs a pragma that answers "ok" on a sound store.
void expectOk(sqlite3 *db, const char *pragma)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) != SQLITE_OK || sqlite3_step(statement) != SQLITE_ROW
        || qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "ok") != 0)
        qFatal("%s did not answer ok", pragma);
    sqlite3_finalize(statement);
}

void reportStoreSize(benchmark::State &state)
{
    state.counters["store_MiB"] = double(QFileInfo(database().storePath()).size()) / (1024.0 * 1024.0);
}

void BM_Store_Open(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        Error error;
        if (!coordinator->addPersistentStore(database().storePath(), &error))
            qFatal("%s", qPrintable(error.toString()));
        state.PauseTiming();
        coordinator.reset();
        state.ResumeTiming();
    }
    reportStoreSize(state);
}

// Opening without any check: the file, its schema and its first table read.
void BM_Sqlite_OpenUnchecked(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        sqlite3 *db = openSqlite();
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("sqlite3 cannot read the schema");
        sqlite3_close(db);
    }
}

void BM_Sqlite_QuickCheck(benchmark::State &state)
{
    database();
    sqlite3 *db = openSqlite();
    for (auto _ : state)
        expectOk(db, "PRAGMA quick_check(1)");
    sqlite3_close(db);
    reportStoreSize(state);
}

void BM_Sqlite_IntegrityCheck(benchmark::State &state)
{
    database();
    sqlite3 *db = openSqlite();
    for (auto _ : state)
        expectOk(db, "PRAGMA integrity_check(1)");
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_Store_Open)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite_OpenUnchecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_QuickCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite_IntegrityCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
