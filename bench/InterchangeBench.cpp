// The whole-database XML file at scale: a database of 100,000 documents with 20 lines each (set
// AMBREL_BENCH_DOCUMENTS for another count) exported and imported into an empty database, beside a bare
// libxml2 write of a file of the same shape and a bare streaming parse of the exported file, in one run.
// AMBREL_BENCH_SOURCE=large exports the benchmarks' database of a business instead (LargeDatabase: many
// clients, items, document types, payments and documents made from others, which the import links at its
// end; AMBREL_LARGE_DATABASE_DOCUMENTS sets its size), so the import reads a file as a user's export is.
// Reports seconds, the ratios to the bare libxml2 work, the file size and the peak memory of each phase
// (the process's resident high-water mark, reset before each phase). Last, an import cancelled half-way
// shows the database left as it was. The export command's export (its own context, progress, event
// loop turns) runs beside the plain one. AMBREL_BENCH_DIR names a folder that keeps the source database
// and the files between runs (the source is built once per document count); a temporary folder otherwise.
// The parse and the import also report their processor time and its ratio (the import's of every thread,
// its writer's and index builder's with its main thread's, and the main thread's apart), the export the
// processor time of the whole process, its own thread and the busiest others; AMBREL_BENCH_IMPORT_PAGE sets the
// import's page size (root elements per save). The import also reports its last step, making the
// indexes: its seconds and the longest wait between two of its progress reports. The export command and
// the import report the longest hold of the main thread (MainThreadProbe) and the holds over 100 ms, with
// how many of them the main thread spent over 100 ms on a processor (the rest of a hold is a wait for one).
//
// The floor: bare SQLite writing the rows the import wrote (read back from its database, outside the
// timed part) into a new store of the same schema, with prepared statements, one transaction per page
// of documents and the store's journal and sync settings, so the import's cost can be told apart from
// what its rows cost SQLite. It runs once for each of kFloorVariants: the to-one relationships' indexes
// over every row or partial (`WHERE col IS NOT NULL`, as the store makes them), candidates for a lower
// floor (a larger cache, larger transactions, the indexes built at the end as the import does for tables
// it fills from empty), and the floor's parts (the rows alone; without waiting for the disk).
#include "BenchStore.h"
#include "LargeDatabase.h"
#include "MainThreadProbe.h"
#include "Interchange/XML/INXMLExportController.h"
#include "Interchange/XML/INXMLExporter.h"
#include "Interchange/XML/INXMLImportController.h"
#include "Interchange/XML/INXMLImportProgress.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "ProcessMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLinesPerDocument = 20;
constexpr int kDocumentsPerSave = 2000;

// Whether the file is an export of the benchmarks' database of a business.
bool exportsLargeDatabase()
{
    return qEnvironmentVariable("AMBREL_BENCH_SOURCE") == QLatin1String("large");
}

int documentCount()
{
    if (exportsLargeDatabase())
        return LargeDatabase::forBenchmarks().shape().documents;
    const int count = qEnvironmentVariableIntValue("AMBREL_BENCH_DOCUMENTS");
    return count > 0 ? count : 100000;
}

