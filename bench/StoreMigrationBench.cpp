// Store migration at scale: a model-20 store of 100,000 documents with 10 lines each (and their clients,
// items, groups, units and parameters) migrated to the current model, beside bare sqlite3 copying the
// same rows table by table into a new file. Reports the peak memory of the migration alone
// (migration_peak_MiB: the process's peak is reset before it starts): the migration streams, so it stays
// far below the size of the store as objects.
// AMBREL_MIGRATION_DOCUMENTS=<n> runs on a store of n documents instead (made once per size, kept under
// the build folder).
#include "BenchStore.h"
#include "Migration/Store/INStoreMigration.h"
#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each document counts as eleven objects (itself and its 10 lines) in the objects_per_s counters
// below.
constexpr int kLinesPerDocument = 10;
constexpr int kClients = 2000;
constexpr int kItems = 500;
// Documents are saved in batches of this many, each batch in a context of its own that is dropped
// after its save.
constexpr int kDocumentsPerSave = 2000;

int documentCount()
{
    // An unset variable gives 100,000; text that is not a number gives 0 through toInt, and so a
    // store with catalogue and settings but no documents.
    const QByteArray documents = qgetenv("AMBREL_MIGRATION_DOCUMENTS");
    return documents.isEmpty() ? 100000 : documents.toInt();
}

