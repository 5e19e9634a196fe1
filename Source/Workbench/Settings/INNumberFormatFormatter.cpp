/*
 * Converts between a composed token string, read and written by VQTokenParser, and editable text
 * in which each token appears as {code}. stringForObjectValue tokenizes the stored value and
 * writes each token as its code in braces. getObjectValue scans the text, splits literals from
 * braced codes, checks each code against the roll, builds VQToken parts with their swap group and
 * composes them. It then tokenizes the result again to confirm that it reads back. m_roll decides
 * which token codes count as known.
 */
#include "Workbench/Settings/INNumberFormatFormatter.h"

#include "Platform/Foundation/StringTables.h"
#include "Tokens/VQToken.h"

#include <QRegularExpression>

namespace {

bool refuse(QString *errorDescription, const QString &reason)
{
    // The reason is written only when the caller asked for one, and the result is always false so
    // that callers can return it directly.
    if (errorDescription)
        *errorDescription = reason;
    return false;
}

// The group a token chip of the code swaps within (the resource "TokenGroups"), null for none.
QString tokenGroupName(const QString &code)
{
    // The first pattern that matches wins; for example "date_b" gives "month", and "client_nr"
    // gives a null string.
    static const QList<std::pair<QRegularExpression, QString>> groups {
        { QRegularExpression(QStringLiteral("^counter_")), QStringLiteral("counter") },
        { QRegularExpression(QStringLiteral("^ccounter_")), QStringLiteral("ccounter") },
        { QRegularExpression(QStringLiteral("^pcounter_")), QStringLiteral("pcounter") },
        { QRegularExpression(QStringLiteral("^date_[Yy]$")), QStringLiteral("year") },
        { QRegularExpression(QStringLiteral("^date_[mbB]$")), QStringLiteral("month") },
        { QRegularExpression(QStringLiteral("^date_[dej]$")), QStringLiteral("dayOfMonth") },
        { QRegularExpression(QStringLiteral("^date_[aA]$")), QStringLiteral("weekday") },
    };
    for (const auto &[pattern, name] : groups) {
        if (pattern.match(code).hasMatch())
            return name;
    }
    return {};
}

} // namespace

INNumberFormatFormatter::INNumberFormatFormatter(Roll roll)
    : m_roll(roll)
{ }

bool INNumberFormatFormatter::isKnownTokenCode(const QString &code) const
{
    static const QRegularExpression counter(QStringLiteral("^counter_[1-6]$"));
    static const QRegularExpression ownerCounter(QStringLiteral("^[cp]counter_[1-6]$"));
    static const QRegularExpression date(QStringLiteral("^date_[demyYbBjaAHMSxX]$"));
    // Counters 1 to 6 and the listed date letters are known in both rolls; "counter_7" and
    // "date_z" are known in neither.
    if (counter.match(code).hasMatch() || date.match(code).hasMatch())
        return true;
    if (m_roll == Roll::Entities)
        return false;
    // Only the Documents roll also knows "ccounter_1"…"pcounter_6", "client_nr" and "project_nr".
    return ownerCounter.match(code).hasMatch() || code == QLatin1String("client_nr")
        || code == QLatin1String("project_nr");
}

QString INNumberFormatFormatter::stringForObjectValue(const QVariant &value) const
{
    const QString composed = value.toString();
    // An empty value shows as empty text.
    if (composed.isEmpty())
        return {};
    const std::optional<QVariantList> parts = m_parser.tokenize(composed);
    if (!parts)
        return composed; // shown as it is stored, so the user sees what to mend
    QString text;
    // For example, the parts "INV-" and the token date_Y give "INV-{date_Y}".
    for (const QVariant &part : *parts)
        text += VQToken::isToken(part) ? QLatin1Char('{') + part.value<VQToken>().tokenCode() + QLatin1Char('}')
                                       : part.toString();
    return text;
}

bool INNumberFormatFormatter::getObjectValue(QVariant *value, const QString &text, QString *errorDescription) const
{
    // Empty text stores a null QVariant, which clears the format.
    if (text.isEmpty()) {
        *value = QVariant();
        return true;
    }
    QVariantList parts;
    QString literal;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        // A "}" is only ever seen here when no "{" opened it, because a token's closing brace is
        // skipped when at jumps to end.
        if (character == QLatin1Char('}'))
            return refuse(errorDescription,
                          localizedAppString(QStringLiteral("The number format has a \"}\" without its \"{\".")));
        if (character != QLatin1Char('{')) {
            literal += character;
            continue;
        }
        // Braces do not nest: the code is everything up to the first "}" after the "{".
        const qsizetype end = text.indexOf(QLatin1Char('}'), at + 1);
        if (end < 0)
            return refuse(errorDescription,
                          localizedAppString(QStringLiteral("The number format has a \"{\" without its \"}\".")));
        // Trimming lets "{ counter_4 }" read as counter_4.
        const QString code = text.mid(at + 1, end - at - 1).trimmed();
        // A code must pass the parser's syntax check and also be filled by this roll.
        if (!VQTokenParser::isTokenCode(code) || !isKnownTokenCode(code))
            return refuse(errorDescription,
                          localizedAppString(QStringLiteral("The number format uses \"%@\", which no number can fill."))
                              .replace(QStringLiteral("%@"), code));
        // The pending literal is flushed before each token so that the parts keep their order, and
        // adjacent tokens add no empty literal.
        if (!literal.isEmpty())
            parts.append(literal);
        literal.clear();
        parts.append(VQToken(code, tokenGroupName(code)).toVariant());
        // Together with the loop's ++at, scanning resumes just after the "}".
        at = end;
    }
    if (!literal.isEmpty())
        parts.append(literal);
    // For example, "INV-{date_Y}" composes from the literal "INV-" and a date_Y token in the
    // "year" group.
    const QString composed = m_parser.compose(parts);
    // Characters XML cannot carry are dropped on composing; the check reads the result back.
    if (!m_parser.tokenize(composed))
        return refuse(errorDescription, localizedAppString(QStringLiteral("The number format cannot be read.")));
    *value = composed;
    return true;
}
