// The application's folders for support files and caches, made when missing. Safe on any thread.
#pragma once

#include <QString>

namespace ApplicationFolders {

// The application's identifier, naming its cache folder.
QString bundleIdentifier(); // "com.morvanta.Ambrel"

// applicationSupportFolderWithAppName of the application's name.
QString applicationSupportFolder();
// The user's data folder (~/.local/share) joined with `name`, or the temporary folder joined with it
// when the system names no data folder. Created with its parents when missing; a folder that cannot
// be made is still returned (callers learn of it when they write there).
QString applicationSupportFolderWithAppName(const QString &name);
// The user's cache folder joined with the bundle identifier, created when missing; empty when the
// system names no cache folder.
QString applicationCacheFolder();

} // namespace ApplicationFolders
