// The main function of a benchmark of windows: SQLite set up, a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM names another), `prepare` run before anything is timed, then the benchmarks.
#pragma once

#include <functional>

int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {});
