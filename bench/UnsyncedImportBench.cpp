// Importing into a database the application has open, as the XML import does it: pages of 500 documents
// saved by a context with undo, once on a bare store and once with the sync layer's database adapter
// attached (every save records its changes for the next sync and keeps them in the store). Then, over the
// store the adapter's import left: reopening it (the adapter reads back what is not yet pushed), the
// first sync's preparation (the pending changes detached) and that whole first sync (the changes pushed
// into the package's sync folders, a bounded part per change file), and a second device taking all of it
// in. Each at 1,000, 3,000 and 10,000 documents of 20 lines; the peak memory of each phase (resident
// high-water mark, reset before it) beside the time, the number and size of the change files, and the
// longest the syncs held the main thread in one go (MainThreadProbe).
//
// The XML files are exported once per count into a temporary folder (or AMBREL_BENCH_DIR, kept between
// runs).
#include "BenchStore.h"
#include "MainThreadProbe.h"
#include "Interchange/XML/INXMLExporter.h"
#include "Interchange/XML/INXMLImportController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "ProcessMemory.h"
#include "Sync/Database/SPCoreDataAdapter.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Manager/SPSyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kLinesPerDocument = 20;
const QString kDevice = QStringLiteral("BENCH");

QDir &workDir()
{
    static QTemporaryDir temporary;
    static QDir dir = [] {
        const QString kept = qEnvironmentVariable("AMBREL_BENCH_DIR");
        QDir chosen(kept.isEmpty() ? temporary.path() : kept);
        chosen.mkpath(QStringLiteral("."));
        return chosen;
    }();
    return dir;
}

template<class T> T *insert(ManagedObjectContext &context)
{
    return context.insertNewObject<T>(QString::fromLatin1(T::kEntityName));
}

// The XML file of `documents` documents with their client, currency, unit and item group.
QString xmlFile(int documents)
{
    const QString file = workDir().filePath(QStringLiteral("Export-%1.xml").arg(documents));
    if (QFile::exists(file))
        return file;
    QTemporaryDir dir;
    BenchStore source(dir.filePath(QStringLiteral("Source.db")));
    ManagedObjectContext &context = *source.context;
    auto *euro = insert<MOCurrency>(context);
    euro->setCode(QStringLiteral("EUR"));
    euro->setRounding(Decimal::fromString(u"0.01"));
    auto *client = insert<MOClient>(context);
    client->setNr(QStringLiteral("1"));
    client->setCompany(QStringLiteral("Bench & Co"));
    auto *unit = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), context);
    auto *group = insert<MOItemGroup>(context);
    group->setName(QStringLiteral("Goods"));
    auto *type = MOEntryType::insertBuiltInEntryTypeForName(QStringLiteral("Invoice"), context);
    for (int n = 0; n < documents; ++n) {
        auto *entry = insert<MOEntry>(context);
        entry->setEntryType(type);
        entry->setClient(client);
        entry->setCurrency(euro);
        entry->setCurrencyRate(Decimal(1));
        entry->setNr(QStringLiteral("R-%1").arg(n, 6, 10, QLatin1Char('0')));
        entry->setCounterValue(n + 1);
        entry->setEntryDate(QDateTime(QDate(2021, 1, 1).addDays(n % 365), QTime(9, 0), QTimeZone::utc()));
        for (int l = 0; l < kLinesPerDocument; ++l) {
            auto *line = insert<MOLineItem>(context);
            line->setType(MOLineItem::kItem);
            line->setOrder(l);
            line->setTitle(QStringLiteral("Article %1").arg(l));
            line->setDesc(QStringLiteral("A description of the article that runs to some length."));
            line->setQuantity1(Decimal(1 + l % 5));
            line->setUnit1(unit);
            line->setPrice(Decimal::fromString(u"12.34"));
            line->setItemGroup(group);
            line->setEntry(entry);
        }
    }
    Error error;
    if (!context.save(&error))
        qFatal("%s", qPrintable(error.toString()));
    INXMLExporter exporter(context);
    if (!exporter.exportAll(file, &error))
        qFatal("%s", qPrintable(error.toString()));
    return file;
}

// A database package as the application keeps one, its device's store inside.
struct Package
{
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Shop.ambreldb3")); }
    QString store() const { return path() + QStringLiteral("/Database/") + kDevice + QStringLiteral("/Ambrel.db"); }
    Package() { QDir().mkpath(path() + QStringLiteral("/Database/") + kDevice); }
};

