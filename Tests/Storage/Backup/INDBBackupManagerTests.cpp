/*
 * Tests INDBBackupManager against a temporary directory. The tests cover backups of packages built
 * on disk, backup file names, the Backups.plist history, purging old automatic backups, choosing
 * the backup folder, and restoring archives. Each test gets a fresh fixture whose manager shares
 * its settings file, test file system, scripted delegate and a clock frozen at kNow, so names and
 * dates come out the same on every run. Results are checked through the files left on disk,
 * archive contents read back, and what the delegate recorded. A parameterized suite runs one
 * failure test twice, once for a full disk and once for a read-only folder.
 */
#include "Storage/Backup/INDBBackupManager.h"

#include "Platform/Archive/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Backup/INDBBackupDelegate.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StoreCopy.h"
#include "Storage/StorageTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>

using namespace StorageTest;

namespace {

// Stored as a settings key and used as the device folder under Database/ in every package, so the
// restore checks that read DEVICE-A paths depend on this exact string.
const QString kBackupDevice = QStringLiteral("DEVICE-A");

// Answers the panels and alerts as a test scripts them and records what it was asked.
class ScriptedDelegate : public INDBBackupDelegate
{
public:
    // With backupChoice left empty this answers as a cancelled panel, and backupLocation then
    // returns false without writing anything.
    std::optional<BackupChoice> runBackupSavePanel(const QString &suggestedFileName) override
    {
        suggestedNames.append(suggestedFileName);
        return backupChoice;
    }
    std::optional<QString> runRestoreSavePanel(const QString &message) override
    {
        restoreMessages.append(message);
        return restoreTarget;
    }
    // Joins title, message and buttons with " | " in the exact shape compared in the restore
    // tests; the returned value is the index of the chosen button.
    int runAlert(const QString &title, const QString &message, const QStringList &buttons) override
    {
        alerts.append(title + " | " + message + " | " + buttons.join(", "));
        return alertAnswer;
    }
    void beginProgress(const QString &title) override { progress.append("begin " + title); }
    void endProgress() override { progress.append("end"); }
    void presentError(const Error &error) override { errors.push_back(error); }
    void revealFolder(const QString &path) override { revealed = path; }
    void closeDocumentAtPath(const QString &packagePath) override { closed.append(packagePath); }
    QStringList openPackagePaths() const override { return openPackages; }
    // Runs the test's whileCopying hook first, so a test can inspect the disk while the package is
    // being copied. It then records the source's permission bits and path before stripToPath
    // copies the package. A failure is passed to presentError so it lands in the same errors list
    // as the manager's own.
    bool saveLocation(const INDBLocationCoordinator &location, const QString &target) override
    {
        if (whileCopying)
            whileCopying();
        // Zero-initialized, so if stat fails the recorded mode reads as 0.
        struct stat status
        {
        };
        ::stat(QFile::encodeName(location.path()).constData(), &status);
        // The 0777 mask keeps only the read, write and execute bits for owner, group and others,
        // so a directory reads as 0700 rather than carrying its file-type bits.
        copiedFromMode = status.st_mode & 0777;
        copiedFrom = location.path();
        Error error;
        const bool done = location.stripToPath(target, &error);
        if (!done)
            presentError(error);
        return done;
    }
    void refreshDatabaseBundles() override { ++refreshes; }
    void openDocumentAtPath(const QString &packagePath) override { opened.append(packagePath); }

    // Left unset, both optionals make the matching save panel behave as cancelled; tests assign
    // them before the call they script.
    std::optional<BackupChoice> backupChoice;
    std::optional<QString> restoreTarget;
    QStringList openPackages;
    std::function<void()> whileCopying;
    int alertAnswer = 0;
    QStringList suggestedNames, restoreMessages, alerts, progress, closed, opened;
    std::vector<Error> errors;
    QString revealed, copiedFrom;
    unsigned copiedFromMode = 0;
    int refreshes = 0;
};

class INDBBackupManagerTest : public ::testing::Test
{
protected:
    // m_dir is declared first, so it exists before the settings file and trash folder are placed
    // inside it; m_manager is declared last, so it receives members that are already built.
    INDBBackupManagerTest()
        : m_defaults(std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat))
        , m_fileSystem(m_dir.filePath("Trash"))
        , m_manager(m_defaults, m_fileSystem, &m_delegate, [] { return kNow; })
    {
        m_defaults.setValue(kBackupDevice, "UniqueDeviceID");
        // The backup folder is made and set up front, so automatic backups land where
        // backupFiles() lists them.
        QDir().mkpath(backups());
        m_manager.setDefaultBackupPath(backups());
    }

