#include "Platform/ObjectStore/RangedTableCheck.h"

#include "OutsideConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// Tables laid out as the object store lays them out: a to-one column's partial index, a compound index
// comparing texts without case (as a sort descriptor asks), a unique column, rows with a cover long enough
// to need overflow pages, and a join table without rowid indexed by its second key.
constexpr const char *kSchema = R"(
CREATE TABLE Item (_pk INTEGER PRIMARY KEY, name TEXT, code TEXT, owner INTEGER, note TEXT, cover BLOB);
CREATE INDEX Item_owner ON Item (owner) WHERE owner IS NOT NULL;
CREATE INDEX Item_name_NOCASE_note ON Item (name COLLATE NOCASE, note) WHERE (note IS NULL) IS NOT TRUE;
CREATE UNIQUE INDEX Item_code ON Item (code);
CREATE TABLE Item_tags (a_pk INTEGER NOT NULL, a_entity TEXT NOT NULL, b_pk INTEGER NOT NULL, b_entity TEXT NOT NULL,
                        PRIMARY KEY (a_pk, b_pk)) WITHOUT ROWID;
CREATE INDEX Item_tags_b ON Item_tags (b_pk);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Item SELECT i, CASE i % 3 WHEN 0 THEN NULL WHEN 1 THEN 'Name ' || (i % 7) ELSE 'name ' || (i % 7) END,
                        'code-' || i, CASE WHEN i % 4 = 0 THEN NULL ELSE i % 11 END,
                        CASE WHEN i % 5 = 0 THEN NULL ELSE 'note ' || (i % 2) END,
                        CASE WHEN i % 10 = 0 THEN zeroblob(6000) ELSE x'00' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Item_tags SELECT i % 37, 'Item', i, 'Tag' FROM n;
)";

class RangedTableCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("store.db"));
        exec(kSchema);
    }

    void exec(const QByteArray &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message), SQLITE_OK) << message;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // Runs `change` while `index` is left out of the schema, so that the index no longer matches its table
    // (as a flipped byte in one of its pages leaves it).
    void changeBehindIndex(const QByteArray &index, const QByteArray &change)
    {
        exec("CREATE TABLE hidden AS SELECT * FROM sqlite_schema WHERE name = '" + index + "'");
        exec("PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = '" + index + "'");
        exec(change);
        exec("PRAGMA writable_schema = ON; INSERT INTO sqlite_schema SELECT * FROM hidden; DROP TABLE hidden");
    }

    QString sqliteVerdict()
    {
        return rowsOfFile(m_path, "PRAGMA integrity_check").join(QLatin1Char('\n'));
    }

    // The tables' ranged check through reads that a writer cuts every `cutEvery`th time (0: never), half
    // way through their rows, in ranges of a few rows.
    QString rangedVerdict(int cutEvery, int *code)
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(openOutsideConnection(m_path, &db, SQLITE_OPEN_READONLY), SQLITE_OK);
        int reads = 0;
        const RangedTableCheck::Reader read = [&](const QByteArray &sql, const RangedTableCheck::Bind &bind,
                                                  const RangedTableCheck::Row &row, int *readCode) {
            const bool cut = cutEvery > 0 && ++reads % cutEvery == 0;
            sqlite3_stmt *statement = nullptr;
            int result = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr);
            if (result == SQLITE_OK && bind)
                bind(statement);
            for (int rows = 0; result == SQLITE_OK || result == SQLITE_ROW; ++rows) {
                if (cut && rows == 1)
                    break;
                if ((result = sqlite3_step(statement)) == SQLITE_ROW)
                    row(statement);
            }
            *readCode = result == SQLITE_DONE || cut ? SQLITE_OK : sqlite3_errcode(db);
            sqlite3_finalize(statement);
            if (cut)
                return RangedTableCheck::Outcome::GaveWay;
            return *readCode == SQLITE_OK ? RangedTableCheck::Outcome::Read : RangedTableCheck::Outcome::Failed;
        };
        QString finding;
        *code = SQLITE_OK;
        for (const char *table : { "Item", "Item_tags" }) {
            finding = RangedTableCheck::findingOf(QString::fromLatin1(table), read, code, 3, 16);
            if (!finding.isEmpty() || *code != SQLITE_OK)
                break;
        }
        sqlite3_close(db);
        return finding;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

// Read in ranges, and read again where a writer cut a range, the sound tables are sound: NULLs, texts that
// differ only in case under a caseless index, partial indexes, overflow pages and a join table's two keys
// raise nothing.
TEST_F(RangedTableCheckTest, SoundTables_AreSoundHoweverOftenTheirReadsAreCut)
{
    ASSERT_EQ(sqliteVerdict(), QStringLiteral("ok"));
    for (const int cutEvery : { 0, 2, 3 }) {
        int code = SQLITE_OK;
        EXPECT_EQ(rangedVerdict(cutEvery, &code), QString()) << "cut every " << cutEvery;
        EXPECT_EQ(code, SQLITE_OK) << "cut every " << cutEvery;
    }
}

