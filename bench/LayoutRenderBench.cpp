// Rendering an invoice of 20, 200 and 2,000 lines to PDF in three ways, in one run:
//   - RenderInvoice: through the shipped "Default" layout from a hand-filled data source;
//   - RenderStoredInvoice: through "Default" from a stored document, read from its store by a fresh
//     context for every rendering (the store written once beforehand; making and dropping the context
//     are not timed);
//   - BareQPdfWriter: the same rows drawn by a bare QPdfWriter program that does what a rendering must:
//     measures every row (title and wrapped description), paginates, and draws each page with the
//     column header repeated and "Page n of N".
// Counters: pages, pages per second, and the peak resident memory while the benchmark ran ("peak_MiB":
// the process's high-water mark is reset before each benchmark, so one run gives every size).
// With AMBREL_BENCH_PDF_DIR set, the last PDF of each benchmark is written there for a look.
#include "../Tests/Layout/ShippedLayoutSamples.h"
#include "Layout/DataSources/MOEntryLayout.h"
#include "Layout/Document/ILLayout.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Text/PointDevice.h"
#include "ProcessMemory.h"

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

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// Writes an invoice of `lines` lines in two tax groups with one payment into a new store; answers the
// invoice's object URI.
QString writeStoredInvoice(const std::shared_ptr<PersistentStoreCoordinator> &coordinator, int lines)
{
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    auto *currency = context.insertNewObject<MOCurrency>(QString::fromLatin1(MOCurrency::kEntityName));
    currency->setCode(QStringLiteral("EUR"));
    currency->setLocale(QStringLiteral("de_DE"));
    currency->setRounding(dec("0.01"));
    MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(context);
    auto *client = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
    client->setClientGroup(clientGroup);
    QList<MOItemGroup *> groups;
    for (const char *rate : { "19", "7" }) {
        MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(context);
        MOTaxRule *rule = taxGroup->taxRuleForClientGroup(clientGroup);
        rule->setTax1Mode(0);
        rule->setTax1Rate(dec(rate));
        MOItemGroup *itemGroup = MOItemGroup::insertItemGroupInManagedObjectContext(context);
        itemGroup->setTaxGroup(taxGroup);
        groups.append(itemGroup);
    }
    auto *invoice = context.insertNewObject<MOEntry>(QString::fromLatin1(MOEntry::kEntityName));
    invoice->setCurrency(currency);
    invoice->setClient(client);
    invoice->setNr(QStringLiteral("2024-0117"));
    for (int i = 0; i < lines; ++i) {
        auto *line = context.insertNewObject<MOLineItem>(QString::fromLatin1(MOLineItem::kEntityName));
        line->setType(QStringLiteral("Item"));
        line->setOrder(i);
        line->setTitle(QStringLiteral("Design hours"));
        line->setQuantity1(dec("8"));
        line->setPrice(dec("76"));
        line->setItemGroup(groups[i % 2]);
        invoice->addToLineItems(line);
    }
    auto *paid = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    paid->setAmount(dec("1000"));
    invoice->addToPayments(paid);
    Error error;
    if (!context.save(&error))
        return {};
    return invoice->objectID().uriRepresentation();
}

// The cost of reading the document from the store (lines, amounts, taxes, formatters) comes on top of
// the hand-filled rendering.
void RenderStoredInvoice(benchmark::State &state)
{
    const auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"));
    QTemporaryDir dir;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    if (!layout || !coordinator->addPersistentStore(dir.filePath(QStringLiteral("Ambrel.db")))) {
        state.SkipWithError("the Default layout or the store cannot be opened");
        return;
    }
    const QString uri = writeStoredInvoice(coordinator, int(state.range(0)));
    if (uri.isEmpty()) {
        state.SkipWithError("the invoice cannot be stored");
        return;
    }
    resetPeakMemory();
    QByteArray pdf;
    for (auto _ : state) {
        // A new context reads everything from the store; making and dropping it is not the rendering's.
        state.PauseTiming();
        auto context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        state.ResumeTiming();
        auto *invoice = dynamic_cast<MOEntry *>(context->objectForURIRepresentation(uri));
        if (!invoice) {
            state.SkipWithError("the stored invoice cannot be read");
            return;
        }
        pdf = MOEntryLayout::PDFDocumentUsingLayout(*invoice, layout, nullptr, kRenderingDate);
        benchmark::DoNotOptimize(pdf.data());
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    report(state, "RenderStoredInvoice", pdf);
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

QByteArray drawBareInvoice(const ILDataSource &source, const DecimalFormatter &currency)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(9.5);
    QFont bold = font;
    bold.setBold(true);
    QFont small = font;
    small.setPointSizeF(8.5);
    const QFontMetricsF metrics(font, PointDevice::device());
    const QFontMetricsF boldMetrics(bold, PointDevice::device());
    const QFontMetricsF smallMetrics(small, PointDevice::device());
    const double descriptionWidth = kColumns[2] - kColumns[1] - 8;

    // Pass 1: every row measured, the rows cut into pages.
    QList<std::shared_ptr<ILDataSourceRow>> sourceRows;
    source.getLayoutRows(sourceRows);
    std::vector<BareRow> rows;
    for (const auto &row : sourceRows) {
        if (row->rowID() != QLatin1String("Item"))
            continue;
        const QVariantMap item = row->objects().value(QStringLiteral("item")).toMap();
        BareRow bare { item.value(QStringLiteral("position")).toString(),
                       item.value(QStringLiteral("title")).toString(),
                       item.value(QStringLiteral("desc")).toString(),
                       item.value(QStringLiteral("formattedQuantity")).toString() + u' '
                           + item.value(QStringLiteral("unitString")).toString(),
                       currency.toString(item.value(QStringLiteral("price")).value<Decimal>()),
                       currency.toString(item.value(QStringLiteral("total")).value<Decimal>()) };
        const QRectF column(0, 0, descriptionWidth, 1e6);
        bare.height = boldMetrics.boundingRect(column, Qt::TextWordWrap, bare.title).height() + kRowPadding;
        if (!bare.description.isEmpty())
            bare.height += smallMetrics.boundingRect(column, Qt::TextWordWrap, bare.description).height();
        rows.push_back(std::move(bare));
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
            painter.drawText(QRectF(kColumns[3], y + 4, kColumns[4] - kColumns[3] - 4, 12), Qt::AlignRight,
                             row.price);
            painter.drawText(QRectF(kColumns[4], y + 4, kColumns[5] - kColumns[4] - 4, 12), Qt::AlignRight,
                             row.total);
            painter.setFont(bold);
            const QRectF title = painter.boundingRect(QRectF(kColumns[1], y + 4, descriptionWidth, 1e6),
                                                      Qt::TextWordWrap, row.title);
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
        pdf = drawBareInvoice(source, currency);
        benchmark::DoNotOptimize(pdf.data());
    }
    report(state, "BareQPdfWriter", pdf);
}

} // namespace

BENCHMARK(BareQPdfWriter)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderStoredInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    PointDevice::device(); // fonts substituted before anything is measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