    QString backups() const { return m_dir.filePath("Backups"); }

    // A package with this device's store, a layout and an attachment.
    QString makePackage(const QString &relativePath, const QString &row = QStringLiteral("data"))
    {
        // The store goes under Database/<device>/, which is where the restore checks read it back.
        // The attachment under Assets is the part that the include-files choice controls.
        const QString path = m_dir.filePath(relativePath);
        writeStore(path + "/Database/" + kBackupDevice + "/Ambrel.db", { row });
        writeFile(path + "/Layouts/Office.alayout/Data.plist", "layout");
        writeFile(path + "/Assets/Client/c1@Client/scan.pdf", "scan");
        return path;
    }

    // Lists only files, sorted by name. A "-2" copy sorts before its sibling because '-' orders
    // before '.'.
    QStringList backupFiles() const { return QDir(backups()).entryList(QDir::Files, QDir::Name); }

    // A backup of a package "Shop" whose store holds `row`, outside the backup folder.
    QString backupOfAPackage(const QString &row)
    {
        // The archive is written outside the backup folder, so it never shows up in backupFiles()
        // or in the purge.
        const INDBLocationCoordinator location(makePackage("Shop.ambreldb3", row), kBackupDevice, m_fileSystem);
        const QString archivePath = m_dir.filePath("Old.ambrel3backup");
        EXPECT_TRUE(m_manager.backupLocationToPath(location, archivePath, true, nullptr));
        return archivePath;
    }

    // The rows of the store inside an archive.
    QStringList storeRowsIn(const QString &archivePath)
    {
        // Only an entry named Ambrel.db at the archive root counts as the store. An archive
        // without one yields an empty list.
        for (const ArchivedEntry &entry : readArchive(archivePath)) {
            if (entry.path == "Ambrel.db") {
                const QString copy = m_dir.filePath("extracted.db");
                // Removes the previous extraction so a second call in the same test never reads
                // stale rows.
                QFile::remove(copy);
                writeFile(copy, entry.data);
                return readStore(copy);
            }
        }
        return {};
    }

    // Frozen clock: every expected file name carries its date and time as eight digits, a hyphen
    // and six digits.
    static inline const QDateTime kNow { QDate(2026, 12, 7), QTime(21, 14, 32) };
    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    TestFileSystem m_fileSystem;
    ScriptedDelegate m_delegate;
    INDBBackupManager m_manager;
};

} // namespace

