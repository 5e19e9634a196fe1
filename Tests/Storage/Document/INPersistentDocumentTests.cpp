#include "Storage/Document/DocumentTestSupport.h"
#include "OutsideConnection.h"

#include "Model/Entities/ClientDefaults.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOStock.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INDocumentSender.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "TestDecimals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>

using namespace DocumentTest;
using namespace StorageTest;

namespace {

const char *kHelperPackageVariable = "AMBREL_TEST_DOCUMENT_PACKAGE";
const char *kHelperSettingsVariable = "AMBREL_TEST_DOCUMENT_SETTINGS";
constexpr int kHelperTimeoutMilliseconds = 60000;

QString storeOf(const QString &package, const QString &device = kDevice)
{
    return package + "/Database/" + device + "/Ambrel.db";
}

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs the event loop until `condition` holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Runs one statement on the store file through a connection of its own.
void execOnStore(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

QByteArray firstTextOnStore(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    openOutsideConnection(path, &db);
    sqlite3_stmt *statement = nullptr;
    QByteArray text;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// Damage that SQLite's quick check does not see: an index that no longer matches its table (its entry
// for a deleted row stays), as a flipped byte in an index page leaves it.
void breakAnIndex(const QString &store, const QByteArray &table, const QByteArray &column)
{
    execOnStore(store, "CREATE INDEX test_broken ON " + table + "(" + column + ")");
    const QByteArray root = firstTextOnStore(store, "SELECT rootpage FROM sqlite_schema WHERE name = 'test_broken'");
    const QByteArray sql = firstTextOnStore(store, "SELECT sql FROM sqlite_schema WHERE name = 'test_broken'");
    execOnStore(store, "PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = 'test_broken'");
    execOnStore(store, "DELETE FROM " + table + " WHERE rowid = (SELECT min(rowid) FROM " + table + ")");
    execOnStore(store, "PRAGMA writable_schema = ON; INSERT INTO sqlite_schema VALUES ('index', 'test_broken', '" + table
                           + "', " + root + ", '" + sql + "')");
}

// The table of the items writeStore wrote: the one whose "name" column holds "first".
QByteArray itemsTable(const QString &store)
{
    for (int index = 0;; ++index) {
        const QByteArray candidate = firstTextOnStore(
            store,
            "SELECT m.name FROM sqlite_schema m, pragma_table_info(m.name) c WHERE m.type = 'table' AND c.name = "
            "'name' ORDER BY m.name LIMIT 1 OFFSET "
                + QByteArray::number(index));
        if (candidate.isEmpty()
            || firstTextOnStore(store, "SELECT count(*) FROM " + candidate + " WHERE name = 'first'") == "1")
            return candidate;
    }
}

class INPersistentDocumentTest : public DocumentFixture
{
protected:
    std::unique_ptr<INPersistentDocument> openHere()
    {
        auto document = std::make_unique<INPersistentDocument>(modelServices());
        Error error;
        EXPECT_TRUE(document->open(packagePath(), &error)) << error.toString().toStdString();
        document->startStoreChecks(); // as the window does once it shows the database
        return document;
    }

    // The package's store with one item, "Chair", of 7 in stock, whose figure its save kept: that figure.
    QByteArray storeWithAChairInStock()
    {
        {
            auto document = openHere();
            ManagedObjectContext &context = *document->managedObjectContext();
            auto *item = context.insertNewObject<MOItem>(QString::fromLatin1(MOItem::kEntityName));
            item->setTitle(QStringLiteral("Chair"));
            auto *stock = context.insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
            stock->setItem(item);
            stock->setQuantity(dec("7"));
            EXPECT_TRUE(document->close());
        }
        const QByteArray kept = firstTextOnStore(storeOf(packagePath()), kStockFigure);
        EXPECT_NE(kept, "unknown");
        return kept;
    }

    // That store, whose kept stock left a write from outside cleared (`sql` runs with it); the figure as it
    // was kept.
    QByteArray storeWithAStockFigureCleared(const QByteArray &sql = {})
    {
        const QByteArray kept = storeWithAChairInStock();
        execOnStore(storeOf(packagePath()), "UPDATE Item SET keptStockLeft = NULL; " + sql);
        return kept;
    }

    static constexpr const char *kStockFigure = "SELECT coalesce(keptStockLeft, 'unknown') FROM Item";
    // Another program's write that makes the file larger: the mark of the last clean close no longer matches.
    static constexpr const char *kGrownFromOutside
        = "CREATE TABLE test_grown (a BLOB); INSERT INTO test_grown VALUES (randomblob(20000));";
    // A table the full check reads for a while (seconds), with an index to compare with it.
    static constexpr const char *kTableToCheck
        = "CREATE TABLE test_bulk (a INTEGER, b TEXT); CREATE INDEX test_bulk_b ON test_bulk (b);"
          " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)"
          " INSERT INTO test_bulk SELECT i, hex(randomblob(16)) FROM n";
};

} // namespace

TEST_F(INPersistentDocumentTest, NewPackage_IsCreatedWithAnEmptyStoreAndADatabaseID)
{
    Error error;
    auto document = openDocument(packagePath(), &error);
    ASSERT_TRUE(document) << error.toString().toStdString();
    EXPECT_TRUE(document->isOpen());
    EXPECT_EQ(document->filePath(), packagePath());
    EXPECT_TRUE(QFileInfo(storeOf(packagePath())).isFile());
    EXPECT_TRUE(QFileInfo(packagePath() + "/Database/" + kDevice + "/Ambrel.lock").isFile());
    const QString databaseID
        = PropertyList::readFile(packagePath() + "/Info.plist").toMap().value("DatabaseID").toString();
    EXPECT_FALSE(databaseID.isEmpty());
    EXPECT_FALSE(databaseID.contains('@'));
    EXPECT_EQ(m_syncLog.calls,
              (QStringList { "register Shop.ambreldb3 DEVICE-A 1.0", "attach context", "sync after 3" }));

    ASSERT_TRUE(document->close(&error)) << error.toString().toStdString();
    EXPECT_FALSE(document->isOpen());
    document = openDocument(packagePath(), &error);
    ASSERT_TRUE(document) << error.toString().toStdString();
    EXPECT_EQ(PropertyList::readFile(packagePath() + "/Info.plist").toMap().value("DatabaseID").toString(), databaseID);
}

// What a copy killed half-way used to leave: files, but neither a database id nor a store.
TEST_F(INPersistentDocumentTest, HalfMadePackage_IsRefusedNotTakenForANewDatabase)
{
    const char *const leftovers[] = {
        "Layouts/Office.alayout/Data.plist",
        "Database/DEVICE-A/.Ambrel.db.copy-abc123",
        "Assets/Client/c1@Client/scan.pdf",
        "notes.txt",
    };
    for (const char *leftover : leftovers) {
        const QString path = packagePath(QString::fromLatin1(leftover).section('/', 0, 0).remove('.'));
        writeFile(path + "/" + leftover, "x");
        Error error;
        EXPECT_FALSE(openDocument(path, &error)) << leftover;
        EXPECT_TRUE(error.localizedDescription().contains("no database or a damaged one"))
            << error.toString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + "/Info.plist")) << leftover;
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_FALSE(QFileInfo::exists(storeOf(path))) << leftover;
    }

