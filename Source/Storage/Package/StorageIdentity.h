// The ids of databases and devices: a new database's id, and this machine's device id, which names its
// folder in every package and is kept in the user defaults for good. Safe on any thread.
#pragma once

#include <QString>

class UserDefaults;

namespace StorageIdentity {

extern const QString kDeviceIDKey; // "UniqueDeviceID"

// A new bare id (no "@"): unique across machines and runs.
QString generateUniqueID();
// The device id stored under "UniqueDeviceID"; made and stored on the first request.
QString deviceUniqueID(UserDefaults &defaults);
QString deviceUniqueID();

} // namespace StorageIdentity
