/*
 * Builds the answer to OPTIONS, PROPFIND, MKCOL, MOVE, COPY, LOCK and UNLOCK on files under a root
 * folder. create first checks that the resource lies inside the root, then calls one method, which
 * does the file work and fills in m_status, the extra headers and, for PROPFIND and LOCK, an XML
 * body in m_data. readDataOfLength then hands out m_data block by block from m_offset. A null
 * result from create means the request was refused. libxml2 parses request bodies, and replies are
 * built as plain strings.
 */
#include "HTTP/Extensions/WebDAV/DAVResponse.h"

#include "HTTP/Core/HTTPConfig.h"
#include "HTTP/HTTPLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

// Bit flags combined into one int mask. The value 15 asks for all four properties.
enum Property { ResourceType = 1, CreationDate = 2, LastModified = 4, ContentLength = 8 };

// Returns the first header whose name matches, ignoring case. When there is none it returns a null
// QByteArray, so callers can use isNull to tell a missing header from an empty one.
QByteArray field(const HTTPResponse::Headers &headers, const char *name)
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

// Parsed without network access, entity expansion or errors on the console.
xmlDocPtr readXML(const QByteArray &body)
{
    // An empty body gives no document. Callers free a returned document with xmlFreeDoc. With
    // RECOVER, malformed XML may still give a partial tree.
    if (body.isEmpty())
        return nullptr;
    return xmlReadMemory(body.constData(), int(body.size()), nullptr, nullptr,
                         XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS
                             | XML_PARSE_NONET | XML_PARSE_COMPACT);
}

// Returns the first direct element child with this local name. A null parent gives null, so calls
// can be chained, as in child(child(info, "owner"), "href").
xmlNodePtr child(xmlNodePtr parent, const char *name)
{
    for (xmlNodePtr node = parent ? parent->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            return node;
    }
    return nullptr;
}

// Looks only at the document's own children, which is where its root element sits.
xmlNodePtr topLevel(xmlDocPtr document, const char *name)
{
    for (xmlNodePtr node = document ? document->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            return node;
    }
    return nullptr;
}

QString formatDate(const QDateTime &date, const QString &pattern)
{
    // A fixed English locale keeps day and month names the same whatever the system locale is.
    // Times are given in UTC.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(date.toUTC(), pattern);
}

QString escapedHref(const QString &href)
{
    // Percent-encodes everything except unreserved characters and '/', and also encodes < & > ? +;
    // "a b.txt" becomes "a%20b.txt".
    return QString::fromLatin1(QUrl::toPercentEncoding(href, "/", "<&>?+"));
}

