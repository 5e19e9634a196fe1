// The answers of a WebDAV share to OPTIONS, PROPFIND, MKCOL, MOVE, COPY, LOCK and UNLOCK over the files
// below its root: the work is done at creation, the answer is a status, header fields and an XML body.
// Every path stays inside the root. Connection queue.
#pragma once

#include "HTTP/Core/Responses/HTTPDataResponse.h"

#include <QString>

#include <memory>

class DAVResponse : public HTTPResponse
{
public:
    // Null where the request gets no answer of its own (a missing resource, an unsupported depth): the
    // connection then answers 404.
    static std::unique_ptr<DAVResponse> create(const QByteArray &method, const Headers &headers, const QByteArray &body,
                                               const QString &resourcePath, const QString &rootPath);

    quint64 contentLength() const override { return quint64(m_data.size()); }
    quint64 offset() const override { return m_offset; }
    void setOffset(quint64 offset) override { m_offset = offset; }
    QByteArray readDataOfLength(quint64 length) override;
    bool isDone() const override { return m_offset >= quint64(m_data.size()); }
    int status() const override { return m_status; }
    Headers httpHeaders() const override { return m_headers; }

private:
    DAVResponse() = default;
    bool propfind(const Headers &headers, const QByteArray &body, const QString &resourcePath, const QString &rootPath);
    void mkcol(const QString &path);
    bool copyOrMove(bool move, const Headers &headers, const QString &path, const QString &rootPath);
    bool lock(const Headers &headers, const QByteArray &body, const QString &resourcePath, const QString &path);
    void setXMLBody(const QString &text);

    quint64 m_offset = 0;
    Headers m_headers;
    QByteArray m_data;
    int m_status = 200;
};
