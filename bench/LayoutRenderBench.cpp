// Rendering an invoice through the shipped "Default" layout to PDF, from a hand-filled data source:
// pages per second, and the process's peak memory (getrusage; run one size per process to read it per
// size, e.g. --benchmark_filter='/200$').
#include "../Tests/Layout/ShippedLayoutSamples.h"
#include "Layout/Document/ILLayout.h"
#include "Platform/Pdf/PdfEditing.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

void RenderInvoice(benchmark::State &state)
{
    const auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"));
    if (!layout) {
        state.SkipWithError("the Default layout cannot be read");
        return;
    }
    ILDataSource source;
    ShippedLayoutSamples::fillInvoice(source, int(state.range(0)));
    const QDateTime date(QDate(2024, 3, 31), QTime(9, 0));
    int pages = 0;
    for (auto _ : state) {
        const QByteArray pdf = layout->PDFDocumentWithDataSource(source, date);
        pages = PdfEditing::pageCount(pdf, nullptr);
        benchmark::DoNotOptimize(pdf.data());
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = pages;
    state.counters["pages/s"]
        = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["maxrss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(RenderInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