// Adds one response element per file. Each property is added only when asked for and available;
// folders get no content length. The status is always 200.
void appendEntry(QString &xml, const QString &filePath, const QString &href, int properties)
{
    const QFileInfo info(filePath);
    xml += QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop>").arg(escapedHref(href));
    if (properties & ResourceType)
        xml += info.isDir() ? QStringLiteral("<D:resourcetype><D:collection/></D:resourcetype>") : QStringLiteral("<D:resourcetype/>");
    if ((properties & CreationDate) && info.birthTime().isValid())
        xml += QStringLiteral("<D:creationdate>%1</D:creationdate>")
                   .arg(formatDate(info.birthTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'+00:00'")));
    if ((properties & LastModified) && info.lastModified().isValid())
        xml += QStringLiteral("<D:getlastmodified>%1</D:getlastmodified>")
                   .arg(formatDate(info.lastModified(), QStringLiteral("ddd', 'd' 'MMM' 'yyyy' 'HH:mm:ss' GMT'")));
    if ((properties & ContentLength) && !info.isDir())
        xml += QStringLiteral("<D:getcontentlength>%1</D:getcontentlength>").arg(info.size());
    xml += QStringLiteral("</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n");
}

const QString kXMLHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");

} // namespace

std::unique_ptr<DAVResponse> DAVResponse::create(const QByteArray &method, const Headers &headers, const QByteArray &body,
                                                 const QString &resourcePath, const QString &rootPath)
{
    const QString root = HTTPConfig::standardizedPath(rootPath);
    const QString path = HTTPConfig::standardizedPath(root + QLatin1Char('/') + resourcePath);
    // With root "/srv/dav", resourcePath "../etc" becomes "/srv/etc" and is refused. Requiring the
    // trailing slash also refuses a sibling such as "/srv/davX".
    if (path != root && !path.startsWith(root + QLatin1Char('/')))
        return nullptr;
    std::unique_ptr<DAVResponse> response(new DAVResponse);
    if (method == "OPTIONS") {
        // Advertises class 2 (locking) only to a User-Agent starting with "WebDAVFS/"; everyone
        // else is told "1".
        response->m_headers.append(qMakePair(QByteArray("DAV"), QByteArray(field(headers, "User-Agent").startsWith("WebDAVFS/") ? "1, 2" : "1")));
    } else if (method == "PROPFIND") {
        if (!response->propfind(headers, body, resourcePath, root))
            return nullptr;
    } else if (method == "MKCOL") {
        response->mkcol(path);
    } else if (method == "MOVE" || method == "COPY") {
        if (!response->copyOrMove(method == "MOVE", headers, path, root))
            return nullptr;
    } else if (method == "LOCK") {
        if (!response->lock(headers, body, resourcePath, path))
            return nullptr;
    } else if (method == "UNLOCK") {
        if (!QFileInfo::exists(path))
            return nullptr;
        // No lock state is kept: any Lock-Token gives 204, and its absence gives 400.
        response->m_status = field(headers, "Lock-Token").isNull() ? 400 : 204;
    } else {
        return nullptr;
    }
    return response;
}

QByteArray DAVResponse::readDataOfLength(quint64 length)
{
    // With 10 bytes of data, offset 8 and length 5, take is 2 and the offset becomes 10; the next
    // call returns an empty block.
    const quint64 remaining = m_offset < quint64(m_data.size()) ? quint64(m_data.size()) - m_offset : 0;
    const quint64 take = std::min(length, remaining);
    const QByteArray block = m_data.mid(qsizetype(m_offset), qsizetype(take));
    m_offset += take;
    return block;
}

void DAVResponse::setXMLBody(const QString &text)
{
    m_data = text.toUtf8();
    m_headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=\"utf-8\"")));
}

bool DAVResponse::propfind(const Headers &headers, const QByteArray &body, const QString &resourcePath, const QString &rootPath)
{
    const QByteArray depth = field(headers, "Depth");
    // Only depth 0 or 1 is served. "infinity", or a missing Depth header, refuses the request.
    if (depth != "0" && depth != "1") {
        HTTPLog::error(QStringLiteral("Unsupported DAV depth \"%1\"").arg(QString::fromLatin1(depth)));
        return false;
    }
    int properties = 0;
    if (xmlDocPtr document = readXML(body)) {
        xmlNodePtr prop = child(topLevel(document, "propfind"), "prop");
        if (!prop)
            HTTPLog::warning(QStringLiteral("HTTP Server: Invalid DAV properties\n%1").arg(QString::fromUtf8(body)));
        for (xmlNodePtr node = prop ? prop->children : nullptr; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            const QByteArray name(reinterpret_cast<const char *>(node->name));
            if (name == "resourcetype") properties |= ResourceType;
            else if (name == "creationdate") properties |= CreationDate;
            else if (name == "getlastmodified") properties |= LastModified;
            else if (name == "getcontentlength") properties |= ContentLength;
            else HTTPLog::warning(QStringLiteral("Unknown DAV property requested \"%1\"").arg(QString::fromUtf8(name)));
        }
        xmlFreeDoc(document);
    }
    // A missing body, an unparsable one or one without known property names asks for all four
    // properties.
    if (properties == 0)
        properties = ResourceType | CreationDate | LastModified | ContentLength;

    const QString path = HTTPConfig::standardizedPath(rootPath + QLatin1Char('/') + resourcePath);
    if (!QFileInfo::exists(path))
        return false;
    // The href always starts with '/'. For depth 1 it gets a trailing slash, so each child's href
    // is the folder's href followed by the name.
    QString href = resourcePath.startsWith(QLatin1Char('/')) ? resourcePath : QLatin1Char('/') + resourcePath;
    QString xml = kXMLHead + QStringLiteral("<D:multistatus xmlns:D=\"DAV:\">\n");
    appendEntry(xml, path, href, properties);
    if (depth == "1" && QFileInfo(path).isDir()) {
        if (!href.endsWith(QLatin1Char('/')))
            href += QLatin1Char('/');
        // Hidden entries are listed too, sorted by name, without "." and "..".
        const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names)
            appendEntry(xml, QDir(path).filePath(name), href + name, properties);
    }
    xml += QStringLiteral("</D:multistatus>");
    setXMLBody(xml);
    m_status = 207;
    return true;
}

