/*
 * Builds a part header from its raw block: the block is cut into logical lines, folded
 * continuation lines are joined, and each line is handed to MultipartMessageHeaderField::parse.
 * The lookups then search the stored fields by name without regard to case.
 */
#include "HTTP/Core/Mime/MultipartMessageHeader.h"

#include "HTTP/HTTPLog.h"

MultipartMessageHeader MultipartMessageHeader::parse(const QByteArray &block, const QByteArray &formEncoding)
{
    MultipartMessageHeader header;
    // A line ends at a CR LF not followed by white space: a folded line stays with its field.
    QByteArray line;
    qsizetype i = 0;
    // Fields are keyed by their exact name, so a later field with the same name replaces an
    // earlier one. An empty line adds nothing, and a line that does not parse is skipped with only
    // a warning.
    auto flush = [&] {
        if (line.isEmpty())
            return;
        if (const std::optional<MultipartMessageHeaderField> field = MultipartMessageHeaderField::parse(line, formEncoding))
            header.m_fields.insert(field->name(), *field);
        else
            HTTPLog::warning(QStringLiteral("MultipartFormDataParser: Failed to parse MIME header field. Input ASCII string:%1")
                                 .arg(QString::fromLatin1(line)));
        line.clear();
    };
    while (i < block.size()) {
        if (block[i] == '\r' && i + 1 < block.size() && block[i + 1] == '\n') {
            // Folding example: "Content-Type: a\r\n\tb" becomes "Content-Type: a b". The CR LF and
            // the leading blanks become a single space.
            const bool folded = i + 2 < block.size() && (block[i + 2] == ' ' || block[i + 2] == '\t');
            i += 2;
            if (folded) {
                line.append(' ');
                while (i < block.size() && (block[i] == ' ' || block[i] == '\t'))
                    ++i;
                continue;
            }
            flush();
            continue;
        }
        line.append(block[i++]);
    }
    // A last line without a CR LF still counts.
    flush();
    return header;
}

QString MultipartMessageHeader::value(const QString &name) const
{
    // The map compares keys exactly, so every field is walked. If names differing only in case are
    // present, the first one in key order wins.
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().value();
    }
    // text/plain is returned only when there are no fields at all, not when other fields are
    // present and Content-Type is absent.
    if (m_fields.isEmpty() && name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("text/plain");
    return {};
}

QString MultipartMessageHeader::param(const QString &field, const QString &parameter) const
{
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value().params().value(parameter);
    }
    return {};
}

QString MultipartMessageHeader::description() const
{
    QStringList fields;
    for (const MultipartMessageHeaderField &field : m_fields)
        fields.append(field.description());
    return fields.join(QLatin1Char('\n'));
}
