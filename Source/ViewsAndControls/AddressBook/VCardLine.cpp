/*
 * Parses vCard text into property lines. The data is decoded as UTF-8, split into physical lines
 * and unfolded. Each logical line is then split at its first unquoted colon into a name with
 * parameters and a raw value. The value stays escaped; text() and components() unescape it when
 * asked, components() first splitting at unescaped semicolons.
 */
#include "ViewsAndControls/AddressBook/VCardLine.h"

namespace {

QString unescaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash before n or N becomes a newline, and before any other character yields that
        // character; a lone backslash at the end is kept.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            result.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n')) : next);
        } else {
            result.append(c);
        }
    }
    return result;
}

// Splits at `separator` outside double quotes.
QStringList splitOutsideQuotes(const QString &text, QChar separator)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (QChar c : text) {
        // Quote marks toggle the quoted state and are dropped from the output: `"a,b",c` split at
        // commas gives a,b and c.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == separator && !quoted)
            parts.append(std::exchange(current, QString()));
        else
            current.append(c);
    }
    // The last piece is always appended, so empty text gives one empty part.
    parts.append(current);
    return parts;
}

std::optional<VCardLine> parseLine(const QString &line)
{
    // The name and parameters end at the first colon outside quotes.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(':') && !quoted) {
            colon = i;
            break;
        }
    }
    // A line with no colon, or with one at its start (an empty name), is dropped.
    if (colon <= 0)
        return std::nullopt;
    VCardLine parsed;
    parsed.value = line.mid(colon + 1);
    const QStringList head = splitOutsideQuotes(line.left(colon), QLatin1Char(';'));
    QString name = head.first().trimmed().toUpper();
    // A group prefix is dropped: item1.TEL becomes TEL.
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name = name.mid(dot + 1);
    parsed.name = name;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString &parameter = head.at(i);
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        // A bare parameter ("WORK") is a type, as older writers put it.
        const QString key = equals < 0 ? QStringLiteral("TYPE") : parameter.left(equals).trimmed().toUpper();
        const QString values = equals < 0 ? parameter : parameter.mid(equals + 1);
        for (QString value : splitOutsideQuotes(values, QLatin1Char(','))) {
            value = value.trimmed();
            // TYPE values are lower-cased for the label checks, and a parameter with several
            // values inserts each one under its key.
            parsed.parameters.insert(key, key == QLatin1String("TYPE") ? value.toLower() : value);
        }
    }
    return parsed;
}

} // namespace

QList<VCardLine> VCardLine::parse(const QByteArray &data)
{
    QList<VCardLine> lines;
    QStringList unfolded;
    for (QString physical : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        // Carriage returns of CR LF line ends are removed here.
        if (physical.endsWith(QLatin1Char('\r')))
            physical.chop(1);
        // A line that begins with a space or tab continues the one before.
        if (!unfolded.isEmpty() && (physical.startsWith(QLatin1Char(' ')) || physical.startsWith(QLatin1Char('\t'))))
            unfolded.last().append(physical.mid(1));
        else if (!physical.isEmpty())
            unfolded.append(physical);
    }
    for (const QString &line : std::as_const(unfolded)) {
        if (std::optional<VCardLine> parsed = parseLine(line))
            lines.append(std::move(*parsed));
    }
    return lines;
}

QString VCardLine::text() const
{
    return unescaped(value);
}

QStringList VCardLine::components() const
{
    QStringList parts;
    qsizetype start = 0;
    // The loop runs to value.size() inclusive to close the last component, and an escaped
    // character is skipped so \; does not split: Doe;Jane;; gives Doe, Jane and two empty parts.
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value.at(i) == QLatin1Char(';')) {
            parts.append(unescaped(QStringView(value).mid(start, i - start)));
            start = i + 1;
        } else if (value.at(i) == QLatin1Char('\\')) {
            ++i;
        }
    }
    return parts;
}

QStringList VCardLine::types() const
{
    return parameters.values(QStringLiteral("TYPE"));
}

bool VCardLine::isPreferred() const
{
    // Either a pref type value or a PREF parameter, whatever its value, marks the line preferred.
    return types().contains(QLatin1String("pref")) || parameters.contains(QStringLiteral("PREF"));
}