// The name is built from the prefix, the package name without its extension, the frozen local time
// and the backup extension.
TEST_F(INDBBackupManagerTest, FileName_IsPrefixNameAndLocalTime)
{
    const INDBLocationCoordinator location(m_dir.filePath("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    EXPECT_EQ(m_manager.preferredFileNameForLocation(location, "Autobackup"),
              "Autobackup-Shop-20261207-211432.ambrel3backup");
}

// Both packages are named Shop and are backed up in the same second. The second one gets "-2"
// before the extension instead of replacing the first.
TEST_F(INDBBackupManagerTest, TwoDatabasesWithTheSameName_NeverOverwriteEachOther)
{
    const INDBLocationCoordinator first(makePackage("a/Shop.ambreldb3", "first"), kBackupDevice, m_fileSystem);
    const INDBLocationCoordinator second(makePackage("b/Shop.ambreldb3", "second"), kBackupDevice, m_fileSystem);
    QString firstPath, secondPath;
    ASSERT_TRUE(m_manager.backupLocationWithPrefix(first, "Autobackup", true, &firstPath));
    ASSERT_TRUE(m_manager.backupLocationWithPrefix(second, "Autobackup", true, &secondPath));

    EXPECT_EQ(backupFiles(),
              (QStringList { "Autobackup-Shop-20261207-211432-2.ambrel3backup",
                             "Autobackup-Shop-20261207-211432.ambrel3backup" }));
    EXPECT_EQ(storeRowsIn(firstPath), QStringList { "first" });
    EXPECT_EQ(storeRowsIn(secondPath), QStringList { "second" });
    // Each database's history names its own file.
    ASSERT_EQ(m_manager.backupInfosForLocation(first).size(), 1);
    EXPECT_EQ(m_manager.backupInfosForLocation(first).first().toMap().value("backupPath").toString(), firstPath);
    EXPECT_EQ(m_manager.backupInfosForLocation(second).first().toMap().value("backupPath").toString(), secondPath);
    EXPECT_TRUE(m_delegate.errors.empty());
    // Each backup opens and closes its own progress sheet, even when both succeed back to back.
    EXPECT_EQ(m_delegate.progress, (QStringList { "begin Backup...", "end", "begin Backup...", "end" }));
}

// A large store takes seconds to copy and compress: that runs off the main thread, which keeps turning
// its event loop (redraws, queued calls) under the progress sheet, while none of its timers (an automatic
// save, a sync) fires until the backup has ended. On the main thread the copier's queued call could not
// run until the copy had ended.
TEST_F(INDBBackupManagerTest, Backup_CopiesOffTheMainThreadWhichKeepsTurningWithItsTimersHeld)
{
    // The copier blocks until a call queued to the main thread has run. That can only happen if
    // the main thread keeps processing events during the backup. If the copy ran on the main
    // thread, it would wait out the five-second deadline and leave mainThreadTurned false.
    INDBLocationCoordinator location(makePackage("Shop.ambreldb3", "kept"), kBackupDevice, m_fileSystem);
    QThread *const mainThread = QThread::currentThread();
    std::atomic<bool> mainThreadTurned { false };
    std::atomic<bool> copiedOnTheMainThread { true };
    location.setStoreCopier([&](const QString &target, Error *error) {
        copiedOnTheMainThread = QThread::currentThread() == mainThread;
        // Queued to the application object, so the lambda runs only when the main thread's event
        // loop next turns.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { mainThreadTurned = true; }, Qt::QueuedConnection);
        // Bounds the wait, so a failure shows up as a false flag rather than a hang.
        const QDeadlineTimer deadline(5000);
        while (!mainThreadTurned && !deadline.hasExpired())
            QThread::msleep(2);
        return StoreCopy::copyStore(location.databasePath(), target, error);
    });
    bool timerFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    // A zero-interval single shot fires on the next event-loop pass, so it would fire during the
    // backup unless the manager holds timers back.
    timer.start(0);

    QString archivePath;
    ASSERT_TRUE(m_manager.backupLocationWithPrefix(location, "Autobackup", true, &archivePath));
    EXPECT_FALSE(copiedOnTheMainThread);
    EXPECT_TRUE(mainThreadTurned) << "the main thread's event loop turned during the copy";
    EXPECT_FALSE(timerFired) << "no timer fired during the backup";
    // Once the backup has returned, one pass of the event loop releases the held timer.
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired) << "a timer held during the backup fires once it has ended";
    EXPECT_EQ(storeRowsIn(archivePath), QStringList { "kept" });
    EXPECT_EQ(m_manager.backupInfosForLocation(location).size(), 1);
    EXPECT_EQ(m_delegate.progress, (QStringList { "begin Backup...", "end" }));
}

// The history is first written as a dictionary whose "backups" key holds the list. The manager
// reads it as one entry, then rewrites the root as a plain array that keeps the old entry first
// and appends the new one.
TEST_F(INDBBackupManagerTest, HistoryRootedInADictionary_IsReadAndRewrittenAsAnArray)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    const QVariantMap older { { "backupDate", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC) },
                              { "backupPath", "/somewhere/old.ambrel3backup" } };
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap { { "backups", QVariantList { older } } },
                                        location.pathForResource("Backups.plist"), PropertyList::Format::Xml));
    ASSERT_EQ(m_manager.backupInfosForLocation(location).size(), 1);

    ASSERT_TRUE(m_manager.backupLocationWithPrefix(location, "Backup", false));
    const QVariant stored = PropertyList::readFile(location.pathForResource("Backups.plist"));
    ASSERT_EQ(stored.typeId(), QMetaType::QVariantList);
    const QVariantList history = stored.toList();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].toMap().value("backupPath").toString(), "/somewhere/old.ambrel3backup");
    EXPECT_EQ(history[1].toMap().value("backupDate").toDateTime(), kNow);
    EXPECT_EQ(history[1].toMap().value("backupPath").toString(),
              backups() + "/Backup-Shop-20261207-211432.ambrel3backup");
}

