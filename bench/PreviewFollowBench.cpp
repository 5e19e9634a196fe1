// The preview following an edit: the time from a keystroke in a line of a stored 200-line invoice (the
// line's title changes, as its cell writes it) to the preview showing it (the render has reached the
// pages and the page holding the line is rasterised at the zoom, as painting it needs), rendered in the
// background (argument 1) or on the main thread (0). The invoice is laid out with the layout a new
// database gives invoices; the preview widget runs offscreen. Counters: pages; main_ms, the main
// thread's processor time per keystroke (what it spends on the edit and the preview, not waiting), and
// block_ms, the longest the main thread worked in one pass of its event loop: the longest the user's
// typing could wait.
// FirstShowing: the first showing of a stored invoice of 500 lines in a preview that has learnt nothing of
// its layout yet (the first preview of a window), from choosing the document to its pages shown, in the
// background (1) or on the main thread (0); the same counters.
// RenderOnly times the rendering of the same invoices to PDF alone.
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

// The main thread's processor time in the work timed (waiting for the worker costs none): in all, and
// the longest piece.
struct MainThreadTime
{
    double total = 0;
    double longest = 0;

    void operator()(const std::function<void()> &work)
    {
        const double start = milliseconds();
        work();
        const double elapsed = milliseconds() - start;
        total += elapsed;
        longest = std::max(longest, elapsed);
    }
    static double milliseconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    // Runs the event loop until `shown`, then rasterises the page, as painting it in view needs.
    void untilShown(const bool &shown, PDFPagesView &pages, int page)
    {
        while (!shown)
            (*this)([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
        (*this)([&] { benchmark::DoNotOptimize(pages.pageImage(page)); });
    }
    void report(benchmark::State &state, int pages) const
    {
        state.counters["pages"] = pages;
        state.counters["main_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
        state.counters["block_ms"] = longest;
    }
};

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

// The preview's size, and the background as the benchmark's second argument says.
void setUp(INPreviewViewController &preview, INPreviewDelegate &delegate, const benchmark::State &state)
{
    preview.resize(900, 1000);
    preview.setRendersInBackground(state.range(1) != 0);
    preview.setDelegate(&delegate);
}

void KeystrokeToPreview(benchmark::State &state)
{
    SampleDatabase database;
    MOEntry *invoice = storedInvoice(database, state);
    if (!invoice)
        return;
    INPreviewViewControllerEntryDelegate delegate;
    INPreviewViewController preview;
    setUp(preview, delegate, state);
    preview.setRepresentedObject(invoice);
    // The keys the layout reads are learnt before the first keystroke, as while the user reads.
    while (preview.isRenderPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (preview.pagesView()->pageCount() == 0) {
        state.SkipWithError("the invoice does not render");
        return;
    }
    MainThreadTime timed;
    MOLineItem *line = invoice->lineItems().at(invoice->lineItems().size() / 2);
    const QString title = line->title();
    bool shown = false;
    QObject::connect(&preview, &INPreviewViewController::previewGenerated, [&] { shown = true; });
    int keystroke = 0;
    for (auto _ : state) {
        shown = false;
        timed([&] {
            line->setTitle(title + QString(QChar(u'a' + keystroke++ % 26)));
            database.context->processPendingChanges();
        });
        timed.untilShown(shown, *preview.pagesView(), preview.pagesView()->pageCount() / 2);
    }
    timed.report(state, preview.pagesView()->pageCount());
}

void FirstShowing(benchmark::State &state)
{
    SampleDatabase database;
    MOEntry *invoice = storedInvoice(database, state);
    if (!invoice)
        return;
    INPreviewViewControllerEntryDelegate delegate;
    MainThreadTime timed;
    int pages = 0;
    for (auto _ : state) {
        // Made anew each time: nothing learnt of the layout.
        INPreviewViewController preview;
        setUp(preview, delegate, state);
        bool shown = false;
        QObject::connect(&preview, &INPreviewViewController::previewGenerated, [&] { shown = true; });
        timed([&] { preview.setRepresentedObject(invoice); });
        timed.untilShown(shown, *preview.pagesView(), 0);
        pages = preview.pagesView()->pageCount();
        state.PauseTiming();
        preview.setRepresentedObject(nullptr);
        state.ResumeTiming();
    }
    if (pages == 0)
        state.SkipWithError("the invoice does not render");
    timed.report(state, pages);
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
BENCHMARK(FirstShowing)->Args({ 500, 1 })->Args({ 500, 0 })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderOnly)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
