// The object store on a database of a business after ten years (LargeDatabase: 100,000 documents of 10
// lines, 2,000 clients, 500 items), each step beside bare sqlite3 doing the same work in the same run:
// - opening the database and fetching the 50 newest documents (goal: within 3x sqlite3, under 100 ms);
// - reading every document's gross once (goal: within 3x sqlite3; the process's peak memory under 1 GB,
//   reported as maxrss_MiB), beside sqlite3 computing every gross from the lines and sqlite3 reading
//   every document's row whole and adding up the gross it keeps, as the store does; read as a list reads
//   it, with whole rows, only the kept gross, or the gross as a column by key (beside sqlite3 reading
//   that column alone);
// - closing the database after that (goal: under one second);
// - a list of every document by date (FetchedResults): opening it, reading rows 50,000 to 50,050 and
//   following one change, with rows read whole (batch 0) and as faults read a batch at a time.
// AMBREL_LARGE_DATABASE_DOCUMENTS=<n> runs on a database of n documents instead (made once per size).
#include "BareRows.h"
#include "BenchStore.h"
#include "LargeDatabase.h"

#include "Model/AmbrelModel.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QHash>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <chrono>

#include <memory>
#include <vector>

namespace {

constexpr int kNewest = 50;
// The documents list's batch (ArrayController), and how many rows are read between two releases of the
// context's unused objects: the window releases them once scrolling rests, after some 125 screens here.
constexpr int kListBatch = 100;
constexpr int kRowsBetweenReleases = 5000;
const LargeDatabase &database()
{
    static const LargeDatabase *large = [] {
        const QByteArray documents = qgetenv("AMBREL_LARGE_DATABASE_DOCUMENTS");
        if (documents.isEmpty())
            return &LargeDatabase::standard();
        LargeDatabase::Shape shape;
        shape.documents = documents.toInt();
        return static_cast<const LargeDatabase *>(new LargeDatabase(shape));
    }();
    return *large;
}

void reportPeakMemory(benchmark::State &state)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

struct Store : BenchStore
{
    Store() : BenchStore(database().storePath()) { }

    // Every document's gross, read as a list scrolling through all of them does: the documents are held
    // (they are the list's rows). The gross is kept in each document's row, so no line is read; a
    // document without its kept figures reads its lines and computes. Nothing is released on the way:
    // the rows are held, so a release would let go of nothing and only time the context's bookkeeping.
    Decimal sumOfEveryGross()
    {
        const QList<ManagedObject *> entries = context->executeFetchRequest(FetchRequest(QStringLiteral("Entry")));
        std::vector<ManagedObjectHold> rows(entries.cbegin(), entries.cend());
        Decimal sum;
        for (ManagedObject *entry : entries)
            sum += static_cast<MOEntry *>(entry)->gross();
        return sum;
    }

    // Every document's gross read as the documents list reads it while it is scrolled through all of
    // them: the list holds its rows as keys, makes and reads them a batch at a time as they are shown and
    // lets go of the rows scrolled past, and the context releases those as the window does when scrolling
    // rests. Memory stays that of the rows read since the last release. With `properties`, the list reads
    // only those of each row (a list showing amounts only); else whole rows.
    // With `byKey`, the list reads the gross as a column by its key (FetchedResults::valueAt): the kept
    // one from the store a batch at a time, with no object made for a row. With `checked`, the store's
    // quick check starts once the first batch is shown, as the window starts it, and runs beside the rest.
    Decimal sumOfEveryGrossAsListed(const QStringList &properties = {}, bool byKey = false, bool checked = false)
    {
        FetchRequest request(QStringLiteral("Entry"));
        request.fetchBatchSize = kListBatch;
        request.propertiesToFetch = properties;
        FetchedResults rows(*context, request);
        if (!rows.performFetch())
            qFatal("the list cannot be fetched");
        const QString gross = QStringLiteral("gross");
        Decimal sum;
        for (qsizetype row = 0; row < rows.count(); ++row) {
            sum += byKey ? rows.valueAt(row, gross).value<Decimal>() : static_cast<MOEntry *>(rows.objectAt(row))->gross();
            if (checked && row + 1 == kListBatch)
                coordinator->startIntegrityCheck();
            if ((row + 1) % kRowsBetweenReleases == 0)
                context->releaseUnusedObjects();
        }
        return sum;
    }

