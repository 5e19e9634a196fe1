// A test's own SQLite connection to a store file, opened as another process of ours would open it. It waits
// for locks as the application's connections do: the quick check of a store closed cleanly reads the file on
// a thread of its own once the window shows it, and a connection that does not wait fails at once against
// it. It knows the store's own functions and collations: some of its indexes order texts by them, and
// SQLite refuses to write those tables, change the schema or check the file without them.
#pragma once

#include "Platform/ObjectStore/SqlFunctions.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

// As sqlite3_open_v2: the result code, and *db set (to be closed) even when the open fails.
inline int openOutsideConnection(const QString &path, sqlite3 **db,
                                 int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
{
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), db, flags, nullptr);
    if (*db) {
        sqlite3_busy_timeout(*db, 10000);
        SqlFunctions::registerAll(*db);
    }
    return result;
}

// The last column of each row `sql` gives on the store file at `path` (a query plan's detail), read past
// the object store.
inline QStringList rowsOfFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows << QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, sqlite3_column_count(statement) - 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}
