// Reads an archive of any format and compression the library knows and extracts it into a folder.
// Extraction accepts only regular files and folders under relative paths without ".."; any other entry
// (absolute path, "..", symbolic or hard link, device, FIFO) refuses the archive, so nothing is ever
// written outside the destination. An archive is bounded (Limits: bytes unpacked, entries, bytes of
// one entry) and read through to its end, gzip's checksums included (ArchiveInput): one that breaks a
// bound or is damaged anywhere is refused whole. One reader per archive, used on one thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Archive/INArchiveEntry.h"

#include <QString>

#include <memory>
#include <optional>

struct archive;

class ArchiveInput;

class INUnarchiver
{
public:
    static constexpr size_t kBlockSize = 8192;
    // What a restore may unpack at most. A database's store, its layouts and its attachments stay far
    // below these; an archive past them is a damaged or hostile one (a few megabytes of gzip can
    // declare gigabytes of zeros).
    static constexpr qint64 kMaxTotalBytes = qint64(16) << 30; // 16 GiB
    static constexpr qint64 kMaxEntries = 50000;
    static constexpr qint64 kMaxEntryBytes = qint64(2) << 30; // 2 GiB

    struct Limits
    {
        qint64 totalBytes = kMaxTotalBytes;
        qint64 entries = kMaxEntries;
        qint64 entryBytes = kMaxEntryBytes;
    };
    // What an archive holds: its entries and the bytes of its files.
    struct Summary
    {
        qint64 entries = 0;
        qint64 bytes = 0;
    };

    // Opens the archive at `path`; raises ArchiveException when it cannot be opened.
    explicit INUnarchiver(const QString &path);
    ~INUnarchiver();
    INUnarchiver(const INUnarchiver &) = delete;
    INUnarchiver &operator=(const INUnarchiver &) = delete;

    // Checks the whole archive at `archivePath` (inspect), then extracts it into the folder
    // `destination`; false and *error when it cannot be opened, is damaged, breaks a bound or holds an
    // entry that may not be restored. A refused archive writes nothing; a failure while extracting
    // leaves what was extracted for the caller to remove.
    static bool unarchiveContentsOfPath(const QString &archivePath, const QString &destination, Error *error = nullptr);
    static bool unarchiveContentsOfPath(const QString &archivePath, const QString &destination, const Limits &limits,
                                        Summary *summary, Error *error = nullptr);
    // Reads every entry's header and data through to the end of the archive without writing anything;
    // false and *error at the first entry that may not be restored, the first bound broken (by the
    // sizes the headers declare) or the first damage.
    bool inspect(const Limits &limits, Summary *summary, Error *error = nullptr);
    // Extracts every entry, holding the bytes actually written to the bounds, and reads to the end.
    bool unarchiveToPath(const QString &destination, Error *error = nullptr);
    bool unarchiveToPath(const QString &destination, const Limits &limits, Error *error = nullptr);

    // The next entry; none at the end (no error) or on any non-success status, warnings included (*error).
    std::optional<INArchiveEntry> readNextEntry(Error *error = nullptr);
    // Writes the entry (a file or a folder) to the path it now names, creating missing folders; raises
    // GenericException with the reason when it cannot, or when its data passes `maxBytes`. The bytes
    // written.
    qint64 extract(const INArchiveEntry &entry, qint64 maxBytes = kMaxEntryBytes);

    // The entry's path made safe to join to a destination, or empty with *reason for one that may not be
    // restored ("./" and empty components are dropped).
    static QString safeRelativePath(const INArchiveEntry &entry, QString *reason);

    archive *handle() const { return m_archive; }

private:
    void setupArchive();
    // Counts the entry against the limits; false and *error when it breaks one.
    static bool account(const INArchiveEntry &entry, qint64 bytes, const Limits &limits, Summary *summary,
                        Error *error);
    // Reads what follows the last entry, so the archive's end (and gzip's last check) is read too.
    bool finish(Error *error);
    // Raises GenericException with `reason`, or the handle's error text when none is given.
    [[noreturn]] void raiseException(const QString &reason = {});

    archive *m_archive = nullptr;
    std::unique_ptr<ArchiveInput> m_input;
};
