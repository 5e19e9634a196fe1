/*
 * Tests INDBLocationCoordinator, which maps a package folder to per-device stores, an info file,
 * layouts and assets, and copies, archives and restores packages. Each test works in its own
 * temporary folder with a TestFileSystem whose trash is a "Trash" folder there, so trashed paths
 * can be checked. makeFullPackage builds a package with stores for this device and for OTHER, plus
 * files that strip copies and archives must leave out. Further tests cover links, refused targets,
 * failed or killed copies, archive limits and the start-up document list. Two tests use a helper
 * process started from the same binary.
 */
#include "Storage/Package/INDBLocationCoordinator.h"

#include "Platform/Archive/PropertyList.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Archive/INUnarchiver.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/StorageTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <iostream>

#include <sys/stat.h>

using namespace StorageTest;

namespace {

const QString kCoordinatorDevice = QStringLiteral("DEVICE-A");

class INDBLocationCoordinatorTest : public ::testing::Test
{
protected:
    // Package paths default to Shop.ambreldb3 inside the test's folder, which name() reduces to
    // "Shop".
    QString package(const QString &name = QStringLiteral("Shop.ambreldb3")) const { return m_dir.filePath(name); }

    // Backdates a file's modification time by secondsAgo, which the tests use to order stores by
    // age.
    void setModified(const QString &path, qint64 secondsAgo)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }

    // A package as devices leave it: a store per device, layouts, assets, sync folders and device files.
    void makeFullPackage(const QString &path, bool withAssets = true)
    {
        // The stores hold "mine" and "other", so tests can tell which one was copied.
        // Backups.plist, HTTPServer.plist, Info.plist, Devices and Changes are what a strip copy
        // drops.
        writeStore(path + "/Database/" + kCoordinatorDevice + "/Ambrel.db", { "mine" });
        writeFile(path + "/Database/" + kCoordinatorDevice + "/Backups.plist", "x");
        writeFile(path + "/Database/" + kCoordinatorDevice + "/HTTPServer.plist", "x");
        writeStore(path + "/Database/OTHER/Ambrel.db", { "other" });
        writeFile(path + "/Info.plist", "x");
        writeFile(path + "/Layouts/Office.alayout/Data.plist", "layout");
        if (withAssets)
            writeFile(path + "/Assets/Client/c1@Client/scan.pdf", "scan");
        writeFile(path + "/Devices/OTHER.device", "d");
        writeFile(path + "/Changes/OTHER/0/A-1.change", "c");
    }

    QTemporaryDir m_dir;
    TestFileSystem m_fileSystem { m_dir.filePath(QStringLiteral("Trash")) };
};

} // namespace

// Asking for another device's resource only computes a path. Asking for the own device's resource
// creates the Database/DEVICE-A folder and nothing else.
TEST_F(INDBLocationCoordinatorTest, Paths_CreateOnlyTheOwnDeviceFolder)
{
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    EXPECT_EQ(location.name(), "Shop");
    EXPECT_EQ(location.infoDictionaryPath(), package() + "/Info.plist");

    EXPECT_EQ(location.pathForResource("Info.plist", "NEW"), package() + "/Database/NEW/Info.plist");
    EXPECT_EQ(location.databasePathForUniqueID("NEW"), package() + "/Database/NEW/Ambrel.db");
    EXPECT_FALSE(QFileInfo::exists(package()));

    EXPECT_EQ(location.pathForResource("Backups.plist"), package() + "/Database/DEVICE-A/Backups.plist");
    EXPECT_TRUE(QFileInfo(package() + "/Database/DEVICE-A").isDir());
    EXPECT_EQ(location.databasePath(), package() + "/Database/DEVICE-A/Ambrel.db");
    EXPECT_FALSE(QFileInfo::exists(package() + "/Database/NEW"));
}

