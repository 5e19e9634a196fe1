// The answer to a WebDAV DELETE: removes a file or a folder with its contents below the share's root
// (never the root itself: 403). The work is done at creation. Connection queue.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"

#include <QString>

class DELETEResponse : public HTTPResponse
{
public:
    DELETEResponse(const QString &filePath, const QString &rootPath);

    quint64 contentLength() const override { return 0; }
    quint64 offset() const override { return 0; }
    void setOffset(quint64) override { }
    QByteArray readDataOfLength(quint64) override { return {}; }
    bool isDone() const override { return true; }
    int status() const override { return m_status; }

private:
    int m_status = 0;
};
