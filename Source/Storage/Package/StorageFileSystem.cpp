/*
 * Gives the real file system's behaviour for the replaceable operations: QFile::moveToTrash, and
 * FileArchiveOutput::open for the archive output.
 */
#include "Storage/Package/StorageFileSystem.h"

#include <QFile>

StorageFileSystem &StorageFileSystem::standard()
{
    // A function-local static is built once, on the first call, even when threads call at the same
    // time.
    static StorageFileSystem instance;
    return instance;
}

bool StorageFileSystem::moveToTrash(const QString &path, QString *trashedPath, Error *error)
{
    QFile item(path);
    // The failure carries Qt's reason, and the path under the file-path key.
    if (!item.moveToTrash()) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("“%1” could not be moved to the Trash: %2").arg(path, item.errorString()),
                          { { Error::kFilePathKey, path } });
    }
    if (trashedPath)
        *trashedPath = item.fileName(); // moveToTrash leaves the item's new path as its file name
    return true;
}

std::unique_ptr<ArchiveOutput> StorageFileSystem::createArchiveOutput(const QString &path, Error *error)
{
    return FileArchiveOutput::open(path, error);
}
