// Rendering an invoice of 20, 200 and 2,000 lines to PDF, in one run:
//   - RenderInvoice: through the shipped "Default" layout from a hand-filled data source, beside
//     BareQPdfWriter: the same rows drawn by a bare QPdfWriter program that does what a rendering must:
//     measures every row (title and wrapped description), paginates, and draws each page with the
//     column header repeated and "Page n of N".
//   - RenderStoredInvoice: an invoice stored in a copy of the 100,000-document benchmark database
//     (written once by the document controllers for one of its clients), read by a fresh context for
//     every rendering (making and dropping the context are not timed) and laid out with the database's
//     own "Default" layout (read from its package once, as a window keeps it), beside
//     BareStoredInvoice: bare sqlite3 reading the invoice's lines from the same file and the bare
//     QPdfWriter program drawing them. After the run, the last PDF is read back by pdftotext: its page
//     count must be the PDF's, every line's title and the invoice's total must be in it.
// Counters: pages, pages per second, and the peak resident memory while the benchmark ran ("peak_MiB":
// the process's high-water mark is reset before each benchmark, so one run gives every size).
// With AMBREL_BENCH_PDF_DIR set, the last PDF of each benchmark is written there for a look.
#include "../Tests/Layout/ShippedLayoutSamples.h"
#include "../Tests/Platform/Pdf/PdfToolSupport.h"
#include "BareRows.h"
#include "BenchStore.h"
#include "LargeDatabase.h"
#include "Layout/DataSources/MOEntryLayout.h"
#include "Layout/Document/ILLayout.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Sqlite/SqliteLibrary.h"
#include "Platform/Text/PointDevice.h"
#include "ProcessMemory.h"
#include "SampleDatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>

namespace {

const QDateTime kRenderingDate(QDate(2024, 3, 31), QTime(9, 0));

void report(benchmark::State &state, const char *name, const QByteArray &pdf)
{
    const int pages = PdfEditing::pageCount(pdf, nullptr);
    state.counters["pages"] = pages;
    state.counters["pages/s"]
        = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peakMemoryMiB();
    const QString folder = qEnvironmentVariable("AMBREL_BENCH_PDF_DIR");
    if (!folder.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(QLatin1String(name)).arg(state.range(0))));
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
    }
}

void RenderInvoice(benchmark::State &state)
{
    const auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"));
    if (!layout) {
        state.SkipWithError("the Default layout cannot be read");
        return;
    }
    ILDataSource source;
    ShippedLayoutSamples::fillInvoice(source, int(state.range(0)));
    resetPeakMemory();
    QByteArray pdf;
    for (auto _ : state) {
        pdf = layout->PDFDocumentWithDataSource(source, kRenderingDate);
        benchmark::DoNotOptimize(pdf.data());
    }
    report(state, "RenderInvoice", pdf);
}

// The bare program draws "Default"'s geometry: A4, the table from 292 to 764 points on the first page
// and from 88 to 754 on the others, the column header at the top of each, rows of 4 points above and
// below their text, Helvetica (its metric-compatible substitute) at 9.5 points, descriptions at 8.5.
struct BareRow
{
    QString position, title, description, quantity, price, total;
    double height = 0;
};

constexpr double kPageHeight = 841.89, kMargin = 57;
constexpr double kFirstTableTop = 292, kFirstTableBottom = 764, kTableTop = 88, kTableBottom = 754;
constexpr double kColumns[] = { 57, 87, 329, 399, 469, 538 }; // left edges, then the right edge
constexpr double kRowPadding = 8, kHeaderHeight = 24;

// The item rows of the hand-filled invoice, as the bare program takes them.
std::vector<BareRow> bareRows(const ILDataSource &source, const DecimalFormatter &currency)
{
    QList<std::shared_ptr<ILDataSourceRow>> sourceRows;
    source.getLayoutRows(sourceRows);
    std::vector<BareRow> rows;
    for (const auto &row : sourceRows) {
        if (row->rowID() != QLatin1String("Item"))
            continue;
        const QVariantMap item = row->objects().value(QStringLiteral("item")).toMap();
        rows.push_back({ item.value(QStringLiteral("position")).toString(),
                         item.value(QStringLiteral("title")).toString(), item.value(QStringLiteral("desc")).toString(),
                         item.value(QStringLiteral("formattedQuantity")).toString() + u' '
                             + item.value(QStringLiteral("unitString")).toString(),
                         currency.toString(item.value(QStringLiteral("price")).value<Decimal>()),
                         currency.toString(item.value(QStringLiteral("total")).value<Decimal>()) });
    }
    return rows;
}

// The lines of a stored document read by bare sqlite3 in their order, each amount its quantity × price.
std::vector<BareRow> bareRows(sqlite3 *db, qint64 entry, const DecimalFormatter &currency)
{
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, R"(SELECT title, "desc", quantity1, price FROM LineItem WHERE entry = ? ORDER BY "order")",
                       -1, &select, nullptr);
    sqlite3_bind_int64(select, 1, entry);
    std::vector<BareRow> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const Decimal quantity = BareRows::decimalColumn(select, 2);
        const Decimal price = BareRows::decimalColumn(select, 3);
        rows.push_back({ QString::number(rows.size() + 1), BareRows::textColumn(select, 0),
                         BareRows::textColumn(select, 1), quantity.toString(), currency.toString(price),
                         currency.toString(quantity * price) });
    }
    sqlite3_finalize(select);
    return rows;
}