// A context as the import's (with undo) or as the benchmark's own work (without).
std::unique_ptr<ManagedObjectContext> contextOn(const std::shared_ptr<PersistentStoreCoordinator> &coordinator,
                                                bool undo)
{
    if (!undo)
        return newBenchContext(coordinator);
    auto context = std::make_unique<ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

template<class T> T *insert(ManagedObjectContext &context)
{
    return context.insertNewObject<T>(QString::fromLatin1(T::kEntityName));
}

// The source database: one client, currency, unit and item group, and the documents, saved in batches
// from fresh contexts so that building it stays small.
struct Source
{
    QTemporaryDir temporary;
    QDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    QString file;
    double exportSeconds = 0;
    double exportPeak = 0;

    Source()
    {
        const QString kept = qEnvironmentVariable("AMBREL_BENCH_DIR");
        dir = QDir(kept.isEmpty() ? temporary.path() : kept);
        dir.mkpath(QStringLiteral("."));
        file = dir.filePath(QStringLiteral("Export.xml"));
        if (exportsLargeDatabase()) {
            // A copy: opening a store may write to it, and the benchmarks' database stays as it was made.
            coordinator = openBenchStore(LargeDatabase::forBenchmarks().copyStore(dir.filePath(QStringLiteral("Large"))));
            return;
        }
        const QString store = dir.filePath(QStringLiteral("Source-%1.db").arg(documentCount()));
        if (QFile::exists(store)) {
            coordinator = openBenchStore(store);
            if (contextOn(coordinator, false)->countForFetchRequest(FetchRequest(QStringLiteral("Entry"))) == documentCount())
                return;
            coordinator.reset();
            QFile::remove(store);
        }
        coordinator = openBenchStore(store);
        auto context = contextOn(coordinator, false);
        auto *euro = insert<MOCurrency>(*context);
        euro->setCode(QStringLiteral("EUR"));
        euro->setRounding(Decimal::fromString(u"0.01"));
        auto *client = insert<MOClient>(*context);
        client->setNr(QStringLiteral("1"));
        client->setCompany(QStringLiteral("Bench & Co"));
        client->addNewClientContact()->setLastName(QStringLiteral("Meyer"));
        auto *unit = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
        auto *group = insert<MOItemGroup>(*context);
        group->setName(QStringLiteral("Goods"));
        auto *type = MOEntryType::insertBuiltInEntryTypeForName(QStringLiteral("Invoice"), *context);
        Error error;
        if (!context->save(&error))
            qFatal("%s", qPrintable(error.toString()));
        const ManagedObjectID ids[] = {euro->objectID(), client->objectID(), unit->objectID(), group->objectID(),
                                       type->objectID()};
        const int documents = documentCount();
        for (int done = 0; done < documents; done += kDocumentsPerSave) {
            auto batch = contextOn(coordinator, false);
            auto *batchEuro = static_cast<MOCurrency *>(batch->existingObjectWithID(ids[0]));
            auto *batchClient = static_cast<MOClient *>(batch->existingObjectWithID(ids[1]));
            auto *batchUnit = static_cast<MOUnit *>(batch->existingObjectWithID(ids[2]));
            auto *batchGroup = static_cast<MOItemGroup *>(batch->existingObjectWithID(ids[3]));
            auto *batchType = static_cast<MOEntryType *>(batch->existingObjectWithID(ids[4]));
            for (int n = done; n < std::min(documents, done + kDocumentsPerSave); ++n) {
                auto *entry = insert<MOEntry>(*batch);
                entry->setEntryType(batchType);
                entry->setClient(batchClient);
                entry->setCurrency(batchEuro);
                entry->setCurrencyRate(Decimal(1));
                entry->setNr(QStringLiteral("R-%1").arg(n, 6, 10, QLatin1Char('0')));
                entry->setCounterValue(n + 1);
                entry->setEntryDate(QDateTime(QDate(2021, 1, 1).addDays(n % 365), QTime(9, 0), QTimeZone::utc()));
                entry->setHeader(QStringLiteral("Thank you for your order."));
                for (int l = 0; l < kLinesPerDocument; ++l) {
                    auto *line = insert<MOLineItem>(*batch);
                    line->setType(MOLineItem::kItem);
                    line->setOrder(l);
                    line->setTitle(QStringLiteral("Article %1").arg(l));
                    line->setDesc(QStringLiteral("A description of the article that runs to some length."));
                    line->setItemNr(QString::number(1000 + l));
                    line->setQuantity1(Decimal(1 + l % 5));
                    line->setUnit1(batchUnit);
                    line->setPrice(Decimal::fromString(u"12.34"));
                    line->setCostPrice(Decimal::fromString(u"7.5"));
                    line->setItemGroup(batchGroup);
                    line->setEntry(entry);
                }
            }
            if (!batch->save(&error))
                qFatal("%s", qPrintable(error.toString()));
        }
    }
};

Source &source()
{
    // The import lets the event loop run between elements, as in the application.
    ensureBenchApplication();
    static Source shared;
    return shared;
}

double g_startMegabytes = 0;

// The machine's one-minute load average: on a shared machine the times mean little without it.
double machineLoad()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

void report(benchmark::State &state, double seconds, double peak)
{
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["peak_MB"] = peak;
    state.counters["start_MB"] = g_startMegabytes;
    state.counters["load"] = machineLoad();
}

// The processor time of each of the process's threads so far, by thread id (/proc/self/task).
QHash<QString, double> threadProcessorSeconds()
{
    QHash<QString, double> seconds;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the name in parentheses (which may hold spaces): state, ..., utime (12th), stime (13th).
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        seconds.insert(thread, (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks);
    }
    return seconds;
}

// The processor time the threads spent since `before`: the whole process's, the calling thread's and
// the busiest other threads' (the writer's and the readers' run on a pool, so these are the pool's).
void reportProcessorTime(benchmark::State &state, const QHash<QString, double> &before)
{
    const QString self = QString::number(gettid());
    std::vector<double> others;
    double total = 0;
    const QHash<QString, double> after = threadProcessorSeconds();
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        const double spent = thread.value() - before.value(thread.key());
        total += spent;
        if (thread.key() == self)
            state.counters["cpu_this_thread"] = spent;
        else if (spent > 0)
            others.push_back(spent);
    }
    state.counters["cpu_seconds"] = total;
    std::sort(others.begin(), others.end(), std::greater<>());
    for (std::size_t i = 0; i < std::min<std::size_t>(others.size(), 6); ++i)
        state.counters["cpu_thread" + std::to_string(i + 1)] = others[i];
}