// A missing file and an unparseable file both read as no history rather than as an error.
TEST_F(INDBBackupManagerTest, MissingOrDamagedHistory_ReadsAsEmpty)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    EXPECT_TRUE(m_manager.backupInfosForLocation(location).isEmpty());
    writeFile(location.pathForResource("Backups.plist"), "garbage");
    EXPECT_TRUE(m_manager.backupInfosForLocation(location).isEmpty());
}

// Two ways to make a backup fail while writing into the backup folder.
enum class Trouble { FullDisk, ReadOnlyFolder };

class INDBBackupManagerFailure : public INDBBackupManagerTest, public ::testing::WithParamInterface<Trouble>
{
};

TEST_P(INDBBackupManagerFailure, FailedBackup_IsPresentedLeavesNoFileAndRecordsNothing)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    location.resourcesDirectoryPath();
    bool done = true;
    if (GetParam() == Trouble::FullDisk) {
        // A capacity of 0 on the test file system makes every write fail with the no-space error
        // checked below.
        m_fileSystem.setDiskCapacity(0);
        done = m_manager.backupLocationWithPrefix(location, "Autobackup", true);
    } else {
        // The temporary tree is opened up and then the backup folder is set to 0555, which allows
        // read and execute but no writes. The unprivileged scope covers only the backup call.
        openUpPermissions(m_dir.path());
        ::chmod(QFile::encodeName(backups()).constData(), 0555);
        UnprivilegedFileAccess unprivileged;
        done = m_manager.backupLocationWithPrefix(location, "Autobackup", true);
    }
    EXPECT_FALSE(done);
    // Exactly one error is presented, the progress sheet still closes, and no partial archive or
    // history entry survives.
    ASSERT_EQ(m_delegate.errors.size(), 1u);
    const QString told = m_delegate.errors.front().localizedDescription();
    EXPECT_TRUE(told.contains(GetParam() == Trouble::FullDisk ? "No space left on device" : "could not be created"))
        << told.toStdString();
    EXPECT_EQ(m_delegate.progress, (QStringList { "begin Backup...", "end" }));
    EXPECT_TRUE(treeOf(backups()).isEmpty()) << treeOf(backups()).join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(location.pathForResource("Backups.plist")));
}

// Gives each instance a readable suffix in the test name instead of an index.
INSTANTIATE_TEST_SUITE_P(Troubles, INDBBackupManagerFailure,
                         ::testing::Values(Trouble::FullDisk, Trouble::ReadOnlyFolder), [](const auto &info) {
                             return std::string(info.param == Trouble::FullDisk ? "FullDisk" : "ReadOnlyFolder");
                         });

