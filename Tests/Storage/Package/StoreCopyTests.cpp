#include "Storage/Package/StoreCopy.h"
#include "OutsideConnection.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/StorageTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace StorageTest;

TEST(StoreCopy, StoreWithAnOpenWriteTransaction_CopiesTheCommittedState)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    writeStore(source, { "committed" });

    // Another connection is in the middle of a write, as the document's store is while it saves.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(openOutsideConnection(source, &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO rows VALUES ('pending')", nullptr, nullptr, nullptr),
              SQLITE_OK);

    Error error;
    ASSERT_TRUE(StoreCopy::copyStore(source, dir.filePath("copy.db"), &error)) << error.toString().toStdString();
    EXPECT_EQ(readStore(dir.filePath("copy.db")), QStringList { "committed" });
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST(StoreCopy, ExistingTarget_IsReplaced)
{
    QTemporaryDir dir;
    writeStore(dir.filePath("source.db"), { "new" });
    writeStore(dir.filePath("copy.db"), { "old", "older" });
    ASSERT_TRUE(StoreCopy::copyStore(dir.filePath("source.db"), dir.filePath("copy.db")));
    EXPECT_EQ(readStore(dir.filePath("copy.db")), QStringList { "new" });
    EXPECT_EQ(treeOf(dir.path()), (QStringList { "copy.db", "source.db" }));
}

TEST(StoreCopy, SourceThatIsNoStore_FailsAndLeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("garbage.db"), incompressibleBytes(8192));
    writeStore(dir.filePath("copy.db"), { "kept" });
    for (const char *source : { "garbage.db", "missing.db" }) {
        Error error;
        EXPECT_FALSE(StoreCopy::copyStore(dir.filePath(source), dir.filePath("copy.db"), &error)) << source;
        EXPECT_TRUE(error.localizedDescription().contains(source)) << error.localizedDescription().toStdString();
        EXPECT_EQ(readStore(dir.filePath("copy.db")), QStringList { "kept" });
        EXPECT_EQ(treeOf(dir.path()), (QStringList { "copy.db", "garbage.db" }));
    }
}

// SQLite takes its settings only before its first use in a process, and by default counts its memory
// under one mutex that every allocation of every connection takes (a reader preempted while it held it
// held the window's thread): whichever of these opens the process's first connection (the copy of a
// database moved in, the read of a store's metadata), SQLite's memory is not counted afterwards.
TEST(StoreCopy, AsTheFirstUseOfSQLite_LeavesItsMemoryUncounted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // each case in a process of its own, SQLite not started
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("empty.db")); // an empty file is an empty database
    QFile empty(source);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const auto exitCountingMemory = [] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(100000))", nullptr, nullptr, nullptr);
        const bool counted = sqlite3_memory_used() > 0;
        sqlite3_close(db);
        _exit(counted ? 1 : 0);
    };
    EXPECT_EXIT(
        {
            StoreCopy::copyStore(source, dir.filePath(QStringLiteral("copy.db")));
            exitCountingMemory();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            PersistentStoreCoordinator::metadataForPersistentStore(source);
            exitCountingMemory();
        },
        testing::ExitedWithCode(0), "");
}
