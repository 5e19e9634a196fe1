// Backups of databases: dated archives in a backup folder shared by all databases of the user, the
// per-device history "Backups.plist", purging old automatic backups, and restoring a backup as a new
// package. One shared instance for the application; tests make their own with their own settings,
// delegate and clock. Main thread only; a backup under the delegate's progress sheet copies and compresses
// off the main thread (OffMainThread), the rest runs synchronously.
//
// Backup file name: "<prefix>-<database name>-<yyyyMMdd-HHmmss>.ambrel3backup" in local time; when that
// name is taken, "-2", "-3" ... before the extension, so a backup never overwrites another.
// History: a property-list array of {"backupDate": date, "backupPath": string}, in the order made; a file
// whose root is a dictionary is read through its "backups" entry and written back as an array.
#pragma once

#include "Platform/Core/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class INDBBackupDelegate;
class INDBLocationCoordinator;
class StorageFileSystem;
class UserDefaults;

class INDBBackupManager
{
public:
    using Clock = std::function<QDateTime()>;

    static const QString kBackupExtension; // "ambrel3backup"
    static const QString kBackupPathKey; // user default "DBBackupPath"
    static const QString kHistoryFileName; // "Backups.plist"
    static const QString kHistoryBackupsKey; // "backups", the array of a dictionary-rooted history
    static const QString kBackupDateKey; // "backupDate"
    static const QString kBackupPathInfoKey; // "backupPath"
    static const QString kPrefixBackup; // "Backup": asked for by the user, never purged
    static const QString kPrefixAutobackup; // "Autobackup"
    static const QString kPrefixBeforeMigration; // "BeforeMigration"
    static const QString kDateFormat; // "yyyyMMdd-HHmmss"

    // `delegate` may be null (nothing is asked, errors are only logged); `clock` null means the system clock.
    // `fileSystem` serves the packages the manager makes itself (restore).
    INDBBackupManager(UserDefaults &defaults, StorageFileSystem &fileSystem, INDBBackupDelegate *delegate = nullptr,
                      Clock clock = {});
    INDBBackupManager(const INDBBackupManager &) = delete;
    INDBBackupManager &operator=(const INDBBackupManager &) = delete;

    // The application's manager over the standard user defaults; the user interface sets its delegate.
    static INDBBackupManager &sharedManager();
    void setDelegate(INDBBackupDelegate *delegate) { m_delegate = delegate; }

    // Interactive backup through the save panel; true when a backup was made (false when the user
    // cancelled or the backup failed, which was then presented).
    bool backupLocation(const INDBLocationCoordinator &location);
    // Backup into the backup folder under a generated name; failures answer false and are presented, or
    // handed to *error instead when the caller asks for them. `mayCopy` (may be empty) runs first, off the
    // main thread under the same progress: false makes no backup, and the caller says why.
    using MayCopy = std::function<bool()>;
    bool backupLocationWithPrefix(const INDBLocationCoordinator &location, const QString &prefix, bool includeAssets,
                                  QString *archivePath = nullptr, Error *error = nullptr, const MayCopy &mayCopy = {});
    // Backup to `path` under the progress sheet; failures are presented and answer false.
    bool backupLocationToPath(const INDBLocationCoordinator &location, const QString &path, bool includeAssets);
    // The archive and its history entry, without any window. A failed archive leaves no file and no entry.
    bool backupLocationToPath(const INDBLocationCoordinator &location, const QString &path, bool includeFiles,
                              Error *error);

    // Restores the archive as a new package where the user chooses; true when it was restored. The
    // archive is checked whole before anything is unpacked (INUnarchiver); a target that lies inside or
    // holds an open database or the unpacked package, or whose disk cannot take it, is refused before
    // anything changes.
    bool restoreFromPath(const QString &archivePath);

    QVariantList backupInfosForLocation(const INDBLocationCoordinator &location) const;
    // The newest backup of the database that still exists: the latest entry of this device's history
    // whose file is there, else the newest file of the backup folder named for this database; empty
    // when there is none.
    QString newestBackupForLocation(const INDBLocationCoordinator &location) const;
    [[nodiscard]] bool appendBackupInfo(const QVariantMap &info, const INDBLocationCoordinator &location,
                                        Error *error = nullptr);

    // Deletes the oldest automatic backups ("Autobackup", "BeforeMigration") of this database in the
    // backup folder until at most `fileLimit` remain; nothing for a limit that is missing or not above 0.
    // Only names that match this database's name exactly count. The paths deleted.
    QStringList purgeBackupFilesForLocation(const INDBLocationCoordinator &location, const QVariant &fileLimit);

    QString preferredFileNameForLocation(const INDBLocationCoordinator &location, const QString &prefix) const;
    // "DBBackupPath" when set, else "Backups" in the application's support folder (created on demand).
    QString defaultBackupPath() const;
    // An empty path returns to the default folder.
    void setDefaultBackupPath(const QString &path);

private:
    // The backup under the progress sheet; a failure goes to *error, or is presented when error is null.
    bool backupUnderProgress(const INDBLocationCoordinator &location, const QString &path, bool includeAssets,
                             Error *error, const MayCopy &mayCopy = {});
    // Records a backup made in this device's history; a failure is logged (the archive stands).
    void noteBackup(const INDBLocationCoordinator &location, const QString &path);
    void presentError(const Error &error);
    QDateTime now() const;
    bool checkRestoreTarget(const INDBLocationCoordinator &restored, const QString &target, Error *error) const;

    UserDefaults &m_defaults;
    StorageFileSystem &m_fileSystem;
    INDBBackupDelegate *m_delegate;
    Clock m_clock;
};
