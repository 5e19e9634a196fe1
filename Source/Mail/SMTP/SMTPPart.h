// One part of a message: its header values and its content, already encoded as the transfer encoding
// says. A header value may continue on folded lines (CRLF followed by a blank or a tab); any other line
// break is refused when the message is sent. A plain value; safe on any thread.
#pragma once

#include <QByteArray>

struct SMTPPart
{
    QByteArray contentDisposition; // optional
    QByteArray contentType;
    QByteArray contentTransferEncoding;
    QByteArray message;
};
