/*
 * Feeds libarchive the archive's bytes through a read callback, and inflates gzip files here so
 * that each member's trailer is checked. open() sniffs the first two bytes and creates the
 * Inflater only for gzip. Each callback calls fill(). For plain files, fill() hands over one raw
 * chunk. For gzip it reads chunks and inflates them until output appears, the file ends between
 * members, or damage is found. After libarchive stops, readToEnd() drains the rest, so the last
 * trailer and any padding are checked too.
 */
#include "Storage/Archive/ArchiveInput.h"

#include <QFile>

#include <archive.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned char kGzipMagic[2] = { 0x1f, 0x8b };
// windowBits for inflateInit2: the largest window, with the gzip header and trailer (CRC-32, length).
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

const QString kDamaged = QStringLiteral("The archive is damaged: %1.");

} // namespace

struct ArchiveInput::Inflater
{
    z_stream stream {};
    bool inMember = false;
    bool inPadding = false; // past the last member: only zeros may follow

    Inflater() { inflateInit2(&stream, kGzipWindowBits); }
    ~Inflater() { inflateEnd(&stream); }
};

std::unique_ptr<ArchiveInput> ArchiveInput::open(const QString &path, Error *error)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        Error::set(
            error, Error::kAppDomain, Error::kAppCode,
            QStringLiteral("“%1” could not be opened: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))),
            { { Error::kFilePathKey, path } });
        return nullptr;
    }
    std::unique_ptr<ArchiveInput> input(new ArchiveInput(descriptor));
    unsigned char magic[2] = {};
    // pread leaves the file position alone, so readRaw's first read still starts at byte 0; a file
    // shorter than two bytes, or a failed pread, is read as plain data.
    const ssize_t count = ::pread(descriptor, magic, sizeof magic, 0);
    input->m_gzip = count == 2 && std::memcmp(magic, kGzipMagic, 2) == 0;
    if (input->m_gzip)
        input->m_inflater = std::make_unique<Inflater>();
    return input;
}

ArchiveInput::ArchiveInput(int descriptor)
    : m_descriptor(descriptor)
{ }

ArchiveInput::~ArchiveInput()
{
    ::close(m_descriptor);
}

int ArchiveInput::attach(archive *handle)
{
    return archive_read_open(handle, this, nullptr, &readCallback, nullptr);
}

ssize_t ArchiveInput::readCallback(archive *handle, void *client, const void **buffer)
{
    auto *self = static_cast<ArchiveInput *>(client);
    if (!self->fill()) {
        archive_set_error(handle, EIO, "%s", self->m_error.toUtf8().constData());
        return -1;
    }
    *buffer = self->m_output.constData();
    return self->m_output.size();
}

bool ArchiveInput::readRaw()
{
    m_input.resize(kChunkSize);
    m_inputOffset = 0;
    for (;;) {
        // A read interrupted by a signal is retried; a count of 0 leaves m_input empty, which
        // callers take as end of file.
        const ssize_t count = ::read(m_descriptor, m_input.data(), size_t(kChunkSize));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            m_error
                = QStringLiteral("The archive could not be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            m_input.clear();
            return false;
        }
        m_input.resize(count);
        return true;
    }
}

bool ArchiveInput::fill()
{
    m_output.clear();
    // Once at the end, every call yields empty output, which libarchive reads as end of data.
    if (m_atEnd)
        return true;
    if (!m_gzip) {
        if (!readRaw())
            return false;
        m_output = m_input;
        m_atEnd = m_input.isEmpty();
        return true;
    }

    z_stream &stream = m_inflater->stream;
    m_output.resize(kChunkSize);
    for (;;) {
        if (m_inputOffset >= m_input.size()) {
            if (!readRaw()) {
                m_output.clear();
                return false;
            }
            if (m_input.isEmpty()) {
                // A member that has begun must end with its trailer; only between members may the file end.
                if (m_inflater->inMember) {
                    m_error = kDamaged.arg(QStringLiteral("it ends before its compressed data does"));
                    m_output.clear();
                    return false;
                }
                m_atEnd = true;
                m_output.clear();
                return true;
            }
        }
        if (!m_inflater->inMember) {
            // Between members: another gzip member, or the zeros that pad the last block of an archive
            // written in blocks (ours are), up to the end of the file.
            const qsizetype left = m_input.size() - m_inputOffset;
            // A zero byte where a member should start means padding, and every byte from there to
            // the end of the file must be zero, checked chunk by chunk.
            if (m_inflater->inPadding || m_input[m_inputOffset] == '\0') {
                m_inflater->inPadding = true;
                if (std::any_of(m_input.cbegin() + m_inputOffset, m_input.cend(),
                                [](char byte) { return byte != 0; })) {
                    m_error = kDamaged.arg(QStringLiteral("unexpected data follows its compressed data"));
                    m_output.clear();
                    return false;
                }
                m_inputOffset = m_input.size();
                continue;
            }
            // With one byte left in the chunk, only the first magic byte is compared here; inflate
            // reads the rest of the header.
            if (uchar(m_input[m_inputOffset]) != kGzipMagic[0]
                || (left > 1 && uchar(m_input[m_inputOffset + 1]) != kGzipMagic[1])) {
                m_error = kDamaged.arg(QStringLiteral("unexpected data follows its compressed data"));
                m_output.clear();
                return false;
            }
            // Resetting between members lets one stream read concatenated members, each with its
            // own header and trailer.
            inflateReset(&stream);
            m_inflater->inMember = true;
        }
        stream.next_in = reinterpret_cast<Bytef *>(m_input.data() + m_inputOffset);
        stream.avail_in = uInt(m_input.size() - m_inputOffset);
        stream.next_out = reinterpret_cast<Bytef *>(m_output.data());
        stream.avail_out = uInt(m_output.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        // For example, if inflate consumed 40000 bytes of a 65536-byte chunk, avail_in is 25536
        // and the offset becomes 40000; the rest waits for the next pass.
        m_inputOffset = m_input.size() - qsizetype(stream.avail_in);
        const qsizetype produced = m_output.size() - qsizetype(stream.avail_out);
        if (status == Z_STREAM_END) {
            // inflate has checked the member's CRC-32 and length against its trailer.
            m_inflater->inMember = false;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            m_error = kDamaged.arg(QString::fromLatin1(stream.msg ? stream.msg : "its compressed data is invalid"));
            m_output.clear();
            return false;
        }
        // With no output yet (header, trailer or padding), the loop goes on, since an empty return
        // would tell libarchive the data had ended.
        if (produced > 0) {
            m_output.resize(produced);
            return true;
        }
    }
}

bool ArchiveInput::readToEnd(QString *reason)
{
    // Other filters check their own data as the library reads it; only gzip needs its trailers read.
    while (m_gzip && !m_atEnd) {
        if (!fill()) {
            *reason = m_error;
            return false;
        }
    }
    return true;
}
