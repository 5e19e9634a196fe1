// The save records (SaveRecords.h) as the file holds them: the table "ambrel_save_records" (id INTEGER
// PRIMARY KEY AUTOINCREMENT, owner TEXT, data BLOB), made by the first append, so a store that never
// kept records has none. Internal to the object store: the coordinator reads and removes, a save appends.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/SaveRecords.h"

#include <vector>

class SqliteStore;

class SaveRecordsFile
{
public:
    // The records after `afterID`, by id; with `maxBytes` above 0, only as many as it takes for their data
    // to reach that many bytes (at least one).
    static bool read(SqliteStore &store, qint64 afterID, std::vector<SaveRecord> *records, Error *error,
                     qint64 maxBytes = 0);
    // Inside a transaction: appends one record and answers its id.
    static bool append(SqliteStore &store, const QString &owner, const QByteArray &data, qint64 *id, Error *error);
    // Inside a transaction: removes the records up to and including `id`.
    static bool removeThrough(SqliteStore &store, qint64 id, Error *error);
};
