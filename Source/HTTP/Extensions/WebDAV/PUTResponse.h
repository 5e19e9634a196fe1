// The answer to a WebDAV PUT: the upload replaces the target file atomically (readers see the old file or
// the new one, never a part), 201 for a new file, 200 for a replaced one. The work is done at creation.
// Connection queue.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"

#include <QString>

class PUTResponse : public HTTPResponse
{
public:
    // The body is in memory (`bodyData`) or in a file (`bodyFile`, removed afterwards).
    PUTResponse(const QString &filePath, const Headers &headers, const QByteArray &bodyData, const QString &bodyFile);

    quint64 contentLength() const override { return 0; }
    quint64 offset() const override { return 0; }
    void setOffset(quint64) override { }
    QByteArray readDataOfLength(quint64) override { return {}; }
    bool isDone() const override { return true; }
    int status() const override { return m_status; }

private:
    int m_status = 0;
};
