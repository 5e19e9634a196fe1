// What documents cost to keep exact: recomputing the cached gross of one document after a line's price
// changed (10, 100 and 1,000 lines over three tax groups), and opening a database of 1,000 documents of
// 10 lines to read every document's gross, as a document list does (the observation of each document's
// inputs is set up on fetch), beside bare sqlite3 reading every document's row and the gross it keeps.
#include "BareRows.h"
#include "BenchDatabase.h"

#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kTaxGroups = 3;
constexpr int kDocuments = 1000;
constexpr int kLinesPerDocument = 10;

using Database = BenchDatabase;

// A client in a client group, three taxed item groups and a currency; documents get lines spread over
// the groups.
struct Setup
{
    MOClient *client = nullptr;
    MOCurrency *currency = nullptr;
    QList<MOItemGroup *> itemGroups;

    explicit Setup(Database &db)
    {
        currency = db.insert<MOCurrency>();
        currency->setRounding(Decimal(1, -2));
        MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*db.context);
        client = db.insert<MOClient>();
        client->setClientGroup(clientGroup);
        itemGroups = db.insertTaxedItemGroups(clientGroup, kTaxGroups);
    }

    MOEntry *document(Database &db, int lines) const
    {
        auto *entry = db.insert<MOEntry>();
        entry->setClient(client);
        entry->setCurrency(currency);
        for (int i = 0; i < lines; ++i) {
            auto *line = db.insert<MOLineItem>();
            line->setType(MOLineItem::kItem);
            line->setOrder(i);
            line->setQuantity1(Decimal(1 + i % 5));
            line->setPrice(Decimal(qint64(1999 + 37 * i), -2));
            line->setItemGroup(itemGroups[i % kTaxGroups]);
            entry->addToLineItems(line);
        }
        return entry;
    }
};

void BM_GrossAfterAPriceChange(benchmark::State &state)
{
    Database db;
    const Setup setup(db);
    MOEntry *entry = setup.document(db, int(state.range(0)));
    MOLineItem *changed = entry->lineItems().first();
    qint64 cents = 1000;
    for (auto _ : state) {
        changed->setPrice(Decimal(++cents, -2));
        benchmark::DoNotOptimize(entry->gross());
    }
}
BENCHMARK(BM_GrossAfterAPriceChange)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The documents of the open-and-read benchmarks, saved (so each keeps its amounts in its row).
void saveDocuments(Database &db)
{
    const Setup setup(db);
    for (int i = 0; i < kDocuments; ++i)
        setup.document(db, kLinesPerDocument);
    db.save();
}

Decimal sumOfKeptGrosses(const Database &db)
{
    sqlite3 *bare = BareRows::openReadOnly(db.dir.filePath(QStringLiteral("Ambrel.db")));
    const Decimal sum = BareRows::readEveryKeptGross(bare);
    sqlite3_close(bare);
    return sum;
}

void BM_OpenAndReadEveryGross(benchmark::State &state)
{
    Database db;
    saveDocuments(db);
    Decimal sum;
    for (auto _ : state) {
        // Closing the previous round's database is not what a list pays for.
        state.PauseTiming();
        db.context.reset();
        db.coordinator.reset();
        state.ResumeTiming();
        db.open();
        sum = Decimal();
        for (ManagedObject *object : db.context->executeFetchRequest(FetchRequest(QStringLiteral("Entry"))))
            sum += static_cast<MOEntry *>(object)->gross();
        benchmark::DoNotOptimize(sum);
    }
    if (sum != sumOfKeptGrosses(db))
        qFatal("the grosses read add up to %s, the kept ones to %s", qPrintable(sum.toString()),
               qPrintable(sumOfKeptGrosses(db).toString()));
}

// The pair without objects: the same database opened by bare sqlite3, every document's row read whole and
// the gross it keeps added up.
void BM_Sqlite_OpenAndReadEveryGross(benchmark::State &state)
{
    Database db;
    saveDocuments(db);
    db.context.reset();
    db.coordinator.reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(sumOfKeptGrosses(db));
}
BENCHMARK(BM_OpenAndReadEveryGross)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_OpenAndReadEveryGross)->Unit(benchmark::kMillisecond);

} // namespace
