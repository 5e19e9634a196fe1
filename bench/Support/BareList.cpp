#include "BareList.h"

#include "Platform/ObjectStore/SqlFunctions.h"

#include <QFile>

#include <sqlite3.h>

#include <limits>
#include <vector>

namespace BareList {

namespace {

// Returns its one argument as a double, so SQLite's own text-to-real conversion turns stored text
// such as '12.50' into 12.5; registering it with exactly one argument lets the body read
// arguments[0] without checking the count.
void priceFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    sqlite3_result_double(context, sqlite3_value_double(arguments[0]));
}

} // namespace

sqlite3 *openWithPrices(const QString &storePath)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    // SQLITE_DETERMINISTIC tells the planner that equal arguments always give equal results.
    sqlite3_create_function_v2(db, "ambrel_price", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, priceFunction,
                               nullptr, nullptr, nullptr);
    return db;
}

void bindParameters(sqlite3_stmt *statement, const QVariantList &parameters)
{
    for (int index = 0; index < parameters.size(); ++index) {
        const QVariant &value = parameters[index];
        // Int and LongLong both take the 64-bit bind; any other type is bound as its byte-array
        // text, so QVariant(2.5) binds the text "2.5".
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(statement, index + 1, value.toLongLong());
        } else {
            const QByteArray text = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` is
            // destroyed at the end of this iteration.
            sqlite3_bind_text(statement, index + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

namespace {

sqlite3_stmt *preparedOrFatal(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    // A length of -1 reads `sql` up to its terminator, and only the first statement in it is
    // prepared.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    return statement;
}

// Every key `keys` gives into `all`, then the first `rowsRead` of their rows through `byKey`.
void listKeysAndRows(sqlite3 *db, const QByteArray &keys, const QVariantList &parameters, const QByteArray &byKey,
                     std::vector<qint64> &all, std::size_t rowsRead = kFirstScreen)
{
    // Cleared so that a vector reused across benchmark iterations holds only this pass's keys,
    // which the callers report as the rows counter.
    all.clear();
    sqlite3_stmt *statement = preparedOrFatal(db, keys);
    bindParameters(statement, parameters);
    // Only column 0 is read, so `keys` must select the key first; keys keep the statement's order.
    while (sqlite3_step(statement) == SQLITE_ROW)
        all.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    statement = preparedOrFatal(db, byKey);
    // Stops at the smaller bound: a 1000-key list with rowsRead 40 reads 40 rows, and a 12-key
    // list reads 12.
    for (std::size_t row = 0; row < all.size() && row < rowsRead; ++row) {
        sqlite3_bind_int64(statement, 1, all[row]);
        // A key whose statement returns no row is passed over without reading anything.
        if (sqlite3_step(statement) == SQLITE_ROW) {
            // sqlite3_column_text forces each column's conversion to text, and DoNotOptimize keeps
            // that work from being dropped.
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        // The reset lets the statement be stepped again; ?1 keeps its old binding until the next
        // pass overwrites it.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
}

} // namespace

void listKeysAndFirstScreen(sqlite3 *db, const QByteArray &keys, const QVariantList &parameters,
                            const QByteArray &byKey, std::vector<qint64> &all)
{
    listKeysAndRows(db, keys, parameters, byKey, all);
}

namespace {

sqlite3 *openBareConnection(const QString &storePath, bool storeCollations)
{
    sqlite3 *db = nullptr;
    // With storeCollations, SqlFunctions::registerAll must succeed as well, and either failure is
    // fatal.
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || (storeCollations && !SqlFunctions::registerAll(db)))
        qFatal("%s", sqlite3_errmsg(db));
    return db;
}

} // namespace

void time(benchmark::State &state, const QString &storePath, const QByteArray &keys, const QVariantList &parameters,
          const QByteArray &byKey, bool storeCollations)
{
    // The connection is opened once, outside the loop, so only the reads are timed.
    sqlite3 *db = openBareConnection(storePath, storeCollations);
    std::vector<qint64> all;
    for (auto _ : state)
        listKeysAndRows(db, keys, parameters, byKey, all);
    sqlite3_close(db);
    // `all` holds the last iteration's keys, so the counter is the list's length.
    state.counters["rows"] = double(all.size());
}

void timeEveryRow(benchmark::State &state, const QString &storePath, const QByteArray &keys,
                  const QVariantList &parameters, const QByteArray &byKey)
{
    sqlite3 *db = openBareConnection(storePath, false);
    std::vector<qint64> all;
    for (auto _ : state)
        listKeysAndRows(db, keys, parameters, byKey, all, std::numeric_limits<std::size_t>::max());
    sqlite3_close(db);
    state.counters["rows"] = double(all.size());
}

void openAndList(const QString &storePath, const QByteArray &pragmas, const QByteArray &keys,
                 const QVariantList &parameters, const QByteArray &byKey, std::vector<qint64> &all)
{
    sqlite3 *db = openBareConnection(storePath, true);
    if (sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    listKeysAndRows(db, keys, parameters, byKey, all);
    sqlite3_close(db);
}

void timeOpening(benchmark::State &state, const QString &storePath, const QByteArray &pragmas, const QByteArray &keys,
                 const QByteArray &byKey)
{
    std::vector<qint64> all;
    for (auto _ : state)
        openAndList(storePath, pragmas, keys, {}, byKey, all);
    state.counters["rows"] = double(all.size());
}

} // namespace BareList
