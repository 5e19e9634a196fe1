/*
 * Wraps a borrowed libarchive entry handle for reading its name, kind and size and for renaming
 * it; every call goes straight to the library through that handle.
 */
#include "Storage/Archive/INArchiveEntry.h"

#include "Platform/Core/Assert.h"

#include <archive_entry.h>

INArchiveEntry::INArchiveEntry(archive_entry *handle)
    : m_entry(handle)
{
    AMBREL_ASSERT(handle, "An archive entry needs its handle");
}

QString INArchiveEntry::pathname() const
{
    if (const char *utf8 = archive_entry_pathname_utf8(m_entry))
        return QString::fromUtf8(utf8);
    // Names the library cannot convert are kept as the raw bytes the archive holds.
    const char *raw = archive_entry_pathname(m_entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

void INArchiveEntry::setPathname(const QString &path)
{
    archive_entry_set_pathname_utf8(m_entry, path.toUtf8().constData());
}

INArchiveEntry::Kind INArchiveEntry::kind() const
{
    // An entry with a hard-link target counts as HardLink, whatever file type its header also
    // carries.
    if (archive_entry_hardlink(m_entry))
        return Kind::HardLink;
    switch (archive_entry_filetype(m_entry)) {
    case AE_IFREG:
        return Kind::File;
    case AE_IFDIR:
        return Kind::Folder;
    case AE_IFLNK:
        return Kind::SymbolicLink;
    default:
        return Kind::Other;
    }
}

qint64 INArchiveEntry::size() const
{
    // An entry whose header declares no size reports 0 instead of the library's unset value.
    return archive_entry_size_is_set(m_entry) ? qint64(archive_entry_size(m_entry)) : 0;
}
