/*
 * Turns subjects, display names, address lists and MIME parameters into header bytes. Printable
 * ASCII of up to kMaxPlainTextLength characters that holds no "=?" is passed through, quoted where
 * it is a phrase or a parameter. Anything else becomes UTF-8 encoded words, or a percent-encoded
 * RFC 2231 value for a parameter. The two helpers in the anonymous namespace do the per-character
 * work; the public functions only pick between them.
 */
#include "Mail/SMTP/SMTPHeaderEncoding.h"

namespace {

// Control characters, DEL and anything beyond ASCII return false, which sends the text to the
// encoded-word path; empty text returns true.
bool isPrintableASCII(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Encoded words of whole characters, so that no word ends inside one.
QByteArray encodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    // Each step takes one character: a surrogate pair of two QChars as a whole, otherwise one
    // QChar. A lone high surrogate at the end is taken alone.
    for (qsizetype index = 0; index < text.size();) {
        const qsizetype length = text[index].isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(index, length).toUtf8();
        index += length;
        // The chunk is closed before a character that would push it past 45 bytes. For example, 43
        // bytes plus a 4-byte character gives 47, so that character starts the next word.
        if (chunk.size() + character.size() > SMTPHeaderEncoding::kMaxEncodedWordBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += character;
    }
    // Empty text still yields one empty encoded word instead of nothing.
    if (!chunk.isEmpty() || words.isEmpty())
        words << chunk;
    QByteArray encoded;
    for (const QByteArray &word : std::as_const(words)) {
        if (!encoded.isEmpty())
            encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return encoded;
}

QByteArray quoted(const QString &text)
{
    QByteArray result = "\"";
    // Only called with printable ASCII, so the Latin-1 conversion keeps every character.
    for (const char c : text.toLatin1()) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

} // namespace

namespace SMTPHeaderEncoding {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator)
        || text.contains(QChar::ParagraphSeparator);
}

QByteArray encodeText(const QString &text)
{
    // Text that looks like an encoded word would be read as one.
    if (isPrintableASCII(text) && text.size() <= kMaxPlainTextLength && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray encodePhrase(const QString &name)
{
    if (isPrintableASCII(name) && name.size() <= kMaxPlainTextLength && !name.contains(QLatin1String("=?")))
        return quoted(name);
    return encodedWords(name);
}

QByteArray formatMailbox(const SMTPAddress &mailbox)
{
    if (mailbox.displayName.isEmpty())
        return mailbox.address.toUtf8();
    return encodePhrase(mailbox.displayName) + " <" + mailbox.address.toUtf8() + '>';
}

QByteArray formatMailboxList(const QList<SMTPAddress> &mailboxes)
{
    QByteArray list;
    for (const SMTPAddress &mailbox : mailboxes) {
        if (!list.isEmpty())
            list += ", ";
        list += formatMailbox(mailbox);
    }
    return list;
}

// Printable ASCII is quoted, whatever its length; any other value is always sent in the
// percent-encoded UTF-8 form.
QByteArray encodeParameter(const QByteArray &name, const QString &value)
{
    if (isPrintableASCII(value))
        return name + '=' + quoted(value);
    // attr-char of RFC 2231: what may stand unescaped.
    return name + "*=UTF-8''" + value.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

} // namespace SMTPHeaderEncoding