// The DatabaseID is made once per package and read back by any device, while another package gets
// a different one. An unreadable Info.plist reads as empty, and ensureInfoDictionary still
// succeeds without rewriting it.
TEST_F(INDBLocationCoordinatorTest, InfoDictionary_GetsADatabaseIDOnceAndKeepsIt)
{
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    EXPECT_TRUE(location.infoDictionary().isEmpty());
    ASSERT_TRUE(location.ensureInfoDictionary());
    const QString id = location.infoDictionary().value("DatabaseID").toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_FALSE(id.contains('@'));

    const INDBLocationCoordinator again(package(), "DEVICE-B", m_fileSystem);
    ASSERT_TRUE(again.ensureInfoDictionary());
    EXPECT_EQ(again.infoDictionary().value("DatabaseID").toString(), id);

    const INDBLocationCoordinator other(package("Other.ambreldb3"), kCoordinatorDevice, m_fileSystem);
    ASSERT_TRUE(other.ensureInfoDictionary());
    EXPECT_NE(other.infoDictionary().value("DatabaseID").toString(), id);

    writeFile(package("Broken.ambreldb3") + "/Info.plist", "not a property list");
    const INDBLocationCoordinator broken(package("Broken.ambreldb3"), kCoordinatorDevice, m_fileSystem);
    EXPECT_TRUE(broken.infoDictionary().isEmpty());
    ASSERT_TRUE(broken.ensureInfoDictionary());
    EXPECT_EQ(readFile(broken.infoDictionaryPath()), "not a property list"); // an existing file is never changed
}

// Only folders that hold a store are listed, newest modification time first; the EMPTY folder is
// skipped.
TEST_F(INDBLocationCoordinatorTest, DatabasePaths_ListsStoresNewestFirst)
{
    writeStore(package() + "/Database/OLD/Ambrel.db", { "old" });
    writeStore(package() + "/Database/NEW/Ambrel.db", { "new" });
    QDir().mkpath(package() + "/Database/EMPTY");
    setModified(package() + "/Database/OLD/Ambrel.db", 3600);
    setModified(package() + "/Database/NEW/Ambrel.db", 60);

    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    EXPECT_EQ(location.databasePaths(),
              (QStringList { package() + "/Database/NEW/Ambrel.db", package() + "/Database/OLD/Ambrel.db" }));
}

// A device without its own store gets a copy of the newest other store, and copiedFrom names that
// device. NEW, modified 60 seconds ago, wins over OLD, modified an hour ago.
TEST_F(INDBLocationCoordinatorTest, FirstOpenOnANewDevice_CopiesTheNewestOtherStore)
{
    writeStore(package() + "/Database/OLD/Ambrel.db", { "old" });
    writeStore(package() + "/Database/NEW/Ambrel.db", { "one", "two" });
    setModified(package() + "/Database/OLD/Ambrel.db", 3600);
    setModified(package() + "/Database/NEW/Ambrel.db", 60);

    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    QString copiedFrom;
    Error error;
    ASSERT_TRUE(location.ensureDatabase(&copiedFrom, &error)) << error.toString().toStdString();
    EXPECT_EQ(copiedFrom, "NEW");
    EXPECT_EQ(readStore(location.databasePath()), (QStringList { "one", "two" }));

    // Once the device has its own store nothing is copied again.
    writeStore(package() + "/Database/NEW/Ambrel.db", { "three" });
    ASSERT_TRUE(location.ensureDatabase(&copiedFrom));
    EXPECT_TRUE(copiedFrom.isEmpty());
    EXPECT_EQ(readStore(location.databasePath()), (QStringList { "one", "two" }));
}

// With no store anywhere nothing is copied, copiedFrom is cleared of its earlier "x", and no store
// file is made yet.
TEST_F(INDBLocationCoordinatorTest, FirstOpenOfAnEmptyPackage_CopiesNothing)
{
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    QString copiedFrom = "x";
    ASSERT_TRUE(location.ensureDatabase(&copiedFrom));
    EXPECT_TRUE(copiedFrom.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(location.databasePath()));
}

