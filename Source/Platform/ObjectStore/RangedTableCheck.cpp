#include "Platform/ObjectStore/RangedTableCheck.h"

#include "Platform/ObjectStore/SqlNames.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// Quotes text as an SQL string literal by doubling each single quote: it's becomes 'it''s'.
QString sqlText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The condition of a partial index: what follows WHERE after the index's column list in its CREATE text.
QString partialCondition(const QString &createSql)
{
    // Skips anything quoted (quote characters or brackets), so parentheses inside names or
    // literals don't count. The first closing parenthesis that brings the depth back to zero ends
    // the column list. Example: "CREATE INDEX i ON t(a, lower(b)) WHERE a > 0" gives "a > 0". With
    // no WHERE after the list, or no list at all, the result is empty.
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < createSql.size(); ++i) {
        const QChar c = createSql.at(i);
        if (!quote.isNull()) {
            // A doubled quote inside a literal closes the quote and opens it again, which leaves
            // the scan where it was.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            const QString rest = createSql.mid(i + 1).trimmed();
            if (!rest.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive))
                return {};
            return rest.mid(5).trimmed();
        }
    }
    return {};
}

// The separator goes only between parts: {"a", "b"} with " AND " gives "a AND b".
QString joined(const std::vector<QString> &parts, const QString &separator)
{
    QString text;
    for (const QString &part : parts)
        text += (text.isEmpty() ? QString() : separator) + part;
    return text;
}

// Owns a copy made by sqlite3_value_dup, because a value read from a column lasts only until its
// statement steps or is reset.
struct ValueFree
{
    void operator()(sqlite3_value *value) const { sqlite3_value_free(value); }
};
using Value = std::unique_ptr<sqlite3_value, ValueFree>;

// Reads again whatever a writer cut: `again` forgets what the cut read collected.
int readWhole(const RangedTableCheck::Reader &read, const QByteArray &sql, const RangedTableCheck::Bind &bind,
              const RangedTableCheck::Row &row, const std::function<void()> &again)
{
    // Runs the same statement again for as long as the reader reports that it gave way. Any other
    // outcome ends the loop, and its code is returned.
    for (;;) {
        int code = SQLITE_OK;
        if (read(sql, bind, row, &code) != RangedTableCheck::Outcome::GaveWay)
            return code;
        again();
    }
}

// The rows of a statement of the schema with `name` bound, each as its columns' text.
int readSchema(const RangedTableCheck::Reader &read, const char *sql, const QString &name,
               std::vector<QStringList> *rows)
{
    // The name is bound as ?1 with SQLITE_TRANSIENT, so SQLite keeps its own copy of the text.
    const QByteArray bound = name.toUtf8();
    return readWhole(
        read, sql,
        [&bound](sqlite3_stmt *statement) {
            sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
        },
        [rows](sqlite3_stmt *statement) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
            rows->push_back(columns);
        },
        [rows] { rows->clear(); });
}

// Binds a parameter the statement may not name (none then).
void bindNamed(sqlite3_stmt *statement, const QByteArray &name, const sqlite3_value *value)
{
    // sqlite3_bind_parameter_index answers 0 for a name the statement lacks. This happens, for
    // example, when the value at a range's level is NULL and its SQL names no :after parameter for
    // it.
    if (const int index = sqlite3_bind_parameter_index(statement, name.constData()))
        sqlite3_bind_value(statement, index, value);
}

} // namespace

