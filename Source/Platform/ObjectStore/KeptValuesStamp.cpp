/*
 * Keeps a one-row table whose stamp holds the SQLite file change counter left by this code's last
 * commit, so a commit by any other writer shows up as a counter past the stamp. isBehind reads the
 * stamp and the counter as one state of the file. bringUpToDate nulls every unversioned column and
 * stamps the counter its own commit will leave. carry, run inside a write transaction, advances
 * the stamp only while it still matches the counter at that transaction's begin.
 */
#include "Platform/ObjectStore/KeptValuesStamp.h"

#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/SqlNames.h"
#include "Platform/ObjectStore/SqliteStore.h"

#include <QStringList>

#include <optional>

#include <sqlite3.h>

namespace {

const QString kStamp = QStringLiteral("ambrel_kept_values_stamp");

// The stamp and the counter of one state of the file; no stamp where the file has none.
bool readStampAndCounter(SqliteStore &store, std::optional<qint64> *stamp, std::optional<quint32> *counter,
                         Error *error)
{
    // The table check, the stamp and the counter are read inside one transaction, so a commit by
    // another connection cannot fall between them and pair an old stamp with a newer counter.
    if (!store.write(QStringLiteral("BEGIN"), {}, error))
        return false;
    bool made = false;
    bool read = store.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                            { kStamp }, [&made](sqlite3_stmt *) {
                                made = true;
                                return true;
                            }, error);
    // A missing table leaves the stamp empty, which isBehind counts as behind.
    if (read && made)
        read = store.query(QStringLiteral("SELECT stamp FROM %1 WHERE id = 1").arg(kStamp), {},
                           [stamp](sqlite3_stmt *statement) {
                               *stamp = sqlite3_column_int64(statement, 0);
                               return true;
                           }, error);
    *counter = store.fileChangeCounter();
    store.write(QStringLiteral("COMMIT"), {}, nullptr);
    return read;
}

} // namespace

bool KeptValuesStamp::isBehind(SqliteStore &store, bool *behind, Error *error)
{
    *behind = false;
    // A model without unversioned columns has nothing to go stale, so the file is not read.
    if (store.unversionedColumns().isEmpty())
        return true;
    std::optional<qint64> stamp;
    std::optional<quint32> counter;
    if (!readStampAndCounter(store, &stamp, &counter, error))
        return false;
    *behind = !stamp || !counter || *stamp != qint64(*counter);
    return true;
}

bool KeptValuesStamp::bringUpToDate(SqliteStore &store, Error *error)
{
    const QHash<QString, QStringList> columns = store.unversionedColumns();
    // The CHECK keeps the table to one row. INSERT OR IGNORE seeds -1 only where no row exists, so
    // a fresh table starts behind.
    QStringList statements {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY CHECK (id = 1), stamp INTEGER NOT NULL)")
            .arg(kStamp),
        QStringLiteral("INSERT OR IGNORE INTO %1 (id, stamp) VALUES (1, -1)").arg(kStamp),
    };
    for (auto table = columns.cbegin(); table != columns.cend(); ++table) {
        QStringList cleared;
        QStringList held;
        for (const QString &column : table.value()) {
            cleared << quotedSqlName(column) + QStringLiteral(" = NULL");
            held << quotedSqlName(column) + QStringLiteral(" IS NOT NULL");
        }
        // For a table with columns a and b this gives UPDATE t SET a = NULL, b = NULL WHERE a IS
        // NOT NULL OR b IS NOT NULL, which leaves rows that are already all null untouched.
        statements << QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(quotedSqlName(table.key()), cleared.join(QStringLiteral(", ")),
                               held.join(QStringLiteral(" OR ")));
    }
    Error failure;
    bool written = store.begin(&failure);
    // After the first failure the remaining statements are skipped, so failure keeps the first
    // error.
    for (const QString &statement : std::as_const(statements)) {
        if (written)
            written = store.write(statement, {}, &failure);
    }
    if (written) {
        // The stamp is written last, in the same transaction. Where the counter after the commit
        // cannot be foreseen, -1 is stored, and the next open runs this again.
        const std::optional<quint32> after = store.counterAfterCommit();
        written = store.write(QStringLiteral("UPDATE %1 SET stamp = ?1 WHERE id = 1").arg(kStamp),
                              { after ? qint64(*after) : qint64(-1) }, &failure);
    }
    if (written && store.commit(&failure))
        return true;
    store.rollback();
    return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                      QStringLiteral("The store could not be brought up to date after another version changed it: %1")
                          .arg(failure.localizedDescription()),
                      { { Error::kUnderlyingErrorKey, QVariant::fromValue(failure) } });
}

void KeptValuesStamp::carry(SqliteStore &store)
{
    // If either counter is unknown nothing is written, so the stamp falls behind after this
    // commit.
    const std::optional<quint32> before = store.counterAtBegin();
    const std::optional<quint32> after = store.counterAfterCommit();
    if (!before || !after)
        return;
    // The stamp = ?2 condition advances only a current stamp. With begin 41 and after 42, stamp 41
    // becomes 42, while stamp 39 stays 39, so the file stays behind.
    store.write(QStringLiteral("UPDATE %1 SET stamp = ?1 WHERE id = 1 AND stamp = ?2").arg(kStamp),
                { qint64(*after), qint64(*before) }, nullptr);
}