// Bytes that are not a store cannot be read, so the copy fails with an error and the own device
// folder is left empty.
TEST_F(INDBLocationCoordinatorTest, FirstOpenWithADamagedOtherStore_FailsAndLeavesNoStore)
{
    writeFile(package() + "/Database/OTHER/Ambrel.db", incompressibleBytes(5000));
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    Error error;
    EXPECT_FALSE(location.ensureDatabase(nullptr, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFileInfo::exists(location.databasePath()));
    EXPECT_EQ(treeOf(package() + "/Database/DEVICE-A"), QStringList());
}

// An existing target is moved to the trash whole. The copy keeps only this device's store, the
// layouts and the assets; other devices' stores, device and change files, Info.plist and the
// device's plists are dropped.
TEST_F(INDBLocationCoordinatorTest, StripCopyOntoAnExistingPackage_TrashesItAndCopiesOnlyWhatTravels)
{
    makeFullPackage(package());
    writeFile(package("Copy.ambreldb3") + "/old-content", "old");
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);

    Error error;
    ASSERT_TRUE(location.stripToPath(package("Copy.ambreldb3"), &error)) << error.toString().toStdString();
    ASSERT_EQ(m_fileSystem.trashed().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(m_fileSystem.trashed().first() + "/old-content"));
    EXPECT_EQ(treeOf(package("Copy.ambreldb3")),
              (QStringList { "Assets", "Assets/Client", "Assets/Client/c1@Client", "Assets/Client/c1@Client/scan.pdf",
                             "Database", "Database/DEVICE-A", "Database/DEVICE-A/Ambrel.db", "Layouts",
                             "Layouts/Office.alayout", "Layouts/Office.alayout/Data.plist" }));
    EXPECT_EQ(readStore(package("Copy.ambreldb3") + "/Database/DEVICE-A/Ambrel.db"), QStringList { "mine" });
}

// Without assets in the source no Assets folder is made, and a target that does not exist means
// nothing goes to the trash.
TEST_F(INDBLocationCoordinatorTest, StripCopyWithoutAssets_MakesNoAssetsFolder)
{
    makeFullPackage(package(), /*withAssets=*/false);
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    ASSERT_TRUE(location.stripToPath(package("Copy.ambreldb3")));
    EXPECT_FALSE(QFileInfo::exists(package("Copy.ambreldb3") + "/Assets"));
    EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
}

