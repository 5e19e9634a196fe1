// Base64 of RFC 4648 ("A"-"Z", "a"-"z", "0"-"9", "+", "/", "=" padding) for SMTP credentials and
// attachments, wrapped or not, and its web-safe form ("-" and "_" in place of "+" and "/"). The results
// are ASCII bytes. Safe on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Base64Additions {

constexpr qsizetype kWrappedLineLength = 72;

// Without line breaks; 4 * ceil(n / 3) characters for n bytes.
QByteArray encodeBase64ForData(QByteArrayView data);
// CRLF after every 72 characters, also after a last line of exactly 72; a shorter last line has none.
QByteArray encodeWrappedBase64ForData(QByteArrayView data);
QByteArray encodeWebSafeBase64ForData(QByteArrayView data);

// Reads the alphabet's characters in order, skipping every other one (line breaks, blanks), and stops
// at the first "=". A final 2 or 3 characters give 1 or 2 bytes; a final single one gives none.
QByteArray decodeBase64ForString(QByteArrayView string);
QByteArray decodeWebSafeBase64ForString(QByteArrayView string);

} // namespace Base64Additions
