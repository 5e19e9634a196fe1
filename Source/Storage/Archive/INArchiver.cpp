/*
 * Builds a gzip-compressed pax archive by walking files and folders depth first, writing each as a
 * header followed by its data. addItemAtPath sets up the confinement for one call and hands off to
 * the recursive addItem, which stats, filters and writes each item, while writeFileData streams
 * file contents in chunks. The library pushes the compressed bytes back through writeCallback into
 * the ArchiveOutput. The first error is kept and makes every later add and close fail. close
 * commits the output only when nothing failed and otherwise discards it, as the destructor does
 * for a writer never closed.
 */
#include "Storage/Archive/INArchiver.h"

#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/ArchiverErrors.h"
#include "Storage/StorageLog.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds an application-domain error with the item's path attached under the file-path key.
Error fileError(const QString &text, const QString &path)
{
    return Error(Error::kAppDomain, Error::kAppCode, text, { { Error::kFilePathKey, path } });
}

// Turns an errno number into the system's message, decoded from the local encoding.
QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// Closes a descriptor when the scope ends, whatever way it ends.
struct DescriptorCloser
{
    // -1 means there is nothing to close; addItem starts with it and sets a real descriptor only
    // for files.
    int descriptor;
    ~DescriptorCloser()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

struct EntryFreer
{
    archive_entry *entry;
    ~EntryFreer() { archive_entry_free(entry); }
};

// The names in a folder, in the order the file system lists them, hidden ones included; false when the
// folder cannot be listed.
bool listFolder(const QString &path, QStringList *names, int *errorNumber)
{
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder) {
        *errorNumber = errno;
        return false;
    }
    // errno is cleared before each readdir because a null return means both the end of the folder
    // and a failure; only a nonzero errno tells the two apart.
    errno = 0;
    while (const dirent *item = ::readdir(folder)) {
        // "." and ".." are dropped so the walk never revisits the folder itself or climbs to its
        // parent.
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names->append(QFile::decodeName(item->d_name));
        errno = 0;
    }
    *errorNumber = errno;
    ::closedir(folder);
    // False when readdir stopped on an error; the names read before it stay in the list.
    return *errorNumber == 0;
}

} // namespace

INArchiver::INArchiver(const QString &path)
{
    Error error;
    m_output = FileArchiveOutput::open(path, &error);
    // Construction fails by exception, since there is no archive yet to report an error into.
    if (!m_output)
        throw ArchiveException(error.localizedDescription());
    setupArchive();
}

INArchiver::INArchiver(std::unique_ptr<ArchiveOutput> output)
    : m_output(std::move(output))
{
    setupArchive();
}

INArchiver::~INArchiver()
{
    // A writer destroyed before close() throws its partial output away, so no incomplete archive
    // remains; after close() the output was already committed or discarded.
    if (!m_closed && m_output)
        discardOutput();
    if (m_archive)
        archive_write_free(m_archive);
}

void INArchiver::discardOutput()
{
    // The flag is set before discarding so writeCallback swallows whatever the library still
    // flushes later, such as during archive_write_free.
    m_discarded = true;
    m_output->discard();
}

void INArchiver::setupArchive()
{
    m_archive = archive_write_new();
    if (!m_archive) {
        discardOutput();
        throw ArchiveException(QStringLiteral("Out of memory while setting up an archive."));
    }
    // Each step runs only if the previous one returned ARCHIVE_OK; the filter and format must be
    // chosen before archive_write_open.
    int status = archive_write_add_filter_gzip(m_archive);
    if (status == ARCHIVE_OK)
        status = archive_write_set_format_pax_restricted(m_archive);
    if (status == ARCHIVE_OK)
        status = archive_write_open(m_archive, this, nullptr, &INArchiver::writeCallback, nullptr);
    if (status != ARCHIVE_OK) {
        // The text is read before the handle is freed, because it is stored in the handle.
        const QString text = ArchiverErrors::errorString(m_archive);
        discardOutput();
        archive_write_free(m_archive);
        m_archive = nullptr;
        throw ArchiveException(text);
    }
}

