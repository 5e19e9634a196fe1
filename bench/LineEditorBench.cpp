// The lines pane of a document in its window, offscreen, in a database opened as the application opens
// one: a document of 500 lines opened in the editor (its lines shown and painted; goal: under 500 ms),
// and typing a quantity into a line of a 1,000-line document until the row, the totals under the table
// and the painted table show it (goal: within one frame, 16 ms), beside the same keystroke in a bare
// QTableView. On a loaded machine read the CPU column: real time then measures the load.
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include <QModelIndex> // the lines pane's header names it without including it
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "BenchWorkbench.h"
#include "SampleDatabase.h"
#include "WidgetBenchmarks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A sample database opened in a workbench as the application opens one, with its services.
struct OpenDatabase
{
    OpenDatabase()
        : defaults(std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
        , application(defaults, [this] {
            INDocumentServices document = AmbrelDocumentServices::standard();
            document.defaults = &defaults;
            return document;
        })
    {
        Error error;
        if (!sample.open(&error))
            qFatal("%s", qPrintable(error.toString()));
        const QString package = sample.dir.filePath(QStringLiteral("Shop.ambreldb3"));
        sample.context.reset();
        sample.coordinator.reset();
        workbench = application.open(package);
        client = SampleDatabase::insertClient(*workbench->managedObjectContext());
    }

    // A saved invoice of `count` lines of consulting work.
    MOEntry *invoice(int count)
    {
        QList<std::tuple<QString, QString, QString>> lines;
        for (int i = 0; i < count; ++i)
            lines.append({ QStringLiteral("Position %1: consulting and design work").arg(i + 1),
                           QString::number(1 + i % 7), QStringLiteral("%1.50").arg(20 + i % 50) });
        MOEntry *made = SampleDatabase::makeInvoice(*workbench->managedObjectContext(), client, lines);
        Error error;
        if (!workbench->managedObjectContext()->save(&error))
            qFatal("%s", qPrintable(error.toString()));
        return made;
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    SampleDatabase sample;
    BenchWorkbench application;
    INWorkbench *workbench = nullptr;
    MOClient *client = nullptr;
};

// The lines pane shown at the size it has in the default window.
std::unique_ptr<INEntryLineItemsViewController> shownPane(INWorkbench *workbench)
{
    auto pane = std::make_unique<INEntryLineItemsViewController>(workbench);
    pane->view()->resize(900, 620);
    pane->view()->show();
    QCoreApplication::processEvents();
    return pane;
}

void OpenInvoiceInTheEditor(benchmark::State &state)
{
    OpenDatabase database;
    MOEntry *invoice = database.invoice(int(state.range(0)));
    MOEntry *other = database.invoice(1);
    std::unique_ptr<INEntryLineItemsViewController> pane = shownPane(database.workbench);
    for (auto _ : state) {
        state.PauseTiming();
        pane->setRepresentedObject(KeyValue::fromObject(other));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        pane->setRepresentedObject(KeyValue::fromObject(invoice));
        QCoreApplication::processEvents();
        pane->view()->repaint();
    }
    state.counters["rows"] = double(pane->model()->rowCount());
}
BENCHMARK(OpenInvoiceInTheEditor)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void TypeAQuantity(benchmark::State &state)
{
    OpenDatabase database;
    MOEntry *invoice = database.invoice(int(state.range(0)));
    std::unique_ptr<INEntryLineItemsViewController> pane = shownPane(database.workbench);
    pane->setRepresentedObject(KeyValue::fromObject(invoice));
    QCoreApplication::processEvents();
    QTableView *table = pane->tableView();
    // A line in the middle of the document, scrolled into view and selected, as while typing in it.
    const QModelIndex quantity = pane->model()->index(pane->model()->rowCount() / 2, INLineItemsTableModel::QuantityColumn);
    table->scrollTo(quantity);
    table->setCurrentIndex(quantity);
    QCoreApplication::processEvents();
    const auto *totals = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    int typed = 0;
    for (auto _ : state) {
        pane->model()->setData(quantity, QString::number(++typed % 90 + 2));
        QCoreApplication::processEvents();
        table->viewport()->repaint();
        benchmark::DoNotOptimize(totals->text());
    }
}
BENCHMARK(TypeAQuantity)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare-library pair of TypeAQuantity: a QTableView of the same size over a QStandardItemModel of as
// many rows and columns (titles, descriptions that wrap, figures), a row in the middle selected, its
// quantity cell given new text and the table painted; no document, no lines editor, Qt's own delegate.
void TypeAQuantity_BareTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QStandardItemModel model(rows, INLineItemsTableModel::ColumnCount);
    for (int row = 0; row < rows; ++row) {
        model.setItem(row, INLineItemsTableModel::TitleColumn,
                      new QStandardItem(QStringLiteral("Position %1: consulting and design work").arg(row + 1)));
        model.setItem(row, INLineItemsTableModel::DescriptionColumn,
                      new QStandardItem(QStringLiteral("Two sessions with the owners, notes and a summary")));
        for (int column = INLineItemsTableModel::QuantityColumn; column < INLineItemsTableModel::ColumnCount; ++column)
            model.setItem(row, column, new QStandardItem(QStringLiteral("%1.50").arg(20 + row % 50)));
    }
    QTableView table;
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.resize(900, 620);
    table.show();
    QCoreApplication::processEvents();
    const QModelIndex quantity = model.index(rows / 2, INLineItemsTableModel::QuantityColumn);
    table.scrollTo(quantity);
    table.setCurrentIndex(quantity);
    QCoreApplication::processEvents();
    int typed = 0;
    for (auto _ : state) {
        model.setData(quantity, QString::number(++typed % 90 + 2));
        QCoreApplication::processEvents();
        table.viewport()->repaint();
    }
}
BENCHMARK(TypeAQuantity_BareTable)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
