/*
 * Parses the Authorization field of a request into either Basic credentials or the named
 * parameters of a Digest answer. The constructor tests the scheme prefix without regard to case.
 * For Basic it keeps the trimmed text after "Basic ". For Digest it hands the text after "Digest "
 * to a tokeniser that fills a map of lower-cased names to UTF-8 values, and then copies the eight
 * Digest fields from that map. A malformed or repeated parameter clears the well-formed flag and
 * leaves every Digest field null.
 */
#include "HTTP/Core/HTTPAuthenticationRequest.h"

#include <QHash>

namespace {

// Splits the parameter list of a Digest answer: name=token or name="quoted string" (with backslash
// escapes), separated by commas. False on anything else.
bool parseParameters(QByteArrayView text, QHash<QByteArray, QString> *parameters)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    while (true) {
        skipSpace();
        while (i < n && text[i] == ',') {
            ++i;
            skipSpace();
        }
        if (i >= n)
            return true;
        const qsizetype nameStart = i;
        while (i < n && text[i] != '=' && text[i] != ',' && text[i] != ' ' && text[i] != '\t')
            ++i;
        // Names are lower-cased, so "Realm" and "realm" are one key for both the lookup and the
        // duplicate test.
        const QByteArray name = text.sliced(nameStart, i - nameStart).toByteArray().toLower();
        skipSpace();
        if (name.isEmpty() || i >= n || text[i] != '=')
            return false;
        ++i;
        skipSpace();
        QByteArray value;
        if (i < n && text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = text[i++];
                // A backslash takes the next byte literally, so a\"b yields the value a"b and a
                // quoted comma never ends the parameter.
                if (c == '\\' && i < n) {
                    value.append(text[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value.append(c);
                }
            }
            if (!closed)
                return false;
        } else {
            const qsizetype valueStart = i;
            while (i < n && text[i] != ',' && text[i] != ' ' && text[i] != '\t')
                ++i;
            value = text.sliced(valueStart, i - valueStart).toByteArray();
        }
        // A repeated name fails the whole header rather than letting one copy win.
        if (parameters->contains(name))
            return false;
        parameters->insert(name, QString::fromUtf8(value));
        skipSpace();
        // After a value only a comma may follow, so "a=b c=d" is rejected.
        if (i < n && text[i] != ',')
            return false;
    }
}

} // namespace

HTTPAuthenticationRequest::HTTPAuthenticationRequest(const HTTPMessage &request)
{
    const QByteArray header = request.headerField("Authorization");
    m_isBasic = header.size() > 5 && header.left(6).compare("Basic ", Qt::CaseInsensitive) == 0;
    m_isDigest = header.size() > 6 && header.left(7).compare("Digest ", Qt::CaseInsensitive) == 0;
    if (m_isBasic) {
        m_base64Credentials = QString::fromLatin1(header.mid(6).trimmed());
    } else if (m_isDigest) {
        QHash<QByteArray, QString> parameters;
        m_wellFormed = parseParameters(QByteArrayView(header).sliced(7), &parameters);
        if (m_wellFormed) {
            m_username = parameters.value("username");
            m_realm = parameters.value("realm");
            m_nonce = parameters.value("nonce");
            m_uri = parameters.value("uri");
            m_qop = parameters.value("qop");
            m_nc = parameters.value("nc");
            m_cnonce = parameters.value("cnonce");
            m_response = parameters.value("response");
        }
    }
}
