// Writes delimited text field by field and line by line, to a file or into a string. The report export
// and the CSV export window write through it. A field holding the delimiter, a line end or a double
// quote, or beginning with "#", is put in double quotes with its double quotes doubled (RFC 4180);
// nothing else is changed, except that a line of one empty field is written as "" so that it is not a
// blank line, which readers skip. A file written atomically replaces its destination only when closed
// without a failure. One writer per output, used on one thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

class QFileDevice;

class CSVWriter
{
public:
    enum class Atomicity { Direct, Atomic };

    // Writes into a string (`stringValue`).
    CSVWriter();
    // Writes to the file: directly (an existing file is emptied at once) or atomically (the destination
    // stays as it was until `closeFile` succeeds). A file that cannot be opened fails every write and
    // the close.
    CSVWriter(const QString &path, Atomicity atomicity);
    // Closes the file (see closeFile); a failure is logged.
    ~CSVWriter();
    CSVWriter(const CSVWriter &) = delete;
    CSVWriter &operator=(const CSVWriter &) = delete;

    // One character, not a line end, the double quote, "#" or the backslash, and only before the first
    // field; otherwise raises GenericException and keeps the delimiter it had.
    void setDelimiter(const QString &delimiter);
    QString delimiter() const { return m_delimiter; }
    // The text encoding of the output, fixed at the first write; UTF-8 by default.
    void setEncoding(const QByteArray &encoding);
    QByteArray encoding() const { return m_encoding; }

    // A string as it is, null as an empty field, a Decimal in plain notation, a date in ISO 8601, a
    // boolean as 1 or 0, anything else as its text.
    void writeField(const QVariant &value);
    // The text writeField writes for a value, before quoting.
    static QString fieldText(const QVariant &value);
    void writeFields(const QVariantList &values);
    void writeLine();
    void writeLineWithFields(const QVariantList &values);
    // Ends an unfinished line first, then writes "#", the text and a line end.
    void writeCommentLine(const QString &text);

    // Finishes the output: an atomic file replaces its destination now. False and *error when anything
    // failed since the writer was made (opening, a write, a character the encoding cannot hold, the
    // replacement); an atomic destination is then left as it was. Closing again answers the same.
    bool closeFile(Error *error = nullptr);
    // The first failure, null while there is none.
    const Error &error() const { return m_error; }
    QString stringValue() const { return m_string; }

private:
    static bool needsQuotes(const QString &text, QChar delimiter);
    void write(const QString &text);
    void fail(const QString &reason);

    QString m_path;
    std::unique_ptr<QFileDevice> m_file; // null when writing into a string
    QString m_string;
    QString m_delimiter = QStringLiteral(",");
    QByteArray m_encoding = "UTF-8";
    bool m_hasStarted = false;
    int m_currentField = 0;
    bool m_onlyFieldIsEmpty = false; // the first field of the line was written as empty text
    bool m_closed = false;
    Error m_error;
};
