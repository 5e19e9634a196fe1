/*
 * Maps one database package folder to the paths of its parts for one device id and runs the
 * operations that span the whole package. Path getters build strings from m_path: those for this
 * device's folder create it on the way, those for another id do not. The strip copy builds a new
 * package through a second coordinator in a hidden staging folder beside the target. It syncs that
 * copy, swaps it in with FolderSwap, then sends the replaced package to the Trash through the
 * StorageFileSystem. Archiving snapshots the store through copyOwnStore, which uses the store
 * copier when one is set. Unpacking builds a coordinator over a temporary folder that the
 * coordinator then owns.
 */
#include "Storage/Package/INDBLocationCoordinator.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Archive/PropertyList.h"
#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/INArchiver.h"
#include "Storage/Archive/INUnarchiver.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/FolderCopy.h"
#include "Storage/Package/FolderSwap.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/PackagePaths.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Storage/Package/StoreCopy.h"
#include "Storage/StorageLog.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>

const QString INDBLocationCoordinator::kPackageExtension = QStringLiteral("ambreldb3");
const QString INDBLocationCoordinator::kInfoFileName = QStringLiteral("Info.plist");
const QString INDBLocationCoordinator::kDatabaseIDKey = QStringLiteral("DatabaseID");
const QString INDBLocationCoordinator::kDatabaseFolderName = QStringLiteral("Database");
const QString INDBLocationCoordinator::kDatabaseFileName = QStringLiteral("Ambrel.db");
const QString INDBLocationCoordinator::kLayoutsFolderName = QStringLiteral("Layouts");
const QString INDBLocationCoordinator::kAssetsFolderName = QStringLiteral("Assets");
const QString INDBLocationCoordinator::kDevicesFolderName = QStringLiteral("Devices");
const QString INDBLocationCoordinator::kChangesFolderName = QStringLiteral("Changes");

namespace {

// How many hidden names a strip copy tries for the folder it builds in.
constexpr int kStagingAttempts = 8;

// QFileInfo::exists follows links, so a dangling link reads as absent. isSymLink counts it as
// something in the way, so such a name is never written over or taken as free.
bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Its result is returned straight from the callers' failure branches.
bool packageError(Error *error, const QString &text, const QString &path)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode, text, { { Error::kFilePathKey, path } });
}

} // namespace

// The device id comes from user defaults.
INDBLocationCoordinator::INDBLocationCoordinator(const QString &path)
    : INDBLocationCoordinator(path, SPUniqueIDGenerator::userDefaultsUniqueID())
{ }

INDBLocationCoordinator::INDBLocationCoordinator(const QString &path, const QString &uniqueID)
    : INDBLocationCoordinator(path, uniqueID, StorageFileSystem::standard())
{ }

INDBLocationCoordinator::INDBLocationCoordinator(const QString &path, const QString &uniqueID,
                                                 StorageFileSystem &fileSystem)
    : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
    , m_uniqueID(uniqueID)
    , m_fileSystem(&fileSystem)
{ }

INDBLocationCoordinator::~INDBLocationCoordinator() = default;

bool INDBLocationCoordinator::opensOnStartUp(const INDocumentController &controller) const
{
    return controller.startUpDocumentPaths().contains(m_path);
}

void INDBLocationCoordinator::setOpensOnStartUp(bool opens, INDocumentController &controller) const
{
    QStringList paths = controller.startUpDocumentPaths();
    // Returns early when the state already matches, so the path is never listed twice and the
    // controller is not written for nothing.
    if (opens == paths.contains(m_path))
        return;
    if (opens)
        paths.append(m_path);
    else
        paths.removeAll(m_path);
    controller.setStartUpDocumentPaths(paths);
}

QString INDBLocationCoordinator::name() const
{
    // completeBaseName drops only the last extension: "My.Data.ambreldb3" gives "My.Data".
    return QFileInfo(m_path).completeBaseName();
}

QString INDBLocationCoordinator::infoDictionaryPath() const
{
    return m_path + QLatin1Char('/') + kInfoFileName;
}

