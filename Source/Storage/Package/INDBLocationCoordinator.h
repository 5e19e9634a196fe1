// The paths of one database package for one device, and the package-wide operations: the root
// "Info.plist" with the database id, the stores of all devices, the first-open copy of another device's
// store, the strip copy (Save As, restore), backup archives and unpacking an archive into a temporary
// package. Owned by whoever made it (the document, the start window's list); main thread only.
//
// Package layout (relative to the package folder):
//   Info.plist                            {"DatabaseID": id}, written once
//   Database/<device id>/Ambrel.db        the device's SQLite store (journal mode DELETE)
//   Database/<device id>/Info.plist       {"INStartHTTPServer": bool}
//   Database/<device id>/HTTPServer.plist the device's HTTP server options
//   Database/<device id>/Backups.plist    the device's backup history
//   Database/<device id>/Ambrel.lock      held while the package is open on the device
//   Layouts/<layout package>              layouts
//   Assets/<entity name>/<unique id>/     files attached to objects
//   Devices/<device id>.device            sync device records
//   Changes/<device id>/<n / 100>/<key>.change   sync change sets
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class ArchiveOutput;
class INDBDeviceLock;
class INDocumentController;
class QTemporaryDir;
class StorageFileSystem;

class INDBLocationCoordinator
{
public:
    static const QString kPackageExtension; // "ambreldb3"
    static const QString kInfoFileName; // "Info.plist"
    static const QString kDatabaseIDKey; // "DatabaseID"
    static const QString kDatabaseFolderName; // "Database"
    static const QString kDatabaseFileName; // "Ambrel.db"
    static const QString kLayoutsFolderName; // "Layouts"
    static const QString kAssetsFolderName; // "Assets"
    static const QString kDevicesFolderName; // "Devices"
    static const QString kChangesFolderName; // "Changes"

    enum class CreateIfAbsent { No, Yes };
    // Copies this device's store to `target` (replaced when it exists).
    using StoreCopier = std::function<bool(const QString &target, Error *error)>;

    // The package at `path` for this machine's device.
    explicit INDBLocationCoordinator(const QString &path);
    INDBLocationCoordinator(const QString &path, const QString &uniqueID);
    INDBLocationCoordinator(const QString &path, const QString &uniqueID, StorageFileSystem &fileSystem);
    ~INDBLocationCoordinator();
    INDBLocationCoordinator(const INDBLocationCoordinator &) = delete;
    INDBLocationCoordinator &operator=(const INDBLocationCoordinator &) = delete;

    const QString &path() const { return m_path; }
    const QString &uniqueID() const { return m_uniqueID; }
    StorageFileSystem &fileSystem() const { return *m_fileSystem; }
    // The package folder's name without its extension.
    QString name() const;

    // The start window shows a database under its package path (unique among the items) and its name.
    const QString &imageUID() const { return m_path; }
    QString imageTitle() const { return name(); }
    // Whether the package is among the controller's start-up databases.
    bool opensOnStartUp(const INDocumentController &controller) const;
    // True appends the package to the start-up databases when it is not listed; false removes it.
    void setOpensOnStartUp(bool opens, INDocumentController &controller) const;

    QString infoDictionaryPath() const;
    // The root "Info.plist"; empty when it cannot be read.
    QVariantMap infoDictionary() const;
    // Writes {"DatabaseID": a new id} when the package has no root "Info.plist"; an existing file is never
    // changed. Creates the package folder when missing.
    bool ensureInfoDictionary(Error *error = nullptr) const;

    QString resourcesDirectoryPathForUniqueID(const QString &uniqueID, CreateIfAbsent create) const;
    // This device's folder, created when absent.
    QString resourcesDirectoryPath() const;
    // A file in this device's folder (the folder is created when absent).
    QString pathForResource(const QString &fileName) const;
    // A file in the folder of `uniqueID`; nothing is created.
    QString pathForResource(const QString &fileName, const QString &uniqueID) const;
    QString databasePathForUniqueID(const QString &uniqueID) const;
    // This device's store; its folder is created when absent.
    QString databasePath() const;
    // The stores of every device, the most recently modified first.
    QStringList databasePaths() const;
    QString layoutsPath() const;
    QString assetsPath() const;

    // Creates the folder with its parents when nothing is at `path`; errors show at the later use.
    static void ensureIntermediateDirectories(const QString &path);

    // Makes sure this device has a store before it is opened: when it has none but other devices do,
    // the most recently modified of theirs is copied and *copiedDeviceID names that device (empty when
    // nothing was copied). A package without any store needs nothing: the store is created at open.
    bool ensureDatabase(QString *copiedDeviceID, Error *error = nullptr) const;

    // Whether anything but folders and device locks is in the package: a folder that holds files but
    // neither a database id nor a store is a damaged or half-made package, never a new one.
    bool holdsFiles() const;

    // Holds the package open for this device; null and *error when another process holds it.
    std::unique_ptr<INDBDeviceLock> lockDevice(Error *error = nullptr) const;

    // While a document holds this device's store open, copies of it (strip copy, archive) go through the
    // open store, one consistent state read by the connection that writes it. Empty: the file is copied.
    void setStoreCopier(StoreCopier copier) { m_storeCopier = std::move(copier); }

    // Copies this device's store, "Layouts" and "Assets" to a new package at `target`. The copy is built
    // beside the target and swapped in whole; a package it replaces goes to the Trash (and stays when it
    // cannot). On any failure, or killed at any moment, `target` is as it was or the whole copy.
    [[nodiscard]] bool stripToPath(const QString &target, Error *error = nullptr) const;
    // Writes a backup archive: "Layouts/...", the store as "Ambrel.db" and, when asked, "Assets/...".
    // On any failure no archive file is left.
    [[nodiscard]] bool archiveToPath(const QString &archivePath, bool includeAssets, Error *error = nullptr) const;
    // The same into an output the caller opened (`archivePath` names it in errors). It may run on another
    // thread while the main thread leaves this coordinator alone: it reads paths only, and the store
    // through the store copier.
    [[nodiscard]] bool archiveToOutput(std::unique_ptr<ArchiveOutput> output, const QString &archivePath,
                                       bool includeAssets, Error *error = nullptr) const;
    // Unpacks the archive into a new private temporary folder (mode 0700) and moves its "Ambrel.db" into
    // the place of `uniqueID`'s store there. The folder is removed with the returned coordinator, or at
    // once when the archive is refused. The archive is checked whole first and bounded by the
    // unarchiver's limits and by the free space of the temporary folder.
    static std::unique_ptr<INDBLocationCoordinator> locationWithContentsOfArchive(const QString &archivePath,
                                                                                  const QString &uniqueID,
                                                                                  StorageFileSystem &fileSystem,
                                                                                  Error *error = nullptr);
    static std::unique_ptr<INDBLocationCoordinator> locationWithContentsOfArchive(const QString &archivePath,
                                                                                  Error *error = nullptr);

    // The bytes of the files unpacked from an archive (locationWithContentsOfArchive); 0 otherwise.
    qint64 unpackedBytes() const { return m_unpackedBytes; }

private:
    bool copyOwnStore(const QString &target, Error *error) const;
    bool hasStoreToArchive(Error *error) const;

    QString m_path;
    QString m_uniqueID;
    StorageFileSystem *m_fileSystem;
    std::unique_ptr<QTemporaryDir> m_temporaryFolder; // a restored archive's package, removed with this
    StoreCopier m_storeCopier;
    qint64 m_unpackedBytes = 0;
};
