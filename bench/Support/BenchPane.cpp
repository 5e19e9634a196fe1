/*
 * Times the application's workbench against a bare-SQLite read of the same list, driving a real
 * window through the Qt event loop. timeOpening builds a window per iteration and times its
 * stages: the window with its sidebar, then the list's first screen. It then waits untimed for the
 * details view and the whole list, timing each from the open. timeChange and timePaneChange time
 * one pane change (scroll, filter, sort or search) on a list already whole, undoing it untimed
 * after each iteration. prepareWindows readies the packaged copy and defaults before any
 * benchmark, and runPaneBenchmarks hands it to runWidgetBenchmarks.
 */
#include "BenchPane.h"
#include "BenchWorkbench.h"

#include "LargeDatabase.h"
#include "MainThreadProbe.h"
#include "WidgetBenchmarks.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ProcessMemory.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace BenchPane {

// Order matters: the package is copied, optionally changed, then opened once, and only then is the
// pane's saved sort removed, so each timed opening starts from the default sort.
void prepareWindows(const LargeDatabase &database, const char *paneKey, const std::function<void()> &changeCopy)
{
    BenchWorkbench::packageCopy(database);
    if (changeCopy)
        changeCopy();
    BenchWorkbench::openOnce(database);
    database.services().defaults->removeValue(QString::fromLatin1(paneKey) + QStringLiteral("SortDescriptor"));
    // Written now, not on the first timed opening's first pass of the event loop.
    database.services().defaults->synchronize();
}

// Reads every column of up to kFirstScreen rows from `first` through the list's model, with
// `first` clamped to 0 and the end clamped to the count. For example, first = count - kFirstScreen
// on a list shorter than a screen is negative and starts at row 0. Returns the count for the rows
// counter.
qsizetype showScreen(INWorkbenchContentController *pane, qsizetype first)
{
    ArrayController *list = pane->arrayController();
    for (qsizetype row = std::max<qsizetype>(first, 0); row < first + kFirstScreen && row < list->count(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column)
            benchmark::DoNotOptimize(list->data(list->index(int(row), column)));
    }
    return list->count();
}

