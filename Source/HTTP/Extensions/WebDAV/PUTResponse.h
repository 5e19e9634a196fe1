// The answer to a WebDAV PUT: the upload replaces the target file atomically (readers see the old file or
// the new one, never a part), 201 for a new file, 200 for a replaced one. The work is done at creation.
// Connection queue.
#pragma once

#include "HTTP/Core/Responses/HTTPDataResponse.h"

#include <QString>

class PUTResponse : public HTTPErrorResponse
{
public:
    // The body is in memory (`bodyData`) or in a file (`bodyFile`, removed afterwards).
    PUTResponse(const QString &filePath, const Headers &headers, const QByteArray &bodyData, const QString &bodyFile);
};
