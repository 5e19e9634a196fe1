/*
 * Parses user-written address lists in two stages. split() cuts the text at separators while
 * tracking quotes and angle brackets, and parse() reads each piece into a display name and an
 * address. envelopeForm() then turns an address into the bytes the SMTP envelope carries,
 * converting a non-ASCII domain to IDNA when the server lacks UTF-8 support.
 */
#include "Mail/SMTP/SMTPAddress.h"

#include "Mail/SMTP/SMTPError.h"

#include <QUrl>

#include <algorithm>

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Besides C0 controls and DEL, invisible format characters and the Unicode line and
        // paragraph separators count, so no piece can smuggle in a line break.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

bool isValidAddress(const QString &address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        // Blanks and the characters that delimit names and brackets are refused inside the bare
        // address.
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"'))
            return false;
    }
    return true;
}

QString unquoted(QString name)
{
    name = name.trimmed();
    // Strips one pair of enclosing quotes and undoes escaped quotes and backslashes. "\"Doe,
    // Jane\"" gives Doe, Jane.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        name = name.mid(1, name.size() - 2);
        name.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    return name;
}

} // namespace

QStringList SMTPAddress::split(const QString &list)
{
    QStringList pieces;
    QString piece;
    bool inQuotes = false;
    bool inBrackets = false;
    for (qsizetype index = 0; index < list.size(); ++index) {
        const QChar c = list[index];
        // Inside quotes, a backslash and the character after it are copied together, so an escaped
        // quote does not end the quoted text.
        if (inQuotes && c == QLatin1Char('\\') && index + 1 < list.size()) {
            piece += c;
            piece += list[++index];
            continue;
        }
        // Quotes inside angle brackets do not toggle quoting, and brackets inside quotes do not
        // open or close.
        if (c == QLatin1Char('"') && !inBrackets)
            inQuotes = !inQuotes;
        else if (c == QLatin1Char('<') && !inQuotes)
            inBrackets = true;
        else if (c == QLatin1Char('>') && !inQuotes)
            inBrackets = false;
        if ((c == QLatin1Char(';') || c == QLatin1Char(',')) && !inQuotes && !inBrackets) {
            pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The text after the last separator is the final piece; blank pieces, such as one after a
    // trailing comma, are then dropped.
    pieces << piece;
    QStringList trimmed;
    for (const QString &each : std::as_const(pieces)) {
        if (!each.trimmed().isEmpty())
            trimmed << each.trimmed();
    }
    return trimmed;
}

bool SMTPAddress::parse(const QString &piece, SMTPAddress *address)
{
    const QString text = piece.trimmed();
    if (hasControlCharacter(text))
        return false;
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('>'));
    SMTPAddress result;
    if (open < 0 && close < 0) {
        result.address = text;
    } else {
        // A bracketed address must close with ">" as the piece's last character, after the "<".
        if (open < 0 || close != text.size() - 1 || close < open)
            return false;
        result.address = text.mid(open + 1, close - open - 1).trimmed();
        result.displayName = unquoted(text.left(open));
        // A ">" in the display-name part means the brackets do not balance.
        if (text.left(open).contains(QLatin1Char('>')))
            return false;
    }
    if (!isValidAddress(result.address))
        return false;
    *address = result;
    return true;
}

bool SMTPAddress::parseList(const QString &list, QList<SMTPAddress> *addresses, Error *error)
{
    QList<SMTPAddress> parsed;
    for (const QString &piece : split(list)) {
        SMTPAddress address;
        if (!parse(piece, &address))
            return SMTPError::set(error, SMTPError::kInvalidAddress, piece);
        parsed << address;
    }
    *addresses = parsed;
    return true;
}

bool SMTPAddress::isASCII(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar character) { return character.unicode() < 0x80; });
}

bool SMTPAddress::envelopeForm(const QString &address, bool smtpUTF8, QByteArray *form)
{
    if (isASCII(address) || smtpUTF8) {
        *form = address.toUtf8();
        return true;
    }
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // The local part is split at the last "@", since it is the only part that cannot be converted
    // to ASCII.
    const QString local = at < 0 ? address : address.left(at);
    if (at < 0 || !isASCII(local))
        return false;
    // The domain is converted to its ASCII (IDNA) form, and an empty result means it could not be
    // converted.
    const QByteArray domain = QUrl::toAce(address.mid(at + 1));
    if (domain.isEmpty())
        return false;
    *form = local.toLatin1() + '@' + domain;
    return true;
}