// An archive holds the store at its top level as Ambrel.db, plus Layouts, and holds Assets only
// when includeAssets is true. Restoring on DEVICE-B unpacks into a temporary package whose store
// becomes DEVICE-B's.
TEST_F(INDBLocationCoordinatorTest, ArchiveAndRestore_CarryStoreLayoutsAndOnlyAskedForAssets)
{
    makeFullPackage(package());
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);

    for (const bool includeAssets : { false, true }) {
        const QString archivePath = m_dir.filePath(includeAssets ? "with.ambrel3backup" : "without.ambrel3backup");
        Error error;
        ASSERT_TRUE(location.archiveToPath(archivePath, includeAssets, &error)) << error.toString().toStdString();
        QStringList paths;
        for (const ArchivedEntry &entry : readArchive(archivePath))
            paths.append(entry.path);
        paths.sort();
        QStringList expected { "Ambrel.db", "Layouts", "Layouts/Office.alayout", "Layouts/Office.alayout/Data.plist" };
        if (includeAssets)
            expected << "Assets"
                     << "Assets/Client"
                     << "Assets/Client/c1@Client"
                     << "Assets/Client/c1@Client/scan.pdf";
        expected.sort();
        EXPECT_EQ(paths, expected);

        // Restored on another device, the store becomes that device's.
        QString restoredPath;
        {
            std::unique_ptr<INDBLocationCoordinator> restored
                = INDBLocationCoordinator::locationWithContentsOfArchive(archivePath, "DEVICE-B", m_fileSystem, &error);
            ASSERT_TRUE(restored) << error.toString().toStdString();
            restoredPath = restored->path();
            struct stat status
            {
            };
            // The restored package folder must have mode 0700, that is read, write and execute for
            // the owner only.
            ASSERT_EQ(::stat(QFile::encodeName(restoredPath).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_EQ(readStore(restored->databasePath()), QStringList { "mine" });
            EXPECT_EQ(restored->databasePath(), restoredPath + "/Database/DEVICE-B/Ambrel.db");
            EXPECT_EQ(readFile(restored->layoutsPath() + "/Office.alayout/Data.plist"), "layout");
            EXPECT_EQ(QFileInfo::exists(restored->assetsPath() + "/Client/c1@Client/scan.pdf"), includeAssets);
        }
        EXPECT_FALSE(QFileInfo::exists(restoredPath)) << "the temporary package is removed with its coordinator";
    }
}

// Without this device's store nothing can be archived, so the error names the package and no
// archive file is written.
TEST_F(INDBLocationCoordinatorTest, ArchiveOfAPackageWithoutThisDevicesStore_FailsWithoutAFile)
{
    writeStore(package() + "/Database/OTHER/Ambrel.db", { "other" });
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    Error error;
    EXPECT_FALSE(location.archiveToPath(m_dir.filePath("out.ambrel3backup"), true, &error));
    EXPECT_TRUE(error.localizedDescription().contains("Shop"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("out.ambrel3backup")));
}

// An archive holding only a Layouts folder has no store, so the restore fails and its temporary
// folder must be gone.
TEST_F(INDBLocationCoordinatorTest, RestoreOfAnArchiveWithoutStore_FailsAndRemovesItsFolder)
{
    const QString archivePath = m_dir.filePath("nostore.ambrel3backup");
    writeRawArchive(archivePath, { { 'd', "Layouts", {} } });
    // A temporary folder of the test's own: suites running beside it make and remove restore folders in
    // the shared one.
    const QString temporary = m_dir.filePath("tmp");
    Error error;
    {
        // TemporaryPathOverride points QDir::tempPath() at the test folder until it goes out of
        // scope, and the ASSERT confirms that it took effect.
        const TemporaryPathOverride ownTemporary(temporary);
        ASSERT_EQ(QDir::tempPath(), temporary);
        EXPECT_FALSE(INDBLocationCoordinator::locationWithContentsOfArchive(archivePath, kCoordinatorDevice,
                                                                            m_fileSystem, &error));
    }
    EXPECT_TRUE(error.localizedDescription().contains("holds no database"));
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// With a store copier set, both the strip copy and the archive get the own store through the
// copier instead of from the file. The copier records the target's file name each time, so two
// entries show that both calls went through it.
TEST_F(INDBLocationCoordinatorTest, WithAStoreCopier_CopiesOfTheOwnStoreGoThroughIt)
{
    makeFullPackage(package());
    INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    // Stands in for the open store, whose state may be ahead of what the file holds.
    QStringList targets;
    location.setStoreCopier([&](const QString &target, Error *) {
        targets << QFileInfo(target).fileName();
        writeStore(target, { "as the open store holds it" });
        return true;
    });
    ASSERT_TRUE(location.stripToPath(package("Copy.ambreldb3")));
    EXPECT_EQ(readStore(package("Copy.ambreldb3") + "/Database/" + kCoordinatorDevice + "/Ambrel.db"),
              QStringList { "as the open store holds it" });
    const QString archive = m_dir.filePath("Shop.ambrel3backup");
    ASSERT_TRUE(location.archiveToPath(archive, false));
    EXPECT_EQ(targets, (QStringList { "Ambrel.db", "Ambrel.db" }));

    // A copier that fails fails the copy, and no archive is left.
    location.setStoreCopier([](const QString &, Error *error) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode, "The store is closed.");
    });
    Error error;
    EXPECT_FALSE(location.archiveToPath(m_dir.filePath("Failed.ambrel3backup"), false, &error));
    EXPECT_EQ(error.localizedDescription(), "The store is closed.");
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("Failed.ambrel3backup")));
}

