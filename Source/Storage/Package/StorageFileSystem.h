// The file operations of the storage library that tests must be able to replace: moving to the Trash
// (tests keep the user's Trash out of it) and opening the file an archive is written to (tests stand in
// a full disk). The standard instance lives for the process; safe to use from any thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Archive/ArchiveOutput.h"

#include <QString>

#include <memory>

class StorageFileSystem
{
public:
    StorageFileSystem() = default;
    virtual ~StorageFileSystem() = default;
    StorageFileSystem(const StorageFileSystem &) = delete;
    StorageFileSystem &operator=(const StorageFileSystem &) = delete;

    static StorageFileSystem &standard();

    // Moves the file or folder at `path` to the user's Trash; *trashedPath (when given) tells where.
    virtual bool moveToTrash(const QString &path, QString *trashedPath, Error *error);
    // The output an archive at `path` is written through, or null and *error when none can be made there.
    virtual std::unique_ptr<ArchiveOutput> createArchiveOutput(const QString &path, Error *error);
};
