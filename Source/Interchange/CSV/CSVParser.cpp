/*
 * Decodes bytes as they arrive and splits the text into rows with a four-state machine. The partly
 * built field and record are kept across calls, so a record may span any number of chunks. Until
 * the delimiter is known, decoded text and the positions of undecodable characters wait in
 * m_pending; once the first line shows its delimiter, or at finish, the held text is scanned as
 * one piece. finish must come last: it flushes the decoder, settles a still unknown delimiter,
 * reports a quoted field left open and closes the last record.
 */
#include "Interchange/CSV/CSVParser.h"

#include <QFile>

namespace {

bool isCandidate(QChar c)
{
    for (char16_t candidate : CSVParser::kDelimiterCandidates) {
        if (c == candidate)
            return true;
    }
    return false;
}

} // namespace

CSVParser::CSVParser(const QByteArray &encoding, QChar delimiter)
    : m_decoder(encoding)
{
    // The requested encoding is replaced by the decoder's own at finish and takeContent, so a
    // byte-order mark can change it. A null delimiter leaves detection on.
    m_content.encoding = encoding;
    if (!delimiter.isNull()) {
        m_content.delimiter = delimiter;
        m_delimiterKnown = true;
    }
}

std::optional<QChar> CSVParser::detectDelimiter(QStringView text, bool atEnd)
{
    qsizetype i = 0;
    // Two quotes inside the field are skipped as one, as the scanner does. Example: "a,b";c yields
    // ';' because the comma lies inside the quoted field.
    if (!text.isEmpty() && text.front() == u'"') {
        // A quoted first field: its delimiters and line ends are text.
        for (i = 1;; ++i) {
            if (i >= text.size())
                return atEnd ? std::optional<QChar>(QChar()) : std::nullopt;
            if (text[i] != u'"')
                continue;
            // A quote ending an incomplete buffer may be the first of a doubled quote, so no
            // answer is given until more text or the end arrives.
            if (i + 1 >= text.size() && !atEnd)
                return std::nullopt;
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                ++i;
                continue;
            }
            ++i;
            break;
        }
    }
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isCandidate(c))
            return c;
        // The first line ended without a candidate: no delimiter, and each record is one field.
        if (c == u'\n' || c == u'\r')
            return QChar();
    }
    return atEnd ? std::optional<QChar>(QChar()) : std::nullopt;
}

void CSVParser::feed(QByteArrayView bytes)
{
    if (m_finished || !isValid())
        return;
    QList<qsizetype> errors;
    // The decoder's error positions are indexes into this piece of text.
    const QString text = m_decoder.decode(bytes, false, &errors);
    take(text, errors);
}

void CSVParser::finish()
{
    if (m_finished || !isValid())
        return;
    QList<qsizetype> errors;
    // Flushes bytes the decoder still holds, such as an incomplete sequence at the end.
    const QString text = m_decoder.decode({}, true, &errors);
    take(text, errors);
    m_finished = true;
    if (!m_delimiterKnown) {
        // A file whose only line never ended gets here with the delimiter unknown; detection at
        // the end always answers, null when no candidate was seen.
        m_content.delimiter = detectDelimiter(m_pending, true).value_or(QChar());
        m_delimiterKnown = true;
        scan(m_pending, m_pendingErrors);
        m_pending.clear();
    }
    // The open field's text is kept; endRecord below still adds it.
    if (m_state == State::Quoted) {
        m_content.issues.append({m_fieldLine, QStringLiteral("The quoted field that begins on line %1 is not closed "
                                                             "before the end of the file.")
                                                  .arg(m_fieldLine)});
    }
    endRecord();
    m_content.encoding = m_decoder.encoding();
}

CSVContent CSVParser::takeContent()
{
    m_content.encoding = m_decoder.encoding();
    // Leaves the parser with empty content.
    return std::exchange(m_content, CSVContent());
}

void CSVParser::take(const QString &text, const QList<qsizetype> &errorPositions)
{
    if (m_delimiterKnown) {
        scan(text, errorPositions);
        return;
    }
    // Positions are shifted by the length already pending so they stay valid in the joined text.
    for (qsizetype position : errorPositions)
        m_pendingErrors.append(m_pending.size() + position);
    m_pending += text;
    // Detection is retried over all pending text after each piece, since the first line may span
    // pieces.
    const std::optional<QChar> delimiter = detectDelimiter(m_pending, false);
    if (!delimiter)
        return;
    m_content.delimiter = *delimiter;
    m_delimiterKnown = true;
    scan(m_pending, m_pendingErrors);
    m_pending.clear();
    m_pendingErrors.clear();
}

