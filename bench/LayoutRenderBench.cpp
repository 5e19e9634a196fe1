// Rendering an invoice through the shipped "Default" layout to PDF, from a hand-filled data source and
// from a stored document through its data-source provider: pages per second, and the process's peak
// memory (getrusage; run one size per process to read it per size, e.g. --benchmark_filter='/200/').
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
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Pdf/PdfEditing.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

void reportPages(benchmark::State &state, int pages);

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
    reportPages(state, pages);
}

void reportPages(benchmark::State &state, int pages)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = pages;
    state.counters["pages/s"]
        = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["maxrss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// A stored invoice of `lines` lines in two tax groups with one payment, rendered through its provider:
// the cost of reading the model (amounts, taxes, line formatters) comes on top of the hand-filled one.
void RenderStoredInvoice(benchmark::State &state)
{
    const auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"));
    QTemporaryDir dir;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    if (!layout || !coordinator->addPersistentStore(dir.filePath(QStringLiteral("Ambrel.db")))) {
        state.SkipWithError("the Default layout or the store cannot be opened");
        return;
    }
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
    for (int i = 0; i < int(state.range(0)); ++i) {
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

    const QDateTime date(QDate(2024, 3, 31), QTime(9, 0));
    int pages = 0;
    for (auto _ : state) {
        const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*invoice, layout, nullptr, date);
        pages = PdfEditing::pageCount(pdf, nullptr);
        benchmark::DoNotOptimize(pdf.data());
    }
    reportPages(state, pages);
}

} // namespace

BENCHMARK(RenderStoredInvoice)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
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
