// The workbench window over the large database (100,000 documents), with its own panes, offscreen:
// opening the window and showing the first list of documents (beside bare sqlite3 listing the same, with
// every column of the rows shown and with the columns the list reads),
// and switching between three sidebar sections by clicks on their nodes (contacts, a document type, a
// year of sent documents) with the longest hold of the main thread, each with the peak memory of the
// process while it runs; the documents pane's sum bar over the listed
// documents, against adding up each listed document as the bar once did, beside bare sqlite3 adding up
// the same; and choosing a payment-status filter (overdue, paid, pending) of the invoices until its first
// screen shows and until the sum bar shows its sums, then one edit of a listed document until the list,
// the sums and the sidebar's counts follow, each with the longest hold of the main thread and its
// processor time (the filter chosen also right after an unsaved edit of a listed invoice: a payment, its
// deletion, its client renamed, its currency's exchange rate), beside bare sqlite3 selecting the same first
// screen and adding up the same sums; the sum bar added up again right after such an edit, with the main
// thread's processor time; a search of the invoices by a client's name and the invoices sorted by their
// total, each until the first screen shows, beside bare sqlite3 listing the same; the search typed key by key into the documents
// pane's search field as a user types it and then cleared, each until the list and its sums show, with
// the main thread's longest hold and processor time, beside bare sqlite3 answering the same LIKE question
// and listing every invoice again; the sent documents without a kept balance, as every
// open asks, beside bare sqlite3 counting them; the invoices scrolled from their first row to their last,
// with the memory kept after scrolling, beside bare sqlite3 reading the same columns of every row; another
// context's save merged into the shown invoices, beside bare sqlite3 listing them after the same change;
// the first edit after an open until its save (read back from the file), with the main thread's longest
// hold, beside bare sqlite3 checking the file quickly and writing one row.
//
//     bench_WorkbenchBench --benchmark_counters_tabular=true
#include "BenchPane.h"
#include "BenchWorkbench.h"
#include "LargeDatabase.h"
#include "MainThreadProbe.h"
#include "MainThreadStatements.h"
#include "WidgetBenchmarks.h"

#include "Additions/DateAdditions.h"
#include "Model/AmbrelModel.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Derived/KeptFiguresRepair.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ListedRow.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/Predicates/Predicate.h"
#include "ProcessMemory.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Content/BackgroundFilterFetch.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sidebar/INSidebarArchiveSection.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INSidebarOutlineView.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INSidebarTreeModel.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Upcoming/INBadgeController.h"
#include "Workbench/Upcoming/INBadgePresenter.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using BenchPane::kFirstScreen;
using BenchPane::showScreen;

