/*
 * Every object's folder path is built from its context's package, the fixed "Assets" name, the
 * entity name and the unique id. Listing and creating both start from that path, so an object with
 * no package, or with an id that is not a valid file name, gets an empty path, no listing and no
 * folder. The shared instance holds no state of its own.
 */
#include "Layout/Records/INAssetsManager.h"

#include "Layout/Document/LayoutLog.h"
#include "Model/Base/MOBase.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>

const QString INAssetsManager::kAssetsFolderName = QStringLiteral("Assets");

INAssetsManager &INAssetsManager::sharedManager()
{
    static INAssetsManager manager;
    return manager;
}

QString INAssetsManager::folderForManagedObject(const MOBase &object, bool createIfAbsent)
{
    const ManagedObjectContext *context = object.managedObjectContext();
    const QString package = context ? MOLayout::databasePackagePath(*context) : QString();
    const QString uniqueID = object.uniqueID();
    // The unique id names a folder: it must be one plain path component.
    if (package.isEmpty() || !MOLayout::isValidFileName(uniqueID))
        return {};
    const QString folder
        = QStringLiteral("%1/%2/%3/%4").arg(package, kAssetsFolderName, object.entity().name(), uniqueID);
    // A folder that cannot be made is only logged, and the path is still returned, so callers must
    // not assume it exists.
    if (createIfAbsent) {
        Error error;
        if (!ensureFolderAtPath(folder, &error))
            LayoutLog::error(QStringLiteral("Error: %1").arg(error.localizedDescription()));
    }
    return folder;
}

std::optional<QFileInfoList> INAssetsManager::filesForManagedObject(const MOBase &object)
{
    const QString folder = folderForManagedObject(object, false);
    // A path that exists but is a plain file counts as no folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    // Hidden entries are listed, "." and ".." are not, and an empty folder gives an empty list
    // rather than nullopt.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

bool INAssetsManager::ensureFolderAtPath(const QString &path, Error *error)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path) || QDir().mkpath(path))
        return true;
    if (error)
        *error = Error(QStringLiteral("INAssetsManagerErrorDomain"), 1,
                       QCoreApplication::translate("INAssetsManager", "The folder “%1” could not be made.").arg(path));
    return false;
}
