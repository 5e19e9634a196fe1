/*
 * Reads and writes the kept sums' three tables in the SQLite file: kinds of figure, the figures,
 * and a one-row stamp. The stamp holds the file change counter after the last commit that carried
 * the figures. read trusts the figures only while the stamp equals the file's current counter, so
 * any commit that did not carry them leaves them untrusted. A save prepares the tables, writes
 * kinds and figures, then stamps; carryStamp moves the stamp across a commit that began where the
 * stamp was. Tables and triggers of the watch scheme count as leftovers: read distrusts the file
 * while they exist, and prepare drops them.
 */
#include "Platform/ObjectStore/KeptSumsFile.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/SqliteStore.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

namespace {

const QString kDefinitions = QStringLiteral("ambrel_kept_sum_kinds");
const QString kFigures = QStringLiteral("ambrel_kept_sums");
const QString kState = QStringLiteral("ambrel_kept_sums_stamp");
// What a build that watched the tables of rows with triggers left: the triggers make every insert keep a
// statement journal, so the next save that writes figures removes them.
const QString kWatchState = QStringLiteral("ambrel_kept_sums_state");
// Matched only as a prefix, so any table name may follow the trigger kind.
const QString kWatchTrigger = QStringLiteral("ambrel_kept_sums_(insert|update|delete)_");

bool isWatchTrigger(const QString &name)
{
    static const QRegularExpression pattern(QLatin1Char('^') + kWatchTrigger);
    return pattern.match(name).hasMatch();
}

QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
}

// The names of the kept sums' own tables and triggers in the file.
bool readNames(SqliteStore &store, QSet<QString> *names, Error *error)
{
    // The escaped underscores are otherwise single-character wildcards, so only names with this
    // literal prefix match; the pattern covers the stamp, watch state and triggers as well as the
    // two figure tables.
    return store.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger') AND "
                       "name LIKE 'ambrel\\_kept\\_sum%' ESCAPE '\\'"),
        {},
        [&](sqlite3_stmt *statement) {
            names->insert(columnText(statement, 0));
            return true;
        },
        error);
}

} // namespace

bool KeptSumsFile::read(SqliteStore &store, Contents *contents, Error *error)
{
    *contents = {};
    // The stamp, the counter and the figures must be of one state of the file: no commit between them.
    const bool ownTransaction = !store.inTransaction();
    // When the caller already has a transaction open, the read joins it and the caller decides the
    // commit.
    if (ownTransaction && !store.write(QStringLiteral("BEGIN"), {}, error))
        return false;
    // finish commits only a transaction this read began, and ignores a commit error so that the
    // read's own result stands.
    auto finish = [&](bool result) {
        if (ownTransaction)
            store.write(QStringLiteral("COMMIT"), {}, nullptr);
        return result;
    };
    QSet<QString> names;
    if (!readNames(store, &names, error))
        return finish(false);
    // Any leftover makes hasTables false, so no figures are read while it remains, but
    // holdsFigures stays true so that a save knows to clean up.
    const bool leftovers = names.contains(kWatchState) || std::any_of(names.cbegin(), names.cend(), isWatchTrigger);
    contents->holdsFigures = leftovers || names.contains(kDefinitions) || names.contains(kFigures);
    contents->hasTables
        = !leftovers && names.contains(kDefinitions) && names.contains(kFigures) && names.contains(kState);
    // Success without trusted set: the caller gets no figures to use.
    if (!contents->hasTables)
        return finish(true);
    // -1 stays when the stamp row is missing, and prepare writes -1 into a fresh table; neither
    // can equal an unsigned 32-bit counter.
    qint64 stamp = -1;
    if (!store.query(QStringLiteral("SELECT stamp FROM %1 WHERE id = 1").arg(kState), {},
                     [&](sqlite3_stmt *statement) {
                         stamp = sqlite3_column_int64(statement, 0);
                         return true;
                     }, error))
        return finish(false);
    const std::optional<quint32> counter = store.fileChangeCounter();
    // A missing counter or a commit since the last stamp, for example stamp 41 against counter 42,
    // leaves the figures unread and untrusted.
    if (!counter || stamp != qint64(*counter))
        return finish(true);
    const QString select = QStringLiteral("SELECT id, identity, entity, filter, groupKey, operatorKeyPath FROM %1 "
                                          "ORDER BY id")
                               .arg(kDefinitions);
    if (!store.query(
            select, {},
            [&](sqlite3_stmt *statement) {
                // Columns are taken in the order of the SELECT; filter is the predicate's format
                // text, empty where insertDefinition found no predicate.
                contents->definitions.push_back({ sqlite3_column_int64(statement, 0), columnText(statement, 1),
                                                  columnText(statement, 2), columnText(statement, 3),
                                                  columnText(statement, 4), columnText(statement, 5) });
                return true;
            },
            error))
        return finish(false);
    if (!store.query(QStringLiteral("SELECT kind, object, count, sum FROM %1").arg(kFigures), {},
                     [&](sqlite3_stmt *statement) {
                         bool ok = false;
                         KeptSums::Figure figure;
                         figure.count = sqlite3_column_int64(statement, 2);
                         // The sum is stored in Decimal's text form, so that fromString gives back
                         // the exact value.
                         figure.sum = Decimal::fromString(columnText(statement, 3), &ok);
                         // A figure that does not read back is left unknown, to be computed.
                         if (ok && !figure.sum.isNaN())
                             contents->figures[sqlite3_column_int64(statement, 0)].insert(
                                 sqlite3_column_int64(statement, 1), figure);
                         return true;
                     }, error))
        return finish(false);
    // Reached only when every query succeeded and the stamp matched the counter.
    contents->trusted = true;
    return finish(true);
}

