// Queries of the object store on a database of a business after ten years (LargeDatabase: 100,000
// documents of 10 lines, 2,000 clients, 500 items), each beside bare sqlite3 doing the same work in the
// same run:
// - counting the documents of each stored sidebar filter (goal: within 3x sqlite3);
// - searching as the user types: documents whose client's name or number CONTAINS[cd] three letters, the
//   newest 50 (goal: interactive);
// - sorting the invoices by Total as the documents list asks it of the store (goal: within 3x sqlite3);
// - finalising 1,000 more documents into the store, with the stock check (goal: per document within 2x of
//   the same in a store without documents): in a store whose file keeps no figures yet, in one whose file
//   kept them in an earlier session (each session after the first), and once every item's stock was asked
//   (the figures the store keeps per item are then in memory: what is left is finalising itself). Every
//   item is given stock first, so the stock check lets each document through, and the benchmark fails
//   unless every one of them ended finalised (`finalised` counts them). Each
//   save's written bytes and write calls are counted beside its time; bare sqlite3 writes the same rows
//   into the same stores, with random and with time-ordered ids, and counts the pages its saves write.
// LargeDatabase::lastDay() is "today" for the filters that depend on the date.
// AMBREL_LARGE_DATABASE_DOCUMENTS=<n> runs on a database of n documents instead (made once per size).
#include "BareList.h"
#include "BenchStore.h"
#include "LargeDatabase.h"

#include "Additions/DateAdditions.h"
#include "Model/AmbrelModel.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOStock.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr int kFinalised = 1000;
// Stock given to every item before finalising: more than ten years of sales and every line finalised here.
constexpr int kStockPerItem = 10'000'000;
constexpr int kSavedEvery = 50;
constexpr int kResults = 50;

const LargeDatabase &database()
{
    static const LargeDatabase *large = [] {
        const QByteArray documents = qgetenv("AMBREL_LARGE_DATABASE_DOCUMENTS");
        if (documents.isEmpty())
            return &LargeDatabase::standard();
        LargeDatabase::Shape shape;
        shape.documents = documents.toInt();
        return static_cast<const LargeDatabase *>(new LargeDatabase(shape));
    }();
    return *large;
}

// The same clients and items without documents.
const LargeDatabase &emptyDatabase()
{
    static const LargeDatabase *empty = [] {
        LargeDatabase::Shape shape;
        shape.documents = 0;
        return new LargeDatabase(shape);
    }();
    return *empty;
}

// ---- Counting the sidebar's filters --------------------------------------------------------------------

struct Filter
{
    const char *name;
    const char *format; // %@: the filter's argument
    const char *sql; // bare sqlite3's count; ?1 the argument, ?2 and ?3 a range of dates
};

