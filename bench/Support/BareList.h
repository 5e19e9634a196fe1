// Bare sqlite3 reading a list as a window shows it, the pair of the benchmarks that time one of the
// application's lists: every key of the list in order (a list that shows its length needs them all), then
// the first screen's rows by key, every column as text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace BareList {

// The rows a window shows at once.
constexpr int kFirstScreen = 40;

// A read-only connection to the store at `storePath` with ambrel_price(text), the stored decimal text read
// as a double (exact enough for bare sqlite3's sums and balances); fatal when it cannot be opened.
sqlite3 *openWithPrices(const QString &storePath);

// Binds ?1, ?2 ... of `statement` to `parameters` in order: integers as integers, anything else as text.
void bindParameters(sqlite3_stmt *statement, const QVariantList &parameters);

// Every key `keys` gives (its parameters bound from `parameters`) into `all`, then the first screen's rows
// read through `byKey` (?1 the key).
void listKeysAndFirstScreen(sqlite3 *db, const QByteArray &keys, const QVariantList &parameters, const QByteArray &byKey,
                            std::vector<qint64> &all);

// On its own read-only connection to the store at `storePath`, each iteration: every key `keys` gives (its
// parameters bound from `parameters`), then the first screen's rows read through `byKey` (?1 the key).
// With `storeCollations`, the connection knows the store's own collations (SqlFunctions), so `keys` may
// order by them as the store's queries and indexes do. Counter "rows": the keys listed.
void time(benchmark::State &state, const QString &storePath, const QByteArray &keys, const QVariantList &parameters,
          const QByteArray &byKey, bool storeCollations = false);

// As time(), but every row is read through `byKey` in the keys' order, as a list scrolled from its first row
// to its last reads them.
void timeEveryRow(benchmark::State &state, const QString &storePath, const QByteArray &keys,
                  const QVariantList &parameters, const QByteArray &byKey);

// One opening of the list, as a window opening on it reads it: a read-only connection of its own to the store
// at `storePath` (with the store's collations), `pragmas` run on it, every key `keys` gives (its parameters
// bound from `parameters`) into `all`, then the first screen's rows through `byKey`; the connection closed.
void openAndList(const QString &storePath, const QByteArray &pragmas, const QByteArray &keys,
                 const QVariantList &parameters, const QByteArray &byKey, std::vector<qint64> &all);

// As time(), but each iteration opens its connection first, as a window opening on the list does (the
// pair of a benchmark that times the opening): `pragmas` run on it before the list is read.
void timeOpening(benchmark::State &state, const QString &storePath, const QByteArray &pragmas, const QByteArray &keys,
                 const QByteArray &byKey);

} // namespace BareList
