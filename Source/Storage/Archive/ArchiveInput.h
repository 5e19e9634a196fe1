// Where the bytes of an archive being read come from: the file as it is, or, for a gzip file, its
// decompressed contents with every member's CRC-32 and length checked. libarchive's own gzip reader
// does not check them, so a backup with a flipped byte would otherwise unpack as sound; here it fails
// the read. Concatenated gzip members are read one after another; after the last one only the zeros
// that pad an archive's last block may follow (libarchive writes them), anything else is an error. Owned by one reader;
// used on that reader's thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/types.h>

struct archive;

class ArchiveInput
{
public:
    static constexpr qsizetype kChunkSize = 64 * 1024;

    // The input of the file at `path`, or null and *error when it cannot be opened.
    static std::unique_ptr<ArchiveInput> open(const QString &path, Error *error = nullptr);
    ~ArchiveInput();
    ArchiveInput(const ArchiveInput &) = delete;
    ArchiveInput &operator=(const ArchiveInput &) = delete;

    // Opens the read handle on this input; the library's status.
    int attach(archive *handle);
    // Reads and checks what the library left unread (the end of the compressed data, with the last
    // member's check); false and *reason when it is damaged.
    bool readToEnd(QString *reason);
    bool isCompressed() const { return m_gzip; }

private:
    explicit ArchiveInput(int descriptor);
    // The next decompressed (or raw) bytes in m_output; empty at the end; false with m_error on failure.
    bool fill();
    bool readRaw();
    static ssize_t readCallback(archive *handle, void *client, const void **buffer);

    struct Inflater;
    int m_descriptor;
    bool m_gzip = false;
    bool m_atEnd = false;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_input; // compressed bytes read from the file and not yet inflated
    qsizetype m_inputOffset = 0;
    QByteArray m_output; // what the library is handed next
    QString m_error;
};