void waitForWholeList(INWorkbenchContentController *pane)
{
    QElapsedTimer waited;
    waited.start();
    while (!pane->arrayController()->isWhole()) {
        if (waited.elapsed() > 60'000)
            qFatal("the pane's list did not come whole");
        // Waits up to 50 ms for events on each pass; after 60 seconds without a whole list the run
        // stops fatally.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

PredicatePtr filterNamed(INWorkbenchContentController *pane, const char *title)
{
    // The first filter in any group whose title matches exactly wins; no match is fatal.
    for (const auto &group : pane->availableFilterPredicates())
        for (const auto &filter : group)
            if (filter.title == QLatin1String(title))
                return filter.predicate;
    qFatal("no filter %s", title);
}

// The benchmark times only the window opening and the first screen. Sidebar counting, the later
// waits and the bare read all run paused. Times are summed and averaged over iterations, while
// holds keep the largest value seen.
void timeOpening(benchmark::State &state, const LargeDatabase &database,
                 const std::function<qsizetype(INWorkbench *)> &showList, const std::function<void()> &bare,
                 bool afterCounts)
{
    double bareMilliseconds = 0;
    qsizetype rows = 0;
    double peak = 0;
    double windowMilliseconds = 0;
    double listMilliseconds = 0;
    double windowHold = 0;
    double listHold = 0;
    double windowCpu = 0;
    double listCpu = 0;
    double wholeMilliseconds = 0;
    double wholeHold = 0;
    int wholeCount = 0;
    double detailsMilliseconds = 0;
    double detailsHold = 0;
    int detailsCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Peak memory is reset while paused, so peak_MB reflects the largest opening rather than
        // setup.
        resetPeakMemory();
        state.ResumeTiming();
        {
            QElapsedTimer timer;
            timer.start();
            QElapsedTimer sinceOpen;
            sinceOpen.start();
            // Built in place before the workbench so it watches the main thread from the open;
            // each later stage emplaces a fresh probe so its hold is that stage's own.
            std::optional<MainThreadProbe> probe(std::in_place);
            const double cpuAtOpen = MainThreadProbe::threadCpuMilliseconds();
            BenchWorkbench application(database);
            INWorkbench *workbench = application.open();
            QCoreApplication::processEvents(); // the window shows: the sidebar counts what it shows
            windowMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            windowCpu += MainThreadProbe::threadCpuMilliseconds() - cpuAtOpen;
            probe->stop();
            windowHold = std::max(windowHold, probe->longestHoldMs());
            // With afterCounts, the sidebar's counting is waited out untimed with no pane
            // selected, so list_ms covers showing the list alone; a pane already shown marks the
            // run as failed.
            if (afterCounts) {
                state.PauseTiming();
                // No pane meanwhile: the node the window would restore is let go.
                INWorkbenchSidebarViewController *sidebar = workbench->sidebarViewController();
                sidebar->deselectNode();
                while (!sidebar->countsAreCurrent() || sidebar->isRestoringPane())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                if (workbench->currentContentController())
                    state.SkipWithError("a pane was shown while the sidebar counted");
                state.ResumeTiming();
            }
            const double cpuAtWindow = MainThreadProbe::threadCpuMilliseconds();
            probe.emplace();
            timer.restart();
            // showList returns the list's count; the last iteration's value becomes the rows
            // counter.
            rows = showList(workbench);
            listMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            listCpu += MainThreadProbe::threadCpuMilliseconds() - cpuAtWindow;
            probe->stop();
            listHold = std::max(listHold, probe->longestHoldMs());
            state.PauseTiming();
            // What comes after the first screen, each timed from the open as it comes: the selection's
            // details, then the whole list (which may come first).
            const INWorkbenchViewController *view = workbench->workbenchViewController();
            INWorkbenchContentController *pane = workbench->currentContentController();
            // A missing view or pane counts as already done, so note never touches a null pointer.
            bool detailsShown = !view || !view->isDetailsViewPending();
            bool whole = !pane || pane->arrayController()->isWhole();
            const auto note = [&] {
                if (!detailsShown && !view->isDetailsViewPending()) {
                    detailsShown = true;
                    detailsMilliseconds += double(sinceOpen.nsecsElapsed()) / 1e6;
                    ++detailsCount;
                }
                if (!whole && pane->arrayController()->isWhole()) {
                    whole = true;
                    wholeMilliseconds += double(sinceOpen.nsecsElapsed()) / 1e6;
                    ++wholeCount;
                }
            };
            // Fixed before the details wait, because the list may become whole during that wait
            // and note still records its time.
            const bool wholeLater = !whole;
            probe.emplace();
            while (!detailsShown) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                note();
            }
            probe->stop();
            detailsHold = std::max(detailsHold, probe->longestHoldMs());
            // The details wait's hold counts toward whole_hold_ms too, since the list was still
            // loading meanwhile.
            if (wholeLater) {
                double hold = probe->longestHoldMs();
                if (!whole) {
                    probe.emplace();
                    waitForWholeList(pane);
                    note();
                    probe->stop();
                    hold = std::max(hold, probe->longestHoldMs());
                }
                wholeHold = std::max(wholeHold, hold);
            }
            peak = std::max(peak, peakMemoryMiB());
        }
        // The bare read runs paused inside the same iteration, so bare_ms averages over as many
        // runs as the openings.
        if (bare) {
            QElapsedTimer timer;
            timer.start();
            bare();
            bareMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = peak;
    state.counters["window_ms"] = windowMilliseconds / double(state.iterations());
    state.counters["list_ms"] = listMilliseconds / double(state.iterations());
    state.counters["window_hold_ms"] = windowHold;
    state.counters["list_hold_ms"] = listHold;
    state.counters["window_cpu_ms"] = windowCpu / double(state.iterations());
    state.counters["list_cpu_ms"] = listCpu / double(state.iterations());
    if (bare) {
        state.counters["bare_ms"] = bareMilliseconds / double(state.iterations());
        // A ratio of the sums equals the ratio of the averages: 30 ms plus 60 ms against 9 ms
        // gives 10.
        state.counters["ratio"] = (windowMilliseconds + listMilliseconds) / bareMilliseconds;
    }
    // The details and whole counters appear only when at least one iteration had to wait for them.
    if (detailsCount > 0) {
        state.counters["details_ms"] = detailsMilliseconds / detailsCount;
        state.counters["details_hold_ms"] = detailsHold;
    }
    if (wholeCount > 0) {
        state.counters["whole_ms"] = wholeMilliseconds / wholeCount;
        state.counters["whole_hold_ms"] = wholeHold;
    }
}

void timeChange(benchmark::State &state, INWorkbenchContentController *pane, const std::function<qsizetype()> &apply,
                const std::function<void()> &undo)
{
    ManagedObjectContext &context = *pane->managedObjectContext();
    // One screen is read first so the first iteration starts from the same state as those that
    // follow an undo.
    showScreen(pane);
    resetPeakMemory();
    qsizetype rows = 0;
    double objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Unused objects are released before each change, so objects_read counts only the objects
        // that the change loads.
        context.releaseUnusedObjects();
        const qsizetype before = context.objectCount();
        state.ResumeTiming();
        rows = apply();
        state.PauseTiming();
        // Taken right after apply, before the undo and the screen reread change the count.
        objects = double(context.objectCount() - before);
        undo();
        showScreen(pane);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["objects_read"] = objects;
    state.counters["peak_MB"] = peakMemoryMiB();
}

void timePaneChange(benchmark::State &state, const LargeDatabase &database,
                    const std::function<INWorkbenchContentController *(INWorkbench *)> &paneOf,
                    const PaneChange &change, const char *firstSort)
{
    using Step = PaneChange::Step;
    BenchWorkbench application(database);
    INWorkbenchContentController *pane = paneOf(application.open());
    // The list is made whole first, so each change is timed against a fully loaded list.
    waitForWholeList(pane);
    const auto apply = [&]() -> qsizetype {
        switch (change.step) {
        case Step::ScrollToEnd:
            // Scrolling returns directly with its own screen read, and its undo does nothing.
            return showScreen(pane, pane->arrayController()->count() - kFirstScreen);
        case Step::Filter:
            pane->setSelectedFilterPredicate(filterNamed(pane, change.name));
            break;
        case Step::Sort:
            pane->setSelectedSortDescriptorKeyPath(QString::fromLatin1(change.argument));
            break;
        case Step::Search:
            pane->setSearchText(QString::fromLatin1(change.argument));
            break;
        }
        // Filter, sort and search fall through to read the first screen after the change, inside
        // the timed apply.
        return showScreen(pane);
    };
    const auto undo = [&] {
        switch (change.step) {
        case Step::ScrollToEnd:
            break;
        case Step::Filter:
            pane->setSelectedFilterPredicate(nullptr);
            break;
        case Step::Sort:
            // The sort goes back to the key path the caller passes as firstSort.
            pane->setSelectedSortDescriptorKeyPath(QString::fromLatin1(firstSort));
            break;
        case Step::Search:
            pane->setSearchText(QString());
            break;
        }
    };
    timeChange(state, pane, apply, undo);
    state.SetLabel(change.name);
}

int runPaneBenchmarks(int argc, char **argv, const LargeDatabase &(*database)(), const char *paneKey,
                      void (*registerController)(), const std::function<void()> &changeCopy)
{
    // registerController runs before prepareWindows, inside the setup handed to
    // runWidgetBenchmarks.
    return runWidgetBenchmarks(argc, argv, [&] {
        registerController();
        prepareWindows(database(), paneKey, changeCopy);
    });
}

} // namespace BenchPane