const Filter kFilters[] = {
    { "this month", "entryDate BETWEEN %@", "SELECT count(*) FROM Entry WHERE entryDate >= ?2 AND entryDate <= ?3" },
    { "drafts", "isDraft == YES && entryType.isAttachable == NO",
      "SELECT count(*) FROM Entry e LEFT JOIN EntryType t ON t._pk = e.entryType "
      "WHERE e.sentDate IS NULL AND (t.isAttachable IS NULL OR t.isAttachable != 1)" },
    { "upcoming", "recurringMode != nil and entryDate != nil && recurringPeriod != nil",
      "SELECT count(*) FROM Entry WHERE recurringMode IS NOT NULL AND entryDate IS NOT NULL AND recurringPeriod IS NOT NULL" },
    { "sent this year", "sentDate != nil and entryDate between %@",
      "SELECT count(*) FROM Entry WHERE sentDate IS NOT NULL AND entryDate >= ?2 AND entryDate <= ?3" },
    { "pending estimates", "status == 0 and entryType == %@",
      "SELECT count(*) FROM Entry WHERE status = 0 AND entryType = ?1" },
    { "attachments", "entryType.isAttachable == YES",
      "SELECT count(*) FROM Entry e JOIN EntryType t ON t._pk = e.entryType WHERE t.isAttachable = 1" },
    { "invoices", "entryType == %@", "SELECT count(*) FROM Entry WHERE entryType = ?1" },
    // The status filters need each candidate's balance: bare sqlite3 takes the gross each document keeps in
    // its row (as the store does) less its payments, and checks as the store does that no outgoing payment
    // and no linked credit document changes it (the generated database has none, so the counts agree).
    { "overdue", "paymentStatus like 'overdue'",
      "SELECT count(*) FROM (SELECT ambrel_price(e.keptGross) AS gross, (SELECT total(ambrel_price(p.amount)) FROM "
      "Payment p WHERE p.entry = e._pk) AS paid, EXISTS (SELECT 1 FROM Payment o WHERE o.entry = e._pk AND "
      "o.isOutgoing = 1) AS outgoing, EXISTS (SELECT 1 FROM EntryLink l JOIN Entry d ON d._pk = l.destinationEntry "
      "JOIN EntryType dt ON dt._pk = d.entryType WHERE l.sourceEntry = e._pk AND dt.balanceType = -1) AS credited "
      "FROM Entry e JOIN EntryType t ON t._pk = e.entryType WHERE e.sentDate IS NOT NULL AND t.balanceType != 0 "
      "AND e.dueDate < ?4) "
      "WHERE NOT outgoing AND NOT credited AND gross - paid > 0.005" },
    // The other two status filters of the sidebar, whatever the due date.
    { "pending", "paymentStatus in {'overdue', 'open', 'partial'}",
      "SELECT count(*) FROM (SELECT ambrel_price(e.keptGross) AS gross, (SELECT total(ambrel_price(p.amount)) FROM "
      "Payment p WHERE p.entry = e._pk) AS paid, EXISTS (SELECT 1 FROM Payment o WHERE o.entry = e._pk AND "
      "o.isOutgoing = 1) AS outgoing, EXISTS (SELECT 1 FROM EntryLink l JOIN Entry d ON d._pk = l.destinationEntry "
      "JOIN EntryType dt ON dt._pk = d.entryType WHERE l.sourceEntry = e._pk AND dt.balanceType = -1) AS credited "
      "FROM Entry e JOIN EntryType t ON t._pk = e.entryType WHERE e.sentDate IS NOT NULL AND t.balanceType != 0) "
      "WHERE NOT outgoing AND NOT credited AND gross - paid > 0.005" },
    { "paid", "paymentStatus like 'paid'",
      "SELECT count(*) FROM (SELECT ambrel_price(e.keptGross) AS gross, (SELECT total(ambrel_price(p.amount)) FROM "
      "Payment p WHERE p.entry = e._pk) AS paid, EXISTS (SELECT 1 FROM Payment o WHERE o.entry = e._pk AND "
      "o.isOutgoing = 1) AS outgoing, EXISTS (SELECT 1 FROM EntryLink l JOIN Entry d ON d._pk = l.destinationEntry "
      "JOIN EntryType dt ON dt._pk = d.entryType WHERE l.sourceEntry = e._pk AND dt.balanceType = -1) AS credited "
      "FROM Entry e JOIN EntryType t ON t._pk = e.entryType WHERE e.sentDate IS NOT NULL AND t.balanceType != 0) "
      "WHERE NOT outgoing AND NOT credited AND gross - paid <= 0.005" },
};

QVariant filterArgument(ManagedObjectContext &context, const Filter &filter, const QVariantList &range)
{
    const QString name = QString::fromLatin1(filter.name);
    if (name == QLatin1String("pending estimates"))
        return MOEntryType::entryTypeForTypeName(QStringLiteral("Estimate"), context)->toVariant();
    if (name == QLatin1String("invoices"))
        return MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context)->toVariant();
    return range;
}

QVariantList monthRange()
{
    const QDate last = LargeDatabase::lastDay();
    const QDate first(last.year(), last.month(), 1);
    return { DateAdditions::dateWithYearMonthDay(first.year(), first.month(), 1),
             DateAdditions::dateWithYearMonthDay(first.addMonths(1).year(), first.addMonths(1).month(), 1) };
}

QVariantList yearRange()
{
    const int year = LargeDatabase::lastDay().year();
    return { DateAdditions::dateWithYearMonthDay(year, 1, 1), DateAdditions::dateWithYearMonthDay(year + 1, 1, 1) };
}

