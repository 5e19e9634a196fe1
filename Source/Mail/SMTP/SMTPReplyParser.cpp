/*
 * Splits buffered server bytes into lines, checks each one as an SMTP reply line, and groups
 * continuation lines into one SMTPReply. append only buffers. next consumes lines until one reply
 * closes, and keeps a partly read reply in m_pending across calls. After any failed check the
 * parser refuses all input until reset.
 */
#include "Mail/SMTP/SMTPReplyParser.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void SMTPReplyParser::append(QByteArrayView bytes)
{
    if (!m_bad)
        m_buffer.append(bytes);
}

SMTPReplyParser::Status SMTPReplyParser::next(SMTPReply *reply)
{
    while (!m_bad) {
        // The search resumes at m_scanned, so bytes already searched without finding a line end
        // are not searched again on each call.
        const qsizetype end = m_buffer.indexOf('\n', m_scanned);
        if (end < 0) {
            m_scanned = m_buffer.size();
            // A line that is already too long is refused before its end arrives, which bounds the
            // buffer's size.
            if (m_buffer.size() > kMaxLineBytes)
                return fail(QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLineBytes));
            return Status::NeedMore;
        }
        if (end > kMaxLineBytes)
            return fail(QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLineBytes));
        QByteArrayView line = QByteArrayView(m_buffer).first(end);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray taken = line.toByteArray();
        m_buffer.remove(0, end + 1);
        m_scanned = 0;
        // Blank lines are skipped even in the middle of a multi-line reply.
        if (taken.trimmed().isEmpty())
            continue; // blank lines carry nothing

        m_receivedLines << QString::fromUtf8(taken);
        // The first digit must be 2 to 5. "250-SIZE" passes; "120 x" and "25" fail.
        if (taken.size() < 3 || !isDigit(taken[0]) || !isDigit(taken[1]) || !isDigit(taken[2]) || taken[0] < '2'
            || taken[0] > '5')
            return fail(QStringLiteral("a reply line does not start with a code"));
        const int code = taken.left(3).toInt();
        // A bare "250" with nothing after it counts as a closing line.
        const char separator = taken.size() > 3 ? taken[3] : ' ';
        if (separator != ' ' && separator != '-')
            return fail(QStringLiteral("a reply code is not followed by a blank or a hyphen"));
        if (!m_pending.lines.isEmpty() && code != m_pending.code)
            return fail(QStringLiteral("the lines of one reply carry different codes"));
        if (m_pending.lines.size() >= kMaxReplyLines)
            return fail(QStringLiteral("a reply has more than %1 lines").arg(kMaxReplyLines));
        m_pending.code = code;
        // mid(4) drops the code and its separator; "250" gives an empty text entry.
        m_pending.lines << QString::fromUtf8(taken.mid(4));
        if (separator == ' ') {
            *reply = std::exchange(m_pending, SMTPReply());
            return Status::Reply;
        }
    }
    return Status::Bad;
}

QStringList SMTPReplyParser::takeReceivedLines()
{
    return std::exchange(m_receivedLines, QStringList());
}

void SMTPReplyParser::reset()
{
    m_buffer.clear();
    m_scanned = 0;
    m_pending = SMTPReply();
    m_receivedLines.clear();
    m_errorString.clear();
    m_bad = false;
}

SMTPReplyParser::Status SMTPReplyParser::fail(const QString &why)
{
    m_bad = true;
    m_errorString = why;
    // The buffer is cleared because append keeps nothing more and next returns Bad before reading.
    m_buffer.clear();
    return Status::Bad;
}
