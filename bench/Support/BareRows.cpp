/*
 * Reads store rows through bare sqlite3 the way the store does: each column is converted by its
 * storage type into a QVariant, and decimals are parsed from their text. readEveryKeptGross drives
 * the other helpers. It finds the keptGross column by name, reads each Entry row whole through
 * readRow, and adds that column up through decimalColumn.
 */
#include "BareRows.h"

#include <QFile>
#include <sqlite3.h>

namespace BareRows {

sqlite3 *openReadOnly(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("sqlite3 cannot open the store");
    return db;
}

QString textColumn(sqlite3_stmt *statement, int column)
{
    // The byte count from sqlite3_column_bytes gives the length, so the text is not scanned for
    // its end.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

Decimal decimalColumn(sqlite3_stmt *statement, int column)
{
    // Any non-null column is read as text first, so an integer 5 is parsed from "5".
    return sqlite3_column_type(statement, column) == SQLITE_NULL ? Decimal()
                                                                 : Decimal::fromString(textColumn(statement, column));
}

void readRow(sqlite3_stmt *statement, std::vector<QVariant> &row)
{
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            row.emplace_back(sqlite3_column_int64(statement, column));
            break;
        case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(statement, column));
            break;
        case SQLITE_TEXT:
            row.emplace_back(textColumn(statement, column));
            break;
        // Null and blob columns both become an invalid QVariant.
        default:
            row.emplace_back();
        }
    }
}

Decimal readEveryKeptGross(sqlite3 *db)
{
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Entry", -1, &select, nullptr);
    int kept = -1;
    // Column names are known once the statement is prepared, so the index is found before any row
    // is stepped.
    for (int column = 0; column < sqlite3_column_count(select); ++column) {
        if (qstrcmp(sqlite3_column_name(select, column), "keptGross") == 0)
            kept = column;
    }
    if (kept < 0)
        qFatal("the store keeps no gross");
    Decimal sum;
    std::vector<QVariant> row;
    while (sqlite3_step(select) == SQLITE_ROW) {
        row.clear();
        // Every column is converted on each step, as the store pays for a whole row, while only
        // keptGross goes into the sum.
        readRow(select, row);
        sum += decimalColumn(select, kept);
    }
    sqlite3_finalize(select);
    return sum;
}

} // namespace BareRows
