#include "BenchPane.h"
#include "BenchWorkbench.h"

#include "LargeDatabase.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ProcessMemory.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Content/INWorkbenchContentController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace BenchPane {

void prepareWindows(const LargeDatabase &database, const char *paneKey, const std::function<void()> &changeCopy)
{
    BenchWorkbench::packageCopy(database);
    if (changeCopy)
        changeCopy();
    {
        BenchWorkbench first(database);
        first.open();
    }
    database.services().defaults->removeValue(QString::fromLatin1(paneKey) + QStringLiteral("SortDescriptor"));
}

qsizetype showScreen(INWorkbenchContentController *pane, qsizetype first)
{
    ArrayController *list = pane->arrayController();
    for (qsizetype row = std::max<qsizetype>(first, 0); row < first + kFirstScreen && row < list->count(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column)
            benchmark::DoNotOptimize(list->data(list->index(int(row), column)));
    }
    return list->count();
}

PredicatePtr filterNamed(INWorkbenchContentController *pane, const char *title)
{
    for (const auto &group : pane->availableFilterPredicates())
        for (const auto &filter : group)
            if (filter.title == QLatin1String(title))
                return filter.predicate;
    qFatal("no filter %s", title);
}

void timeOpening(benchmark::State &state, const LargeDatabase &database,
                 const std::function<qsizetype(INWorkbench *)> &showList)
{
    qsizetype rows = 0;
    double peak = 0;
    double windowMilliseconds = 0;
    double listMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        {
            QElapsedTimer timer;
            timer.start();
            BenchWorkbench application(database);
            INWorkbench *workbench = application.open();
            QCoreApplication::processEvents(); // the window shows: the sidebar counts what it shows
            windowMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            rows = showList(workbench);
            listMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            peak = std::max(peak, peakMemoryMiB());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = peak;
    state.counters["window_ms"] = windowMilliseconds / double(state.iterations());
    state.counters["list_ms"] = listMilliseconds / double(state.iterations());
}

void timeChange(benchmark::State &state, INWorkbenchContentController *pane, const std::function<qsizetype()> &apply,
                const std::function<void()> &undo)
{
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
        rows = apply();
        state.PauseTiming();
        objects = double(context.objectCount() - before);
        undo();
        showScreen(pane);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["objects_read"] = objects;
    state.counters["peak_MB"] = peakMemoryMiB();
}

qsizetype listKeysAndFirstScreen(sqlite3 *db, const QByteArray &keys, const std::function<void(sqlite3_stmt *)> &bind,
                                 const QByteArray &byKey)
{
    std::vector<qint64> all;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, keys.constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    if (bind)
        bind(statement);
    while (sqlite3_step(statement) == SQLITE_ROW)
        all.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(db, byKey.constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    for (std::size_t row = 0; row < all.size() && row < std::size_t(kFirstScreen); ++row) {
        sqlite3_bind_int64(statement, 1, all[row]);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return qsizetype(all.size());
}

} // namespace BenchPane
