// The preview following an edit: the time from a keystroke in a line of a stored 200-line invoice (the
// line's title changes, as its cell writes it) to the preview showing it (the render has reached the
// pages and the page holding the line is rasterised at the zoom, as painting it needs). The invoice is
// laid out with the layout a new database gives invoices; the preview widget runs offscreen.
// RenderOnly times the rendering of the same invoice to PDF alone, the share of the main thread that
// showing it leaves. Counters: pages.
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/PDFPagesView.h"

#include "../Tests/Workbench/Sending/SampleDatabase.h"

#include <QApplication>
#include <benchmark/benchmark.h>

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
    preview.setDelegate(&delegate);
    preview.setRepresentedObject(invoice);
    if (preview.pagesView()->pageCount() == 0) {
        state.SkipWithError("the invoice does not render");
        return;
    }
    MOLineItem *line = invoice->lineItems().at(invoice->lineItems().size() / 2);
    const QString title = line->title();
    bool shown = false;
    QObject::connect(&preview, &INPreviewViewController::previewGenerated, [&] { shown = true; });
    int keystroke = 0;
    for (auto _ : state) {
        shown = false;
        line->setTitle(title + QString(QChar(u'a' + keystroke++ % 26)));
        database.context->processPendingChanges();
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What painting the page in view needs: the page rasterised at the zoom.
        benchmark::DoNotOptimize(preview.pagesView()->pageImage(preview.pagesView()->pageCount() / 2));
    }
    state.counters["pages"] = preview.pagesView()->pageCount();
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
BENCHMARK(KeystrokeToPreview)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderOnly)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