void BM_Store_CountFilter(benchmark::State &state)
{
    const Filter &filter = kFilters[state.range(0)];
    BenchStore store(database().storePath());
    const QVariantList range = QString::fromLatin1(filter.name) == QLatin1String("this month") ? monthRange() : yearRange();
    const QVariant argument = filterArgument(*store.context, filter, range);
    qsizetype count = 0;
    for (auto _ : state) {
        const FetchRequest request(QStringLiteral("Entry"), Predicate::parse(QString::fromLatin1(filter.format), { argument }));
        count = store.context->countForFetchRequest(request);
        benchmark::DoNotOptimize(count);
    }
    state.SetLabel(QStringLiteral("%1: %2").arg(QString::fromLatin1(filter.name)).arg(count).toStdString());
}

// Exact enough for bare sqlite3's overdue sum: decimal text read as a double.
void priceFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    sqlite3_result_double(context, sqlite3_value_double(arguments[0]));
}

void BM_Sqlite_CountFilter(benchmark::State &state)
{
    const Filter &filter = kFilters[state.range(0)];
    qint64 estimate = 0;
    qint64 invoice = 0;
    {
        BenchStore store(database().storePath());
        estimate = MOEntryType::entryTypeForTypeName(QStringLiteral("Estimate"), *store.context)->objectID().key();
        invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *store.context)->objectID().key();
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database().storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_function_v2(db, "ambrel_price", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, priceFunction,
                               nullptr, nullptr, nullptr);
    const QVariantList range = QString::fromLatin1(filter.name) == QLatin1String("this month") ? monthRange() : yearRange();
    const QDateTime today = DateAdditions::midnight(QDateTime::currentDateTime());
    qint64 count = 0;
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, filter.sql, -1, &statement, nullptr);
        const QString name = QString::fromLatin1(filter.name);
        sqlite3_bind_int64(statement, 1, name == QLatin1String("invoices") ? invoice : estimate);
        sqlite3_bind_int64(statement, 2, range.at(0).toDateTime().toMSecsSinceEpoch());
        sqlite3_bind_int64(statement, 3, range.at(1).toDateTime().toMSecsSinceEpoch());
        sqlite3_bind_int64(statement, 4, today.toMSecsSinceEpoch());
        if (sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(count);
    }
    sqlite3_close(db);
    state.SetLabel(QStringLiteral("%1: %2").arg(QString::fromLatin1(filter.name)).arg(count).toStdString());
}

// ---- Searching as the user types -----------------------------------------------------------------------

const char *const kTyped[] = { "wag", "ker", "ria", "0042", "zzq" };

void BM_Store_SearchAsTyped(benchmark::State &state)
{
    BenchStore store(database().storePath());
    qsizetype found = 0;
    for (auto _ : state) {
        for (const char *typed : kTyped) {
            FetchRequest request(QStringLiteral("Entry"),
                                 Predicate::parse(QStringLiteral("client.company CONTAINS[cd] %@ OR nr CONTAINS[cd] %@"),
                                                  { QString::fromLatin1(typed), QString::fromLatin1(typed) }),
                                 { SortDescriptor(QStringLiteral("entryDate"), false) });
            request.fetchLimit = kResults;
            const QList<ManagedObject *> results = store.context->executeFetchRequest(request);
            for (ManagedObject *entry : results)
                benchmark::DoNotOptimize(static_cast<MOEntry *>(entry)->nr());
            found += results.size();
        }
    }
    state.SetLabel(QStringLiteral("%1 searches of 3-4 letters").arg(std::size(kTyped)).toStdString());
}

// The same rows: bare sqlite3's case-insensitive search (ASCII case only, no diacritics), every column read.
void BM_Sqlite_SearchAsTyped(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database().storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        for (const char *typed : kTyped) {
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT e.* FROM Entry e LEFT JOIN Client c ON c._pk = e.client WHERE "
                               "instr(lower(c.company), ?1) > 0 OR instr(lower(e.nr), ?1) > 0 "
                               "ORDER BY e.entryDate DESC, e._pk LIMIT 50",
                               -1, &statement, nullptr);
            sqlite3_bind_text(statement, 1, typed, -1, SQLITE_STATIC);
            std::vector<QString> numbers;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
                numbers.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
            }
            sqlite3_finalize(statement);
            benchmark::DoNotOptimize(numbers);
        }
    }
    sqlite3_close(db);
}

// ---- Sorting the invoices by Total -------------------------------------------------------------------

using BareList::kFirstScreen;

