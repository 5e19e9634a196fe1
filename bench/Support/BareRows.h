// Bare sqlite3 reading the store's rows as the store itself reads them, the pair of the benchmarks that
// read every document: each column of a row into a value, decimals read from their stored text.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace BareRows {

// A read-only connection to the store file at `path`; fatal when it cannot be opened.
sqlite3 *openReadOnly(const QString &path);

QString textColumn(sqlite3_stmt *statement, int column);
// The column's decimal; NaN for null.
Decimal decimalColumn(sqlite3_stmt *statement, int column);
// Appends every column of the statement's current row to `row` as a value.
void readRow(sqlite3_stmt *statement, std::vector<QVariant> &row);

// Every document's row read whole, each column into a value, and the gross each row keeps added up.
Decimal readEveryKeptGross(sqlite3 *db);

} // namespace BareRows
