/*
 * Makes, records, finds, purges and restores database backups, going through the delegate for
 * every panel, alert and progress sheet. Backups are named "<prefix>-<name>-<date>.<extension>" in
 * the default backup folder, and a regular expression matches that same shape when the newest
 * backup is looked up by name or old automatic backups are purged. Each finished backup is
 * appended to a history property list in the package, which newestBackupForLocation reads first. A
 * restore unpacks the archive, checks the chosen target, locks and backs up any package it
 * replaces, copies through the delegate, then opens the result. Times come from the injected clock
 * when one is set.
 */
#include "Storage/Backup/INDBBackupManager.h"

#include "Additions/ApplicationFolders.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Foundation/OffMainThread.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Archive/ArchiveOutput.h"
#include "Storage/Backup/INDBBackupDelegate.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/PackagePaths.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Storage/StorageLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>

const QString INDBBackupManager::kBackupExtension = QStringLiteral("ambrel3backup");
const QString INDBBackupManager::kBackupPathKey = QStringLiteral("DBBackupPath");
const QString INDBBackupManager::kHistoryFileName = QStringLiteral("Backups.plist");
const QString INDBBackupManager::kHistoryBackupsKey = QStringLiteral("backups");
const QString INDBBackupManager::kBackupDateKey = QStringLiteral("backupDate");
const QString INDBBackupManager::kBackupPathInfoKey = QStringLiteral("backupPath");
const QString INDBBackupManager::kPrefixBackup = QStringLiteral("Backup");
const QString INDBBackupManager::kPrefixAutobackup = QStringLiteral("Autobackup");
const QString INDBBackupManager::kPrefixBeforeMigration = QStringLiteral("BeforeMigration");
// Sorts as text in time order and gives the eight and six digits that backupNamePattern expects.
const QString INDBBackupManager::kDateFormat = QStringLiteral("yyyyMMdd-HHmmss");

namespace {

const QString kBackupsFolderName = QStringLiteral("Backups");

// The first free path for `fileName` in `folder`: the name itself, else "-2", "-3" ... before the extension.
QString availablePath(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    const QString extension = QLatin1Char('.') + INDBBackupManager::kBackupExtension;
    const QString stem = fileName.endsWith(extension) ? fileName.chopped(extension.size()) : fileName;
    // A broken symbolic link counts as taken too, because QFileInfo::exists follows the link and
    // reports it missing. For example, with "A.ext" and "A-2.ext" present the result is "A-3.ext".
    // A name lacking the extension gets it appended on numbered candidates.
    for (int number = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number)
        candidate = dir.filePath(stem + QLatin1Char('-') + QString::number(number) + extension);
    return candidate;
}

// Exactly "<one of the prefixes>-<name>-<date>[-<n>].ambrel3backup": another database whose name merely
// contains this one's never matches. Captures the date and the number.
QRegularExpression backupNamePattern(const QStringList &prefixes, const QString &databaseName)
{
    QStringList escaped;
    for (const QString &prefix : prefixes)
        escaped.append(QRegularExpression::escape(prefix));
    // The prefixes, the name and the extension are escaped, so a database name containing dots or
    // brackets matches only literally. Group 1 is the date; group 2 is the optional copy number
    // that availablePath adds.
    return QRegularExpression(QStringLiteral("^(?:%1)-%2-(\\d{8}-\\d{6})(?:-(\\d+))?\\.%3$")
                                  .arg(escaped.join(QLatin1Char('|')), QRegularExpression::escape(databaseName),
                                       QRegularExpression::escape(INDBBackupManager::kBackupExtension)));
}

} // namespace

INDBBackupManager::INDBBackupManager(UserDefaults &defaults, StorageFileSystem &fileSystem,
                                     INDBBackupDelegate *delegate, Clock clock)
    : m_defaults(defaults)
    , m_fileSystem(fileSystem)
    , m_delegate(delegate)
    , m_clock(std::move(clock))
{ }

