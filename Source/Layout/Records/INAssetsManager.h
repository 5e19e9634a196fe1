// Gives every stored object a folder of attached files inside its database package:
// "<package>/Assets/<entity name>/<unique id>". One shared instance; the objects' context thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QFileInfoList>
#include <QString>

#include <optional>

class MOBase;

class INAssetsManager
{
public:
    static const QString kAssetsFolderName; // "Assets"

    static INAssetsManager &sharedManager();

    // The object's folder; made (with its parents) when `createIfAbsent` is set. Empty for an object
    // without a store or unique id.
    QString folderForManagedObject(const MOBase &object, bool createIfAbsent);
    // The entries of the object's folder; nothing when the folder does not exist (it is not made).
    std::optional<QFileInfoList> filesForManagedObject(const MOBase &object);
    // False for an empty path; true when something exists there; else makes the folder with its parents.
    bool ensureFolderAtPath(const QString &path, Error *error = nullptr);
};