QVariantMap INDBLocationCoordinator::infoDictionary() const
{
    return PropertyList::readFile(infoDictionaryPath()).toMap();
}

bool INDBLocationCoordinator::ensureInfoDictionary(Error *error) const
{
    // Any entry, even a dangling link, counts as present, so an existing id is never replaced.
    if (exists(infoDictionaryPath()))
        return true;
    // Creates the package folder so the write has a place; a failure here shows as the write's
    // error.
    ensureIntermediateDirectories(m_path);
    const QVariantMap info { { kDatabaseIDKey, SPUniqueIDGenerator::generateUniqueID() } };
    return PropertyList::writeFile(info, infoDictionaryPath(), PropertyList::Format::Xml, error);
}

QString INDBLocationCoordinator::resourcesDirectoryPathForUniqueID(const QString &uniqueID, CreateIfAbsent create) const
{
    // Database/<uniqueID> under the package.
    const QString folder = m_path + QLatin1Char('/') + kDatabaseFolderName + QLatin1Char('/') + uniqueID;
    if (create == CreateIfAbsent::Yes)
        ensureIntermediateDirectories(folder);
    return folder;
}

QString INDBLocationCoordinator::resourcesDirectoryPath() const
{
    return resourcesDirectoryPathForUniqueID(m_uniqueID, CreateIfAbsent::Yes);
}

QString INDBLocationCoordinator::pathForResource(const QString &fileName) const
{
    return resourcesDirectoryPath() + QLatin1Char('/') + fileName;
}

QString INDBLocationCoordinator::pathForResource(const QString &fileName, const QString &uniqueID) const
{
    return resourcesDirectoryPathForUniqueID(uniqueID, CreateIfAbsent::No) + QLatin1Char('/') + fileName;
}

QString INDBLocationCoordinator::databasePathForUniqueID(const QString &uniqueID) const
{
    return pathForResource(kDatabaseFileName, uniqueID);
}

QString INDBLocationCoordinator::databasePath() const
{
    return pathForResource(kDatabaseFileName);
}

QStringList INDBLocationCoordinator::databasePaths() const
{
    struct Store
    {
        QString path;
        QDateTime modified; // invalid when it could not be read; such stores come last
    };
    std::vector<Store> stores;
    const QDir folder(m_path + QLatin1Char('/') + kDatabaseFolderName);
    const QStringList devices
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &device : devices) {
        const QString store = folder.filePath(device) + QLatin1Char('/') + kDatabaseFileName;
        // Device folders without a store are skipped, and so are plain files in Database.
        if (!exists(store))
            continue;
        const QDateTime modified = QFileInfo(store).lastModified();
        // An unreadable date is logged, but the store is still listed, after the dated ones.
        if (!modified.isValid())
            StorageLog::error(QStringLiteral("Error getting date for %1: %2").arg(store, QStringLiteral("no date")));
        stores.push_back({ store, modified });
    }
    // Dated stores come first, newest first, then undated ones. The stable sort keeps name order
    // among ties: A at 10:00, B at 11:00 and undated C give B, A, C.
    std::stable_sort(stores.begin(), stores.end(), [](const Store &a, const Store &b) {
        if (a.modified.isValid() != b.modified.isValid())
            return a.modified.isValid();
        return a.modified > b.modified;
    });
    QStringList paths;
    for (const Store &store : stores)
        paths.append(store.path);
    return paths;
}

QString INDBLocationCoordinator::layoutsPath() const
{
    return m_path + QLatin1Char('/') + kLayoutsFolderName;
}

QString INDBLocationCoordinator::assetsPath() const
{
    return m_path + QLatin1Char('/') + kAssetsFolderName;
}

void INDBLocationCoordinator::ensureIntermediateDirectories(const QString &path)
{
    // Something already at the path, even a file or a dangling link, is left as it is.
    if (!exists(path))
        QDir().mkpath(path);
}