std::optional<RangedTableCheck> RangedTableCheck::plan(const QString &table, const Reader &read, int *code)
{
    RangedTableCheck check;
    check.m_table = quotedSqlName(table);
    std::vector<QStringList> rows;
    if ((*code = readSchema(read, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1", table, &rows))
        != SQLITE_OK)
        return std::nullopt;
    const bool withoutRowid = !rows.empty() && rows.front().value(0) == QLatin1String("1");

    std::vector<QStringList> columns;
    // Ordering by pk puts the non-key columns (pk 0) first and the primary key columns after them
    // in key order (pk 1, 2, ...).
    if ((*code = readSchema(read, "SELECT name, \"notnull\", pk FROM pragma_table_info(?1) ORDER BY pk", table,
                            &columns))
        != SQLITE_OK)
        return std::nullopt;
    // The key names a row in faults and orders the rows walk: rowid, or the primary key columns of
    // a WITHOUT ROWID table.
    if (!withoutRowid)
        check.m_key.push_back(QStringLiteral("rowid"));
    QStringList rowFaults; // WHEN ... THEN ... of the rows' CASE
    for (const QStringList &column : columns) {
        // Key columns of a WITHOUT ROWID table get no null check; every other NOT NULL column adds
        // a WHEN that names its table and column.
        if (withoutRowid && column.value(2).toInt() > 0)
            check.m_key.push_back(quotedSqlName(column.value(0)));
        else if (column.value(1) == QLatin1String("1"))
            // Not "IS NULL", which SQLite answers from the schema without reading the value.
            rowFaults << QStringLiteral("WHEN typeof(r.%1) = 'null' THEN %2")
                             .arg(quotedSqlName(column.value(0)),
                                  sqlText(QStringLiteral("NULL value in %1.%2").arg(table, column.value(0))));
    }
    std::vector<QString> rowKey;    // r.k
    std::vector<QString> keyInRow;  // x.k = r.k
    std::vector<QString> lastKey;   // :last0, ...
    // Three forms of each key column, for example "r.rowid", "x.rowid = r.rowid" and ":last0".
    for (qsizetype i = 0; i < qsizetype(check.m_key.size()); ++i) {
        const QString &key = check.m_key[size_t(i)];
        rowKey.push_back(QStringLiteral("r.%1").arg(key));
        keyInRow.push_back(QStringLiteral("x.%1 = r.%1").arg(key));
        lastKey.push_back(QStringLiteral(":last%1").arg(i));
    }

    std::vector<QStringList> indexes;
    if ((*code = readSchema(read, "SELECT name, \"unique\", origin FROM pragma_index_list(?1)", table, &indexes))
        != SQLITE_OK)
        return std::nullopt;
    // The table's own b-tree: SQLite would look a row up by any index that has the columns asked, and the
    // primary key of a table without rowid is its table.
    check.m_tableAccess = QStringLiteral("NOT INDEXED");
    // Origin "pk" marks the primary key index of a WITHOUT ROWID table, which is named with
    // INDEXED BY to reach the table's own b-tree.
    for (const QStringList &index : indexes) {
        if (withoutRowid && index.value(2) == QLatin1String("pk"))
            check.m_tableAccess = QStringLiteral("INDEXED BY %1").arg(quotedSqlName(index.value(0)));
    }
    for (const QStringList &index : indexes) {
        const QString &name = index.value(0);
        // That index is the table itself, so there are no separate entries to check against the
        // rows.
        if (withoutRowid && index.value(2) == QLatin1String("pk"))
            continue;
        std::vector<QStringList> schema;
        if ((*code = readSchema(read, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1", name, &schema))
            != SQLITE_OK)
            return std::nullopt;
        // An index with no CREATE text (one SQLite made for a constraint) reads as empty text and
        // so has no condition.
        const QString condition = schema.empty() ? QString() : partialCondition(schema.front().value(0));
        // Bare names in the condition name the columns of the one table of the statement they are in.
        const QString belongs = condition.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(condition);
        const QString quotedIndex = quotedSqlName(name);

        // The index's columns, then the table's key (the columns of its order after them).
        std::vector<QStringList> indexColumns;
        if ((*code = readSchema(read, "SELECT cid, name, coll, \"desc\", key FROM pragma_index_xinfo(?1) ORDER BY seqno",
                                name, &indexColumns))
            != SQLITE_OK)
            return std::nullopt;
        bool walkable = true;
        std::vector<QString> entryIs;   // the row's entry holds its very values: sought by the index's
                                        // collation, then compared exactly
        std::vector<QString> sameKey;   // a unique index holds one entry of a key without NULL
        std::vector<QString> valuesSet;
        std::vector<QString> rowHolds;  // the entry's row holds its values
        Walk walk;
        for (const QStringList &column : indexColumns) {
            const int cid = column.value(0).toInt();
            // An expression column or a descending column makes the index unwalkable, and the loop
            // stops at the first such column.
            walkable = walkable && cid != -2 && column.value(3) != QLatin1String("1");
            if (!walkable)
                break;
            const QString quoted = cid == -1 ? QStringLiteral("rowid") : quotedSqlName(column.value(1));
            const QString collated = QStringLiteral("x.%1 COLLATE %2").arg(quoted, quotedSqlName(column.value(2)));
            walk.order.push_back(collated);
            // Appended key columns only extend the order; lookups match them through keyInRow.
            if (column.value(4) != QLatin1String("1"))
                continue;
            // The collated IS lets SQLite seek the entry through the index. The plain IS then
            // rejects an entry that is only equal under the collation, such as 'A' for 'a' under
            // NOCASE.
            entryIs.push_back(QStringLiteral("%1 IS r.%2").arg(collated, quoted));
            entryIs.push_back(QStringLiteral("x.%1 IS r.%1").arg(quoted));
            // = never matches NULL, so entries holding a NULL are never counted as duplicates.
            sameKey.push_back(QStringLiteral("%1 = r.%2").arg(collated, quoted));
            valuesSet.push_back(QStringLiteral("r.%1 IS NOT NULL").arg(quoted));
            rowHolds.push_back(QStringLiteral("r.%1 IS x.%1").arg(quoted));
        }
        // For such an index only totals are compared: rows meeting the condition, read through the
        // table, against entries read through the index. findingOf reports any difference as a
        // fault.
        if (!walkable) {
            const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(condition);
            check.m_counts.emplace_back(
                name, QStringLiteral("SELECT (SELECT count(*) FROM %1 %4%3), (SELECT count(*) FROM %1 INDEXED BY %2%3)")
                          .arg(check.m_table, quotedIndex, where, check.m_tableAccess)
                          .toUtf8());
            continue;
        }
        // The lookup matches the row's own entry, with the same values and the same key.
        std::vector<QString> lookup = entryIs;
        lookup.insert(lookup.end(), keyInRow.begin(), keyInRow.end());
        // belongs appears twice. At the row level it means only rows meeting the partial condition
        // need an entry; inside the subquery its bare names resolve to x.
        rowFaults << QStringLiteral("WHEN %1NOT EXISTS (SELECT 1 FROM %2 AS x INDEXED BY %3 WHERE %1%4) THEN "
                                    "'row ' || %5 || %6")
                         .arg(belongs, check.m_table, quotedIndex, joined(lookup, QStringLiteral(" AND ")),
                              joined(rowKey, QStringLiteral(" || ',' || ")),
                              sqlText(QStringLiteral(" missing from index %1").arg(name)));
        // For a unique index, a row whose values are all set fails when another entry, equal under
        // the collations, has a different key.
        if (index.value(1) == QLatin1String("1"))
            rowFaults << QStringLiteral("WHEN %1%2 AND EXISTS (SELECT 1 FROM %3 AS x INDEXED BY %4 WHERE %1%5 AND NOT "
                                        "(%6)) THEN %7")
                             .arg(belongs, joined(valuesSet, QStringLiteral(" AND ")), check.m_table, quotedIndex,
                                  joined(sameKey, QStringLiteral(" AND ")), joined(keyInRow, QStringLiteral(" AND ")),
                                  sqlText(QStringLiteral("non-unique entry in index %1").arg(name)));

        std::vector<QString> entryKey; // x.k
        for (const QString &key : check.m_key)
            entryKey.push_back(QStringLiteral("x.%1").arg(key));
        rowHolds.insert(rowHolds.end(), keyInRow.begin(), keyInRow.end());
        // Selects each entry's order values, then a fault text when no row read through the
        // table's own b-tree holds the entry's values and key. The statement ends after belongs so
        // that findingOfWalk can append its range.
        walk.select = QStringLiteral("SELECT %1, CASE WHEN NOT EXISTS (SELECT 1 FROM %2 AS r %8 WHERE %3%4) "
                                     "THEN 'entry of row ' || %5 || %6 END FROM %2 AS x INDEXED BY %7 WHERE %3")
                          .arg(joined(walk.order, QStringLiteral(", ")), check.m_table, belongs,
                               joined(rowHolds, QStringLiteral(" AND ")), joined(entryKey, QStringLiteral(" || ',' || ")),
                               sqlText(QStringLiteral(" in index %1 matches no row").arg(name)), quotedIndex,
                               check.m_tableAccess);
        check.m_indexes.push_back(std::move(walk));
    }

    check.m_rows.order = rowKey;
    // The statement ends in "AND " so that findingOfWalk can append its range. The row value
    // comparison with :last keeps the walk at or below the greatest key found when findingOf
    // started. The second column is the first WHEN that matches, or NULL when the row has no
    // fault.
    check.m_rows.select = QStringLiteral("SELECT %1, %2, r.* FROM %3 AS r %5 WHERE (%1) <= (%4) AND ")
                              .arg(joined(rowKey, QStringLiteral(", ")),
                                   rowFaults.isEmpty() ? QStringLiteral("NULL")
                                                       : QStringLiteral("CASE %1 END").arg(rowFaults.join(QLatin1Char(' '))),
                                   check.m_table, joined(lastKey, QStringLiteral(", ")), check.m_tableAccess);
    return check;
}

QString RangedTableCheck::findingOfWalk(const Walk &walk, const Reader &read, int *code, int firstRows, int mostRows,
                                        const Bind &bound) const
{
    // Columns 0 to columns-1 of each result are the order values; column `columns` is the fault
    // text.
    const int columns = int(walk.order.size());
    std::vector<Value> after; // the last row read; none before the first range
    int level = columns - 1;  // the last of `order` in which a range moves on from it
    // Pages by keyset without row value comparisons, since each column may have its own collation.
    // After a full range, the next range takes rows that equal the last row in the first `level`
    // columns and follow it in column `level`. Example: with order (a, b) and last row (1, 5), the
    // next range is "a IS 1 AND b > 5". If that range comes back short, level drops to 0 and the
    // next range is "a > 1". A short range at level 0 ends the walk.
    for (int limit = firstRows;;) {
        QString where = QStringLiteral("1");
        if (!after.empty()) {
            for (int i = 0; i < level; ++i)
                where += QStringLiteral(" AND %1 IS :after%2").arg(walk.order[size_t(i)], QString::number(i));
            where += sqlite3_value_type(after[size_t(level)].get()) == SQLITE_NULL
                // Every value sorts after minus infinity, so that SQLite seeks there; "IS NOT NULL" it
                // would scan from the index's start.
                ? QStringLiteral(" AND %1 >= -1e999").arg(walk.order[size_t(level)])
                : QStringLiteral(" AND %1 > :after%2").arg(walk.order[size_t(level)], QString::number(level));
        }
        const QByteArray sql = (walk.select + where
                                + QStringLiteral(" ORDER BY %1 LIMIT :limit").arg(joined(walk.order, QStringLiteral(", "))))
                                   .toUtf8();
        std::vector<Value> end;
        int rows = 0;
        QString fault;
        // Only :after0 through :after<level> are bound, and only once a range has been read.
        const auto bind = [&](sqlite3_stmt *statement) {
            for (int i = 0; i <= level && !after.empty(); ++i)
                bindNamed(statement, ":after" + QByteArray::number(i), after[size_t(i)].get());
            sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":limit"), limit);
            // Extra parameters of the walk, such as the :last bounds of the rows walk.
            if (bound)
                bound(statement);
        };
        const auto row = [&](sqlite3_stmt *statement) {
            ++rows;
            end.clear();
            // The last row's values are kept as copies, ready to start the next range if this one
            // turns out full.
            for (int i = 0; i < columns; ++i)
                end.emplace_back(sqlite3_value_dup(sqlite3_column_value(statement, i)));
            // Only the first fault of a range is kept; it is returned once the whole range has
            // been read.
            if (fault.isEmpty() && sqlite3_column_type(statement, columns) != SQLITE_NULL)
                fault = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, columns)));
        };
        const Outcome outcome = read(sql, bind, row, code);
        // On failure the result is empty and `code` holds SQLite's answer.
        if (outcome == Outcome::Failed)
            return {};
        if (outcome == Outcome::GaveWay) {
            // A read cut short by a writer is tried again over the same range at half the size,
            // but never below one row. rows, end and fault start afresh on each pass.
            limit = std::max(1, limit / 2);
            continue;
        }
        if (!fault.isEmpty())
            return fault;
        // A full range may have more rows after it. The walk moves on from its last row at the
        // deepest level and doubles the size, up to mostRows.
        if (rows == limit) {
            after = std::move(end);
            level = columns - 1;
            limit = std::min(mostRows, limit * 2);
        } else if (after.empty() || --level < 0) {
            return {};
        }
    }
}

