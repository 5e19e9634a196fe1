/*
 * Parses decimal numbers with the C library's strtoull and strtoll, or digit by digit, and
 * computes MD5 and SHA-1 digests through OpenSSL's one-shot EVP_Digest. Hexadecimal and Base64
 * encoding are left to QByteArray, and Base64 decoding is done by hand. The functions keep no
 * state of their own; the only shared value they touch is errno, which the C library keeps per
 * thread.
 */
#include "HTTP/Core/HTTPHelpers.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>

namespace HTTPNumber {

bool parseUInt64(const QString &text, quint64 *result)
{
    *result = 0;
    if (text.isNull())
        return false;
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    // strtoull and strtoll set errno only on failure, so it is cleared first; otherwise a value
    // left over from an earlier call would turn a good parse into a failure.
    errno = 0;
    // Leading white space is skipped and parsing stops at the first non-digit, so "12 kB" yields
    // 12.
    const unsigned long long value = strtoull(bytes.constData(), &end, 10);
    // strtoull accepts a minus sign and wraps; a negative length is no length.
    if (errno != 0 || end == bytes.constData() || bytes.trimmed().startsWith('-'))
        return false;
    *result = value;
    return true;
}

bool parseSInt64(const QString &text, qint64 *result)
{
    *result = 0;
    if (text.isNull())
        return false;
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    errno = 0;
    const long long value = strtoll(bytes.constData(), &end, 10);
    // A leading minus sign is accepted here, so "-5" yields -5.
    if (errno != 0 || end == bytes.constData())
        return false;
    *result = value;
    return true;
}

bool parseDigitsOnly(QByteArrayView text, quint64 *result)
{
    *result = 0;
    // Nineteen digits can be at most 9999999999999999999, which is below 2^64 - 1
    // (18446744073709551615, twenty digits), so the loop below cannot overflow.
    if (text.isEmpty() || text.size() > 19)
        return false;
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + quint64(c - '0');
    }
    *result = value;
    return true;
}

} // namespace HTTPNumber

namespace HTTPData {

namespace {
QByteArray digest(const EVP_MD *type, const QByteArray &data)
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The one-shot call sets length to the size of the digest: 16 bytes for MD5 and 20 for SHA-1.
    EVP_Digest(data.constData(), size_t(data.size()), bytes, &length, type, nullptr);
    return QByteArray(reinterpret_cast<const char *>(bytes), int(length));
}
} // namespace

QByteArray md5Digest(const QByteArray &data)
{
    return digest(EVP_md5(), data);
}

QByteArray sha1Digest(const QByteArray &data)
{
    return digest(EVP_sha1(), data);
}

QByteArray hexStringValue(const QByteArray &data)
{
    return data.toHex();
}

QByteArray base64Encoded(const QByteArray &data)
{
    return data.toBase64();
}

QByteArray base64Decoded(const QByteArray &text)
{
    // Each character adds 6 bits to group, and every 4 characters give 3 bytes. A character
    // outside the alphabet (white space, for instance) is skipped and does not end a group.
    QByteArray result;
    quint32 group = 0;
    int count = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else if (c == '=') {
            // At "=" the leftover bits are flushed. For "YQ==": 'Y' is 24 and 'Q' is 16, so group
            // is 24 << 6 | 16 = 1552, and 1552 >> 4 = 97, the byte 'a'. With 3 characters, group
            // holds 18 bits, which give 2 bytes. A single leftover character gives nothing.
            if (count == 2)
                result.append(char(group >> 4));
            else if (count == 3) {
                result.append(char(group >> 10));
                result.append(char((group >> 2) & 0xff));
            }
            return result;
        } else
            continue;
        group = (group << 6) | quint32(value);
        if (++count == 4) {
            result.append(char(group >> 16));
            result.append(char((group >> 8) & 0xff));
            result.append(char(group & 0xff));
            group = 0;
            count = 0;
        }
    }
    // Without "=", an incomplete last group of 1 to 3 characters is dropped, not flushed.
    return result;
}

} // namespace HTTPData