void BM_Export(benchmark::State &state)
{
    Source &db = source();
    for (auto _ : state) {
        auto context = contextOn(db.coordinator, false);
        resetPeakMemory();
        g_startMegabytes = residentMemoryMiB();
        const QHash<QString, double> processorBefore = threadProcessorSeconds();
        QElapsedTimer timer;
        timer.start();
        Error error;
        // The benchmark owns the context: the exporter may let go of what it read, a page at a time.
        INXMLExporter exporter(*context);
        exporter.setReleasesObjectsEvery(INXMLExporter::kDocumentsPerPage);
        if (!exporter.exportAll(db.file, &error))
            state.SkipWithError(qPrintable(error.toString()));
        db.exportSeconds = timer.nsecsElapsed() / 1e9;
        db.exportPeak = peakMemoryMiB();
        report(state, db.exportSeconds, db.exportPeak);
        reportProcessorTime(state, processorBefore);
    }
    state.counters["file_MB"] = QFileInfo(db.file).size() / 1048576.0;
    state.counters["documents"] = documentCount();
}

// What libxml2 alone costs for a file of the same shape and size: the elements of the export written
// with the text writer from constant values.
void BM_BareLibxml2Write(benchmark::State &state)
{
    Source &db = source();
    const QByteArray path = QFile::encodeName(db.dir.filePath(QStringLiteral("Bare.xml")));
    for (auto _ : state) {
        resetPeakMemory();
        g_startMegabytes = residentMemoryMiB();
        QElapsedTimer timer;
        timer.start();
        xmlTextWriterPtr writer = xmlNewTextWriterFilename(path.constData(), 0);
        xmlTextWriterSetIndent(writer, 1);
        xmlTextWriterSetIndentString(writer, BAD_CAST "  ");
        xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
        xmlTextWriterStartElement(writer, BAD_CAST "objects");
        const auto text = [writer](const char *name, const QByteArray &value) {
            xmlTextWriterWriteElement(writer, BAD_CAST name, BAD_CAST value.constData());
        };
        for (int n = 0; n < documentCount(); ++n) {
            xmlTextWriterStartElement(writer, BAD_CAST "entry");
            xmlTextWriterWriteAttribute(writer, BAD_CAST "type", BAD_CAST "Invoice");
            xmlTextWriterWriteAttribute(writer, BAD_CAST "id", BAD_CAST QByteArray("Entry" + QByteArray::number(n + 5)).constData());
            text("nr", "R-" + QByteArray::number(n).rightJustified(6, '0'));
            text("entryDate", "2021-01-01T09:00:00Z");
            text("counterValue", QByteArray::number(n + 1));
            xmlTextWriterStartElement(writer, BAD_CAST "client");
            xmlTextWriterWriteAttribute(writer, BAD_CAST "ref", BAD_CAST "Client2");
            xmlTextWriterEndElement(writer);
            text("header", "Thank you for your order.");
            text("currencyCode", "EUR");
            text("currencyRate", "1");
            text("discount", "0");
            xmlTextWriterStartElement(writer, BAD_CAST "lines");
            for (int l = 0; l < kLinesPerDocument; ++l) {
                xmlTextWriterStartElement(writer, BAD_CAST "lineItem");
                text("nr", QByteArray::number(1000 + l));
                text("title", "Article " + QByteArray::number(l));
                text("quantity1", QByteArray::number(1 + l % 5));
                text("unit1", "pc");
                text("price", "12.34");
                text("costPrice", "7.5");
                text("description", "A description of the article that runs to some length.");
                xmlTextWriterStartElement(writer, BAD_CAST "itemGroup");
                xmlTextWriterWriteAttribute(writer, BAD_CAST "ref", BAD_CAST "ItemGroup3");
                xmlTextWriterEndElement(writer);
                xmlTextWriterEndElement(writer);
            }
            xmlTextWriterEndElement(writer);
            xmlTextWriterEndElement(writer);
        }
        xmlTextWriterEndDocument(writer);
        xmlFreeTextWriter(writer);
        const double seconds = timer.nsecsElapsed() / 1e9;
        report(state, seconds, peakMemoryMiB());
        state.counters["export_ratio"] = db.exportSeconds / seconds;
    }
    state.counters["file_MB"] = QFileInfo(QFile::decodeName(path)).size() / 1048576.0;
}

