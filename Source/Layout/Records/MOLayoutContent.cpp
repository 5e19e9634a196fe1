/*
 * These functions tie an MOLayout record to its package on disk. content() serves the record's
 * cached ILLayout, or calls loadLayout, which reads, migrates and caches it. saveContent writes
 * the cache back only when it has edits, and the metadata functions write and read the plist
 * inside the package. Importing copies a package into the database's layouts folder under a free
 * name; the record is created first and deleted again when the copy fails. Paths come from the
 * record's path(), which is empty when there is no package.
 */
#include "Layout/Records/MOLayoutContent.h"

#include "Additions/ContextAdditions.h"
#include "Additions/StringAdditions.h"
#include "Layout/Document/LayoutLog.h"
#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Layout/Paper/LayoutScope.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Package/FolderCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

const QString kContentErrorDomain = QStringLiteral("MOLayoutErrorDomain");
const QString kScopeKey = QStringLiteral("Scope");
const QString kNameKey = QStringLiteral("Name");
const QString kLocalizableNameKey = QStringLiteral("LocalizableName");
const QString kInternalTable = QStringLiteral("Internal");

QString trContent(const char *text)
{
    return QCoreApplication::translate("MOLayout", text);
}

// This always returns false, so callers can write "return fail(...)"; a null error pointer is
// allowed.
bool fail(Error *error, const QString &description)
{
    if (error)
        *error = Error(kContentErrorDomain, 1, description);
    return false;
}

QString noPathText(const MOLayout &layout)
{
    return trContent("The layout “%1” has no package in this database.").arg(layout.name());
}

// Files copied out of the application's resources are read-only; the database's copy must not be.
void makeWritable(const QString &folder)
{
    // The walk is recursive and includes hidden entries. The top folder gets owner write, and
    // everything below it gets owner read and write.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QFile(folder).setPermissions(QFile(folder).permissions() | QFile::WriteOwner);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile(path).setPermissions(QFile(path).permissions() | QFile::WriteOwner | QFile::ReadOwner);
    }
}

} // namespace

