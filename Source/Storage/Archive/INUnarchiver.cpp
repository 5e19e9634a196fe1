/*
 * Extracts archives in two passes over the same file: a checking reader walks every header and
 * skips the data, validating paths and totals, then a second reader extracts. Both passes use
 * safeRelativePath to decide which entries are allowed and account to charge the entry, byte and
 * per-entry limits, and both end with finish, which drains the input and closes the handle so
 * damage at the very end is caught. extract writes one file or folder and returns the bytes
 * actually written. Failures inside it travel as GenericException and unarchiveToPath turns them
 * into an Error.
 */
#include "Storage/Archive/INUnarchiver.h"

#include "Platform/Core/GenericException.h"
#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/ArchiveInput.h"
#include "Storage/Archive/ArchiverErrors.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Extracted files get this mode rather than the one in the header; open applies the process umask
// on top.
constexpr mode_t kExtractedFileMode = 0644;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Loops until every byte is written, since write may take only part of the buffer; EINTR is
// retried.
bool writeAll(int descriptor, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

INUnarchiver::INUnarchiver(const QString &path)
{
    Error openError;
    m_input = ArchiveInput::open(path, &openError);
    if (!m_input)
        throw ArchiveException(openError.localizedDescription());
    setupArchive();
    // The input is attached only after setupArchive has enabled every filter and format.
    const int status = m_input->attach(m_archive);
    if (status != ARCHIVE_OK) {
        // The text is read before the handle is freed, because it is stored in the handle.
        const QString text = ArchiverErrors::errorString(m_archive);
        archive_read_free(m_archive);
        m_archive = nullptr;
        throw ArchiveException(text);
    }
}

INUnarchiver::~INUnarchiver()
{
    if (m_archive)
        archive_read_free(m_archive);
}

void INUnarchiver::setupArchive()
{
    m_archive = archive_read_new();
    if (!m_archive)
        throw ArchiveException(QStringLiteral("Out of memory while setting up an archive."));
    // Every filter and format the library supports is enabled, so the kind of archive is
    // recognised from its data.
    if (archive_read_support_filter_all(m_archive) != ARCHIVE_OK
        || archive_read_support_format_all(m_archive) != ARCHIVE_OK) {
        const QString text = ArchiverErrors::errorString(m_archive);
        archive_read_free(m_archive);
        m_archive = nullptr;
        throw ArchiveException(text);
    }
}

bool INUnarchiver::unarchiveContentsOfPath(const QString &archivePath, const QString &destination, Error *error)
{
    // The summary is filled but not handed back to the caller.
    Summary summary;
    return unarchiveContentsOfPath(archivePath, destination, Limits(), &summary, error);
}

bool INUnarchiver::unarchiveContentsOfPath(const QString &archivePath, const QString &destination, const Limits &limits,
                                           Summary *summary, Error *error)
{
    try {
        // The whole archive is read once before anything is written: a damaged or oversized one leaves
        // no trace, and the second reading is held to the same bounds in case the file changed.
        INUnarchiver checker(archivePath);
        // A failed check returns before the extracting reader exists, so the destination is
        // untouched.
        if (!checker.inspect(limits, summary, error))
            return false;
        INUnarchiver reader(archivePath);
        return reader.unarchiveToPath(destination, limits, error);
    } catch (const ArchiveException &exception) {
        return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FATAL, exception.reason(),
                          { { Error::kFilePathKey, archivePath } });
    }
}

bool INUnarchiver::account(const INArchiveEntry &entry, qint64 bytes, const Limits &limits, Summary *summary,
                           Error *error)
{
    const auto refuse
        = [&](const QString &text) { return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FAILED, text); };
    // The entry is counted before the comparison: with a limit of 50000, the 50001st entry fails.
    if (++summary->entries > limits.entries)
        return refuse(
            QStringLiteral("The archive holds more than %1 entries, more than a database has.").arg(limits.entries));
    // A negative size is refused like an oversized one; with the default limits a 3 GiB file fails
    // here even though the total would allow it.
    if (bytes < 0 || bytes > limits.entryBytes)
        return refuse(QStringLiteral("The archive entry “%1” is larger than %2 bytes, larger than a file of a "
                                     "database may be.")
                          .arg(entry.pathname())
                          .arg(limits.entryBytes));
    // The total includes this entry before the comparison: with 15.9 GiB counted so far, a 0.2 GiB
    // file passes the 16 GiB total.
    summary->bytes += bytes;
    if (summary->bytes > limits.totalBytes)
        return refuse(QStringLiteral("The archive unpacks to more than %1 bytes, more than may be unpacked here.")
                          .arg(limits.totalBytes));
    return true;
}