    // An empty folder, or one with nothing but the lock of an open that failed, is a new database.
    QDir().mkpath(packagePath("Empty") + "/Database/DEVICE-A");
    writeFile(packagePath("Empty") + "/Database/DEVICE-A/Ambrel.lock", "");
    Error error;
    EXPECT_TRUE(openDocument(packagePath("Empty"), &error)) << error.toString().toStdString();
}

TEST_F(INPersistentDocumentTest, SomethingThatIsNoFolder_IsRefused)
{
    writeFile(packagePath(), "not a package");
    Error error;
    EXPECT_FALSE(openDocument(packagePath(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("is not a database")) << error.toString().toStdString();
}

TEST_F(INPersistentDocumentTest, FirstOpenOnAnotherDevice_CopiesTheNewestStoreAndPushesAnIteration)
{
    writeStore(storeOf(packagePath(), "DEVICE-B"), kCurrentVersion, { "older from B" });
    writeStore(storeOf(packagePath(), "DEVICE-C"), kCurrentVersion, { "newer from C" });
    QDir().mkpath(packagePath() + "/Database/DEVICE-D"); // a device folder without a store
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &[device, age] : { std::pair { "DEVICE-B", 100 }, std::pair { "DEVICE-C", 10 } }) {
        QFile store(storeOf(packagePath(), device));
        ASSERT_TRUE(store.open(QIODevice::ReadWrite));
        ASSERT_TRUE(store.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }

    Error error;
    auto document = openDocument(packagePath(), &error);
    ASSERT_TRUE(document) << error.toString().toStdString();
    EXPECT_EQ(itemNames(*document->managedObjectContext()), QStringList { "newer from C" });
    EXPECT_EQ(m_syncLog.calls,
              (QStringList { "register Shop.ambreldb3 DEVICE-A 1.0", "push after DEVICE-C", "attach context",
                             "sync after 3" }));
    // The other devices' stores stay as they were.
    document.reset();
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath(), "DEVICE-B")), QStringList { "older from B" });
}