QString RangedTableCheck::findingOf(const QString &table, const Reader &read, int *code, int firstRows, int mostRows)
{
    // A failed schema read leaves its code in `code` and gives no finding.
    const std::optional<RangedTableCheck> check = plan(table, read, code);
    if (!check)
        return {};
    // The greatest key now in the table bounds the rows walk, so rows added after this read are
    // not walked; an empty table gives no finding.
    std::vector<Value> last;
    std::vector<QString> descending;
    for (const QString &key : check->m_rows.order)
        descending.push_back(key + QStringLiteral(" DESC"));
    *code = readWhole(
        read,
        QStringLiteral("SELECT %1 FROM %2 AS r %4 ORDER BY %3 LIMIT 1")
            .arg(joined(check->m_rows.order, QStringLiteral(", ")), check->m_table, joined(descending, QStringLiteral(", ")),
                 check->m_tableAccess)
            .toUtf8(),
        {},
        [&](sqlite3_stmt *statement) {
            last.clear();
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                last.emplace_back(sqlite3_value_dup(sqlite3_column_value(statement, i)));
        },
        [] { });
    if (*code != SQLITE_OK || last.empty())
        return {};
    // The names :last0, :last1, ... match the ones plan wrote into the rows walk.
    const auto boundByLast = [&last](sqlite3_stmt *statement) {
        for (size_t i = 0; i < last.size(); ++i)
            bindNamed(statement, ":last" + QByteArray::number(qulonglong(i)), last[i].get());
    };
    // Checks the rows first, then each walkable index, then each count comparison. Each step runs
    // only while there is no finding and the code is SQLITE_OK.
    QString finding = check->findingOfWalk(check->m_rows, read, code, firstRows, mostRows, boundByLast);
    for (const Walk &walk : check->m_indexes) {
        if (!finding.isEmpty() || *code != SQLITE_OK)
            return finding;
        finding = check->findingOfWalk(walk, read, code, firstRows, mostRows, {});
    }
    for (const auto &[index, sql] : check->m_counts) {
        if (!finding.isEmpty() || *code != SQLITE_OK)
            return finding;
        qint64 rows = 0;
        qint64 entries = 0;
        *code = readWhole(
            read, sql, {},
            [&](sqlite3_stmt *statement) {
                rows = sqlite3_column_int64(statement, 0);
                entries = sqlite3_column_int64(statement, 1);
            },
            [] { });
        // For example, 10 rows meeting the condition but 9 entries in the index gives "wrong # of
        // entries in index <name>".
        if (*code == SQLITE_OK && rows != entries)
            finding = QStringLiteral("wrong # of entries in index %1").arg(index);
    }
    return finding;
}