QByteArray drawBareInvoice(std::vector<BareRow> rows)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(9.5);
    QFont bold = font;
    bold.setBold(true);
    QFont small = font;
    small.setPointSizeF(8.5);
    const QFontMetricsF boldMetrics(bold, PointDevice::device());
    const QFontMetricsF smallMetrics(small, PointDevice::device());
    const double descriptionWidth = kColumns[2] - kColumns[1] - 8;

    // Pass 1: every row measured, the rows cut into pages.
    const QRectF column(0, 0, descriptionWidth, 1e6);
    for (BareRow &row : rows) {
        row.height = boldMetrics.boundingRect(column, Qt::TextWordWrap, row.title).height() + kRowPadding;
        if (!row.description.isEmpty())
            row.height += smallMetrics.boundingRect(column, Qt::TextWordWrap, row.description).height();
    }
    std::vector<std::pair<size_t, size_t>> pages; // [first, end) of each page
    for (size_t first = 0; first < rows.size() || pages.empty();) {
        const double room = pages.empty() ? kFirstTableBottom - kFirstTableTop - kHeaderHeight
                                          : kTableBottom - kTableTop - kHeaderHeight;
        size_t end = first;
        for (double used = 0; end < rows.size() && (end == first || used + rows[end].height <= room); ++end)
            used += rows[end].height;
        pages.emplace_back(first, end);
        first = end;
    }

    // Pass 2: every page drawn.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    const QPen rule(QColor(220, 220, 220), 0.5);
    for (size_t page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(bold);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(kMargin, 60, 300, 30), Qt::AlignLeft, QStringLiteral("Invoice 2024-0117"));
        double y = page == 0 ? kFirstTableTop : kTableTop;
        painter.fillRect(QRectF(kColumns[0], y, kColumns[5] - kColumns[0], kHeaderHeight), QColor(240, 243, 247));
        const char *titles[] = { "POS.", "DESCRIPTION", "QUANTITY", "UNIT PRICE", "AMOUNT" };
        for (int column = 0; column < 5; ++column) {
            const Qt::Alignment alignment = column < 2 ? Qt::AlignLeft : Qt::AlignRight;
            painter.drawText(QRectF(kColumns[column], y + 5, kColumns[column + 1] - kColumns[column] - 4, 12),
                             alignment, QString::fromLatin1(titles[column]));
        }
        y += kHeaderHeight;
        for (size_t index = pages[page].first; index < pages[page].second; ++index) {
            const BareRow &row = rows[index];
            painter.setFont(font);
            painter.drawText(QRectF(kColumns[0], y + 4, 30, 12), Qt::AlignLeft, row.position);
            const double valueWidth = kColumns[3] - kColumns[2] - 4;
            painter.drawText(QRectF(kColumns[2], y + 4, valueWidth, 12), Qt::AlignRight, row.quantity);
            painter.drawText(QRectF(kColumns[3], y + 4, kColumns[4] - kColumns[3] - 4, 12), Qt::AlignRight, row.price);
            painter.drawText(QRectF(kColumns[4], y + 4, kColumns[5] - kColumns[4] - 4, 12), Qt::AlignRight, row.total);
            painter.setFont(bold);
            const QRectF title
                = painter.boundingRect(QRectF(kColumns[1], y + 4, descriptionWidth, 1e6), Qt::TextWordWrap, row.title);
            painter.drawText(title, Qt::TextWordWrap, row.title);
            if (!row.description.isEmpty()) {
                painter.setFont(small);
                painter.drawText(QRectF(kColumns[1], title.bottom(), descriptionWidth, 1e6), Qt::TextWordWrap,
                                 row.description);
            }
            y += row.height;
            painter.setPen(rule);
            painter.drawLine(QPointF(kColumns[0], y), QPointF(kColumns[5], y));
            painter.setPen(Qt::black);
        }
        painter.setFont(small);
        painter.drawText(QRectF(kColumns[4] - 60, kPageHeight - 60, 120, 12), Qt::AlignRight,
                         QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages.size()));
    }
    painter.end();
    return data;
}

void BareQPdfWriter(benchmark::State &state)
{
    ILDataSource source;
    ShippedLayoutSamples::fillInvoice(source, int(state.range(0)));
    resetPeakMemory();
    QByteArray pdf;
    for (auto _ : state) {
        // As a rendering does, the amounts are formatted within the run.
        DecimalFormatter currency(QStringLiteral("en_GB"), DecimalFormatter::Style::Currency);
        pdf = drawBareInvoice(bareRows(source, currency));
        benchmark::DoNotOptimize(pdf.data());
    }
    report(state, "BareQPdfWriter", pdf);
}

