// The inventory's stock filter judged in memory, as a list filters items whose values SQL cannot judge
// alone (a context with unsaved changes, an array of items): "In Stock" (sumOfAvailableItemsInStock > 0)
// asked of every item of a database after ten years (LargeDatabase: 100,000 documents of 10 lines, 500
// items), with stock booked for four items in five. Each item's stock left is what is booked less what
// sent documents sold, figures the store keeps per item: the first pass reads them (outside the time), so
// what is timed is the item asking for them. Beside it, bare sqlite3 answering the same question over the
// same store: the items whose booked quantity exceeds the quantity sold.
//
//     bench_ItemStockBench
#include "BareList.h"
#include "BenchStore.h"
#include "LargeDatabase.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOStock.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// A copy of the standard database with stock booked for four items in five, three bookings of 3,500 to
// 5,000 an item, as a business that keeps a store does: against the 10,800 to 13,400 each item sold,
// about half of those are in stock. Made once, outside time.
struct StockedDatabase
{
    QTemporaryDir folder;
    QString storePath;

    StockedDatabase()
    {
        ensureBenchApplication();
        storePath = LargeDatabase::standard().copyStore(folder.path());
        BenchStore store(storePath);
        ManagedObjectContext &context = *store.context;
        const QList<MOItem *> items
            = ContextAdditions::fetchObjectsForEntityName<MOItem>(context, QString::fromLatin1(MOItem::kEntityName));
        for (qsizetype index = 0; index < items.size(); ++index) {
            if (index % 5 == 4)
                continue;
            for (int booking = 0; booking < 3; ++booking) {
                auto *stock = context.insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
                stock->setQuantity(Decimal(3'500 + int((index * 7 + booking * 13) % 1'500)));
                stock->setItem(items.at(index));
            }
        }
        Error error;
        if (!context.save(&error))
            qFatal("%s", qPrintable(error.toString()));
    }
};

const StockedDatabase &stocked()
{
    static const StockedDatabase database;
    return database;
}

// The items in stock and all items, as bare sqlite3 counts them: the items whose booked quantity exceeds
// what sent documents whose type takes goods out of stock sold (a line's first quantity; the generated
// lines use no second one), each sum in one pass.
struct InStockCount
{
    qint64 inStock = 0;
    qint64 items = 0;
};

sqlite3_stmt *prepareInStockCount(sqlite3 *db)
{
    const char *sql
        = "SELECT COUNT(*) FILTER (WHERE COALESCE(b.booked, 0) - COALESCE(x.sold, 0) > 0), COUNT(*) FROM Item i"
          " LEFT JOIN (SELECT item, TOTAL(ambrel_price(quantity)) AS booked FROM Stock GROUP BY item) b"
          " ON b.item = i._pk"
          " LEFT JOIN (SELECT l.item, TOTAL(ambrel_price(l.quantity1)) AS sold FROM LineItem l"
          " JOIN Entry e ON e._pk = l.entry JOIN EntryType t ON t._pk = e.entryType WHERE e.sentDate IS NOT NULL"
          " AND t.stockModifier = -1 AND l.quantity1 IS NOT NULL GROUP BY l.item) x ON x.item = i._pk";
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    return statement;
}

InStockCount countInStock(sqlite3_stmt *statement)
{
    sqlite3_reset(statement);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return {};
    return { sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1) };
}

// Counted once, to check what the store's filter finds.
InStockCount bareInStockCount()
{
    static const InStockCount count = [] {
        sqlite3 *db = BareList::openWithPrices(stocked().storePath);
        sqlite3_stmt *statement = prepareInStockCount(db);
        const InStockCount counted = countInStock(statement);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return counted;
    }();
    return count;
}

// Every item judged by the filter, each iteration; the items found in stock are checked against bare
// sqlite3's count. Counters: the items judged and those in stock.
void BM_Store_InStockInMemory(benchmark::State &state)
{
    BenchStore store(stocked().storePath);
    const QList<MOItem *> items
        = ContextAdditions::fetchObjectsForEntityName<MOItem>(*store.context, QString::fromLatin1(MOItem::kEntityName));
    const PredicatePtr inStock = Predicate::parse(QStringLiteral("sumOfAvailableItemsInStock > 0"));
    auto judge = [&] {
        qsizetype passing = 0;
        for (MOItem *item : items)
            passing += inStock->evaluate(item) ? 1 : 0;
        return passing;
    };
    judge(); // the store's figures read once
    qsizetype passing = 0;
    for (auto _ : state)
        passing = judge();
    const InStockCount bare = bareInStockCount();
    if (passing != bare.inStock || items.size() != bare.items)
        qFatal("the filter found %lld of %lld items in stock, bare sqlite3 %lld of %lld", qint64(passing),
               qint64(items.size()), bare.inStock, bare.items);
    state.counters["items"] = double(items.size());
    state.counters["in stock"] = double(passing);
}

// Bare sqlite3 answering the same question.
void BM_Sqlite_InStock(benchmark::State &state)
{
    sqlite3 *db = BareList::openWithPrices(stocked().storePath);
    sqlite3_stmt *statement = prepareInStockCount(db);
    InStockCount count;
    for (auto _ : state)
        count = countInStock(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.counters["items"] = double(count.items);
    state.counters["in stock"] = double(count.inStock);
}

} // namespace

BENCHMARK(BM_Store_InStockInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_InStock)->Unit(benchmark::kMillisecond);
