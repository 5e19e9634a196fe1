// The clients pane over 100,000 clients (with 20,000 documents, so that payment statuses vary): the
// window opened on the contacts until the pane's first screen shows ("attach"), the list scrolled to its
// end, a filter chosen ("Overdue", "Open", "Paid", "Companies"), a search typed and another order chosen
// (the default contact's last name, the name), each until the first screen shows; the client picker's
// first results, without text and with a typed one. Beside them, bare sqlite3 over the same store listing
// the same rows. And the repair of an older file's stored client defaults at its open, which runs once per
// file, beside bare sqlite3 making the same repair.
//
//     bench_ClientsPaneBench --benchmark_counters_tabular=true
#include "BenchPane.h"
#include "BenchWorkbench.h"
#include "LargeDatabase.h"

#include "BenchStore.h"
#include "Model/Entities/ClientDefaults.h"
#include "Model/Entities/MOClient.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "Workbench/Contacts/INClientPicker.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using BenchPane::showScreen;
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

// A business with ten clients, against which the picker over 100,000 is measured.
constexpr int kFewClients = 10;
const LargeDatabase &fewClients()
{
    static const LargeDatabase small { [] {
        LargeDatabase::Shape shape;
        shape.clients = kFewClients;
        shape.documents = 20;
        shape.linesPerDocument = 2;
        shape.items = 10;
        return shape;
    }() };
    return small;
}

// The window opened on its first node, the contacts; the clients pane.
INWorkbenchContentController *clientsPane(INWorkbench *workbench)
{
    auto *pane = dynamic_cast<INWorkbenchClientController *>(BenchWorkbench::waitForPane(workbench));
    if (!pane)
        qFatal("the window did not open on the clients pane");
    return pane;
}

// The window opened on its first node, the contacts, until the clients pane's first screen shows; the
// whole list comes after it (counters whole_ms, whole_hold_ms).
void BM_ClientsPane_Attach(benchmark::State &state)
{
    BenchPane::timeOpening(state, database(),
                           [](INWorkbench *workbench) { return showScreen(clientsPane(workbench)); });
}

// One change of the shown pane, timed until its screen shows, then undone outside the time.
using Step = BenchPane::PaneChange::Step;
const BenchPane::PaneChange kPaneChanges[] = {
    { "scroll to the end", Step::ScrollToEnd },
    { "Overdue", Step::Filter },
    { "Open", Step::Filter },
    { "Paid", Step::Filter },
    { "Companies", Step::Filter },
    { "search", Step::Search, kSearchedName },
    { "sort by last name", Step::Sort, "defaultContact.lastName" },
    { "sort by name", Step::Sort, "primaryName" },
};
// The pane's first order, which an undone sort goes back to.
const char kFirstSort[] = "defaultContact.firstName";

// The pane shown, then range(0)'s change until its screen shows.
void BM_ClientsPane_Change(benchmark::State &state)
{
    BenchPane::timePaneChange(state, database(), clientsPane, kPaneChanges[state.range(0)], kFirstSort);
}

