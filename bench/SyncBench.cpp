// Sync speed: applying 10,000 change records from another device against writing the same rows through
// bare SQLite in one transaction (goal: within 3x; into a table of their own and into the store's own
// table), and a device that was away for a year catching up on 100,000 changes (1,000 iterations of
// 100) in one sync: tracing, reading and merging the change files, applying them and pushing.
#include "BenchStore.h"
#include "MainThreadProbe.h"
#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Sync/Database/SPCoreDataAdapter.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Manager/SPSyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kRecords = 10000;
constexpr int kYearIterations = 1000;
constexpr int kChangesPerIteration = 100;

// 10,000 clients as another device's saves record them: every attribute, unset ones as cleared.
const SPChangeSet &recordedInserts()
{
    static const SPChangeSet recorded = [] {
        QTemporaryDir dir;
        BenchStore source(dir.filePath("source.db"));
        auto changes = std::make_shared<SPChangeSet>();
        ContextSync::setCurrentChangeSet(*source.context, changes);
        for (int i = 0; i < kRecords; ++i) {
            ManagedObject *client = source.context->insertNewObject("Client");
            client->setValueForKey(QStringLiteral("Company %1").arg(i), "company");
            client->setValueForKey(QStringLiteral("K-%1").arg(i), "nr");
            client->setValueForKey(i, "counterValue");
            client->setValueForKey(QStringLiteral("Notes on client %1").arg(i), "comments");
            client->setValueForKey(14, "dueDays");
        }
        Error error;
        if (!source.context->save(&error))
            qFatal("%s", qPrintable(error.toString()));
        return *changes;
    }();
    return recorded;
}

