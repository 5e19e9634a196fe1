// One entry of an archive being read. It does not own its handle, which belongs to the reader and is
// valid only until the reader reads the next entry. Used on the reader's thread.
#pragma once

#include <QString>

struct archive_entry;

class INArchiveEntry
{
public:
    enum class Kind { File, Folder, SymbolicLink, HardLink, Other };

    // A missing handle is an assertion failure.
    explicit INArchiveEntry(archive_entry *handle);

    QString pathname() const;
    void setPathname(const QString &path);
    Kind kind() const;
    qint64 size() const;
    archive_entry *cHandle() const { return m_entry; }

private:
    archive_entry *m_entry;
};
