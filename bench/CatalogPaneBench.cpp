// The inventory pane over 100,000 catalogue items (with 10,000 documents selling some of them, and stock
// booked for most): the window's Inventory node chosen until the pane's first screen shows ("attach"),
// the list scrolled to its end, a filter chosen ("In Stock", "Sold out"), the list sorted by what is in
// stock, and a search typed, each until the first screen shows. Beside them, bare sqlite3 over the same
// store listing the same rows: the items by title, those with stock left, those with none, those
// holding the search, and every item by its stock left.
//
//     bench_CatalogPaneBench --benchmark_counters_tabular=true
#include "BenchPane.h"
#include "BenchStore.h"
#include "BenchWorkbench.h"
#include "LargeDatabase.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOStock.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using BenchPane::showScreen;
// A word of the generated item titles ("Steel bracket 1234"), held by about one item in ten.
const char kSearchedWord[] = "bracket";

LargeDatabase::Shape itemsShape()
{
    LargeDatabase::Shape shape;
    shape.items = 100'000;
    shape.documents = 10'000;
    shape.linesPerDocument = 3;
    shape.clients = 500;
    return shape;
}

const LargeDatabase &database()
{
    static const LargeDatabase large { itemsShape() };
    return large;
}

// Stock booked for four items in five (a quantity of 1 to 40), as a business that keeps a store does;
// items sold beyond it and those never booked make up "Sold out". Done once on the copy, outside time.
void bookStock()
{
    BenchStore store(BenchWorkbench::copiedStorePath(database()));
    ManagedObjectContext &context = *store.context;
    const QList<MOItem *> items
        = ContextAdditions::fetchObjectsForEntityName<MOItem>(context, QString::fromLatin1(MOItem::kEntityName));
    for (qsizetype index = 0; index < items.size(); ++index) {
        if (index % 5 == 4)
            continue;
        auto *stock = context.insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
        stock->setQuantity(Decimal(1 + int(index * 7 % 40)));
        stock->setItem(items.at(index));
    }
    Error error;
    if (!context.save(&error))
        qFatal("%s", qPrintable(error.toString()));
}

// The window's Inventory node chosen: the inventory pane over every item.
INWorkbenchContentController *inventoryPane(INWorkbench *workbench)
{
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kCatalogControllerKey));
    QCoreApplication::processEvents();
    auto *pane = dynamic_cast<INWorkbenchCatalogController *>(workbench->currentContentController());
    if (!pane)
        qFatal("the window did not show the inventory pane");
    return pane;
}

// The window opened, then its inventory until the first screen shows.
void BM_CatalogPane_Attach(benchmark::State &state)
{
    BenchPane::timeOpening(state, database(),
                           [](INWorkbench *workbench) { return showScreen(inventoryPane(workbench)); });
}

// One change of the shown pane, timed until its screen shows, then undone outside the time.
using Step = BenchPane::PaneChange::Step;
const BenchPane::PaneChange kPaneChanges[] = {
    { "scroll to the end", Step::ScrollToEnd },
    { "In Stock", Step::Filter },
    { "Sold out", Step::Filter },
    { "sort by stock", Step::Sort, "sumOfAvailableItemsInStock" },
    { "search", Step::Search, kSearchedWord },
};

// The pane shown, then range(0)'s change until its screen shows.
void BM_CatalogPane_Change(benchmark::State &state)
{
    BenchPane::timePaneChange(state, database(), inventoryPane, kPaneChanges[state.range(0)], "title");
}

// Bare sqlite3 over the same store, asking what the pane asks: the items of the category the inventory
// node lists (the store's one category), by title (bare sqlite3 compares bytes; these titles order alike
// by UTF-16 code unit, as the pane sorts) then key. range(0) 0, every such key and the first screen's rows
// (with the category's title and the quantity left); 1, the same for the items with stock left (booked
// less sold on sent documents whose type takes goods out of stock); 2, for those with none left; 3, for
// the items holding the search (LIKE); 4 and 5, those with stock left and with none as the item keeps it
// in its row (a double here, a decimal in the pane), figured as 1 and 2 where it keeps none; 6, every
// such item by that stock left.
void BM_Sqlite_Items(benchmark::State &state)
{
    const QByteArray booked = "(SELECT TOTAL(CAST(s.quantity AS REAL)) FROM Stock s WHERE s.item = i._pk)";
    const QByteArray sold = "(SELECT TOTAL(CAST(l.quantity1 AS REAL)) FROM LineItem l JOIN Entry e ON e._pk = l.entry"
                            " JOIN EntryType t ON t._pk = e.entryType WHERE l.item = i._pk AND e.sentDate IS NOT NULL"
                            " AND t.stockModifier = -1 AND l.quantity1 IS NOT NULL)";
    const QByteArray ofCategory = "i.category = (SELECT MIN(c._pk) FROM Category c)";
    const QByteArray byTitle = " ORDER BY i.title, i._pk";
    const QByteArray kept = "COALESCE(CAST(i.keptStockLeft AS REAL), " + booked + " - " + sold + ")";
    QByteArray keys;
    QVariantList parameters;
    switch (state.range(0)) {
    case 0:
        keys = "SELECT i._pk FROM Item i WHERE " + ofCategory + byTitle;
        break;
    case 1:
    case 2:
        keys = "SELECT i._pk FROM Item i WHERE " + booked + " - " + sold + (state.range(0) == 1 ? " > 0" : " <= 0")
            + " AND " + ofCategory + byTitle;
        break;
    case 4:
    case 5:
        keys = "SELECT i._pk FROM Item i WHERE " + kept + (state.range(0) == 4 ? " > 0" : " <= 0") + " AND "
            + ofCategory + byTitle;
        break;
    case 6:
        keys = "SELECT i._pk FROM Item i WHERE " + ofCategory + " ORDER BY " + kept + ", i._pk";
        break;
    default:
        keys = "SELECT i._pk FROM Item i WHERE (i.nr LIKE ?1 OR i.title LIKE ?1 OR i.desc LIKE ?1) AND " + ofCategory
            + byTitle;
        parameters = { QByteArray("%") + kSearchedWord + "%" };
        break;
    }
    const QByteArray byKey = "SELECT i.*, c.title, " + booked + " - " + sold
        + " FROM Item i LEFT JOIN Category c ON c._pk = i.category WHERE i._pk = ?1";
    BareList::time(state, BenchWorkbench::copiedStorePath(database()), keys, parameters, byKey);
    const char *labels[] = { "list",           "in stock",       "sold out",     "search",
                             "in stock, kept", "sold out, kept", "by stock, kept" };
    state.SetLabel(labels[state.range(0)]);
}

} // namespace

BENCHMARK(BM_CatalogPane_Attach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CatalogPane_Change)
    ->DenseRange(0, int(std::size(kPaneChanges)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Sqlite_Items)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return BenchPane::runPaneBenchmarks(argc, argv, database, INWorkbench::kCatalogControllerKey,
                                        &INWorkbenchCatalogController::registerController, bookStock);
}
