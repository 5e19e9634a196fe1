// Whether the file's unversioned kept values (AttributeDescription::unversioned) still follow its rows.
// A build that does not know such a value changes the rows it reads from (an item's stock) and leaves the
// value as it was; nothing in the row tells. So this build stamps the file with the file change counter
// of SQLite's header that each of its own commits leaves (README.md, "Kept values"): a commit of anyone
// else moves the counter past the stamp, and the next open makes every unversioned kept value null
// ("not known", computed again by the model). Internal to the object store.
#pragma once

#include "Platform/Core/Error.h"

class SqliteStore;

namespace KeptValuesStamp {

// At open, for a model with unversioned kept values: whether the stamp is not the counter (or missing), in
// one read. False and *error when the file cannot be read.
bool isBehind(SqliteStore &store, bool *behind, Error *error);

// In one transaction, every unversioned kept value of every row becomes null and the stamp is made or moved
// to the counter. False and *error when the file cannot be written.
bool bringUpToDate(SqliteStore &store, Error *error);

// At the begin of each write transaction of this build: moves the stamp to the counter the commit will
// leave where it equals the counter now (so a file an older build wrote meanwhile stays behind).
void carry(SqliteStore &store);

} // namespace KeptValuesStamp