// Symbolic links that resolve inside the package are followed, so Alias.alayout is archived with
// Office's data. Links that lead out of the package, to a folder or to a file, are left out, and
// their contents never enter the archive.
TEST_F(INDBLocationCoordinatorTest, Backup_FollowsLinksInsideThePackageButNeverOutOfIt)
{
    makeFullPackage(package());
    writeFile(m_dir.filePath("outside/secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(m_dir.filePath("outside"), package() + "/Layouts/Borrowed.alayout"));
    ASSERT_TRUE(QFile::link(m_dir.filePath("outside/secret.txt"), package() + "/Assets/Client/c1@Client/note.txt"));
    ASSERT_TRUE(QFile::link(package() + "/Layouts/Office.alayout", package() + "/Layouts/Alias.alayout"));
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);

    const QString archivePath = m_dir.filePath("backup.ambrel3backup");
    Error error;
    ASSERT_TRUE(location.archiveToPath(archivePath, true, &error)) << error.toString().toStdString();
    QStringList paths;
    for (const ArchivedEntry &entry : readArchive(archivePath)) {
        paths.append(entry.path);
        EXPECT_NE(entry.data, "secret") << entry.path.toStdString();
    }
    EXPECT_FALSE(paths.contains("Layouts/Borrowed.alayout"));
    EXPECT_FALSE(paths.contains("Assets/Client/c1@Client/note.txt"));
    EXPECT_TRUE(paths.contains("Layouts/Alias.alayout/Data.plist"));
    EXPECT_TRUE(paths.contains("Assets/Client/c1@Client/scan.pdf"));

    // A package whose whole "Layouts" is a link out of it backs up without it.
    QDir(package() + "/Layouts").removeRecursively();
    ASSERT_TRUE(QFile::link(m_dir.filePath("outside"), package() + "/Layouts"));
    ASSERT_TRUE(location.archiveToPath(archivePath, true, &error)) << error.toString().toStdString();
    for (const ArchivedEntry &entry : readArchive(archivePath))
        EXPECT_FALSE(entry.path.startsWith("Layouts")) << entry.path.toStdString();
}

// A strip copy is refused when the target is the package itself, lies inside it or contains it,
// including when it is reached through a symbolic link. Nothing is trashed, the store stays intact
// and no folder is made inside the package.
TEST_F(INDBLocationCoordinatorTest, StripCopyOntoItselfInsideItOrAroundIt_IsRefusedEvenThroughLinks)
{
    makeFullPackage(package());
    ASSERT_TRUE(QFile::link(package(), m_dir.filePath("Link.ambreldb3")));
    ASSERT_TRUE(QFile::link(m_dir.path(), m_dir.filePath("Around")));
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);
    const QString targets[] = {
        package(),
        m_dir.filePath("Link.ambreldb3"),
        package() + "/Layouts/Copy.ambreldb3",
        m_dir.filePath("Link.ambreldb3/Copy.ambreldb3"),
        m_dir.path(),
        m_dir.filePath("Around"),
    };
    for (const QString &target : targets) {
        Error error;
        EXPECT_FALSE(location.stripToPath(target, &error)) << target.toStdString();
        EXPECT_TRUE(error.localizedDescription().contains("cannot be copied")) << error.toString().toStdString();
    }
    EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
    EXPECT_EQ(readStore(location.databasePath()), QStringList { "mine" });
    EXPECT_FALSE(QFileInfo::exists(package() + "/Layouts/Copy.ambreldb3"));
}

// The temporary folder of a refused archive is removed; nothing of it is left in the temporary folder.
TEST_F(INDBLocationCoordinatorTest, RestoreOfAnArchiveWithTooManyEntries_IsRefusedAndLeavesNoTemporaryFolder)
{
    // With the store, one entry past the limit.
    constexpr int kTinyFiles = int(INUnarchiver::kMaxEntries);
    // index / 1000 groups the tiny files into folders of a thousand each; for example file 1234
    // goes to Assets/Item/1/1234.
    std::vector<RawEntry> entries;
    entries.reserve(kTinyFiles + 1);
    entries.push_back({ 'f', "Ambrel.db", "db" });
    for (int index = 0; index < kTinyFiles; ++index)
        entries.push_back(
            { 'f', "Assets/Item/" + QByteArray::number(index / 1000) + "/" + QByteArray::number(index), "x" });
    const QString archivePath = m_dir.filePath("many.ambrel3backup");
    writeRawArchive(archivePath, entries);

    const QString temporary = m_dir.filePath("tmp");
    Error error;
    {
        const TemporaryPathOverride ownTemporary(temporary);
        ASSERT_EQ(QDir::tempPath(), temporary);
        EXPECT_FALSE(INDBLocationCoordinator::locationWithContentsOfArchive(archivePath, kCoordinatorDevice, m_fileSystem, &error));
    }
    EXPECT_TRUE(error.localizedDescription().contains("entries")) << error.toString().toStdString();
    EXPECT_TRUE(QDir(temporary).isEmpty());
}