// Turns the event loop, as the window does, until the documents pane's sum bar shows its sums as current
// (its label greyed while they are added up); the changes before have started adding them up.
void waitForSums(INWorkbenchContentController *pane)
{
    const auto *label = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    if (!label)
        qFatal("the documents pane has no sum bar");
    QCoreApplication::processEvents();
    // Waits for the next event rather than turning the loop idle, whose turns would count as the main
    // thread's processor time.
    while (!label->isEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Turns the event loop until the sidebar shows the counts of the data as it stands: a change has them
// counted again a moment later, in the background.
void waitForCounts(INWorkbench *workbench)
{
    QCoreApplication::processEvents();
    while (!workbench->sidebarViewController()->countsAreCurrent())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Selects the node as a click does and waits until its list shows its first screen; the rows listed. The
// node the window opened on shows its pane once the window has painted.
qsizetype show(INWorkbench *workbench, INSidebarItem *node)
{
    workbench->sidebarViewController()->selectNode(node);
    BenchWorkbench::waitForPane(workbench);
    INWorkbenchContentController *pane = workbench->currentContentController();
    if (!pane)
        qFatal("no pane for %s", qPrintable(node->title()));
    return showScreen(pane);
}

INSidebarItem *documentsNode(INWorkbench *workbench)
{
    // The first document type: the invoices.
    return workbench->sidebarViewController()->content()->itemForIdentifier(QStringLiteral("documents"))->children().first();
}

// The invoices listed in the window just opened, as a click on their node shows them; their pane.
INWorkbenchContentController *showInvoices(INWorkbench *workbench)
{
    QCoreApplication::processEvents();
    show(workbench, documentsNode(workbench));
    return workbench->currentContentController();
}

// A click on the node's row in the sidebar, as the window takes it: the press and release go through the
// event loop to the outline's viewport, then the loop turns until the node's pane is attached and its
// list shows its first screen.
qsizetype click(INWorkbench *workbench, INSidebarItem *node)
{
    INSidebarOutlineView *outline = workbench->sidebarViewController()->outlineView();
    const QModelIndex index = workbench->sidebarViewController()->treeModel()->indexForItem(node);
    // Scrolled to first, as the user does to see the node.
    outline->scrollTo(index);
    const QPoint at = outline->visualRect(index).center();
    if (!outline->viewport()->rect().contains(at))
        qFatal("%s is not in view", qPrintable(node->title()));
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QCoreApplication::postEvent(outline->viewport(),
                                    new QMouseEvent(type, QPointF(at), QPointF(outline->viewport()->mapToGlobal(at)),
                                                    Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                    Qt::NoModifier));
    }
    QCoreApplication::processEvents();
    BenchWorkbench::waitForPane(workbench);
    INWorkbenchContentController *pane = workbench->currentContentController();
    if (!pane || workbench->sidebarViewController()->selectedItem() != node)
        qFatal("the click on %s did not show its pane", qPrintable(node->title()));
    const qsizetype rows = showScreen(pane);
    QCoreApplication::processEvents();
    return rows;
}

// Clicks on three sidebar nodes in turn (contacts, the invoices, the last year of sent documents), each
// until its list shows its first screen, with the longest hold of the main thread over all switches
// ("hold_ms") and that of the clicks on the invoices ("invoices_hold_ms"), and the main thread's
// processor time per switch ("cpu_ms") and per click on the invoices ("invoices_cpu_ms").
void BM_Workbench_SwitchSections(benchmark::State &state)
{
    BenchWorkbench application(LargeDatabase::forBenchmarks());
    INWorkbench *workbench = application.open();
    INSidebarRootItem *root = workbench->sidebarViewController()->content();
    auto *sent = dynamic_cast<INSidebarArchiveSection *>(root->itemForIdentifier(QStringLiteral("sent")));
    // An opening window's months come a moment later.
    while (sent->isReadingMonths())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    INSidebarItem *invoices = documentsNode(workbench);
    const QList<INSidebarItem *> nodes{ root->itemForIdentifier(INSidebarRootItem::kClientsIdentifier), invoices,
                                        sent->children().last() };
    // Each node in view and each pane made once, as the window keeps them.
    INSidebarOutlineView *outline = workbench->sidebarViewController()->outlineView();
    for (INSidebarItem *node : nodes) {
        for (QModelIndex up = workbench->sidebarViewController()->treeModel()->indexForItem(node).parent(); up.isValid(); up = up.parent())
            outline->expand(up);
    }
    QCoreApplication::processEvents();
    for (INSidebarItem *node : nodes)
        click(workbench, node);
    resetPeakMemory();
    qsizetype rows = 0;
    double hold = 0;
    double invoicesHold = 0;
    double cpu = 0;
    double invoicesCpu = 0;
    for (auto _ : state) {
        for (INSidebarItem *node : nodes) {
            MainThreadProbe probe;
            const double before = MainThreadProbe::threadCpuMilliseconds();
            rows += click(workbench, node);
            const double spent = MainThreadProbe::threadCpuMilliseconds() - before;
            probe.stop();
            cpu += spent;
            hold = std::max(hold, probe.longestHoldMs());
            if (node == invoices) {
                invoicesCpu += spent;
                invoicesHold = std::max(invoicesHold, probe.longestHoldMs());
            }
        }
    }
    const double switches = double(state.iterations() * nodes.size());
    state.counters["switches"] = benchmark::Counter(switches);
    state.counters["rows_per_switch"] = double(rows) / switches;
    state.counters["peak_MB"] = peakMemoryMiB();
    state.counters["ms_per_switch"] = benchmark::Counter(switches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hold_ms"] = hold;
    state.counters["cpu_ms"] = cpu / switches;
    state.counters["invoices_hold_ms"] = invoicesHold;
    state.counters["invoices_cpu_ms"] = invoicesCpu / double(state.iterations());
}

// The database's default currency, whose documents the sum bar adds up first.
QString defaultCode(ManagedObjectContext &context)
{
    const MOCurrency *currency = MOCurrency::defaultLocale(context);
    return currency ? currency->code() : QString();
}

// The sum bar of the first list of documents (the invoices, 60,213 of the 100,000 documents). By
// document reads each listed document as the bar once did: with state.range(0) each time from the store
// as on the list's first showing (the documents' values dropped first), else from memory as on a later
// change of the list. The calculator asks the store, each time with the objects the list does not hold
// let go.
void sumBar(benchmark::State &state, bool byDocument)
{
    BenchWorkbench application(LargeDatabase::forBenchmarks());
    INWorkbench *workbench = application.open();
    const qsizetype rows = show(workbench, documentsNode(workbench));
    INWorkbenchContentController *pane = workbench->currentContentController();
    ManagedObjectContext &context = *pane->managedObjectContext();
    const QString code = defaultCode(context);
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

// ---- A payment-status filter of the invoices -----------------------------------------------------------

struct StatusFilter
{
    const char *name;
    const char *format; // as the documents pane offers it
    const char *balance; // bare sqlite3: what the candidate's kept gross less its payments must be
    bool dueBeforeToday;
};

const StatusFilter kStatusFilters[] = {
    { "Overdue", "paymentStatus like 'overdue'", "> 0.005", true },
    { "Paid", "paymentStatus like 'paid'", "<= 0.005", false },
    { "Pending", "paymentStatus in {'overdue', 'open', 'partial'}", "> 0.005", false },
};

// The orders a filtered list is shown in (range(1)): its entry date, or its total as the sort pop-up
// chooses it; bare sqlite3 orders by the same column.
struct FilteredOrder
{
    const char *keyPath;
    const char *column;
};
const FilteredOrder kFilteredOrders[] = { { "entryDate", "e.entryDate" }, { "gross", "ambrel_price(e.keptGross)" } };

// A payment of the document's whole gross, made now and left unsaved.
void payInFull(MOEntry &entry)
{
    ManagedObjectContext &context = *entry.managedObjectContext();
    auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    payment->setAmount(entry.gross());
    payment->setCurrency(entry.currency());
    payment->setPaymentDate(QDateTime::currentDateTime());
    payment->setEntry(&entry);
}

// What waits for its save as a filter is chosen (range(2)): an edit of the first listed invoice as the
// user makes it, left unsaved.
struct UnsavedChange
{
    const char *name;
    std::function<void(MOEntry &)> make;
};
const UnsavedChange kUnsavedChanges[] = {
    { "", {} },
    { " after an unsaved payment", [](MOEntry &first) { payInFull(first); } },
    { " after an unsaved deletion", [](MOEntry &first) { first.managedObjectContext()->deleteObject(&first); } },
    { " after an unsaved client rename",
      [](MOEntry &first) {
          if (MOClient *client = first.client())
              client->setCompany(client->company() + QStringLiteral(" Renamed"));
      } },
    { " after an unsaved exchange rate",
      [](MOEntry &first) {
          if (MOCurrency *currency = first.currency())
              currency->setExchange(currency->exchange() + Decimal::fromString(QStringLiteral("0.01")));
      } },
};

// "<filter> by <order>", of range(0) and range(1).
std::string filteredLabel(const benchmark::State &state)
{
    return std::string(kStatusFilters[state.range(0)].name) + " by " + kFilteredOrders[state.range(1)].keyPath;
}

// The invoices listed (their sums shown) in an order, then the filter chosen as its menu chooses it: the time until
// its first screen shows, with the objects the context read for it (faults of the listed rows included)
// and how many listed documents it read whole. Not in the benchmark's time: "sums_shown_ms", from the
// choice until the sum bar shows the filtered list's sums; then the first edit of a listed document (its
// subject) until the list has followed it and the sum bar shows its sums again ("edit_ms"), and until the
// sidebar shows its counts again too ("edit_counts_ms": they are taken a moment after a change). For
// both, the longest hold of the main thread ("hold_ms", "edit_hold_ms", the latter until the counts are
// in) and its processor time ("cpu_ms", "edit_cpu_ms", per edit); for the edit, the SQL statements the
// main thread ran ("edit_main_statements": the rows it read itself, which the background would have read
// or the rows' kept figures answered). The edit is the first after the window opened: its save waits for
// the store's quick check, seconds on a busy machine, while the window shows the change unsaved. Each
// hold over 100 ms of an edit goes to stderr with what the window still waited for.
// range(2) above 0: the filter is chosen right after an edit of the first listed invoice (kUnsavedChanges: a
// payment in full, its deletion, its client renamed, its currency's exchange rate), unsaved (its automatic
// save comes at the next pass of the event loop, once the store's quick check is done); "unsaved_at_end":
// the iterations whose list showed with the edit still unsaved.
void BM_Workbench_ShowStatusFilter(benchmark::State &state)
{
    const StatusFilter &filter = kStatusFilters[state.range(0)];
    qsizetype rows = 0;
    double peak = 0;
    double objects = 0;
    double listedRead = 0;
    struct Step
    {
        double wall = 0;
        double hold = 0;
        double cpu = 0;
    };
    Step choice;
    Step edit;
    double milliseconds = 0;
    double editMilliseconds = 0;
    double editStatements = 0;
    double unsavedAtEnd = 0;
    static int edits = 0; // over the process
    // Made before the windows open, whose connections it counts on.
    const MainThreadStatements statements;
    const auto add = [](Step &step, const QElapsedTimer &timer, MainThreadProbe &probe, double cpuBefore) {
        step.wall += double(timer.nsecsElapsed()) / 1e6;
        step.cpu += MainThreadProbe::threadCpuMilliseconds() - cpuBefore;
        probe.stop();
        step.hold = std::max(step.hold, probe.longestHoldMs());
    };
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchWorkbench application(LargeDatabase::forBenchmarks());
            INWorkbench *workbench = application.open();
            INWorkbenchContentController *pane = showInvoices(workbench);
            // In the order of bare sqlite3's pair; by total, chosen just before, as a user sorts then filters
            // (the list re-sorted in the store, which is quick, before the filter, which is not).
            pane->setSelectedSortDescriptorKeyPath(kFilteredOrders[state.range(1)].keyPath);
            showScreen(pane);
            waitForSums(pane);
            ManagedObjectContext &context = *pane->managedObjectContext();
            context.releaseUnusedObjects();
            const qsizetype before = context.objectCount();
            const PredicatePtr predicate = BenchPane::filterNamed(pane, filter.name);
            resetPeakMemory();
            {
                MainThreadProbe probe;
                const double cpu = MainThreadProbe::threadCpuMilliseconds();
                QElapsedTimer timer;
                timer.start();
                state.ResumeTiming();
                if (state.range(2)) {
                    if (auto *first = dynamic_cast<MOEntry *>(KeyValue::object(pane->arrayController()->objectAt(0))))
                        kUnsavedChanges[state.range(2)].make(*first);
                }
                pane->chooseFilterPredicate(predicate);
                // A long list's rows are fetched in the background while the window goes on.
                while (pane->backgroundFilterFetch().isFetching())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                rows = showScreen(pane);
                state.PauseTiming();
                unsavedAtEnd += context.hasChanges() ? 1 : 0;
                milliseconds += double(timer.nsecsElapsed()) / 1e6;
                waitForSums(pane);
                add(choice, timer, probe, cpu);
            }
            peak = std::max(peak, peakMemoryMiB());
            objects = double(context.objectCount() - before);
            listedRead = 0;
            for (const QVariant &listed : pane->arrayController()->arrangedObjects()) {
                const ManagedObject *object = ManagedObject::fromVariant(listed);
                listedRead += object && !object->isFault() ? 1 : 0;
            }
            if (auto *first = dynamic_cast<MOEntry *>(KeyValue::object(pane->arrayController()->objectAt(0)))) {
                MainThreadProbe probe;
                const double cpu = MainThreadProbe::threadCpuMilliseconds();
                QElapsedTimer timer;
                timer.start();
                // Where a hold came: what the window still waited for then.
                const QLabel *sums = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
                probe.setDescriber([&timer, workbench, sums] {
                    return QStringLiteral("%1 ms after the edit, its save %2, the counts %3, the sums %4 %5")
                        .arg(timer.elapsed())
                        .arg(workbench->document()->hasScheduledSave() ? "waiting" : "made")
                        .arg(workbench->sidebarViewController()->countsAreCurrent() ? "current" : "to come")
                        .arg(sums->isEnabled() ? "shown" : "to come")
                        .arg(MainThreadProbe::endedNow());
                });
                const quint64 statementsBefore = MainThreadStatements::count();
                // A subject no edit before gave it, whichever document is first.
                first->setValueForKey(QStringLiteral("Changed %1").arg(++edits), QStringLiteral("subject"));
                QCoreApplication::processEvents();
                showScreen(pane);
                waitForSums(pane);
                editMilliseconds += double(timer.nsecsElapsed()) / 1e6;
                waitForCounts(workbench);
                editStatements += double(MainThreadStatements::count() - statementsBefore);
                add(edit, timer, probe, cpu);
                probe.printHolds("edit");
            }
        }
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["objects_read"] = objects;
    state.counters["listed_read_whole"] = listedRead;
    state.counters["peak_MB"] = peak;
    state.counters["first_screen_ms"] = milliseconds / iterations;
    state.counters["sums_shown_ms"] = choice.wall / iterations;
    state.counters["hold_ms"] = choice.hold;
    state.counters["cpu_ms"] = choice.cpu / iterations;
    state.counters["edit_ms"] = editMilliseconds / iterations;
    state.counters["edit_counts_ms"] = edit.wall / iterations;
    state.counters["edit_hold_ms"] = edit.hold;
    state.counters["edit_cpu_ms"] = edit.cpu / iterations;
    state.counters["edit_main_statements"] = editStatements / iterations;
    if (state.range(2))
        state.counters["unsaved_at_end"] = unsavedAtEnd;
    state.SetLabel(filteredLabel(state) + kUnsavedChanges[state.range(2)].name);
}

// The application's badge counted again after a payment of an overdue invoice, made and left unsaved (a
// payment edit stays so until the automatic save), in the window opened on the large database: range(0) 1;
// 0, the same count with nothing unsaved. "main_cpu_ms": the main thread's processor time in the badge's
// call; "counted_ms": until the count is back (from another thread where the badge counts there). The bare
// pair is StoreQueryBench's BM_Sqlite_CountFilter "overdue" (the same candidates' balances, read alike).
void BM_Workbench_BadgeAfterAPayment(benchmark::State &state)
{
    struct Presenter : INBadgePresenter
    {
        qint64 count = -1;
        void setBadgeCount(qint64 counted) override { count = counted; }
    };
    double mainCpu = 0;
    double counted = 0;
    qint64 overdue = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchWorkbench application(LargeDatabase::forBenchmarks());
        INWorkbench *workbench = application.open();
        BenchWorkbench::waitForPane(workbench);
        ManagedObjectContext &context = *workbench->managedObjectContext();
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 saved = INBadgeController::overdueInvoiceCount(context, now);
        // The payment stays unsaved until the count is back: the automatic save is a timer's.
        const TimerHold noSaveYet;
        if (state.range(0)) {
            // One the badge counts.
            FetchRequest request(QString::fromLatin1(MOEntry::kEntityName),
                                 Predicate::parse(QStringLiteral("entryType == %@ AND sentDate != nil AND dueDate < %@ "
                                                                 "AND paymentStatus like 'overdue'"),
                                                  { MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context)
                                                        ->toVariant(),
                                                    DateAdditions::midnight(now) }));
            request.fetchLimit = 1;
            const QList<ManagedObject *> found = context.executeFetchRequest(request);
            if (found.isEmpty())
                return state.SkipWithError("no overdue invoice to pay");
            payInFull(*static_cast<MOEntry *>(found.first()));
            context.processPendingChanges();
        }
        Presenter presenter;
        INBadgeController badge(application.documentController(), application.center(), application.center(),
                                presenter, [now] { return now; });
        while (badge.isCounting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double cpu = MainThreadProbe::threadCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        badge.refreshBadgeLabel();
        mainCpu += MainThreadProbe::threadCpuMilliseconds() - cpu;
        while (badge.isCounting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        counted += double(timer.nsecsElapsed()) / 1e6;
        overdue = badge.count();
        if (overdue != saved - state.range(0) || context.hasChanges() != bool(state.range(0)))
            return state.SkipWithError("the count does not follow the unsaved payment");
        // Not saved as the window closes: the next iteration pays from the same store.
        context.rollback();
        state.ResumeTiming();
    }
    state.counters["main_cpu_ms"] = mainCpu / double(state.iterations());
    state.counters["counted_ms"] = counted / double(state.iterations());
    state.SetLabel(QStringLiteral("%1, %2 overdue")
                       .arg(state.range(0) ? "an unsaved payment" : "nothing unsaved")
                       .arg(overdue)
                       .toStdString());
}

// The documents pane's sum bar over the invoices (range(1) 0) or the paid ones (1, the status filter
// chosen) added up again right after an edit of the first listed invoice, left unsaved (range(0):
// kUnsavedChanges; 0, nothing unsaved), as the pane starts it: "main_cpu_ms", the main thread's processor
// time in the call (the documents the edit reaches added up there, or the whole list where its reach
// cannot be told); "added_up_ms", until the figures are in. The automatic save waits meanwhile (it is a
// timer's): every figure is of the edit unsaved. The bare pair is BM_Sqlite_SumBar.
void BM_Workbench_SumBarAfterAnEdit(benchmark::State &state)
{
    double mainCpu = 0;
    double addedUp = 0;
    Decimal gross;
    for (auto _ : state) {
        state.PauseTiming();
        BenchWorkbench application(LargeDatabase::forBenchmarks());
        INWorkbench *workbench = application.open();
        INWorkbenchContentController *pane = showInvoices(workbench);
        if (state.range(1)) {
            pane->chooseFilterPredicate(BenchPane::filterNamed(pane, "Paid"));
            while (pane->backgroundFilterFetch().isFetching())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            showScreen(pane);
        }
        waitForSums(pane);
        ManagedObjectContext &context = *pane->managedObjectContext();
        const TimerHold noSaveYet;
        if (state.range(0)) {
            auto *first = dynamic_cast<MOEntry *>(KeyValue::object(pane->arrayController()->objectAt(0)));
            if (!first)
                return state.SkipWithError("no invoice listed");
            kUnsavedChanges[state.range(0)].make(*first);
            context.processPendingChanges();
        }
        INEntriesTotalsCalculator totals;
        bool done = false;
        const double cpu = MainThreadProbe::threadCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        totals.startAddingUp(&context, FetchRequest(pane->entityName(), pane->predicate()), defaultCode(context),
                             [&done] { done = true; });
        mainCpu += MainThreadProbe::threadCpuMilliseconds() - cpu;
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        addedUp += double(timer.nsecsElapsed()) / 1e6;
        gross = totals.gross();
        if (!totals.error().isNull() || context.hasChanges() != bool(state.range(0)))
            return state.SkipWithError("the sums were not added up with the edit unsaved");
        // Not saved as the window closes: the next iteration edits the same store.
        context.rollback();
        state.ResumeTiming();
    }
    state.counters["main_cpu_ms"] = mainCpu / double(state.iterations());
    state.counters["added_up_ms"] = addedUp / double(state.iterations());
    // The change's name without its leading space.
    state.SetLabel(std::string(state.range(1) ? "paid, " : "all, ")
                   + (state.range(0) ? kUnsavedChanges[state.range(0)].name + 1 : "nothing unsaved") + ", "
                   + gross.toString().toStdString());
}

// The stored key of the invoices' document type in the benchmarks' database.
qint64 invoiceTypeKey()
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    Error error;
    if (!coordinator->addPersistentStore(LargeDatabase::forBenchmarks().storePath(), &error))
        qFatal("%s", qPrintable(error.toString()));
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    return MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context)->objectID().key();
}

// Bare sqlite3 over the same store: the invoices of the filter by their kept gross less their payments
// (no linked credit notes, no money paid out), in the pane's order. "page_ms": the first screen's rows
// with every column; "list_ms": every listed key in order, as a list that shows its length needs, then
// the first screen's rows.
void BM_Sqlite_ShowStatusFilter(benchmark::State &state)
{
    const StatusFilter &filter = kStatusFilters[state.range(0)];
    const qint64 invoice = invoiceTypeKey();
    sqlite3 *db = BareList::openWithPrices(LargeDatabase::forBenchmarks().storePath());
    const QString filtered = QStringLiteral(
        " FROM Entry e WHERE e.entryType = ?1 AND e.sentDate IS NOT NULL %1 AND ambrel_price(e.keptGross) - (SELECT "
        "total(ambrel_price(p.amount)) FROM Payment p WHERE p.entry = e._pk) %2")
        .arg(filter.dueBeforeToday ? QStringLiteral("AND e.dueDate < ?2") : QString(), QString::fromLatin1(filter.balance));
    const QString where = filtered
        + QStringLiteral(" ORDER BY %1, e._pk").arg(QString::fromLatin1(kFilteredOrders[state.range(1)].column));
    const QByteArray page = (QStringLiteral("SELECT e.*") + where + QStringLiteral(" LIMIT %1").arg(kFirstScreen)).toUtf8();
    const QByteArray keys = (QStringLiteral("SELECT e._pk") + where).toUtf8();
    const QByteArray sums = (QStringLiteral("SELECT (SELECT c.code FROM Currency c WHERE c._pk = e.currency) AS code, count(*),"
                                            " total(ambrel_price(e.keptNet)), total(ambrel_price(e.keptGross))")
                             + filtered + QStringLiteral(" GROUP BY code")).toUtf8();
    const QByteArray byKey = QByteArrayLiteral("SELECT e.* FROM Entry e WHERE e._pk = ?1");
    QVariantList parameters { invoice };
    if (filter.dueBeforeToday)
        parameters.append(DateAdditions::midnight(QDateTime::currentDateTime()).toMSecsSinceEpoch());
    auto run = [&](const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        BareList::bindParameters(statement, parameters);
        while (sqlite3_step(statement) == SQLITE_ROW)
            row(statement);
        sqlite3_finalize(statement);
    };
    auto readColumns = [](sqlite3_stmt *statement) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
    };
    double pageMilliseconds = 0;
    double listMilliseconds = 0;
    double sumsMilliseconds = 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        run(sums, readColumns);
        sumsMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        run(page, readColumns);
        pageMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        std::vector<qint64> all;
        run(keys, [&all](sqlite3_stmt *statement) { all.push_back(sqlite3_column_int64(statement, 0)); });
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, byKey.constData(), -1, &statement, nullptr);
        for (std::size_t row = 0; row < all.size() && row < std::size_t(kFirstScreen); ++row) {
            sqlite3_bind_int64(statement, 1, all[row]);
            if (sqlite3_step(statement) == SQLITE_ROW)
                readColumns(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        listMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        listed = qsizetype(all.size());
    }
    sqlite3_close(db);
    state.counters["rows"] = double(listed);
    state.counters["page_ms"] = pageMilliseconds / double(state.iterations());
    state.counters["list_ms"] = listMilliseconds / double(state.iterations());
    state.counters["sums_ms"] = sumsMilliseconds / double(state.iterations());
    state.SetLabel(filteredLabel(state));
}

