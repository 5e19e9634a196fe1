/*
 * Parses HTTP requests from received bytes, builds responses, and turns either back into bytes.
 * appendData cuts input into CRLF lines, counts them against the head limit, and hands each line
 * to parseLine. parseLine takes the request line first, then one field per line up to the empty
 * line that completes the head; any bytes after that become the body. A failure sets m_failed, and
 * every later appendData then returns false. Fields are kept as an ordered list of name and value
 * pairs, so duplicate names survive; every look-up is a linear, case-insensitive scan.
 */
#include "HTTP/Core/HTTPMessage.h"

namespace {

// RFC 9110 token characters (method and field names).
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Field values: visible characters, spaces, tabs and bytes from 0x80 on; no other control characters.
bool isFieldValue(QByteArrayView text)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // CR, LF, NUL and DEL are refused, and tab is allowed. Bytes from 0x80 up pass as they
        // are, without any check of their encoding.
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// Only spaces and tabs are trimmed, at either end; other white space stays.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

HTTPMessage HTTPMessage::emptyRequest()
{
    // A default message is a request whose head is not yet complete, ready to be fed through
    // appendData.
    return HTTPMessage();
}

HTTPMessage HTTPMessage::request(const QByteArray &method, const QUrl &url, const QByteArray &version)
{
    HTTPMessage message;
    message.m_method = method;
    // The target is the URL's encoded form, and m_url is parsed back from those same bytes, so
    // url() and requestTarget() describe the same text.
    message.m_target = url.toEncoded();
    message.m_url = QUrl::fromEncoded(message.m_target, QUrl::StrictMode);
    message.m_version = version;
    message.m_headerComplete = true;
    return message;
}

HTTPMessage HTTPMessage::response(int statusCode, const QByteArray &reasonPhrase, const QByteArray &version)
{
    HTTPMessage message;
    message.m_isRequest = false;
    message.m_statusCode = statusCode;
    // Only a null reason phrase picks the standard one; an empty but non-null phrase is kept as it
    // is.
    message.m_reason = reasonPhrase.isNull() ? HTTPMessage::reasonPhrase(statusCode) : reasonPhrase;
    message.m_version = version;
    message.m_headerComplete = true;
    return message;
}

QByteArray HTTPMessage::reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request-URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 423: return "Locked";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    // Unlisted codes fall back by class: 418 gives "Client Error", 599 gives "Server Error", and
    // 299 gives "Unknown".
    default: return statusCode >= 500 ? "Server Error" : statusCode >= 400 ? "Client Error" : "Unknown";
    }
}

bool HTTPMessage::appendData(const QByteArray &data)
{
    // Responses are never parsed, and a failed parse never recovers.
    if (m_failed || !m_isRequest)
        return false;
    // Once the head is complete, bytes are appended to the body without any check; how much body
    // to expect is not decided here.
    if (m_headerComplete) {
        m_body.append(data);
        return true;
    }
    qsizetype position = 0;
    while (position < data.size()) {
        // The head can complete in the middle of a buffer. For "GET / HTTP/1.1\r\n\r\nabc", the
        // bytes "abc" go to the body.
        if (m_headerComplete) {
            m_body.append(data.mid(position));
            return true;
        }
        const qsizetype end = data.indexOf('\n', position);
        const qsizetype stop = end < 0 ? data.size() : end + 1;
        // The head limit counts every byte of the head, line ends included, across all calls, so a
        // head sent in many small pieces is held to the same 64 KiB.
        m_headBytes += stop - position;
        if (m_headBytes > kMaxHeadBytes) {
            m_failed = true;
            return false;
        }
        m_pending.append(data.constData() + position, stop - position);
        position = stop;
        // A line without LF yet stays in m_pending until a later call brings the rest.
        if (end < 0)
            break;
        // A line ends in CRLF; a bare LF (or a CR inside the line) is refused, so that no other reader of
        // the same bytes can split them into different lines.
        if (m_pending.size() < 2 || m_pending.at(m_pending.size() - 2) != '\r') {
            m_failed = true;
            return false;
        }
        // The line without its trailing CRLF.
        const QByteArray line = m_pending.left(m_pending.size() - 2);
        m_pending.clear();
        if (line.contains('\r') || !parseLine(line)) {
            m_failed = true;
            return false;
        }
    }
    return true;
}