void CSVParser::scan(QStringView text, const QList<qsizetype> &errorPositions)
{
    const QChar delimiter = m_content.delimiter;
    const bool hasDelimiter = !delimiter.isNull();
    qsizetype nextError = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Error positions must be ascending, as only the next one is compared with i. The issue is
        // noted before countLine, so it carries the character's own line.
        if (nextError < errorPositions.size() && errorPositions[nextError] == i) {
            ++nextError;
            noteUndecodable();
        }
        const bool lineEnd = c == u'\n' || c == u'\r';
        switch (m_state) {
        case State::FieldStart:
            // The start line is kept for the unclosed-quote message.
            m_fieldLine = m_line;
            if (c == u'"') {
                m_state = State::Quoted;
                m_fieldQuoted = true;
            } else if (hasDelimiter && c == delimiter) {
                endField();
            } else if (lineEnd) {
                // For CRLF the CR ends the record and the LF then meets an empty record, which
                // endRecord treats as blank, so CRLF never adds an empty row.
                endRecord();
            } else {
                m_field += c;
                m_state = State::Unquoted;
            }
            break;
        case State::Quoted:
            if (c == u'"')
                m_state = State::QuoteInQuoted;
            else
                m_field += c;
            break;
        case State::QuoteInQuoted:
            if (c == u'"') {
                m_field += c;
                m_state = State::Quoted;
                break;
            }
            // Text after the closing quote belongs to the field, as written.
            m_state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted:
            if (hasDelimiter && c == delimiter) {
                endField();
                m_state = State::FieldStart;
            } else if (lineEnd) {
                endRecord();
            } else {
                m_field += c;
            }
            break;
        }
        countLine(c);
    }
}

void CSVParser::countLine(QChar c)
{
    // A LF right after a CR belongs to the same line end and is not counted again.
    if (c == u'\r') {
        ++m_line;
        m_afterCR = true;
        return;
    }
    if (c == u'\n' && !m_afterCR)
        ++m_line;
    m_afterCR = false;
}

void CSVParser::noteUndecodable()
{
    // At most one issue per line, however many bad characters it holds.
    if (m_lastUndecodableLine == m_line)
        return;
    m_lastUndecodableLine = m_line;
    m_content.issues.append({m_line, QStringLiteral("Line %1 holds bytes that are not %2 text; they were replaced "
                                                    "by \uFFFD.")
                                         .arg(m_line)
                                         .arg(QString::fromLatin1(m_decoder.encoding()))});
}

void CSVParser::endField()
{
    m_fields.append(std::exchange(m_field, QString()));
    m_fieldQuoted = false;
}

void CSVParser::endRecord()
{
    // A line holding only "" is not blank: it is kept as one empty field.
    const bool blank = m_fields.isEmpty() && m_field.isEmpty() && !m_fieldQuoted;
    if (!blank) {
        endField();
        m_content.rows.append(std::exchange(m_fields, QStringList()));
    }
    m_field.clear();
    m_fieldQuoted = false;
    m_state = State::FieldStart;
}

std::optional<CSVContent> CSVParser::readFile(const QString &path, const QByteArray &encoding, QChar delimiter,
                                              Error *error)
{
    CSVParser parser(encoding, delimiter);
    if (!parser.isValid()) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The text encoding “%1” is not known.").arg(QString::fromLatin1(encoding)));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The file “%1” could not be opened: %2").arg(path, file.errorString()),
                   {{Error::kFilePathKey, path}});
        return std::nullopt;
    }
    // One buffer is reused for every read; feed decodes each piece before the next read overwrites
    // it.
    QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0) {
            Error::set(error, Error::kAppDomain, Error::kAppCode,
                       QStringLiteral("The file “%1” could not be read: %2").arg(path, file.errorString()),
                       {{Error::kFilePathKey, path}});
            return std::nullopt;
        }
        // 0 means end of file; a negative read discards everything parsed so far.
        if (read == 0)
            break;
        parser.feed(QByteArrayView(chunk.constData(), read));
    }
    parser.finish();
    return parser.takeContent();
}