TEST_F(INPersistentDocumentTest, SecondOpenForTheSameDevice_IsRefusedUntilTheFirstCloses)
{
    auto first = openDocument(packagePath());
    ASSERT_TRUE(first);
    Error error;
    EXPECT_FALSE(openDocument(packagePath(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("“Shop” is already open")) << error.toString().toStdString();
    EXPECT_TRUE(first->isOpen());
    ASSERT_TRUE(first->close());
    EXPECT_TRUE(openDocument(packagePath(), &error)) << error.toString().toStdString();
}

// The second process of the test below: holds the package open until it is ended.
TEST(INPersistentDocumentHelper, HoldsThePackageOpenUntilKilled)
{
    const QString package = qEnvironmentVariable(kHelperPackageVariable);
    if (package.isEmpty())
        GTEST_SKIP() << "runs only as the second process of INPersistentDocument tests";
    UserDefaults defaults(
        std::make_unique<QSettings>(qEnvironmentVariable(kHelperSettingsVariable), QSettings::IniFormat));
    INDocumentServices services;
    services.model = model(kCurrentVersion);
    services.defaults = &defaults;
    INPersistentDocument document(services);
    Error error;
    ASSERT_TRUE(document.open(package, &error)) << error.toString().toStdString();
    std::cout << "OPENED" << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

TEST_F(INPersistentDocumentTest, PackageOpenInAnotherProcess_IsRefusedWithAClearMessage)
{
    m_defaults.synchronize();
    QProcess holder;
    QByteArray output;
    ASSERT_TRUE(startHelperProcess(
        holder, "INPersistentDocumentHelper.HoldsThePackageOpenUntilKilled",
        { { kHelperPackageVariable, packagePath() }, { kHelperSettingsVariable, m_dir.filePath("settings.ini") } },
        "OPENED", &output))
        << output.toStdString();

    Error error;
    EXPECT_FALSE(openDocument(packagePath(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("already open in another")) << error.toString().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QString::number(holder.processId())))
        << error.toString().toStdString();

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(kHelperTimeoutMilliseconds));
    EXPECT_TRUE(openDocument(packagePath(), &error)) << error.toString().toStdString();
}

TEST_F(INPersistentDocumentTest, StoreOfANewerModel_IsRefusedUntouchedWithoutBackup)
{
    struct Case
    {
        const char *name;
        QStringList versions; // what the application knows it shipped
    };
    const Case cases[] = {
        { "unknown version", { "DocumentTest1", "DocumentTest2" } },
        { "version listed after the current one", { "DocumentTest1", "DocumentTest2", "DocumentTest3" } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString package = packagePath(test.name);
        writeStore(storeOf(package), "DocumentTest3", { "from the future" });
        const QByteArray before = checksum(storeOf(package));
        INDocumentServices withVersions = services();
        withVersions.modelVersions = test.versions;
        bool migrated = false;
        withVersions.migrateStore = [&](const QString &, const ManagedObjectModel &,
                                        const INDocumentServices::MigrationProgress &, Error *) {
            return migrated = true;
        };
        INPersistentDocument document(withVersions);
        Error error;
        EXPECT_FALSE(document.open(package, &error));
        EXPECT_TRUE(error.localizedDescription().contains("written by a newer version of Ambrel (data model "
                                                          "“DocumentTest3”)"))
            << error.toString().toStdString();
        EXPECT_FALSE(document.isOpen());
        EXPECT_FALSE(migrated);
        EXPECT_EQ(checksum(storeOf(package)), before);
        EXPECT_TRUE(backupFiles().isEmpty());
        // Nothing stays locked.
        EXPECT_TRUE(INDBLocationCoordinator(package, kDevice).lockDevice());
    }
}

TEST_F(INPersistentDocumentTest, StoreOfAnOlderModel_IsBackedUpThenReportedAsNeedingMigration)
{
    writeStore(storeOf(packagePath()), "DocumentTest1", { "kept" });
    const QByteArray before = checksum(storeOf(packagePath()));
    Error error;
    EXPECT_FALSE(openDocument(packagePath(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("earlier version of Ambrel (data model “DocumentTest1”) and "
                                                      "needs migration"))
        << error.toString().toStdString();
    EXPECT_EQ(checksum(storeOf(packagePath())), before);
    const QStringList files = backupFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("BeforeMigration-Shop-")) << files[0].toStdString();
    EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
}

TEST_F(INPersistentDocumentTest, OlderStore_IsMigratedOnlyAfterItsBackupSucceeded)
{
    writeStore(storeOf(packagePath()), "DocumentTest1", { "kept" });
    writeFile(packagePath() + "/Assets/Item/i1@Item/scan.pdf", "scan");
    INDocumentServices withMigration = services();
    QStringList backupsWhenMigrating;
    QList<double> watched;
    withMigration.migrationProgress = [&](double progress) { watched.append(progress); };
    withMigration.migrateStore = [&](const QString &storePath, const ManagedObjectModel &model,
                                     const INDocumentServices::MigrationProgress &progress, Error *) {
        backupsWhenMigrating = backupFiles();
        progress(1.0);
        EXPECT_EQ(model.versionName(), kCurrentVersion);
        // Stands in for the migration: a store of the current model in place of the old one.
        QFile::remove(storePath);
        writeStore(storePath, kCurrentVersion, { "migrated" });
        return true;
    };
    INPersistentDocument document(withMigration);
    Error error;
    ASSERT_TRUE(document.open(packagePath(), &error)) << error.toString().toStdString();
    EXPECT_EQ(itemNames(*document.managedObjectContext()), QStringList { "migrated" });
    EXPECT_EQ(watched, QList<double> { 1.0 }); // the document's watcher follows the migration
    ASSERT_EQ(backupsWhenMigrating.size(), 1);
    // The backup holds the store as it was, with the files.
    const QString backup = backups() + "/" + backupsWhenMigrating[0];
    QStringList paths;
    for (const ArchivedEntry &entry : readArchive(backup))
        paths << entry.path;
    EXPECT_TRUE(paths.contains("Ambrel.db"));
    EXPECT_TRUE(paths.contains("Assets/Item/i1@Item/scan.pdf")) << paths.join(", ").toStdString();
}

TEST_F(INPersistentDocumentTest, FailedBackupBeforeMigration_StopsTheOpenBeforeAnyMigration)
{
    writeStore(storeOf(packagePath()), "DocumentTest1", { "kept" });
    const QByteArray before = checksum(storeOf(packagePath()));
    m_fileSystem.setDiskCapacity(0);
    INDocumentServices withMigration = services();
    bool migrated = false;
    withMigration.migrateStore = [&](const QString &, const ManagedObjectModel &,
                                     const INDocumentServices::MigrationProgress &, Error *) { return migrated = true; };
    INPersistentDocument document(withMigration);
    Error error;
    EXPECT_FALSE(document.open(packagePath(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("the backup made before migrating failed"))
        << error.toString().toStdString();
    EXPECT_FALSE(migrated);
    EXPECT_EQ(checksum(storeOf(packagePath())), before);
    EXPECT_TRUE(backupFiles().isEmpty());
}

TEST_F(INPersistentDocumentTest, FailedMigration_FailsTheOpenWithItsError)
{
    writeStore(storeOf(packagePath()), "DocumentTest1", { "kept" });
    INDocumentServices withMigration = services();
    withMigration.migrateStore = [](const QString &, const ManagedObjectModel &,
                                    const INDocumentServices::MigrationProgress &, Error *error) {
        return Error::set(error, "Migration", 8001, "No mapping model found in bundle");
    };
    INPersistentDocument document(withMigration);
    Error error;
    EXPECT_FALSE(document.open(packagePath(), &error));
    EXPECT_EQ(error.localizedDescription(), "No mapping model found in bundle");
    EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
}

TEST_F(INPersistentDocumentTest, FailureAfterTheStoreIsMigrated_IsToldOnceAndTheDatabaseOpens)
{
    writeStore(storeOf(packagePath()), "DocumentTest1", { "kept" });
    INDocumentServices withMigration = services();
    int migrations = 0;
    withMigration.migrateStore = [&](const QString &storePath, const ManagedObjectModel &,
                                     const INDocumentServices::MigrationProgress &, Error *error) {
        ++migrations;
        QFile::remove(storePath);
        writeStore(storePath, kCurrentVersion, { "migrated" });
        return Error::set(error, "Migration", 1, "The kept amounts could not be computed.");
    };
    for (int open = 0; open < 2; ++open) {
        INPersistentDocument document(withMigration);
        Error error;
        ASSERT_TRUE(document.open(packagePath(), &error)) << error.toString().toStdString();
        EXPECT_EQ(itemNames(*document.managedObjectContext()), QStringList { "migrated" });
    }
    EXPECT_EQ(migrations, 1);
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_EQ(m_presented.front().localizedDescription(), "The kept amounts could not be computed.");
}

// The first save after an open waits for the quick check of the store closed cleanly, which reads the whole
// file: it checked the file on the main thread, and the window stood still for as long (seconds in a large
// store on a busy machine). The automatic save is made once the check has its verdict, the main thread free
// meanwhile; an explicit save waits for it off the main thread. Another process holding the file (the check
// cannot read it meanwhile) shows both.
TEST_F(INPersistentDocumentTest, FirstSaveAfterAnOpen_WaitsForTheQuickCheckOffTheMainThread)
{
    writeStore(storeOf(packagePath()), kCurrentVersion, { "first" });
    EXPECT_TRUE(openDocument(packagePath())->close());
    const QString store = storeOf(packagePath());
    sqlite3 *outside = nullptr;
    ASSERT_EQ(openOutsideConnection(store, &outside), SQLITE_OK);
    const auto release = [outside] { sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr); };

    for (const QString &name : { QStringLiteral("saved automatically"), QStringLiteral("saved at once") }) {
        SCOPED_TRACE(name.toStdString());
        INPersistentDocument document(services());
        ASSERT_TRUE(document.open(packagePath()));
        ASSERT_EQ(sqlite3_exec(outside, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        insertItem(*document.managedObjectContext(), name);
        if (name == QLatin1String("saved automatically")) {
            // Turns of the main thread's event loop, the automatic save's among them.
            int turns = 0;
            std::function<void()> turn = [&] {
                if (++turns < 20)
                    QMetaObject::invokeMethod(&document, turn, Qt::QueuedConnection);
            };
            turn();
            EXPECT_TRUE(waitUntil([&] { return turns >= 20; }));
            EXPECT_TRUE(document.hasScheduledSave());
            release();
            EXPECT_TRUE(waitUntil([&] { return !document.hasScheduledSave(); }));
        } else {
            bool turned = false;
            QMetaObject::invokeMethod(
                &document,
                [&] {
                    turned = true;
                    release();
                },
                Qt::QueuedConnection);
            Error error;
            EXPECT_TRUE(document.save(&error)) << error.toString().toStdString();
            EXPECT_TRUE(turned) << "the main thread waited for the check without turning";
        }
        EXPECT_TRUE(document.close());
        EXPECT_TRUE(itemNamesInStore(store).contains(name));
    }
    sqlite3_close(outside);
    EXPECT_TRUE(m_presented.empty());
}

// The full check starts once the window shows the database; a backup asked for before starts it itself.
TEST_F(INPersistentDocumentTest, DamageTheQuickCheckMisses_IsToldOnceAfterOpenAndNeverBackedUp)
{
    writeStore(storeOf(packagePath()), kCurrentVersion, { "first", "second", "third" });
    const QString store = storeOf(packagePath());
    const QByteArray table = itemsTable(store);
    ASSERT_FALSE(table.isEmpty());
    breakAnIndex(store, table, "name");
    ASSERT_EQ(firstTextOnStore(store, "PRAGMA quick_check"), "ok");

    for (const bool shown : { true, false }) {
        SCOPED_TRACE(shown ? "shown" : "backed up before it was shown");
        m_presented.clear();
        m_offeredBackups.clear();
        auto document = std::make_unique<INPersistentDocument>(services());
        ASSERT_TRUE(document->open(packagePath()));
        EXPECT_TRUE(document->isCheckingStoreWhole());
        if (shown) {
            document->startStoreChecks();
            EXPECT_TRUE(waitUntil([&] { return !m_presented.empty(); }));
            ASSERT_EQ(m_presented.size(), 1u);
            EXPECT_EQ(m_presented.front().code(), ObjectStoreError::Damaged);
            EXPECT_TRUE(m_presented.front().localizedDescription().contains("is damaged"))
                << m_presented.front().toString().toStdString();
            ASSERT_EQ(m_offeredBackups.size(), 1u);
            EXPECT_EQ(m_offeredBackups.front().packagePath, packagePath());
        }

        // Backups made before are kept: the damaged store is not backed up, so no purge can push them out.
        Error error;
        EXPECT_FALSE(document->makeBackupWithPrefix(INDBBackupManager::kPrefixAutobackup, true, &error));
        EXPECT_TRUE(error.localizedDescription().contains("no backup is made")) << error.toString().toStdString();
        EXPECT_TRUE(backupFiles().isEmpty());
        ASSERT_EQ(m_presented.size(), 1u);
        EXPECT_EQ(m_presented.front().code(), ObjectStoreError::Damaged);
    }
}

// A store not closed cleanly (a crash, another program's write) opened without its quick check: a store of
// 100,000 documents held the main thread for most of a second before the window showed. The window starts
// the check once it shows and tells the user meanwhile; damage it finds is told at once, the newest backup
// offered, and nothing is saved into the store, the change made meanwhile neither.
TEST_F(INPersistentDocumentTest, StoreNotClosedCleanly_IsCheckedOnceShown_AndDamageFoundIsToldWithNothingSaved)
{
    QStringList names;
    for (int index = 0; index < 400; ++index)
        names << QStringLiteral("An item with a name long enough to fill many pages, number %1").arg(index);
    writeStore(storeOf(packagePath()), kCurrentVersion, names);
    const QString store = storeOf(packagePath());
    execOnStore(store, kGrownFromOutside);
    // Damage SQLite's quick check sees: bytes of the second half's pages overwritten, the file as long as before.
    QByteArray damaged = readFile(store);
    constexpr qsizetype kPage = 4096;
    ASSERT_GT(damaged.size(), 16 * kPage);
    for (qsizetype at = (damaged.size() / kPage / 2) * kPage; at < damaged.size() - kPage; at += kPage)
        damaged.replace(at, 16, QByteArray(16, char(0x5a)));
    writeFile(store, damaged);
    ASSERT_NE(firstTextOnStore(store, "PRAGMA quick_check"), "ok");

    auto document = std::make_unique<INPersistentDocument>(services());
    Error error;
    ASSERT_TRUE(document->open(packagePath(), &error)) << error.toString().toStdString();
    EXPECT_FALSE(document->isCheckingUncleanStore()) << "not before the window shows";
    int told = 0;
    QObject::connect(document.get(), &INPersistentDocument::storeCheckChanged, document.get(), [&] { ++told; });
    document->startStoreChecks();
    EXPECT_TRUE(document->isCheckingUncleanStore());
    insertItem(*document->managedObjectContext(), QStringLiteral("made while the store was checked"));
    EXPECT_TRUE(waitUntil([&] { return !document->isCheckingUncleanStore(); }));
    EXPECT_EQ(told, 2);
    ASSERT_FALSE(m_presented.empty());
    EXPECT_EQ(m_presented.front().code(), ObjectStoreError::Damaged);
    EXPECT_TRUE(m_presented.front().localizedDescription().contains("is damaged"))
        << m_presented.front().toString().toStdString();
    ASSERT_EQ(m_offeredBackups.size(), 1u);
    EXPECT_EQ(m_offeredBackups.front().packagePath, packagePath());
    settle(); // the automatic save tries
    EXPECT_FALSE(document->save(&error));
    EXPECT_EQ(error.code(), ObjectStoreError::Damaged) << error.toString().toStdString();
    EXPECT_FALSE(document->makeBackupWithPrefix(INDBBackupManager::kPrefixAutobackup, true, &error));
    EXPECT_TRUE(backupFiles().isEmpty());
    document->managedObjectContext()->rollback();
    EXPECT_TRUE(document->close());
    EXPECT_EQ(readFile(store), damaged);
}

// Another program changed what a kept figure is made of (here an item's stock; a build that keeps no such
// figure leaves it as it was). The open made every such figure null before the window showed (most of a
// second for 100,000 documents); now that waits for the check the window starts, and until it is done the
// figures read as not known everywhere, so that lists filter by what the rows say. Once it is done the file
// says so too, and the figures come back as they are computed beside the user's work.
TEST_F(INPersistentDocumentTest, KeptFiguresAnotherProgramLeftBehind_ReadAsNotKnownUntilTheCheckMadeThemSo)
{
    ASSERT_EQ(storeWithAChairInStock(), "7");
    const QString store = storeOf(packagePath());
    execOnStore(store, QByteArray("UPDATE Stock SET quantity = '3'; ") + kGrownFromOutside);

    auto document = std::make_unique<INPersistentDocument>(modelServices());
    Error error;
    ASSERT_TRUE(document->open(packagePath(), &error)) << error.toString().toStdString();
    ManagedObjectContext &context = *document->managedObjectContext();
    const QString entity = QString::fromLatin1(MOItem::kEntityName);
    const auto inStock = [&](const char *format) {
        return context.countForFetchRequest(FetchRequest(entity, Predicate::parse(QString::fromLatin1(format))));
    };
    const auto chair = [&] { return dynamic_cast<MOItem *>(context.executeFetchRequest(FetchRequest(entity)).value(0)); };
    ASSERT_TRUE(chair());
    EXPECT_EQ(chair()->keptStockLeft(), std::nullopt);
    EXPECT_EQ(inStock("sumOfAvailableItemsInStock > 5"), 0) << "judged by the figure another program left behind";
    EXPECT_EQ(inStock("sumOfAvailableItemsInStock == 3"), 1);
    EXPECT_EQ(firstTextOnStore(store, kStockFigure), "7") << "nothing is written before the store is checked";

    document->startStoreChecks();
    EXPECT_TRUE(waitUntil([&] { return !document->isCheckingUncleanStore(); }));
    EXPECT_NE(firstTextOnStore(store, kStockFigure), "7");
    EXPECT_EQ(inStock("sumOfAvailableItemsInStock > 5"), 0);
    EXPECT_EQ(inStock("sumOfAvailableItemsInStock == 3"), 1);
    EXPECT_TRUE(waitUntil([&] { return !document->isKeepingMissingFigures(); }));
    EXPECT_EQ(firstTextOnStore(store, kStockFigure), "3");
    EXPECT_EQ(chair()->keptStockLeft(), std::optional<Decimal>(dec("3"))) << "the window's context took up the figure";
    EXPECT_TRUE(document->close());
    EXPECT_TRUE(m_presented.empty());
}

// The window closes while the check of a store not closed cleanly runs (or the repair of its kept figures
// after it): the close neither waits for the check to read the whole file nor hears of it afterwards, and
// the next open checks again where the check could not end.
TEST_F(INPersistentDocumentTest, StoreNotClosedCleanly_ClosedWhileItsCheckRuns_ClosesAndOpensAgain)
{
    storeWithAStockFigureCleared(kTableToCheck);
    const QString store = storeOf(packagePath());
    execOnStore(store, "UPDATE Stock SET quantity = '3'");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto document = std::make_unique<INPersistentDocument>(modelServices());
        ASSERT_TRUE(document->open(packagePath()));
        document->startStoreChecks();
        EXPECT_TRUE(document->isCheckingUncleanStore());
        Error error;
        EXPECT_TRUE(document->close(&error)) << error.toString().toStdString();
        EXPECT_FALSE(document->isCheckingUncleanStore());
        settle(); // a verdict that came after the close is not taken in
    }
    auto reopened = openHere();
    EXPECT_TRUE(waitUntil([&] { return !reopened->isCheckingUncleanStore() && !reopened->isKeepingMissingFigures(); }));
    EXPECT_EQ(firstTextOnStore(store, kStockFigure), "3");
    EXPECT_TRUE(reopened->close());
    EXPECT_TRUE(m_presented.empty());
}

// The full check runs beside the user's work; a database it found sound, untouched since, opens without
// any check. Changed from outside (an index broken as a flipped byte breaks it), it is checked whole
// again at the next open and the damage is told.
TEST_F(INPersistentDocumentTest, StoreFoundSoundWhole_IsNotCheckedAgainUntilChangedFromOutside)
{
    writeStore(storeOf(packagePath()), kCurrentVersion, { "first", "second", "third" });
    // Opens and closes the database once its check (if any) has ended and its verdict is taken in on the main
    // thread; whether it checked the store whole.
    const auto openAndClose = [this] {
        auto document = openDocument(packagePath());
        EXPECT_TRUE(document);
        if (!document)
            return false;
        const bool checked = document->checksStoreWhole();
        EXPECT_TRUE(waitUntil([&] { return !document->isCheckingStoreWhole(); }));
        Error error;
        EXPECT_TRUE(document->close(&error)) << error.toString().toStdString();
        return checked;
    };
    EXPECT_TRUE(openAndClose()) << "never checked whole";
    // The first session fills in the parameters the file lacked, a save that mostly comes beside its check:
    // the second open may check the file again. A session that writes nothing after its check leaves it
    // named, and the next open checks nothing.
    openAndClose();
    EXPECT_FALSE(openAndClose()) << "checked again after a session that wrote nothing";
    EXPECT_FALSE(openAndClose()) << "a session that only read leaves the file as the check found it";
    EXPECT_TRUE(m_presented.empty());

    const QString store = storeOf(packagePath());
    breakAnIndex(store, itemsTable(store), "name");
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->checksStoreWhole());
    EXPECT_TRUE(waitUntil([&] { return !m_presented.empty(); }));
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_EQ(m_presented.front().code(), ObjectStoreError::Damaged);
}

TEST_F(INPersistentDocumentTest, SoundStore_IsCheckedInTheBackgroundAndBacksUp)
{
    writeStore(storeOf(packagePath()), kCurrentVersion, { "first", "second" });
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    Error error;
    EXPECT_TRUE(document->makeBackupWithPrefix(INDBBackupManager::kPrefixAutobackup, true, &error))
        << error.toString().toStdString();
    EXPECT_EQ(backupFiles().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_presented.empty());
}

TEST_F(INPersistentDocumentTest, ChangesOfOneTurn_AreSavedByOneSaveAtTheNextTurn)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    ManagedObjectContext *context = document->managedObjectContext();
    settle(); // the parameters filled at open are saved
    int saves = 0;
    QObject::connect(context, &ManagedObjectContext::didSave, context, [&] { ++saves; });
    m_syncLog.calls.clear();

    for (int number = 0; number < 20; ++number)
        insertItem(*context, QStringLiteral("item %1").arg(number));
    EXPECT_EQ(saves, 0);
    settle();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(document->hasScheduledSave());
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())).size(), 20);
    EXPECT_EQ(m_syncLog.calls, QStringList { "sync after 10" });

    // Saves while a sync runs (those that apply what it received) schedule no further sync.
    m_syncLog.syncing = true;
    insertItem(*context, "during a sync");
    settle();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(m_syncLog.calls, QStringList { "sync after 10" });
}

TEST_F(INPersistentDocumentTest, FailingAutomaticSave_IsPresentedOnceAndKeepsTheChanges)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    ManagedObjectContext *context = document->managedObjectContext();
    settle();
    ManagedObject *strict = context->insertNewObject("Strict"); // lacks its mandatory label
    settle();
    insertItem(*context, "another change");
    settle();
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_TRUE(context->hasChanges());

    strict->setValueForKey("now valid", "label");
    settle();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())), QStringList { "another change" });
}

