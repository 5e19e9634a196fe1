// A window's list of documents over the large database (LargeDatabase: 100,000 documents), each step
// beside the store doing the same work without a list:
// - opening the list (fetch, newest first, and the first screen of rows read as a view reads them);
// - scrolling: a screen of rows not read before, anywhere in the list;
// - scrolling a screen at a time to the last row and back (time, and the memory held at the peak and
//   after the context released what the list let go), beside bare sqlite3 reading the same rows;
// - sorting by another column (natural number order);
// - filtering as the user types a client's name, one keystroke at a time;
// - a merged save of a background context that changes 1,000 documents (also with the fetched results
//   alone, to tell the item model's share from theirs).
// AMBREL_LARGE_DATABASE_DOCUMENTS=<n> runs on a database of n documents instead (made once per size).
#include "BenchStore.h"
#include "LargeDatabase.h"
#include "ProcessMemory.h"
#include "WidgetBenchmarks.h"

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "ViewsAndControls/Controllers/ArrayController.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// The rows a list shows on its first screen.
constexpr int kFirstScreen = 40;
constexpr int kChangedDocuments = 1000;

const LargeDatabase &database()
{
    return LargeDatabase::forBenchmarks();
}

const QList<SortDescriptor> kNewestFirst{SortDescriptor(QStringLiteral("entryDate"), false)};
const QList<SortDescriptor> kByNumber{SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural)};

