/*
 * Wraps Qt's Base64 codec. Encoding can add CRLF breaks every 72 characters, and decoding first
 * strips everything outside the standard alphabet and stops at padding. The web-safe forms map
 * onto the standard ones.
 */
#include "Mail/SMTP/Base64Additions.h"

namespace {

bool isAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

namespace Base64Additions {

QByteArray encodeBase64ForData(QByteArrayView data)
{
    return data.toByteArray().toBase64();
}

QByteArray encodeWrappedBase64ForData(QByteArrayView data)
{
    const QByteArray encoded = encodeBase64ForData(data);
    QByteArray wrapped;
    // Room for one CRLF per full line. For 150 encoded characters the lines are 72, 72 and 6, and
    // a CRLF follows only the first two.
    wrapped.reserve(encoded.size() + 2 * (encoded.size() / kWrappedLineLength));
    for (qsizetype start = 0; start < encoded.size(); start += kWrappedLineLength) {
        const QByteArrayView line
            = QByteArrayView(encoded).sliced(start, qMin(kWrappedLineLength, encoded.size() - start));
        wrapped += line;
        if (line.size() == kWrappedLineLength)
            wrapped += "\r\n";
    }
    return wrapped;
}

QByteArray encodeWebSafeBase64ForData(QByteArrayView data)
{
    return data.toByteArray().toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray decodeBase64ForString(QByteArrayView string)
{
    QByteArray alphabetOnly;
    alphabetOnly.reserve(string.size());
    for (const char c : string) {
        // Anything after the first padding character is ignored, even further alphabet characters.
        if (c == '=')
            break;
        if (isAlphabet(c))
            alphabetOnly += c;
    }
    return QByteArray::fromBase64(alphabetOnly);
}

QByteArray decodeWebSafeBase64ForString(QByteArrayView string)
{
    QByteArray standard = string.toByteArray();
    // Maps the web-safe characters back and reuses the standard decoder. Input that already uses
    // "+" and "/" therefore decodes too.
    standard.replace('-', '+').replace('_', '/');
    return decodeBase64ForString(standard);
}

} // namespace Base64Additions
