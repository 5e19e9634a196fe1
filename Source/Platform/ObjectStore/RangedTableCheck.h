// What a full integrity check compares for one table (its rows readable, every column that may not be NULL
// set, each row's entry in each index, no second entry of a unique key, each entry's row), read in short
// ranges, each a statement (so a read transaction) of its own: a range that a writer cuts is read again,
// never the table from its start. StoreIntegrityCheck reads so a table whose whole check writers cut.
// Used on one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3_stmt;

class RangedTableCheck
{
public:
    // A read runs `sql` once, bound by `bind` (may be empty), each row to `row`; *code is SQLITE_OK or the
    // error that ended it. GaveWay: a writer cut it, so what it read is not all.
    enum class Outcome { Read, GaveWay, Failed };
    using Bind = std::function<void(sqlite3_stmt *)>;
    using Row = std::function<void(sqlite3_stmt *)>;
    using Reader = std::function<Outcome(const QByteArray &sql, const Bind &bind, const Row &row, int *code)>;

    // Reads `table` through `read`: the first fault found, or empty when the table is sound or a read
    // failed (*code then SQLite's error, else SQLITE_OK). A range cut is read again, half as long; one read
    // whole, the next is twice as long (from `firstRows`, at most `mostRows`).
    static QString findingOf(const QString &table, const Reader &read, int *code, int firstRows = 64,
                             int mostRows = 4096);

private:
    // Rows (of the table, or entries of an index) read in the order of `order` (expressions that are never
    // all equal for two rows) by `select`, which names the sort expressions first, then a row's fault or
    // NULL, and ends in a WHERE clause. A range starts after the last row read: the rows equal to it in
    // all of `order` but the last and after it in that one, then those equal in all but the last two and
    // after it in the one before, and so on; NULL, which sorts first, is before any value.
    struct Walk
    {
        QString select;
        std::vector<QString> order;
    };

    // The table's walks, built from its schema; nothing when it could not be read (*code).
    static std::optional<RangedTableCheck> plan(const QString &table, const Reader &read, int *code);
    RangedTableCheck() = default;
    // The first fault the walk finds (`bound` binds what its select names beside the range).
    QString findingOfWalk(const Walk &walk, const Reader &read, int *code, int firstRows, int mostRows,
                          const Bind &bound) const;

    QString m_table;            // quoted
    QString m_tableAccess;      // NOT INDEXED, or INDEXED BY the primary key of a table without rowid
    std::vector<QString> m_key; // the rowid, or the primary key's columns of a table without one; quoted
    Walk m_rows;                // up to the table's last key (bound as :last0, ...), so that rows written
                                // meanwhile do not keep it reading
    std::vector<Walk> m_indexes;
    // An index of expressions or descending columns: its entries counted beside the rows that belong in it.
    std::vector<std::pair<QString, QByteArray>> m_counts;
};
