// Small helpers of the HTTP stack: strict number parsing, digests, hexadecimal and Base64 text.
// Plain functions; safe on any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace HTTPNumber {
// strtoull-style parsing (leading white space and digits; trailing text ignored); false with 0 for
// text without digits at its start, out-of-range values and a null text.
bool parseUInt64(const QString &text, quint64 *result);
bool parseSInt64(const QString &text, qint64 *result);
// Only decimal digits, nothing else: how lengths that frame a message must read.
bool parseDigitsOnly(QByteArrayView text, quint64 *result);
} // namespace HTTPNumber

namespace HTTPData {
QByteArray md5Digest(const QByteArray &data);
QByteArray sha1Digest(const QByteArray &data);
QByteArray hexStringValue(const QByteArray &data); // lower case, no separators
QByteArray base64Encoded(const QByteArray &data);
// Skips characters outside the alphabet, stops at "=", drops an unpadded last group.
QByteArray base64Decoded(const QByteArray &text);
} // namespace HTTPData