// The invoices' keys in the documents list's first order (sent date), and the columns it shows of a row: the
// number, type, client, subject, and what the payment status and the total are read from (the dates, the
// kept balance and gross).
const QByteArray kInvoicesInListOrder
    = QByteArrayLiteral("SELECT e._pk FROM Entry e WHERE e.entryType = ?1 ORDER BY e.sentDate, e._pk");
const QByteArray kEveryColumnByKey = QByteArrayLiteral("SELECT e.* FROM Entry e WHERE e._pk = ?1");
const QByteArray kShownColumnsByKey
    = QByteArrayLiteral("SELECT e.nr, e.entryType, e.client, e.subject, e.sentDate, e.dueDate, e.keptBalance,"
                        " e.keptGross FROM Entry e WHERE e._pk = ?1");

// Bare sqlite3 over the same store, the pair of showing the documents list (BM_Workbench_OpenAndShowDocuments
// "list_ms", the invoices in BM_Workbench_SwitchSections): every invoice's key in the pane's first order
// (sent date), then the first screen's rows.
void BM_Sqlite_ShowInvoices(benchmark::State &state)
{
    BareList::time(state, LargeDatabase::forBenchmarks().storePath(), kInvoicesInListOrder, { invoiceTypeKey() },
                   kEveryColumnByKey);
}

