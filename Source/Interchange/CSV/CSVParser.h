// Reads delimited text (RFC 4180) into rows of string fields. A parser takes bytes piece by piece and
// does no I/O itself; `readFile` feeds it a file. The CSV import window reads every client, line-item
// and catalogue file through it. One parser per input; not safe for use from two threads at once.
//
// Quoting: a double quote opens a quoted field only at the start of a field; inside it, two double
// quotes stand for one, and delimiters and line ends are text. A double quote anywhere else is an
// ordinary character. Records end at CR, LF or CRLF outside quotes; blank lines give no rows. NUL is an
// ordinary character. The last record needs no line end.
#pragma once

#include "Interchange/CSV/TextCodec.h"
#include "Platform/Core/Error.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Something the reader noticed in the file, apart from its data: undecodable bytes, a quoted field
// still open at the end. The rows are complete all the same.
struct CSVIssue
{
    qint64 line = 0; // 1-based physical line
    QString message;

    bool operator==(const CSVIssue &) const = default;
};

struct CSVContent
{
    QList<QStringList> rows;
    QList<CSVIssue> issues;
    QChar delimiter; // the one used; null when the first line held none and each record is one field
    QByteArray encoding; // the one used (a byte-order mark wins over the one asked for)
};

class CSVParser
{
public:
    static constexpr qsizetype kReadChunkBytes = 64 * 1024;
    // The candidates of detection, earliest in the first line wins.
    static constexpr char16_t kDelimiterCandidates[] = {u',', u';', u'\t'};

    // `delimiter` null: detected from the first line.
    explicit CSVParser(const QByteArray &encoding = "UTF-8", QChar delimiter = QChar());

    // False when the encoding is unknown; the parser then reads nothing.
    bool isValid() const { return m_decoder.isValid(); }

    void feed(QByteArrayView bytes);
    // The end of the input: the last record and what is still open are settled.
    void finish();

    const QList<QStringList> &rows() const { return m_content.rows; }
    const QList<CSVIssue> &issues() const { return m_content.issues; }
    QChar delimiter() const { return m_content.delimiter; }
    CSVContent takeContent();

    // The first delimiter candidate of the first line, skipping a quoted first field; null when the
    // line holds none. Nothing while `text` may not yet hold the whole first line (`atEnd` false).
    static std::optional<QChar> detectDelimiter(QStringView text, bool atEnd);

    // The whole file; nothing and *error when it cannot be opened or read, or the encoding is unknown.
    static std::optional<CSVContent> readFile(const QString &path, const QByteArray &encoding = "UTF-8",
                                              QChar delimiter = QChar(), Error *error = nullptr);

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    void take(const QString &text, const QList<qsizetype> &errorPositions);
    void scan(QStringView text, const QList<qsizetype> &errorPositions);
    void endField();
    void endRecord();
    void countLine(QChar c);
    void noteUndecodable();

    TextDecoder m_decoder;
    CSVContent m_content;
    bool m_delimiterKnown = false;
    QString m_pending; // text held until the delimiter is known
    QList<qsizetype> m_pendingErrors;

    State m_state = State::FieldStart;
    QStringList m_fields;
    QString m_field;
    bool m_fieldQuoted = false;
    qint64 m_line = 1;
    qint64 m_fieldLine = 1;
    bool m_afterCR = false;
    qint64 m_lastUndecodableLine = 0;
    bool m_finished = false;
};
