/*
 * Sets up SQLite and the QApplication before Google Benchmark reads the arguments and runs
 * everything registered.
 */
#include "WidgetBenchmarks.h"

#include "Platform/Sqlite/SqliteLibrary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare)
{
    SqliteLibrary::setUp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication may drop its own options from argv, so benchmark::Initialize sees what remains;
    // prepare may then create widgets.
    QApplication application(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
