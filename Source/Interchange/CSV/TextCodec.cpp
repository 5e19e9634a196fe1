/*
 * Decodes and encodes text through ICU converters. TextDecoder keeps one converter for its whole
 * input, so a sequence split between two decode calls is finished by the next. It holds the first
 * bytes until a byte-order mark can be judged, and a mark replaces the named converter. Each
 * decode installs a callback that substitutes and records undecodable sequences. TextEncoder opens
 * a fresh converter per call and stops at the first character the encoding cannot hold.
 */
#include "Interchange/CSV/TextCodec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

namespace {

// Where the converter is writing while it decodes one piece, so that a substitution can be placed.
struct DecodeContext
{
    const UChar *targetStart;
    QList<qsizetype> *positions;
};

// ICU calls this for unassigned, illegal and irregular input, and also with reset, close and clone
// reasons, for example at ucnv_close outside any decode. The reason is therefore checked before
// the context is read.
void U_CALLCONV substituteAndRecord(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits,
                                    int32_t length, UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR)
        return; // reset, close, clone: nothing to substitute
    const auto *decode = static_cast<const DecodeContext *>(context);
    // targetStart is the beginning of the whole returned string, not of the current piece, so
    // positions count from the start of the text across buffer growth.
    if (decode->positions)
        decode->positions->append(args->target - decode->targetStart);
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, reason, status);
}

struct Closer
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, Closer>;

ConverterPtr openConverter(const QByteArray &encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(encoding.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// The encoding a byte-order mark at the start announces, and the mark's length.
QByteArray encodingOfMark(QByteArrayView head, qsizetype *length)
{
    if (head.startsWith("\xEF\xBB\xBF")) {
        *length = 3;
        return "UTF-8";
    }
    if (head.startsWith("\xFF\xFE")) {
        *length = 2;
        return "UTF-16LE";
    }
    if (head.startsWith("\xFE\xFF")) {
        *length = 2;
        return "UTF-16BE";
    }
    *length = 0;
    return {};
}

} // namespace

TextDecoder::TextDecoder(QByteArray encoding)
    : m_encoding(std::move(encoding))
{
    open(m_encoding);
}

TextDecoder::~TextDecoder()
{
    if (m_converter)
        ucnv_close(m_converter);
}

bool TextDecoder::isValid() const
{
    return m_converter != nullptr;
}

bool TextDecoder::open(const QByteArray &encoding)
{
    ConverterPtr converter = openConverter(encoding);
    if (!converter)
        return false;
    if (m_converter)
        ucnv_close(m_converter);
    m_converter = converter.release();
    m_encoding = encoding;
    return true;
}

QString TextDecoder::decode(QByteArrayView bytes, bool flush, QList<qsizetype> *errorPositions)
{
    if (!m_converter)
        return {};
    QByteArrayView input = bytes;
    // Nothing is decoded before three bytes have arrived. "\xEF\xBB" alone returns empty, and a
    // following "\xBF" plus "abc" yields "abc" with UTF-8 in force.
    if (!m_headChecked) {
        // Three bytes decide the mark; fewer only at the end of the input.
        m_head.append(bytes.data(), bytes.size());
        if (m_head.size() < 3 && !flush)
            return {};
        m_headChecked = true;
        qsizetype markLength = 0;
        const QByteArray marked = encodingOfMark(m_head, &markLength);
        // If the marked encoding cannot be opened, the named converter stays.
        if (!marked.isEmpty())
            open(marked);
        m_head.remove(0, markLength);
        // input now views m_head, so m_head is cleared only after the loop.
        input = m_head;
    }
    QString text;
    const char *source = input.data();
    const char *sourceLimit = source + input.size();
    // Every encoding ICU offers gives at most one UTF-16 unit per byte, and a substitution one per
    // sequence; the loop grows the buffer should one ever give more.
    qsizetype capacity = input.size() + 16;
    // On U_BUFFER_OVERFLOW_ERROR ICU has moved source and target as far as it got. The loop keeps
    // that output, doubles the room and continues from source.
    do {
        const qsizetype written = text.size();
        text.resize(written + capacity);
        // Recomputed each round because resize may move the string's storage.
        UChar *targetStart = reinterpret_cast<UChar *>(text.data()) + written;
        UChar *target = targetStart;
        DecodeContext context{targetStart - written, errorPositions};
        UErrorCode status = U_ZERO_ERROR;
        // Set every round because the context is a local of this call and open may have replaced
        // the converter.
        ucnv_setToUCallBack(m_converter, substituteAndRecord, &context, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        ucnv_toUnicode(m_converter, &target, targetStart + capacity, &source, sourceLimit, nullptr, flush, &status);
        text.resize(target - reinterpret_cast<UChar *>(text.data()));
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        capacity *= 2;
    } while (true);
    if (!m_head.isEmpty())
        m_head.clear();
    return text;
}

namespace TextEncoder {

bool isKnownEncoding(const QByteArray &encoding)
{
    return openConverter(encoding) != nullptr;
}

std::optional<QByteArray> encode(QStringView text, const QByteArray &encoding, qsizetype *unencodable)
{
    if (unencodable)
        *unencodable = -1;
    ConverterPtr converter = openConverter(encoding);
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *sourceStart = source;
    const UChar *sourceLimit = source + text.size();
    // Room for the widest character of the encoding per UTF-16 unit, so the output cannot run
    // short.
    QByteArray bytes(qsizetype(text.size()) * ucnv_getMaxCharSize(converter.get()) + 16, Qt::Uninitialized);
    char *target = bytes.data();
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, sourceLimit, nullptr, true,
                     &status);
    if (U_FAILURE(status)) {
        if (unencodable)
            *unencodable = qMax<qsizetype>(0, source - sourceStart - 1);
        return std::nullopt;
    }
    bytes.resize(target - bytes.data());
    return bytes;
}

} // namespace TextEncoder
