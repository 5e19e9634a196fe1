// The preview following an edit: the time from a keystroke in a line of a stored 200-line invoice (the
// line's title changes, as its cell writes it) to the preview showing it (the render has reached the
// pages and the page holding the line is rasterised at the zoom, as painting it needs), rendered in the
// background (argument 1) or on the main thread (0). The invoice is laid out with the layout a new
// database gives invoices; the preview widget runs offscreen. Counters: pages; main_ms, the main
// thread's processor time per keystroke (what it spends on the edit and the preview, not waiting), and
// block_ms, the longest the main thread worked in one pass of its event loop: the longest the user's
// typing could wait.
// RenderOnly times the rendering of the same invoice to PDF alone.
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/PDFPagesView.h"

#include "SampleDatabase.h"
#include "WidgetBenchmarks.h"

#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// The sample database with a stored invoice of as many lines as the benchmark's argument; null after
// skipping the benchmark with the reason.
MOEntry *storedInvoice(SampleDatabase &database, benchmark::State &state)
{
    Error error;
    if (!database.open(&error)) {
        state.SkipWithError(qPrintable(error.toString()));
        return nullptr;
    }
    MOEntry *invoice = database.makeLongInvoice(int(state.range(0)));
    if (!database.context->save(&error)) {
        state.SkipWithError(qPrintable(error.toString()));
        return nullptr;
    }
    return invoice;
}

void KeystrokeToPreview(benchmark::State &state)
{
    SampleDatabase database;
    MOEntry *invoice = storedInvoice(database, state);
    if (!invoice)
        return;
    INPreviewViewControllerEntryDelegate delegate;
    INPreviewViewController preview;
    preview.resize(900, 1000);
    preview.setRendersInBackground(state.range(1) != 0);
    preview.setDelegate(&delegate);
    preview.setRepresentedObject(invoice);
    if (preview.pagesView()->pageCount() == 0) {
        state.SkipWithError("the invoice does not render");
        return;
    }
    // The keys the layout reads are learnt before the first keystroke, as while the user reads.
    while (preview.isRenderPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    double mainMilliseconds = 0;
    double longestBlock = 0;
    MOLineItem *line = invoice->lineItems().at(invoice->lineItems().size() / 2);
    const QString title = line->title();
    bool shown = false;
    QObject::connect(&preview, &INPreviewViewController::previewGenerated, [&] { shown = true; });
    int keystroke = 0;
    // Processor time of this thread: waiting for the worker costs none.
    const auto threadMilliseconds = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    const auto timed = [&](const std::function<void()> &work) {
        const double start = threadMilliseconds();
        work();
        const double elapsed = threadMilliseconds() - start;
        mainMilliseconds += elapsed;
        longestBlock = std::max(longestBlock, elapsed);
    };
    for (auto _ : state) {
        shown = false;
        timed([&] {
            line->setTitle(title + QString(QChar(u'a' + keystroke++ % 26)));
            database.context->processPendingChanges();
        });
        while (!shown)
            timed([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
        // What painting the page in view needs: the page rasterised at the zoom.
        timed([&] { benchmark::DoNotOptimize(preview.pagesView()->pageImage(preview.pagesView()->pageCount() / 2)); });
    }
    state.counters["pages"] = preview.pagesView()->pageCount();
    state.counters["main_ms"] = benchmark::Counter(mainMilliseconds, benchmark::Counter::kAvgIterations);
    state.counters["block_ms"] = longestBlock;
}

void RenderOnly(benchmark::State &state)
{
    SampleDatabase database;
    MOEntry *invoice = storedInvoice(database, state);
    if (!invoice)
        return;
    INPreviewViewControllerEntryDelegate delegate;
    INPreviewRenderer renderer(delegate);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.generatePDFDocumentForObject(*invoice));
}

} // namespace

// Real time, since the coalescing delay of the preview is part of what the user waits for.
BENCHMARK(KeystrokeToPreview)->Args({ 200, 1 })->Args({ 200, 0 })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderOnly)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
