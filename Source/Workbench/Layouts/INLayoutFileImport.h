// Installs a layout file the user hands the application (the layouts pane's Import, a ".ambrellayout"
// opened from the desktop) into a database, after checking it as a backup is checked before a restore:
// bounded in size and entries, no links, and decoding as a layout of a known scope. A layout package
// (".alayout", or a folder named ".ambrellayout") is copied in as it is; an archived layout file of the
// previous version (".ambrellayout" as one file) is converted to the current layout version first. A
// file that fails a check is refused with a message and changes nothing: no record, no file. Main thread
// only (the context's thread).
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

class ManagedObjectContext;
class MOLayout;

namespace INLayoutFileImport {

// Limits of what is taken in: far above any real layout, low enough that a hostile file cannot fill
// the disk or the memory.
constexpr qint64 kMaxArchiveBytes = qint64(64) << 20; // 64 MiB: an archived layout is read whole
constexpr qint64 kMaxPackageBytes = qint64(512) << 20; // 512 MiB of images and fonts in a package
constexpr qint64 kMaxPackageEntries = 10000;
constexpr int kMaxPackageDepth = 16;

// The new layout record (unsaved, in `context`), scope and name set; null and *error when the file is
// refused or cannot be copied in.
MOLayout *importLayoutFile(const QString &path, ManagedObjectContext &context, Error *error = nullptr);

// Whether the folder at `path` may be taken in as a layout package: within the limits, without links,
// and its layout readable. False and *error naming what is wrong.
bool checkPackage(const QString &path, Error *error = nullptr);

} // namespace INLayoutFileImport