double bareParseSeconds = 0;
double bareParseCpuSeconds = 0;

// This thread's processor time: on a loaded machine it tells the work apart from the waiting (the
// thread's own, since the source store's integrity check runs on another thread beside it).
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The whole process's processor time: the import writes its pages and builds its indexes on threads of
// their own while the main thread turns its event loop, so its own thread's time leaves out what SQLite
// costs it. Nothing else runs beside the import and the floor (their stores are checked as they open).
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A streaming parse of the exported file that visits every node and builds no tree.
void BM_BareLibxml2Parse(benchmark::State &state)
{
    Source &db = source();
    for (auto _ : state) {
        resetPeakMemory();
        g_startMegabytes = residentMemoryMiB();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuSeconds();
        xmlTextReaderPtr reader = xmlReaderForFile(QFile::encodeName(db.file).constData(), nullptr, XML_PARSE_NONET);
        qint64 nodes = 0;
        while (xmlTextReaderRead(reader) == 1)
            ++nodes;
        xmlFreeTextReader(reader);
        bareParseSeconds = timer.nsecsElapsed() / 1e9;
        bareParseCpuSeconds = cpuSeconds() - cpuStart;
        report(state, bareParseSeconds, peakMemoryMiB());
        state.counters["cpu_seconds"] = bareParseCpuSeconds;
        state.counters["nodes"] = double(nodes);
    }
}

// Counts the progress calls and cancels after a given share of the file. An import's last step, making
// the indexes, is timed apart: how long it took, and the longest the user saw no progress in it.
class BenchProgress : public INXMLImportProgress
{
public:
    void showProgress(const QString &title, qint64 maximum) override
    {
        m_maximum = maximum;
        lastTitle = title;
        if (m_shown++ > 0) {
            m_finishing.start();
            m_sinceStep.start();
        }
    }
    void setProgress(const QString &title, qint64 value) override
    {
        ++updates;
        m_value = value;
        lastTitle = title;
        if (m_finishing.isValid()) {
            longestFinishingWait = std::max(longestFinishingWait, m_sinceStep.nsecsElapsed() / 1e9);
            m_sinceStep.start();
        }
    }
    bool isCancelled() const override { return cancelAt > 0 && m_value >= qint64(m_maximum * cancelAt); }
    void closeProgress() override
    {
        if (m_finishing.isValid())
            finishingSeconds = m_finishing.nsecsElapsed() / 1e9;
    }

    qint64 updates = 0;
    double cancelAt = 0;
    double finishingSeconds = 0;
    double longestFinishingWait = 0;
    // Where the import is: what a hold of the main thread is told by.
    QString lastTitle;
    QString where() const { return QStringLiteral("%1 of %2: %3").arg(m_value).arg(m_maximum).arg(lastTitle.left(60)); }

private:
    qint64 m_maximum = 0;
    qint64 m_value = 0;
    int m_shown = 0;
    QElapsedTimer m_finishing;
    QElapsedTimer m_sinceStep;
};

// The application's export command: the window's context (with its undo manager, holding the documents
// its list shows) keeps its objects, and the export reads through a context of its own, telling its
// progress and turning the event loop between pages. Into a file of its own, so the import below reads
// the plain export's.
void BM_ExportCommand(benchmark::State &state)
{
    Source &db = source();
    const QString file = db.dir.filePath(QStringLiteral("ExportCommand.xml"));
    for (auto _ : state) {
        auto context = contextOn(db.coordinator, true);
        FetchRequest shown(QStringLiteral("Entry"));
        shown.fetchLimit = 50;
        const QList<ManagedObject *> held = context->executeFetchRequest(shown);
        resetPeakMemory();
        g_startMegabytes = residentMemoryMiB();
        QElapsedTimer timer;
        timer.start();
        BenchProgress progress;
        INXMLExportController controller(*context);
        controller.setProgress(&progress);
        Error error;
        MainThreadProbe probe;
        probe.setDescriber(MainThreadProbe::endedNow);
        if (!controller.exportToURL(file, &error))
            state.SkipWithError(qPrintable(error.toString()));
        probe.stop();
        probe.printHolds("export command");
        report(state, timer.nsecsElapsed() / 1e9, peakMemoryMiB());
        state.counters["longest_hold_ms"] = probe.longestHoldMs();
        state.counters["holds_over_100ms"] = probe.holdsOver100Ms();
        state.counters["holds_over_100ms_on_cpu"] = probe.holdsOver100MsOnProcessor();
        state.counters["longest_hold_cpu_ms"] = probe.longestHoldOnProcessorMs();
        state.counters["progress_updates"] = double(progress.updates);
        state.counters["held_objects"] = double(context->objectCount());
    }
    state.counters["file_MB"] = QFileInfo(file).size() / 1048576.0;
    state.counters["documents"] = documentCount();
}