// The invoices as the documents list shows them first (by date): their keys, held as a list holds them.
// One store for every run, so that its check at opening is over after the first.
struct InvoiceList
{
    BenchStore store { database().storePath() };
    ManagedObjectHold invoice { MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *store.context) };
    std::vector<ManagedObjectHold> shown;

    void show(const QString &key)
    {
        shown.clear();
        for (ManagedObject *object : sortedBy(key))
            shown.emplace_back(object);
    }

    QList<ManagedObject *> sortedBy(const QString &key)
    {
        FetchRequest request(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("entryType == %@"), { invoice->toVariant() }),
                             { SortDescriptor(key, true) });
        request.fetchBatchSize = kFirstScreen;
        const QList<ManagedObject *> sorted = store.context->executeFetchRequest(request);
        // As a list does: the rows it shows read together.
        store.context->loadFaults(sorted.mid(0, kFirstScreen));
        return sorted;
    }
};

InvoiceList &invoiceList()
{
    static InvoiceList list;
    return list;
}

// What the documents list asks of the store when sorted by Total: every invoice's key in the order of
// its gross (a list shows its length and scrolls anywhere), then the first screen's documents read. The
// window's own work on top (its models, its sum bar) is bench/WorkbenchBench's.
void BM_Store_SortInvoicesByTotal(benchmark::State &state)
{
    InvoiceList &list = invoiceList();
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.show(QStringLiteral("entryDate"));
        list.store.context->releaseUnusedObjects();
        state.ResumeTiming();
        const QList<ManagedObject *> sorted = list.sortedBy(QStringLiteral("gross"));
        for (int row = 0; row < kFirstScreen && row < sorted.size(); ++row) {
            auto *entry = static_cast<MOEntry *>(sorted[row]);
            benchmark::DoNotOptimize(entry->nr());
            benchmark::DoNotOptimize(entry->gross());
        }
        rows = sorted.size();
    }
    state.counters["rows"] = double(rows);
}

// Bare sqlite3 on the same file: every invoice's key by its kept gross read as a double, then the first
// screen's rows, every column.
void BM_Sqlite_SortInvoicesByTotal(benchmark::State &state)
{
    BareList::time(state, database().storePath(),
                   "SELECT _pk FROM Entry WHERE entryType = ?1 ORDER BY CAST(keptGross AS REAL), _pk",
                   { invoiceList().invoice->objectID().key() }, "SELECT * FROM Entry WHERE _pk = ?1");
}

// ---- Finalising ----------------------------------------------------------------------------------------

// What this process has written so far (/proc/self/io): bytes handed to write calls ("wchar") and the
// number of those calls ("syscw"). Unlike times, they do not depend on the machine's load: a save's
// count of written pages, journal included, shows how far its rows spread over the indexes.
struct Written
{
    double bytes = 0;
    double calls = 0;
};

Written writtenSoFar()
{
    Written written;
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            written.bytes = value;
        else if (key == "syscw:")
            written.calls = value;
    }
    return written;
}

// What the store knows of the figures the stock check reads when the finalising session starts.
enum class Figures {
    Unknown, // the file keeps none (a store no session of this build saved into yet)
    KeptInFile, // an earlier session asked every item's stock and saved: the file keeps them
    Asked, // every item's stock was asked in this session too (as after a look at the item list)
};

// Books kStockPerItem of every item into the store at `path` in a session of its own, as goods that came
// in before; it asks no item's stock, so the file keeps no more figures than it did.
void stockEveryItem(const QString &path)
{
    BenchStore stocking(path);
    const QDateTime longAgo(LargeDatabase::firstDay(), QTime(9, 0));
    for (ManagedObject *item : stocking.context->executeFetchRequest(FetchRequest(QStringLiteral("Item")))) {
        auto *stock = stocking.context->insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
        stock->setItem(static_cast<MOItem *>(item));
        stock->setDate(longAgo);
        stock->setQuantity(Decimal(kStockPerItem));
    }
    Error error;
    if (!stocking.context->save(&error))
        qFatal("%s", qPrintable(error.toString()));
}

