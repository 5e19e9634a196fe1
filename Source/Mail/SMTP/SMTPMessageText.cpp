/*
 * Builds and checks the text sent after DATA. validate refuses header values that hold a line
 * break that is not a fold. build writes the header block and a multipart/mixed body, using a
 * boundary that no part's content contains. transparent turns the result into wire form with CRLF
 * line ends and doubled leading dots. build does not call validate itself, and build cannot fail.
 */
#include "Mail/SMTP/SMTPMessageText.h"

#include "Mail/SMTP/SMTPError.h"
#include "Mail/SMTP/SMTPHeaderEncoding.h"

#include <QLocale>
#include <QUuid>

namespace {

// A line break is allowed in a part's header value only as a fold: CRLF and then a blank or a tab.
bool isFoldedValue(const QByteArray &value)
{
    for (qsizetype index = 0; index < value.size(); ++index) {
        const char c = value[index];
        if (c == '\n')
            return false;
        // A CR passes only when LF and then a blank or a tab follow it. For example "a\r\n b"
        // passes, while "a\r\nb" and a trailing "a\r\n" fail.
        if (c == '\r') {
            if (index + 2 >= value.size() || value[index + 1] != '\n'
                || (value[index + 2] != ' ' && value[index + 2] != '\t'))
                return false;
            // Skips the LF so that the check for a bare LF does not refuse it. The blank after it
            // is then read as an ordinary character.
            ++index;
        }
    }
    return true;
}

// The fixed boundary, unless a part's content holds it: then one no part holds.
QByteArray boundaryFor(const QList<SMTPPart> &parts)
{
    QByteArray boundary = SMTPMessageText::kBoundary;
    auto occurs = [&parts](const QByteArray &candidate) {
        return std::any_of(parts.begin(), parts.end(),
                           [&candidate](const SMTPPart &part) { return part.message.contains(candidate); });
    };
    // Only each part's content is searched. Each retry appends a fresh UUID to the fixed boundary,
    // so the loop repeats only while some content holds that exact string.
    while (occurs(boundary))
        boundary = QByteArray(SMTPMessageText::kBoundary) + '-' + QUuid::createUuid().toByteArray(QUuid::Id128);
    return boundary;
}

} // namespace

namespace SMTPMessageText {

QByteArray dateValue(const QDateTime &date)
{
    // The offset is in whole minutes. UTC+05:30 gives 330, printed as +0530. UTC-03:00 gives -180;
    // the sign is taken before qAbs, so it prints as -0300.
    const int offsetMinutes = date.offsetFromUtc() / 60;
    const QChar sign = offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(sign)
                             .arg(qAbs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps day and month names in English whatever the user's locale is.
    return (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

bool validate(const SMTPMessageContent &content, Error *error)
{
    using SMTPHeaderEncoding::hasLineBreak;
    if (hasLineBreak(content.subject))
        return SMTPError::set(error, SMTPError::kInvalidHeader, QStringLiteral("subject"));
    if (hasLineBreak(content.fromName))
        return SMTPError::set(error, SMTPError::kInvalidHeader, QStringLiteral("sender name"));
    SMTPAddress from;
    // The sender must parse as a bare address, so a display name written inside fromEmail is
    // refused. The name travels in fromName.
    if (!SMTPAddress::parse(content.fromEmail, &from) || !from.displayName.isEmpty())
        return SMTPError::set(error, SMTPError::kInvalidAddress, content.fromEmail);
    for (const QList<SMTPAddress> *list : { &content.to, &content.cc }) {
        for (const SMTPAddress &mailbox : *list) {
            SMTPAddress checked;
            // Each recipient address is put in angle brackets before parsing, so it is checked as
            // the address part alone.
            if (hasLineBreak(mailbox.displayName)
                || !SMTPAddress::parse(QLatin1Char('<') + mailbox.address + QLatin1Char('>'), &checked))
                return SMTPError::set(error, SMTPError::kInvalidAddress, mailbox.address);
        }
    }
    for (const SMTPPart &part : content.parts) {
        if (!isFoldedValue(part.contentDisposition) || !isFoldedValue(part.contentType)
            || !isFoldedValue(part.contentTransferEncoding))
            return SMTPError::set(error, SMTPError::kInvalidHeader, QStringLiteral("part header"));
    }
    return true;
}

QByteArray build(const SMTPMessageContent &content)
{
    // The boundary is chosen before any text is written, because the Content-Type header and every
    // delimiter must use the same value.
    const QByteArray boundary = boundaryFor(content.parts);
    QByteArray text;
    text += "Date: " + dateValue(content.date) + "\r\n";
    text += "Message-ID: <" + content.messageID.toUtf8() + ">\r\n";
    SMTPAddress from;
    from.displayName = content.fromName;
    from.address = content.fromEmail;
    text += "From: " + SMTPHeaderEncoding::formatMailbox(from) + "\r\n";
    if (!content.to.isEmpty())
        text += "To: " + SMTPHeaderEncoding::formatMailboxList(content.to) + "\r\n";
    if (!content.cc.isEmpty())
        text += "Cc: " + SMTPHeaderEncoding::formatMailboxList(content.cc) + "\r\n";
    text += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    // The extra CRLF after Subject is the empty line that ends the header block.
    text += "Subject: " + SMTPHeaderEncoding::encodeText(content.subject) + "\r\n\r\n";
    text += "--" + boundary + "\r\n";
    for (qsizetype index = 0; index < content.parts.size(); ++index) {
        const SMTPPart &part = content.parts[index];
        // An empty disposition leaves out the header entirely; Content-Type and
        // Content-Transfer-Encoding are always written.
        if (!part.contentDisposition.isEmpty())
            text += "Content-Disposition: " + part.contentDisposition + "\r\n";
        text += "Content-Type: " + part.contentType + "\r\n";
        text += "Content-Transfer-Encoding: " + part.contentTransferEncoding + "\r\n\r\n";
        text += part.message;
        text += "\r\n";
        // Between parts, the delimiter opens the next part. After the last part comes the close
        // delimiter "--boundary--". With three parts, the delimiters after parts 0 and 1 open the
        // next part, and the one after part 2 closes the body.
        text += "--" + boundary + (index + 1 < content.parts.size() ? "\r\n" : "--\r\n");
    }
    // Transparency runs over the whole text, so a content line that starts with "." is doubled.
    // The end mark is appended afterwards so that it is not escaped.
    return transparent(text) + ".\r\n";
}

QByteArray transparent(QByteArrayView text)
{
    QByteArray result;
    // Leaves room for about one added dot every 64 bytes, plus a closing CRLF.
    result.reserve(text.size() + text.size() / 64 + 2);
    bool atLineStart = true;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '\r' || c == '\n') {
            // CRLF, a bare CR or a bare LF each become one CRLF. For example "a\rb\nc" becomes
            // "a\r\nb\r\nc\r\n".
            if (c == '\r' && index + 1 < text.size() && text[index + 1] == '\n')
                ++index;
            result += "\r\n";
            atLineStart = true;
            continue;
        }
        // Only a dot at the start of a line is doubled: ".x" becomes "..x", while "a.b" is
        // unchanged.
        if (atLineStart && c == '.')
            result += '.';
        result += c;
        atLineStart = false;
    }
    // Closes an unterminated last line so the end mark appended by build starts a line of its own.
    // Empty input stays empty.
    if (!atLineStart)
        result += "\r\n";
    return result;
}

} // namespace SMTPMessageText