// The same, the first screen's rows read for the columns the documents list reads of them.
void BM_Sqlite_ShowInvoicesShownColumns(benchmark::State &state)
{
    BareList::time(state, LargeDatabase::forBenchmarks().storePath(), kInvoicesInListOrder, { invoiceTypeKey() },
                   kShownColumnsByKey);
}

// The window opened on the database, then the invoices shown until their first screen (BenchPane::timeOpening),
// beside bare sqlite3 in the same iterations: a connection opened to the window's store, every invoice's key
// in the list's first order and the first screen's rows (BM_Sqlite_ShowInvoices with the opening); "ratio"
// is the window's time over bare sqlite3's. Argument 1: the invoices shown once the sidebar has counted
// what it shows (a click a moment after the window opened), 0: as soon as the window shows.
void BM_Workbench_OpenAndShowDocuments(benchmark::State &state)
{
    const QString store = BenchWorkbench::copiedStorePath(LargeDatabase::forBenchmarks());
    const QVariantList invoices { invoiceTypeKey() };
    std::vector<qint64> keys;
    BenchPane::timeOpening(
        state, LargeDatabase::forBenchmarks(), [](INWorkbench *workbench) { return show(workbench, documentsNode(workbench)); },
        [&] { BareList::openAndList(store, {}, kInvoicesInListOrder, invoices, kEveryColumnByKey, keys); },
        state.range(0) == 1);
    if (keys.size() != std::size_t(state.counters["rows"].value))
        state.SkipWithError("bare sqlite3 listed another number of invoices");
}