QList<ArrangedColumn> documentColumns()
{
    return {{QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number")},
            {QStringLiteral("client"), QStringLiteral("client.company"), QStringLiteral("Client")},
            {QStringLiteral("entryDate"), QStringLiteral("entryDate"), QStringLiteral("Date")}};
}

// The window's list of documents, newest first.
void showDocuments(ArrayController &list, ManagedObjectContext *context)
{
    list.setColumns(documentColumns());
    list.setSortDescriptors(kNewestFirst);
    list.setFetch(context, QStringLiteral("Entry"));
}

// Reads a screen of rows from `first` on (the first screen by default) as a view does.
void readScreen(ArrayController &list, int first = 0)
{
    for (int row = first; row < first + kFirstScreen && row < list.count(); ++row) {
        for (int column = 0; column < list.columnCount(); ++column)
            benchmark::DoNotOptimize(list.data(list.index(row, column)));
    }
}

void readScreen(const QList<ManagedObject *> &objects, qsizetype first = 0)
{
    for (qsizetype row = first; row < first + kFirstScreen && row < objects.size(); ++row) {
        for (const ArrangedColumn &column : documentColumns())
            benchmark::DoNotOptimize(column.displayText(objects[row]->valueForKeyPath(column.keyPath)));
    }
}

// Screens visited while scrolling: each iteration a screen far from the last, none read twice.
constexpr int kScrolledScreens = 1000;

qsizetype scrolledScreen(qsizetype iteration, qsizetype rows)
{
    const qsizetype screens = std::max<qsizetype>(1, rows / kFirstScreen);
    return (iteration * 37 % screens) * kFirstScreen;
}

void reportRows(benchmark::State &state, qsizetype rows)
{
    state.counters["rows"] = double(rows);
}

void BM_List_Open(benchmark::State &state)
{
    qsizetype rows = 0;
    for (auto _ : state) {
        BenchStore store(database().storePath());
        ArrayController list;
        showDocuments(list, store.context.get());
        readScreen(list);
        rows = list.count();
        state.PauseTiming();
        store.context.reset();
        state.ResumeTiming();
    }
    reportRows(state, rows);
}

void BM_Store_Open(benchmark::State &state)
{
    qsizetype rows = 0;
    for (auto _ : state) {
        BenchStore store(database().storePath());
        const QList<ManagedObject *> objects
            = store.context->executeFetchRequest(FetchRequest(QStringLiteral("Entry"), {}, kNewestFirst));
        readScreen(objects);
        rows = objects.size();
        state.PauseTiming();
        store.context.reset();
        state.ResumeTiming();
    }
    reportRows(state, rows);
}

void BM_List_ScrollToAScreenNotReadBefore(benchmark::State &state)
{
    BenchStore store(database().storePath());
    ArrayController list;
    showDocuments(list, store.context.get());
    qsizetype iteration = 0;
    for (auto _ : state)
        readScreen(list, int(scrolledScreen(iteration++, list.count())));
    reportRows(state, list.count());
}

void BM_Store_ScrollToAScreenNotReadBefore(benchmark::State &state)
{
    BenchStore store(database().storePath());
    const QList<ManagedObject *> objects
        = store.context->executeFetchRequest(FetchRequest(QStringLiteral("Entry"), {}, kNewestFirst));
    qsizetype iteration = 0;
    for (auto _ : state)
        readScreen(objects, scrolledScreen(iteration++, objects.size()));
    reportRows(state, objects.size());
}

// The window releases what its lists let go once scrolling rests; here after every this many screens.
constexpr int kScreensBetweenRests = 125;

// Reads every screen from the first to the last and back, `screen(first)` for each, `rest()` after every
// kScreensBetweenRests of them.
template<typename Screen, typename Rest>
void scrollToTheEndAndBack(qsizetype rows, const Screen &screen, const Rest &rest)
{
    qsizetype shown = 0;
    const auto show = [&](qsizetype first) {
        screen(first);
        if (++shown % kScreensBetweenRests == 0)
            rest();
    };
    const qsizetype last = std::max<qsizetype>(0, rows - 1) / kFirstScreen * kFirstScreen;
    for (qsizetype first = 0; first <= last; first += kFirstScreen)
        show(first);
    for (qsizetype first = last; first >= 0; first -= kFirstScreen)
        show(first);
    rest();
}

// Memory above what the process held before scrolling: its peak, and what it keeps once scrolling is over
// (freed memory given back first), the most of any round; "anon" counts only the process's own memory
// (sampled whenever scrolling rests, and at the end), without the pages of the store's file that sqlite3
// maps and the kernel may take back at any time.
struct ScrollMemory
{
    double before = 0;
    double anonymousBefore = 0;
    double peak = 0;
    double anonymousPeak = 0;
    double kept = 0;
    double anonymousKept = 0;

    void start()
    {
        resetPeakMemory();
        before = residentMemoryMiB();
        anonymousBefore = anonymousMemoryMiB();
    }
    void sample() { anonymousPeak = std::max(anonymousPeak, anonymousMemoryMiB() - anonymousBefore); }
    void end()
    {
        sample();
        peak = std::max(peak, peakMemoryMiB() - before);
        resetPeakMemory();
        kept = std::max(kept, residentMemoryMiB() - before);
        anonymousKept = std::max(anonymousKept, anonymousMemoryMiB() - anonymousBefore);
    }
    void report(benchmark::State &state) const
    {
        state.counters["peak_MiB"] = peak;
        state.counters["kept_MiB"] = kept;
        state.counters["anon_peak_MiB"] = anonymousPeak;
        state.counters["anon_kept_MiB"] = anonymousKept;
    }
};

void BM_List_ScrollToTheEndAndBack(benchmark::State &state)
{
    BenchStore store(database().storePath());
    ArrayController list;
    showDocuments(list, store.context.get());
    readScreen(list);
    ScrollMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        scrollToTheEndAndBack(
            list.count(), [&](qsizetype first) { readScreen(list, int(first)); },
            [&] {
                memory.sample();
                store.context->releaseUnusedObjects();
            });
        state.PauseTiming();
        memory.end();
        state.ResumeTiming();
    }
    memory.report(state);
    state.counters["objects_kept"] = double(store.context->objectCount());
    reportRows(state, list.count());
}