bool HTTPMessage::parseLine(QByteArrayView line)
{
    // An empty method means the request line has not been parsed yet.
    if (m_method.isEmpty()) {
        // Empty lines before the request line are tolerated (RFC 9112, 2.2).
        if (line.isEmpty())
            return true;
        return parseRequestLine(line);
    }
    if (line.isEmpty()) {
        m_headerComplete = true;
        return true;
    }
    // Folded continuation lines are obsolete and a smuggling vector: refused.
    if (line.front() == ' ' || line.front() == '\t')
        return false;
    const qsizetype colon = line.indexOf(':');
    // A line with no colon, or one that starts with a colon and so has an empty name, is refused.
    if (colon <= 0)
        return false;
    const QByteArrayView name = line.first(colon);
    if (!isToken(name))
        return false;
    // Space before the colon is not trimmed, so "Host :" fails the token check. An empty value is
    // accepted.
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    if (!isFieldValue(value))
        return false;
    // Duplicate names are kept, in the order received.
    m_fields.append({name.toByteArray(), value.toByteArray()});
    return true;
}

bool HTTPMessage::parseRequestLine(QByteArrayView line)
{
    const qsizetype first = line.indexOf(' ');
    if (first <= 0)
        return false;
    const qsizetype second = line.indexOf(' ', first + 1);
    // The line must contain exactly two spaces, each a single one. "GET  / HTTP/1.1", with a
    // double space, fails because second equals first + 1, and a third space fails too.
    if (second <= first + 1 || line.indexOf(' ', second + 1) >= 0)
        return false;
    const QByteArrayView method = line.first(first);
    const QByteArrayView target = line.sliced(first + 1, second - first - 1);
    const QByteArrayView version = line.sliced(second + 1);
    if (!isToken(method) || target.size() > kMaxRequestTargetBytes)
        return false;
    for (char c : target) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Target bytes must lie between 0x21 and 0x7e, so spaces, control bytes and non-ASCII
        // bytes are refused.
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    // "HTTP/" DIGIT "." DIGIT; which versions are served is the connection's decision.
    if (version.size() != 8 || !version.startsWith("HTTP/") || !isdigit(static_cast<unsigned char>(version[5]))
        || version[6] != '.' || !isdigit(static_cast<unsigned char>(version[7])))
        return false;
    m_method = method.toByteArray();
    m_target = target.toByteArray();
    // A target that StrictMode cannot parse leaves m_url invalid without failing the line;
    // m_target still keeps the raw bytes.
    m_url = QUrl::fromEncoded(m_target, QUrl::StrictMode);
    m_version = version.toByteArray();
    return true;
}

QByteArray HTTPMessage::headerField(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        // The first match wins when a name occurs more than once.
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

QList<QByteArray> HTTPMessage::headerFieldValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(field.second);
    }
    return values;
}

bool HTTPMessage::hasHeaderField(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void HTTPMessage::setHeaderField(const QByteArray &name, const QByteArray &value)
{
    // Every field with that name, in any case, is removed and one new field is appended at the
    // end, so replacing a field also moves it to the end.
    removeHeaderField(name);
    m_fields.append({name, value});
}

void HTTPMessage::removeHeaderField(const QByteArray &name)
{
    m_fields.removeIf([&](const QPair<QByteArray, QByteArray> &field) {
        return field.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QByteArray HTTPMessage::messageData() const
{
    QByteArray data;
    data.reserve(256 + m_body.size());
    // The request line or status line is written from the stored parts, then the fields in stored
    // order, then an empty line and the body as it is. No Content-Length is added here:
    // response(404) with no fields gives "HTTP/1.1 404 Not Found\r\n\r\n".
    if (m_isRequest)
        data += m_method + ' ' + m_target + ' ' + m_version + "\r\n";
    else
        data += m_version + ' ' + QByteArray::number(m_statusCode) + ' ' + m_reason + "\r\n";
    for (const auto &field : m_fields)
        data += field.first + ": " + field.second + "\r\n";
    data += "\r\n";
    data += m_body;
    return data;
}
