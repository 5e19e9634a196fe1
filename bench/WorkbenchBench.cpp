// The workbench window over the large database (100,000 documents): opening the window and showing the
// first list of documents, and switching between three sidebar sections (contacts, a document type,
// a year of sent documents), each with the peak memory of the process while it runs; and the documents
// pane's sum bar over the listed documents, against adding up each listed document as the bar once did.
// The panes stand in for the real ones with the same kind of list: documents by date, contacts by company.
//
//     bench_WorkbenchBench --benchmark_counters_tabular=true
#include "LargeDatabase.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ProcessMemory.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/FolderCopy.h"
#include "Storage/Package/StorageFileSystem.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kFirstScreen = 40;

class BenchEntryController : public INWorkbenchContentController
{
public:
    using INWorkbenchContentController::INWorkbenchContentController;
    QString entityName() const override { return QStringLiteral("Entry"); }
    QList<ArrangedColumn> columns() const override
    {
        return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
                 { QStringLiteral("client"), QStringLiteral("client.company"), QStringLiteral("Client") },
                 { QStringLiteral("entryDate"), QStringLiteral("entryDate"), QStringLiteral("Date") } };
    }
    // By date first, as the store keeps an index of it; numbers in natural order are sorted in memory.
    QStringList availableSortDescriptorKeyPaths() const override
    {
        return { QStringLiteral("entryDate"), QStringLiteral("nr") };
    }
};

class BenchClientController : public INWorkbenchContentController
{
public:
    using INWorkbenchContentController::INWorkbenchContentController;
    QString entityName() const override { return QStringLiteral("Client"); }
    QList<ArrangedColumn> columns() const override
    {
        return { { QStringLiteral("company"), QStringLiteral("company"), QStringLiteral("Company") },
                 { QStringLiteral("lastname"), QStringLiteral("lastname"), QStringLiteral("Name") } };
    }
    QStringList availableSortDescriptorKeyPaths() const override { return { QStringLiteral("company") }; }
};

// A copy of the large database (opening writes into a package), made once.
const QString &databaseCopy()
{
    static QTemporaryDir folder;
    static const QString copy = [] {
        const QString path = folder.filePath(QStringLiteral("Large.ambreldb3"));
        Error error;
        if (!FolderCopy::copyFolder(LargeDatabase::forBenchmarks().packagePath(), path, &error))
            qFatal("%s", qPrintable(error.toString()));
        return path;
    }();
    return copy;
}

