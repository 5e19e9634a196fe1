/*
 * Reads vCard bytes in three passes: lines are unfolded and quoted-printable values decoded, each
 * line is split into group, name, parameters and raw value, and lines between BEGIN:VCARD and
 * END:VCARD collect into cards. Values stay escaped in rawValue; value() and components() unescape
 * on demand.
 */
#include "Platform/AddressBook/VCard.h"

namespace {

QString unescape(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text[index];
        // A backslash at the very end has nothing to escape and is kept; "\n" and "\N" become a
        // line break, and any other escaped character stands for itself, so "\," gives ",".
        if (character != u'\\' || index + 1 == text.size()) {
            result.append(character);
            continue;
        }
        const QChar next = text[++index];
        result.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
    }
    return result;
}

// Splits at the separator where it is not escaped.
QList<QStringView> splitUnescaped(QStringView text, QChar separator)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // The character after a backslash is skipped, so "a\;b;c" splits into "a\;b" and "c"; the
        // escapes stay for unescape to remove.
        if (text[index] == u'\\') {
            ++index;
            continue;
        }
        if (text[index] == separator) {
            parts.append(text.mid(start, index - start));
            start = index + 1;
        }
    }
    // The text after the last separator is always added, so text without a separator gives one
    // part.
    parts.append(text.mid(start));
    return parts;
}

// Splits at the separator outside double quotes.
QStringList splitOutsideQuotes(const QString &text, QChar separator)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar character : text) {
        // Quote marks toggle the state and are dropped from the parts; an unbalanced quote keeps
        // the rest of the text in one part.
        if (character == u'"') {
            quoted = !quoted;
            continue;
        }
        if (character == separator && !quoted) {
            parts.append(current);
            current.clear();
            continue;
        }
        current.append(character);
    }
    parts.append(current);
    return parts;
}

QByteArray decodeQuotedPrintable(const QByteArray &text)
{
    QByteArray result;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // An "=" with two hexadecimal digits after it becomes that byte, "=41" giving 0x41 ('A');
        // an "=" too near the end, or followed by other characters, is copied unchanged.
        if (text[index] == '=' && index + 2 < text.size()) {
            bool ok = false;
            const int byte = text.mid(index + 1, 2).toInt(&ok, 16);
            if (ok) {
                result.append(char(byte));
                index += 2;
                continue;
            }
        }
        result.append(text[index]);
    }
    return result;
}

// Joins folded lines: version 3 and 4 fold with a leading space or tab; quoted-printable values of
// version 2.1 continue after a line ending in "=".
QStringList unfoldedLines(const QByteArray &bytes)
{
    QList<QByteArray> raw = bytes.split('\n');
    QList<QByteArray> lines;
    for (QByteArray line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A line opening with a space or tab joins the previous one without that first character;
        // such a line at the very start stays on its own.
        if (!lines.isEmpty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.last().append(line.mid(1));
            continue;
        }
        // A soft line break: the trailing "=" is dropped and the next line joined on; the whole
        // line, value included, is searched for the encoding's name.
        if (!lines.isEmpty() && lines.last().endsWith('=') && lines.last().toUpper().contains("QUOTED-PRINTABLE")) {
            lines.last().chop(1);
            lines.last().append(line);
            continue;
        }
        lines.append(line);
    }
    QStringList text;
    for (const QByteArray &line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        // Only the value after the first colon is decoded, and only when the part before it names
        // the encoding; every line is then read as UTF-8.
        if (colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE"))
            text.append(QString::fromUtf8(line.left(colon + 1) + decodeQuotedPrintable(line.mid(colon + 1))));
        else
            text.append(QString::fromUtf8(line));
    }
    return text;
}

bool parseLine(const QString &line, VCardProperty *property)
{
    // The value begins after the first colon outside a quoted parameter value.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype index = 0; index < line.size(); ++index) {
        if (line[index] == u'"')
            quoted = !quoted;
        else if (line[index] == u':' && !quoted) {
            colon = index;
            break;
        }
    }
    if (colon <= 0)
        return false;
    const QStringList head = splitOutsideQuotes(line.left(colon), u';');
    QString name = head.first().trimmed();
    // The group is everything before the last dot, so "item1.TEL" gives group "item1" and name
    // "TEL".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        property->group = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (name.isEmpty())
        return false;
    property->name = name.toUpper();
    for (const QString &parameter : head.mid(1)) {
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0) {
            // Version 2.1: "TEL;CELL;WORK:".
            if (!parameter.trimmed().isEmpty())
                property->parameters.append({ QStringLiteral("TYPE"), parameter.trimmed().toLower() });
            continue;
        }
        const QString parameterName = parameter.left(equals).trimmed().toUpper();
        // Comma-separated values become one entry each, so "TYPE=work,voice" adds two TYPE
        // entries; only TYPE values are lowered.
        for (const QString &value : splitOutsideQuotes(parameter.mid(equals + 1), u',')) {
            property->parameters.append(
                { parameterName, parameterName == QLatin1String("TYPE") ? value.trimmed().toLower() : value.trimmed() });
        }
    }
    property->rawValue = line.mid(colon + 1);
    return true;
}

} // namespace

QStringList VCardProperty::types() const
{
    QStringList result;
    for (const auto &[name, value] : parameters) {
        if (name == QLatin1String("TYPE"))
            result.append(value);
    }
    return result;
}

bool VCardProperty::hasType(const QString &type) const
{
    return types().contains(type.toLower());
}

bool VCardProperty::isPreferred() const
{
    for (const auto &[name, value] : parameters) {
        if ((name == QLatin1String("TYPE") && value == QLatin1String("pref"))
            || (name == QLatin1String("PREF") && value == QLatin1String("1")))
            return true;
    }
    return false;
}

QString VCardProperty::value() const
{
    return unescape(rawValue);
}

QStringList VCardProperty::components() const
{
    QStringList result;
    for (QStringView part : splitUnescaped(rawValue, u';'))
        result.append(unescape(part));
    return result;
}

QList<VCardProperty> VCard::propertiesNamed(const QString &name) const
{
    QList<VCardProperty> result;
    for (const VCardProperty &property : properties) {
        if (property.name == name)
            result.append(property);
    }
    return result;
}

namespace VCardReader {

QList<VCard> parse(const QByteArray &bytes)
{
    QList<VCard> cards;
    // Oversized input gives no cards at all rather than a partial read.
    if (bytes.size() > kMaxBytes)
        return cards;
    bool inCard = false;
    VCard card;
    for (const QString &line : unfoldedLines(bytes)) {
        VCardProperty property;
        if (!parseLine(line, &property))
            continue;
        // A second BEGIN inside an open card discards what was read and starts afresh; a card
        // never closed by END is not appended.
        if (property.name == QLatin1String("BEGIN") && property.value().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            inCard = true;
            card = VCard();
            continue;
        }
        if (!inCard)
            continue;
        if (property.name == QLatin1String("END") && property.value().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            cards.append(card);
            inCard = false;
            continue;
        }
        // Properties past the limit are dropped while the card still closes normally.
        if (card.properties.size() < kMaxPropertiesPerCard)
            card.properties.append(property);
    }
    return cards;
}

} // namespace VCardReader
