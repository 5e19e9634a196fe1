// Reads SMTP replies out of the bytes a server sends, with no I/O of its own: bytes go in as they
// arrive, whole replies come out. Lines end at CRLF (a bare LF is taken too) and are decoded only once
// complete, so a character or a line split across two reads is read whole. A reply is one line
// "ddd text" or several "ddd-text" lines closed by a "ddd text" line with the same code.
// Not thread-safe; one parser per connection.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct SMTPReply
{
    int code = 0;
    // The text after the code and its separator, one entry per line.
    QStringList lines;

    // The lines joined by blanks, for messages to the user.
    QString text() const { return lines.join(QLatin1Char(' ')); }
    bool isFailure() const { return code >= 400; }
};

class SMTPReplyParser
{
public:
    // RFC 5321 allows 512 bytes a reply line; servers stretch that, but nothing honest needs more.
    static constexpr qsizetype kMaxLineBytes = 4096;
    static constexpr int kMaxReplyLines = 200;

    enum class Status {
        NeedMore, // no complete reply yet
        Reply, // *reply holds the next reply
        Bad, // the bytes are no SMTP reply; the parser stays bad
    };

    void append(QByteArrayView bytes);
    // Takes the next complete reply out of the bytes received so far.
    Status next(SMTPReply *reply);

    // Why the bytes were refused, once next() answered Bad.
    const QString &errorString() const { return m_errorString; }
    // Every line taken so far that no caller has fetched yet, as received (for the log).
    QStringList takeReceivedLines();
    // Drops what was received, e.g. when TLS starts and plain bytes no longer count.
    void reset();

private:
    Status fail(const QString &why);

    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already searched for a line end
    SMTPReply m_pending; // lines of a reply not yet closed
    QStringList m_receivedLines;
    QString m_errorString;
    bool m_bad = false;
};
