// The reports of one year over the large database (100,000 documents): the documents report and the
// payments report of the last full year, each as the reports pane shows it: the groups and sums under
// the table (per currency: count, net, tax and gross of the documents; count and amount of the payments),
// the table's length and its first screen of rows. Beside it bare sqlite3 computes the same sums, counts
// and first screens on the same file (decimals summed as doubles, which the store does exactly).
//
//     bench_ReportsBench --benchmark_counters_tabular=true
#include "BareList.h"
#include "BenchStore.h"
#include "LargeDatabase.h"

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/Predicates/Predicate.h"
#include "Workbench/Reports/INReportSummary.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kFirstScreen = 40;

struct Year
{
    QDateTime from; // the first instant of the year
    QDateTime to; // the first instant of the next
};

Year lastFullYear()
{
    const int year = LargeDatabase::lastDay().year() - 1;
    return { QDateTime(QDate(year, 1, 1), QTime(0, 0)), QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)) };
}

struct Report
{
    const char *entity;
    const char *dateKey;
};

const Report kReports[] = { { "Entry", "entryDate" }, { "Payment", "paymentDate" } };

// The pane's work for one report: sums, length, first screen.
qsizetype runReport(ManagedObjectContext &context, const Report &report, const Year &year, qsizetype *groups)
{
    const PredicatePtr filter = Predicate::parse(QStringLiteral("%K >= %@ AND %K < %@"),
                                                 { QString::fromLatin1(report.dateKey), year.from,
                                                   QString::fromLatin1(report.dateKey), year.to });
    const INReportSummary summary = INReportSummary::compute(context, QString::fromLatin1(report.entity), filter);
    if (!summary.error.isNull())
        qFatal("%s", qPrintable(summary.error.toString()));
    *groups += summary.groups.size();
    FetchRequest request(QString::fromLatin1(report.entity), filter,
                         { SortDescriptor(QString::fromLatin1(report.dateKey), true) });
    const qsizetype rows = context.countForFetchRequest(request);
    request.fetchLimit = kFirstScreen;
    for (ManagedObject *object : context.executeFetchRequest(request))
        benchmark::DoNotOptimize(object->valueForKey(QString::fromLatin1(report.dateKey)));
    return rows;
}

void BM_Reports_Year(benchmark::State &state)
{
    ensureBenchApplication();
    BenchStore store(LargeDatabase::forBenchmarks().storePath());
    const Year year = lastFullYear();
    qsizetype rows = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.context->reset();
        state.ResumeTiming();
        rows = 0;
        groups = 0;
        for (const Report &report : kReports)
            rows += runReport(*store.context, report, year, &groups);
    }
    state.counters["rows"] = double(rows);
    state.counters["groups"] = double(groups);
}

void BM_Sqlite_Year(benchmark::State &state)
{
    sqlite3 *db = BareList::openWithPrices(LargeDatabase::forBenchmarks().storePath());
    const Year year = lastFullYear();
    const char *const queries[] = {
        "SELECT c.code, count(*), total(ambrel_price(e.keptNet)), total(ambrel_price(e.keptGross)) FROM Entry e "
        "JOIN Currency c ON c._pk = e.currency WHERE e.entryDate >= ?1 AND e.entryDate < ?2 GROUP BY c.code",
        "SELECT count(*) FROM Entry e WHERE e.entryDate >= ?1 AND e.entryDate < ?2",
        "SELECT e.* FROM Entry e WHERE e.entryDate >= ?1 AND e.entryDate < ?2 ORDER BY e.entryDate LIMIT 40",
        "SELECT c.code, count(*), total(ambrel_price(p.amount)) FROM Payment p LEFT JOIN Entry e ON e._pk = p.entry "
        "JOIN Currency c ON c._pk = coalesce(p.currency, e.currency) WHERE p.paymentDate >= ?1 AND p.paymentDate < ?2 "
        "GROUP BY c.code",
        "SELECT count(*) FROM Payment p WHERE p.paymentDate >= ?1 AND p.paymentDate < ?2",
        "SELECT p.* FROM Payment p WHERE p.paymentDate >= ?1 AND p.paymentDate < ?2 ORDER BY p.paymentDate LIMIT 40",
    };
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const char *sql : queries) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
                qFatal("%s: %s", sql, sqlite3_errmsg(db));
            sqlite3_bind_int64(statement, 1, year.from.toMSecsSinceEpoch());
            sqlite3_bind_int64(statement, 2, year.to.toMSecsSinceEpoch());
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < sqlite3_column_count(statement); ++column)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
                if (sqlite3_column_count(statement) == 1)
                    rows += sqlite3_column_int64(statement, 0);
            }
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_Reports_Year)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_Year)->Unit(benchmark::kMillisecond)->UseRealTime();
