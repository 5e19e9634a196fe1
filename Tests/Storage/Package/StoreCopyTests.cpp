/*
 * Checks StoreCopy::copyStore on SQLite stores built with writeStore in a temporary folder and
 * read back with readStore. A copy taken while another connection holds an uncommitted write must
 * hold only committed rows. An existing target must be replaced. A source that is missing or not a
 * database must fail, name the source and leave the target unchanged.
 */
#include "Storage/Package/StoreCopy.h"
#include "OutsideConnection.h"
#include "Storage/StorageTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace StorageTest;

TEST(StoreCopy, StoreWithAnOpenWriteTransaction_CopiesTheCommittedState)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    writeStore(source, { "committed" });

    // Another connection is in the middle of a write, as the document's store is while it saves.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(openOutsideConnection(source, &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, so the 'pending' row exists only inside this open
    // transaction while the copy runs.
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
    // An exact sorted listing rules out any temporary or journal file left beside the target.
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
        // missing.db must not have been created by the failed attempt.
        EXPECT_EQ(treeOf(dir.path()), (QStringList { "copy.db", "garbage.db" }));
    }
}