// One import of the exported file into an empty database whose main context has its undo manager, as
// in the application: the import is one undo step.
struct ImportRun
{
    QTemporaryDir dir;
    std::unique_ptr<ManagedObjectContext> context;
    BenchProgress progress;
    bool imported = false;
    Error error;
    double seconds = 0;
    double cpu = 0; // every thread's but the probe's
    double mainThreadCpu = 0;
    double peak = 0;
    double longestHoldMs = 0;
    int holdsOver100Ms = 0;
    int holdsOver100MsOnCpu = 0;
    double longestHoldCpuMs = 0;
    int saves = 0;

    // `keptAt` names where the imported database stays once the run is over (a temporary folder's
    // file otherwise).
    explicit ImportRun(double cancelAt, const QString &keptAt = QString())
    {
        const QString path = keptAt.isEmpty() ? dir.filePath(QStringLiteral("Import.db")) : keptAt;
        QFile::remove(path);
        context = contextOn(openBenchStore(path), true);
        // The document's window listens to every save of its context, as in the application: a save costs
        // what its report costs too.
        QObject::connect(context.get(), &ManagedObjectContext::didSave, context.get(), [this] { ++saves; });
        progress.cancelAt = cancelAt;
        INXMLImportController controller(*context);
        controller.setProgress(&progress);
        if (const int page = qEnvironmentVariableIntValue("AMBREL_BENCH_IMPORT_PAGE"); page > 0)
            controller.setElementsPerPage(page);
        resetPeakMemory();
        g_startMegabytes = residentMemoryMiB();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processCpuSeconds();
        const double mainThreadCpuStart = cpuSeconds();
        MainThreadProbe probe;
        // With the moment the hold ended (CLOCK_MONOTONIC), to find it in a profile taken with that clock.
        probe.setDescriber([this] { return progress.where() + u' ' + MainThreadProbe::endedNow(); });
        imported = controller.importFromURL(source().file, &error);
        probe.stop();
        probe.printHolds("import");
        longestHoldMs = probe.longestHoldMs();
        holdsOver100Ms = probe.holdsOver100Ms();
        holdsOver100MsOnCpu = probe.holdsOver100MsOnProcessor();
        longestHoldCpuMs = probe.longestHoldOnProcessorMs();
        seconds = timer.nsecsElapsed() / 1e9;
        // The import's processor time, not the probe's.
        cpu = processCpuSeconds() - cpuStart - probe.threadCpuSeconds();
        mainThreadCpu = cpuSeconds() - mainThreadCpuStart;
        peak = peakMemoryMiB();
    }
};

double importSeconds = 0;
double importCpuSeconds = 0;

QString importedStorePath()
{
    return source().dir.filePath(QStringLiteral("Imported.db"));
}

void BM_Import(benchmark::State &state)
{
    for (auto _ : state) {
        ImportRun run(0, importedStorePath());
        importSeconds = run.seconds;
        importCpuSeconds = run.cpu;
        if (!run.imported)
            state.SkipWithError(qPrintable(run.error.toString()));
        report(state, run.seconds, run.peak);
        state.counters["import_ratio"] = bareParseSeconds > 0 ? run.seconds / bareParseSeconds : 0;
        state.counters["cpu_seconds"] = run.cpu;
        state.counters["cpu_main_thread"] = run.mainThreadCpu;
        state.counters["cpu_ratio"] = bareParseCpuSeconds > 0 ? run.cpu / bareParseCpuSeconds : 0;
        state.counters["progress_updates"] = double(run.progress.updates);
        state.counters["index_step_seconds"] = run.progress.finishingSeconds;
        state.counters["index_step_longest_wait"] = run.progress.longestFinishingWait;
        state.counters["longest_hold_ms"] = run.longestHoldMs;
        state.counters["holds_over_100ms"] = run.holdsOver100Ms;
        state.counters["holds_over_100ms_on_cpu"] = run.holdsOver100MsOnCpu;
        state.counters["longest_hold_cpu_ms"] = run.longestHoldCpuMs;
        state.counters["saves"] = run.saves;
        state.counters["entries"] = double(run.context->countForFetchRequest(FetchRequest(QStringLiteral("Entry"))));
    }
}