TEST_F(INPersistentDocumentTest, CloseWithAPendingAutomaticSave_SavesTheLastEditFirst)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    settle();
    insertItem(*document->managedObjectContext(), "last edit");
    QCoreApplication::sendPostedEvents(); // the change is reported; its save waits for the next turn
    ASSERT_TRUE(document->hasScheduledSave());
    m_syncLog.calls.clear();

    Error error;
    ASSERT_TRUE(document->close(&error)) << error.toString().toStdString();
    EXPECT_FALSE(document->hasScheduledSave());
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())), QStringList { "last edit" });
    // The final sync follows the save, so it carries the last edit.
    EXPECT_EQ(m_syncLog.calls, (QStringList { "sync", "detach context" }));
    settle(); // the cancelled automatic save does not run on a closed document
    EXPECT_FALSE(document->isOpen());
}

TEST_F(INPersistentDocumentTest, CloseWhoseSaveFails_KeepsTheDocumentOpenWithItsChanges)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    ManagedObjectContext *context = document->managedObjectContext();
    ManagedObject *strict = context->insertNewObject("Strict");
    Error error;
    EXPECT_FALSE(document->close(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(document->isOpen());
    EXPECT_TRUE(context->hasChanges());
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_EQ(m_presented[0], error);

    strict->setValueForKey("fixed", "label");
    ASSERT_TRUE(document->close(&error)) << error.toString().toStdString();
    EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
}

TEST_F(INPersistentDocumentTest, DestroyingAnOpenDocument_SavesAndReleasesThePackage)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    insertItem(*document->managedObjectContext(), "kept");
    document.reset();
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())), QStringList { "kept" });
    EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
}