TEST_F(INDBBackupManagerTest, Purge_KeepsTheNewestAutomaticBackupsOfThisDatabaseOnly)
{
    // Only automatic backups of this database compete for the limit. User backups, lookalike
    // names, partial files and malformed timestamps are never candidates.
    const QStringList files {
        "BeforeMigration-Shop-20260101-080000.ambrel3backup", // oldest of this database
        "Autobackup-Shop-20260301-120000.ambrel3backup",
        "Autobackup-Shop-20260301-120000-2.ambrel3backup", // same second, made after the one above
        "Autobackup-Shop-20260401-120000.ambrel3backup",
        "Backup-Shop-20250101-000000.ambrel3backup", // asked for by the user: never purged
        "Autobackup-MyShop-20200101-000000.ambrel3backup", // other databases whose names contain "Shop"
        "Autobackup-Shop2-20200101-000000.ambrel3backup",     "Autobackup-Shop-Old-20200101-000000.ambrel3backup",
        "Autobackup-Shop-20200101-000000.ambrel3backup.part", "Autobackup-Shop-2020-01-01.ambrel3backup",
    };
    for (const QString &file : files)
        writeFile(backups() + "/" + file, "x");
    const INDBLocationCoordinator location(m_dir.filePath("Shop.ambreldb3"), kBackupDevice, m_fileSystem);

    // A limit that is missing, zero, negative or not a number removes nothing.
    for (const QVariant &limit : { QVariant(), QVariant(0), QVariant(-3), QVariant("many") })
        EXPECT_TRUE(m_manager.purgeBackupFilesForLocation(location, limit).isEmpty()) << limit.toString().toStdString();
    EXPECT_EQ(backupFiles().size(), files.size());

    // Of the four automatic backups of Shop, the two newest stay. The "-2" file counts as newer
    // than its same-second sibling, so the plain one goes along with the oldest.
    const QStringList removed = m_manager.purgeBackupFilesForLocation(location, 2);
    EXPECT_EQ(removed,
              (QStringList { backups() + "/BeforeMigration-Shop-20260101-080000.ambrel3backup",
                             backups() + "/Autobackup-Shop-20260301-120000.ambrel3backup" }));
    EXPECT_EQ(backupFiles().size(), files.size() - 2);
    EXPECT_TRUE(backupFiles().contains("Autobackup-Shop-20260301-120000-2.ambrel3backup"));
    // A second purge with the same limit finds nothing more to remove.
    EXPECT_TRUE(m_manager.purgeBackupFilesForLocation(location, 2).isEmpty());
}

TEST_F(INDBBackupManagerTest, BackupFolder_FollowsTheSettingAndFallsBackToTheDefaultCreatedOnDemand)
{
    // QStandardPaths takes its data location from XDG_DATA_HOME, so pointing that into the
    // temporary directory keeps the fallback folder out of the real home.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
    EXPECT_EQ(m_manager.defaultBackupPath(), backups());
    // Clearing the setting makes the manager fall back to a Backups folder under the application's
    // data location. That folder is created on demand.
    m_manager.setDefaultBackupPath({});
    const QString fallback = m_manager.defaultBackupPath();
    EXPECT_EQ(fallback, m_dir.filePath("data/com.morvanta.Ambrel/Backups"));
    EXPECT_TRUE(QFileInfo(fallback).isDir());

    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    ASSERT_TRUE(m_manager.backupLocationWithPrefix(location, "Autobackup", false));
    EXPECT_TRUE(QFileInfo::exists(fallback + "/Autobackup-Shop-20261207-211432.ambrel3backup"));
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);
}

TEST_F(INDBBackupManagerTest, InteractiveBackup_CancelMakesNothingAndTheCheckBoxDecidesAboutFiles)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    // With no choice scripted, the panel is shown with a "Backup" prefixed suggestion and then
    // cancelled, so nothing is written.
    EXPECT_FALSE(m_manager.backupLocation(location));
    EXPECT_EQ(m_delegate.suggestedNames, QStringList { "Backup-Shop-20261207-211432.ambrel3backup" });
    EXPECT_TRUE(backupFiles().isEmpty());

    const QString chosen = m_dir.filePath("Mine.ambrel3backup");
    // The false flag is the include-files check box, so the archive must hold no Assets entries.
    m_delegate.backupChoice = INDBBackupDelegate::BackupChoice { chosen, false };
    EXPECT_TRUE(m_manager.backupLocation(location));
    for (const ArchivedEntry &entry : readArchive(chosen))
        EXPECT_FALSE(entry.path.startsWith("Assets")) << entry.path.toStdString();
}

// Restoring to a path that does not exist needs no safety backup and no alert. The copy is opened
// and the bundle list is refreshed once.
TEST_F(INDBBackupManagerTest, RestoreToANewPlace_OpensTheCopyWithoutAlertAndRemovesTheTemporaryPackage)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3", "saved"), kBackupDevice, m_fileSystem);
    QString archivePath;
    ASSERT_TRUE(m_manager.backupLocationWithPrefix(location, "Backup", true, &archivePath));

    const QString target = m_dir.filePath("Restored.ambreldb3");
    m_delegate.restoreTarget = target;
    ASSERT_TRUE(m_manager.restoreFromPath(archivePath));
    EXPECT_EQ(m_delegate.restoreMessages, QStringList { "Backup will be restored as a new database" });
    EXPECT_TRUE(m_delegate.alerts.isEmpty());
    EXPECT_TRUE(m_delegate.closed.isEmpty());
    EXPECT_EQ(m_delegate.opened, QStringList { target });
    EXPECT_EQ(m_delegate.refreshes, 1);
    // The temporary package the delegate copied from was owner-only (0700) and is removed
    // afterwards.
    EXPECT_EQ(m_delegate.copiedFromMode, 0700u);
    EXPECT_FALSE(QFileInfo::exists(m_delegate.copiedFrom));
    EXPECT_EQ(readStore(target + "/Database/DEVICE-A/Ambrel.db"), QStringList { "saved" });
    EXPECT_EQ(readFile(target + "/Assets/Client/c1@Client/scan.pdf"), "scan");
}