// The same rows read by bare sqlite3, holding nothing: every row's columns in the list's order, then in
// the reverse order, each through one query.
void BM_Sqlite_ScrollToTheEndAndBack(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database().storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK)
        qFatal("sqlite3 cannot open the store");
    const char *const orders[] = { "Entry.entryDate DESC, Entry._pk", "Entry.entryDate, Entry._pk DESC" };
    ScrollMemory memory;
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        rows = 0;
        for (const char *order : orders) {
            const QByteArray sql = QByteArray("SELECT Entry.nr, Client.company, Entry.entryDate FROM Entry LEFT JOIN "
                                              "Client ON Client._pk = Entry.client ORDER BY ")
                + order;
            sqlite3_stmt *select = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr);
            while (sqlite3_step(select) == SQLITE_ROW) {
                for (int column = 0; column < 2; ++column)
                    benchmark::DoNotOptimize(
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, column)),
                                          sqlite3_column_bytes(select, column)));
                benchmark::DoNotOptimize(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(select, 2), Qt::UTC));
                ++rows;
            }
            sqlite3_finalize(select);
        }
        state.PauseTiming();
        memory.end();
        state.ResumeTiming();
    }
    sqlite3_close(db);
    memory.report(state);
    reportRows(state, rows / 2);
}

void BM_List_SortByAnotherColumn(benchmark::State &state)
{
    BenchStore store(database().storePath());
    ArrayController list;
    showDocuments(list, store.context.get());
    list.setSelectionIndex(3);
    bool byNumber = false;
    for (auto _ : state) {
        byNumber = !byNumber;
        list.setSortDescriptors(byNumber ? kByNumber : kNewestFirst);
        readScreen(list);
    }
    reportRows(state, list.count());
}

void BM_Store_SortByAnotherColumn(benchmark::State &state)
{
    BenchStore store(database().storePath());
    bool byNumber = false;
    qsizetype rows = 0;
    for (auto _ : state) {
        byNumber = !byNumber;
        const QList<ManagedObject *> objects = store.context->executeFetchRequest(
            FetchRequest(QStringLiteral("Entry"), {}, byNumber ? kByNumber : kNewestFirst));
        readScreen(objects);
        rows = objects.size();
    }
    reportRows(state, rows);
}

// The search as the user types the first letters of a client's company name, and clears it again.
QList<PredicatePtr> keystrokes(ManagedObjectContext &context)
{
    FetchRequest anyClient(QStringLiteral("Client"), Predicate::parse(QStringLiteral("company != nil")));
    anyClient.fetchLimit = 1;
    const QList<ManagedObject *> clients = context.executeFetchRequest(anyClient);
    const QString name = clients.isEmpty() ? QStringLiteral("Sch") : clients.first()->valueForKey(QStringLiteral("company")).toString();
    QList<PredicatePtr> typed;
    for (int length = 1; length <= std::min<qsizetype>(4, name.size()); ++length)
        typed.append(Predicate::parse(QStringLiteral("client.company CONTAINS[c] %@"), {name.left(length)}));
    typed.append(nullptr);
    return typed;
}

void BM_List_FilterAsTheUserTypes(benchmark::State &state)
{
    BenchStore store(database().storePath());
    const QList<PredicatePtr> typed = keystrokes(*store.context);
    ArrayController list;
    showDocuments(list, store.context.get());
    for (auto _ : state) {
        for (const PredicatePtr &filter : typed) {
            list.setFilterPredicate(filter);
            readScreen(list);
        }
    }
    state.counters["keystrokes"] = double(typed.size());
}

void BM_Store_FilterAsTheUserTypes(benchmark::State &state)
{
    BenchStore store(database().storePath());
    const QList<PredicatePtr> typed = keystrokes(*store.context);
    for (auto _ : state) {
        for (const PredicatePtr &filter : typed) {
            const QList<ManagedObject *> objects
                = store.context->executeFetchRequest(FetchRequest(QStringLiteral("Entry"), filter, kNewestFirst));
            readScreen(objects);
        }
    }
    state.counters["keystrokes"] = double(typed.size());
}

