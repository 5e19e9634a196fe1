/*
 * Writes an archive through QSaveFile, which puts the bytes in a temporary file beside the target;
 * commit() renames that file into place, and discard() removes it.
 */
#include "Storage/Archive/ArchiveOutput.h"

std::unique_ptr<FileArchiveOutput> FileArchiveOutput::open(const QString &path, Error *error)
{
    std::unique_ptr<FileArchiveOutput> output(new FileArchiveOutput(path));
    if (!output->m_file.open(QIODevice::WriteOnly)) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The file “%1” could not be created: %2").arg(path, output->m_file.errorString()),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    return output;
}

FileArchiveOutput::FileArchiveOutput(const QString &path)
    : m_file(path)
{ }

bool FileArchiveOutput::write(const char *data, qint64 size)
{
    while (size > 0) {
        // QFile may write fewer bytes than asked; the loop resumes after what was written, and a
        // result of 0 or less is a failure.
        const qint64 written = m_file.write(data, size);
        if (written <= 0) {
            m_error = m_file.errorString();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool FileArchiveOutput::commit()
{
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void FileArchiveOutput::discard()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // after cancelWriting this only removes the temporary file
}

QString FileArchiveOutput::errorString() const
{
    // A message kept from a failed write or commit comes before the file's current error text.
    return m_error.isEmpty() ? m_file.errorString() : m_error;
}