ssize_t INArchiver::writeCallback(archive *handle, void *client, const void *buffer, size_t length)
{
    auto *self = static_cast<INArchiver *>(client);
    if (self->m_discarded) // the library flushing a failed archive while it is freed
        return ssize_t(length);
    if (!self->m_output->write(static_cast<const char *>(buffer), qint64(length))) {
        // The output's own message is stored in the handle with EIO, so the error later built from
        // the handle names the real cause; -1 tells the library the write failed.
        archive_set_error(handle, EIO, "%s", self->m_output->errorString().toUtf8().constData());
        return -1;
    }
    return ssize_t(length);
}

bool INArchiver::fail(const Error &error, Error *out)
{
    // Only the first error is kept; later ones still reach *out but do not replace it, so close
    // reports the original cause.
    if (m_firstError.isNull())
        m_firstError = error;
    return Error::set(out, error);
}

bool INArchiver::failWithArchiveStatus(int status, Error *out)
{
    return fail(ArchiverErrors::errorWithArchive(m_archive, status), out);
}

bool INArchiver::addItemAtPath(const QString &path, const QString &folderName, Error *error, const QString &confinedTo)
{
    if (m_closed)
        return fail(fileError(QStringLiteral("The archive is closed already."), path), error);
    // Once anything failed, every add reports that first error without touching the archive.
    if (!m_firstError.isNull())
        return Error::set(error, m_firstError);
    // Confinement lasts for this call only, so the previous call's folder is cleared first.
    m_confinement.clear();
    if (!confinedTo.isEmpty()) {
        // canonicalFilePath resolves links, so isWithinConfinement compares resolved paths on both
        // sides.
        m_confinement = QFileInfo(confinedTo).canonicalFilePath();
        if (m_confinement.isEmpty()) // the folder is gone: nothing in it can be added
            return true;
    }
    // The parents stack starts empty; an empty stack marks the top-level item, which decides
    // whether a missing item is logged.
    std::vector<FolderId> parents;
    return addItem(path, folderName, parents, error);
}

bool INArchiver::isWithinConfinement(const QString &path) const
{
    if (m_confinement.isEmpty())
        return true;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // Appending '/' keeps a sibling from matching: with confinement "/pkg", "/pkg2/x" is outside
    // while "/pkg/x" is inside.
    return resolved == m_confinement || resolved.startsWith(m_confinement + QLatin1Char('/'));
}

bool INArchiver::addItem(const QString &path, const QString &folderName, std::vector<FolderId> &parents, Error *error)
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status
    {
    };
    // stat follows links, so a link is archived as what it points at, and a link to nothing gives
    // ENOENT.
    if (::stat(nativePath.constData(), &status) != 0) {
        // A missing item succeeds: silently at the top level, with a warning inside a folder.
        if (errno == ENOENT) {
            if (!parents.empty()) // a dangling link inside a folder
                StorageLog::warning(QStringLiteral("Not archived, nothing at %1").arg(path));
            return true;
        }
        return fail(fileError(QStringLiteral("“%1” could not be read: %2").arg(path, systemError(errno)), path), error);
    }

    if (!isWithinConfinement(path)) {
        StorageLog::warning(QStringLiteral("Not archived, a link leads out of the package: %1").arg(path));
        return true;
    }
    const bool isFolder = S_ISDIR(status.st_mode);
    if (!isFolder && !S_ISREG(status.st_mode)) {
        StorageLog::warning(QStringLiteral("Not archived, neither file nor folder: %1").arg(path));
        return true;
    }
    // Device and inode identify a folder however it is reached, so a cycle through links is caught
    // even under a different path.
    const FolderId id { quint64(status.st_dev), quint64(status.st_ino) };
    if (isFolder && std::find(parents.begin(), parents.end(), id) != parents.end()) {
        StorageLog::warning(QStringLiteral("Not archived, the folder links back into itself: %1").arg(path));
        return true;
    }

    // A file is opened before its header is written, so an unreadable file never leaves a header
    // without its data; the header then describes exactly what is read.
    DescriptorCloser file { -1 };
    // fstat on the open descriptor replaces the earlier stat, so the header's size and mode come
    // from the file actually opened.
    if (!isFolder) {
        file.descriptor = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
        if (file.descriptor < 0 || ::fstat(file.descriptor, &status) != 0)
            return fail(fileError(QStringLiteral("“%1” could not be read: %2").arg(path, systemError(errno)), path),
                        error);
    }

    const QString name = QFileInfo(path).fileName();
    // For example, "/a/b/c.txt" with folder name "pkg" becomes "pkg/c.txt"; with no folder name it
    // becomes "c.txt".
    const QString entryPath = folderName.isEmpty() ? name : folderName + QLatin1Char('/') + name;
    EntryFreer entry { archive_entry_new() };
    if (!entry.entry)
        return fail(fileError(QStringLiteral("Out of memory while archiving “%1”.").arg(path), path), error);
    // The stat supplies size, mode and times; the pathname is set separately, in UTF-8.
    archive_entry_copy_stat(entry.entry, &status);
    archive_entry_set_pathname_utf8(entry.entry, entryPath.toUtf8().constData());
    // Any status but ARCHIVE_OK, warnings included, fails the add.
    const int headerStatus = archive_write_header(m_archive, entry.entry);
    if (headerStatus != ARCHIVE_OK)
        return failWithArchiveStatus(headerStatus, error);

    if (!isFolder) {
        // Exactly st_size bytes are written, the size the header declared.
        if (!writeFileData(file.descriptor, qint64(status.st_size), path, error))
            return false;
        const int finishStatus = archive_write_finish_entry(m_archive);
        if (finishStatus != ARCHIVE_OK)
            return failWithArchiveStatus(finishStatus, error);
        return true;
    }

    // A folder's header is already written before its children are listed, so its entry comes
    // before its contents.
    QStringList children;
    int listError = 0;
    if (!listFolder(path, &children, &listError)) {
        const Error listFailure = fileError(
            QStringLiteral("The folder “%1” could not be listed: %2").arg(path, systemError(listError)), path);
        StorageLog::error(listFailure.localizedDescription());
        return fail(listFailure, error);
    }
    // The folder is on the stack while its children are added, so any child leading back to it is
    // skipped.
    parents.push_back(id);
    for (const QString &child : std::as_const(children)) {
        // Each child takes this folder's entry path as its folder name; the first failure stops
        // the walk.
        if (!addItem(path + QLatin1Char('/') + child, entryPath, parents, error))
            return false;
    }
    parents.pop_back();
    return true;
}