// The picker's first results: range(0) 0 without text (the clients by company), 1 with kSearchedName's
// first letters typed, as the picker asks the store once typing pauses; range(1) the clients of the
// database, 100,000 or 10 (which the picker must open as fast as).
void BM_ClientPicker_FirstResults(benchmark::State &state)
{
    const QString typed = state.range(0) == 0 ? QString() : QString::fromLatin1(kSearchedName).left(3);
    BenchWorkbench application(state.range(1) == kFewClients ? fewClients() : database());
    INWorkbenchContentController *pane = clientsPane(application.open());
    BenchPane::waitForWholeList(pane);
    ManagedObjectContext &context = *pane->managedObjectContext();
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
// which folds ASCII only); 2, the picker's first 50 clients holding the typed letters, by company; 3, every
// client key by name (the company, or the default contact's names) and the first screen's rows; 4, as 2
// in the picker's own order (company without regard to case, then number naturally, by the store's
// collations) over a copy the application opened once, so that it has the store's index in that order;
// 5 and 6, as 0 on a connection opened in each iteration (the pair of the attach, whose window opens the
// store anew): 5 as bare sqlite3 comes, 6 with the page cache and file mapping the store's connections use;
// 7, as 0 for the clients with a sent invoice or credit note whose kept balance is still owing past its
// due date, that owe on the whole (their documents' kept grosses, credit notes counting against them, less
// the payments for them and those not assigned to one), over the copy the application opened: the pair of
// the "Overdue" filter.
void BM_Sqlite_Clients(benchmark::State &state)
{
    const QByteArray joins = QByteArrayLiteral(" FROM Client c LEFT JOIN ClientContact k ON k._pk = c.defaultContact"
                                               " LEFT JOIN Address a ON a._pk = c.defaultAddress");
    const QByteArray matches = QByteArrayLiteral(" (c.company LIKE ?1 OR k.lastName LIKE ?1 OR k.firstName LIKE ?1"
                                                 " OR k.email LIKE ?1 OR a.city LIKE ?1 OR c.nr LIKE ?2)");
    QByteArray keys;
    QByteArray pattern;
    switch (state.range(0)) {
    case 0:
    case 5:
    case 6:
        keys = "SELECT c._pk" + joins + " ORDER BY k.firstName COLLATE NOCASE, c._pk";
        break;
    case 1:
        keys = "SELECT c._pk" + joins + " WHERE" + matches + " ORDER BY k.firstName COLLATE NOCASE, c._pk";
        pattern = kSearchedName;
        break;
    case 7: {
        // A payment as it counts: money paid out counts against the document or client it is for.
        const QByteArray directed
            = "CASE WHEN p.isOutgoing = 1 THEN -CAST(p.amount AS REAL) ELSE CAST(p.amount AS REAL) END";
        keys = "SELECT c._pk" + joins
            + " WHERE c._pk IN (SELECT e.client FROM Entry e JOIN EntryType t ON t._pk = e.entryType"
              " WHERE e.sentDate IS NOT NULL AND t.balanceType IN (1, -1) AND CAST(e.keptBalance AS REAL) > 0"
              " AND e.dueDate < ?1)"
              " AND round((SELECT COALESCE(sum(CASE t.balanceType WHEN 1 THEN 1 ELSE -1 END * CAST(e.keptGross AS REAL)"
              " - COALESCE((SELECT sum("
            + directed
            + ") FROM Payment p WHERE p.entry = e._pk), 0)), 0)"
              " FROM Entry e JOIN EntryType t ON t._pk = e.entryType WHERE e.client = c._pk AND e.sentDate IS NOT NULL"
              " AND t.balanceType IN (1, -1)), 2)"
              " > round((SELECT COALESCE(sum("
            + directed
            + "), 0) FROM Payment p WHERE p.client = c._pk AND p.entry IS NULL), 2)"
              " ORDER BY k.firstName COLLATE NOCASE, c._pk";
        break;
    }
    case 3:
        keys = "SELECT c._pk" + joins
            + " ORDER BY CASE WHEN c.isCompany = 1 THEN c.company WHEN c.defaultContact IS NOT NULL"
              " THEN COALESCE(k.firstName, '') || ' ' || COALESCE(k.lastName, '') END, c._pk";
        break;
    case 2:
        keys = "SELECT c._pk" + joins + " WHERE c.isClient = 1 AND" + matches
            + " ORDER BY c.company COLLATE NOCASE, k.lastName COLLATE NOCASE, k.firstName COLLATE NOCASE LIMIT 50";
        pattern = QByteArray(kSearchedName).left(3);
        break;
    default:
        keys = "SELECT c._pk" + joins + " WHERE c.isClient = 1 AND" + matches
            + " ORDER BY c.company COLLATE ambrel_caseless, c.nr COLLATE ambrel_natural, c._pk LIMIT 50";
        pattern = QByteArray(kSearchedName).left(3);
        break;
    }
    // Holding the letters anywhere, and the number beginning with them.
    QVariantList parameters = pattern.isEmpty() ? QVariantList() : QVariantList { "%" + pattern + "%", pattern + "%" };
    if (state.range(0) == 7)
        parameters = { QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch() };
    const QByteArray byKey = QByteArrayLiteral("SELECT c.*, k.*, a.*") + joins + " WHERE c._pk = ?1";
    const char *labels[] = { "list",         "search",       "picker", "by name", "picker, store's order",
                             "list, opened", "list, opened, mapped", "Overdue" };
    state.SetLabel(labels[state.range(0)]);
    if (state.range(0) == 5 || state.range(0) == 6) {
        const QByteArray pragmas
            = state.range(0) == 6 ? "PRAGMA cache_size=-32768; PRAGMA mmap_size=1073741824;" : QByteArray();
        BareList::timeOpening(state, database().storePath(), pragmas, keys, byKey);
        return;
    }
    // The store's own index in the picker's order and the documents' kept balances are made by the
    // application's open.
    const bool opened = state.range(0) == 4 || state.range(0) == 7;
    if (opened)
        BenchWorkbench::openOnce(database());
    BareList::time(state, opened ? BenchWorkbench::copiedStorePath(database()) : database().storePath(), keys,
                   parameters, byKey, opened);
}

// An older file: a copy of the store without the mark of stored defaults and, for range(0) 1, without any
// client's default contact or address stored (range(0) 0: every default already right, so only read).
// Returns the copy's path.
QString olderStore(const QTemporaryDir &folder, bool withoutDefaults)
{
    const QString copy = database().copyStore(folder.path());
    if (withoutDefaults) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(copy).constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, "UPDATE Client SET defaultContact = NULL, defaultAddress = NULL", nullptr, nullptr,
                            nullptr)
                != SQLITE_OK)
            qFatal("older store: %s", sqlite3_errmsg(db));
        sqlite3_close(db);
    }
    BenchStore store(copy);
    if (!store.coordinator->setMetadata({ { QString::fromLatin1(ClientDefaults::kStoredKey), QVariant() } }))
        qFatal("older store: the mark stays");
    return copy;
}

