// Reads an archive of any format and compression the library knows and extracts it into a folder.
// Extraction accepts only regular files and folders under relative paths without ".."; any other entry
// (absolute path, "..", symbolic or hard link, device, FIFO) refuses the archive, so nothing is ever
// written outside the destination. One reader per archive, used on one thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Archive/INArchiveEntry.h"

#include <QString>

#include <optional>

struct archive;

class INUnarchiver
{
public:
    static constexpr size_t kBlockSize = 8192;

    // Opens the archive at `path`; raises ArchiveException when it cannot be opened.
    explicit INUnarchiver(const QString &path);
    ~INUnarchiver();
    INUnarchiver(const INUnarchiver &) = delete;
    INUnarchiver &operator=(const INUnarchiver &) = delete;

    // Extracts the whole archive at `archivePath` into the folder `destination`; false and *error when
    // it cannot be opened, is damaged or holds an entry that may not be restored. Entries extracted
    // before a failure stay in the destination.
    static bool unarchiveContentsOfPath(const QString &archivePath, const QString &destination, Error *error = nullptr);
    bool unarchiveToPath(const QString &destination, Error *error = nullptr);

    // The next entry; none at the end (no error) or on any non-success status, warnings included (*error).
    std::optional<INArchiveEntry> readNextEntry(Error *error = nullptr);
    // Writes the entry (a file or a folder) to the path it now names, creating missing folders; raises
    // GenericException with the reason when it cannot.
    void extract(const INArchiveEntry &entry);

    // The entry's path made safe to join to a destination, or empty with *reason for one that may not be
    // restored ("./" and empty components are dropped).
    static QString safeRelativePath(const INArchiveEntry &entry, QString *reason);

    archive *handle() const { return m_archive; }

private:
    void setupArchive();
    // Raises GenericException with `reason`, or the handle's error text when none is given.
    [[noreturn]] void raiseException(const QString &reason = {});

    archive *m_archive = nullptr;
};
