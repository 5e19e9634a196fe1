// The error domain of sync and the codes of the failures a user is told of. A stall (a code above
// Notice) keeps every change and clears by itself once its cause is gone; the workbench shows it in
// words until a sync succeeds.
#pragma once

#include <QString>

namespace SPSyncError {

inline const QString kDomain = QStringLiteral("Sync");

enum Code {
    Failed = 0, // any other failure of one sync
    Notice = 1, // the sync succeeded, with something to tell (documents that share a number)
    FolderGone = 2, // the package folder is not the one the database was opened in (an unmounted share)
    Unreadable = 3, // a change file this device needs cannot be read
    DiskFull = 4, // a sync file could not be written for want of space
    ShortIDClash = 5, // two devices took one short id, and this one could not take another
};

} // namespace SPSyncError