TEST_F(INPersistentDocumentTest, SaveAs_CopiesTheLastEditAndClosesThisDocument)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    const QString sourceID
        = PropertyList::readFile(packagePath() + "/Info.plist").toMap().value("DatabaseID").toString();
    writeFile(packagePath() + "/Layouts/Office.alayout/Data.plist", "layout");
    settle();
    insertItem(*document->managedObjectContext(), "last edit");
    QCoreApplication::sendPostedEvents();
    const QString target = packagePath("Copy");

    Error error;
    ASSERT_TRUE(document->saveAs(target, &error)) << error.toString().toStdString();
    EXPECT_FALSE(document->isOpen());
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())), QStringList { "last edit" });
    EXPECT_EQ(treeOf(target),
              (QStringList { "Database", "Database/DEVICE-A", "Database/DEVICE-A/Ambrel.db", "Layouts",
                             "Layouts/Office.alayout", "Layouts/Office.alayout/Data.plist" }));

    auto copy = openDocument(target, &error);
    ASSERT_TRUE(copy) << error.toString().toStdString();
    EXPECT_EQ(itemNames(*copy->managedObjectContext()), QStringList { "last edit" });
    const QString copyID = PropertyList::readFile(target + "/Info.plist").toMap().value("DatabaseID").toString();
    EXPECT_FALSE(copyID.isEmpty());
    EXPECT_NE(copyID, sourceID);
}

