// The text a client sends after the server's go-ahead for DATA: the header block, the parts as a MIME
// multipart/mixed body, and the end-of-data mark. Line ends become CRLF and a line that starts with "."
// gets a second one (the SMTP transparency of RFC 5321), so the text the server stores is exactly the
// message built here. Safe on any thread.
//
//   Date: Sat, 12 Dec 2026 22:55:10 +0100          English names, whatever the user's locale
//   Message-ID: <uuid@relay host>
//   From: "Name" <address>                         encoded words when the name is not ASCII
//   To: a, "B" <b>                                 mailboxes joined by ", "; Cc likewise; never Bcc
//   Content-Type: multipart/mixed; boundary=SMTPMessage--Separator--Delimiter
//   MIME-Version: 1.0
//   Subject: text                                  encoded words when not ASCII
//   (empty line)
//   --boundary, then per part: its headers, an empty line, its content, CRLF, and the next delimiter;
//   after the last part the close delimiter "--boundary--"
//   .                                              end of data
#pragma once

#include "Mail/SMTP/SMTPAddress.h"
#include "Mail/SMTP/SMTPPart.h"
#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct SMTPMessageContent
{
    QDateTime date;
    QString messageID; // "<unique>@<host>", without the angle brackets
    QString fromName;
    QString fromEmail;
    QList<SMTPAddress> to;
    QList<SMTPAddress> cc;
    QString subject;
    QList<SMTPPart> parts;
};

namespace SMTPMessageText {

constexpr const char *kBoundary = "SMTPMessage--Separator--Delimiter";

// "Sat, 12 Dec 2026 22:55:10 +0100".
QByteArray dateValue(const QDateTime &date);
// False and *error when a header value would hold a line break that is not a fold.
bool validate(const SMTPMessageContent &content, Error *error);
// The whole DATA text, ending with the end-of-data mark.
QByteArray build(const SMTPMessageContent &content);
// Line ends as CRLF, a leading "." doubled; what follows the last line end is closed with a CRLF.
QByteArray transparent(QByteArrayView text);

} // namespace SMTPMessageText