bool INUnarchiver::inspect(const Limits &limits, Summary *summary, Error *error)
{
    *summary = {};
    Error readError;
    while (std::optional<INArchiveEntry> entry = readNextEntry(&readError)) {
        QString reason;
        // Only the reason matters here; the returned path is not needed.
        safeRelativePath(*entry, &reason);
        if (!reason.isEmpty())
            return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FAILED, reason);
        // Only files are charged bytes; folders and everything else count as an entry of 0 bytes.
        if (!account(*entry, entry->kind() == INArchiveEntry::Kind::File ? entry->size() : 0, limits, summary, error))
            return false;
        // Skipping still consumes the entry's data from the stream, so damage in the data of any
        // entry surfaces here.
        const int status = archive_read_data_skip(m_archive);
        if (status != ARCHIVE_OK)
            return Error::set(error, ArchiverErrors::errorWithArchive(m_archive, status));
    }
    if (!readError.isNull())
        return Error::set(error, readError);
    return finish(error);
}

bool INUnarchiver::unarchiveToPath(const QString &destination, Error *error)
{
    return unarchiveToPath(destination, Limits(), error);
}

bool INUnarchiver::unarchiveToPath(const QString &destination, const Limits &limits, Error *error)
{
    // The destination is made absolute and cleaned, so each joined path is absolute.
    const QString root = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    Summary summary;
    Error readError;
    while (std::optional<INArchiveEntry> entry = readNextEntry(&readError)) {
        QString reason;
        const QString relative = safeRelativePath(*entry, &reason);
        if (!reason.isEmpty())
            return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FAILED, reason);
        // Bounded by what the header declares before anything is written, and by what is written.
        const Summary before = summary;
        if (!account(*entry, entry->kind() == INArchiveEntry::Kind::File ? entry->size() : 0, limits, &summary, error))
            return false;
        // Only a folder named "." or "./" gives an empty path, since every other entry without a
        // name was refused.
        if (relative.isEmpty()) // the archive's own "./" folder
            continue;
        // The entry is renamed in the library's handle, and extract takes its target from that
        // name.
        entry->setPathname(root + QLatin1Char('/') + relative);
        try {
            // The room is the smaller of the entry bound and what the total leaves: with 15 GiB
            // written before, the 16 GiB total leaves 1 GiB, below the 2 GiB entry bound.
            const qint64 room = std::min(limits.entryBytes, limits.totalBytes - before.bytes);
            const qint64 written = extract(*entry, room);
            // The summary now holds what is on disk, so the next entry's room is computed from
            // real bytes.
            summary.bytes = before.bytes + written;
        } catch (const GenericException &exception) {
            // Files already written stay in the destination after this failure.
            return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FAILED, exception.reason());
        }
    }
    if (!readError.isNull())
        return Error::set(error, readError);
    return finish(error);
}

bool INUnarchiver::finish(Error *error)
{
    QString reason;
    // readToEnd reads whatever input remains after the last entry before the handle is closed.
    if (!m_input->readToEnd(&reason))
        return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FATAL, reason);
    const int status = archive_read_close(m_archive);
    if (status != ARCHIVE_OK)
        return Error::set(error, ArchiverErrors::errorWithArchive(m_archive, status));
    return true;
}

std::optional<INArchiveEntry> INUnarchiver::readNextEntry(Error *error)
{
    archive_entry *handle = nullptr;
    // Warnings count as failures as well; only ARCHIVE_OK yields an entry.
    const int status = archive_read_next_header(m_archive, &handle);
    if (status == ARCHIVE_EOF)
        return std::nullopt;
    if (status != ARCHIVE_OK) {
        Error::set(error, ArchiverErrors::errorWithArchive(m_archive, status));
        return std::nullopt;
    }
    // The entry borrows the handle, which stays valid only until the next header is read.
    return INArchiveEntry(handle);
}

