// The main function of the benchmarks that need no application object: SQLite set up first, as the
// application's main sets it up, so that their bare-SQLite pairs run with the same settings as the store.
#include "Platform/Sqlite/SqliteLibrary.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    SqliteLibrary::setUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
