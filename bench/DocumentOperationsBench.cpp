// Invoicing in bulk, the way the windows do it: 10,000 invoices (and 1,000, to see how the cost grows) made
// for a client in a database that holds the catalogue, priced with 20 lines from items of another currency
// (converted, in three taxed item groups), checked against stock, finalised with their numbers, and saved
// at once. Reports documents per second.
#include "BenchDatabase.h"

#include "Model/AmbrelModel.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOStock.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Each invoice gets this many lines, and the stock of every item is sized from it in
// fillCatalogue.
constexpr int kLinesPerDocument = 20;
constexpr int kCatalogueItems = 200;
constexpr int kTaxGroups = 3;

using Database = BenchDatabase;

// The invoice type with a layout, a client, and a catalogue priced in dollars with plenty in stock, saved:
// documents are written into a database that has them already.
void fillCatalogue(Database &db, int documents)
{
    ManagedObjectContext &context = *db.context;
    // The euro is the default currency at exchange 1 with cent rounding; items are priced in
    // dollars at 1.08, so every line is converted.
    auto *euro = db.insert<MOCurrency>();
    euro->setCode(QStringLiteral("EUR"));
    euro->setExchange(Decimal(1));
    euro->setRounding(Decimal(1, -2));
    euro->setIsDefault(true);
    auto *dollar = db.insert<MOCurrency>();
    dollar->setCode(QStringLiteral("USD"));
    dollar->setExchange(Decimal(108, -2));

    auto *layout = db.insert<MOLayout>();
    layout->setScope(QStringLiteral("Entry"));
    // The built-in invoice type gets the layout, so invoices can be created and finalised with it.
    MOEntryType::insertBuiltInEntryTypeForName(QStringLiteral("Invoice"), context)->setLayout(layout);

    MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(context);
    db.insert<MOClient>()->setClientGroup(clientGroup);
    const QList<MOItemGroup *> itemGroups = db.insertTaxedItemGroups(clientGroup, kTaxGroups);
    for (int i = 0; i < kCatalogueItems; ++i) {
        auto *item = db.insert<MOItem>();
        item->setTitle(QStringLiteral("Article %1").arg(i));
        // Prices rise by 0.53 per item: item 0 costs 9.99 and item 199 costs 115.46; cost prices
        // go from 5.00 to 46.79.
        item->setPrice(Decimal(qint64(999 + 53 * i), -2));
        item->setCostPrice(Decimal(qint64(500 + 21 * i), -2));
        item->setCurrency(dollar);
        item->setItemGroup(itemGroups[i % kTaxGroups]);
        auto *stock = db.insert<MOStock>();
        stock->setItem(item);
        // Each item's stock equals the run's total line count (10,000 × 20 = 200,000), which
        // covers the run even if one item filled every line.
        stock->setQuantity(Decimal(qint64(documents) * kLinesPerDocument));
    }
    // The catalogue is saved here, so the timed part writes documents into a database that already
    // holds it.
    db.save();
}

template<class T> QList<T *> fetchAll(ManagedObjectContext &context)
{
    QList<T *> objects;
    // The cast relies on the fetch returning only objects of the entity named by T::kEntityName.
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QString::fromLatin1(T::kEntityName))))
        objects.append(static_cast<T *>(object));
    return objects;
}

void BM_CreatePriceFinalizeAndSave(benchmark::State &state)
{
    const int documents = int(state.range(0));
    // One fixed instant for every date, so each round finalises with the same dates.
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(1700000000000);
    for (auto _ : state) {
        // Building the catalogue, reopening the store and fetching the client and items are left
        // out of the time.
        state.PauseTiming();
        Database db;
        fillCatalogue(db, documents);
        db.open();
        ManagedObjectContext &context = *db.context;
        MOEntryType *invoiceType = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context);
        // fillCatalogue inserts a single client, so the first is the only one.
        MOClient *client = fetchAll<MOClient>(context).constFirst();
        const QList<MOItem *> items = fetchAll<MOItem>(context);
        state.ResumeTiming();

        INEntryController entries(context);
        INEntryLineItemController lines(context);
        INEntryFinalizeController finalizer(context);
        for (int document = 0; document < documents; ++document) {
            MOEntry *entry = entries.createDefaultEntryWithType(invoiceType);
            entries.assignClient(client, entry);
            // The same rate as the dollar's exchange in the catalogue.
            entries.assignCurrencyRate(Decimal(108, -2), entry);
            QList<MOItem *> chosen;
            for (int line = 0; line < kLinesPerDocument; ++line)
                chosen.append(items[(document * 7 + line) % kCatalogueItems]);
            lines.insertNewLineItemsWithItems(chosen, 0, entry);
            Error error;
            // Any document that could not be finalised ends the whole run, so the timing never
            // covers a partial batch.
            if (finalizer.prognoseFinalizeEntry(entry, INEntryFinalizeController::Inventory::Check, &error)
                != INEntryFinalizeController::CanFinalize)
                qFatal("cannot finalise: %s", qPrintable(error.toString()));
            finalizer.finalizeEntry(entry, sent, sent, {}, INEntryFinalizeController::Inventory::Check,
                                    INEntryFinalizeController::Numbering::KeepNumber, sent);
        }
        // All documents are written in one timed save.
        db.save();

        // Closing the database is left out of the time: the context goes first, then the
        // coordinator.
        state.PauseTiming();
        db.context.reset();
        db.coordinator.reset();
        state.ResumeTiming();
    }
    // kIsRate divides documents × iterations by the measured time, giving documents per second.
    state.counters["documents/s"]
        = benchmark::Counter(double(documents) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// A single iteration of 10,000 invoices already lasts seconds; real time counts the waits of the
// save as well.
BENCHMARK(BM_CreatePriceFinalizeAndSave)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);

} // namespace