INDBBackupManager &INDBBackupManager::sharedManager()
{
    // Constructed on first use, from the standard defaults and file system alone.
    static INDBBackupManager manager(UserDefaults::standard(), StorageFileSystem::standard());
    return manager;
}

QDateTime INDBBackupManager::now() const
{
    // An empty clock means the system time; every backup file name and history date is taken from
    // here.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void INDBBackupManager::presentError(const Error &error)
{
    // Logged in every case; shown to the user only when a delegate exists.
    StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    if (m_delegate)
        m_delegate->presentError(error);
}

bool INDBBackupManager::backupLocation(const INDBLocationCoordinator &location)
{
    // Without a delegate there is no save panel, so the interactive backup returns false, as it
    // does when the panel is cancelled.
    if (!m_delegate)
        return false;
    const std::optional<INDBBackupDelegate::BackupChoice> choice
        = m_delegate->runBackupSavePanel(preferredFileNameForLocation(location, kPrefixBackup));
    if (!choice)
        return false;
    return backupLocationToPath(location, choice->path, choice->includeFiles);
}

bool INDBBackupManager::backupLocationWithPrefix(const INDBLocationCoordinator &location, const QString &prefix,
                                                 bool includeAssets, QString *archivePath, Error *error,
                                                 const MayCopy &mayCopy)
{
    // The file goes into the default backup folder under a free name, so an existing backup from
    // the same second is never overwritten. The path is reported even when the backup then fails.
    const QString path = availablePath(defaultBackupPath(), preferredFileNameForLocation(location, prefix));
    if (archivePath)
        *archivePath = path;
    return backupUnderProgress(location, path, includeAssets, error, mayCopy);
}

bool INDBBackupManager::backupLocationToPath(const INDBLocationCoordinator &location, const QString &path,
                                             bool includeAssets)
{
    // No error out-parameter is passed, so a failure is presented through presentError.
    return backupUnderProgress(location, path, includeAssets, nullptr);
}

bool INDBBackupManager::backupUnderProgress(const INDBLocationCoordinator &location, const QString &path,
                                            bool includeAssets, Error *error, const MayCopy &mayCopy)
{
    // No path below returns early, so the sheet begun here always reaches endProgress.
    if (m_delegate)
        m_delegate->beginProgress(localizedAppString(QStringLiteral("Backup...")));
    Error failure;
    // Copying and compressing a large store takes seconds: that runs off the main thread, so the window
    // keeps redrawing under the progress sheet. The archive file is made here, with this thread's access.
    bool done = false;
    bool refused = false;
    // When the archive file cannot be created, nothing runs off the main thread and `failure`
    // holds the creation error.
    if (std::unique_ptr<ArchiveOutput> output = location.fileSystem().createArchiveOutput(path, &failure)) {
        OffMainThread::run([&] {
            // The caller's check runs on the worker just before copying. A refusal discards the
            // half-made output, leaves `failure` empty and is not presented.
            refused = mayCopy && !mayCopy();
            if (refused)
                output->discard();
            else
                done = location.archiveToOutput(std::move(output), path, includeAssets, &failure);
        });
    }
    // Only a finished archive enters the history.
    if (done)
        noteBackup(location, path);
    // A caller that passes `error` takes over reporting; otherwise the failure is presented,
    // except after a refusal.
    if (!done && error)
        *error = failure;
    else if (!done && !refused)
        presentError(failure);
    if (m_delegate)
        m_delegate->endProgress();
    return done;
}

bool INDBBackupManager::backupLocationToPath(const INDBLocationCoordinator &location, const QString &path,
                                             bool includeFiles, Error *error)
{
    // This overload shows no progress sheet and presents nothing; the caller receives the error.
    if (!location.archiveToPath(path, includeFiles, error))
        return false;
    noteBackup(location, path);
    return true;
}

void INDBBackupManager::noteBackup(const INDBLocationCoordinator &location, const QString &path)
{
    Error historyError;
    // Storing the absolute path keeps the entry valid whatever the working directory is. A failed
    // history write is only logged, and the backup still counts as made.
    if (!appendBackupInfo({ { kBackupDateKey, now() }, { kBackupPathInfoKey, QFileInfo(path).absoluteFilePath() } },
                          location, &historyError))
        StorageLog::error(QStringLiteral("The backup history could not be written: %1").arg(historyError.toString()));
}

QVariantList INDBBackupManager::backupInfosForLocation(const INDBLocationCoordinator &location) const
{
    // Two stored shapes are read: a dictionary whose "backups" entry is the list, or the bare list
    // itself. Anything else, such as a missing file, gives an empty list.
    const QVariant history = PropertyList::readFile(location.pathForResource(kHistoryFileName, location.uniqueID()));
    if (history.typeId() == QMetaType::QVariantMap)
        return history.toMap().value(kHistoryBackupsKey).toList();
    if (history.typeId() == QMetaType::QVariantList)
        return history.toList();
    return {};
}

QString INDBBackupManager::newestBackupForLocation(const INDBLocationCoordinator &location) const
{
    QString newest;
    QDateTime newestDate;
    for (const QVariant &entry : backupInfosForLocation(location)) {
        const QVariantMap info = entry.toMap();
        const QString path = info.value(kBackupPathInfoKey).toString();
        const QDateTime date = info.value(kBackupDateKey).toDateTime();
        // Entries whose file no longer exists are skipped. Because of >=, an entry with an equal
        // date that comes later in the list wins.
        if (!path.isEmpty() && QFileInfo(path).isFile() && (newest.isEmpty() || date >= newestDate)) {
            newest = path;
            newestDate = date;
        }
    }
    if (!newest.isEmpty())
        return newest;

    // No history on this device (a package copied from elsewhere): the names tell the backups apart.
    const QRegularExpression pattern
        = backupNamePattern({ kPrefixBackup, kPrefixAutobackup, kPrefixBeforeMigration }, location.name());
    // All three prefixes count here, unlike in purging.
    QString newestKey;
    for (const QFileInfo &file : QDir(defaultBackupPath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        if (!match.hasMatch())
            continue;
        // The key is the date followed by the copy number padded to six digits. So "-10" sorts
        // after "-9", and an unnumbered file counts as copy 1, before its "-2" sibling of the same
        // second.
        const QString key = match.captured(1) + QLatin1Char('-')
            + QStringLiteral("%1").arg(match.hasCaptured(2) ? match.captured(2).toInt() : 1, 6, 10, QLatin1Char('0'));
        if (key > newestKey) {
            newestKey = key;
            newest = file.absoluteFilePath();
        }
    }
    // Empty when neither the history nor the folder's file names yield a backup.
    return newest;
}

bool INDBBackupManager::appendBackupInfo(const QVariantMap &info, const INDBLocationCoordinator &location, Error *error)
{
    // The history is rewritten whole as a bare XML list, even when it was read in the dictionary
    // shape.
    QVariantList history = backupInfosForLocation(location);
    history.append(info);
    return PropertyList::writeFile(history, location.pathForResource(kHistoryFileName), PropertyList::Format::Xml,
                                   error);
}

QStringList INDBBackupManager::purgeBackupFilesForLocation(const INDBLocationCoordinator &location,
                                                           const QVariant &fileLimit)
{
    bool isNumber = false;
    const qint64 limit = fileLimit.toLongLong(&isNumber);
    // A limit that is missing, not a number, zero or negative turns purging off, and nothing is
    // removed.
    if (!isNumber || limit <= 0)
        return {};

    // Exactly "<automatic prefix>-<this name>-<date>[-<n>].ambrel3backup": another database whose name
    // merely contains this one's is never touched.
    const QRegularExpression pattern
        = backupNamePattern({ kPrefixAutobackup, kPrefixBeforeMigration }, location.name());
    struct Backup
    {
        QString path;
        QString date;
        int number;
    };
    std::vector<Backup> backups;
    const QDir folder(defaultBackupPath());
    // Hidden and system files are listed too, so they enter the count.
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        if (match.hasMatch())
            backups.push_back(
                { file.absoluteFilePath(), match.captured(1), match.hasCaptured(2) ? match.captured(2).toInt() : 1 });
    }
    // Nothing is removed while the count is within the limit.
    if (qint64(backups.size()) <= limit)
        return {};
    // Oldest first: the date text sorts in time order, then the copy number breaks ties.
    std::sort(backups.begin(), backups.end(), [](const Backup &a, const Backup &b) {
        return a.date != b.date ? a.date < b.date : a.number < b.number;
    });
    QStringList removed;
    // Goes through the (count minus limit) oldest files; for example, a limit of 3 with 5 matches
    // takes the 2 oldest and keeps 3. A file that cannot be removed is logged and not replaced by
    // another, so more than the limit may remain.
    for (size_t index = 0; index < backups.size() - size_t(limit); ++index) {
        if (QFile::remove(backups[index].path))
            removed.append(backups[index].path);
        else
            StorageLog::error(QStringLiteral("The old backup %1 could not be removed.").arg(backups[index].path));
    }
    return removed;
}

QString INDBBackupManager::preferredFileNameForLocation(const INDBLocationCoordinator &location,
                                                        const QString &prefix) const
{
    // Has the shape backupNamePattern matches, with no copy number; availablePath adds one when
    // the name is taken.
    return QStringLiteral("%1-%2-%3.%4").arg(prefix, location.name(), now().toString(kDateFormat), kBackupExtension);
}

QString INDBBackupManager::defaultBackupPath() const
{
    // A folder the user chose is returned as it is, without being created.
    const QString chosen = m_defaults.stringValue(kBackupPathKey);
    if (!chosen.isEmpty())
        return chosen;
    const QString folder
        = ApplicationFolders::applicationSupportFolderWithAppName(ApplicationFolders::bundleIdentifier())
        + QLatin1Char('/') + kBackupsFolderName;
    // The fallback folder is created if missing each time it is returned.
    INDBLocationCoordinator::ensureIntermediateDirectories(folder);
    return folder;
}

void INDBBackupManager::setDefaultBackupPath(const QString &path)
{
    // An empty path removes the setting, so defaultBackupPath falls back to the application
    // support folder.
    if (path.isEmpty())
        m_defaults.removeValue(kBackupPathKey);
    else
        m_defaults.setValue(path, kBackupPathKey);
}

bool INDBBackupManager::checkRestoreTarget(const INDBLocationCoordinator &restored, const QString &target,
                                           Error *error) const
{
    // Each refusal fills `error` with an application error that carries the target path.
    auto refuse = [&](const QString &text) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode, text, { { Error::kFilePathKey, target } });
    };
    const QString name = QFileInfo(target).fileName();
    // The target may not overlap the unpacked backup's own folder.
    if (PackagePaths::overlap(target, restored.path()))
        return refuse(localizedAppString(QStringLiteral("The backup cannot be restored to “%1”.")).arg(name));
    // An open database may be replaced (its window closes first), but not through a folder that holds it
    // nor by a package put inside it.
    for (const QString &open : m_delegate->openPackagePaths()) {
        const PackagePaths::Relation relation = PackagePaths::relation(target, open);
        // An open package at exactly the target passes here, as do relations other than Inside and
        // Contains.
        if (relation == PackagePaths::Relation::Inside || relation == PackagePaths::Relation::Contains)
            return refuse(localizedAppString(QStringLiteral("The backup cannot be restored to “%1”: the open "
                                                            "database “%2” is there."))
                              .arg(name, open));
    }
    const QString folder = QFileInfo(PackagePaths::resolvedPath(target)).path();
    // Both paths are resolved, so space is measured on the volume that links lead to. A negative
    // value means the free space is unknown, and the test is then skipped.
    const qint64 available = QStorageInfo(PackagePaths::resolvedPath(folder)).bytesAvailable();
    // For example, 5,000 unpacked bytes against 4,000 free bytes is refused.
    if (available >= 0 && restored.unpackedBytes() > available)
        return refuse(localizedAppString(QStringLiteral("The backup needs %1 bytes, but only %2 bytes are free where "
                                                        "it is to be restored."))
                          .arg(restored.unpackedBytes())
                          .arg(available));
    return true;
}

