// Copies a folder with everything below it: files and folders, following links as the archive does, and
// leaving out what is neither (sockets, FIFOs, devices) and folders that link back to one of their own
// parents. Safe on any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

namespace FolderCopy {

// Copies `source` to `target`, which must not exist yet; stops at the first failure.
bool copyFolder(const QString &source, const QString &target, Error *error = nullptr);

} // namespace FolderCopy