// Each fault that SQLite's integrity check reports and its quick check does not (an index that no longer
// matches its table) is found in ranges, wherever in the table it is and however often the reads are cut.
TEST_F(RangedTableCheckTest, IndexThatNoLongerMatchesItsTable_IsFound)
{
    struct Case
    {
        const char *damage;
        QByteArray index;
        QByteArray change;
        const char *finding; // how it begins
    };
    const Case cases[] = {
        { "an entry for a row deleted", "Item_owner", "DELETE FROM Item WHERE _pk = 297",
          "entry of row 297 in index Item_owner matches no row" },
        { "a row without its entry", "Item_name_NOCASE_note", "INSERT INTO Item (_pk, name, code, note) VALUES (1000, 'x', 'c', 'n')",
          "row 1000 missing from index Item_name_NOCASE_note" },
        { "a row come into a partial index", "Item_owner", "UPDATE Item SET owner = 5 WHERE _pk = 4", "row 4 missing from index Item_owner" },
        { "a join row deleted", "Item_tags_b", "DELETE FROM Item_tags WHERE b_pk = 400",
          "entry of row 30,400 in index Item_tags_b matches no row" },
        { "a join row without its entry", "Item_tags_b", "UPDATE Item_tags SET b_pk = 1000 WHERE b_pk = 200",
          "row 15,1000 missing from index Item_tags_b" },
    };
    const QByteArray pristine = [this] {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const Case &test : cases) {
        {
            QFile file(m_path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(pristine);
        }
        changeBehindIndex(test.index, test.change);
        ASSERT_NE(sqliteVerdict(), QStringLiteral("ok")) << test.damage << ": the fixture shows no fault";
        for (const int cutEvery : { 0, 2 }) {
            int code = SQLITE_OK;
            const QString finding = rangedVerdict(cutEvery, &code);
            EXPECT_TRUE(finding.startsWith(QLatin1String(test.finding)))
                << test.damage << ", cut every " << cutEvery << ": " << finding.toStdString();
            EXPECT_EQ(code, SQLITE_OK);
        }
    }
}

// A unique index with two entries of one key, and a NULL where the table allows none: the faults SQLite's
// integrity check finds in a row of its own.
TEST_F(RangedTableCheckTest, SecondEntryOfAUniqueKeyAndNullInARequiredColumn_AreFound)
{
    exec("DROP INDEX Item_code; UPDATE Item SET code = 'code-1' WHERE _pk = 250; CREATE INDEX Item_code ON Item (code)");
    exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE UNIQUE INDEX Item_code ON Item (code)' "
         "WHERE name = 'Item_code'");
    ASSERT_NE(sqliteVerdict(), QStringLiteral("ok"));
    int code = SQLITE_OK;
    EXPECT_EQ(rangedVerdict(2, &code), QStringLiteral("non-unique entry in index Item_code"));

    exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX Item_code ON Item (code)' "
         "WHERE name = 'Item_code'; UPDATE Item SET code = NULL WHERE _pk = 290");
    exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'code TEXT', 'code TEXT NOT NULL') "
         "WHERE name = 'Item'");
    ASSERT_NE(sqliteVerdict(), QStringLiteral("ok"));
    EXPECT_EQ(rangedVerdict(2, &code), QStringLiteral("NULL value in Item.code"));
}

// An entry that holds the row's text in another case: a caseless index finds it, yet it shows the row
// otherwise than it is (a list read from the index alone).
TEST_F(RangedTableCheckTest, EntryWhoseTextDiffersInCaseOnly_IsFound)
{
    changeBehindIndex("Item_name_NOCASE_note", "UPDATE Item SET name = 'NAME 2' WHERE _pk = 2");
    int code = SQLITE_OK;
    EXPECT_EQ(rangedVerdict(0, &code), QStringLiteral("row 2 missing from index Item_name_NOCASE_note"));
}

// A page whose bytes were overwritten: reading its rows fails as SQLite finds the page malformed.
TEST_F(RangedTableCheckTest, DamagedPage_FailsItsRange)
{
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        constexpr qint64 kPage = 4096;
        for (qint64 at = (file.size() / kPage / 2) * kPage; at < file.size() - kPage; at += kPage) {
            file.seek(at);
            file.write(QByteArray(16, char(0x5a)));
        }
    }
    ASSERT_NE(sqliteVerdict(), QStringLiteral("ok"));
    for (const int cutEvery : { 0, 2 }) {
        int code = SQLITE_OK;
        const QString finding = rangedVerdict(cutEvery, &code);
        EXPECT_TRUE(!finding.isEmpty() || code == SQLITE_CORRUPT) << finding.toStdString() << " " << code;
    }
}