// A trailing slash is dropped from the package path, as imageUID shows. Turning start-up on twice
// adds the path once, start-up paths keep the order they were added in, and turning it off removes
// only that package.
TEST_F(INDBLocationCoordinatorTest, OpensOnStartUp_AddsAndRemovesThePackageOnce)
{
    UserDefaults defaults(std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat));
    NotificationCenter center;
    INDocumentController controller(center, &defaults);
    ASSERT_TRUE(QDir().mkpath(package()) && QDir().mkpath(package("Office.ambreldb3")));
    const INDBLocationCoordinator shop(package() + "/", kCoordinatorDevice);
    const INDBLocationCoordinator office(package("Office.ambreldb3"), kCoordinatorDevice);
    EXPECT_EQ(shop.imageUID(), package());
    EXPECT_EQ(shop.imageTitle(), "Shop");

    EXPECT_FALSE(shop.opensOnStartUp(controller));
    office.setOpensOnStartUp(true, controller);
    shop.setOpensOnStartUp(true, controller);
    shop.setOpensOnStartUp(true, controller);
    EXPECT_TRUE(shop.opensOnStartUp(controller));
    EXPECT_EQ(controller.startUpDocumentPaths(), (QStringList { package("Office.ambreldb3"), package() }));
    office.setOpensOnStartUp(false, controller);
    EXPECT_EQ(controller.startUpDocumentPaths(), (QStringList { package() }));
}

namespace {

const char *kStripSourceVariable = "AMBREL_TEST_STRIP_SOURCE";
const char *kStripTargetVariable = "AMBREL_TEST_STRIP_TARGET";
constexpr int kStripLayoutFiles = 200;

// Hidden folders a strip copy left beside its target.
QStringList leftoversBeside(const QString &target)
{
    const QFileInfo info(target);
    // The pattern matches hidden entries named after the target with a dot in front, for example
    // ".Copy.ambreldb3" followed by anything.
    return QDir(info.absolutePath()).entryList({ "." + info.fileName() + "*" }, QDir::AllEntries | QDir::Hidden);
}

} // namespace

// When the copier fails, the existing target must stay exactly as it was, with nothing trashed and
// no hidden work folder left beside it.
TEST_F(INDBLocationCoordinatorTest, StripCopyThatFails_LeavesTheFormerPackageWholeAndNothingBeside)
{
    makeFullPackage(package());
    const QString target = package("Copy.ambreldb3");
    makeFullPackage(target);
    writeFile(target + "/old-content", "old");
    const QStringList former = treeOf(target);
    INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);

    location.setStoreCopier(
        [](const QString &, Error *error) { return Error::set(error, Error::kAppDomain, Error::kAppCode, "closed"); });
    Error error;
    EXPECT_FALSE(location.stripToPath(target, &error));
    EXPECT_EQ(error.localizedDescription(), "closed");
    EXPECT_EQ(treeOf(target), former);
    EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
    EXPECT_EQ(leftoversBeside(target), QStringList());
}

// A plain file where the trash folder should be makes trashing fail. The strip copy then fails
// with "cannot trash" and keeps the old target and leaves nothing beside it.
TEST_F(INDBLocationCoordinatorTest, StripCopyWhoseFormerPackageCannotGoToTheTrash_KeepsItInPlace)
{
    makeFullPackage(package());
    const QString target = package("Copy.ambreldb3");
    writeFile(target + "/old-content", "old");
    ASSERT_TRUE(QDir(m_dir.filePath("Trash")).removeRecursively());
    writeFile(m_dir.filePath("Trash"), "a file where the Trash folder should be");
    const INDBLocationCoordinator location(package(), kCoordinatorDevice, m_fileSystem);

    Error error;
    EXPECT_FALSE(location.stripToPath(target, &error));
    EXPECT_TRUE(error.localizedDescription().contains("cannot trash")) << error.toString().toStdString();
    EXPECT_EQ(treeOf(target), QStringList { "old-content" });
    EXPECT_EQ(leftoversBeside(target), QStringList());
}

