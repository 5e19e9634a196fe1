// The answer to a WebDAV DELETE: removes a file or a folder with its contents below the share's root
// (never the root itself: 403). The work is done at creation. Connection queue.
#pragma once

#include "HTTP/Core/Responses/HTTPDataResponse.h"

#include <QString>

class DELETEResponse : public HTTPErrorResponse
{
public:
    DELETEResponse(const QString &filePath, const QString &rootPath);
};
