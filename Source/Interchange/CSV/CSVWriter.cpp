/*
 * Writes records as delimited text, either into an in-memory string (default constructor) or into
 * a file, atomically through QSaveFile or directly through QFile. Each field is converted to text
 * and quoted when needed. From the second field on, a delimiter is written first; writeLine ends
 * the record. The first open, encoding or write failure is latched and later writes are dropped.
 * closeFile, also run by the destructor, commits or flushes the file and reports that failure.
 */
#include "Interchange/CSV/CSVWriter.h"

#include "Interchange/CSV/TextCodec.h"
#include "Interchange/InterchangeLog.h"
#include "Platform/Core/GenericException.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace {

bool isNewline(QChar c)
{
    // The range \n..\r takes in LF, VT, FF and CR, besides NEL and the Unicode line and paragraph
    // separators.
    return (c >= u'\n' && c <= u'\r') || c == u'\x85' || c == u'\x2028' || c == u'\x2029';
}

} // namespace

QString CSVWriter::fieldText(const QVariant &value)
{
    // Invalid and null variants both write an empty field.
    if (!value.isValid() || value.isNull())
        return {};
    // Decimal is a custom meta type, so it is checked before the switch on builtin ids.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // Booleans are written as 1 and 0, which the import's boolean reading takes back.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

CSVWriter::CSVWriter() = default;

CSVWriter::CSVWriter(const QString &path, Atomicity atomicity)
    : m_path(path)
{
    // With Atomic the target is replaced only when closeFile commits; otherwise the file is
    // truncated and written in place.
    if (atomicity == Atomicity::Atomic)
        m_file = std::make_unique<QSaveFile>(path);
    else
        m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(m_file->errorString());
}

CSVWriter::~CSVWriter()
{
    Error error;
    // A string writer has no file, so nothing is logged for it.
    if (!closeFile(&error) && m_file)
        InterchangeLog::error(error.localizedDescription());
}

void CSVWriter::setDelimiter(const QString &delimiter)
{
    // Throws once anything is written, since earlier fields already used the old delimiter.
    if (m_hasStarted)
        throw GenericException(QStringLiteral("You cannot set a delimiter after writing has started"));
    // Exactly one character; line breaks, the quote, and # and backslash, which needsQuotes treats
    // as special, cannot delimit.
    if (delimiter.size() != 1 || isNewline(delimiter[0]) || delimiter == u"\"" || delimiter == u"#"
        || delimiter == u"\\")
        throw GenericException(QStringLiteral("%1 cannot be used as a delimiter").arg(delimiter));
    m_delimiter = delimiter;
}

void CSVWriter::setEncoding(const QByteArray &encoding)
{
    // Ignored silently after the first write; an empty name means UTF-8.
    if (!m_hasStarted)
        m_encoding = encoding.isEmpty() ? QByteArray("UTF-8") : encoding;
}

bool CSVWriter::needsQuotes(const QString &text, QChar delimiter)
{
    // A leading # is quoted so the field cannot be taken for a line from writeCommentLine.
    if (text.startsWith(u'#'))
        return true;
    for (QChar c : text) {
        if (c == delimiter || c == u'"' || c == u'\\' || isNewline(c))
            return true;
    }
    return false;
}

void CSVWriter::writeField(const QVariant &value)
{
    m_hasStarted = true;
    QString text = fieldText(value);
    if (m_currentField > 0)
        write(m_delimiter);
    if (needsQuotes(text, m_delimiter[0]))
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    // Only the first field's emptiness is tracked; writeLine uses it when that field is the
    // record's only one.
    if (m_currentField == 0)
        m_onlyFieldIsEmpty = text.isEmpty();
    write(text);
    ++m_currentField;
}

void CSVWriter::writeFields(const QVariantList &values)
{
    for (const QVariant &value : values)
        writeField(value);
}

void CSVWriter::writeLine()
{
    // A line of one empty field would be a blank line, which readers skip: the record would be lost.
    if (m_currentField == 1 && m_onlyFieldIsEmpty)
        write(QStringLiteral("\"\""));
    write(QStringLiteral("\n"));
    m_currentField = 0;
}

void CSVWriter::writeLineWithFields(const QVariantList &values)
{
    writeFields(values);
    writeLine();
}

void CSVWriter::writeCommentLine(const QString &text)
{
    // An unfinished record is ended first so the comment starts its own line; its text is not
    // escaped.
    if (m_currentField > 0)
        writeLine();
    write(u'#' + text + u'\n');
}

void CSVWriter::write(const QString &text)
{
    m_hasStarted = true;
    // Without a file the text builds up in m_string.
    if (!m_file) {
        m_string += text;
        return;
    }
    if (!m_error.isNull() || m_closed)
        return;
    qsizetype unencodable = -1;
    // TextEncoder gives the position of the first character it cannot encode, or leaves -1 when
    // the encoding itself is unknown.
    const std::optional<QByteArray> bytes = m_encoding == "UTF-8" ? std::optional<QByteArray>(text.toUtf8())
                                                                  : TextEncoder::encode(text, m_encoding, &unencodable);
    if (!bytes) {
        fail(unencodable < 0 ? QStringLiteral("the text encoding “%1” is not known.")
                                   .arg(QString::fromLatin1(m_encoding))
                             : QStringLiteral("“%1” cannot be written in the text encoding “%2”.")
                                   .arg(text.mid(unencodable, 1), QString::fromLatin1(m_encoding)));
        return;
    }
    // A short write counts as a failure.
    if (m_file->write(*bytes) != bytes->size())
        fail(m_file->errorString());
}

void CSVWriter::fail(const QString &reason)
{
    // Only the first failure is kept, so the message names the original cause.
    if (m_error.isNull()) {
        m_error = Error(Error::kAppDomain, Error::kAppCode,
                        QStringLiteral("The file “%1” could not be written: %2").arg(m_path, reason),
                        {{Error::kFilePathKey, m_path}});
    }
}

bool CSVWriter::closeFile(Error *error)
{
    if (m_file && !m_closed) {
        m_closed = true;
        // A QSaveFile with a latched error is cancelled, so commit fails and the target stays as
        // it was; that commit failure does not replace the first error.
        if (auto *saveFile = dynamic_cast<QSaveFile *>(m_file.get())) {
            if (!m_error.isNull())
                saveFile->cancelWriting();
            if (!saveFile->commit())
                fail(saveFile->errorString());
        } else {
            // A plain QFile keeps whatever was written, even after an error.
            if (!m_file->flush())
                fail(m_file->errorString());
            m_file->close();
        }
    }
    // m_closed makes the file steps run once; later calls only report the latched error.
    if (!m_error.isNull())
        return Error::set(error, m_error);
    return true;
}