// Invoices of 20, 200 and 2,000 lines written once into a copy of the 100,000-document database (the
// copy goes with the process).
struct StoredInvoices
{
    struct Invoice
    {
        QString uri;
        qint64 key = 0;
        QString localeIdentifier; // of its currency's formatter
        QString totalText; // its gross as its currency's formatter writes it
    };

    QTemporaryDir dir;
    QString storePath;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ILLayout> layout;
    std::map<int, Invoice> invoices; // by line count

    StoredInvoices()
    {
        const LargeDatabase &database = LargeDatabase::standard();
        storePath = database.copyStore(dir.path());
        coordinator = openBenchStore(storePath);
        layout = ILLayout::readFromURL(database.packagePath() + QStringLiteral("/Layouts/Default.alayout"));
        if (!layout)
            qFatal("the database's Default layout cannot be read");
        auto context = newBenchContext(coordinator);
        FetchRequest clients(QStringLiteral("Client"));
        clients.fetchLimit = 1;
        const QList<ManagedObject *> found = context->executeFetchRequest(clients);
        if (found.isEmpty())
            qFatal("the database has no client");
        QList<MOEntry *> written;
        for (const int lines : { 20, 200, 2000 })
            written.append(SampleDatabase::makeLongInvoice(*context, dynamic_cast<MOClient *>(found.first()), lines));
        Error error;
        if (!context->save(&error))
            qFatal("the invoices cannot be stored: %s", qPrintable(error.toString()));
        for (MOEntry *invoice : written) {
            const std::unique_ptr<DecimalFormatter> formatter = invoice->numberFormatter();
            invoices[int(invoice->lineItems().size())]
                = { invoice->objectID().uriRepresentation(), invoice->objectID().key(), formatter->localeIdentifier(),
                    formatter->toString(invoice->gross()) };
        }
    }

    static const StoredInvoices &shared()
    {
        static const StoredInvoices stored;
        return stored;
    }
};

// The PDF read back by pdftotext: its pages as the PDF counts them, every line's title and the total
// there. An empty text when it is all there, else what is missing.
QString missingFromStoredPdf(const QByteArray &pdf, const StoredInvoices::Invoice &invoice, int lines)
{
    const QString text
        = PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, pdf)
              .output;
    const int pages = PdfEditing::pageCount(pdf, nullptr);
    if (pages < 1 || text.count(u'\f') != pages)
        return QStringLiteral("pdftotext reads %1 pages of %2").arg(text.count(u'\f')).arg(pages);
    for (int line = 1; line <= lines; ++line) {
        if (!text.contains(QStringLiteral("Position %1: consulting").arg(line)))
            return QStringLiteral("line %1").arg(line);
    }
    // pdftotext writes the formatter's non-breaking spaces as plain ones.
    QString total = invoice.totalText;
    total.replace(QChar(QChar::Nbsp), u' ').replace(QChar(0x202F), u' ');
    if (!text.contains(total))
        return QStringLiteral("the total %1").arg(invoice.totalText);
    return {};
}

void RenderStoredInvoice(benchmark::State &state)
{
    const StoredInvoices &stored = StoredInvoices::shared();
    const int lines = int(state.range(0));
    const StoredInvoices::Invoice &invoice = stored.invoices.at(lines);
    resetPeakMemory();
    QByteArray pdf;
    for (auto _ : state) {
        // A new context reads everything from the store; making and dropping it is not the rendering's.
        state.PauseTiming();
        auto context = newBenchContext(stored.coordinator);
        state.ResumeTiming();
        auto *entry = dynamic_cast<MOEntry *>(context->objectForURIRepresentation(invoice.uri));
        if (!entry) {
            state.SkipWithError("the stored invoice cannot be read");
            return;
        }
        pdf = MOEntryLayout::PDFDocumentUsingLayout(*entry, stored.layout, nullptr, kRenderingDate);
        benchmark::DoNotOptimize(pdf.data());
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    report(state, "RenderStoredInvoice", pdf);
    if (const QString missing = missingFromStoredPdf(pdf, invoice, lines); !missing.isEmpty())
        state.SkipWithError(qPrintable(QStringLiteral("the PDF lacks %1").arg(missing)));
}

void BareStoredInvoice(benchmark::State &state)
{
    const StoredInvoices &stored = StoredInvoices::shared();
    const StoredInvoices::Invoice &invoice = stored.invoices.at(int(state.range(0)));
    sqlite3 *db = BareRows::openReadOnly(stored.storePath);
    resetPeakMemory();
    QByteArray pdf;
    for (auto _ : state) {
        DecimalFormatter currency(invoice.localeIdentifier, DecimalFormatter::Style::Currency);
        pdf = drawBareInvoice(bareRows(db, invoice.key, currency));
        benchmark::DoNotOptimize(pdf.data());
    }
    sqlite3_close(db);
    report(state, "BareStoredInvoice", pdf);
}

} // namespace

BENCHMARK(BareQPdfWriter)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareStoredInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderStoredInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    SqliteLibrary::setUp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    PointDevice::device(); // fonts substituted before anything is measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