// A copy of the database with a background context that changes 1,000 documents per save; the main
// context merges each save, with or without a list over it.
struct MergeFixture
{
    MergeFixture()
        : store(database().copyStore(folder.path()))
        , background(ManagedObjectContext::ConcurrencyType::PrivateQueue)
    {
        background.setPersistentStoreCoordinator(store.coordinator);
        background.setUndoManager(nullptr);
        FetchRequest some(QStringLiteral("Entry"), {}, {SortDescriptor(QStringLiteral("entryDate"), false)});
        some.fetchLimit = kChangedDocuments;
        background.performAndWait([&] {
            for (ManagedObject *entry : background.executeFetchRequest(some))
                changed.append(entry);
        });
    }

    // Changes the documents in the background and saves there; the save to merge.
    ContextSaveInfo changeInBackground()
    {
        ContextSaveInfo saved;
        const QString comment = QStringLiteral("Checked %1").arg(++round);
        background.performAndWait([&] {
            for (ManagedObject *entry : std::as_const(changed))
                entry->setValueForKey(comment, QStringLiteral("comments"));
            QMetaObject::Connection connection = QObject::connect(
                &background, &ManagedObjectContext::didSave, [&](const ContextSaveInfo &info) { saved = info; });
            if (!background.save())
                qFatal("the background save failed");
            QObject::disconnect(connection);
        });
        return saved;
    }

    QTemporaryDir folder;
    BenchStore store;
    ManagedObjectContext background;
    QList<ManagedObject *> changed;
    int round = 0;
};

void BM_List_MergedSaveOf1000Documents(benchmark::State &state)
{
    MergeFixture fixture;
    ArrayController list;
    showDocuments(list, fixture.store.context.get());
    list.setSelectionIndex(10);
    for (auto _ : state) {
        state.PauseTiming();
        const ContextSaveInfo saved = fixture.changeInBackground();
        state.ResumeTiming();
        fixture.store.context->mergeChangesFromContextDidSave(saved);
        fixture.store.context->processPendingChanges();
        readScreen(list);
    }
    reportRows(state, list.count());
}

// The fetched results alone, without the item model on top: where the list's share of the time goes.
void BM_FetchedResults_MergedSaveOf1000Documents(benchmark::State &state)
{
    MergeFixture fixture;
    FetchedResults results(*fixture.store.context, FetchRequest(QStringLiteral("Entry"), {}, kNewestFirst));
    results.performFetch();
    for (auto _ : state) {
        state.PauseTiming();
        const ContextSaveInfo saved = fixture.changeInBackground();
        state.ResumeTiming();
        fixture.store.context->mergeChangesFromContextDidSave(saved);
        fixture.store.context->processPendingChanges();
        readScreen(results.fetchedObjects());
    }
    reportRows(state, results.count());
}

void BM_Store_MergedSaveOf1000Documents(benchmark::State &state)
{
    MergeFixture fixture;
    const QList<ManagedObject *> objects
        = fixture.store.context->executeFetchRequest(FetchRequest(QStringLiteral("Entry"), {}, kNewestFirst));
    for (auto _ : state) {
        state.PauseTiming();
        const ContextSaveInfo saved = fixture.changeInBackground();
        state.ResumeTiming();
        fixture.store.context->mergeChangesFromContextDidSave(saved);
        fixture.store.context->processPendingChanges();
        readScreen(objects);
    }
    reportRows(state, objects.size());
}

} // namespace

BENCHMARK(BM_List_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List_ScrollToAScreenNotReadBefore)->Iterations(kScrolledScreens)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Store_ScrollToAScreenNotReadBefore)->Iterations(kScrolledScreens)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_List_ScrollToTheEndAndBack)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_ScrollToTheEndAndBack)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List_SortByAnotherColumn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store_SortByAnotherColumn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List_FilterAsTheUserTypes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store_FilterAsTheUserTypes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List_MergedSaveOf1000Documents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchedResults_MergedSaveOf1000Documents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store_MergedSaveOf1000Documents)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The database made (once per build folder) before anything is timed.
    return runWidgetBenchmarks(argc, argv, [] { database(); });
}