bool KeptSumsFile::prepare(SqliteStore &store, Error *error)
{
    QSet<QString> names;
    if (!readNames(store, &names, error))
        return false;
    // The statements are gathered first and then run in order: watch triggers go before the watch
    // table, and tables are created only when absent, so a second call creates nothing.
    QStringList statements;
    for (const QString &name : std::as_const(names)) {
        if (isWatchTrigger(name))
            statements << QStringLiteral("DROP TRIGGER \"%1\"").arg(name);
    }
    if (names.contains(kWatchState))
        statements << QStringLiteral("DROP TABLE %1").arg(kWatchState);
    if (!names.contains(kDefinitions))
        statements << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE, "
                                     "entity TEXT NOT NULL, filter TEXT NOT NULL, groupKey TEXT NOT NULL, "
                                     "operatorKeyPath TEXT NOT NULL)")
                          .arg(kDefinitions);
    if (!names.contains(kFigures))
        statements << QStringLiteral("CREATE TABLE %1 (kind INTEGER NOT NULL, object INTEGER NOT NULL, count "
                                     "INTEGER NOT NULL, sum TEXT NOT NULL, PRIMARY KEY (kind, object)) WITHOUT ROWID")
                          .arg(kFigures);
    // The stamp row starts at -1, which no counter matches, so fresh tables stay untrusted until
    // stamp runs.
    if (!names.contains(kState))
        statements << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY CHECK (id = 1), stamp INTEGER NOT NULL)")
                          .arg(kState)
                   << QStringLiteral("INSERT INTO %1 (id, stamp) VALUES (1, -1)").arg(kState);
    for (const QString &statement : std::as_const(statements)) {
        // The first failing statement stops the rest; earlier ones are not undone here, so the
        // caller's transaction decides their fate.
        if (!store.write(statement, {}, error))
            return false;
    }
    return true;
}

bool KeptSumsFile::removeAll(SqliteStore &store, Error *error)
{
    // Figures go before kinds; the tables and the stamp row stay.
    return store.write(QStringLiteral("DELETE FROM %1").arg(kFigures), {}, error)
        && store.write(QStringLiteral("DELETE FROM %1").arg(kDefinitions), {}, error);
}

bool KeptSumsFile::insertDefinition(SqliteStore &store, const KeptSums::Definition &definition, qint64 *id,
                                    Error *error)
{
    // entity must be set; the filter is stored as its predicate's format, empty when there is
    // none.
    const QVariantList values { definition.identity, definition.entity->name(),
                                definition.filter.predicate ? definition.filter.predicate->predicateFormat()
                                                            : QString(),
                                definition.groupKey, definition.operatorKeyPath };
    *id = 0;
    // A kind of the same identity that this session did not read has figures nobody carried: they go.
    if (!store.write(QStringLiteral("DELETE FROM %1 WHERE kind IN (SELECT id FROM %2 WHERE identity = ?1)")
                         .arg(kFigures, kDefinitions),
                     { definition.identity }, error)
        || !store.write(QStringLiteral("DELETE FROM %1 WHERE identity = ?1").arg(kDefinitions), { definition.identity },
                        error))
        return false;
    // id is INTEGER PRIMARY KEY, so it takes the new rowid, which last_insert_rowid then reads on
    // the same connection.
    if (!store.write(QStringLiteral("INSERT INTO %1 (identity, entity, filter, groupKey, operatorKeyPath) VALUES "
                                    "(?1, ?2, ?3, ?4, ?5)")
                         .arg(kDefinitions),
                     values, error))
        return false;
    // *id stays 0 if this query fails, which matches storedID's meaning of no row in the file.
    return store.query(QStringLiteral("SELECT last_insert_rowid()"), {}, [&](sqlite3_stmt *statement) {
        *id = sqlite3_column_int64(statement, 0);
        return true;
    }, error);
}

bool KeptSumsFile::writeFigure(SqliteStore &store, qint64 definitionID, qint64 group, const KeptSums::Figure &figure,
                               Error *error)
{
    // The (kind, object) primary key makes a second write of a group replace its figure instead of
    // failing.
    return store.write(QStringLiteral("INSERT OR REPLACE INTO %1 (kind, object, count, sum) VALUES (?1, ?2, ?3, ?4)")
                           .arg(kFigures),
                       { definitionID, group, figure.count, figure.sum.toString() }, error);
}

bool KeptSumsFile::stamp(SqliteStore &store, Error *error)
{
    // The stamp is the counter the commit will leave, so read's comparison holds right after this
    // save; -1 when that is unknown keeps the figures untrusted.
    const std::optional<quint32> after = store.counterAfterCommit();
    return store.write(QStringLiteral("UPDATE %1 SET stamp = ?1 WHERE id = 1").arg(kState),
                       { after ? qint64(*after) : qint64(-1) }, error);
}

void KeptSumsFile::carryStamp(SqliteStore &store)
{
    const std::optional<quint32> before = store.counterAtBegin();
    const std::optional<quint32> after = store.counterAfterCommit();
    QSet<QString> names;
    // Without both counters or the stamp table nothing changes, and the stamp then falls behind
    // the counter, which leaves the figures untrusted.
    if (!before || !after || !readNames(store, &names, nullptr) || !names.contains(kState))
        return;
    // Updates only when the stamp equals the counter at the transaction's start, so figures valid
    // when it began are declared valid after it: stamp 7, before 7, after 8 gives 8, but stamp 6
    // stays 6.
    store.write(QStringLiteral("UPDATE %1 SET stamp = ?1 WHERE id = 1 AND stamp = ?2").arg(kState),
                { qint64(*after), qint64(*before) }, nullptr);
}
