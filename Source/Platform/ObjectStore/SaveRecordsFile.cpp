/*
 * Reads, appends and removes the save records held in one table of the store, through
 * SqliteStore's query and write calls. Only append creates the table, so read and removeThrough
 * first look it up in sqlite_master and take a missing table as holding no records.
 */
#include "Platform/ObjectStore/SaveRecordsFile.h"

#include "Platform/ObjectStore/SqliteStore.h"

#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("ambrel_save_records");

bool hasTable(SqliteStore &store, bool *exists, Error *error)
{
    *exists = false;
    return store.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"), { kTable },
                       [&](sqlite3_stmt *) {
                           *exists = true;
                           // One row is enough to know the table exists, so the callback stops the
                           // query there.
                           return false;
                       },
                       error);
}

} // namespace

bool SaveRecordsFile::read(SqliteStore &store, qint64 afterID, std::vector<SaveRecord> *records, Error *error,
                           qint64 maxBytes)
{
    records->clear();
    bool exists = false;
    if (!hasTable(store, &exists, error))
        return false;
    // A store that never appended has no table, which reads as zero records rather than an error.
    if (!exists)
        return true;
    qint64 bytes = 0;
    return store.query(QStringLiteral("SELECT id, owner, data FROM %1 WHERE id > ?1 ORDER BY id").arg(kTable), { afterID },
                       [&](sqlite3_stmt *statement) {
                           SaveRecord record;
                           record.id = sqlite3_column_int64(statement, 0);
                           record.owner = QString::fromUtf8(
                               reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)),
                               sqlite3_column_bytes(statement, 1));
                           record.data = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 2)),
                                                    sqlite3_column_bytes(statement, 2));
                           bytes += record.data.size();
                           records->push_back(std::move(record));
                           // The record whose data reaches maxBytes is still kept, so at least one
                           // comes back. With maxBytes 100 and records of 60 and 50 bytes, both
                           // are read: 60 < 100 goes on, and 110 stops.
                           return maxBytes <= 0 || bytes < maxBytes;
                       },
                       error);
}

bool SaveRecordsFile::append(SqliteStore &store, const QString &owner, const QByteArray &data, qint64 *id, Error *error)
{
    // AUTOINCREMENT: an id is never given again once its record is removed, so "up to and including"
    // never reaches a record appended later.
    if (!store.write(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, owner "
                                    "TEXT NOT NULL, data BLOB NOT NULL)")
                         .arg(kTable),
                     {}, error)
        || !store.write(QStringLiteral("INSERT INTO %1 (owner, data) VALUES (?1, ?2)").arg(kTable), { owner, data },
                        error))
        return false;
    *id = 0;
    // last_insert_rowid answers the id the INSERT above just got on this connection. A result of 0
    // counts as failure.
    return store.query(QStringLiteral("SELECT last_insert_rowid()"), {},
                       [&](sqlite3_stmt *statement) {
                           *id = sqlite3_column_int64(statement, 0);
                           return false;
                       },
                       error)
        && *id > 0;
}

bool SaveRecordsFile::removeThrough(SqliteStore &store, qint64 id, Error *error)
{
    bool exists = false;
    if (!hasTable(store, &exists, error))
        return false;
    // Without the table there is nothing to remove, and that counts as success.
    return !exists || store.write(QStringLiteral("DELETE FROM %1 WHERE id <= ?1").arg(kTable), { id }, error);
}