// Makes and finalises kFinalised invoices of 10 lines from random clients and items, with the stock check,
// saving every kSavedEvery; only finalising and saving are timed.
void finaliseInto(benchmark::State &state, const LargeDatabase &source, Figures figures)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration finalising {};
    Clock::duration saving {};
    Written saved;
    int finalised = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = source.copyStore(dir.path());
        stockEveryItem(path);
        auto askEveryItem = [](ManagedObjectContext &in) {
            for (ManagedObject *item : in.executeFetchRequest(FetchRequest(QStringLiteral("Item"))))
                benchmark::DoNotOptimize(static_cast<MOItem *>(item)->sumOfAvailableItemsInStock());
        };
        if (figures == Figures::KeptInFile) {
            // The earlier session: its save (a new draft) writes the figures it asked into the file.
            BenchStore earlier(path);
            askEveryItem(*earlier.context);
            INEntryController(*earlier.context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
            Error error;
            if (!earlier.context->save(&error))
                qFatal("%s", qPrintable(error.toString()));
        }
        // A user's file is not freshly written: its pages reach the disk here, not in the first timed save.
        ::sync();
        BenchStore store(path);
        // A file closed cleanly is checked on a thread beside the session, and its first write waits for
        // the check: a user finalises seconds after opening, so the clock starts once it is done (writing
        // metadata waits for it).
        Error checked;
        if (!store.coordinator->setMetadata({ { QStringLiteral("BenchFinalising"), true } }, &checked))
            qFatal("%s", qPrintable(checked.toString()));
        ManagedObjectContext &context = *store.context;
        const QList<ManagedObject *> clients = context.executeFetchRequest(FetchRequest(QStringLiteral("Client")));
        const QList<ManagedObject *> items = context.executeFetchRequest(FetchRequest(QStringLiteral("Item")));
        std::mt19937 random(7);
        auto pick = [&](const QList<ManagedObject *> &list) { return list[int(random() % list.size())]; };
        const QDateTime day(LargeDatabase::lastDay(), QTime(9, 0));
        if (figures == Figures::Asked)
            askEveryItem(context);
        state.ResumeTiming();
        for (int i = 0; i < kFinalised; ++i) {
            state.PauseTiming();
            INEntryController entries(context);
            MOEntry *entry = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
            entries.assignClient(static_cast<MOClient *>(pick(clients)), entry);
            QList<MOItem *> chosen;
            for (int line = 0; line < 10; ++line)
                chosen.append(static_cast<MOItem *>(pick(items)));
            for (MOLineItem *line : INEntryLineItemController(context).insertNewLineItemsWithItems(chosen, 0, entry))
                line->setQuantity1(Decimal(1));
            state.ResumeTiming();
            const auto started = Clock::now();
            INEntryFinalizeController finalizer(context);
            Error error;
            if (finalizer.prognoseFinalizeEntry(entry, INEntryFinalizeController::Inventory::Check, &error)
                == INEntryFinalizeController::CanFinalize)
                finalizer.finalizeEntry(entry, day, day, day.addDays(14), INEntryFinalizeController::Inventory::Ignore,
                                        INEntryFinalizeController::Numbering::KeepNumber, day);
            finalising += Clock::now() - started;
            finalised += entry->isSent() ? 1 : 0;
            if ((i + 1) % kSavedEvery == 0) {
                const Written before = writtenSoFar();
                const auto saveStarted = Clock::now();
                if (!context.save(&error))
                    qFatal("%s", qPrintable(error.toString()));
                saving += Clock::now() - saveStarted;
                const Written after = writtenSoFar();
                saved.bytes += after.bytes - before.bytes;
                saved.calls += after.calls - before.calls;
            }
        }
        state.PauseTiming();
        store.context.reset();
        store.coordinator.reset();
        // Deleting the copy (a quarter of a gigabyte at 100,000 documents) is the benchmark's, not the user's.
        dir.remove();
        state.ResumeTiming();
    }
    // A document the stock check held back costs nothing to finalise: the figure would measure nothing.
    if (finalised != kFinalised * int(state.iterations())) {
        state.SkipWithError(QStringLiteral("%1 of %2 documents finalised")
                                .arg(finalised)
                                .arg(kFinalised * int(state.iterations()))
                                .toStdString()
                                .c_str());
        return;
    }
    state.counters["finalised"] = double(finalised) / double(state.iterations());
    state.SetLabel(QStringLiteral("%1 documents: divide by %1 for one").arg(kFinalised).toStdString());
    // Where the time went: the saves grow with the store's indexes, finalising with the first reads.
    auto milliseconds = [&state](Clock::duration duration) {
        return double(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()) / 1000.0
            / double(state.iterations());
    };
    state.counters["finalising_ms"] = milliseconds(finalising);
    state.counters["saving_ms"] = milliseconds(saving);
    state.counters["saved_MiB"] = saved.bytes / (1024.0 * 1024.0) / double(state.iterations());
    state.counters["saved_writes"] = saved.calls / double(state.iterations());
}