// ---- Scrolling the documents list through all its rows ------------------------------------------------

// Every cell of a screen of rows from `first` on, asked for with each role a table view's default delegate
// asks while it paints the cell.
void paintScreen(INWorkbenchContentController *pane, qsizetype first)
{
    static constexpr int kPaintedRoles[] = { Qt::FontRole,       Qt::TextAlignmentRole, Qt::ForegroundRole,
                                             Qt::CheckStateRole, Qt::DecorationRole,    Qt::DisplayRole,
                                             Qt::BackgroundRole };
    ArrayController *list = pane->arrayController();
    for (qsizetype row = first; row < first + kFirstScreen && row < list->count(); ++row) {
        for (int column = 0; column < list->columnCount(); ++column) {
            const QModelIndex cell = list->index(int(row), column);
            for (const int role : kPaintedRoles)
                benchmark::DoNotOptimize(list->data(cell, role));
        }
    }
}

// Runs the event loop for a while, as the window does between two keys, waiting for events.
void turnEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop while scrolling rests for longer than the window waits before its context lets go
// of the rows its lists let go.
void restAfterScrolling()
{
    constexpr int kRestMilliseconds = 2500;
    turnEventLoop(kRestMilliseconds);
}

// The invoices listed in a window just opened (the first row selected, as the window selects it), then
// scrolled a screen at a time from the first row to the last, every cell of each screen asked for as the
// view paints it, with a pass of the event loop after each screen as between two steps of a scroll.
// "cpu_ms": the main thread's processor time for it. The process's memory in MiB, before scrolling
// ("start_MB", freed memory given back first), at its peak while scrolling ("peak_MB"), once scrolling
// rested at the end ("end_MB") and once it rested again after a jump back to the first screen ("top_MB");
// "anon_*": its own memory alone, without the pages of the store's file that sqlite3 maps (the kernel
// takes those back when it needs them). "objects_end", "objects_top": the objects the window's context
// holds then.
void BM_Workbench_ScrollDocumentsToEnd(benchmark::State &state)
{
    qsizetype rows = 0;
    double cpu = 0;
    std::map<std::string, double> memory;
    const auto note = [&memory](const std::string &when) {
        memory[when + "_MB"] = std::max(memory[when + "_MB"], residentMemoryMiB());
        memory["anon_" + when + "_MB"] = std::max(memory["anon_" + when + "_MB"], anonymousMemoryMiB());
    };
    double objectsAtEnd = 0;
    double objectsAtTop = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchWorkbench application(LargeDatabase::forBenchmarks());
            INWorkbenchContentController *pane = showInvoices(application.open());
            paintScreen(pane, 0);
            restAfterScrolling();
            resetPeakMemory();
            note("start");
            rows = pane->arrayController()->count();
            const double before = MainThreadProbe::threadCpuMilliseconds();
            state.ResumeTiming();
            for (qsizetype first = 0; first < rows; first += kFirstScreen) {
                paintScreen(pane, first);
                QCoreApplication::processEvents();
            }
            state.PauseTiming();
            cpu += MainThreadProbe::threadCpuMilliseconds() - before;
            memory["peak_MB"] = std::max(memory["peak_MB"], peakMemoryMiB());
            restAfterScrolling();
            note("end");
            ManagedObjectContext &context = *pane->managedObjectContext();
            objectsAtEnd = double(context.objectCount());
            paintScreen(pane, 0);
            restAfterScrolling();
            note("top");
            objectsAtTop = double(context.objectCount());
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    for (const auto &[name, megabytes] : memory)
        state.counters[name] = megabytes;
    state.counters["objects_end"] = objectsAtEnd;
    state.counters["objects_top"] = objectsAtTop;
}

// Bare sqlite3 over the same store, the pair of scrolling the documents list to its end: every invoice's
// key in the list's order, then every row read for the columns the list shows, one by one in that order.
void BM_Sqlite_ScrollInvoicesShownColumns(benchmark::State &state)
{
    BareList::timeEveryRow(state, LargeDatabase::forBenchmarks().storePath(), kInvoicesInListOrder,
                           { invoiceTypeKey() }, kShownColumnsByKey);
}

// Bare sqlite3 over the same store: the kept net and gross of the invoices added up per currency code, as
// the sum bar asks the store.
void BM_Sqlite_SumBar(benchmark::State &state)
{
    sqlite3 *db = BareList::openWithPrices(LargeDatabase::forBenchmarks().storePath());
    const QVariantList parameters { invoiceTypeKey() };
    double gross = 0;
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT c.code FROM Currency c WHERE c._pk = e.currency) AS code, count(*),"
                           " total(ambrel_price(e.keptNet)), total(ambrel_price(e.keptGross)) FROM Entry e"
                           " WHERE e.entryType = ?1 GROUP BY code",
                           -1, &statement, nullptr);
        BareList::bindParameters(statement, parameters);
        while (sqlite3_step(statement) == SQLITE_ROW)
            gross = std::max(gross, sqlite3_column_double(statement, 3));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.SetLabel(std::to_string(gross));
}

// ---- What every open asks about kept balances ---------------------------------------------------------

// The sent documents without a kept balance, as every open of the window's database asks (none, on the
// copy the windows open, whose balances its first opening computed): range(0) 0, counted on
// the window's own connection, as the open once asked on the main thread; 1, their keys listed on a read
// connection of their own, as the open's background repair lists them now (the connection's opening
// included). "unknown": the rows found.
void BM_Store_UnknownBalancesAtOpen(benchmark::State &state)
{
    const bool listed = state.range(0) == 1;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    Error error;
    if (!coordinator->addPersistentStore(BenchWorkbench::copiedStorePath(LargeDatabase::forBenchmarks()), &error))
        qFatal("%s", qPrintable(error.toString()));
    const std::optional<KeptFiguresRepair::Repair> repair = INKeptBalance::missingFigures(coordinator->model());
    if (!repair)
        qFatal("the model keeps no balances");
    qsizetype unknown = 0;
    for (auto _ : state) {
        if (listed) {
            const std::shared_ptr<PersistentStoreCoordinator> reader = coordinator->makeReadCoordinator(&error);
            ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::PrivateQueue);
            context.setPersistentStoreCoordinator(reader);
            QList<ListedRow> rows;
            context.performAndWait([&] { KeptFiguresRepair::unknownRows(context, *repair, &rows, &error); });
            unknown = rows.size();
        } else {
            ManagedObjectContext context;
            context.setPersistentStoreCoordinator(coordinator);
            unknown = context.countForFetchRequest(repair->unknown, &error);
        }
        if (!error.isNull())
            qFatal("%s", qPrintable(error.toString()));
    }
    state.counters["unknown"] = double(unknown);
    state.SetLabel(listed ? "keys, read connection" : "count, window's connection");
}

// Bare sqlite3 over the same copy: the same rows counted, in the terms of the store's index of them.
void BM_Sqlite_CountUnknownBalances(benchmark::State &state)
{
    sqlite3 *db = BareList::openWithPrices(BenchWorkbench::copiedStorePath(LargeDatabase::forBenchmarks()));
    qint64 unknown = 0;
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT count(*) FROM Entry e WHERE e.keptBalance IS NULL AND (e.sentDate IS NULL) IS NOT TRUE", -1,
            &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            unknown = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["unknown"] = double(unknown);
}

// ---- Searching and sorting the invoices --------------------------------------------------------------

// A last name that companies and persons among the clients carry.
const char kSearchedName[] = "bauer";