bool INArchiver::writeFileData(int descriptor, qint64 size, const QString &path, Error *error)
{
    char buffer[kReadChunkSize];
    qint64 remaining = size;
    while (remaining > 0) {
        // Each read asks for at most the bytes still owed, so no more than the declared size is
        // ever written.
        const ssize_t count = ::read(descriptor, buffer, size_t(std::min<qint64>(remaining, kReadChunkSize)));
        // An interrupted read is retried without counting anything.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(fileError(QStringLiteral("“%1” could not be read: %2").arg(path, systemError(errno)), path),
                        error);
        if (count == 0) // the file shrank while it was archived; its entry would be damaged
            return fail(fileError(QStringLiteral("“%1” changed while it was archived.").arg(path), path), error);
        const la_ssize_t written = archive_write_data(m_archive, buffer, size_t(count));
        if (written < 0)
            return failWithArchiveStatus(int(written), error);
        // A short write by the library is treated as fatal and reported with the handle's error
        // text.
        if (written != count)
            return fail(ArchiverErrors::errorWithArchive(m_archive, ARCHIVE_FATAL), error);
        remaining -= count;
    }
    return true;
}

bool INArchiver::close(Error *error)
{
    // A second close repeats the outcome of the first: true if nothing failed, otherwise the
    // stored error.
    if (m_closed)
        return m_firstError.isNull() || Error::set(error, m_firstError);
    // The writer counts as closed before any step, so even a failed close is final and later adds
    // are refused.
    m_closed = true;
    if (m_firstError.isNull()) {
        // archive_write_close writes the archive's end and flushes the compressor through
        // writeCallback; it is skipped after an earlier failure.
        const int status = archive_write_close(m_archive);
        if (status != ARCHIVE_OK)
            failWithArchiveStatus(status, nullptr);
    }
    // The output is committed only when everything before succeeded; this error carries no path.
    if (m_firstError.isNull() && !m_output->commit())
        fail(fileError(QStringLiteral("The archive could not be saved: %1").arg(m_output->errorString()), {}), nullptr);
    if (!m_firstError.isNull()) {
        // Any failure, earlier or during close, leaves no archive file behind.
        discardOutput();
        return Error::set(error, m_firstError);
    }
    return true;
}