void BM_Store_FinaliseIntoLargeStore(benchmark::State &state)
{
    finaliseInto(state, database(), Figures::Unknown);
}

void BM_Store_FinaliseIntoEmptyStore(benchmark::State &state)
{
    finaliseInto(state, emptyDatabase(), Figures::Unknown);
}

void BM_Store_FinaliseIntoLargeStoreWithFiguresKept(benchmark::State &state)
{
    finaliseInto(state, database(), Figures::KeptInFile);
}

void BM_Store_FinaliseIntoEmptyStoreWithFiguresKept(benchmark::State &state)
{
    finaliseInto(state, emptyDatabase(), Figures::KeptInFile);
}

void BM_Store_FinaliseIntoLargeStoreWithItemsAsked(benchmark::State &state)
{
    finaliseInto(state, database(), Figures::Asked);
}

void BM_Store_FinaliseIntoEmptyStoreWithItemsAsked(benchmark::State &state)
{
    finaliseInto(state, emptyDatabase(), Figures::Asked);
}

// The rows such a save writes, written by bare sqlite3 into a copy of the same store: kSavedEvery
// documents of 10 lines (random clients, with their contact and address, and random items) a
// transaction, with the rollback journal and full sync the store uses. range(0) 0: ids as they were made
// before they sorted by time (the process's number, a drawn one and the counter); 1: ids as the store
// makes them now. It shows how much of the large store's cost SQLite itself pays.
void sqliteFinaliseInto(benchmark::State &state, const LargeDatabase &source)
{
    const bool timeOrdered = state.range(0) == 1;
    const quint64 processNumber = QRandomGenerator::global()->generate();
    quint64 counter = 0;
    auto idFor = [&](const char *entity) {
        const QString bare = timeOrdered
            ? SPUniqueIDGenerator::generateUniqueID()
            : SPUniqueIDGenerator::encode({ processNumber, QRandomGenerator::global()->generate(), counter++ });
        return (bare + QLatin1Char('@') + QLatin1String(entity)).toUtf8();
    };
    auto readAll = [](sqlite3 *db, const char *sql, int columns) {
        std::vector<std::vector<qint64>> rows;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<qint64> row;
            for (int column = 0; column < columns; ++column)
                row.push_back(sqlite3_column_int64(statement, column));
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    };
    const qint64 day = QDateTime(LargeDatabase::lastDay(), QTime(9, 0)).toMSecsSinceEpoch();
    Written saved;
    // Database pages the commits wrote (each one journalled first): how far a save's rows spread.
    double pagesWritten = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = source.copyStore(dir.path());
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768", nullptr,
                     nullptr, nullptr);
        const auto clients = readAll(db, "SELECT _pk, defaultContact, defaultAddress FROM Client", 3);
        const auto items = readAll(db, "SELECT _pk, itemGroup FROM Item", 2);
        const qint64 invoiceType = readAll(db, "SELECT _pk FROM EntryType WHERE typeName = 'Invoice'", 1).at(0).at(0);
        qint64 next = readAll(db, "SELECT next FROM ambrel_sequence", 1).at(0).at(0);
        sqlite3_stmt *entry = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Entry (_pk, uniqueID, creationDate, status, entryDate, dueDate, sentDate, "
                           "keptNet, keptGross, keptTax, entryType, client, contact, address) "
                           "VALUES (?1, ?2, ?3, 1, ?3, ?4, ?3, '100.00', '119.00', '19.00', ?5, ?6, ?7, ?8)",
                           -1, &entry, nullptr);
        sqlite3_stmt *line = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO LineItem (_pk, uniqueID, creationDate, type, \"order\", title, price, "
                           "quantity1, usesSecondQuantity, entry, item, itemGroup) "
                           "VALUES (?1, ?2, ?3, 'Item', ?4, 'Oak shelf', '10.00', '1', 0, ?5, ?6, ?7)",
                           -1, &line, nullptr);
        sqlite3_stmt *sequence = nullptr;
        sqlite3_prepare_v2(db, "UPDATE ambrel_sequence SET next = ?1", -1, &sequence, nullptr);
        std::mt19937 random(7);
        auto bindText = [](sqlite3_stmt *statement, int index, const QByteArray &text) {
            sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        };
        state.ResumeTiming();
        for (int done = 0; done < kFinalised; done += kSavedEvery) {
            const Written before = writtenSoFar();
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int i = 0; i < kSavedEvery; ++i) {
                const std::vector<qint64> &client = clients[random() % clients.size()];
                const qint64 entryKey = next++;
                sqlite3_bind_int64(entry, 1, entryKey);
                bindText(entry, 2, idFor("Entry"));
                sqlite3_bind_int64(entry, 3, day);
                sqlite3_bind_int64(entry, 4, day + 14 * 86400000LL);
                sqlite3_bind_int64(entry, 5, invoiceType);
                for (int column = 0; column < 3; ++column)
                    sqlite3_bind_int64(entry, 6 + column, client[std::size_t(column)]);
                if (sqlite3_step(entry) != SQLITE_DONE)
                    qFatal("bare sqlite3: %s", sqlite3_errmsg(db));
                sqlite3_reset(entry);
                for (int order = 0; order < 10; ++order) {
                    const std::vector<qint64> &item = items[random() % items.size()];
                    sqlite3_bind_int64(line, 1, next++);
                    bindText(line, 2, idFor("LineItem"));
                    sqlite3_bind_int64(line, 3, day);
                    sqlite3_bind_int64(line, 4, order);
                    sqlite3_bind_int64(line, 5, entryKey);
                    sqlite3_bind_int64(line, 6, item[0]);
                    sqlite3_bind_int64(line, 7, item[1]);
                    if (sqlite3_step(line) != SQLITE_DONE)
                        qFatal("bare sqlite3: %s", sqlite3_errmsg(db));
                    sqlite3_reset(line);
                }
            }
            sqlite3_bind_int64(sequence, 1, next);
            sqlite3_step(sequence);
            sqlite3_reset(sequence);
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                qFatal("bare sqlite3: %s", sqlite3_errmsg(db));
            const Written after = writtenSoFar();
            saved.bytes += after.bytes - before.bytes;
            saved.calls += after.calls - before.calls;
        }
        state.PauseTiming();
        int pages = 0;
        int highest = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &pages, &highest, 0);
        pagesWritten += pages;
        sqlite3_finalize(entry);
        sqlite3_finalize(line);
        sqlite3_finalize(sequence);
        sqlite3_close(db);
        dir.remove();
        state.ResumeTiming();
    }
    state.SetLabel(timeOrdered ? "ids in time order" : "random ids");
    state.counters["saved_MiB"] = saved.bytes / (1024.0 * 1024.0) / double(state.iterations());
    state.counters["saved_writes"] = saved.calls / double(state.iterations());
    state.counters["pages_per_save"] = pagesWritten / double(state.iterations()) / double(kFinalised / kSavedEvery);
}

void BM_Sqlite_FinaliseIntoLargeStore(benchmark::State &state)
{
    sqliteFinaliseInto(state, database());
}

void BM_Sqlite_FinaliseIntoEmptyStore(benchmark::State &state)
{
    sqliteFinaliseInto(state, emptyDatabase());
}

} // namespace

BENCHMARK(BM_Store_CountFilter)->DenseRange(0, int(std::size(kFilters)) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_CountFilter)->DenseRange(0, int(std::size(kFilters)) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_SearchAsTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SearchAsTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_SortInvoicesByTotal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_SortInvoicesByTotal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store_FinaliseIntoEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Store_FinaliseIntoLargeStore)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Store_FinaliseIntoEmptyStoreWithFiguresKept)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Store_FinaliseIntoLargeStoreWithFiguresKept)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Store_FinaliseIntoEmptyStoreWithItemsAsked)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Store_FinaliseIntoLargeStoreWithItemsAsked)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite_FinaliseIntoEmptyStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite_FinaliseIntoLargeStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