void DAVResponse::mkcol(const QString &path)
{
    const QFileInfo info(path);
    // A missing parent folder gives 409, and a failed mkdir, for example on a name that already
    // exists, gives 405. On success m_status is left as initialised.
    if (!QFileInfo(info.absolutePath()).isDir()) {
        HTTPLog::error(QStringLiteral("Missing intermediate collection(s) at \"%1\"").arg(path));
        m_status = 409;
        return;
    }
    if (!QDir().mkdir(path)) {
        HTTPLog::error(QStringLiteral("Failed creating collection at \"%1\"").arg(path));
        m_status = 405;
    }
}

bool DAVResponse::copyOrMove(bool move, const Headers &headers, const QString &path, const QString &rootPath)
{
    // COPY must have Depth infinity; MOVE does not look at Depth. Neither may act on the root
    // itself.
    if (!move && field(headers, "Depth") != "infinity") {
        HTTPLog::error(QStringLiteral("Unsupported DAV depth \"%1\"").arg(QString::fromLatin1(field(headers, "Depth"))));
        return false;
    }
    if (!QFileInfo::exists(path) || path == rootPath)
        return false;
    const QByteArray host = field(headers, "Host");
    const QByteArray destination = field(headers, "Destination");
    const qsizetype at = host.isEmpty() ? -1 : destination.indexOf(host);
    if (at < 0)
        return false;
    const QString relative = QUrl::fromPercentEncoding(destination.mid(at + host.size()));
    const QString target = HTTPConfig::standardizedPath(rootPath + QLatin1Char('/') + relative);
    // The destination stays inside the share, and never is the root or inside the source itself.
    if (!target.startsWith(rootPath + QLatin1Char('/')) || target.startsWith(path + QLatin1Char('/')))
        return false;
    if (QFileInfo::exists(target)) {
        // Nothing is overwritten: the client is told so instead of the item being replaced unasked.
        m_status = 412;
        return true;
    }
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        HTTPLog::error(QStringLiteral("Invalid destination path \"%1\"").arg(target));
        m_status = 409;
        return true;
    }
    bool ok = false;
    if (move) {
        // A plain rename is tried first and QDir's rename second; both need the same volume.
        ok = QFile::rename(path, target) || QDir().rename(path, target);
    } else if (QFileInfo(path).isDir()) {
        // A folder is copied with everything inside it.
        ok = QDir().mkdir(target);
        const QString source = path;
        std::function<bool(const QString &, const QString &)> copyTree = [&](const QString &from, const QString &to) {
            for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QString next = QDir(to).filePath(entry.fileName());
                // Symbolic links are copied as entries and are not descended into. The first
                // failure stops the whole copy.
                if (entry.isDir() && !entry.isSymLink()) {
                    if (!QDir().mkdir(next) || !copyTree(entry.filePath(), next))
                        return false;
                } else if (!QFile::copy(entry.filePath(), next)) {
                    return false;
                }
            }
            return true;
        };
        ok = ok && copyTree(source, target);
    } else {
        ok = QFile::copy(path, target);
    }
    if (!ok) {
        HTTPLog::error(move ? QStringLiteral("Failed moving \"%1\" to \"%2\"").arg(path, target)
                            : QStringLiteral("Failed copying \"%1\" to \"%2\"").arg(path, target));
        // Any failure of the rename or the copy is answered with 403, and success with 201.
        m_status = 403;
        return true;
    }
    m_status = 201;
    return true;
}