namespace MOLayoutContent {

QList<MOLayout *> layoutsByScope(const QString &scope, ManagedObjectContext &context)
{
    QList<MOLayout *> layouts;
    // The scope must match exactly, and fetched objects that are not MOLayout are skipped.
    for (ManagedObject *object : ContextAdditions::fetchObjectsWithValue(
             context, QString::fromLatin1(MOLayout::kEntityName), QStringLiteral("scope"), scope)) {
        if (auto *layout = dynamic_cast<MOLayout *>(object))
            layouts.append(layout);
    }
    return layouts;
}

QString metadataURL(const MOLayout &layout)
{
    const QString path = layout.path();
    return path.isEmpty() ? QString() : path + QLatin1Char('/') + ILLayout::kInfoFileName;
}

std::shared_ptr<ILLayout> content(MOLayout &layout, Error *error)
{
    // A cached layout is returned without checking the package on disk; only loadLayout rereads
    // it.
    if (auto cached = layout.cachedLayout())
        return cached;
    return loadLayout(layout, error);
}

std::shared_ptr<ILLayout> loadLayout(MOLayout &layout, Error *error)
{
    const QString path = layout.path();
    if (path.isEmpty()) {
        fail(error, noPathText(layout));
        return nullptr;
    }
    auto loaded = ILLayout::readFromURL(path, error);
    // A layout that reads but fails migration is neither cached nor returned, so the next
    // content() call tries again.
    if (!loaded || !INLayoutMigrationManager::sharedManager().runMigrationForLayout(*loaded, error))
        return nullptr;
    layout.setCachedLayout(loaded);
    // The package decides the scope.
    if (!loaded->scope().isNull() && loaded->scope() != layout.scope())
        layout.setScope(loaded->scope());
    return loaded;
}

QImage thumbnail(MOLayout &layout)
{
    const auto loaded = content(layout);
    return loaded ? loaded->thumbnail() : QImage();
}

QString localizedTypeName(const MOLayout &layout)
{
    return LayoutScope::localizedLayoutScopeName(layout.scope());
}

bool createLayoutsFoldersIfNotExists(const MOLayout &layout, Error *error)
{
    const QString path = layout.path();
    if (path.isEmpty())
        return fail(error, noPathText(layout));
    // Only the folder that contains the package is made, not the package itself, and a folder that
    // already exists passes.
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    return fail(error, trContent("The folder “%1” could not be made.").arg(folder));
}

bool saveContent(MOLayout &layout, Error *error)
{
    if (!createLayoutsFoldersIfNotExists(layout, error))
        return false;
    const auto cached = layout.cachedLayout();
    // With no cache, or with a change count of zero, there is nothing to write, and the call
    // succeeds once the folders exist.
    if (!cached || cached->changeCount() == 0)
        return true;
    return cached->writeToURL(layout.path(), error);
}

bool exportToURL(MOLayout &layout, const QString &path, Error *error)
{
    const auto loaded = content(layout, error);
    // The metadata is written inside the exported package, so the content must go first. A failed
    // content write skips the metadata.
    return loaded && loaded->writeToURL(path, error)
        && writeMetadataToURL(layout, QDir(path).filePath(ILLayout::kInfoFileName), error);
}

bool writeMetadata(const MOLayout &layout, Error *error)
{
    const QString path = metadataURL(layout);
    return path.isEmpty() ? fail(error, noPathText(layout)) : writeMetadataToURL(layout, path, error);
}

bool writeMetadataToURL(const MOLayout &layout, const QString &path, Error *error)
{
    QVariantMap info;
    // Null values are left out of the plist, and loadMetadata then reads them back as empty.
    if (!layout.scope().isNull())
        info.insert(kScopeKey, layout.scope());
    if (!layout.name().isNull())
        info.insert(kNameKey, layout.name());
    return PropertyList::writeFile(info, path, PropertyList::Format::Xml, error);
}

bool loadMetadata(MOLayout &layout, Error *error)
{
    const QString path = metadataURL(layout);
    if (path.isEmpty())
        return fail(error, noPathText(layout));
    const QVariant info = PropertyList::readFile(path, error);
    if (!info.isValid())
        return false;
    if (info.typeId() != QMetaType::QVariantMap)
        return fail(error, trContent("The metadata of the layout “%1” is not a dictionary.").arg(path));
    const QVariantMap map = info.toMap();
    // A missing Scope key clears the record's scope instead of keeping the old one.
    layout.setScope(map.value(kScopeKey).toString());
    QString name = map.value(kNameKey).toString();
    // The name comes from Name first, then from LocalizableName looked up in the Internal table,
    // then from the file name. For example, "Invoice.alayout" with neither key becomes "Invoice".
    if (name.isEmpty() && map.contains(kLocalizableNameKey))
        name = localizedAppString(
            StringTables::shared().localizedString(map.value(kLocalizableNameKey).toString(), kInternalTable));
    if (name.isEmpty())
        name = QFileInfo(layout.fileName()).completeBaseName();
    layout.setName(name);
    return true;
}

MOLayout *importFromURL(const QString &path, ManagedObjectContext &context, Error *error)
{
    // A missing source sets no error; insertNewLayoutFromBundle relies on that to report its own
    // error.
    if (!QFileInfo::exists(path))
        return nullptr;
    const QString folder = MOLayout::layoutsFolderPath(context);
    const QString sourceName = QFileInfo(path).fileName();
    if (folder.isEmpty() || !MOLayout::isValidFileName(sourceName)) {
        fail(error, trContent("The layout “%1” cannot be imported into this database.").arg(path));
        return nullptr;
    }
    auto *layout = context.insertNewObject<MOLayout>(QString::fromLatin1(MOLayout::kEntityName));
    // When the target name is taken, an alternate path is chosen, and the record takes that file
    // name so that its path points at the copy.
    const QString target = StringAdditions::alternatePathIfFileExists(folder + QLatin1Char('/') + sourceName);
    layout->setFileName(QFileInfo(target).fileName());
    Error failure;
    // The record is already inserted at this point, so a failure in either step must delete it
    // again below.
    if (createLayoutsFoldersIfNotExists(*layout, &failure) && FolderCopy::copyFolder(path, target, &failure)) {
        makeWritable(target);
        // A package without readable metadata is named after its file.
        if (!loadMetadata(*layout))
            layout->setName(QFileInfo(target).completeBaseName());
        return layout;
    }
    ContextAdditions::deleteEntity(context, layout);
    if (error)
        *error = failure;
    else
        LayoutLog::error(QStringLiteral("Error: %1").arg(failure.localizedDescription()));
    return nullptr;
}

MOLayout *insertNewLayoutFromBundle(const QString &name, ManagedObjectContext &context, Error *error)
{
    const QString path = kShippedLayoutsFolder + QLatin1Char('/') + name + QLatin1Char('.') + kPackageExtension;
    Error failure;
    MOLayout *layout = importFromURL(path, context, &failure);
    if (!layout) {
        // A null failure means importFromURL found nothing at the resource path.
        if (failure.isNull())
            failure = Error(kContentErrorDomain, 2,
                            trContent("The layout “%1” is not among the application's layouts.").arg(name));
        LayoutLog::error(QStringLiteral("Error importing %1: %2").arg(path, failure.localizedDescription()));
        if (error)
            *error = failure;
        return nullptr;
    }
    // The name from the metadata is used as a key into the Internal table, so a shipped layout
    // ends up with its translated name.
    layout->setName(localizedAppString(StringTables::shared().localizedString(layout->name(), kInternalTable)));
    return layout;
}

} // namespace MOLayoutContent