// --- The floor: the import's rows written by bare SQLite -------------------------------------------------

void check(int result, sqlite3 *db, const char *what)
{
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        qFatal("%s: %s", what, sqlite3_errmsg(db));
}

void exec(sqlite3 *db, const QString &sql)
{
    check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db, qPrintable(sql));
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    check(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr), db, qPrintable(sql));
    return statement;
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The single-column indexes of the to-one relationships in the store at `db`, by name, with their table
// and column.
struct ToOneIndex
{
    QString name;
    QString table;
    QString column;
};

std::vector<ToOneIndex> toOneIndexes(sqlite3 *db, const ManagedObjectModel &model)
{
    QSet<QString> toOne; // "Table.column"
    for (const EntityDescription *entity : model.entities()) {
        for (const RelationshipDescription *relationship : entity->relationships()) {
            if (!relationship->toMany)
                toOne.insert(entity->name() + QLatin1Char('.') + relationship->name);
        }
    }
    std::vector<ToOneIndex> result;
    sqlite3_stmt *names = prepare(db, QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                                     "AND sql IS NOT NULL"));
    while (sqlite3_step(names) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(names, 0)));
        const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(names, 1)));
        sqlite3_stmt *columns = prepare(db, QStringLiteral("PRAGMA index_info(%1)").arg(quotedName(name)));
        QStringList indexed;
        while (sqlite3_step(columns) == SQLITE_ROW)
            indexed << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(columns, 2)));
        sqlite3_finalize(columns);
        if (indexed.size() == 1 && toOne.contains(table + QLatin1Char('.') + indexed.first()))
            result.push_back({ name, table, indexed.first() });
    }
    sqlite3_finalize(names);
    return result;
}

// The rows of one table within a range of keys, as read from the imported database.
struct TableRows
{
    sqlite3_stmt *read = nullptr;   // the range's rows from the imported database
    sqlite3_stmt *insert = nullptr; // one row into the floor's store
    int columns = 0;
    std::vector<sqlite3_value *> values; // columns values a row, rows after each other

    void clear()
    {
        for (sqlite3_value *value : values)
            sqlite3_value_free(value);
        values.clear();
    }
};

struct FloorResult
{
    double seconds = 0;
    double cpu = 0;
    double indexSeconds = 0; // of them, building the indexes at the end
    qint64 rows = 0;
    int pages = 0;
};

// How the floor writes: the store's settings by default; each other value is a candidate to measure,
// and the last two take a part of the cost away to show what that part costs (never durable).
struct FloorOptions
{
    const char *label = "";
    bool partialToOneIndexes = true;
    int cacheKiB = 32 * 1024;
    int documentsPerPage = INXMLImportController::kElementsPerPage;
    bool indexesAtEnd = false; // every secondary index dropped first and built after the last page
    bool withoutIndexes = false; // the table inserts alone
    bool withoutSync = false; // synchronous=OFF: the commits' waiting for the disk left out
};

const FloorOptions kFloorVariants[] = {
    { "full to-one indexes", false },
    { "partial to-one indexes (the store's)" },
    { "cache 256 MiB", true, 256 * 1024 },
    { "2,000 documents a transaction", true, 32 * 1024, 2000 },
    { "10,000 documents a transaction", true, 32 * 1024, 10000 },
    { "indexes built at the end", true, 32 * 1024, INXMLImportController::kElementsPerPage, true },
    { "measure: no secondary indexes", true, 32 * 1024, INXMLImportController::kElementsPerPage, false, true },
    { "measure: synchronous=OFF", true, 32 * 1024, INXMLImportController::kElementsPerPage, false, false, true },
};

// The secondary indexes of the store at `db`: their names and the statements that make them.
std::vector<std::pair<QString, QString>> secondaryIndexes(sqlite3 *db)
{
    std::vector<std::pair<QString, QString>> indexes;
    sqlite3_stmt *list = prepare(db, QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    while (sqlite3_step(list) == SQLITE_ROW)
        indexes.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0))),
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 1))));
    sqlite3_finalize(list);
    return indexes;
}