bool INDBBackupManager::restoreFromPath(const QString &archivePath)
{
    Error error;
    // The same device ID serves the unpacked location and any package it replaces.
    const QString deviceID = SPUniqueIDGenerator::userDefaultsUniqueID(m_defaults);
    // Removed (with its private temporary folder) however the restore ends.
    const std::unique_ptr<INDBLocationCoordinator> restored
        = INDBLocationCoordinator::locationWithContentsOfArchive(archivePath, deviceID, m_fileSystem, &error);
    // The archive is unpacked before the delegate is checked, so an unreadable archive is at least
    // logged even without a delegate.
    if (!restored) {
        presentError(error);
        return false;
    }
    if (!m_delegate)
        return false;
    const std::optional<QString> chosen = m_delegate->runRestoreSavePanel(
        localizedAppString(QStringLiteral("Backup will be restored as a new database")));
    if (!chosen)
        return false;
    // Made absolute, with "." and ".." removed, so the overlap and open-package checks compare
    // paths of the same form.
    const QString target = QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath());
    if (!checkRestoreTarget(*restored, target, &error)) {
        presentError(error);
        return false;
    }

    QString backupFolder;
    // A broken symbolic link at the target also counts as something to replace.
    const bool replaces = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    // Held until the restored package stands in the former one's place: no other process may open the
    // former package while it is backed up and replaced.
    std::unique_ptr<INDBDeviceLock> formerLock;
    if (replaces) {
        // The window is closed before locking, so that this application's own document does not
        // keep the package from being locked.
        m_delegate->closeDocumentAtPath(target);
        const INDBLocationCoordinator former(target, deviceID, m_fileSystem);
        // Replacing a package that another process (or a document that did not close) has open would
        // pull its store from under it.
        formerLock = former.lockDevice(&error);
        if (!formerLock) {
            presentError(error);
            return false;
        }
        // Recorded before the backup is made, so the alert names the folder the backup went to.
        backupFolder = defaultBackupPath();
        // The package about to be replaced is kept as a backup first; without one it is not replaced.
        if (!backupLocationWithPrefix(former, kPrefixBackup, true))
            return false;
    }

    // The copy replaces the former package whole, which then goes to the Trash: killed at any moment,
    // the target is the former database or the restored one.

    const bool copied = m_delegate->saveLocation(*restored, target);
    // The lock is released whether or not the copy worked, and before the restored package is
    // opened.
    formerLock.reset();
    if (!copied)
        return false;
    // Refreshed only after a successful copy, so the start window lists the new package.
    m_delegate->refreshDatabaseBundles();
    if (replaces) {
        const QStringList buttons { localizedAppString(QStringLiteral("Ok")),
                                    localizedAppString(QStringLiteral("Open Backup folder")) };
        const int chosenButton = m_delegate->runAlert(
            localizedAppString(QStringLiteral("Database Restored Successfully")),
            localizedAppString(QStringLiteral("A backup of your former database can be found at %1")).arg(backupFolder),
            buttons);
        // Index 1 is the second button, "Open Backup folder".
        if (chosenButton == 1)
            m_delegate->revealFolder(backupFolder);
    }
    // An error while opening is not shown, and the restore still counts as done.
    m_delegate->openDocumentAtPath(target);
    return true;
}