    void close()
    {
        context.reset();
        coordinator.reset();
    }
};

sqlite3 *openSqlite()
{
    return BareRows::openReadOnly(database().storePath());
}

using BareRows::decimalColumn;
using BareRows::readRow;

// Every document's kept gross added up by bare sqlite3: what every way of reading them must come to.
Decimal sumOfKeptGrosses()
{
    static const Decimal sum = [] {
        sqlite3 *db = openSqlite();
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT keptGross FROM Entry", -1, &select, nullptr);
        Decimal kept;
        while (sqlite3_step(select) == SQLITE_ROW)
            kept += decimalColumn(select, 0);
        sqlite3_finalize(select);
        sqlite3_close(db);
        return kept;
    }();
    return sum;
}

void BM_Store_OpenAndFetch50Newest(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        Store store;
        FetchRequest request(QStringLiteral("Entry"), {},
                             { SortDescriptor(QStringLiteral("entryDate"), false) });
        request.fetchLimit = kNewest;
        const QList<ManagedObject *> newest = store.context->executeFetchRequest(request);
        if (newest.size() != kNewest)
            qFatal("fetched %lld", qlonglong(newest.size()));
        for (ManagedObject *entry : newest)
            benchmark::DoNotOptimize(static_cast<MOEntry *>(entry)->nr());
        state.PauseTiming();
        store.close();
        state.ResumeTiming();
    }
}

// The same rows in the same order: every column of the 50 newest documents.
void BM_Sqlite_OpenAndFetch50Newest(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        sqlite3 *db = openSqlite();
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM Entry ORDER BY entryDate DESC, _pk LIMIT 50", -1, &select, nullptr);
        std::vector<std::vector<QVariant>> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::vector<QVariant> row;
            readRow(select, row);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (rows.size() != std::size_t(kNewest))
            qFatal("read %zu", rows.size());
        benchmark::DoNotOptimize(rows.back());
    }
}

void BM_Store_ReadEveryGross(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        Store store;
        benchmark::DoNotOptimize(store.sumOfEveryGross());
        state.PauseTiming();
        store.close();
        state.ResumeTiming();
    }
    reportPeakMemory(state);
}

// As BM_Store_ReadEveryGross, read as the documents list reads its rows (batches of keys, rows scrolled
// past let go and released); the sum is checked against every kept gross as bare sqlite3 reads them.
// Argument 1: the list reads only the kept gross of each row, as a list that says it shows amounts only;
// 2: it reads the gross as a column by key, making no object for a row whose kept gross stands; 3: whole
// rows while the store's quick check, started once the first rows are shown, reads the whole file beside
// them (the window's open; argument 0 reads with no check).
void BM_List_ReadEveryGross(benchmark::State &state)
{
    database();
    const int way = int(state.range(0));
    const QStringList properties
        = way == 1 || way == 2 ? QStringList { QStringLiteral("keptGross") } : QStringList();
    Decimal sum;
    for (auto _ : state) {
        Store store;
        sum = store.sumOfEveryGrossAsListed(properties, way == 2, way == 3);
        state.PauseTiming();
        store.close();
        state.ResumeTiming();
    }
    if (sum != sumOfKeptGrosses())
        qFatal("the list's grosses add up to %s, the kept ones to %s", qPrintable(sum.toString()),
               qPrintable(sumOfKeptGrosses().toString()));
    reportPeakMemory(state);
}