bool INDBLocationCoordinator::ensureDatabase(QString *copiedDeviceID, Error *error) const
{
    if (copiedDeviceID)
        copiedDeviceID->clear();
    // databasePath creates this device's folder, so a copied store has a place to land.
    const QString own = databasePath();
    // An existing own store wins, even when another device's store is newer.
    if (exists(own))
        return true;
    const QStringList stores = databasePaths();
    // With no store anywhere there is nothing to copy.
    if (stores.isEmpty())
        return true;
    // The own store is absent, so the first entry is always another device's most recently
    // modified store.
    if (!StoreCopy::copyStore(stores.first(), own, error))
        return false;
    if (copiedDeviceID)
        *copiedDeviceID = QFileInfo(QFileInfo(stores.first()).path()).completeBaseName();
    return true;
}

bool INDBLocationCoordinator::holdsFiles() const
{
    QDirIterator items(m_path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        const QFileInfo item(items.next());
        // The iterator does not descend into links, so a link counts as a file even when it points
        // at a folder. Device lock files alone never make a package count as holding files.
        if ((!item.isDir() || item.isSymLink()) && item.fileName() != INDBDeviceLock::kLockFileName)
            return true;
    }
    return false;
}

std::unique_ptr<INDBDeviceLock> INDBLocationCoordinator::lockDevice(Error *error) const
{
    // Locks in this device's folder, which resourcesDirectoryPath creates, and names the package
    // in the message.
    return INDBDeviceLock::acquire(resourcesDirectoryPath(), name(), error);
}

bool INDBLocationCoordinator::stripToPath(const QString &target, Error *error) const
{
    // Made absolute and cleaned like m_path, so the relation check compares like with like.
    const QString targetPath = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // Judged with links resolved: copying onto itself would move this package to the Trash, into itself
    // would never end, and onto a folder that holds it would trash it with that folder.
    switch (PackagePaths::relation(targetPath, m_path)) {
    case PackagePaths::Relation::Same:
        return packageError(error, QStringLiteral("A database cannot be copied onto itself."), targetPath);
    case PackagePaths::Relation::Inside:
        return packageError(error, QStringLiteral("A database cannot be copied into itself."), targetPath);
    case PackagePaths::Relation::Contains:
        return packageError(error, QStringLiteral("A database cannot be copied onto a folder that holds it."),
                            targetPath);
    case PackagePaths::Relation::Apart:
        break;
    }
    // Built whole in a folder of its own beside the target, written through to the disk and only then
    // swapped in: killed at any moment, the target is the former package or the new one, never a part
    // of either nor nothing (an open would take an empty place for a new database). The copy is built
    // under the target's own name inside that folder, so the former package reaches the Trash under it.
    const QFileInfo targetInfo(targetPath);
    QString staging;
    for (int attempt = 0; staging.isEmpty() && attempt < kStagingAttempts; ++attempt) {
        // The folder is hidden and sits in the target's own folder, so it is on the same file
        // system and the later renames work. "/x/Foo.ambreldb3" gets "/x/.Foo.ambreldb3.partial-"
        // plus 12 characters of a new id.
        const QString candidate = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
            + QStringLiteral(".partial-") + SPUniqueIDGenerator::generateUniqueID().left(12);
        // mkdir fails when the name is taken, and the next attempt tries a new id.
        if (QDir().mkdir(candidate))
            staging = candidate;
    }
    if (staging.isEmpty())
        return packageError(error,
                            QStringLiteral("No folder for the copy could be made beside “%1”.").arg(targetPath),
                            targetPath);
    // Removes the staging folder on every return, taking any half-built copy or a displaced
    // package with it. It is dismissed only when the former package could not be put back.
    auto removeStaging = qScopeGuard([&] { QDir(staging).removeRecursively(); });
    const QString built = staging + QLatin1Char('/') + targetInfo.fileName();
    // Receives the former package when the swap has to step it aside instead of exchanging.
    const QString formerFolder = staging + QStringLiteral("/former");
    if (!QDir().mkdir(formerFolder))
        return packageError(error, QStringLiteral("No folder for the copy could be made in “%1”.").arg(staging),
                            staging);

    // A second coordinator over the copy gives its paths, with the same device id and file system.
    // Its databasePath creates Database/<id> inside built.
    const INDBLocationCoordinator copy(built, m_uniqueID, *m_fileSystem);
    // Only this device's store is copied; other devices' stores, Devices and Changes stay behind.
    if (!copyOwnStore(copy.databasePath(), error))
        return false;
    if (exists(layoutsPath()) && !FolderCopy::copyFolder(layoutsPath(), copy.layoutsPath(), error))
        return false;
    if (exists(assetsPath()) && !FolderCopy::copyFolder(assetsPath(), copy.assetsPath(), error))
        return false;
    QString reason;
    // Everything in the copy is on disk before the swap, so after a crash the target name never
    // points at unwritten data.
    if (!FolderSwap::syncTree(built, &reason))
        return packageError(error, reason, targetPath);

    QString displaced;
    // The aside path lies inside staging, so a former package stepped aside stays within reach of
    // the guard and of the swap back.
    if (!FolderSwap::swapIntoPlace(built, targetPath, formerFolder + QLatin1Char('/') + targetInfo.fileName(),
                                   &displaced, &reason))
        return packageError(error, QStringLiteral("“%1” could not be put in place: %2").arg(targetPath, reason),
                            targetPath);
    // Makes the rename itself durable. A failure is only logged, since the swap has already
    // happened.
    if (!FolderSwap::syncFolder(targetInfo.absolutePath(), &reason))
        StorageLog::error(reason);
    // Nothing stood at the target, so there is nothing to trash; the guard removes the staging
    // folder, which now holds only the empty "former".
    if (displaced.isEmpty())
        return true;
    QString trashed;
    // displaced is inside staging: at built after an exchange, else at former/<name>.
    if (!m_fileSystem->moveToTrash(displaced, &trashed, error)) {
        // The former package stays where it was, as it was; the copy goes.
        QString ignored;
        QString back;
        // Putting the former package back sends the copy to built, inside staging, where the guard
        // removes it.
        if (!FolderSwap::swapIntoPlace(displaced, targetPath, built, &ignored, &back))
            StorageLog::error(QStringLiteral("“%1” could not be put back: %2; it is at %3")
                                  .arg(targetPath, back, displaced));
        // back is set only when the swap back failed. Staging may then hold the only former
        // package, so the guard is dismissed.
        if (!back.isEmpty())
            removeStaging.dismiss();
        return false;
    }
    StorageLog::info(QStringLiteral("Moved to %1").arg(trashed));
    return true;
}