// The window's context: with its undo manager, as the import runs in the application.
std::unique_ptr<ManagedObjectContext> windowContext(const std::shared_ptr<PersistentStoreCoordinator> &coordinator)
{
    auto context = std::make_unique<ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

void importInto(ManagedObjectContext &context, const QString &file, benchmark::State &state)
{
    INXMLImportController controller(context);
    Error error;
    if (!controller.importFromURL(file, &error))
        state.SkipWithError(qPrintable(error.toString()));
}

void report(benchmark::State &state, const QElapsedTimer &timer)
{
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    state.counters["peak_MB"] = peakMemoryMiB();
}

void BM_Import(benchmark::State &state)
{
    ensureBenchApplication();
    const int documents = int(state.range(0));
    const bool withAdapter = state.range(1) != 0;
    const QString file = xmlFile(documents);
    for (auto _ : state) {
        Package package;
        auto coordinator = openBenchStore(package.store());
        auto context = windowContext(coordinator);
        std::unique_ptr<SPCoreDataAdapter> adapter;
        if (withAdapter)
            adapter = std::make_unique<SPCoreDataAdapter>(*context, kDevice);
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        importInto(*context, file, state);
        report(state, timer);
    }
    state.counters["documents"] = documents;
}

// One import with the adapter, kept for the phases after it.
struct ImportedPackage
{
    Package package;
    explicit ImportedPackage(int documents)
    {
        auto coordinator = openBenchStore(package.store());
        auto context = windowContext(coordinator);
        SPCoreDataAdapter adapter(*context, kDevice);
        INXMLImportController controller(*context);
        Error error;
        if (!controller.importFromURL(xmlFile(documents), &error))
            qFatal("%s", qPrintable(error.toString()));
    }
};

void BM_ReopenAfterImport(benchmark::State &state)
{
    ensureBenchApplication();
    const int documents = int(state.range(0));
    ImportedPackage imported(documents);
    qsizetype pending = 0;
    for (auto _ : state) {
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        auto coordinator = openBenchStore(imported.package.store());
        auto context = windowContext(coordinator);
        SPCoreDataAdapter adapter(*context, kDevice);
        report(state, timer);
        pending = adapter.unsyncedChangeSet().insertedObjects().size();
    }
    state.counters["documents"] = documents;
    state.counters["pending_objects"] = double(pending);
}

void BM_SyncPreparationAfterImport(benchmark::State &state)
{
    ensureBenchApplication();
    const int documents = int(state.range(0));
    ImportedPackage imported(documents);
    auto coordinator = openBenchStore(imported.package.store());
    auto context = windowContext(coordinator);
    SPCoreDataAdapter adapter(*context, kDevice);
    for (auto _ : state) {
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        SPChangeSet unsynced;
        Error error;
        if (!adapter.willBeginSync(&unsynced, &error))
            state.SkipWithError(qPrintable(error.toString()));
        report(state, timer);
        // A failed sync keeps the changes: the next run prepares the same set.
        Error unrecorded;
        if (!adapter.didFinishSync(Error(Error::kAppDomain, Error::kAppCode, QStringLiteral("not pushed")), &unrecorded))
            state.SkipWithError(qPrintable(unrecorded.toString()));
    }
    state.counters["documents"] = documents;
}

// Reading back one save record of the import (500 documents): its binary property list, the keyed archive
// over it, and the change set, each step timed in milliseconds; and archiving that change set again.
void BM_ReadOneImportRecord(benchmark::State &state)
{
    ensureBenchApplication();
    ImportedPackage imported(1000);
    auto coordinator = openBenchStore(imported.package.store());
    std::vector<SaveRecord> records;
    if (!coordinator->saveRecords(&records, nullptr, 0, 1) || records.empty()) {
        state.SkipWithError("no save record");
        return;
    }
    const QByteArray data = records.front().data;
    double parse = 0, unarchive = 0, changeSet = 0, archive = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(PropertyList::fromData(data));
        parse = timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(SPChangeSet::unarchivedPropertyList(data));
        unarchive = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const std::optional<SPChangeSet> read = SPChangeSet::fromArchivedData(data);
        changeSet = timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(read->archivedData());
        archive = timer.nsecsElapsed() / 1e6;
    }
    state.counters["record_MB"] = double(data.size()) / (1024 * 1024);
    state.counters["plist_ms"] = parse;
    state.counters["unarchive_ms"] = unarchive;
    state.counters["change_set_ms"] = changeSet;
    state.counters["archive_ms"] = archive;
}
BENCHMARK(BM_ReadOneImportRecord)->Iterations(3)->Unit(benchmark::kMillisecond);

