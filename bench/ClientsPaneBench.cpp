// The clients pane over 100,000 clients (with 20,000 documents, so that payment statuses vary): the
// window opened on the contacts until the pane's first screen shows ("attach"), the list scrolled to its
// end, a filter chosen ("Overdue", "Open", "Paid", "Companies") and a search typed, each until the first
// screen shows; the client picker's first results, without text and with a typed one. Beside them, bare
// sqlite3 over the same store listing the same rows.
//
//     bench_ClientsPaneBench --benchmark_counters_tabular=true
#include "BenchWorkbench.h"
#include "LargeDatabase.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "ProcessMemory.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Contacts/INClientPicker.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

namespace {

constexpr int kFirstScreen = 40;
// A last name that companies and persons among the clients carry.
const char kSearchedName[] = "bauer";

LargeDatabase::Shape clientsShape()
{
    LargeDatabase::Shape shape;
    shape.clients = 100'000;
    shape.documents = 20'000;
    shape.linesPerDocument = 2;
    shape.items = 100;
    return shape;
}

const LargeDatabase &database()
{
    static const LargeDatabase large { clientsShape() };
    return large;
}

// Reads the rows from `first` on as the list's view shows them; the rows listed.
qsizetype showScreen(INWorkbenchContentController *pane, qsizetype first = 0)
{
    ArrayController *list = pane->arrayController();
    for (qsizetype row = std::max<qsizetype>(first, 0); row < first + kFirstScreen && row < list->count(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column)
            benchmark::DoNotOptimize(list->data(list->index(int(row), column)));
    }
    return list->count();
}

// The window opened on its first node, the contacts; the clients pane.
INWorkbenchContentController *clientsPane(INWorkbench *workbench)
{
    QCoreApplication::processEvents();
    auto *pane = dynamic_cast<INWorkbenchClientController *>(workbench->currentContentController());
    if (!pane)
        qFatal("the window did not open on the clients pane");
    return pane;
}

// The window opened until the clients pane's first screen shows: "window_ms" the window with its sidebar
// and the pane attached to the store, "first_screen_ms" the rows read.
void BM_ClientsPane_Attach(benchmark::State &state)
{
    qsizetype rows = 0;
    double peak = 0;
    double windowMilliseconds = 0;
    double screenMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        {
            QElapsedTimer timer;
            timer.start();
            BenchWorkbench application(database());
            INWorkbenchContentController *pane = clientsPane(application.open());
            windowMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            rows = showScreen(pane);
            screenMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            peak = std::max(peak, peakMemoryMiB());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = peak;
    state.counters["window_ms"] = windowMilliseconds / double(state.iterations());
    state.counters["first_screen_ms"] = screenMilliseconds / double(state.iterations());
}

// One change of the shown pane, timed until its screen shows, then undone outside the time: the list
// scrolled to its end, a filter of the pane chosen by its title, or the search typed.
enum class Step { ScrollToEnd, Filter, Search };

struct PaneChange
{
    const char *name;
    Step step;
};

const PaneChange kPaneChanges[] = {
    { "scroll to the end", Step::ScrollToEnd }, { "Overdue", Step::Filter }, { "Open", Step::Filter },
    { "Paid", Step::Filter }, { "Companies", Step::Filter }, { "search", Step::Search },
};

PredicatePtr filterNamed(INWorkbenchContentController *pane, const char *title)
{
    for (const auto &group : pane->availableFilterPredicates())
        for (const auto &filter : group)
            if (filter.title == QLatin1String(title))
                return filter.predicate;
    qFatal("no filter %s", title);
}

qsizetype apply(const PaneChange &change, INWorkbenchContentController *pane)
{
    switch (change.step) {
    case Step::ScrollToEnd:
        return showScreen(pane, pane->arrayController()->count() - kFirstScreen);
    case Step::Filter:
        pane->setSelectedFilterPredicate(filterNamed(pane, change.name));
        break;
    case Step::Search:
        pane->setSearchText(QString::fromLatin1(kSearchedName));
        break;
    }
    return showScreen(pane);
}

void undo(const PaneChange &change, INWorkbenchContentController *pane)
{
    if (change.step == Step::Filter)
        pane->setSelectedFilterPredicate(nullptr);
    else if (change.step == Step::Search)
        pane->setSearchText(QString());
}

// The pane shown, then range(0)'s change until its screen shows; "objects_read" what the context read.
void BM_ClientsPane_Change(benchmark::State &state)
{
    const PaneChange &change = kPaneChanges[state.range(0)];
    BenchWorkbench application(database());
    INWorkbenchContentController *pane = clientsPane(application.open());
    ManagedObjectContext &context = *pane->managedObjectContext();
    showScreen(pane);
    resetPeakMemory();
    qsizetype rows = 0;
    double objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        context.releaseUnusedObjects();
        const qsizetype before = context.objectCount();
        state.ResumeTiming();
        rows = apply(change, pane);
        state.PauseTiming();
        objects = double(context.objectCount() - before);
        undo(change, pane);
        showScreen(pane);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["objects_read"] = objects;
    state.counters["peak_MB"] = peakMemoryMiB();
    state.SetLabel(change.name);
}

// The picker's first results: range(0) 0 without text (the clients by company), 1 with kSearchedName's
// first letters typed, as the picker asks the store once typing pauses.
void BM_ClientPicker_FirstResults(benchmark::State &state)
{
    const QString typed = state.range(0) == 0 ? QString() : QString::fromLatin1(kSearchedName).left(3);
    BenchWorkbench application(database());
    ManagedObjectContext &context = *clientsPane(application.open())->managedObjectContext();
    qsizetype results = 0;
    for (auto _ : state) {
        state.PauseTiming();
        context.releaseUnusedObjects();
        state.ResumeTiming();
        const QList<MOClient *> found = INClientPicker::clientsMatching(context, typed, INClientPicker::ClientsSegment);
        for (const MOClient *client : found)
            benchmark::DoNotOptimize(INClientPicker::titleOfClient(*client));
        results = found.size();
    }
    state.counters["results"] = double(results);
    state.SetLabel(typed.isEmpty() ? "no text" : "typed");
}

// Bare sqlite3 over the same store: range(0) 0, every client key in the pane's first order (the default
// contact's first name) and the first screen's rows; 1, the same for the search of kSearchedName (LIKE,
// which folds ASCII only); 2, the picker's first 50 clients holding the typed letters, by company.
void BM_Sqlite_Clients(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database().storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray joins = QByteArrayLiteral(" FROM Client c LEFT JOIN ClientContact k ON k._pk = c.defaultContact"
                                               " LEFT JOIN Address a ON a._pk = c.defaultAddress");
    const QByteArray matches = QByteArrayLiteral(" (c.company LIKE ?1 OR k.lastName LIKE ?1 OR k.firstName LIKE ?1"
                                                 " OR k.email LIKE ?1 OR a.city LIKE ?1 OR c.nr LIKE ?2)");
    QByteArray keys;
    QByteArray pattern;
    switch (state.range(0)) {
    case 0:
        keys = "SELECT c._pk" + joins + " ORDER BY k.firstName COLLATE NOCASE, c._pk";
        break;
    case 1:
        keys = "SELECT c._pk" + joins + " WHERE" + matches + " ORDER BY k.firstName COLLATE NOCASE, c._pk";
        pattern = kSearchedName;
        break;
    default:
        keys = "SELECT c._pk" + joins + " WHERE c.isClient = 1 AND" + matches
            + " ORDER BY c.company COLLATE NOCASE, k.lastName COLLATE NOCASE, k.firstName COLLATE NOCASE LIMIT 50";
        pattern = QByteArray(kSearchedName).left(3);
        break;
    }
    const QByteArray contains = "%" + pattern + "%";
    const QByteArray begins = pattern + "%";
    const QByteArray byKey = QByteArrayLiteral("SELECT c.*, k.*, a.*") + joins + " WHERE c._pk = ?1";
    qsizetype listed = 0;
    for (auto _ : state) {
        std::vector<qint64> all;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, keys.constData(), -1, &statement, nullptr);
        if (!pattern.isEmpty()) {
            sqlite3_bind_text(statement, 1, contains.constData(), int(contains.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, begins.constData(), int(begins.size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            all.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, byKey.constData(), -1, &statement, nullptr);
        for (std::size_t row = 0; row < all.size() && row < std::size_t(kFirstScreen); ++row) {
            sqlite3_bind_int64(statement, 1, all[row]);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            }
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        listed = qsizetype(all.size());
    }
    sqlite3_close(db);
    state.counters["rows"] = double(listed);
    const char *labels[] = { "list", "search", "picker" };
    state.SetLabel(labels[state.range(0)]);
}

} // namespace

BENCHMARK(BM_ClientsPane_Attach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientsPane_Change)->DenseRange(0, int(std::size(kPaneChanges)) - 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ClientPicker_FirstResults)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_Clients)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    INWorkbenchClientController::registerController();
    BenchWorkbench::packageCopy(database()); // made (and copied) before anything is timed
    {
        // The first opening gives the store the current model's indexes and this device's state.
        BenchWorkbench first(database());
        first.open();
    }
    // The list starts in its first order, whatever an earlier run chose.
    database().services().defaults->removeValue(QString::fromLatin1(INWorkbench::kClientControllerKey)
                                                + QStringLiteral("SortDescriptor"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