// Restoring onto an existing package first closes it and backs it up into the backup folder under
// the "Backup" prefix. It then moves the package to the trash intact and puts the restored copy in
// its place.
TEST_F(INDBBackupManagerTest, RestoreOntoAnExistingPackage_BacksItUpTrashesItAndTellsWhere)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3", "restored"), kBackupDevice, m_fileSystem);
    const QString archivePath = m_dir.filePath("Old.ambrel3backup");
    ASSERT_TRUE(m_manager.backupLocationToPath(location, archivePath, true, nullptr));
    const QString target = makePackage("Current.ambreldb3", "current");

    m_delegate.restoreTarget = target;
    // Index 1 picks the second button, so the backup folder is revealed.
    m_delegate.alertAnswer = 1; // "Open Backup folder"
    ASSERT_TRUE(m_manager.restoreFromPath(archivePath));

    EXPECT_EQ(m_delegate.closed, QStringList { target });
    EXPECT_EQ(backupFiles(), QStringList { "Backup-Current-20261207-211432.ambrel3backup" });
    EXPECT_EQ(storeRowsIn(backups() + "/Backup-Current-20261207-211432.ambrel3backup"), QStringList { "current" });
    ASSERT_EQ(m_fileSystem.trashed().size(), 1);
    EXPECT_EQ(readStore(m_fileSystem.trashed().first() + "/Database/DEVICE-A/Ambrel.db"), QStringList { "current" });
    EXPECT_EQ(readStore(target + "/Database/DEVICE-A/Ambrel.db"), QStringList { "restored" });
    ASSERT_EQ(m_delegate.alerts.size(), 1);
    EXPECT_EQ(m_delegate.alerts.first(),
              "Database Restored Successfully | A backup of your former database can be found at " + backups()
                  + " | Ok, Open Backup folder");
    EXPECT_EQ(m_delegate.revealed, backups());
    EXPECT_EQ(m_delegate.opened, QStringList { target });
}

TEST_F(INDBBackupManagerTest, RestoreWhoseSafetyBackupFails_LeavesTheExistingPackageInPlace)
{
    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    const QString archivePath = m_dir.filePath("Old.ambrel3backup");
    ASSERT_TRUE(m_manager.backupLocationToPath(location, archivePath, true, nullptr));
    const QString target = makePackage("Current.ambreldb3", "current");
    // The capacity is lowered only after the archive exists, so only the restore's safety backup
    // fails.
    m_fileSystem.setDiskCapacity(0);
    m_delegate.restoreTarget = target;

    EXPECT_FALSE(m_manager.restoreFromPath(archivePath));
    EXPECT_EQ(m_delegate.errors.size(), 1u);
    EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
    EXPECT_EQ(readStore(target + "/Database/DEVICE-A/Ambrel.db"), QStringList { "current" });
    EXPECT_TRUE(m_delegate.opened.isEmpty());
}

