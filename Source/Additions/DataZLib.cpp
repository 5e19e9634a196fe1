/*
 * Compresses byte arrays into gzip or zlib form and inflates them back, using zlib's streaming
 * API. Both directions share one loop pattern. The input is handed to zlib in slices that fit its
 * 32-bit counters, and the output buffer is resized in place while zlib writes into it. Inflation
 * also stops at a caller-given size cap. The four public functions only choose the window-bits
 * value that selects the wrapper, and a failure of any kind comes back as nullopt.
 */
#include "Additions/DataZLib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

// Compressed output grows by this many bytes each time zlib fills the buffer.
constexpr qsizetype kDeflateChunk = 16384;
constexpr int kWindowBits = 15;
constexpr int kGzipWrapper = 16; // added to the window bits: write a gzip header
constexpr int kDetectWrapper = 32; // added to the window bits: read either header
constexpr int kMemoryLevel = 8;
// zlib counts in 32-bit units; larger inputs are handed over in slices.
constexpr qsizetype kMaxSlice = std::numeric_limits<uInt>::max();

// `windowBits` selects the wrapper: plain 15 writes a zlib header, and 15 + 16 writes a gzip
// header.
std::optional<QByteArray> deflateData(const QByteArray &data, int windowBits)
{
    if (data.isEmpty())
        return data;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return std::nullopt;
    QByteArray output;
    qsizetype written = 0;
    qsizetype consumed = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // A new slice is handed over only once zlib has taken all of the previous one, so
        // `consumed` counts bytes given to zlib, not bytes it has processed.
        if (stream.avail_in == 0 && consumed < data.size()) {
            const qsizetype slice = std::min(kMaxSlice, data.size() - consumed);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
            stream.avail_in = static_cast<uInt>(slice);
            consumed += slice;
        }
        if (written == output.size())
            output.resize(output.size() + kDeflateChunk);
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        stream.avail_out = static_cast<uInt>(output.size() - written);
        // Z_FINISH is asked for only after the last slice has been handed over. Until then
        // Z_NO_FLUSH lets zlib buffer input freely.
        result = deflate(&stream, consumed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        // The position is worked out from the space zlib left unused, so a full buffer leaves
        // `written == output.size()` and the next pass grows it.
        written = output.size() - stream.avail_out;
        // Z_BUF_ERROR only means no progress was possible this pass. The loop goes on with more
        // room or input; any other error ends the stream and gives null.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            deflateEnd(&stream);
            return std::nullopt;
        }
    }
    deflateEnd(&stream);
    output.resize(written);
    return output;
}

// The output starts at one and a half times the input and doubles when full, up to `maxSize`.
std::optional<QByteArray> inflateData(const QByteArray &data, int windowBits, qsizetype maxSize)
{
    if (data.isEmpty())
        return data;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray output;
    // For example, a 1000-byte input starts with 1500 bytes of room and a 20-byte input with the
    // 64-byte minimum, both limited by `maxSize`.
    output.resize(std::min(maxSize, std::max<qsizetype>(data.size() + data.size() / 2, 64)));
    qsizetype written = 0;
    qsizetype consumed = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            // This is checked before the output test, so a stream that stops short of its end
            // marker leaves the loop instead of asking zlib again.
            if (consumed == data.size())
                break; // the input ended before the stream did: truncated
            const qsizetype slice = std::min(kMaxSlice, data.size() - consumed);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
            stream.avail_in = static_cast<uInt>(slice);
            consumed += slice;
        }
        if (written == output.size()) {
            if (output.size() >= maxSize)
                break; // refuse to grow past the cap
            // For example, with a cap of 4000 the buffer goes 1500, 3000, 4000. When that fills
            // too, the break above leaves `result` short of Z_STREAM_END and the call gives null.
            output.resize(std::min(maxSize, output.size() * 2));
        }
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        // The output can outgrow zlib's 32-bit counter, so only up to `kMaxSlice` bytes of room
        // are offered per call.
        stream.avail_out = static_cast<uInt>(std::min(kMaxSlice, output.size() - written));
        result = inflate(&stream, Z_SYNC_FLUSH);
        // `written` advances by how far zlib moved `next_out`, because `avail_out` may have been
        // capped below the free space.
        written += static_cast<qsizetype>(reinterpret_cast<char *>(stream.next_out) - (output.data() + written));
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    // A truncated stream, corrupt data, a wrong wrapper and a hit cap all end here as null. Bytes
    // after the end of the stream are ignored.
    if (result != Z_STREAM_END)
        return std::nullopt;
    output.resize(written);
    return output;
}

} // namespace

namespace DataZLib {

std::optional<QByteArray> gzipDeflate(const QByteArray &data)
{
    return deflateData(data, kWindowBits + kGzipWrapper);
}

std::optional<QByteArray> zlibDeflate(const QByteArray &data)
{
    return deflateData(data, kWindowBits);
}

std::optional<QByteArray> gzipInflate(const QByteArray &data, qsizetype maxSize)
{
    // Adding 32 lets zlib read a gzip or a zlib header, whichever the data starts with.
    return inflateData(data, kWindowBits + kDetectWrapper, maxSize);
}

std::optional<QByteArray> zlibInflate(const QByteArray &data, qsizetype maxSize)
{
    return inflateData(data, kWindowBits, maxSize);
}

} // namespace DataZLib