// The invoices listed, then range(0) 0: the search of kSearchedName (as the pane runs it once typing
// pauses), 1: the order by total (a click on the column's header), each until the first screen shows;
// undone between iterations. "objects_read": what the context read for it, faults included.
void BM_Workbench_SearchOrSortInvoices(benchmark::State &state)
{
    const bool search = state.range(0) == 0;
    BenchWorkbench application(LargeDatabase::forBenchmarks());
    INWorkbenchContentController *pane = showInvoices(application.open());
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
    BenchPane::timeChange(
        state, pane,
        [&] {
            if (search)
                pane->setSearchText(QString::fromLatin1(kSearchedName));
            else
                pane->setSelectedSortDescriptorKeyPath(QStringLiteral("gross"));
            return showScreen(pane);
        },
        [&] {
            if (search)
                pane->setSearchText(QString());
            else
                pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
        });
    state.SetLabel(search ? "search" : "sort by total");
}

// Sends a key to the widget as the keyboard does.
void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &up);
}

// The pace of a user typing a word.
constexpr int kKeyIntervalMs = 150;

// The invoices listed by date with the first row selected, then each iteration kSearchedName typed into
// the documents pane's search field key by key (kKeyIntervalMs apart), and the search cleared (select all,
// Backspace). Timed (range(0) 0: the search, 1: the cleared search): from the last key until the list
// shows its first screen, the field's pause before it searches included. Counters: "sums_ms", from the last
// key until the sum bar shows its sums as well; "hold_ms", the main thread's longest hold from the first
// key until then (the keys, the pause, the fetch, the list's relayout, the sums, the selection's views,
// painting), over the iterations; "cpu_ms", its processor time in it.
void BM_Workbench_TypeSearch(benchmark::State &state)
{
    const bool cleared = state.range(0) == 1;
    BenchWorkbench application(LargeDatabase::forBenchmarks());
    INWorkbenchContentController *pane = showInvoices(application.open());
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
    pane->arrayController()->setSelectionIndexes({ 0 });
    showScreen(pane);
    waitForSums(pane);
    auto *field = pane->view()->findChild<QLineEdit *>(QStringLiteral("searchField"));
    if (!field)
        qFatal("the documents pane has no search field");
    field->setFocus();
    struct Step
    {
        double shown = 0;
        double sums = 0;
        double hold = 0;
        double cpu = 0;
        qsizetype rows = 0;
    };
    // Keys sent, then the event loop turned until the list has taken the search (searched or not).
    const auto type = [&](const std::function<void()> &keys, bool searched) {
        Step step;
        MainThreadProbe probe;
        const double cpu = MainThreadProbe::threadCpuMilliseconds();
        keys();
        QElapsedTimer timer;
        timer.start();
        const auto taken = [&] {
            return (pane->searchPredicate() != nullptr) == searched && !pane->backgroundFilterFetch().isFetching()
                && isEqual(pane->arrayController()->filterPredicate(), pane->predicate());
        };
        while (!taken())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        step.rows = showScreen(pane);
        step.shown = double(timer.nsecsElapsed()) / 1e6;
        waitForSums(pane);
        QCoreApplication::processEvents();
        step.sums = double(timer.nsecsElapsed()) / 1e6;
        step.cpu = MainThreadProbe::threadCpuMilliseconds() - cpu;
        probe.stop();
        step.hold = probe.longestHoldMs();
        return step;
    };
    const QString word = QString::fromLatin1(kSearchedName);
    double sums = 0;
    double hold = 0;
    double cpu = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const Step search = type(
            [&] {
                for (qsizetype at = 0; at < word.size(); ++at) {
                    if (at > 0)
                        turnEventLoop(kKeyIntervalMs);
                    press(field, Qt::Key(Qt::Key_A + (word.at(at).unicode() - 'a')), Qt::NoModifier, word.mid(at, 1));
                }
            },
            true);
        turnEventLoop(kKeyIntervalMs);
        const Step clear = type(
            [&] {
                press(field, Qt::Key_A, Qt::ControlModifier);
                press(field, Qt::Key_Backspace);
            },
            false);
        const Step &timed = cleared ? clear : search;
        state.SetIterationTime(timed.shown / 1e3);
        sums += timed.sums;
        cpu += timed.cpu;
        hold = std::max(hold, timed.hold);
        rows = timed.rows;
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["sums_ms"] = sums / iterations;
    state.counters["hold_ms"] = hold;
    state.counters["cpu_ms"] = cpu / iterations;
    state.SetLabel(cleared ? "cleared" : "typed");
}

// Bare sqlite3 over the same store: range(0) 0, the invoices whose number, subject, client's company or
// the names of one of the client's contacts hold kSearchedName (LIKE, which folds ASCII only), by date;
// 1, every invoice by its kept gross; 2, every invoice by date (the search cleared). Each lists every key
// in order, as a list that shows its length needs, then reads the first screen's rows.
void BM_Sqlite_SearchOrSortInvoices(benchmark::State &state)
{
    const bool search = state.range(0) == 0;
    const QByteArray keys[] = {
        QByteArrayLiteral("SELECT e._pk FROM Entry e LEFT JOIN Client c ON c._pk = e.client WHERE e.entryType = ?1 AND"
                          " (e.nr LIKE ?2 OR e.subject LIKE ?2 OR c.company LIKE ?2 OR e.client IN (SELECT k.client FROM"
                          " ClientContact k WHERE k.lastName LIKE ?2 OR k.firstName LIKE ?2)) ORDER BY e.entryDate, e._pk"),
        QByteArrayLiteral("SELECT e._pk FROM Entry e WHERE e.entryType = ?1 ORDER BY CAST(e.keptGross AS REAL), e._pk"),
        QByteArrayLiteral("SELECT e._pk FROM Entry e WHERE e.entryType = ?1 ORDER BY e.entryDate, e._pk"),
    };
    QVariantList parameters { invoiceTypeKey() };
    if (search)
        parameters.append(QByteArray("%") + kSearchedName + "%");
    BareList::time(state, LargeDatabase::forBenchmarks().storePath(), keys[state.range(0)], parameters,
                   QByteArrayLiteral("SELECT e.* FROM Entry e WHERE e._pk = ?1"));
    const char *labels[] = { "search", "sort by total", "every invoice by date" };
    state.SetLabel(labels[state.range(0)]);
}

// The columns a header click orders the invoices by (range(0)), and bare sqlite3's order of the same.
struct HeaderOrder
{
    const char *keyPath;
    const char *label;
    const char *bareOrder;
};
const HeaderOrder kHeaderOrders[] = { { "nr", "Number header", "e.nr" },
                                      { "gross", "Total header", "CAST(e.keptGross AS REAL)" } };