// The model-20 store of that many documents, written once and kept under the build folder.
QString model20Store(int documents)
{
    // One file per document count, so each size is made once; an existing file is returned as it
    // is, without looking inside.
    const QString path = QStringLiteral(AMBREL_BENCH_DATA_DIR "/Model20-%1.db").arg(documents);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    // The store is written under a temporary name and renamed only once complete (279), so an
    // interrupted run leaves nothing at `path` and the next run starts over from a removed partial
    // file.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    auto coordinator = openBenchStore(partial, ModelVersionManifest::shared()->model("Ambrel20"));
    Error error;
    auto save = [&](ManagedObjectContext &context) {
        if (!context.save(&error))
            qFatal("%s", qPrintable(error.toString()));
    };
    auto newContext = [&] { return newBenchContext(coordinator); };
    // Sets every key of `values` on a new object of `entity`.
    auto insert = [](ManagedObjectContext &context, const char *entity, const QVariantMap &values) {
        ManagedObject *object = context.insertNewObject(QString::fromLatin1(entity));
        for (auto it = values.begin(); it != values.end(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    };

    // The catalogue, clients and settings, kept by ID for the documents.
    std::vector<ManagedObjectID> clients, items, types;
    ManagedObjectID group, unit, currency;
    {
        auto context = newContext();
        ManagedObject *taxGroup = insert(*context, "TaxGroup", { { "name", "Tax19" } });
        ManagedObject *itemGroup = insert(*context, "ItemGroup", { { "name", "Group19" } });
        itemGroup->setValueForKey(taxGroup->toVariant(), "taxGroup");
        ManagedObject *pieces = insert(*context, "Unit", { { "displayString", "pcs" } });
        ManagedObject *euro = insert(*context, "Currency", { { "code", "EUR" }, { "rounding", "0.01" } });
        std::vector<ManagedObject *> made;
        for (const char *name : { "Invoice", "Estimate", "DeliveryNote", "CreditNote", "OrderConfirmation", "Reminder" })
            made.push_back(insert(*context, "EntryType", { { "typeName", name }, { "label", name }, { "isBuiltIn", true } }));
        for (int i = 0; i < kClients; ++i)
            made.push_back(insert(*context, "Client", { { "company", QStringLiteral("Client %1").arg(i) },
                                                        { "uniqueID", QStringLiteral("c%1@Client").arg(i) } }));
        for (int i = 0; i < kItems; ++i) {
            ManagedObject *item = insert(*context, "Item", { { "title", QStringLiteral("Item %1").arg(i) }, { "price", "12.50" } });
            item->setValueForKey(itemGroup->toVariant(), "itemGroup");
            made.push_back(item);
        }
        // The IDs are read after this save and used only to look the objects up again in later
        // contexts.
        save(*context);
        group = itemGroup->objectID();
        unit = pieces->objectID();
        currency = euro->objectID();
        for (std::size_t i = 0; i < made.size(); ++i)
            (i < 6 ? types : i < 6 + kClients ? clients : items).push_back(made[i]->objectID());
        // These parameters hold the group and currency as URI text, not as relationships.
        insert(*context, "Parameter", { { "name", "INDefaultItemGroup" }, { "value", group.uriRepresentation() } });
        insert(*context, "Parameter", { { "name", "INDefaultCurrency" }, { "value", currency.uriRepresentation() } });
        insert(*context, "Parameter", { { "name", "INBackupFileLimit" }, { "value", 10 } });
        save(*context);
    }
    // The last document of a batch, carried by ID into the next batch so references can cross
    // batches.
    ManagedObjectID previous;
    for (int first = 0; first < documents; first += kDocumentsPerSave) {
        auto context = newContext();
        ManagedObject *itemGroup = context->objectWithID(group);
        ManagedObject *pieces = context->objectWithID(unit);
        ManagedObject *euro = context->objectWithID(currency);
        // Null only in the first batch, before any document exists.
        ManagedObject *last = previous.isNull() ? nullptr : context->objectWithID(previous);
        // The last batch may be short: 4,500 documents give batches 0–1999, 2000–3999 and
        // 4000–4499.
        for (int n = first; n < std::min(documents, first + kDocumentsPerSave); ++n) {
            ManagedObject *entry = insert(*context, "Entry", { { "nr", QStringLiteral("R-%1").arg(n) }, { "type", "Invoice" },
                                                               { "subject", "Work" }, { "discountRate", "0" },
                                                               { "uniqueID", QStringLiteral("e%1@Entry").arg(n) } });
            // Clients are used in turn: document 2005 gets client 5.
            entry->setValueForKey(context->objectWithID(clients[std::size_t(n) % clients.size()])->toVariant(), "client");
            entry->setValueForKey(context->objectWithID(types[0])->toVariant(), "entryType");
            entry->setValueForKey(euro->toVariant(), "currency");
            // Every tenth document refers to the one before it: document 10 to 9, and document
            // 2000 to 1999 loaded from the previous batch; document 0 refers to none, as `last` is
            // still null.
            if (last && n % 10 == 0)
                entry->setValueForKey(QVariantList { last->toVariant() }, "referenceEntries");
            for (int line = 0; line < kLinesPerDocument; ++line) {
                ManagedObject *lineItem = insert(*context, "LineItem", { { "title", QStringLiteral("Line %1").arg(line) },
                                                                         { "type", "Item" }, { "order", line },
                                                                         { "price", "12.50" }, { "quantity1", "3" } });
                lineItem->setValueForKey(entry->toVariant(), "entry");
                lineItem->setValueForKey(context->objectWithID(items[std::size_t(n + line) % items.size()])->toVariant(), "item");
                lineItem->setValueForKey(itemGroup->toVariant(), "itemGroup");
                lineItem->setValueForKey(pieces->toVariant(), "unit1");
            }
            last = entry;
        }
        save(*context);
        // Each batch holds at least one document because `first < documents`, so `last` is set
        // here.
        previous = last->objectID();
    }
    // The store is closed before the file is renamed.
    coordinator.reset();
    QFile::rename(partial, path);
    return path;
}

QString copyOf(const QString &store, const QTemporaryDir &dir)
{
    // QFile::copy does not overwrite an existing file, so the earlier copy is removed first; every
    // iteration then starts from the unchanged model-20 file.
    const QString copy = dir.filePath(QStringLiteral("Ambrel.db"));
    QFile::remove(copy);
    QFile::copy(store, copy);
    return copy;
}

void BM_MigrateModel20StoreToCurrent(benchmark::State &state)
{
    // Registered before the store is made or migrated.
    INStoreMigration::registerPolicies();
    const QString store = model20Store(documentCount());
    QTemporaryDir dir;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = copyOf(store, dir);
        // The copy is outside the clock and the peak is reset after it, so both time and peak
        // memory cover the migration alone.
        resetPeakMemory();
        state.ResumeTiming();
        Error error;
        // A failed migration marks the benchmark as failed with the store's error instead of
        // ending the process.
        if (!INStoreMigration::migrateStore(copy, *AmbrelModel::currentModel(), {}, &error))
            state.SkipWithError(qPrintable(error.toString()));
        state.PauseTiming();
        // The highest peak over all iterations; with Iterations(1) it is that one migration's.
        peak = std::max(peak, peakMemoryMiB());
        state.ResumeTiming();
    }
    state.counters["documents"] = documentCount();
    // An iteration-invariant rate is multiplied by the iterations and divided by the time: 100,000
    // documents give 1,100,000 objects per iteration.
    state.counters["objects_per_s"] = benchmark::Counter(double(documentCount()) * (kLinesPerDocument + 1),
                                                         benchmark::Counter::kIsIterationInvariantRate);
    state.counters["migration_peak_MiB"] = peak;
}

// Bare sqlite3: every table of the store copied into a new file with INSERT … SELECT.
void BM_SqliteCopyOfTheSameRows(benchmark::State &state)
{
    // The same model-20 file as the migration, made by it if missing.
    const QString store = model20Store(documentCount());
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = dir.filePath(QStringLiteral("Copy.db"));
        QFile::remove(target);
        // Read once after the loop (350), so copy_peak_MiB is the peak since the last iteration's
        // reset.
        resetPeakMemory();
        state.ResumeTiming();
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(target).constData(), &db);
        const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(store) + "' AS source";
        // Rollback journal and full sync, so the copy's commit pays for its writes reaching the
        // disk.
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
        // The source's table names, read through the attached schema; each is copied with CREATE
        // TABLE … AS SELECT, which copies rows and columns but no indexes.
        std::vector<std::string> tables;
        sqlite3_exec(
            db, "SELECT name FROM source.sqlite_master WHERE type = 'table'",
            [](void *list, int, char **values, char **) {
                static_cast<std::vector<std::string> *>(list)->push_back(values[0]);
                return 0;
            },
            &tables, nullptr);
        // All tables are copied in one transaction, so there is a single commit.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string &table : tables) {
            const std::string copy = "CREATE TABLE main.\"" + table + "\" AS SELECT * FROM source.\"" + table + "\"";
            sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["documents"] = documentCount();
    state.counters["objects_per_s"] = benchmark::Counter(double(documentCount()) * (kLinesPerDocument + 1),
                                                         benchmark::Counter::kIsIterationInvariantRate);
    state.counters["copy_peak_MiB"] = peakMemoryMiB();
}

} // namespace

// One run each: a run on the default store takes seconds and rewrites the whole file.
BENCHMARK(BM_MigrateModel20StoreToCurrent)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SqliteCopyOfTheSameRows)->Iterations(1)->Unit(benchmark::kSecond);
