#include "Storage/Archive/INUnarchiver.h"

#include "Platform/Core/GenericException.h"
#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/ArchiverErrors.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr mode_t kExtractedFileMode = 0644;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int descriptor, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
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
    setupArchive();
    const int status = archive_read_open_filename(m_archive, QFile::encodeName(path).constData(), kBlockSize);
    if (status != ARCHIVE_OK) {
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
    try {
        INUnarchiver reader(archivePath);
        return reader.unarchiveToPath(destination, error);
    } catch (const ArchiveException &exception) {
        return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FATAL, exception.reason(),
                          { { Error::kFilePathKey, archivePath } });
    }
}

bool INUnarchiver::unarchiveToPath(const QString &destination, Error *error)
{
    const QString root = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    Error readError;
    while (std::optional<INArchiveEntry> entry = readNextEntry(&readError)) {
        QString reason;
        const QString relative = safeRelativePath(*entry, &reason);
        if (!reason.isEmpty())
            return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FAILED, reason);
        if (relative.isEmpty()) // the archive's own "./" folder
            continue;
        entry->setPathname(root + QLatin1Char('/') + relative);
        try {
            extract(*entry);
        } catch (const GenericException &exception) {
            return Error::set(error, ArchiverErrors::kDomain, ARCHIVE_FAILED, exception.reason());
        }
    }
    return readError.isNull() || Error::set(error, readError);
}

std::optional<INArchiveEntry> INUnarchiver::readNextEntry(Error *error)
{
    archive_entry *handle = nullptr;
    const int status = archive_read_next_header(m_archive, &handle);
    if (status == ARCHIVE_EOF)
        return std::nullopt;
    if (status != ARCHIVE_OK) {
        Error::set(error, ArchiverErrors::errorWithArchive(m_archive, status));
        return std::nullopt;
    }
    return INArchiveEntry(handle);
}

QString INUnarchiver::safeRelativePath(const INArchiveEntry &entry, QString *reason)
{
    const QString path = entry.pathname();
    const auto refuse = [&](const QString &why) {
        *reason = QStringLiteral("The archive entry “%1” cannot be restored: %2").arg(path, why);
        return QString();
    };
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
    if (path.contains(QChar(0)))
        return refuse(QStringLiteral("its path is not valid."));
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return refuse(QStringLiteral("its path leads out of the folder."));
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty() && entry.kind() != INArchiveEntry::Kind::Folder)
        return refuse(QStringLiteral("it has no name."));
    return parts.join(QLatin1Char('/'));
}

void INUnarchiver::extract(const INArchiveEntry &entry)
{
    const QString path = entry.pathname();
    const QFileInfo info(path);
    if (entry.kind() == INArchiveEntry::Kind::Folder) {
        if (!QDir().mkpath(path))
            raiseException(QStringLiteral("The folder “%1” could not be created.").arg(path));
        return;
    }
    if (entry.kind() != INArchiveEntry::Kind::File)
        raiseException(QStringLiteral("“%1” is neither a file nor a folder.").arg(path));
    if (!QDir().mkpath(info.path()))
        raiseException(QStringLiteral("The folder “%1” could not be created.").arg(info.path()));

    // O_NOFOLLOW: a file is never written through a link, whatever the destination holds.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kExtractedFileMode);
    if (descriptor < 0)
        raiseException(QStringLiteral("“%1” could not be written: %2").arg(path, systemError()));
    char buffer[kBlockSize];
    for (;;) {
        const la_ssize_t count = archive_read_data(m_archive, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            ::close(descriptor);
            raiseException();
        }
        if (!writeAll(descriptor, buffer, count)) {
            const QString why = systemError();
            ::close(descriptor);
            raiseException(QStringLiteral("“%1” could not be written: %2").arg(path, why));
        }
    }
    if (::close(descriptor) != 0)
        raiseException(QStringLiteral("“%1” could not be written: %2").arg(path, systemError()));
}

void INUnarchiver::raiseException(const QString &reason)
{
    throw GenericException(reason.isEmpty() ? ArchiverErrors::errorString(m_archive) : reason);
}
