// The object store against bare SQLite on the same table: inserting and saving 100,000 objects, reopening
// the store and fetching all of them, and changing and saving 1,000 of them. The goal is the store within
// 3x of bare SQLite on each step; compare each BM_Store_* with its BM_Sqlite_* twin.
#include "BenchStore.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

// Every object is inserted and fetched; kChanged of them are changed per round, one in each
// kObjects / kChanged = 100.
constexpr int kObjects = 100000;
constexpr int kChanged = 1000;
// Object i is created at kBaseTime + i milliseconds, so each row's date differs and both sides
// store the same integer.
const qint64 kBaseTime = 1700000000000;

ManagedObjectModelPtr benchModel()
{
    // Parsed once into a function-local static and shared by every Store; its five attributes
    // match the columns the bare SQLite statements name.
    static const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(R"({"version":"Bench1","entities":[
        {"name":"Item","attributes":[
            {"name":"name","type":"string"},{"name":"number","type":"int64"},
            {"name":"price","type":"decimal","default":"0"},{"name":"created","type":"date"},
            {"name":"active","type":"bool","default":false}]}]})");
    return model;
}

QString nameOf(int i)
{
    return QStringLiteral("Item number %1").arg(i);
}

Decimal priceOf(int i)
{
    // The mantissa is scaled by the exponent -2: i = 0 gives 0.99 and i = 1 gives 1.06.
    return Decimal(qint64(i) * 7 + 99, -2);
}

// Stores of the benchmark's own model.
struct Store : BenchStore
{
    explicit Store(const QString &path) : BenchStore(path, benchModel()) { }
};

// All objects are saved by a single save at the end, and a failed save aborts the run.
void insertThroughStore(Store &store)
{
    for (int i = 0; i < kObjects; ++i) {
        ManagedObject *item = store.context->insertNewObject(QStringLiteral("Item"));
        item->setValueForKey(nameOf(i), QStringLiteral("name"));
        item->setValueForKey(qint64(i), QStringLiteral("number"));
        item->setValueForKey(QVariant::fromValue(priceOf(i)), QStringLiteral("price"));
        item->setValueForKey(QDateTime::fromMSecsSinceEpoch(kBaseTime + i, Qt::UTC), QStringLiteral("created"));
        item->setValueForKey(i % 2 == 0, QStringLiteral("active"));
    }
    if (!store.context->save())
        qFatal("save failed");
}

