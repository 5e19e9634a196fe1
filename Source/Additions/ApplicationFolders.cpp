/*
 * Finds the per-user folders the application writes to and creates each one when asked. Support
 * files go in the data location under the application's name, and caches go in the cache location
 * under the bundle identifier.
 */
#include "Additions/ApplicationFolders.h"

#include "Platform/Foundation/StringTables.h"

#include <QDir>
#include <QStandardPaths>

namespace ApplicationFolders {

QString bundleIdentifier()
{
    return QStringLiteral("com.morvanta.Ambrel");
}

QString applicationSupportFolder()
{
    return applicationSupportFolderWithAppName(StringTables::applicationName());
}

QString applicationSupportFolderWithAppName(const QString &name)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString folder = QDir(base).filePath(name);
    // The result of mkpath is ignored, so the path is returned even when the folder could not be
    // created.
    QDir().mkpath(folder);
    return folder;
}

QString applicationCacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(bundleIdentifier());
    QDir().mkpath(folder);
    return folder;
}

} // namespace ApplicationFolders
