// Writes a gzip-compressed tar archive in the restricted pax format from files and folders. The archive
// is complete only after a successful close(); a writer destroyed without one, or one whose adding or
// closing failed, leaves no file behind. One writer per archive, used on one thread.
//
// Entry layout: one entry per file and folder, folders before their contents; the path is the item's
// name, after "<folder name>/" when a folder name is given; a folder's children take the folder's
// entry path as their folder name. Links are followed. Items that are neither files nor folders, and
// folders that link back to one of their own parents, are left out.
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Archive/ArchiveOutput.h"

#include <QString>

#include <sys/types.h>

#include <memory>
#include <utility>
#include <vector>

struct archive;

class INArchiver
{
public:
    static constexpr qint64 kReadChunkSize = 8192;

    // Opens the archive file at `path` for writing; raises ArchiveException when it cannot.
    explicit INArchiver(const QString &path);
    // Writes into `output` (a full disk or another destination in tests).
    explicit INArchiver(std::unique_ptr<ArchiveOutput> output);
    ~INArchiver();
    INArchiver(const INArchiver &) = delete;
    INArchiver &operator=(const INArchiver &) = delete;

    // Adds the item at `path` (a folder with everything below it). An item that does not exist adds
    // nothing and succeeds. An unreadable item or a failed write fails the add, and the archive: close()
    // will then fail too. With `confinedTo`, an item that a symbolic link leads out of that folder is
    // left out (logged), so a link planted in a package never carries other files into its backup.
    bool addItemAtPath(const QString &path, const QString &folderName = {}, Error *error = nullptr,
                       const QString &confinedTo = {});
    // Writes the end of the archive and makes the file final; false when anything went wrong on the
    // way, and then no file is left.
    [[nodiscard]] bool close(Error *error = nullptr);

    archive *handle() const { return m_archive; }

private:
    using FolderId = std::pair<quint64, quint64>; // device and inode

    void setupArchive();
    void discardOutput();
    bool addItem(const QString &path, const QString &folderName, std::vector<FolderId> &parents, Error *error);
    // Whether the item, its links resolved, lies in the folder the current add is confined to.
    bool isWithinConfinement(const QString &path) const;
    bool writeFileData(int descriptor, qint64 size, const QString &path, Error *error);
    bool fail(const Error &error, Error *out);
    bool failWithArchiveStatus(int status, Error *out);
    static ssize_t writeCallback(archive *handle, void *client, const void *buffer, size_t length);

    archive *m_archive = nullptr;
    std::unique_ptr<ArchiveOutput> m_output;
    Error m_firstError;
    QString m_confinement; // resolved; empty while the current add is not confined
    bool m_closed = false;
    bool m_discarded = false;
};