TEST_F(INDBBackupManagerTest, RestoreOfAHostileOrCancelledArchive_ChangesNothing)
{
    const QString hostile = m_dir.filePath("hostile.ambrel3backup");
    // The Layouts entry is of kind 'l' and targets /etc. The archive is refused with an error
    // mentioning a link, before the restore panel is ever shown.
    writeRawArchive(hostile, { { 'f', "Ambrel.db", "x" }, { 'l', "Layouts", "/etc" } });
    m_delegate.restoreTarget = m_dir.filePath("Target.ambreldb3");
    EXPECT_FALSE(m_manager.restoreFromPath(hostile));
    ASSERT_EQ(m_delegate.errors.size(), 1u);
    EXPECT_TRUE(m_delegate.errors.front().localizedDescription().contains("link"));
    EXPECT_TRUE(m_delegate.restoreMessages.isEmpty());

    const INDBLocationCoordinator location(makePackage("Shop.ambreldb3"), kBackupDevice, m_fileSystem);
    QString archivePath;
    ASSERT_TRUE(m_manager.backupLocationWithPrefix(location, "Backup", true, &archivePath));
    // An empty restore target cancels the panel after its message is shown.
    m_delegate.restoreTarget.reset();
    EXPECT_FALSE(m_manager.restoreFromPath(archivePath));
    EXPECT_EQ(m_delegate.restoreMessages.size(), 1);
    // The hostile restore's target was never created.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("Target.ambreldb3")));
    EXPECT_TRUE(m_delegate.opened.isEmpty());
}

TEST_F(INDBBackupManagerTest, RestoreOntoAnExistingPackage_HoldsItsLockUntilTheRestoredOneStandsInItsPlace)
{
    const QString archivePath = backupOfAPackage("restored");
    const QString target = makePackage("Current.ambreldb3", "current");
    m_delegate.restoreTarget = target;
    bool lockedWhileCopying = false;
    // The former package stays in place, locked, until the whole copy replaces it.
    m_delegate.whileCopying = [&] {
        EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
        EXPECT_EQ(readStore(target + "/Database/DEVICE-A/Ambrel.db"), QStringList { "current" });
        Error error;
        // A failed acquire means the manager still holds the device lock on the former package.
        lockedWhileCopying = !INDBDeviceLock::acquire(target + "/Database/" + kBackupDevice, "Current", &error);
    };
    ASSERT_TRUE(m_manager.restoreFromPath(archivePath));
    EXPECT_TRUE(lockedWhileCopying);
    ASSERT_EQ(m_fileSystem.trashed().size(), 1);
    EXPECT_EQ(readStore(m_fileSystem.trashed().first() + "/Database/DEVICE-A/Ambrel.db"), QStringList { "current" });
    // Once the package is in the trash, its lock can be taken again, so the lock was released with
    // the move.
    EXPECT_TRUE(INDBDeviceLock::acquire(m_fileSystem.trashed().first() + "/Database/" + kBackupDevice, "Current"));
}

TEST_F(INDBBackupManagerTest, RestoreAroundOrInsideAnOpenDatabase_IsRefusedBeforeAnythingChanges)
{
    const QString archivePath = backupOfAPackage("restored");
    const QString open = makePackage("Folder/Open.ambreldb3", "open");
    ASSERT_TRUE(QFile::link(m_dir.filePath("Folder"), m_dir.filePath("Alias")));
    // Covers the folder holding the open package, the same folder through a link, and paths inside
    // the package directly and through the link.
    m_delegate.openPackages = { open };
    const QString targets[] = {
        m_dir.filePath("Folder"), // holds the open database
        m_dir.filePath("Alias"), // the same, through a link
        open + "/Layouts/Restored.ambreldb3", // inside it
        m_dir.filePath("Alias/Open.ambreldb3/Assets/Restored.ambreldb3"),
    };
    for (const QString &target : targets) {
        // Cleared on each pass, so the error count and message belong to that target alone.
        m_delegate.errors.clear();
        m_delegate.restoreTarget = target;
        // Each target is refused with an error naming the open package.
        EXPECT_FALSE(m_manager.restoreFromPath(archivePath)) << target.toStdString();
        ASSERT_EQ(m_delegate.errors.size(), 1u) << target.toStdString();
        EXPECT_TRUE(m_delegate.errors.front().localizedDescription().contains("Open.ambreldb3"))
            << m_delegate.errors.front().toString().toStdString();
    }
    // Nothing was closed, backed up, trashed or opened for any target, and the open store still
    // holds its rows.
    EXPECT_TRUE(m_delegate.closed.isEmpty());
    EXPECT_TRUE(backupFiles().isEmpty());
    EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
    EXPECT_EQ(readStore(open + "/Database/DEVICE-A/Ambrel.db"), QStringList { "open" });
    EXPECT_TRUE(m_delegate.opened.isEmpty());
}
