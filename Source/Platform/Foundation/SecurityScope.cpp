/*
 * Pass-through versions: bookmarking reports success, URLs come back unchanged and paths become
 * plain file URLs.
 */
#include "Platform/Foundation/SecurityScope.h"

namespace SecurityScope {

bool bookmarkWithSecurityScope(const QUrl &)
{
    return true;
}

QUrl urlWithSecurityScope(const QUrl &url)
{
    return url;
}

QUrl fileUrlWithSecurityScopeForPath(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace SecurityScope
