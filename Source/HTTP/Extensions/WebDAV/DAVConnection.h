// A connection that serves its server's document root as a WebDAV share (class 1 and 2 methods over plain
// files and folders): GET and HEAD as files, PUT, DELETE, and the DAVResponse methods. Small bodies are
// collected in memory, large ones in a temporary file. Connection queue, as HTTPConnection.
#pragma once

#include "HTTP/Core/HTTPConnection.h"

#include <QFile>

class DAVConnection : public HTTPConnection
{
public:
    // Bodies up to this size stay in memory.
    static constexpr quint64 kMaxMemoryBodyBytes = 1024 * 1024;
    // Files above this size are read on a queue of their own.
    static constexpr quint64 kMaxSynchronousFileBytes = 16 * 1024 * 1024;
    // The largest upload the share takes.
    static constexpr quint64 kMaxUploadBytes = quint64(4) * 1024 * 1024 * 1024;

    DAVConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config);
    ~DAVConnection() override;

protected:
    bool supportsMethod(const QByteArray &method, const QByteArray &path) override;
    bool expectsRequestBody(const QByteArray &method, const QByteArray &path) override;
    quint64 maxRequestBodySize() const override { return kMaxUploadBytes; }
    void prepareForBodyWithSize(quint64 contentLength) override;
    void processBodyData(const QByteArray &data) override;
    void finishBody() override;
    std::shared_ptr<HTTPResponse> httpResponseForMethod(const QByteArray &method, const QByteArray &uri) override;
    void finishResponse() override;

private:
    void dropBody();

    QByteArray m_bodyData;
    std::unique_ptr<QFile> m_bodyFile; // a large body on its way to disk
    QString m_bodyFilePath;
    bool m_bodyFailed = false;
};