// The invoices listed by their sent date (the pane's first order), their first row selected and their sums
// shown, then each iteration a click on the header of range(0)'s column, as the window takes it (the
// header's sectionClicked), until the list shows its first screen in that order. Counters: "hold_ms", the
// main thread's longest hold from the click until then, over the iterations; "cpu_ms", its processor time
// in that span; "in_background", whether the order came from another thread. Each iteration starts from
// the first order, fetched outside the time.
void BM_Workbench_SortByHeader(benchmark::State &state)
{
    const HeaderOrder &order = kHeaderOrders[state.range(0)];
    BenchWorkbench application(LargeDatabase::forBenchmarks());
    INWorkbenchContentController *pane = showInvoices(application.open());
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    const auto waitForRows = [&fetch] {
        while (fetch.isFetching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const auto firstOrder = [&] {
        pane->setSelectedSortDescriptorKeyPath(QStringLiteral("sentDate"));
        pane->setAscending(true);
        waitForRows();
        pane->arrayController()->setSelectionIndexes({ 0 });
        showScreen(pane);
        waitForSums(pane);
    };
    QHeaderView *header = pane->tableView()->horizontalHeader();
    const int column = pane->arrayController()->columnWithIdentifier(QString::fromLatin1(order.keyPath));
    if (column < 0)
        qFatal("the invoices show no column of %s", order.keyPath);
    double hold = 0;
    double cpu = 0;
    double background = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        firstOrder();
        pane->managedObjectContext()->releaseUnusedObjects();
        MainThreadProbe probe;
        const double cpuBefore = MainThreadProbe::threadCpuMilliseconds();
        state.ResumeTiming();
        emit header->sectionClicked(column);
        background += fetch.isFetching() ? 1 : 0;
        waitForRows();
        rows = showScreen(pane);
        state.PauseTiming();
        cpu += MainThreadProbe::threadCpuMilliseconds() - cpuBefore;
        probe.stop();
        hold = std::max(hold, probe.longestHoldMs());
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["hold_ms"] = hold;
    state.counters["cpu_ms"] = cpu / iterations;
    state.counters["in_background"] = background / iterations;
    state.SetLabel(order.label);
}

// Bare sqlite3's pair: every invoice's key in the column's order (the number's as bytes: bare sqlite3
// knows no order of numbers as people read them), then the first screen's rows.
void BM_Sqlite_SortByHeader(benchmark::State &state)
{
    const HeaderOrder &order = kHeaderOrders[state.range(0)];
    BareList::time(state, LargeDatabase::forBenchmarks().storePath(),
                   QByteArray("SELECT e._pk FROM Entry e WHERE e.entryType = ?1 ORDER BY ") + order.bareOrder
                       + ", e._pk",
                   { invoiceTypeKey() }, QByteArrayLiteral("SELECT e.* FROM Entry e WHERE e._pk = ?1"));
    state.SetLabel(order.label);
}

// ---- Another context's save merged into the shown invoices ----------------------------------------------

// What the other context's save changes: range(0) 0, the subjects of 500 invoices spread over the list (a
// page of changes the list neither filters nor orders by, as the kept figures' repair saves at open); 1,
// the sent dates of 20 sent invoices spread over the list, each moved 400 days (and back at the next
// iteration).
struct MergedSave
{
    const char *name;
    int count;
    qsizetype spacing; // rows of the list between two changed invoices
};

const MergedSave kMergedSaves[] = {
    { "500 subjects", 500, 100 },
    { "20 sent dates", 20, 2900 },
};

// Every invoice listed in the pane's first order, as the store lists them.
QList<ListedRow> invoicesBySentDate(ManagedObjectContext &context)
{
    FetchRequest request(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("entryType == %@"), { KeyValue::fromObject(MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context)) }),
                         { SortDescriptor(QStringLiteral("sentDate")) });
    request.fetchBatchSize = 100;
    return context.fetchListedRows(request);
}

// The invoices listed in their first order (the sent date), then a save of another context on the same
// store merged into the window's context, as background work's saves are, until the list shows its first
// screen again. "merge_ms": the merge alone, which holds the main thread.
void BM_Workbench_MergeIntoShownInvoices(benchmark::State &state)
{
    const MergedSave &merged = kMergedSaves[state.range(0)];
    BenchWorkbench application(LargeDatabase::forBenchmarks());
    INWorkbenchContentController *pane = showInvoices(application.open());
    ManagedObjectContext &context = *pane->managedObjectContext();
    ManagedObjectContext other(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    other.setPersistentStoreCoordinator(context.sharedCoordinator());
    std::optional<ContextSaveInfo> saved;
    QObject::connect(
        &other, &ManagedObjectContext::didSave, &other,
        [&saved](const ContextSaveInfo &info) {
            saved = info;
            // The objects are the other context's, as a background save's are.
            for (auto *objects : { &saved->inserted, &saved->updated, &saved->deleted }) {
                for (SavedObject &object : *objects)
                    object.object = nullptr;
            }
        },
        Qt::DirectConnection);
    QList<ManagedObjectID> changed;
    other.performAndWait([&] {
        const QList<ListedRow> rows = invoicesBySentDate(other);
        const QString store = context.persistentStoreCoordinator()->storeIdentifier();
        for (int i = 0; i < merged.count; ++i) {
            // The sent dates move: unsent invoices (listed first) are passed over.
            for (qsizetype at = qsizetype(i) * merged.spacing + 7; at < rows.size(); ++at) {
                const ManagedObjectID id(rows.at(at).entity, store, rows.at(at).key, false);
                if (state.range(0) == 0 || other.existingObjectWithID(id)->valueForKey(QStringLiteral("sentDate")).isValid()) {
                    changed.append(id);
                    break;
                }
            }
        }
    });
    int round = 0;
    const auto save = [&] {
        const int sign = round++ % 2 == 0 ? 1 : -1;
        other.performAndWait([&] {
            for (const ManagedObjectID &id : std::as_const(changed)) {
                ManagedObject *invoice = other.existingObjectWithID(id);
                if (state.range(0) == 0)
                    invoice->setValueForKey(QStringLiteral("Merged %1").arg(round), QStringLiteral("subject"));
                else
                    invoice->setValueForKey(invoice->valueForKey(QStringLiteral("sentDate")).toDateTime().addDays(sign * 400),
                                            QStringLiteral("sentDate"));
            }
            Error error;
            if (!other.save(&error))
                qFatal("%s", qPrintable(error.toString()));
        });
    };
    qsizetype rows = showScreen(pane);
    double mergeMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        save();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!context.mergeChangesFromContextDidSave(*saved))
            qFatal("the merge failed");
        mergeMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        rows = showScreen(pane);
    }
    // The sent dates as they were, for the benchmarks after this one.
    if (round % 2 == 1 && state.range(0) == 1) {
        save();
        context.mergeChangesFromContextDidSave(*saved);
    }
    state.counters["rows"] = double(rows);
    state.counters["merge_ms"] = mergeMilliseconds / double(state.iterations());
    state.SetLabel(merged.name);
}

// Bare sqlite3 over the same copy: the same change written (not timed: another context writes it), then
// every invoice's key in the first order and the first screen's rows, as the list after the change; the
// change rolled back.
void BM_Sqlite_MergeIntoShownInvoices(benchmark::State &state)
{
    const MergedSave &merged = kMergedSaves[state.range(0)];
    const QString path = BenchWorkbench::copiedStorePath(LargeDatabase::forBenchmarks());
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    const QByteArray keys = QByteArrayLiteral("SELECT e._pk FROM Entry e WHERE e.entryType = ?1 ORDER BY e.sentDate, e._pk");
    const QByteArray byKey = QByteArrayLiteral("SELECT e.* FROM Entry e WHERE e._pk = ?1");
    const QVariantList parameters { invoiceTypeKey() };
    std::vector<qint64> listed;
    BareList::listKeysAndFirstScreen(db, keys, parameters, byKey, listed);
    std::vector<qint64> changed;
    for (int i = 0; i < merged.count; ++i)
        changed.push_back(listed.at(std::size_t(i) * std::size_t(merged.spacing) + 7));
    const char *update = state.range(0) == 0 ? "UPDATE Entry SET subject = 'Merged' WHERE _pk = ?1"
                                             : "UPDATE Entry SET sentDate = sentDate + 400 * 86400000 WHERE _pk = ?1";
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, update, -1, &statement, nullptr);
        for (const qint64 key : changed) {
            sqlite3_bind_int64(statement, 1, key);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        state.ResumeTiming();
        BareList::listKeysAndFirstScreen(db, keys, parameters, byKey, listed);
        state.PauseTiming();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(db);
    state.counters["rows"] = double(listed.size());
    state.SetLabel(merged.name);
}

