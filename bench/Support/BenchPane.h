// What the benchmarks of a workbench pane share: the window opened until a pane's list shows, the first
// screen of the pane's list read as its view reads it, a filter of the pane found by its title, and one
// change of the shown pane timed until its screen shows (their bare sqlite3 pair: BareList). Main thread
// only.
#pragma once

#include "BareList.h"

#include "Platform/Predicates/Predicate.h"

#include <benchmark/benchmark.h>

#include <functional>

class INWorkbench;
class INWorkbenchContentController;
class LargeDatabase;

namespace BenchPane {

// The rows a window shows at once.
constexpr int kFirstScreen = BareList::kFirstScreen;

// Before anything is timed: the database's package copied for the windows, `changeCopy` run on it (when
// given), the copy opened once (the store gets the current model's indexes and this device's state), and
// the list of the pane of `paneKey` back in its first order, whatever an earlier run chose.
void prepareWindows(const LargeDatabase &database, const char *paneKey, const std::function<void()> &changeCopy = {});

// Reads the rows from `first` on as the list's view shows a screen of them; the rows listed.
qsizetype showScreen(INWorkbenchContentController *pane, qsizetype first = 0);

// Turns the event loop until the pane's list is whole (a long list that opened on its first rows takes
// the rest from the background); fatal after a minute.
void waitForWholeList(INWorkbenchContentController *pane);

// The pane's filter of that title; fatal when it has none.
PredicatePtr filterNamed(INWorkbenchContentController *pane, const char *title);

// Each iteration: the database opened in a window (its sidebar counted), then `showList` (a pane shown
// until its first screen is read; the rows listed); the window closed outside the time. Counters "rows",
// "peak_MB", "window_ms" and "list_ms" (the two steps), "window_hold_ms" and "list_hold_ms" (the longest
// hold of the main thread in each step, over the iterations), "window_cpu_ms" and "list_cpu_ms" (the main
// thread's processor time in each step, which the machine's load stretches less than the steps). Outside
// the time, over the iterations where they came after the first screen: "details_ms" (from the open until
// the pane shows its selection's details) and "details_hold_ms" (the longest hold from the first screen
// until then); where the pane's list opened on its first rows, "whole_ms" (from the open until the whole
// list is in) and "whole_hold_ms" (the longest hold from the first screen until then, the hand-over
// included). With `bare` (the same question
// asked of bare sqlite3, timed in each iteration beside the window, outside the time): "bare_ms" and
// "ratio" (window and list over bare). With `afterCounts`, the window shows no pane (the node it would
// restore let go) and the list is shown once the sidebar has counted what it shows (as a click a moment
// after the window opened), the wait outside the time (not outside "details_ms" and "whole_ms", counted
// from the open).
void timeOpening(benchmark::State &state, const LargeDatabase &database,
                 const std::function<qsizetype(INWorkbench *)> &showList, const std::function<void()> &bare = {},
                 bool afterCounts = false);

// Each iteration: the context's unused objects let go, then `apply` (the rows it listed) timed, then
// `undo` and the screen shown again outside the time. Counters "rows", "objects_read" (what the context
// read for the change, faults included) and "peak_MB".
void timeChange(benchmark::State &state, INWorkbenchContentController *pane, const std::function<qsizetype()> &apply,
                const std::function<void()> &undo);

// One change of a shown pane, undone after it: the list scrolled to its end, the filter titled `name`
// chosen, the list sorted by the key path `argument`, or `argument` typed as the search.
struct PaneChange
{
    enum class Step { ScrollToEnd, Filter, Sort, Search };
    const char *name;
    Step step;
    const char *argument = nullptr;
};

// The database opened in a window and `paneOf` its pane, then `change` timed as timeChange times it
// (label: the change's name); an undone sort goes back to `firstSort`.
void timePaneChange(benchmark::State &state, const LargeDatabase &database,
                    const std::function<INWorkbenchContentController *(INWorkbench *)> &paneOf,
                    const PaneChange &change, const char *firstSort = nullptr);

// The main function of a pane's benchmark binary: an offscreen application, the pane's controller
// registered, the windows prepared over `database()` (prepareWindows), then the benchmarks run.
int runPaneBenchmarks(int argc, char **argv, const LargeDatabase &(*database)(), const char *paneKey,
                      void (*registerController)(), const std::function<void()> &changeCopy = {});

} // namespace BenchPane
