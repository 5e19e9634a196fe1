// The upcoming pane over the large database (100,000 documents), 4,000 of them recurring (monthly, every
// three months or yearly, last made within the past 400 days, so that their next dates spread from passed
// to a year ahead): the window's Upcoming node chosen until the pane's first screen shows ("attach"), a
// filter chosen ("Next 2 months", "Next 12 months"), the list sorted by number and by client, and a search
// typed, each until the first screen shows. Beside them, bare sqlite3 over the same store listing the same
// rows: the recurring documents by their next date (computed by SQLite's date functions), those due within
// two and twelve months, and those holding the search.
//
//     bench_UpcomingPaneBench --benchmark_counters_tabular=true
#include "BenchPane.h"
#include "BenchStore.h"
#include "BenchWorkbench.h"
#include "LargeDatabase.h"

#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INEntryRecurringController.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

using BenchPane::showScreen;
// One document in this many is the current one of a recurring series.
constexpr int kSeriesEvery = 25;
// A word of the generated subjects ("Estimate of 2019-04-02"), held by the documents of one type.
const char kSearchedWord[] = "estimate";

const LargeDatabase &database()
{
    return LargeDatabase::forBenchmarks();
}

// Every 25th document made the current one of a series, dated within the past 400 days. Done once on the
// copy the windows open, outside time.
void makeSeries()
{
    BenchStore store(BenchWorkbench::copiedStorePath(database()));
    ManagedObjectContext &context = *store.context;
    const QList<MOEntry *> entries
        = ContextAdditions::fetchObjectsForEntityName<MOEntry>(context, QString::fromLatin1(MOEntry::kEntityName));
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype index = 0; index < entries.size(); index += kSeriesEvery) {
        MOEntry *entry = entries.at(index);
        const qsizetype series = index / kSeriesEvery;
        entry->setEntryDate(now.addDays(-int(series * 7 % 400)));
        entry->setRecurringMode(series % 3 == 2 ? INEntryRecurringController::kYearly
                                                : INEntryRecurringController::kMonthly);
        entry->setRecurringPeriod(series % 3 == 1 ? 3 : 1);
    }
    Error error;
    if (!context.save(&error))
        qFatal("%s", qPrintable(error.toString()));
}

// The window's Upcoming node chosen: the upcoming pane over the recurring documents.
INWorkbenchContentController *upcomingPane(INWorkbench *workbench)
{
    workbench->selectSidebarNodeWithIdentifier(INSidebarRootItem::kUpcomingIdentifier);
    QCoreApplication::processEvents();
    auto *pane = dynamic_cast<INWorkbenchUpcomingController *>(workbench->currentContentController());
    if (!pane)
        qFatal("the window did not show the upcoming pane");
    return pane;
}

// The window opened, then its Upcoming node until the first screen shows.
void BM_UpcomingPane_Attach(benchmark::State &state)
{
    BenchPane::timeOpening(state, database(),
                           [](INWorkbench *workbench) { return showScreen(upcomingPane(workbench)); });
}

// One change of the shown pane, timed until its screen shows, then undone outside the time.
using Step = BenchPane::PaneChange::Step;
const BenchPane::PaneChange kPaneChanges[] = {
    { "Next 2 months", Step::Filter },         { "Next 12 months", Step::Filter },
    { "sort by number", Step::Sort, "nr" },    { "sort by client", Step::Sort, "client.primaryName" },
    { "search", Step::Search, kSearchedWord },
};

// The pane shown, then range(0)'s change until its screen shows.
void BM_UpcomingPane_Change(benchmark::State &state)
{
    BenchPane::timePaneChange(state, database(), upcomingPane, kPaneChanges[state.range(0)],
                              "upcomingInstantiationDate");
}

// Bare sqlite3 over the same store: range(0) 0, the keys of the recurring documents by their next date and
// the first screen's rows (with the type's label and the client's company); 1, the same for those due
// within two months; 2, within twelve; 3, for those holding the search (LIKE on number and subject).
void BM_Sqlite_Upcoming(benchmark::State &state)
{
    const QByteArray next = "CAST(strftime('%s', e.entryDate / 1000, 'unixepoch', '+' || e.recurringPeriod || "
                            "CASE e.recurringMode WHEN 'yearly' THEN ' years' ELSE ' months' END) AS INTEGER) * 1000";
    QByteArray where = "e.recurringMode IS NOT NULL AND e.entryDate IS NOT NULL AND e.recurringPeriod IS NOT NULL";
    QVariantList parameters;
    if (state.range(0) == 1 || state.range(0) == 2) {
        where += " AND " + next + " <= ?1";
        parameters = { QDateTime::currentDateTime().addMonths(state.range(0) == 1 ? 2 : 12).toMSecsSinceEpoch() };
    } else if (state.range(0) == 3) {
        where += " AND (e.nr LIKE ?1 OR e.subject LIKE ?1)";
        parameters = { QByteArray("%") + kSearchedWord + "%" };
    }
    const QByteArray keys = "SELECT e._pk FROM Entry e WHERE " + where + " ORDER BY " + next + ", e._pk";
    const QByteArray byKey = "SELECT e.*, t.label, c.company FROM Entry e LEFT JOIN EntryType t ON t._pk = e.entryType"
                             " LEFT JOIN Client c ON c._pk = e.client WHERE e._pk = ?1";
    BareList::time(state, BenchWorkbench::copiedStorePath(database()), keys, parameters, byKey);
    const char *labels[] = { "list", "next 2 months", "next 12 months", "search" };
    state.SetLabel(labels[state.range(0)]);
}

} // namespace

BENCHMARK(BM_UpcomingPane_Attach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UpcomingPane_Change)
    ->DenseRange(0, int(std::size(kPaneChanges)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Sqlite_Upcoming)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return BenchPane::runPaneBenchmarks(argc, argv, database, INWorkbench::kUpcomingControllerKey,
                                        &INWorkbenchUpcomingController::registerController, makeSeries);
}
