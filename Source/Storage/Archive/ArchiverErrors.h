// Errors and exceptions made from a libarchive handle: the domain "ArchiveError", the library's status
// as the code and its error text as the description. Safe on any thread (each handle belongs to one).
#pragma once

#include "Platform/Core/Error.h"

struct archive;

namespace ArchiverErrors {

extern const QString kDomain; // "ArchiveError"

// The handle's error text, or a generic sentence when the library set none.
QString errorString(archive *handle);
Error errorWithArchive(archive *handle, int code);
// Raises ArchiveException with the handle's error text; the status is not part of it.
[[noreturn]] void raiseWithArchive(archive *handle, int code);

} // namespace ArchiverErrors
