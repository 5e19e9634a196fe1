// Putting a finished folder in the place of another so that, killed at any moment, the place holds the
// old folder or the new one whole, never a part of either: the new one is built beside the target
// (same file system), written through to the disk, then swapped in by rename. Safe on any thread.
#pragma once

#include <QString>

namespace FolderSwap {

// Writes every file and folder below `path` (and `path` itself) through to the disk; false and
// *reason at the first that fails.
bool syncTree(const QString &path, QString *reason);
// Writes the folder's entries (the names in it) through to the disk.
bool syncFolder(const QString &path, QString *reason);

// Puts `replacement` at `target`. When something stood at `target`, *displaced receives where it is
// now: at `replacement` after an atomic exchange (where the file system offers one), else at `aside`
// (whose parent must exist). False, with everything as it was and *reason, when no swap can be made.
bool swapIntoPlace(const QString &replacement, const QString &target, const QString &aside, QString *displaced,
                   QString *reason);

} // namespace FolderSwap