// The same rows with the same prepared-statement discipline, without objects.
void insertThroughSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // All rows go into one write transaction that is committed at the end, as the store side saves
    // once.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    // Prepared once and reset after each step, so only the binding and stepping repeat per row.
    sqlite3_prepare_v2(db, "INSERT INTO Item (_pk, name, number, price, created, active) VALUES (?, ?, ?, ?, ?, ?)", -1,
                       &insert, nullptr);
    for (int i = 0; i < kObjects; ++i) {
        const QByteArray name = nameOf(i).toUtf8();
        const QByteArray price = priceOf(i).toString().toUtf8();
        // Keys run from 1 to kObjects, so row i + 1 holds number i.
        sqlite3_bind_int64(insert, 1, i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, because the QByteArray buffers die at the
        // end of each pass.
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, i);
        // The price is stored as its toString text, the form Decimal::fromString reads back in the
        // fetch twin.
        sqlite3_bind_text(insert, 4, price.constData(), int(price.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, kBaseTime + i);
        sqlite3_bind_int64(insert, 6, i % 2 == 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The keys bound ended at 100000, so the sequence's next value is set one past the last, in
    // the same transaction as the rows.
    sqlite3_exec(db, "UPDATE ambrel_sequence SET next = 100001; COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A store file with the schema and no rows, made once and copied for each run.
QString emptyStore(const QTemporaryDir &dir)
{
    // The template is made on the first call by opening a Store on a new file; later calls only
    // copy it.
    static QString path;
    if (path.isEmpty()) {
        // Static so that the template file lives as long as the process.
        static QTemporaryDir templates;
        path = templates.filePath(QStringLiteral("Empty.db"));
        // The Store is destroyed at the end of this block, closing the file before it is copied.
        Store store(path);
    }
    const QString copy = dir.filePath(QStringLiteral("Bench.db"));
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(copy);
    QFile::copy(path, copy);
    return copy;
}

// A store with all rows, made once.
const QString &fullStore()
{
    // Filled once through the store and shared by the fetch and change benchmarks; the change
    // benchmarks save renamed rows into this same file, while the row count stays kObjects.
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("Full.db"));
        Store store(path);
        insertThroughStore(store);
    }
    return path;
}

// Both sides start from an empty store file and end when the transaction is committed.
void BM_Store_InsertAndSave(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = emptyStore(dir);
        state.ResumeTiming();
        // Opening the store falls inside the timing; closing it is paused out just below.
        auto store = std::make_unique<Store>(path);
        insertThroughStore(*store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_Sqlite_InsertAndSave(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = emptyStore(dir);
        state.ResumeTiming();
        insertThroughSqlite(path);
    }
}

void BM_Store_ReopenAndFetchAll(benchmark::State &state)
{
    const QString &path = fullStore();
    for (auto _ : state) {
        Store store(path);
        // A count other than kObjects aborts the run, so a partial fetch cannot pass for a fast
        // one.
        const QList<ManagedObject *> items = store.context->executeFetchRequest(FetchRequest(QStringLiteral("Item")));
        if (items.size() != kObjects)
            qFatal("fetched %lld", qlonglong(items.size()));
        // Reading the last object's name uses the fetched values, so the fetch cannot be optimised
        // away.
        benchmark::DoNotOptimize(items.back()->valueForKey(QStringLiteral("name")));
        state.PauseTiming();
        // Dropping the context's objects is left out of the timing.
        store.context.reset();
        state.ResumeTiming();
    }
}

// One fetched row decoded into the same value types the store yields for an Item.
struct Row
{
    qint64 key;
    QString name;
    qint64 number;
    Decimal price;
    QDateTime created;
    bool active;
};

void BM_Sqlite_ReopenAndFetchAll(benchmark::State &state)
{
    const QString &path = fullStore();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT _pk, name, number, price, created, active FROM Item ORDER BY _pk", -1, &select,
                           nullptr);
        std::vector<Row> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Builds the string from the column's byte length, not from a terminating zero.
            const auto text = [&](int column) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, column)),
                                         sqlite3_column_bytes(select, column));
            };
            // Columns become a key, a string, an integer, a Decimal parsed from text, a UTC date
            // from milliseconds and a bool from any nonzero value.
            rows.push_back({ sqlite3_column_int64(select, 0), text(1), sqlite3_column_int64(select, 2),
                             Decimal::fromString(text(3)),
                             QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(select, 4), Qt::UTC),
                             sqlite3_column_int64(select, 5) != 0 });
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (rows.size() != std::size_t(kObjects))
            qFatal("read %zu", rows.size());
        benchmark::DoNotOptimize(rows.back().name);
    }
}

void BM_Store_ChangeAndSave1000(benchmark::State &state)
{
    const QString &path = fullStore();
    // Counts the rounds, so every round writes names and prices that differ from the previous
    // round's.
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Opening and fetching are paused out; only the changes and the save are timed.
        Store store(path);
        const QList<ManagedObject *> items = store.context->executeFetchRequest(FetchRequest(QStringLiteral("Item")));
        ++round;
        state.ResumeTiming();
        for (int i = 0; i < kChanged; ++i) {
            // i runs 0 to 999, picking fetched indices 0, 100, ..., 99900.
            ManagedObject *item = items[i * (kObjects / kChanged)];
            item->setValueForKey(QStringLiteral("Renamed %1 in round %2").arg(i).arg(round), QStringLiteral("name"));
            item->setValueForKey(QVariant::fromValue(priceOf(i + round)), QStringLiteral("price"));
        }
        if (!store.context->save())
            qFatal("save failed");
        state.PauseTiming();
        store.context.reset();
        state.ResumeTiming();
    }
}

void BM_Sqlite_ChangeAndSave1000(benchmark::State &state)
{
    const QString &path = fullStore();
    int round = 0;
    for (auto _ : state) {
        ++round;
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // The 1,000 updates share one transaction committed at the end, as the store side saves
        // once.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Item SET name = ?, price = ? WHERE _pk = ?", -1, &update, nullptr);
        for (int i = 0; i < kChanged; ++i) {
            const QByteArray name = QStringLiteral("Renamed %1 in round %2").arg(i).arg(round).toUtf8();
            const QByteArray price = priceOf(i + round).toString().toUtf8();
            sqlite3_bind_text(update, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 2, price.constData(), int(price.size()), SQLITE_TRANSIENT);
            // The key is i * 100 + 1: i = 3 gives 301, the row inserted with number 300.
            sqlite3_bind_int64(update, 3, qint64(i) * (kObjects / kChanged) + 1);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

} // namespace

// Fixed iterations and five repetitions each, reporting only the aggregates across repetitions;
// the insert runs three iterations of 100,000 rows per repetition.
BENCHMARK(BM_Store_InsertAndSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Sqlite_InsertAndSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Store_ReopenAndFetchAll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Sqlite_ReopenAndFetchAll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Store_ChangeAndSave1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Sqlite_ChangeAndSave1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