// The second process of the test below: copies a package again and again until it is killed, saying when
// a copy is whole.
TEST(INDBLocationCoordinatorHelper, StripCopiesUntilKilled)
{
    const QString source = qEnvironmentVariable(kStripSourceVariable);
    if (source.isEmpty())
        GTEST_SKIP() << "runs only as the second process of the strip copy tests";
    // The trash is the Trash folder beside the source, the same one the fixture's file system
    // uses.
    TestFileSystem trash(QFileInfo(source).absolutePath() + "/Trash");
    const INDBLocationCoordinator location(source, kCoordinatorDevice, trash);
    // COPYING tells the parent that the loop is starting, and COPIED follows each whole copy.
    std::cout << "COPYING" << std::endl;
    for (;;) {
        Error error;
        ASSERT_TRUE(location.stripToPath(qEnvironmentVariable(kStripTargetVariable), &error))
            << error.toString().toStdString();
        std::cout << "COPIED" << std::endl;
    }
}

// The source gets 200 extra 2 KB layouts, so a copy takes long enough to be killed midway. After
// each kill the target must equal either its former tree or the tree of a reference copy. At least
// one kill must come after a full replacement.
TEST_F(INDBLocationCoordinatorTest, StripCopyKilledAtAnyMoment_LeavesTheFormerPackageOrTheWholeCopy)
{
    makeFullPackage(package());
    for (int index = 0; index < kStripLayoutFiles; ++index)
        writeFile(package() + QStringLiteral("/Layouts/L%1.alayout/Data.plist").arg(index), QByteArray(2048, 'x'));
    const QString target = package("Copy.ambreldb3");
    writeFile(target + "/old-content", "old");
    const QStringList former = treeOf(target);
    QStringList whole;
    QElapsedTimer copying;
    {
        const QString reference = package("Reference.ambreldb3");
        copying.start();
        // A reference strip copy made here gives both the tree of a whole copy and the time one
        // copy takes on this machine.
        ASSERT_TRUE(INDBLocationCoordinator(package(), kCoordinatorDevice, m_fileSystem).stripToPath(reference));
        whole = treeOf(reference);
    }
    // Kills through the whole copy, timed by how long one took here, whatever the machine's speed.
    const qint64 copyMs = std::max<qint64>(copying.elapsed(), 20);
    int replaced = 0;
    const auto killCopier = [&](const QByteArray &marker, qint64 delay) {
        QProcess copier;
        QByteArray output;
        ASSERT_TRUE(startHelperProcess(copier, "INDBLocationCoordinatorHelper.StripCopiesUntilKilled",
                                       { { kStripSourceVariable, package() }, { kStripTargetVariable, target } },
                                       marker, &output))
            << output.toStdString();
        QThread::msleep(delay);
        copier.kill();
        ASSERT_TRUE(copier.waitForFinished(60000));
        const QStringList now = treeOf(target);
        // A complete replacement must also carry this device's store as the source holds it.
        if (now == whole) {
            ++replaced;
            EXPECT_EQ(readStore(target + "/Database/" + kCoordinatorDevice + "/Ambrel.db"), QStringList { "mine" });
        } else {
            EXPECT_EQ(now, former) << "killed " << delay << " ms after " << marker.constData() << " (a copy here took "
                                   << copyMs << " ms)";
        }
    };
    // Delays run from just after COPYING to one and a half copy times, so some kills land mid-copy
    // and some land after a copy has finished.
    for (const double share : { 0.0, 0.05, 0.2, 0.4, 0.6, 0.8, 1.0, 1.5 })
        killCopier("COPYING", 5 + qint64(share * double(copyMs)));
    // Under a heavy load the copier can be slower than the copy here: one more, killed once it said a copy
    // is whole.
    if (replaced == 0)
        killCopier("COPIED", 0);
    // At least one kill must have found the whole copy, so a replacement was actually observed and
    // not only the former tree.
    EXPECT_GT(replaced, 0);
}
