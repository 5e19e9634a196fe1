/*
 * Converts between composed token strings and ordered lists of parts. tokenize first turns each
 * line break and space into an empty marker element, because XML text would otherwise merge them
 * into the text around them. It then walks the XML stream, gathers text runs and makes each child
 * element a line-break, space or VQToken part, using the element name as the code and its text as
 * the group name. compose goes the other way with QXmlStreamWriter: "Nr " followed by a token with
 * code counter_4 gives "<t>Nr <counter_4/></t>", which reads back as "Nr", " " and the token.
 */
#include "Tokens/VQTokenParser.h"

#include "Platform/Core/Assert.h"
#include "Tokens/VQToken.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const QString VQTokenParser::kRootElement = QStringLiteral("t");
const QString VQTokenParser::kNewLineElement = QStringLiteral("_new.line_");
const QString VQTokenParser::kSpaceElement = QStringLiteral("_space_");

namespace {

const QString kNewLine = QStringLiteral("\n");
const QString kSpace = QStringLiteral(" ");

// CRLF and lone CR become "\n": an XML reader turns them into "\n" inside text anyway, where they would
// no longer be separate line-break parts.
QString normalizedLineEnds(QString text)
{
    // The contains test skips both passes when there is no CR. CRLF is replaced first so that it
    // becomes one "\n", not two: "a\r\nb\rc" gives "a\nb\nc".
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), kNewLine);
        text.replace(u'\r', u'\n');
    }
    return text;
}

bool isXmlCharacter(char32_t c)
{
    // The Char production of XML 1.0, taken on whole code points.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Text XML 1.0 can carry: control characters, unpaired surrogates and U+FFFE/U+FFFF are dropped, since
// one of them would make the whole composed string unreadable.
QString xmlSafeText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A proper surrogate pair is copied as one code point. A lone half fails this test and is
        // also rejected by the isSurrogate check below, so it is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else if (!c.isSurrogate() && isXmlCharacter(c.unicode())) {
            result += c;
        }
    }
    return result;
}

bool fail(Error *error, const QString &reason, qint64 line, qint64 column)
{
    // The reason, line and column also go into the error's user info under their own keys, for
    // callers that want them separately.
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("The text could not be read as a token text. %1 (Line %2, column %3.)")
                          .arg(reason)
                          .arg(line)
                          .arg(column),
                      { { QStringLiteral("reason"), reason },
                        { QStringLiteral("line"), line },
                        { QStringLiteral("column"), column } });
}

} // namespace

std::optional<QVariantList> VQTokenParser::tokenize(const QString &composed, Error *error) const
{
    // A null string ends the parse without touching *error, unlike text that fails to parse.
    if (composed.isNull())
        return std::nullopt;

    QString prepared = normalizedLineEnds(composed);
    // Line breaks are rewritten before spaces, and both after CRs are normalised: "a b\n" becomes
    // "a<_space_/>b<_new.line_/>".
    prepared.replace(kNewLine, u'<' + kNewLineElement + QStringLiteral("/>"));
    prepared.replace(kSpace, u'<' + kSpaceElement + QStringLiteral("/>"));

    QXmlStreamReader reader(prepared);
    // Token codes are plain names; a colon in one is no namespace prefix.
    reader.setNamespaceProcessing(false);

    QVariantList parts;
    QString text;
    // Joins consecutive character events into one string part; an empty run adds no part.
    auto flushText = [&] {
        if (!text.isEmpty())
            parts.append(text);
        text.clear();
    };
    // False until the first start element, which must be the root; character data before it is
    // ignored.
    bool inRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            fail(error, QStringLiteral("Document type declarations are not allowed."), reader.lineNumber(),
                 reader.columnNumber());
            return std::nullopt;
        case QXmlStreamReader::EntityReference:
            fail(error, QStringLiteral("Entity references are not allowed."), reader.lineNumber(),
                 reader.columnNumber());
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString();
            if (!inRoot) {
                if (name != kRootElement) {
                    fail(error, QStringLiteral("The root element is \"%1\", not \"%2\".").arg(name, kRootElement),
                         reader.lineNumber(), reader.columnNumber());
                    return std::nullopt;
                }
                inRoot = true;
                break;
            }
            // The text so far is added first so that it stays ahead of this element in the parts.
            flushText();
            // The element's text, including that of elements nested in it; leaves the reader at its end.
            const QString content = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            // After a reader error, the loop ends because atEnd() is then true, and the error is
            // reported after the loop.
            if (reader.hasError())
                break;
            if (name == kNewLineElement)
                parts.append(kNewLine);
            else if (name == kSpaceElement)
                parts.append(kSpace);
            else
                parts.append(VQToken(name, content.isEmpty() ? QString() : content).toVariant());
            break;
        }
        case QXmlStreamReader::Characters:
            if (inRoot)
                text += reader.text();
            break;
        // A comment or processing instruction splits the text: "a<!--x-->b" gives the parts "a"
        // and "b".
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            flushText();
            break;
        case QXmlStreamReader::EndElement:
            // Child elements are consumed whole by readElementText, so the end element that
            // arrives here is the root's, and this flushes the trailing text.
            flushText();
            break;
        default:
            break;
        }
    }
    // Covers XML that is malformed or ends early, such as text with no root element.
    if (reader.hasError()) {
        fail(error, reader.errorString(), reader.lineNumber(), reader.columnNumber());
        return std::nullopt;
    }
    return parts;
}

bool VQTokenParser::isTokenCode(const QString &code)
{
    // A name the reader accepts as the whole element name: checked by parsing it, so writer and reader
    // agree. ("a b=\"1\"" parses too, but as the name "a" with an attribute.)
    if (code.isEmpty())
        return false;
    QXmlStreamReader reader(u'<' + code + QStringLiteral("/>"));
    reader.setNamespaceProcessing(false);
    bool nameMatches = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            nameMatches = reader.qualifiedName() == code && reader.attributes().isEmpty();
    }
    // The error test also rejects codes that break the small document, such as one holding "<" or
    // ">".
    return nameMatches && !reader.hasError();
}

QString VQTokenParser::compose(const QVariantList &parts) const
{
    QString composed;
    QXmlStreamWriter writer(&composed);
    // With no indentation added, the writer puts no whitespace of its own into the string;
    // tokenize would read such whitespace back as space and line-break parts.
    writer.setAutoFormatting(false);
    // No document start is written, so the string has no XML declaration and begins directly with
    // the root element.
    writer.writeStartElement(kRootElement);
    for (const QVariant &part : parts) {
        if (VQToken::isToken(part)) {
            const VQToken token = part.value<VQToken>();
            AMBREL_ASSERT(isTokenCode(token.tokenCode()), "A token code must be an XML name");
            // The group name is cleaned like text. When nothing is left, the token is written as
            // an empty element, which tokenize reads back as a token with no group.
            const QString groupName = xmlSafeText(normalizedLineEnds(token.tokenGroupName()));
            if (groupName.isEmpty())
                writer.writeEmptyElement(token.tokenCode());
            else
                writer.writeTextElement(token.tokenCode(), groupName);
        } else {
            // A non-token part is written in its string form; the writer escapes characters such
            // as "<" and "&".
            writer.writeCharacters(xmlSafeText(normalizedLineEnds(part.toString())));
        }
    }
    writer.writeEndElement();
    return composed;
}