// The same work without objects: every document's lines summed per item group (price × quantity less the
// line's discount, rounded to cents), each group taxed at its tax group's rate for the document's client
// group and rounded, the groups added up.
void BM_Sqlite_ReadEveryGross(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        sqlite3 *db = openSqlite();
        sqlite3_stmt *statement = nullptr;
        // Rates by (item group, client group).
        QHash<QPair<qint64, qint64>, Decimal> rates;
        sqlite3_prepare_v2(db,
                           "SELECT ItemGroup._pk, TaxRule.clientGroup, TaxRule.tax1Rate FROM ItemGroup "
                           "JOIN TaxRule ON TaxRule.taxGroup = ItemGroup.taxGroup",
                           -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rates.insert({ sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1) },
                         decimalColumn(statement, 2));
        sqlite3_finalize(statement);
        // The client group of each document: its own, else its client's.
        QHash<qint64, qint64> clientGroups;
        sqlite3_prepare_v2(db,
                           "SELECT Entry._pk, coalesce(Entry.clientGroup, Client.clientGroup) FROM Entry "
                           "LEFT JOIN Client ON Client._pk = Entry.client",
                           -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            clientGroups.insert(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1));
        sqlite3_finalize(statement);
        // Net per document and item group.
        QHash<qint64, QHash<qint64, Decimal>> nets;
        sqlite3_prepare_v2(db, "SELECT entry, itemGroup, price, quantity1, discountRate FROM LineItem", -1, &statement,
                           nullptr);
        const Decimal hundred(100);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Decimal total = decimalColumn(statement, 2) * decimalColumn(statement, 3);
            const Decimal discount = decimalColumn(statement, 4);
            if (!discount.isNaN())
                total -= total * discount / hundred;
            nets[sqlite3_column_int64(statement, 0)][sqlite3_column_int64(statement, 1)] += total.rounded(2);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        Decimal sum;
        for (auto entry = nets.cbegin(); entry != nets.cend(); ++entry) {
            const qint64 clientGroup = clientGroups.value(entry.key());
            for (auto group = entry->cbegin(); group != entry->cend(); ++group) {
                const Decimal rate = rates.value({ group.key(), clientGroup }, Decimal());
                sum += (group.value() + (rate.isNaN() ? Decimal() : group.value() * rate / hundred)).rounded(2);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reportPeakMemory(state);
}

// The store's own work without objects: every document's row read whole, each column into a value as
// the store reads it, and the gross each row keeps added up.
void BM_Sqlite_ReadEveryKeptGross(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        sqlite3 *db = openSqlite();
        benchmark::DoNotOptimize(BareRows::readEveryKeptGross(db));
        sqlite3_close(db);
    }
    reportPeakMemory(state);
}

// The pair of the list that reads only the kept gross: that one column of every row read into a value.
void BM_Sqlite_ReadEveryKeptGrossAlone(benchmark::State &state)
{
    database();
    Decimal sum;
    for (auto _ : state) {
        sqlite3 *db = openSqlite();
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT keptGross FROM Entry", -1, &select, nullptr);
        sum = Decimal();
        while (sqlite3_step(select) == SQLITE_ROW)
            sum += decimalColumn(select, 0);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    if (sum != sumOfKeptGrosses())
        qFatal("the kept grosses add up differently");
    reportPeakMemory(state);
}

// Closing after every document's gross was read, as after scrolling through the whole list.
void BM_Store_CloseAfterReadingEveryGross(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        state.PauseTiming();
        Store store;
        benchmark::DoNotOptimize(store.sumOfEveryGross());
        state.ResumeTiming();
        store.close();
    }
}

void BM_Sqlite_Close(benchmark::State &state)
{
    database();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = openSqlite();
        sqlite3_exec(db, "SELECT count(*) FROM LineItem", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_close(db);
    }
}

// A list of every document, newest first: opening it, reading the 50 rows from the middle that a scrolled
// window shows, and following one change (the date of a shown document moves it). Argument: the fetch
// batch size (0: every row read whole). Each phase is reported on its own, in milliseconds.
void BM_FetchedResults_EveryDocumentByDate(benchmark::State &state)
{
    database();
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    };
    double open = 0;
    double scroll = 0;
    double change = 0;
    for (auto _ : state) {
        Store store;
        FetchRequest request(QStringLiteral("Entry"), {}, { SortDescriptor(QStringLiteral("entryDate"), false) });
        request.fetchBatchSize = int(state.range(0));
        const Clock::time_point start = Clock::now();
        auto results = std::make_unique<FetchedResults>(*store.context, request);
        if (!results->performFetch())
            qFatal("the list cannot be fetched");
        const Clock::time_point opened = Clock::now();
        QDateTime shown;
        for (qsizetype row = 50'000; row < 50'050; ++row)
            shown = static_cast<MOEntry *>(results->objectAt(row))->entryDate();
        const Clock::time_point scrolled = Clock::now();
        static_cast<MOEntry *>(results->objectAt(50'000))->setEntryDate(shown.addDays(-1));
        store.context->processPendingChanges();
        const Clock::time_point changed = Clock::now();
        open += milliseconds(opened - start);
        scroll += milliseconds(scrolled - opened);
        change += milliseconds(changed - scrolled);
        if (results->count() != store.context->countForFetchRequest(FetchRequest(QStringLiteral("Entry"))))
            qFatal("the list lost rows");
        state.PauseTiming();
        results.reset();
        store.close();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["open_ms"] = open / iterations;
    state.counters["rows_ms"] = scroll / iterations;
    state.counters["change_ms"] = change / iterations;
    reportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_Store_OpenAndFetch50Newest)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite_OpenAndFetch50Newest)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Store_ReadEveryGross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_List_ReadEveryGross)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_ReadEveryGross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_ReadEveryKeptGross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_ReadEveryKeptGrossAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Store_CloseAfterReadingEveryGross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_Close)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetchedResults_EveryDocumentByDate)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