// Writes the rows of the imported database at `importedPath` into a new store at `path`, a page of
// documents a transaction; only the writing is timed.
FloorResult writeFloor(const QString &importedPath, const QString &path, const FloorOptions &options)
{
    const bool partialToOneIndexes = options.partialToOneIndexes;
    QFile::remove(path);
    const ManagedObjectModelPtr model = AmbrelModel::currentModel();
    openBenchStore(path, model).reset(); // the schema and indexes the application makes
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // The store's own collations, which its index of clients names (SqliteStore::open registers them).
    check(SqlFunctions::registerAll(db) ? SQLITE_OK : SQLITE_ERROR, db, "register the store's functions");
    // The store's own settings (SqliteStore::open).
    exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    exec(db, options.withoutSync ? QStringLiteral("PRAGMA synchronous=OFF") : QStringLiteral("PRAGMA synchronous=FULL"));
    exec(db, QStringLiteral("PRAGMA cache_size=-%1").arg(options.cacheKiB));
    // The to-one indexes in the form asked for, whatever form the store made them in.
    exec(db, QStringLiteral("BEGIN"));
    for (const ToOneIndex &index : toOneIndexes(db, *model)) {
        exec(db, QStringLiteral("DROP INDEX %1").arg(quotedName(index.name)));
        exec(db, QStringLiteral("CREATE INDEX %1 ON %2 (%3)%4")
                     .arg(quotedName(index.name), quotedName(index.table), quotedName(index.column),
                          partialToOneIndexes ? QStringLiteral(" WHERE %1 IS NOT NULL").arg(quotedName(index.column))
                                              : QString()));
    }
    exec(db, QStringLiteral("COMMIT"));
    QStringList indexesToBuild;
    if (options.indexesAtEnd || options.withoutIndexes) {
        exec(db, QStringLiteral("BEGIN"));
        for (const auto &[name, statement] : secondaryIndexes(db)) {
            exec(db, QStringLiteral("DROP INDEX %1").arg(quotedName(name)));
            if (options.indexesAtEnd)
                indexesToBuild << statement;
        }
        exec(db, QStringLiteral("COMMIT"));
    }
    exec(db, QStringLiteral("ATTACH DATABASE '%1' AS imported").arg(QString(importedPath).replace(QStringLiteral("'"), QStringLiteral("''"))));

    // Every table of rows the import wrote, read and written by key range (join tables by their first key).
    std::vector<TableRows> tables;
    sqlite3_stmt *list = prepare(db, QStringLiteral("SELECT name FROM imported.sqlite_master WHERE type = 'table' "
                                                    "AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'ambrel%'"));
    while (sqlite3_step(list) == SQLITE_ROW) {
        const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
        sqlite3_stmt *count = prepare(db, QStringLiteral("SELECT count(*) FROM imported.%1").arg(quotedName(table)));
        sqlite3_step(count);
        const bool empty = sqlite3_column_int64(count, 0) == 0;
        sqlite3_finalize(count);
        if (empty)
            continue;
        TableRows rows;
        const QString key = table.startsWith(u"J_") ? QStringLiteral("a_pk") : QStringLiteral("\"_pk\"");
        rows.read = prepare(db, QStringLiteral("SELECT * FROM imported.%1 WHERE %2 >= ?1 AND %2 < ?2 ORDER BY %2")
                                    .arg(quotedName(table), key));
        rows.columns = sqlite3_column_count(rows.read);
        QStringList places;
        for (int c = 0; c < rows.columns; ++c)
            places << QStringLiteral("?");
        rows.insert = prepare(db, QStringLiteral("INSERT INTO main.%1 VALUES (%2)")
                                      .arg(quotedName(table), places.join(QLatin1Char(','))));
        tables.push_back(rows);
    }
    sqlite3_finalize(list);

    // Pages end at every documentsPerPage-th document's key (the few other elements of the file go into
    // the first page, as in the import).
    std::vector<qint64> bounds { 0 };
    sqlite3_stmt *documents = prepare(db, QStringLiteral("SELECT \"_pk\" FROM imported.\"Entry\" ORDER BY \"_pk\""));
    for (qint64 n = 0; sqlite3_step(documents) == SQLITE_ROW; ++n) {
        if (n > 0 && n % options.documentsPerPage == 0)
            bounds.push_back(sqlite3_column_int64(documents, 0));
    }
    sqlite3_finalize(documents);
    bounds.push_back(std::numeric_limits<qint64>::max());

    sqlite3_stmt *sequence = prepare(db, QStringLiteral("UPDATE main.ambrel_sequence SET next = ?"));
    FloorResult result;
    for (std::size_t page = 0; page + 1 < bounds.size(); ++page) {
        for (TableRows &rows : tables) {
            sqlite3_bind_int64(rows.read, 1, bounds[page]);
            sqlite3_bind_int64(rows.read, 2, bounds[page + 1]);
            while (sqlite3_step(rows.read) == SQLITE_ROW) {
                for (int c = 0; c < rows.columns; ++c)
                    rows.values.push_back(sqlite3_value_dup(sqlite3_column_value(rows.read, c)));
            }
            sqlite3_reset(rows.read);
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processCpuSeconds();
        exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        qint64 lastKey = 0;
        for (TableRows &rows : tables) {
            for (std::size_t at = 0; at < rows.values.size(); at += std::size_t(rows.columns)) {
                for (int c = 0; c < rows.columns; ++c)
                    sqlite3_bind_value(rows.insert, c + 1, rows.values[at + std::size_t(c)]);
                check(sqlite3_step(rows.insert), db, "insert");
                sqlite3_reset(rows.insert);
                lastKey = std::max(lastKey, sqlite3_value_int64(rows.values[at]));
                ++result.rows;
            }
        }
        sqlite3_bind_int64(sequence, 1, lastKey + 1);
        check(sqlite3_step(sequence), db, "sequence");
        sqlite3_reset(sequence);
        exec(db, QStringLiteral("COMMIT"));
        result.seconds += timer.nsecsElapsed() / 1e9;
        result.cpu += processCpuSeconds() - cpuStart;
        ++result.pages;
        for (TableRows &rows : tables)
            rows.clear();
    }
    sqlite3_finalize(sequence);
    if (!indexesToBuild.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processCpuSeconds();
        exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        for (const QString &statement : std::as_const(indexesToBuild))
            exec(db, statement);
        exec(db, QStringLiteral("COMMIT"));
        result.indexSeconds = timer.nsecsElapsed() / 1e9;
        result.seconds += result.indexSeconds;
        result.cpu += processCpuSeconds() - cpuStart;
    }
    for (TableRows &rows : tables) {
        sqlite3_finalize(rows.read);
        sqlite3_finalize(rows.insert);
    }
    sqlite3_close(db);
    return result;
}

// The argument picks one of kFloorVariants.
void BM_SQLiteFloor(benchmark::State &state)
{
    const FloorOptions &options = kFloorVariants[state.range(0)];
    state.SetLabel(options.label);
    for (auto _ : state) {
        if (!QFile::exists(importedStorePath())) {
            state.SkipWithError("the floor writes the import's rows: run BM_Import first");
            break;
        }
        resetPeakMemory();
        g_startMegabytes = residentMemoryMiB();
        const QString path = source().dir.filePath(QStringLiteral("Floor.db"));
        const FloorResult floor = writeFloor(importedStorePath(), path, options);
        QFile::remove(path);
        report(state, floor.seconds, peakMemoryMiB());
        state.counters["cpu_seconds"] = floor.cpu;
        state.counters["rows"] = double(floor.rows);
        state.counters["pages"] = floor.pages;
        state.counters["index_build_seconds"] = floor.indexSeconds;
        state.counters["floor_to_parse"] = bareParseSeconds > 0 ? floor.seconds / bareParseSeconds : 0;
        state.counters["import_to_floor"] = importSeconds > 0 ? importSeconds / floor.seconds : 0;
        state.counters["import_cpu_to_floor_cpu"] = importCpuSeconds > 0 ? importCpuSeconds / floor.cpu : 0;
    }
}

void BM_ImportCancelledHalfway(benchmark::State &state)
{
    for (auto _ : state) {
        ImportRun run(0.5);
        report(state, run.seconds, run.peak);
        // The pages saved before the cancel are gone from the database again.
        const bool unchanged = !run.imported && run.error.code() == INXMLImportController::kCancelledCode
            && !run.context->hasChanges()
            && run.context->countForFetchRequest(FetchRequest(QStringLiteral("LineItem"))) == 0;
        if (!unchanged)
            state.SkipWithError("the cancelled import left changes behind");
        state.counters["left_unchanged"] = unchanged ? 1 : 0;
    }
}

} // namespace

BENCHMARK(BM_Export)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportCommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BareLibxml2Write)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BareLibxml2Parse)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Import)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SQLiteFloor)->DenseRange(0, int(std::size(kFloorVariants)) - 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportCancelledHalfway)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