const char *olderStoreLabel(const benchmark::State &state)
{
    return state.range(0) == 0 ? "defaults stored" : "no default stored";
}

// The once-per-file repair at open: every client of an older file read with its contacts and addresses,
// the repaired defaults saved a page at a time and the store marked, on a new context of the store.
void BM_ClientDefaults_StoreMissing(benchmark::State &state)
{
    ensureBenchApplication();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        {
            BenchStore store(olderStore(folder, state.range(0) == 1));
            state.ResumeTiming();
            Error error;
            if (!ClientDefaults::storeMissing(*store.context, &error))
                qFatal("storeMissing: %s", qPrintable(error.toString()));
            state.PauseTiming();
            if (!store.coordinator->metadata().value(QString::fromLatin1(ClientDefaults::kStoredKey)).toBool())
                qFatal("storeMissing left the store unmarked");
        }
        state.ResumeTiming();
    }
    state.counters["clients"] = double(database().shape().clients);
    state.SetLabel(olderStoreLabel(state));
}

// Bare sqlite3 making the same repair in one transaction: a client whose stored default is missing or not
// its own gets the member with the lowest unique id.
void BM_Sqlite_ClientDefaults(benchmark::State &state)
{
    const char *repair = "BEGIN;"
                         "UPDATE Client SET defaultContact = (SELECT k._pk FROM ClientContact k WHERE k.client = Client._pk"
                         " ORDER BY k.uniqueID LIMIT 1) WHERE NOT EXISTS (SELECT 1 FROM ClientContact k"
                         " WHERE k._pk = Client.defaultContact AND k.client = Client._pk);"
                         "UPDATE Client SET defaultAddress = (SELECT a._pk FROM Address a WHERE a.client = Client._pk"
                         " ORDER BY a.uniqueID LIMIT 1) WHERE NOT EXISTS (SELECT 1 FROM Address a"
                         " WHERE a._pk = Client.defaultAddress AND a.client = Client._pk);"
                         "COMMIT;";
    ensureBenchApplication();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString copy = olderStore(folder, state.range(0) == 1);
        sqlite3 *db = nullptr;
        state.ResumeTiming();
        if (sqlite3_open(QFile::encodeName(copy).constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, repair, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("bare repair: %s", sqlite3_errmsg(db));
        sqlite3_close(db);
    }
    state.counters["clients"] = double(database().shape().clients);
    state.SetLabel(olderStoreLabel(state));
}

} // namespace

BENCHMARK(BM_ClientsPane_Attach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientsPane_Change)
    ->DenseRange(0, int(std::size(kPaneChanges)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ClientPicker_FirstResults)
    ->ArgsProduct({ { 0, 1 }, { clientsShape().clients, kFewClients } })
    ->ArgNames({ "typed", "clients" })
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_Clients)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientDefaults_StoreMissing)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Sqlite_ClientDefaults)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    return BenchPane::runPaneBenchmarks(argc, argv, database, INWorkbench::kClientControllerKey,
                                        &INWorkbenchClientController::registerController);
}