// ---- The first save after an open ---------------------------------------------------------------------

// One item's comments changed in the window's context: a user's first edit. The item's stored key.
qint64 editOneItem(ManagedObjectContext &context, const QString &comments)
{
    FetchRequest request(QString::fromLatin1(MOItem::kEntityName));
    request.fetchLimit = 1;
    const auto items = context.executeFetchRequest(request);
    auto *item = items.isEmpty() ? nullptr : dynamic_cast<MOItem *>(items.front());
    if (!item)
        qFatal("the store has no item to edit");
    item->setComments(comments);
    return item->objectID().key();
}

// The comments of the item stored under `key`, read from the window's store file by a connection of its own,
// as another process would read them.
QString storedComments(qint64 key)
{
    const QByteArray path = QFile::encodeName(BenchWorkbench::copiedStorePath(LargeDatabase::forBenchmarks()));
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT comments FROM Item WHERE _pk = ?1", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, key);
    QString comments;
    if (sqlite3_step(statement) == SQLITE_ROW)
        comments = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return comments;
}

// The window opened on the database a session closed cleanly after it wrote (as every later open finds it):
// once its first list shows, the store's checks start, and one edit is made at once; timed until its
// automatic save has written it, read back from the store's file by a connection of its own (an edit
// that did not reach it stops the run). Each iteration's edit leaves the file so for the next. "longest_hold_ms":
// the main thread's longest hold meanwhile, of every iteration (the save waited for the store's quick check
// there, reading the whole file), "hold_cpu_ms" the most processor time within one over 100 ms;
// "stretch_cpu_ms" the main thread's longest run between two turns of its loop (its own work, which the
// load only lengthens into a hold); "save_ms": the edit until it is saved, on average.
void BM_Workbench_FirstSaveAfterOpen(benchmark::State &state)
{
    const auto session = [](const std::function<void(INWorkbench *)> &work) {
        BenchWorkbench application(LargeDatabase::forBenchmarks());
        INWorkbench *workbench = application.open();
        BenchWorkbench::waitForPane(workbench);
        // The window starts the checks on its next pass of the event loop.
        QCoreApplication::processEvents();
        work(workbench);
    };
    const auto editAndSave = [](INWorkbench *workbench, int round) {
        INPersistentDocument *document = workbench->document();
        const QString comments = QStringLiteral("edited %1").arg(round);
        const qint64 item = editOneItem(*document->managedObjectContext(), comments);
        while (document->hasScheduledSave() || document->managedObjectContext()->hasChanges())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Saved means in the file: read back past the window's store.
        if (storedComments(item) != comments)
            qFatal("the edit \"%s\" did not reach the store's file", qPrintable(comments));
    };
    session([&](INWorkbench *workbench) { editAndSave(workbench, 0); });
    int round = 0;
    double longestHoldMs = 0;
    double holdCpuMs = 0;
    double stretchMs = 0;
    double saveMs = 0;
    for (auto _ : state) {
        ++round;
        session([&](INWorkbench *workbench) {
            MainThreadProbe probe;
            QElapsedTimer timer;
            timer.start();
            // Whether a hold came before the edit was saved, and when.
            probe.setDescribesStretches(true);
            probe.setDescriber([&timer, document = workbench->document()] {
                return QStringLiteral("%1 at %2 ms %3")
                    .arg(document->hasScheduledSave() ? QStringLiteral("before the save") : QStringLiteral("saved"))
                    .arg(timer.elapsed())
                    .arg(MainThreadProbe::endedNow());
            });
            editAndSave(workbench, round);
            saveMs += double(timer.nsecsElapsed()) / 1e6;
            probe.stop();
            longestHoldMs = std::max(longestHoldMs, probe.longestHoldMs());
            holdCpuMs = std::max(holdCpuMs, probe.longestHoldOnProcessorMs());
            stretchMs = std::max(stretchMs, probe.longestStretchOnProcessorMs());
            probe.printHolds("first save");
        });
    }
    // The longest of every iteration's holds; the saves' mean.
    state.counters["longest_hold_ms"] = longestHoldMs;
    state.counters["hold_cpu_ms"] = holdCpuMs;
    state.counters["stretch_cpu_ms"] = stretchMs;
    state.counters["save_ms"] = saveMs / std::max(round, 1);
}

// Bare sqlite3 over the same store, the pair of the first save: a connection opened to it, SQLite's quick
// check of the whole file, then one row updated in a transaction of its own.
void BM_Sqlite_QuickCheckThenWrite(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(BenchWorkbench::copiedStorePath(LargeDatabase::forBenchmarks()));
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        // Some indexes order by the store's collations: SQLite checks them only with those.
        SqlFunctions::registerAll(db);
        sqlite3_stmt *check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
        const bool sound = sqlite3_step(check) == SQLITE_ROW
            && QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        if (!sound)
            state.SkipWithError("the quick check did not find the store sound");
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Item SET comments = comments WHERE _pk = (SELECT min(_pk) FROM Item);"
                     " COMMIT",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

} // namespace

BENCHMARK(BM_Workbench_FirstSaveAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite_QuickCheckThenWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Workbench_SumBar_ByDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Workbench_SumBar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_SumBar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbench_OpenAndShowDocuments)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite_ShowInvoices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_ShowInvoicesShownColumns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbench_ScrollDocumentsToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Sqlite_ScrollInvoicesShownColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Store_UnknownBalancesAtOpen)->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sqlite_CountUnknownBalances)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Workbench_BadgeAfterAPayment)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Workbench_SumBarAfterAnEdit)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, int(std::size(kUnsavedChanges)) - 1, 1), { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Workbench_SwitchSections)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbench_ShowStatusFilter)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, int(std::size(kStatusFilters)) - 1, 1),
                    benchmark::CreateDenseRange(0, int(std::size(kFilteredOrders)) - 1, 1), { 0, 1 } })
    // The other unsaved edits, with Overdue and Paid by date.
    ->ArgsProduct({ { 0, 1 }, { 0 }, benchmark::CreateDenseRange(2, int(std::size(kUnsavedChanges)) - 1, 1) })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Sqlite_ShowStatusFilter)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, int(std::size(kStatusFilters)) - 1, 1),
                    benchmark::CreateDenseRange(0, int(std::size(kFilteredOrders)) - 1, 1) })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Workbench_SearchOrSortInvoices)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Workbench_TypeSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Sqlite_SearchOrSortInvoices)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbench_SortByHeader)->DenseRange(0, int(std::size(kHeaderOrders)) - 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sqlite_SortByHeader)->DenseRange(0, int(std::size(kHeaderOrders)) - 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbench_MergeIntoShownInvoices)->DenseRange(0, int(std::size(kMergedSaves)) - 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_Sqlite_MergeIntoShownInvoices)->DenseRange(0, int(std::size(kMergedSaves)) - 1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv, [] {
        INWorkbenchEntryController::registerController();
        INWorkbenchClientController::registerController();
        BenchWorkbench::packageCopy(LargeDatabase::forBenchmarks()); // made (and copied) before anything is timed
        // The copy's first opening gives its store the current model's indexes, this device's state and the
        // kept figures it lacked, as a user's database has them after its first opening.
        BenchWorkbench::openOnce(LargeDatabase::forBenchmarks());
        // Each list starts in its first order, whatever an earlier run chose.
        UserDefaults &defaults = *LargeDatabase::forBenchmarks().services().defaults;
        for (const char *key : { INWorkbench::kEntryControllerKey, INWorkbench::kClientControllerKey })
            defaults.removeValue(QString::fromLatin1(key) + QStringLiteral("SortDescriptor"));
        // Written now, not on the first timed opening's first pass of the event loop.
        defaults.synchronize();
    });
}