TEST_F(INPersistentDocumentTest, SaveAsOntoItself_FailsAndStaysOpen)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    insertItem(*document->managedObjectContext(), "kept");
    Error error;
    EXPECT_FALSE(document->saveAs(packagePath(), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(document->isOpen());
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())), QStringList { "kept" });
}

TEST_F(INPersistentDocumentTest, MissingParameters_AreFilledFromTheDefaultsAndOthersKept)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    INDocumentParams *params = document->params();
    ASSERT_TRUE(params);
    const QVariantMap defaults = INDBDefaults::defaultParams();
    ASSERT_FALSE(defaults.isEmpty());
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        EXPECT_EQ(params->valueForKey(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(document->shouldMakeBackupOnClose());
    params->setValueForKey(false, "INMakesBackupOnClose");
    params->setValueForKey(3, "INBackupFileLimit");
    ASSERT_TRUE(document->close());

    document = openDocument(packagePath());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->params()->valueForKey("INMakesBackupOnClose"), QVariant(false));
    EXPECT_EQ(document->params()->valueForKey("INBackupFileLimit").toInt(), 3);
    EXPECT_FALSE(document->shouldMakeBackupOnClose());
    EXPECT_TRUE(document->includesFilesOnBackup());
}

TEST_F(INPersistentDocumentTest, WithoutParameters_BackupsOnCloseReadAsWanted)
{
    INDocumentServices withoutParams = services();
    withoutParams.makeParams = {};
    INPersistentDocument document(withoutParams);
    ASSERT_TRUE(document.open(packagePath()));
    EXPECT_EQ(document.params(), nullptr);
    EXPECT_TRUE(document.shouldMakeBackupOnClose());
    EXPECT_TRUE(document.includesFilesOnBackup());
}

TEST_F(INPersistentDocumentTest, Backup_HoldsTheLastEditAndPurgesToTheLimit)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    document->params()->setValueForKey(2, "INBackupFileLimit");
    for (int number = 1; number <= 3; ++number) {
        insertItem(*document->managedObjectContext(), QStringLiteral("edit %1").arg(number));
        Error error;
        ASSERT_TRUE(document->makeBackupWithPrefix("Autobackup", false, &error)) << error.toString().toStdString();
    }
    // The oldest backup (with the first edit only) is gone; each backup has the edit made just before it.
    QList<QStringList> contents;
    for (const QString &file : backupFiles()) {
        for (const ArchivedEntry &entry : readArchive(backups() + "/" + file)) {
            if (entry.path == "Ambrel.db") {
                QFile::remove(m_dir.filePath("extracted.db"));
                writeFile(m_dir.filePath("extracted.db"), entry.data);
                contents.append(itemNamesInStore(m_dir.filePath("extracted.db")));
            }
        }
    }
    std::sort(contents.begin(), contents.end(),
              [](const QStringList &a, const QStringList &b) { return a.size() < b.size(); });
    EXPECT_EQ(contents, (QList<QStringList> { { "edit 1", "edit 2" }, { "edit 1", "edit 2", "edit 3" } }));
}

TEST_F(INPersistentDocumentTest, HTTPServer_RunsAgainWhenItRanAtTheLastClose)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    EXPECT_TRUE(m_http.calls.isEmpty());
    m_http.running = true; // the user started it
    ASSERT_TRUE(document->close());
    EXPECT_EQ(m_http.calls, QStringList { "stop" });
    const QString deviceInfo = packagePath() + "/Database/" + kDevice + "/Info.plist";
    EXPECT_EQ(PropertyList::readFile(deviceInfo).toMap().value("INStartHTTPServer"), QVariant(true));

    m_http.calls.clear();
    document = openDocument(packagePath());
    ASSERT_TRUE(document);
    EXPECT_EQ(m_http.calls, QStringList { "start" });
    m_http.running = false;
    ASSERT_TRUE(document->close());
    EXPECT_EQ(PropertyList::readFile(deviceInfo).toMap().value("INStartHTTPServer"), QVariant(false));
}

namespace {

// A sender that records the kind it was made as and what it was asked to send.
class RecordingSender : public INDocumentSender
{
public:
    RecordingSender(INDocumentSender::Kind kind, QStringList &log)
        : m_kind(kind)
        , m_log(log)
    {
        m_log << QStringLiteral("made %1").arg(kindName());
    }
    ~RecordingSender() override { m_log << QStringLiteral("dropped %1").arg(kindName()); }
    void emailFile(const QString &filePath, const QString &, const QString &, const QString &, Completion = {}) override
    {
        m_log << QStringLiteral("%1 sends %2").arg(kindName(), filePath);
    }

private:
    QString kindName() const { return m_kind == INDocumentSender::Kind::Internal ? "internal" : "scripting"; }
    INDocumentSender::Kind m_kind;
    QStringList &m_log;
};

} // namespace

TEST_F(INPersistentDocumentTest, DocumentSender_FollowsTheParameterAndMakesEachKindOnce)
{
    QStringList log;
    INDocumentServices withSenders = services();
    withSenders.makeDocumentSender = [&log](INDocumentSender::Kind kind, ManagedObjectContext &) {
        return std::make_unique<RecordingSender>(kind, log);
    };
    INPersistentDocument document(withSenders);
    ASSERT_TRUE(document.open(packagePath()));

    // A database without the parameter hands over to the mail application.
    INDocumentSender *scripting = document.documentSender();
    ASSERT_TRUE(scripting);
    scripting->emailFile("a.pdf", "", "", "");
    document.params()->setValueForKey(true, "INMailUseAmbrel");
    INDocumentSender *internal = document.documentSender();
    ASSERT_TRUE(internal);
    EXPECT_NE(internal, scripting);
    internal->emailFile("b.pdf", "", "", "");
    document.params()->setValueForKey(false, "INMailUseAmbrel");
    EXPECT_EQ(document.documentSender(), scripting);
    document.params()->setValueForKey(true, "INMailUseAmbrel");
    EXPECT_EQ(document.documentSender(), internal);
    EXPECT_EQ(log, (QStringList { "made scripting", "scripting sends a.pdf", "made internal", "internal sends b.pdf" }));

    // Senders work on the context, so they go with it.
    log.clear();
    ASSERT_TRUE(document.close());
    EXPECT_EQ(log, (QStringList { "dropped internal", "dropped scripting" }));
    EXPECT_EQ(document.documentSender(), nullptr);
}

TEST_F(INPersistentDocumentTest, DocumentSender_IsNullWithoutMail)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->documentSender(), nullptr);
}