void BM_Sync_Apply10000Records(benchmark::State &state)
{
    ensureBenchApplication();
    const SPChangeSet &changes = recordedInserts();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BenchStore target(dir.filePath("target.db"));
        SPCoreDataAdapter adapter(*target.context, "BENCH");
        state.ResumeTiming();
        Error error;
        if (!adapter.applyChangeSet(changes, nullptr, &error))
            state.SkipWithError(qPrintable(error.toString()));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Sync_Apply10000Records)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the store and the model take for the same objects made through a context (as the device that
// made them paid): where the apply's time goes that is not sync's.
void BM_Store_Insert10000Clients(benchmark::State &state)
{
    ensureBenchApplication();
    const SPChangeSet &changes = recordedInserts();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BenchStore target(dir.filePath("target.db"));
        state.ResumeTiming();
        for (auto it = changes.insertedObjects().cbegin(); it != changes.insertedObjects().cend(); ++it) {
            ManagedObject *client = target.context->insertNewObject("Client");
            for (const char *key : { "company", "nr", "counterValue", "comments", "dueDays" })
                client->setValueForKey(it.value().value(QLatin1String(key)), QLatin1String(key));
        }
        Error error;
        if (!target.context->save(&error))
            state.SkipWithError(qPrintable(error.toString()));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Store_Insert10000Clients)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows (every stored column of a client) through bare SQLite, one prepared statement, one
// transaction: into a table of their own without indexes (argument 0), and into the store's own client
// table, made by the store with its indexes (argument 1: the same writes the apply makes).
void BM_Sqlite_Insert10000Rows(benchmark::State &state)
{
    ensureBenchApplication();
    const bool storesTable = state.range(0) == 1;
    const SPChangeSet &changes = recordedInserts();
    const EntityDescription *client = AmbrelModel::currentModel()->entity("Client");
    QStringList columns;
    for (const AttributeDescription *attribute : client->attributes())
        if (!attribute->transient)
            columns.append(attribute->name);
    for (const RelationshipDescription *relationship : client->relationships())
        if (!relationship->toMany)
            columns.append(relationship->name);
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append('"' + column + '"');
    const QByteArray create = QStringLiteral("CREATE TABLE Client (\"_pk\" INTEGER PRIMARY KEY, %1)").arg(quoted.join(", ")).toUtf8();
    const QByteArray insert = QStringLiteral("INSERT INTO Client (\"_pk\", %1) VALUES (?%2)")
                                  .arg(quoted.join(", "), QString(", ?").repeated(columns.size()))
                                  .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("bare.db");
        if (storesTable) {
            // Made and closed by the store: the file holds its schema and indexes, and nothing else.
            BenchStore made(path);
        }
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The store's indexes order some texts by collations of its own, which every writer names.
        SqlFunctions::registerAll(db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (!storesTable)
            sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, insert.constData(), -1, &statement, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        qint64 key = 1;
        for (auto it = changes.insertedObjects().cbegin(); statement && it != changes.insertedObjects().cend(); ++it) {
            sqlite3_bind_int64(statement, 1, key++);
            for (int c = 0; c < columns.size(); ++c) {
                const QVariant value = it.value().value(columns[c]);
                if (SPChangeSet::isClearedValue(value) || !value.isValid()) {
                    sqlite3_bind_null(statement, c + 2);
                } else if (value.metaType().id() == QMetaType::QString) {
                    const QByteArray text = value.toString().toUtf8();
                    sqlite3_bind_text(statement, c + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(statement, c + 2, value.toLongLong());
                }
            }
            if (sqlite3_step(statement) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Sqlite_Insert10000Rows)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);

// Another device's year: 1,000 iterations, each inserting 50 clients and renaming 50 earlier ones.
struct YearAway
{
    QTemporaryDir dir;
    QString package() const { return dir.filePath("Shop.ambreldb3"); }

    YearAway()
    {
        SPSyncFolderTiming timing;
        timing.relistIntervalMilliseconds = 0;
        // The adapter writes only into a package folder that exists (a share's bare mount point is no package).
        QDir().mkpath(package());
        SPFileBasedSyncAdapter other(package(), timing);
        Error error;
        if (!other.registerDeviceWithUniqueID("OTHER", 1.0, &error))
            qFatal("the other device cannot register: %s", qPrintable(error.toString()));
        int inserted = 0;
        for (int iteration = 0; iteration < kYearIterations; ++iteration) {
            SPChangeSet changes;
            for (int i = 0; i < kChangesPerIteration / 2; ++i) {
                const int n = inserted++;
                changes.insertValues({ { "uniqueID", QStringLiteral("c%1@Client").arg(n) },
                                       { "company", QStringLiteral("Company %1").arg(n) },
                                       { "dueDays", 14 } },
                                     QStringLiteral("c%1@Client").arg(n));
            }
            for (int i = 0; i < kChangesPerIteration / 2; ++i) {
                const int n = (iteration * 37 + i * 101) % inserted;
                changes.updateValues({ { "company", QStringLiteral("Renamed %1/%2").arg(n).arg(iteration) } },
                                     QStringLiteral("c%1@Client").arg(n));
            }
            const SPIterationInfo current = other.iterationInfoForDevice(*other.registeredDevice());
            QList<SPIterationKey> dependents;
            if (current.key().iteration() > 0)
                dependents.append(current.key());
            other.pushIterationWithDependentKeys(dependents, &changes);
        }
    }
};

void BM_Sync_CatchUpAfterAYear(benchmark::State &state)
{
    ensureBenchApplication();
    static YearAway year;
    // A new device each run, also across repetitions: one that caught up already has nothing to do.
    static int run = 0;
    double longestHoldMs = 0;
    int holds = 0;
    double longestHoldCpuMs = 0;
    int holdsOnCpu = 0;
    double longestStretchMs = 0;
    int stretches = 0;
    double mainThreadCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString device = QStringLiteral("AWAY%1").arg(run++);
        QDir().mkpath(year.package() + "/Database/" + device);
        BenchStore store(year.package() + "/Database/" + device + "/Ambrel.db");
        SPSyncFolderTiming timing;
        timing.relistIntervalMilliseconds = 0;
        SPSyncEngine engine(timing);
        engine.setSyncDataSource(year.package(), device, 1.0);
        engine.setDatabaseDataSource(store.context.get());
        state.ResumeTiming();
        // A bounded number of objects per sync: the syncs follow one another as the event loop runs them,
        // and the window's events run between them (calling the next sync at once would make one hold of all).
        MainThreadProbe probe;
        probe.setDescriber(MainThreadProbe::endedNow);
        probe.setDescribesStretches(true);
        const double cpuBefore = MainThreadProbe::threadCpuMilliseconds();
        do {
            engine.sync();
            QCoreApplication::processEvents();
        } while (engine.hasScheduledSync());
        mainThreadCpuMs += MainThreadProbe::threadCpuMilliseconds() - cpuBefore;
        probe.stop();
        probe.printHolds("catch-up");
        state.PauseTiming();
        longestHoldMs = std::max(longestHoldMs, probe.longestHoldMs());
        holds += probe.holdsOver100Ms();
        longestHoldCpuMs = std::max(longestHoldCpuMs, probe.longestHoldOnProcessorMs());
        holdsOnCpu += probe.holdsOver100MsOnProcessor();
        longestStretchMs = std::max(longestStretchMs, probe.longestStretchOnProcessorMs());
        stretches += probe.stretchesOverStretchMs();
        const qsizetype clients = store.context->countForFetchRequest(FetchRequest("Client"));
        if (clients != kYearIterations * kChangesPerIteration / 2)
            state.SkipWithError("the catch-up did not take everything in");
        engine.setDatabaseDataSource(nullptr);
        state.ResumeTiming();
    }
    state.counters["changes"] = kYearIterations * kChangesPerIteration;
    // How long the main thread went without turning its event loop (a window neither redrew nor answered).
    state.counters["longest_hold_ms"] = longestHoldMs;
    state.counters["holds_over_100ms"] = holds;
    // Of those, the main thread's own time: a hold under load is mostly a wait for a processor.
    state.counters["longest_hold_cpu_ms"] = longestHoldCpuMs;
    state.counters["holds_over_100ms_on_cpu"] = holdsOnCpu;
    // The sync's own longest stretch between two turns, on a processor, and those over 20 ms: what makes
    // a hold at any load.
    state.counters["longest_stretch_cpu_ms"] = longestStretchMs;
    state.counters["stretches_over_20ms_cpu"] = stretches;
    // The main thread's processor time in a catch-up (the rest runs on other threads while it turns).
    state.counters["main_thread_cpu_ms"] = mainThreadCpuMs / double(state.iterations());
}
BENCHMARK(BM_Sync_CatchUpAfterAYear)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
