/*
 * Splits one unfolded header line into a field name, a value and parameters. The name is the text
 * before the first colon. The rest is cut at semicolons outside double quotes: the first piece is
 * the value and each later piece a key=value parameter. Values and parameters become text in the
 * form's encoding through decode.
 */
#include "HTTP/Core/Mime/MultipartMessageHeaderField.h"

#include "HTTP/HTTPLog.h"

#include <QStringDecoder>

namespace {

std::optional<QString> decode(const QByteArray &bytes, const QByteArray &encoding)
{
    // An encoding name unknown to Qt falls back to UTF-8. Bytes that are invalid in the encoding
    // give an empty result rather than text with substitutes.
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<MultipartMessageHeaderField> MultipartMessageHeaderField::parse(const QByteArray &line, const QByteArray &formEncoding)
{
    const qsizetype colon = line.indexOf(':');
    // A colon at position 0, meaning no name, or no colon at all rejects the line.
    if (colon <= 0) {
        HTTPLog::error(QStringLiteral("MultipartFormDataParser: Bad format.No colon in field header."));
        return std::nullopt;
    }
    const QByteArray name = line.left(colon).trimmed();
    for (char c : name) {
        // The trimmed name must be printable ASCII with no space or control character, so blanks
        // around it are allowed but not inside it.
        if (static_cast<unsigned char>(c) > 0x7f || c <= ' ') {
            HTTPLog::error(QStringLiteral("MultipartFormDataParser: Bad MIME header name."));
            return std::nullopt;
        }
    }
    MultipartMessageHeaderField field;
    field.m_name = QString::fromLatin1(name);

    // The value runs to the first ";" outside quotes; the parameters follow, "name=value" or
    // name="quoted \"value\"", separated by ";".
    const QByteArray rest = line.mid(colon + 1);
    QList<QByteArray> pieces;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // Inside quotes a backslash and the character after it are copied together, so an escaped
        // quote neither ends the quoted run nor splits on ";". The escapes are undone later.
        if (quoted && c == '\\' && i + 1 < rest.size()) {
            current.append(c);
            current.append(rest[++i]);
            continue;
        }
        // The quote character itself stays in the piece; it is stripped per parameter below.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            pieces.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    // The text after the last ";" becomes the last piece. With an unterminated quote, the rest of
    // the line ends up in that one piece.
    pieces.append(current);
    if (quoted)
        HTTPLog::warning(QStringLiteral("MultipartFormDataParser: unterminated quote in header %1").arg(field.m_name));

    // pieces always has at least the entry appended above, so takeFirst has a value. The value is
    // trimmed but keeps any quotes it has.
    const std::optional<QString> value = decode(pieces.takeFirst().trimmed(), formEncoding);
    if (!value) {
        HTTPLog::error(QStringLiteral("MultipartFormDataParser: Bad MIME header value for header name: '%1'").arg(field.m_name));
        return std::nullopt;
    }
    field.m_value = *value;
    for (const QByteArray &piece : pieces) {
        const QByteArray parameter = piece.trimmed();
        // Empty pieces, such as those from a trailing ";", are skipped.
        if (parameter.isEmpty())
            continue;
        const qsizetype equals = parameter.indexOf('=');
        // A parameter with no "=", or nothing before it, rejects the whole field, not only this
        // parameter.
        if (equals <= 0) {
            HTTPLog::error(QStringLiteral("MultipartFormDataParser: Bad params for header with name '%1' and value '%2'")
                               .arg(field.m_name, field.m_value));
            return std::nullopt;
        }
        const QString key = QString::fromLatin1(parameter.left(equals).trimmed());
        QByteArray raw = parameter.mid(equals + 1).trimmed();
        // Example: name="a\"b" yields a"b. Only a value both starting and ending with a quote is
        // unquoted.
        if (raw.size() >= 2 && raw.startsWith('"') && raw.endsWith('"')) {
            raw = raw.mid(1, raw.size() - 2);
            QByteArray unescaped;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size())
                    ++i;
                unescaped.append(raw[i]);
            }
            raw = unescaped;
        }
        const std::optional<QString> parameterValue = decode(raw, formEncoding);
        // An undecodable parameter is dropped with a warning while the field is kept. A later
        // parameter with the same key replaces an earlier one.
        if (!parameterValue) {
            HTTPLog::warning(QStringLiteral("MultipartFormDataParser: Failed to exctract paramValue for key %1 in header %2").arg(key, field.m_name));
            continue;
        }
        field.m_params.insert(key, *parameterValue);
    }
    return field;
}

QString MultipartMessageHeaderField::description() const
{
    QStringList params;
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        params.append(it.key() + QLatin1Char('=') + it.value());
    return QStringLiteral("%1:%2\n params: {%3}").arg(m_name, m_value, params.join(QStringLiteral(", ")));
}