// How many change files the push wrote, and the largest.
void countChangeFiles(const QString &package, benchmark::State &state)
{
    qint64 largest = 0;
    qint64 total = 0;
    int files = 0;
    QDirIterator it(package + QStringLiteral("/Changes"), { QStringLiteral("*.change") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        largest = std::max(largest, it.fileInfo().size());
        total += it.fileInfo().size();
    }
    state.counters["change_files"] = files;
    state.counters["largest_change_MB"] = double(largest) / (1024 * 1024);
    state.counters["changes_MB"] = double(total) / (1024 * 1024);
}

// The first sync after the import: the engine as the document drives it, pushing everything imported.
void BM_FirstSyncAfterImport(benchmark::State &state)
{
    ensureBenchApplication();
    const int documents = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto imported = std::make_unique<ImportedPackage>(documents);
        auto coordinator = openBenchStore(imported->package.store());
        auto context = windowContext(coordinator);
        SPSyncFolderTiming timing;
        timing.relistIntervalMilliseconds = 0;
        SPSyncEngine engine(timing);
        engine.setSyncDataSource(imported->package.path(), kDevice, 1.0);
        engine.setDatabaseDataSource(context.get());
        state.ResumeTiming();
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        MainThreadProbe probe;
        engine.sync();
        probe.stop();
        report(state, timer);
        state.counters["longest_hold_ms"] = probe.longestHoldMs();
        state.counters["holds_over_100ms"] = probe.holdsOver100Ms();
        state.PauseTiming();
        if (engine.databaseDataSource()->unsyncedChangeSet().hasChanges())
            state.SkipWithError("the sync left changes unpushed");
        engine.setDatabaseDataSource(nullptr);
        countChangeFiles(imported->package.path(), state);
        state.ResumeTiming();
    }
    state.counters["documents"] = documents;
}

// Another device, with an empty store, taking in the first sync's change files (over as many syncs as its
// bound on incoming objects makes).
void BM_SecondDeviceTakesInImport(benchmark::State &state)
{
    ensureBenchApplication();
    const int documents = int(state.range(0));
    const QString other = QStringLiteral("OTHER");
    for (auto _ : state) {
        state.PauseTiming();
        auto imported = std::make_unique<ImportedPackage>(documents);
        SPSyncFolderTiming timing;
        timing.relistIntervalMilliseconds = 0;
        {
            auto coordinator = openBenchStore(imported->package.store());
            auto context = windowContext(coordinator);
            SPSyncEngine engine(timing);
            engine.setSyncDataSource(imported->package.path(), kDevice, 1.0);
            engine.setDatabaseDataSource(context.get());
            engine.sync();
            engine.setDatabaseDataSource(nullptr);
        }
        // Made after the push: its syncs must not run inside the pushing device's (events run between parts).
        QDir().mkpath(imported->package.path() + QStringLiteral("/Database/") + other);
        auto otherCoordinator = openBenchStore(imported->package.path() + QStringLiteral("/Database/") + other
                                               + QStringLiteral("/Ambrel.db"));
        auto otherContext = windowContext(otherCoordinator);
        SPSyncEngine receiver(timing);
        receiver.setSyncDataSource(imported->package.path(), other, 1.0);
        receiver.setDatabaseDataSource(otherContext.get());
        state.ResumeTiming();
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        // The syncs it takes, one after the other, as the event loop runs them.
        MainThreadProbe probe;
        int syncs = 0;
        do {
            receiver.sync();
            QCoreApplication::processEvents();
            ++syncs;
        } while (receiver.hasScheduledSync());
        probe.stop();
        report(state, timer);
        state.counters["syncs"] = syncs;
        state.counters["longest_hold_ms"] = probe.longestHoldMs();
        state.counters["holds_over_100ms"] = probe.holdsOver100Ms();
        state.PauseTiming();
        if (otherContext->countForFetchRequest(FetchRequest(QStringLiteral("Entry"))) != documents)
            state.SkipWithError("the other device did not take in every document");
        receiver.setDatabaseDataSource(nullptr);
        state.ResumeTiming();
    }
    state.counters["documents"] = documents;
}

void counts(benchmark::internal::Benchmark *benchmark)
{
    for (const int documents : { 1000, 3000, 10000 })
        benchmark->Arg(documents);
    // The size users migrate with; long (minutes) and several GB of disk, so only when asked.
    if (qEnvironmentVariableIsSet("AMBREL_BENCH_100000"))
        benchmark->Arg(100000);
}

void countsWithAndWithout(benchmark::internal::Benchmark *benchmark)
{
    for (const int documents : { 1000, 3000, 10000 }) {
        benchmark->Args({ documents, 0 });
        benchmark->Args({ documents, 1 });
    }
}

} // namespace

BENCHMARK(BM_Import)->Apply(countsWithAndWithout)->ArgNames({ "documents", "adapter" })->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReopenAfterImport)->Apply(counts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SyncPreparationAfterImport)->Apply(counts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstSyncAfterImport)->Apply(counts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SecondDeviceTakesInImport)->Apply(counts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
