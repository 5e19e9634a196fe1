/*
 * Reads the EHLO reply line by line, skipping the greeting, and switches on each line's keyword to
 * set the matching capability flag.
 */
#include "Mail/SMTP/SMTPCapabilities.h"

#include <QRegularExpression>

SMTPCapabilities SMTPCapabilities::fromEHLOReply(const SMTPReply &reply)
{
    SMTPCapabilities capabilities;
    for (qsizetype index = 1; index < reply.lines.size(); ++index) {
        // Old servers write "AUTH=LOGIN PLAIN".
        static const QRegularExpression separators(QStringLiteral("[ =]"));
        // Upper-casing makes keywords case-insensitive. Splitting on blanks and "=" turns
        // "AUTH=LOGIN PLAIN" into AUTH, LOGIN and PLAIN.
        const QStringList words = reply.lines[index].toUpper().split(separators, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString &keyword = words.first();
        if (keyword == QLatin1String("STARTTLS")) {
            capabilities.startTLS = true;
        } else if (keyword == QLatin1String("8BITMIME")) {
            capabilities.eightBitMIME = true;
        } else if (keyword == QLatin1String("SMTPUTF8")) {
            capabilities.smtpUTF8 = true;
        } else if (keyword == QLatin1String("AUTH")) {
            // OR-ing keeps the mechanisms of every AUTH line when a server sends more than one.
            capabilities.authPLAIN |= words.contains(QLatin1String("PLAIN"));
            capabilities.authLOGIN |= words.contains(QLatin1String("LOGIN"));
            capabilities.authCRAMMD5 |= words.contains(QLatin1String("CRAM-MD5"));
            capabilities.authDIGESTMD5 |= words.contains(QLatin1String("DIGEST-MD5"));
        }
    }
    return capabilities;
}