TEST_F(INPersistentDocumentTest, DisplayName_IsTheCompanyOrElseThePackageName)
{
    struct Case
    {
        const char *name;
        QStringList companies; // one store owner each
        QString title;
    };
    const Case cases[] = {
        { "no store owner", {}, "Ambrel - Shop" },
        { "store owner without company", { "" }, "Ambrel - Shop" },
        { "the last store owner counts", { "First", "Acme Ltd" }, "Ambrel - Acme Ltd" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto document = openDocument(packagePath());
        ASSERT_TRUE(document);
        ManagedObjectContext *context = document->managedObjectContext();
        for (ManagedObject *owner : context->executeFetchRequest(FetchRequest("StoreOwner")))
            context->deleteObject(owner);
        for (const QString &company : test.companies)
            context->insertNewObject("StoreOwner")->setValueForKey(company, "company");
        EXPECT_EQ(document->displayName(), test.title);
    }
}

TEST_F(INPersistentDocumentTest, OutsideChangesAndFailedSyncs_ReachTheSyncManagerAndTheUser)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    m_syncLog.calls.clear();
    SPSyncManager *manager = document->syncManager();
    ASSERT_TRUE(manager->delegate());
    manager->delegate()->fileBasedSyncAdapterDidBecomeDirty();
    EXPECT_EQ(m_syncLog.calls, QStringList { "sync after 0" });
    manager->delegate()->syncManagerDidFailSync(*manager, Error("Sync", 1, "The sync folder is gone."));
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_EQ(m_presented[0].domain(), "Sync");
}

// A stall (the sync folder gone, the disk full) comes back at every sync: it is shown by the window in
// words, not alerted each time, and ends with the next sync that succeeds.
TEST_F(INPersistentDocumentTest, SyncStalls_AreKeptForTheWindow_NotAlertedAtEverySync)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    SPSyncManager *manager = document->syncManager();
    int changes = 0;
    QObject::connect(document.get(), &INPersistentDocument::syncStallChanged, [&] { ++changes; });
    const Error gone("Sync", 2, "The sync folder is not there.");
    manager->delegate()->syncManagerDidFailSync(*manager, gone);
    manager->delegate()->syncManagerDidFailSync(*manager, gone);
    EXPECT_TRUE(m_presented.empty());
    EXPECT_EQ(document->syncStall(), gone);
    EXPECT_EQ(changes, 1);
    manager->delegate()->syncManagerDidFinishSync(*manager);
    EXPECT_TRUE(document->syncStall().isNull());
    EXPECT_EQ(changes, 2);
}

TEST_F(INPersistentDocumentTest, WithoutASyncEngine_TheDoNothingManagerServes)
{
    INDocumentServices plain = services();
    plain.makeSyncManager = {};
    plain.httpService = nullptr;
    INPersistentDocument document(plain);
    ASSERT_TRUE(document.open(packagePath()));
    ASSERT_TRUE(document.syncManager());
    EXPECT_FALSE(document.syncManager()->isSyncing());
    insertItem(*document.managedObjectContext(), "saved without sync");
    settle();
    ASSERT_TRUE(document.close());
    EXPECT_EQ(itemNamesInStore(storeOf(packagePath())), QStringList { "saved without sync" });
}

TEST_F(INPersistentDocumentTest, DamagedStore_FailsTheOpenWithTheStoresError)
{
    writeFile(storeOf(packagePath()), QByteArray(4096, 'x'));
    Error error;
    EXPECT_FALSE(openDocument(packagePath(), &error));
    EXPECT_EQ(error.domain(), "AmbrelObjectStoreErrorDomain") << error.toString().toStdString();
    EXPECT_TRUE(backupFiles().isEmpty());
    EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
}

TEST_F(INPersistentDocumentTest, DestroyedWithChangesThatCannotBeSaved_TellsTheUserTheyAreLost)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    document->managedObjectContext()->insertNewObject("Strict"); // lacks its mandatory label
    document.reset();
    ASSERT_EQ(m_presented.size(), 1u);
    EXPECT_TRUE(m_presented[0].localizedDescription().contains("“Shop” could not be saved and are lost"))
        << m_presented[0].toString().toStdString();
    EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
}

// An existing store that lost its data is refused, never opened as a new database with default
// parameters written into it, and the newest backup is offered.
TEST_F(INPersistentDocumentTest, StoreThatIsEmptyTruncatedOrNoStore_IsRefusedNamingItAndTheNewestBackupOffered)
{
    {
        auto document = openDocument(packagePath());
        ASSERT_TRUE(document);
        for (int index = 0; index < 300; ++index)
            insertItem(*document->managedObjectContext(), QStringLiteral("item with a name long enough %1").arg(index));
        ASSERT_TRUE(document->makeBackupWithPrefix("Autobackup", true));
        ASSERT_TRUE(document->makeBackupWithPrefix("Backup", true));
    }
    const QString store = storeOf(packagePath());
    const QByteArray sound = readFile(store);
    ASSERT_GT(sound.size(), 8 * 4096);
    QStringList made = backupFiles();
    ASSERT_EQ(made.size(), 2);
    const QString newest = backups() + "/" + made.filter("Backup-").first();

    const std::pair<const char *, QByteArray> cases[] = {
        { "empty", QByteArray() },
        { "truncated", sound.left(sound.size() / 2) },
        { "no store", QByteArray(8192, 'x') },
    };
    for (const auto &[name, contents] : cases) {
        SCOPED_TRACE(name);
        QFile::remove(store);
        writeFile(store, contents);
        m_offeredBackups.clear();
        Error error;
        EXPECT_FALSE(openDocument(packagePath(), &error));
        EXPECT_TRUE(error.localizedDescription().contains(store)) << error.toString().toStdString();
        EXPECT_EQ(readFile(store), contents);
        ASSERT_EQ(m_offeredBackups.size(), 1u);
        EXPECT_EQ(m_offeredBackups[0].packagePath, packagePath());
        EXPECT_EQ(m_offeredBackups[0].backupPath, newest);
        EXPECT_EQ(m_offeredBackups[0].error, error);
        EXPECT_TRUE(INDBLocationCoordinator(packagePath(), kDevice).lockDevice());
    }
}

TEST_F(INPersistentDocumentTest, ExistingDatabaseWithoutAnyStore_IsRefusedRatherThanStartedAnew)
{
    ASSERT_TRUE(openDocument(packagePath()));
    ASSERT_TRUE(QFile::remove(storeOf(packagePath())));
    Error error;
    EXPECT_FALSE(openDocument(packagePath(), &error));
    EXPECT_TRUE(error.localizedDescription().contains(storeOf(packagePath()))) << error.toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(storeOf(packagePath())));
}

TEST_F(INPersistentDocumentTest, SaveAsIntoItselfAroundItOrOntoAnotherOpenDatabase_FailsAndStaysOpen)
{
    NotificationCenter center;
    INDocumentController controller(center);
    auto document = openDocument(packagePath());
    auto other = openDocument(packagePath("Other"));
    ASSERT_TRUE(document && other);
    controller.addDocument(document.get());
    controller.addDocument(other.get());
    insertItem(*document->managedObjectContext(), "kept");
    ASSERT_TRUE(QFile::link(packagePath(), m_dir.filePath("Link.ambreldb3")));
    const QString targets[] = {
        m_dir.filePath("Link.ambreldb3"),
        packagePath() + "/Layouts/Copy.ambreldb3",
        m_dir.path(),
        packagePath("Other"),
    };
    for (const QString &target : targets) {
        Error error;
        EXPECT_FALSE(document->saveAs(target, &error)) << target.toStdString();
        EXPECT_FALSE(error.isNull());
        EXPECT_TRUE(document->isOpen());
    }
    EXPECT_TRUE(m_fileSystem.trashed().isEmpty());
    EXPECT_TRUE(other->isOpen());
    controller.removeDocument(document.get());
    controller.removeDocument(other.get());
}