// What the application gives its windows, with the large database's device and defaults.
struct Application
{
    Application()
        : backups(*LargeDatabase::forBenchmarks().services().defaults, fileSystem)
        , controller(center, LargeDatabase::forBenchmarks().services().defaults)
    {
        backups.setDefaultBackupPath(folder.path());
        INApplicationServices services;
        services.defaults = LargeDatabase::forBenchmarks().services().defaults;
        services.center = &center;
        services.documentController = &controller;
        services.backupManager = &backups;
        services.fileSystem = &fileSystem;
        services.interface = &InterfaceServices::standard();
        services.documentServices = [this] {
            INDocumentServices document = LargeDatabase::forBenchmarks().services();
            document.backupManager = &backups;
            document.fileSystem = &fileSystem;
            return document;
        };
        documents = std::make_unique<INApplicationDocuments>(services);
    }
    ~Application()
    {
        // Closed as when the application ends: without the automatic backup.
        documents.reset();
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    NotificationCenter center;
    StorageFileSystem fileSystem;
    INDBBackupManager backups;
    INDocumentController controller;
    std::unique_ptr<INApplicationDocuments> documents;
};

INWorkbench *open(Application &application)
{
    Error error;
    INWorkbench *workbench = application.documents->openDocument(databaseCopy(), nullptr, &error);
    if (!workbench)
        qFatal("%s", qPrintable(error.toString()));
    return workbench;
}

// The first opening of the copy gives its store the indexes of the current model and this device's
// state: done once before anything is timed, as a user's database has them after its first opening.
void openOnce()
{
    Application application;
    open(application);
}

// Selects the node as a click does and waits until its list shows its first screen; the rows listed.
qsizetype show(INWorkbench *workbench, INSidebarItem *node)
{
    workbench->sidebarViewController()->selectNode(node);
    QCoreApplication::processEvents();
    INWorkbenchContentController *pane = workbench->currentContentController();
    if (!pane)
        qFatal("no pane for %s", qPrintable(node->title()));
    ArrayController *list = pane->arrayController();
    for (int row = 0; row < kFirstScreen && row < list->count(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column)
            benchmark::DoNotOptimize(list->data(list->index(row, column)));
    }
    return list->count();
}

INSidebarItem *documentsNode(INWorkbench *workbench)
{
    // The first document type: the invoices.
    return workbench->sidebarViewController()->content()->itemForIdentifier(QStringLiteral("documents"))->children().first();
}

void BM_Workbench_OpenAndShowDocuments(benchmark::State &state)
{
    qsizetype rows = 0;
    double peak = 0;
    double openMilliseconds = 0;
    double listMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        {
            QElapsedTimer timer;
            timer.start();
            Application application;
            INWorkbench *workbench = open(application);
            QCoreApplication::processEvents(); // the window shows: the sidebar counts what it shows
            openMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            rows = show(workbench, documentsNode(workbench));
            listMilliseconds += double(timer.nsecsElapsed()) / 1e6;
            peak = std::max(peak, peakMemoryMiB());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = peak;
    // The two steps: the window open with its sidebar, and the list of documents shown.
    state.counters["window_ms"] = openMilliseconds / double(state.iterations());
    state.counters["list_ms"] = listMilliseconds / double(state.iterations());
}

void BM_Workbench_SwitchSections(benchmark::State &state)
{
    Application application;
    INWorkbench *workbench = open(application);
    INSidebarRootItem *root = workbench->sidebarViewController()->content();
    INSidebarItem *sent = root->itemForIdentifier(QStringLiteral("sent"));
    const QList<INSidebarItem *> nodes{ root->itemForIdentifier(INSidebarRootItem::kClientsIdentifier),
                                        documentsNode(workbench), sent->children().last() };
    // Each pane made once, as the window keeps them.
    for (INSidebarItem *node : nodes)
        show(workbench, node);
    resetPeakMemory();
    qsizetype rows = 0;
    for (auto _ : state) {
        for (INSidebarItem *node : nodes)
            rows += show(workbench, node);
    }
    state.counters["switches"] = benchmark::Counter(double(state.iterations() * nodes.size()));
    state.counters["rows_per_switch"] = double(rows) / double(state.iterations() * nodes.size());
    state.counters["peak_MB"] = peakMemoryMiB();
    state.counters["ms_per_switch"] = benchmark::Counter(double(state.iterations() * nodes.size()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The sum bar of the first list of documents (the invoices, 60,213 of the 100,000 documents). By
// document reads each listed document as the bar once did: with state.range(0) each time from the store
// as on the list's first showing (the documents' values dropped first), else from memory as on a later
// change of the list. The calculator asks the store, each time with the objects the list does not hold
// let go.
void sumBar(benchmark::State &state, bool byDocument)
{
    Application application;
    INWorkbench *workbench = open(application);
    const qsizetype rows = show(workbench, documentsNode(workbench));
    INWorkbenchContentController *pane = workbench->currentContentController();
    ManagedObjectContext &context = *pane->managedObjectContext();
    const MOCurrency *defaultCurrency = MOCurrency::defaultLocale(context);
    const QString code = defaultCurrency ? defaultCurrency->code() : QString();
    const bool fromStore = byDocument && state.range(0) != 0;
    resetPeakMemory();
    Decimal gross;
    for (auto _ : state) {
        state.PauseTiming();
        context.releaseUnusedObjects();
        if (fromStore) {
            for (const QVariant &object : pane->arrayController()->arrangedObjects()) {
                if (auto *entry = dynamic_cast<MOEntry *>(KeyValue::object(object)))
                    context.refreshObject(entry, false);
            }
        }
        state.ResumeTiming();
        if (byDocument) {
            gross = Decimal::zero();
            for (const QVariant &object : pane->arrayController()->arrangedObjects()) {
                const auto *entry = dynamic_cast<MOEntry *>(KeyValue::object(object));
                if (entry && entry->currency() && entry->currency()->code() == code)
                    gross = gross + entry->gross();
            }
        } else {
            INEntriesTotalsCalculator totals;
            totals.setContent(&context, FetchRequest(pane->entityName(), pane->predicate()), code);
            gross = totals.gross();
        }
        benchmark::DoNotOptimize(gross);
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = peakMemoryMiB();
    state.SetLabel(gross.toString().toStdString());
}

void BM_Workbench_SumBar_ByDocument(benchmark::State &state)
{
    sumBar(state, true);
}

void BM_Workbench_SumBar(benchmark::State &state)
{
    sumBar(state, false);
}

} // namespace

BENCHMARK(BM_Workbench_SumBar_ByDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Workbench_SumBar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbench_OpenAndShowDocuments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Workbench_SwitchSections)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    INContentControllerRegistry::registerController<BenchEntryController>(
        QString::fromLatin1(INWorkbench::kEntryControllerKey));
    INContentControllerRegistry::registerController<BenchClientController>(
        QString::fromLatin1(INWorkbench::kClientControllerKey));
    databaseCopy(); // made (and copied) before anything is timed
    openOnce();
    // Each list starts in its first order, whatever an earlier run chose.
    for (const char *key : { INWorkbench::kEntryControllerKey, INWorkbench::kClientControllerKey })
        LargeDatabase::forBenchmarks().services().defaults->removeValue(QString::fromLatin1(key) + QStringLiteral("SortDescriptor"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
