// How text reaches a header of a message: printable ASCII as it is, anything else as RFC 2047 encoded
// words (UTF-8, base64) on folded lines; display names as quoted strings; MIME parameters such as a
// file name quoted, or in the RFC 2231 form when they are not ASCII. Callers refuse line breaks before
// (hasLineBreak); what comes out never holds one that is not a fold. Safe on any thread.
#pragma once

#include "Mail/SMTP/SMTPAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace SMTPHeaderEncoding {

// An encoded word is at most 75 characters long: 45 bytes of UTF-8 in base64 and its frame.
constexpr qsizetype kMaxEncodedWordBytes = 45;
// Longer ASCII text is encoded too, so that no header line passes the 998 bytes SMTP allows.
constexpr qsizetype kMaxPlainTextLength = 900;

bool hasLineBreak(const QString &text);
// An unstructured value (a subject).
QByteArray encodeText(const QString &text);
// A display name: a quoted string when ASCII, encoded words when not.
QByteArray encodePhrase(const QString &name);
// "phrase <address>", or the address alone without a display name.
QByteArray formatMailbox(const SMTPAddress &mailbox);
// Mailboxes joined by ", ".
QByteArray formatMailboxList(const QList<SMTPAddress> &mailboxes);
// `name="value"` with quotes and backslashes escaped; `name*=UTF-8''value` percent-encoded when the
// value is not printable ASCII.
QByteArray encodeParameter(const QByteArray &name, const QString &value);

} // namespace SMTPHeaderEncoding