bool INDBLocationCoordinator::archiveToPath(const QString &archivePath, bool includeAssets, Error *error) const
{
    // Checked before the output is created, so a missing store leaves no archive file behind.
    if (!hasStoreToArchive(error))
        return false;
    std::unique_ptr<ArchiveOutput> output = m_fileSystem->createArchiveOutput(archivePath, error);
    // A null output means createArchiveOutput failed and has already filled *error.
    return output && archiveToOutput(std::move(output), archivePath, includeAssets, error);
}

bool INDBLocationCoordinator::hasStoreToArchive(Error *error) const
{
    const QString store = databasePathForUniqueID(m_uniqueID);
    return exists(store)
        || packageError(error, QStringLiteral("The database “%1” has no data to back up yet.").arg(name()), store);
}

bool INDBLocationCoordinator::archiveToOutput(std::unique_ptr<ArchiveOutput> output, const QString &archivePath,
                                              bool includeAssets, Error *error) const
{
    // Checked again because archiveToOutput is also called directly. Each early return discards
    // the output the caller handed over.
    if (!hasStoreToArchive(error)) {
        output->discard();
        return false;
    }
    // The store may be open: the archive takes a consistent copy of it, never the live file.
    QTemporaryDir snapshotFolder(QDir::tempPath() + QStringLiteral("/ambrel-backup-XXXXXX"));
    if (!snapshotFolder.isValid()) {
        output->discard();
        return packageError(error, QStringLiteral("No temporary folder could be made for the backup."),
                            QDir::tempPath());
    }
    const QString snapshot = snapshotFolder.filePath(kDatabaseFileName);
    // The snapshot comes through the store copier when one is set, so an open store is read
    // through its own connection.
    if (!copyOwnStore(snapshot, error)) {
        output->discard();
        return false;
    }
    try {
        // From here the archiver owns the output.
        INArchiver archiver(std::move(output));
        // Links inside the package are followed, but never out of it.
        if (exists(layoutsPath()) && !archiver.addItemAtPath(layoutsPath(), {}, error, m_path))
            return false;
        // The snapshot file carries the store's file name.
        if (!archiver.addItemAtPath(snapshot, {}, error))
            return false;
        if (includeAssets && exists(assetsPath()) && !archiver.addItemAtPath(assetsPath(), {}, error, m_path))
            return false;
        // Whether the archive is complete depends on close, so its result is the function's
        // result.
        return archiver.close(error);
    } catch (const ArchiveException &exception) {
        // Archiver exceptions become an error that names the archive path.
        return packageError(error, exception.reason(), archivePath);
    }
}