// A store whose clients lack their stored defaults (written before every save kept them) has them stored
// as it opens, before anything lists the clients, and is marked so that later opens do not walk it again.
TEST_F(INPersistentDocumentTest, StoreWithoutTheClientsStoredDefaults_HasThemStoredOnceAtOpen)
{
    // What watches the open (its progress window) is told how far the repair got.
    QList<double> told;
    const auto open = [this, &told] {
        INDocumentServices services = modelServices();
        services.migrationProgress = [&told](double progress) { told.append(progress); };
        auto document = std::make_unique<INPersistentDocument>(services);
        Error error;
        EXPECT_TRUE(document->open(packagePath(), &error)) << error.toString().toStdString();
        return document;
    };
    {
        auto document = open();
        ManagedObjectContext &context = *document->managedObjectContext();
        for (const char *name : { "Ada", "Bo" }) {
            auto *client = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
            client->addNewClientContact()->setFirstName(QString::fromLatin1(name));
            client->addNewAddress()->setCity(QString::fromLatin1(name));
        }
        ASSERT_TRUE(document->close());
    }
    const QString store = storeOf(packagePath());
    const QByteArray missing = "SELECT count(*) FROM Client WHERE defaultContact IS NULL OR defaultAddress IS NULL";
    ASSERT_EQ(firstTextOnStore(store, missing), "0");
    execOnStore(store, "UPDATE Client SET defaultContact = NULL, defaultAddress = NULL");

    told.clear();
    auto reopened = open();
    // The two clients are one page: the repair tells it is done.
    EXPECT_TRUE(told.contains(1.0)) << told.size();
    EXPECT_EQ(firstTextOnStore(store, missing), "0");
    EXPECT_TRUE(reopened->managedObjectContext()->persistentStoreCoordinator()->metadata().value(
        QString::fromLatin1(ClientDefaults::kStoredKey)).toBool());
    EXPECT_TRUE(m_presented.empty());
}

// A store that lacks kept figures opens without computing them: they are computed beside the user's work,
// and a document closed while that work is under way closes as ever; the next open computes the rest.
TEST_F(INPersistentDocumentTest, StoreWithoutKeptFigures_GetsThemAfterOpening_AndClosesWhileTheyAreComputed)
{
    const QByteArray kept = storeWithAStockFigureCleared();
    const QString store = storeOf(packagePath());
    const QByteArray figure = kStockFigure;

    auto closedAtOnce = openHere();
    EXPECT_TRUE(closedAtOnce->close());
    EXPECT_TRUE(firstTextOnStore(store, figure) == "unknown" || firstTextOnStore(store, figure) == kept);

    auto reopened = openHere();
    EXPECT_TRUE(waitUntil([&] { return !reopened->isKeepingMissingFigures(); }));
    EXPECT_EQ(firstTextOnStore(store, figure), kept);
    const auto items
        = reopened->managedObjectContext()->executeFetchRequest(FetchRequest(QString::fromLatin1(MOItem::kEntityName)));
    auto *item = dynamic_cast<MOItem *>(items.value(0));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->keptStockLeft(), std::optional<Decimal>(dec("7"))) << "the window's context took up the figure";
    EXPECT_TRUE(reopened->close());
    EXPECT_TRUE(m_presented.empty());
}

// A store written from outside is checked whole at its next open, and lacks the figures the write cleared.
// A page of their repair saved beside the check held the window's connection until its commit, which in
// the background waited for the check's reads of a table (seconds in a large store): the window's reads
// waited as long, and a commit kept out past the busy timeout lost its page. The repair starts once the
// check has ended; what it computes is all there.
TEST_F(INPersistentDocumentTest, FiguresClearedFromOutside_AreComputedOnceTheFullCheckEnded)
{
    // The check reads its table long after the repair's single page would have been saved.
    const QByteArray kept = storeWithAStockFigureCleared(kTableToCheck);
    const QString store = storeOf(packagePath());
    const QByteArray figure = kStockFigure;

    auto document = openHere();
    ASSERT_TRUE(document->checksStoreWhole());
    EXPECT_TRUE(document->isKeepingMissingFigures());
    bool keptDuringTheCheck = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            const bool checking = document->isCheckingStoreWhole();
            keptDuringTheCheck = keptDuringTheCheck || (checking && firstTextOnStore(store, figure) != "unknown");
            return !checking && !document->isKeepingMissingFigures();
        },
        120000));
    EXPECT_FALSE(keptDuringTheCheck) << "a page of the repair was saved while the check read the store";
    EXPECT_EQ(firstTextOnStore(store, figure), kept);
    EXPECT_TRUE(document->close());
    EXPECT_TRUE(m_presented.empty());
}

// Closing soon after the open of a store written from outside: the close's backup waited for the full check
// on the main thread (the window stood still for as long, 40 s at 100,000 documents), then started the
// figures' repair, whose pages saved beside the copy. It waits for the check under its progress, off the main
// thread, and the repair stops before it; the next open computes the figures.
TEST_F(INPersistentDocumentTest, BackupWhileTheStoreIsChecked_WaitsOffTheMainThread_AndLeavesTheRepairToTheNextOpen)
{
    const QByteArray kept = storeWithAStockFigureCleared(kTableToCheck);
    const QString store = storeOf(packagePath());
    const QByteArray figure = kStockFigure;

    auto document = openHere();
    ASSERT_TRUE(document->isCheckingStoreWhole());
    ASSERT_TRUE(document->isKeepingMissingFigures());
    // Posted now: it runs at the main thread's next turn of its event loop.
    std::optional<bool> turnedWhileChecking;
    QMetaObject::invokeMethod(
        document.get(), [&] { turnedWhileChecking = document->isCheckingStoreWhole(); }, Qt::QueuedConnection);
    Error error;
    ASSERT_TRUE(document->makeBackupWithPrefix(INDBBackupManager::kPrefixAutobackup, false, &error))
        << error.toString().toStdString();
    EXPECT_EQ(turnedWhileChecking, std::optional<bool>(true)) << "the main thread waited for the check without turning";
    EXPECT_FALSE(document->isCheckingStoreWhole());
    EXPECT_FALSE(document->isKeepingMissingFigures()) << "the repair goes on after the backup";
    EXPECT_EQ(backupFiles().size(), 1);
    EXPECT_TRUE(document->close());
    EXPECT_EQ(firstTextOnStore(store, figure), "unknown");

    auto reopened = openHere();
    EXPECT_TRUE(waitUntil([&] { return !reopened->isKeepingMissingFigures(); }, 120000));
    EXPECT_EQ(firstTextOnStore(store, figure), kept);
    EXPECT_TRUE(reopened->close());
    EXPECT_TRUE(m_presented.empty());
}
