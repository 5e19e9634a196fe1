// Access to folders the user chose in an earlier session (the backup folder, the start window's
// databases). Sandboxed desktops need a stored bookmark for that; Linux has no sandbox, so a path is
// reachable as it is and these are no-ops kept so that callers read as they do elsewhere. Any thread.
#pragma once

#include <QString>
#include <QUrl>

namespace SecurityScope {

// Would store a bookmark of the folder for later sessions; nothing is needed, so it succeeds.
bool bookmarkWithSecurityScope(const QUrl &url);
// The URL through which the location can be reached: the URL itself.
QUrl urlWithSecurityScope(const QUrl &url);
// A plain file URL for the path.
QUrl fileUrlWithSecurityScopeForPath(const QString &path);

// Brackets file work on a location; nothing to start or stop here.
inline bool startAccessing(const QUrl &) { return true; }
inline void stopAccessing(const QUrl &) { }

} // namespace SecurityScope