bool INDBLocationCoordinator::copyOwnStore(const QString &target, Error *error) const
{
    // A set copier reads through the open connection; without one the store file is copied
    // directly.
    if (m_storeCopier)
        return m_storeCopier(target, error);
    return StoreCopy::copyStore(databasePath(), target, error);
}

std::unique_ptr<INDBLocationCoordinator>
INDBLocationCoordinator::locationWithContentsOfArchive(const QString &archivePath, const QString &uniqueID,
                                                       StorageFileSystem &fileSystem, Error *error)
{
    // QTemporaryDir makes the folder with mode 0700: nobody else can look into or plant links in it.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ambrel-restore-XXXXXX"));
    if (!folder->isValid()) {
        packageError(error, QStringLiteral("No temporary folder could be made to restore the backup."),
                     QDir::tempPath());
        return nullptr;
    }
    INUnarchiver::Limits limits;
    // bytesAvailable is negative when unknown, and then the unarchiver's own limit stays.
    // Otherwise a limit larger than the free space is cut down to it.
    const qint64 available = QStorageInfo(folder->path()).bytesAvailable();
    if (available >= 0)
        limits.totalBytes = std::min(limits.totalBytes, available);
    INUnarchiver::Summary summary;
    // On failure no coordinator exists yet, and the folder is removed when `folder` goes out of
    // scope.
    if (!INUnarchiver::unarchiveContentsOfPath(archivePath, folder->path(), limits, &summary, error))
        return nullptr;
    std::unique_ptr<INDBLocationCoordinator> location(
        new INDBLocationCoordinator(folder->path(), uniqueID, fileSystem));
    const QString unpacked = folder->filePath(kDatabaseFileName);
    // The archive must hold the store at its top level as a regular file.
    if (!QFileInfo(unpacked).isFile()) {
        packageError(error, QStringLiteral("The backup “%1” holds no database.").arg(QFileInfo(archivePath).fileName()),
                     archivePath);
        return nullptr;
    }
    // databasePath creates Database/<uniqueID>, so the rename has a parent. Both paths lie in the
    // same temporary folder.
    if (!QDir().rename(unpacked, location->databasePath())) {
        packageError(error, QStringLiteral("The restored database could not be moved into place."), unpacked);
        return nullptr;
    }
    // The folder passes to the coordinator only on success; every failure above deletes it along
    // with `folder`.
    location->m_temporaryFolder = std::move(folder);
    // Reported by unpackedBytes; coordinators not made from an archive keep 0.
    location->m_unpackedBytes = summary.bytes;
    return location;
}

std::unique_ptr<INDBLocationCoordinator>
INDBLocationCoordinator::locationWithContentsOfArchive(const QString &archivePath, Error *error)
{
    // Uses the device id from user defaults and the standard file system.
    return locationWithContentsOfArchive(archivePath, SPUniqueIDGenerator::userDefaultsUniqueID(),
                                         StorageFileSystem::standard(), error);
}
