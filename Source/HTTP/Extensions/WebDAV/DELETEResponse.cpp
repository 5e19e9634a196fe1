/*
 * Deletes a file, a link or a folder with everything in it, strictly below the share's root, and
 * reports the outcome as the response's status. Deleting something missing counts as success
 * (204); a failed removal answers 404.
 */
#include "HTTP/Extensions/WebDAV/DELETEResponse.h"

#include "HTTP/Core/HTTPConfig.h"
#include "HTTP/HTTPLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DELETEResponse::DELETEResponse(const QString &filePath, const QString &rootPath)
    : HTTPErrorResponse(0)
{
    const QString path = HTTPConfig::standardizedPath(filePath);
    // The prefix test includes the slash, so with root "/srv/share" a path "/srv/share/a" passes
    // while "/srv/shareX/a" and the root itself get 403.
    if (path == HTTPConfig::standardizedPath(rootPath) || !path.startsWith(HTTPConfig::standardizedPath(rootPath) + QLatin1Char('/'))) {
        HTTPLog::error(QStringLiteral("Failed deleting \"%1\": the share's root is never deleted").arg(filePath));
        setStatus(403);
        return;
    }
    const QFileInfo info(path);
    const bool existed = info.exists() || info.isSymLink();
    // A link is removed itself, never followed into what it points at.
    const bool ok = !existed || (info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path));
    if (!ok) {
        HTTPLog::error(QStringLiteral("Failed deleting \"%1\"").arg(filePath));
        setStatus(404);
        return;
    }
    setStatus(existed ? 200 : 204);
}
