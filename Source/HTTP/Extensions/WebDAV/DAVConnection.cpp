/*
 * Adds WebDAV to the HTTP connection: it says which methods it takes and which of them carry a
 * body, stores each body as it arrives, and hands it to the response built for the method. The
 * base connection feeds a body through prepareForBodyWithSize, then processBodyData for each
 * block, then finishBody, before httpResponseForMethod runs. Up to kMaxMemoryBodyBytes the body
 * stays in m_bodyData; a larger one goes to a uniquely named file in the temporary folder.
 * dropBody runs before each new body, after each response and on destruction, and deletes that
 * file unless a PUTResponse has taken it over.
 */
#include "HTTP/Extensions/WebDAV/DAVConnection.h"

#include "HTTP/Core/Responses/HTTPFileResponse.h"
#include "HTTP/Extensions/WebDAV/DAVResponse.h"
#include "HTTP/Extensions/WebDAV/DELETEResponse.h"
#include "HTTP/Extensions/WebDAV/PUTResponse.h"
#include "HTTP/HTTPLog.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

DAVConnection::DAVConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config)
    : HTTPConnection(std::move(socket), std::move(config))
{ }

DAVConnection::~DAVConnection()
{
    dropBody();
}

bool DAVConnection::supportsMethod(const QByteArray &method, const QByteArray &)
{
    static const QList<QByteArray> methods = {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "PROPFIND", "MKCOL",
                                              "MOVE", "COPY", "LOCK", "UNLOCK"};
    return methods.contains(method);
}

bool DAVConnection::expectsRequestBody(const QByteArray &method, const QByteArray &)
{
    if (method == "PUT" || method == "LOCK")
        return true;
    // PROPFIND and MKCOL may come without a body, so one is expected only when the request
    // announces a length or a transfer encoding.
    if (method == "PROPFIND" || method == "MKCOL")
        return request().hasHeaderField("Content-Length") || request().hasHeaderField("Transfer-Encoding");
    return false;
}

void DAVConnection::prepareForBodyWithSize(quint64 contentLength)
{
    dropBody();
    // A body over 1 MiB, or one of unknown size passed in as kMaxMemoryBodyBytes + 1, goes to a
    // file. NewOnly refuses a name that already exists, and the m_bodyFailed flag set on failure
    // makes httpResponseForMethod answer 500.
    if (contentLength <= kMaxMemoryBodyBytes) {
        m_bodyData.reserve(qsizetype(contentLength));
        return;
    }
    m_bodyFilePath = QDir::temp().filePath(QStringLiteral("ambrel-upload-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    m_bodyFile = std::make_unique<QFile>(m_bodyFilePath);
    if (!m_bodyFile->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        HTTPLog::error(QStringLiteral("DAVConnection: cannot keep the upload in \"%1\"").arg(m_bodyFilePath));
        m_bodyFailed = true;
        m_bodyFile.reset();
    }
}

void DAVConnection::processBodyData(const QByteArray &data)
{
    if (m_bodyFile) {
        if (m_bodyFile->write(data) != data.size())
            m_bodyFailed = true;
    } else if (m_bodyFilePath.isEmpty()) {
        // A chunked body of unknown size moves to a file once it outgrows memory.
        if (quint64(m_bodyData.size() + data.size()) > kMaxMemoryBodyBytes) {
            prepareForBodyWithSize(kMaxMemoryBodyBytes + 1);
            if (m_bodyFile) {
                m_bodyFile->write(m_bodyData);
                m_bodyData.clear();
                processBodyData(data);
                return;
            }
        }
        m_bodyData.append(data);
    }
}

void DAVConnection::finishBody()
{
    if (m_bodyFile) {
        // A failed flush is kept in m_bodyFailed. The file is closed but its path is kept, so
        // httpResponseForMethod can read it back or hand it on.
        if (!m_bodyFile->flush())
            m_bodyFailed = true;
        m_bodyFile->close();
        m_bodyFile.reset();
    }
}

void DAVConnection::dropBody()
{
    m_bodyFile.reset();
    if (!m_bodyFilePath.isEmpty())
        QFile::remove(m_bodyFilePath);
    m_bodyFilePath.clear();
    m_bodyData.clear();
    m_bodyFailed = false;
}

void DAVConnection::finishResponse()
{
    dropBody();
    HTTPConnection::finishResponse();
}

std::shared_ptr<HTTPResponse> DAVConnection::httpResponseForMethod(const QByteArray &method, const QByteArray &uri)
{
    const QString root = config().documentRoot();
    if (method == "GET" || method == "HEAD") {
        const QString path = filePathForURI(uri);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists() || info.isDir())
            return nullptr;
        // Files up to 16 MiB go to HTTPFileResponse and larger ones to HTTPAsyncFileResponse;
        // folders and missing files give nullptr.
        if (quint64(info.size()) <= kMaxSynchronousFileBytes)
            return HTTPFileResponse::create(path, weak_from_this());
        return HTTPAsyncFileResponse::create(path, weak_from_this());
    }
    const QString path = filePathForURI(uri, true);
    if (path.isEmpty())
        return nullptr;
    if (m_bodyFailed) {
        HTTPLog::error(QStringLiteral("Internal error"));
        return std::make_shared<HTTPErrorResponse>(500);
    }
    if (method == "PUT") {
        // The response takes the temporary file over (and removes it).
        const QString bodyFile = m_bodyFilePath;
        m_bodyFilePath.clear();
        return std::make_shared<PUTResponse>(path, request().allHeaderFields(), m_bodyData, bodyFile);
    }
    if (method == "DELETE")
        return std::make_shared<DELETEResponse>(path, root);
    // The other methods get the whole body in memory, read back from the file when it was too
    // large to keep there.
    QByteArray body = m_bodyData;
    if (!m_bodyFilePath.isEmpty()) {
        QFile file(m_bodyFilePath);
        if (file.open(QIODevice::ReadOnly))
            body = file.readAll();
    }
    // The path relative to the share: root "/srv/dav" and path "/srv/dav/a/b.txt" give "a/b.txt",
    // and the root itself gives an empty string.
    const QString resourcePath = path.size() > root.size() ? path.mid(root.size() + 1) : QString();
    return DAVResponse::create(method, request().allHeaderFields(), body, resourcePath, root);
}