bool DAVResponse::lock(const Headers &headers, const QByteArray &body, const QString &resourcePath, const QString &path)
{
    QString scope, type, owner, token;
    QString depth = QString::fromLatin1(field(headers, "Depth"));
    if (xmlDocPtr document = readXML(body)) {
        if (xmlNodePtr info = topLevel(document, "lockinfo")) {
            auto firstChildName = [](xmlNodePtr node) {
                for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next) {
                    if (c->type == XML_ELEMENT_NODE)
                        return QString::fromUtf8(reinterpret_cast<const char *>(c->name));
                }
                return QString();
            };
            // The lock scope and type are the names of the first element inside lockscope and
            // locktype, for example "exclusive" and "write".
            scope = firstChildName(child(info, "lockscope"));
            type = firstChildName(child(info, "locktype"));
            if (xmlNodePtr href = child(child(info, "owner"), "href")) {
                xmlChar *text = xmlNodeGetContent(href);
                owner = QString::fromUtf8(reinterpret_cast<const char *>(text));
                xmlFree(text);
            }
        } else {
            HTTPLog::warning(QStringLiteral("HTTP Server: Invalid DAV properties\n%1").arg(QString::fromUtf8(body)));
        }
        xmlFreeDoc(document);
    } else if (!field(headers, "If").isNull()) {
        scope = QStringLiteral("exclusive");
        type = QStringLiteral("write");
        depth = QStringLiteral("0");
        token = QString::fromLatin1(field(headers, "If"));
        while (!token.isEmpty() && QStringLiteral("(<>)").contains(token.front()))
            token.remove(0, 1);
        while (!token.isEmpty() && QStringLiteral("(<>)").contains(token.back()))
            token.chop(1);
    }
    // Only exclusive write locks at depth 0 are granted. Locking a missing path creates an empty
    // file there, and if that file cannot be created the lock is refused.
    bool granted = scope == QLatin1String("exclusive") && type == QLatin1String("write") && depth == QLatin1String("0");
    if (granted && !QFileInfo::exists(path)) {
        QSaveFile file(path);
        granted = file.open(QIODevice::WriteOnly) && file.commit();
    }
    if (!granted) {
        HTTPLog::error(QStringLiteral("Locking request \"%1/%2/%3\" for \"%4\" is not allowed").arg(scope, type, depth, resourcePath));
        m_status = 403;
        return true;
    }
    // A new lock gets a fresh UUID token in upper case.
    if (token.isEmpty())
        token = QStringLiteral("urn:uuid:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QString xml = kXMLHead + QStringLiteral("<D:prop xmlns:D=\"DAV:\">\n<D:lockdiscovery>\n<D:activelock>\n");
    xml += QStringLiteral("<D:locktype><D:%1/></D:locktype>\n<D:lockscope><D:%2/></D:lockscope>\n<D:depth>%3</D:depth>\n")
               .arg(type, scope, depth);
    if (!owner.isEmpty())
        xml += QStringLiteral("<D:owner><D:href>%1</D:href></D:owner>\n").arg(owner.toHtmlEscaped());
    if (!field(headers, "Timeout").isNull())
        xml += QStringLiteral("<D:timeout>%1</D:timeout>\n").arg(QString::fromLatin1(field(headers, "Timeout")).toHtmlEscaped());
    xml += QStringLiteral("<D:locktoken><D:href>%1</D:href></D:locktoken>\n").arg(token.toHtmlEscaped());
    // The lock root is built from the Host header and the resource path.
    xml += QStringLiteral("<D:lockroot><D:href>%1</D:href></D:lockroot>\n")
               .arg((QStringLiteral("http://") + QString::fromLatin1(field(headers, "Host")) + QLatin1Char('/') + resourcePath).toHtmlEscaped());
    xml += QStringLiteral("</D:activelock>\n</D:lockdiscovery>\n</D:prop>");
    setXMLBody(xml);
    return true;
}
