#include "Platform/ObjectStore/KeptSumsFile.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/SqliteStore.h"

#include <QSet>

#include <sqlite3.h>

namespace {

const QString kDefinitions = QStringLiteral("ambrel_kept_sum_kinds");
const QString kFigures = QStringLiteral("ambrel_kept_sums");
const QString kState = QStringLiteral("ambrel_kept_sums_state");

QString text(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
}

QString identifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The names of the kept sums' own tables and triggers in the file.
bool readNames(SqliteStore &store, QSet<QString> *names, Error *error)
{
    return store.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger') AND "
                                      "name LIKE 'ambrel\\_kept\\_sum%' ESCAPE '\\'"),
                       {}, [&](sqlite3_stmt *statement) {
                           names->insert(text(statement, 0));
                           return true;
                       }, error);
}

} // namespace

QStringList KeptSumsFile::triggerNames(const QString &table)
{
    return { QStringLiteral("ambrel_kept_sums_insert_") + table, QStringLiteral("ambrel_kept_sums_update_") + table,
             QStringLiteral("ambrel_kept_sums_delete_") + table };
}

bool KeptSumsFile::read(SqliteStore &store, Contents *contents, Error *error)
{
    *contents = {};
    QSet<QString> names;
    if (!readNames(store, &names, error))
        return false;
    contents->hasTables = names.contains(kDefinitions) && names.contains(kFigures) && names.contains(kState);
    if (!contents->hasTables)
        return true;
    // A table of rows without its triggers (made again by a tool, or new) is written unwatched.
    for (const QString &table : store.rowTables()) {
        for (const QString &trigger : triggerNames(table)) {
            if (!names.contains(trigger))
                return true;
        }
    }
    bool trusted = false;
    if (!store.query(QStringLiteral("SELECT trusted FROM %1 WHERE id = 1").arg(kState), {},
                     [&](sqlite3_stmt *statement) {
                         trusted = sqlite3_column_int64(statement, 0) == 1;
                         return true;
                     }, error))
        return false;
    if (!trusted)
        return true;
    const QString select
        = QStringLiteral("SELECT id, identity, entity, filter, groupKey, operatorKeyPath FROM %1 ORDER BY id").arg(kDefinitions);
    if (!store.query(select, {}, [&](sqlite3_stmt *statement) {
            contents->definitions.push_back({ sqlite3_column_int64(statement, 0), text(statement, 1),
                                              text(statement, 2), text(statement, 3), text(statement, 4),
                                              text(statement, 5) });
            return true;
        }, error))
        return false;
    contents->trusted = true;
    return true;
}

bool KeptSumsFile::readFigures(SqliteStore &store, qint64 definitionID, QHash<qint64, KeptSums::Figure> *figures,
                               Error *error)
{
    return store.query(QStringLiteral("SELECT object, count, sum FROM %1 WHERE kind = ?1").arg(kFigures),
                       { definitionID }, [&](sqlite3_stmt *statement) {
                           bool ok = false;
                           KeptSums::Figure figure;
                           figure.count = sqlite3_column_int64(statement, 1);
                           figure.sum = Decimal::fromString(text(statement, 2), &ok);
                           // A figure that does not read back is left unknown, to be computed.
                           if (ok && !figure.sum.isNaN())
                               figures->insert(sqlite3_column_int64(statement, 0), figure);
                           return true;
                       }, error);
}

bool KeptSumsFile::prepare(SqliteStore &store, Error *error)
{
    QSet<QString> names;
    if (!readNames(store, &names, error))
        return false;
    QStringList statements;
    if (!names.contains(kDefinitions))
        statements << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE, "
                                     "entity TEXT NOT NULL, filter TEXT NOT NULL, groupKey TEXT NOT NULL, "
                                     "operatorKeyPath TEXT NOT NULL)")
                          .arg(kDefinitions);
    if (!names.contains(kFigures))
        statements << QStringLiteral("CREATE TABLE %1 (kind INTEGER NOT NULL, object INTEGER NOT NULL, count "
                                     "INTEGER NOT NULL, sum TEXT NOT NULL, PRIMARY KEY (kind, object)) WITHOUT ROWID")
                          .arg(kFigures);
    if (!names.contains(kState))
        statements << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY CHECK (id = 1), trusted INTEGER NOT "
                                     "NULL)")
                          .arg(kState)
                   << QStringLiteral("INSERT INTO %1 (id, trusted) VALUES (1, 0)").arg(kState);
    static const char *const kEvents[] = { "INSERT", "UPDATE", "DELETE" };
    for (const QString &table : store.rowTables()) {
        const QStringList triggers = triggerNames(table);
        for (int event = 0; event < 3; ++event) {
            if (names.contains(triggers[event]))
                continue;
            statements << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 WHEN (SELECT trusted FROM %4) BEGIN "
                                         "UPDATE %4 SET trusted = 0; END")
                              .arg(identifier(triggers[event]), QLatin1String(kEvents[event]), identifier(table),
                                   kState);
        }
    }
    for (const QString &statement : std::as_const(statements)) {
        if (!store.write(statement, {}, error))
            return false;
    }
    return true;
}

bool KeptSumsFile::removeAll(SqliteStore &store, Error *error)
{
    return store.write(QStringLiteral("DELETE FROM %1").arg(kFigures), {}, error)
        && store.write(QStringLiteral("DELETE FROM %1").arg(kDefinitions), {}, error);
}

bool KeptSumsFile::insertDefinition(SqliteStore &store, const KeptSums::Definition &definition, qint64 *id,
                                    Error *error)
{
    const QVariantList values { definition.identity, definition.entity->name(),
                                definition.filter.predicate ? definition.filter.predicate->predicateFormat()
                                                            : QString(),
                                definition.groupKey, definition.operatorKeyPath };
    *id = 0;
    if (!store.write(QStringLiteral("INSERT INTO %1 (identity, entity, filter, groupKey, operatorKeyPath) VALUES "
                                    "(?1, ?2, ?3, ?4, ?5)")
                         .arg(kDefinitions),
                     values, error))
        return false;
    return store.query(QStringLiteral("SELECT last_insert_rowid()"), {}, [&](sqlite3_stmt *statement) {
        *id = sqlite3_column_int64(statement, 0);
        return true;
    }, error);
}

bool KeptSumsFile::writeFigure(SqliteStore &store, qint64 definitionID, qint64 group, const KeptSums::Figure &figure,
                               Error *error)
{
    return store.write(QStringLiteral("INSERT OR REPLACE INTO %1 (kind, object, count, sum) VALUES (?1, ?2, ?3, ?4)")
                           .arg(kFigures),
                       { definitionID, group, figure.count, figure.sum.toString() }, error);
}

bool KeptSumsFile::setTrusted(SqliteStore &store, bool trusted, Error *error)
{
    if (!trusted) {
        QSet<QString> names;
        if (!readNames(store, &names, error))
            return false;
        if (!names.contains(kState))
            return true;
    }
    return store.write(QStringLiteral("UPDATE %1 SET trusted = ?1 WHERE id = 1").arg(kState), { trusted ? 1 : 0 },
                       error);
}