QString INUnarchiver::safeRelativePath(const INArchiveEntry &entry, QString *reason)
{
    const QString path = entry.pathname();
    const auto refuse = [&](const QString &why) {
        *reason = QStringLiteral("The archive entry “%1” cannot be restored: %2").arg(path, why);
        return QString();
    };
    // The kind is checked first, so a link is refused whatever its path.
    switch (entry.kind()) {
    case INArchiveEntry::Kind::File:
    case INArchiveEntry::Kind::Folder:
        break;
    case INArchiveEntry::Kind::SymbolicLink:
    case INArchiveEntry::Kind::HardLink:
        return refuse(QStringLiteral("it is a link."));
    case INArchiveEntry::Kind::Other:
        return refuse(QStringLiteral("it is neither a file nor a folder."));
    }
    if (path.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("its path is absolute."));
    // A NUL character would cut the path short once it is passed to the system as a C string.
    if (path.contains(QChar(0)))
        return refuse(QStringLiteral("its path is not valid."));
    QStringList parts;
    // Empty and "." components are dropped: "a//./b/" becomes "a/b", while "a/../b" is refused
    // even though it would stay inside.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return refuse(QStringLiteral("its path leads out of the folder."));
        if (part != QLatin1String("."))
            parts.append(part);
    }
    // A folder entry reduced to nothing is allowed and returns empty, which unarchiveToPath skips.
    if (parts.isEmpty() && entry.kind() != INArchiveEntry::Kind::Folder)
        return refuse(QStringLiteral("it has no name."));
    return parts.join(QLatin1Char('/'));
}

qint64 INUnarchiver::extract(const INArchiveEntry &entry, qint64 maxBytes)
{
    const QString path = entry.pathname();
    const QFileInfo info(path);
    if (entry.kind() == INArchiveEntry::Kind::Folder) {
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(path))
            raiseException(QStringLiteral("The folder “%1” could not be created.").arg(path));
        return 0;
    }
    if (entry.kind() != INArchiveEntry::Kind::File)
        raiseException(QStringLiteral("“%1” is neither a file nor a folder.").arg(path));
    // Missing parent folders are created, since a file's entry may come without entries for its
    // folders.
    if (!QDir().mkpath(info.path()))
        raiseException(QStringLiteral("The folder “%1” could not be created.").arg(info.path()));

    // O_NOFOLLOW: a file is never written through a link, whatever the destination holds.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kExtractedFileMode);
    if (descriptor < 0)
        raiseException(QStringLiteral("“%1” could not be written: %2").arg(path, systemError()));
    char buffer[kBlockSize];
    qint64 written = 0;
    for (;;) {
        // Reads decompressed data in blocks until the library returns 0 at the end of the entry.
        const la_ssize_t count = archive_read_data(m_archive, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            ::close(descriptor);
            // No reason is given, so the exception carries the handle's error text.
            raiseException();
        }
        // Bytes are counted before they are written, so the block that crosses the bound is never
        // written: with maxBytes 10000, the second 8192-byte block reaches 16384 and the file
        // stops at 8192 bytes.
        written += count;
        if (written > maxBytes) {
            ::close(descriptor);
            raiseException(
                QStringLiteral("“%1” unpacks to more data than its entry declares or may be unpacked here.").arg(path));
        }
        if (!writeAll(descriptor, buffer, count)) {
            // errno is read before close, which could change it.
            const QString why = systemError();
            ::close(descriptor);
            raiseException(QStringLiteral("“%1” could not be written: %2").arg(path, why));
        }
    }
    // The result of close is checked too, since it can report that written data did not reach the
    // file.
    if (::close(descriptor) != 0)
        raiseException(QStringLiteral("“%1” could not be written: %2").arg(path, systemError()));
    return written;
}

void INUnarchiver::raiseException(const QString &reason)
{
    throw GenericException(reason.isEmpty() ? ArchiverErrors::errorString(m_archive) : reason);
}
