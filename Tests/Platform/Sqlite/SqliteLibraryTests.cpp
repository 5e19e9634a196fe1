#include "Platform/Sqlite/SqliteLibrary.h"

#include "Platform/Core/Assert.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A connection of its own that allocates 100 KB, closed at the end of the scope.
struct AllocatingConnection
{
    sqlite3 *db = nullptr;
    AllocatingConnection()
    {
        EXPECT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(100000))", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    ~AllocatingConnection() { sqlite3_close(db); }
};

} // namespace

// The test binaries' main sets SQLite up as the application's does: its memory is not counted, so no
// allocation of any connection takes SQLite's one process-wide mutex.
TEST(SqliteLibrary, SetUpByTheMainFunction_LeavesSQLiteMemoryUncounted)
{
    AllocatingConnection connection;
    EXPECT_EQ(sqlite3_memory_used(), 0);
    EXPECT_EQ(sqlite3_memory_highwater(false), 0);
}

// Each connection is used by one thread at a time: none takes a mutex of its own on every call, also when
// it is opened with SQLite's default flags (as a copy's or a benchmark's bare connection is).
TEST(SqliteLibrary, SetUpByTheMainFunction_OpensConnectionsWithoutAMutexOfTheirOwn)
{
    AllocatingConnection connection;
    EXPECT_EQ(sqlite3_db_mutex(connection.db), nullptr);
}

// SQLite would keep its defaults silently: a main function that uses it before setting it up fails.
TEST(SqliteLibrary, SetUpAfterSQLiteWasUsed_FailsLoudly)
{
    AllocatingConnection connection;
    EXPECT_THROW(SqliteLibrary::setUp(), AssertionFailure);
}
