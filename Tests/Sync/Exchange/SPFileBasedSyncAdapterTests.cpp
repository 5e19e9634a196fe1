#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"
#include "Sync/SPSyncError.h"
#include "Sync/SyncTestSupport.h"

#include "Platform/Foundation/Decimal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

SPIterationKey key(const char *text)
{
    return SPIterationKey::iterationKeyWithStringRepresentation(QString::fromLatin1(text));
}

SPChangeSet changes(const QString &objectID, const QString &title)
{
    SPChangeSet changeSet;
    changeSet.updateValues({ { "title", title } }, objectID);
    return changeSet;
}

// Counts the adapter's reports that another device pushed something.
struct ReportCounter : SPFileBasedSyncAdapterDelegate
{
    int reports = 0;
    void fileBasedSyncAdapterDidBecomeDirty(SPFileBasedSyncAdapter &) override { ++reports; }
};

class FileAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString package() const { return m_dir.filePath("Shop.ambreldb3"); }

    std::unique_ptr<SPFileBasedSyncAdapter> adapter(const char *deviceID)
    {
        SPSyncFolderTiming timing;
        timing.latencyMilliseconds = 20;
        timing.relistIntervalMilliseconds = 0;
        // The document makes the package before it opens its sync folders.
        QDir().mkpath(package());
        auto made = std::make_unique<SPFileBasedSyncAdapter>(package(), timing);
        Error error;
        EXPECT_TRUE(made->registerDeviceWithUniqueID(QString::fromLatin1(deviceID), 1.0, &error))
            << error.toString().toStdString();
        return made;
    }

    // Pushes `count` iterations of changes, each depending on what the adapter has taken in.
    static void push(SPFileBasedSyncAdapter &adapter, int count, const QString &title = "t")
    {
        for (int i = 0; i < count; ++i) {
            SPIncomingChanges incoming;
            ASSERT_TRUE(adapter.incomingChangeSet(&incoming));
            const SPChangeSet changeSet = changes("x@Item", title + QString::number(i));
            ASSERT_TRUE(adapter.pushIterationWithDependentKeys(incoming.dependentKeys, &changeSet, incoming.clock));
        }
    }

    static void writeDeviceFile(const QString &path, const QVariantMap &values)
    {
        Error error;
        ASSERT_TRUE(SPSyncFolderFiles::writeFile(path, SPChangeSet::archivedData(values), &error));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FileAdapterTest, FirstRegistration_WritesTheDeviceFileOfDeviceA)
{
    auto a = adapter("DEVICE-A");
    const QByteArray data = [&] {
        QFile file(package() + "/Devices/DEVICE-A.device");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    const QVariantMap root = *SPChangeSet::unarchivedPropertyList(data);
    EXPECT_EQ(root.value("ShortID"), "A");
    EXPECT_EQ(root.value("UniqueID"), "DEVICE-A");
    EXPECT_EQ(root.value("version").toDouble(), 1.0);
    EXPECT_EQ(root.value("IterationInfo"), "A-0");
    EXPECT_EQ(root.value("Folder"), "DEVICE-A");
    EXPECT_EQ(root.value("KnownKeys"), "");
    EXPECT_EQ(a->registeredDevice()->order(), 0);

    // Registering again finds the device; a second device is B.
    auto again = adapter("DEVICE-A");
    EXPECT_EQ(again->registeredDevice()->shortID(), "A");
    auto b = adapter("DEVICE-B");
    EXPECT_EQ(b->registeredDevice()->shortID(), "B");
    EXPECT_EQ(b->registeredDevice()->order(), 1);
}

// A device whose device file has not arrived yet shows its short id through its change files.
TEST_F(FileAdapterTest, NewDevice_SkipsShortIDsUsedByChangeFilesOfUnknownDevices)
{
    auto a = adapter("DEVICE-A");
    Error error;
    ASSERT_TRUE(SPSyncFolderFiles::writeFile(package() + "/Changes/DEVICE-X/0/B-1.change",
                                             SPSyncFolderFiles::changeFileData(changes("x@Item", "t"), 1, &error), &error));
    auto c = adapter("DEVICE-C");
    EXPECT_EQ(c->registeredDevice()->shortID(), "C");
}

TEST_F(FileAdapterTest, Push_WritesChangeFilesInBucketsAndTheDeviceFileLast)
{
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    push(*b, 2);
    a->reloadData();
    QList<SPIterationKey> dependents;
    EXPECT_EQ(a->traceIncomingIterationKeysForDevice(*a->registeredDevice(), &dependents),
              (QList<SPIterationKey> { key("B-1"), key("B-2") }));
    EXPECT_EQ(dependents, QList<SPIterationKey> { key("B-2") });
    dependents.append(key("A-3"));
    const SPChangeSet changeSet = changes("y@Item", "from A");
    // Iterations 1 to 3 of A, the fourth depending on A-3 and B-2.
    push(*a, 3);
    const std::optional<SPIterationInfo> pushed = a->pushIterationWithDependentKeys({ key("A-3"), key("B-2") }, &changeSet, 9);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->stringRepresentation(), "A-4+A-3,B-2");
    EXPECT_TRUE(QFile::exists(package() + "/Changes/DEVICE-A/0/A-4+A-3,B-2.change"));
    // Read back, the change set is the one pushed, with its stamp's counter.
    const std::optional<SPStoredChangeSet> stored = a->changeSetForKey(key("A-4"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->changeSet, changeSet);
    EXPECT_EQ(stored->counter, 10);

    // Iteration 100 lands in bucket 1.
    EXPECT_EQ(SPSyncFolderFiles::changeFilePath("P", "D", SPIterationInfo(key("A-100"))), "P/Changes/D/1/A-100.change");
    EXPECT_EQ(SPSyncFolderFiles::changeFilePath("P", "D", SPIterationInfo(key("A-99"))), "P/Changes/D/0/A-99.change");

    // Nothing new and the same dependents: nothing is written.
    const QDateTime written = QFileInfo(package() + "/Devices/DEVICE-A.device").lastModified();
    const SPIterationInfo same = a->iterationInfoForDevice(*a->registeredDevice());
    ASSERT_TRUE(a->pushIterationWithDependentKeys(same.dependentKeys(), nullptr, 0));
    EXPECT_EQ(QFileInfo(package() + "/Devices/DEVICE-A.device").lastModified(), written);
}

// A change file that has not arrived, or arrived half-written, is not taken in, and neither is anything
// after it; it is taken in once it is whole.
TEST_F(FileAdapterTest, MissingOrPartialChangeFile_IsNotTakenInUntilItArrivesWhole)
{
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    push(*b, 3);
    const QString second = package() + "/Changes/DEVICE-B/0/" + b->iterationInfoForKey(key("B-2"))->stringRepresentation() + ".change";
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole.left(whole.size() / 2));
    file.close();

    a->reloadData();
    QList<SPIterationKey> dependents;
    EXPECT_EQ(a->traceIncomingIterationKeysForDevice(*a->registeredDevice(), &dependents), QList<SPIterationKey> { key("B-1") });
    EXPECT_EQ(dependents, QList<SPIterationKey> { key("B-1") });

    QFile::remove(second);
    a->reloadData();
    EXPECT_EQ(a->traceIncomingIterationKeysForDevice(*a->registeredDevice()), QList<SPIterationKey> { key("B-1") });

    Error error;
    ASSERT_TRUE(SPSyncFolderFiles::writeFile(second, whole, &error));
    a->reloadData();
    EXPECT_EQ(a->traceIncomingIterationKeysForDevice(*a->registeredDevice(), &dependents),
              (QList<SPIterationKey> { key("B-1"), key("B-2"), key("B-3") }));
    EXPECT_EQ(dependents, QList<SPIterationKey> { key("B-3") });
}

TEST_F(FileAdapterTest, Trace_TakesEachIterationOnceAfterWhatItDependsOn)
{
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    auto c = adapter("DEVICE-C");
    push(*b, 1);
    c->reloadData();
    push(*c, 2); // C-1 and C-2 depend on B-1
    b->reloadData();
    push(*b, 1); // B-2 depends on B-1 and C-2
    a->reloadData();
    QList<SPIterationKey> dependents;
    EXPECT_EQ(a->traceIncomingIterationKeysForDevice(*a->registeredDevice(), &dependents),
              (QList<SPIterationKey> { key("B-1"), key("C-1"), key("C-2"), key("B-2") }));
    EXPECT_EQ(dependents, (QList<SPIterationKey> { key("B-2"), key("C-2") }));
    SPIncomingChanges incoming;
    ASSERT_TRUE(a->incomingChangeSet(&incoming));
    // The last writer in causal order wins the one property all of them wrote.
    EXPECT_EQ(incoming.changes.changeSet().updatedObjects().value("x@Item").value("title"), "t0");
    EXPECT_EQ(incoming.takenIn.last(), key("B-2"));
}

TEST_F(FileAdapterTest, StrayAndConflictFiles_AreSkipped)
{
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    push(*b, 1);
    const QString devices = package() + "/Devices/";
    QFile::copy(devices + "DEVICE-B.device", devices + "DEVICE-B.sync-conflict-20240101-120000-ABCDEFG.device");
    QFile::copy(devices + "DEVICE-B.device", devices + "DEVICE-Z.device"); // names another device
    QFile::copy(devices + "DEVICE-B.device", devices + ".syncthing.DEVICE-B.device.tmp");
    writeDeviceFile(devices + "DEVICE-Y.device", { { "UniqueID", "DEVICE-Y" } }); // no short id
    writeDeviceFile(devices + "..device", { { "UniqueID", "." }, { "ShortID", "Q" } });
    QFile stray(devices + "notes.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    const QString bucket = package() + "/Changes/DEVICE-B/0/";
    const QString change = bucket + b->iterationInfoForKey(key("B-1"))->stringRepresentation() + ".change";
    QFile::copy(change, bucket + "B-1.sync-conflict-20240101-120000-ABCDEFG.change");
    QFile::copy(change, bucket + "A-9.change"); // not B's iteration
    QFile::copy(change, bucket + "B-250.change"); // wrong bucket

    a->reloadData();
    QStringList ids;
    for (const SPDevice &device : a->devices())
        ids.append(device.uniqueID());
    ids.sort();
    EXPECT_EQ(ids, (QStringList { "DEVICE-A", "DEVICE-B" }));
    EXPECT_EQ(a->iterationInfos().size(), 1);
    SPIncomingChanges incoming;
    ASSERT_TRUE(a->incomingChangeSet(&incoming));
    EXPECT_EQ(incoming.takenIn, QList<SPIterationKey> { key("B-1") });
}

// A stale copy of a device file, delivered late, does not take the device back.
TEST_F(FileAdapterTest, DeviceFileNamingAnOlderIteration_DoesNotMoveTheDeviceBack)
{
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    const QString path = package() + "/Devices/DEVICE-B.device";
    push(*b, 1);
    QFile::copy(path, m_dir.filePath("old.device"));
    push(*b, 1);
    a->reloadData();
    EXPECT_EQ(a->iterationInfoForDevice(*a->deviceByUniqueID("DEVICE-B")).key(), key("B-2"));
    QFile::remove(path);
    QFile::copy(m_dir.filePath("old.device"), path);
    a->reloadData();
    EXPECT_EQ(a->iterationInfoForDevice(*a->deviceByUniqueID("DEVICE-B")).key(), key("B-2"));

    // The device itself, restarted with the stale file, resumes after its newest change file.
    auto restarted = adapter("DEVICE-B");
    EXPECT_EQ(restarted->iterationInfoForDevice(*restarted->registeredDevice()).key(), key("B-2"));
    push(*restarted, 1);
    EXPECT_EQ(restarted->iterationInfoForDevice(*restarted->registeredDevice()).key(), key("B-3"));
}

TEST_F(FileAdapterTest, DeviceFileWithoutIterationInfo_DerivesItFromKnownKeys)
{
    struct Case
    {
        const char *knownKeys;
        const char *expected;
    };
    const Case cases[] = { { "A-3,B-2", "A-3+B-2" }, { "(null)", "A-0" }, { "", "A-0" }, { "B-2", "A-0+B-2" } };
    for (const Case &c : cases) {
        QVariantMap values { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "KnownKeys", c.knownKeys } };
        Error error;
        const auto record = SPSyncFolderFiles::readDeviceFile(SPChangeSet::archivedData(values), "DEVICE-A", &error);
        ASSERT_TRUE(record) << error.toString().toStdString();
        EXPECT_EQ(record->info.stringRepresentation(), c.expected) << c.knownKeys;
    }
}

// Saves taken over with a copied store stay named in every device file the device writes afterwards.
TEST_F(FileAdapterTest, AdoptedSaves_AreNamedInTheDeviceFile_AndReadBackForTheirDevice)
{
    QDir().mkpath(package());
    {
        SPFileBasedSyncAdapter b(package());
        ASSERT_TRUE(b.registerDeviceWithUniqueID("DEVICE-B", 1.0));
        ASSERT_TRUE(b.adoptSaves({ "DEVICE-A", 41, {} }, true, nullptr));
        ASSERT_TRUE(b.pushIterationWithDependentKeys({}, nullptr, 5, nullptr));
    }
    QFile file(SPSyncFolderFiles::deviceFilePath(package(), "DEVICE-B"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Error error;
    const auto record = SPSyncFolderFiles::readDeviceFile(file.readAll(), "DEVICE-B", &error);
    ASSERT_TRUE(record) << error.toString().toStdString();
    EXPECT_EQ(record->adopted, (SPSyncFolderFiles::AdoptedSaves { "DEVICE-A", 41, {} }));

    SPFileBasedSyncAdapter a(package());
    ASSERT_TRUE(a.registerDeviceWithUniqueID("DEVICE-A", 1.0));
    EXPECT_EQ(a.savesAdoptedFrom("DEVICE-A"), 41);
    EXPECT_EQ(a.savesAdoptedFrom("DEVICE-B"), 0);
}

// The iteration that pushed the last of them is named with them, and stays named when the store's record
// of the saves (which does not know it) is given again at the next opening.
TEST_F(FileAdapterTest, AdoptedSaves_TheIterationThatPushedThem_IsNamedAndKept)
{
    QDir().mkpath(package());
    const auto adoptedOnFile = [this] {
        QFile file(SPSyncFolderFiles::deviceFilePath(package(), "DEVICE-B"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const auto record = SPSyncFolderFiles::readDeviceFile(file.readAll(), "DEVICE-B", nullptr);
        return record ? record->adopted : SPSyncFolderFiles::AdoptedSaves();
    };
    SPChangeSet changes;
    changes.insertValues({ { "company", "Saved by A" } }, "c1@Client");
    {
        SPFileBasedSyncAdapter b(package());
        ASSERT_TRUE(b.registerDeviceWithUniqueID("DEVICE-B", 1.0));
        ASSERT_TRUE(b.adoptSaves({ "DEVICE-A", 41, {} }, true, nullptr));
        b.setAdoptedSavesPushedIn(SPIterationKey("A", 1));
        ASSERT_TRUE(b.pushIterationWithDependentKeys({}, &changes, 5, nullptr));
    }
    const SPSyncFolderFiles::AdoptedSaves expected { "DEVICE-A", 41, SPIterationKey("A", 1) };
    EXPECT_EQ(adoptedOnFile(), expected);
    {
        SPFileBasedSyncAdapter b(package());
        ASSERT_TRUE(b.registerDeviceWithUniqueID("DEVICE-B", 1.0));
        ASSERT_TRUE(b.adoptSaves({ "DEVICE-A", 41, {} }, true, nullptr));
        EXPECT_EQ(b.adoptions().value("DEVICE-B"), expected);
    }
    EXPECT_EQ(adoptedOnFile(), expected);
}

TEST_F(FileAdapterTest, DamagedOrForeignFiles_GiveErrorsNotCrashes)
{
    const QList<QPair<QVariantMap, const char *>> devices = {
        { { { "ShortID", "A" } }, "no unique id" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "AB" } }, "short id of two letters" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "-" } }, "a separator as short id" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "IterationInfo", "B-3" } }, "another device's info" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "IterationInfo", 7 } }, "an info that is no string" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "version", "1" } }, "a version that is no number" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "Clock", -1 } }, "a negative clock" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "AdoptedSaves", "DEVICE-B" } }, "taken-over saves without a record" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "AdoptedSaves", "../x 3" } }, "taken-over saves of no device" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "AdoptedSaves", 3 } }, "taken-over saves that are no string" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "AdoptedSaves", "DEVICE-B 3" }, { "AdoptedIn", "A-x" } },
          "taken-over saves pushed in no iteration" },
        { { { "UniqueID", "DEVICE-A" }, { "ShortID", "A" }, { "AdoptedSaves", "DEVICE-B 3" }, { "AdoptedIn", "A-0" } },
          "taken-over saves pushed in iteration 0" },
        { { { "UniqueID", "OTHER" }, { "ShortID", "A" } }, "a file named after another device" },
    };
    for (const auto &[values, what] : devices) {
        Error error;
        EXPECT_FALSE(SPSyncFolderFiles::readDeviceFile(SPChangeSet::archivedData(values), "DEVICE-A", &error)) << what;
        EXPECT_FALSE(error.isNull()) << what;
    }
    for (const QByteArray &data : { QByteArray(), QByteArray("bplist00garbage"), QByteArray(100, '\0') }) {
        Error error;
        EXPECT_FALSE(SPSyncFolderFiles::readDeviceFile(data, "DEVICE-A", &error));
        EXPECT_FALSE(SPSyncFolderFiles::readChangeFile(data, 1, &error));
    }
    Error error;
    EXPECT_FALSE(SPSyncFolderFiles::readChangeFile(SPChangeSet::archivedData({ { "c", "soon" } }), 1, &error));
    EXPECT_FALSE(SPSyncFolderFiles::readChangeFile(SPChangeSet::archivedData({ { "i", "x" } }), 1, &error));
}

TEST_F(FileAdapterTest, TwoDevicesWithOneShortID_StopTheSyncWithAnError)
{
    auto a = adapter("DEVICE-A");
    writeDeviceFile(package() + "/Devices/DEVICE-Q.device", { { "UniqueID", "DEVICE-Q" }, { "ShortID", "A" } });
    a->reloadData();
    SPIncomingChanges incoming;
    Error error;
    EXPECT_FALSE(a->incomingChangeSet(&incoming, &error));
    EXPECT_EQ(error.domain(), "Sync");
    EXPECT_TRUE(error.localizedDescription().contains("short id")) << error.toString().toStdString();
}

TEST_F(FileAdapterTest, DeviceOfANewerDatabaseVersion_IsRefused)
{
    auto a = adapter("DEVICE-A");
    writeDeviceFile(package() + "/Devices/DEVICE-N.device",
                    { { "UniqueID", "DEVICE-N" }, { "ShortID", "B" }, { "version", 2.0 } });
    a->reloadData();
    SPIncomingChanges incoming;
    Error error;
    EXPECT_FALSE(a->incomingChangeSet(&incoming, &error));
    EXPECT_TRUE(error.localizedDescription().contains("newer version")) << error.toString().toStdString();
}

TEST_F(FileAdapterTest, FailedWrites_FailThePushAndNameNoMissingIteration)
{
    auto a = adapter("DEVICE-A");
    // The device file cannot be replaced: the change file is written, the device stays at A-0.
    QFile::remove(package() + "/Devices/DEVICE-A.device");
    QDir().mkpath(package() + "/Devices/DEVICE-A.device/blocked");
    const SPChangeSet changeSet = changes("x@Item", "t");
    Error error;
    EXPECT_FALSE(a->pushIterationWithDependentKeys({}, &changeSet, 0, &error));
    EXPECT_EQ(error.domain(), "Sync");
    QDir(package() + "/Devices/DEVICE-A.device").removeRecursively();

    // No change file can be written: nothing is pushed, the device file is untouched.
    auto b = adapter("DEVICE-B");
    QDir(package() + "/Changes/DEVICE-B").removeRecursively();
    QFile blocker(package() + "/Changes/DEVICE-B");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SPIterationInfo before = b->iterationInfoForDevice(*b->registeredDevice());
    EXPECT_FALSE(b->pushIterationWithDependentKeys({}, &changeSet, 0, &error));
    EXPECT_EQ(b->iterationInfoForDevice(*b->registeredDevice()), before);
}

TEST_F(FileAdapterTest, AnotherDevicePushing_MarksTheAdapterDirtyOnce)
{
    ReportCounter delegate;
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    a->reloadData();
    a->setDelegate(&delegate);
    // Rewriting a device file with the same latest key is no news (once the listing is back).
    a->devicesFolderDidChange();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delegate.reports, 0);
    push(*b, 1);
    waited.restart();
    while (delegate.reports == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delegate.reports, 1);
    EXPECT_TRUE(a->hasUnloadedChanges());
    a->willBeginSync();
    EXPECT_FALSE(a->hasUnloadedChanges());
}

// The watcher's re-listing runs off the main thread and is taken in on the main thread. A change file
// that arrives once a listing has read the folder, with a report of its own, is not lost: the earlier
// listing, whenever its result comes (before the later listing runs, after it, or last), is dropped, the
// later one taken in, and the adapter marked dirty once.
TEST_F(FileAdapterTest, AChangeDuringTheWatchersListing_IsNotLost)
{
    ReportCounter delegate;
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    a->reloadData();
    a->setDelegate(&delegate);
    std::vector<std::function<void()>> listings;
    a->setListingRunner([&listings](const std::function<void()> &listing) { listings.push_back(listing); });
    const auto latestOfB = [&] { return b->iterationInfoForDevice(*b->registeredDevice()).key(); };
    enum class Order { EarlierComesBeforeTheLaterRuns, EarlierComesFirst, EarlierComesLast };
    for (const Order order : { Order::EarlierComesBeforeTheLaterRuns, Order::EarlierComesFirst, Order::EarlierComesLast }) {
        const int at = int(order);
        const int reportsBefore = delegate.reports;
        push(*b, 1);
        const SPIterationKey first = latestOfB();
        a->devicesFolderDidChange();
        ASSERT_EQ(listings.size(), 1u);
        if (order != Order::EarlierComesLast)
            listings[0]();
        push(*b, 1);
        a->devicesFolderDidChange();
        ASSERT_EQ(listings.size(), 2u);
        if (order == Order::EarlierComesBeforeTheLaterRuns) {
            QCoreApplication::processEvents();
            EXPECT_EQ(delegate.reports, reportsBefore) << at;
        }
        listings[1]();
        QCoreApplication::processEvents();
        if (order == Order::EarlierComesLast) {
            // However much it read, it comes too late.
            listings[0]();
            QCoreApplication::processEvents();
        }
        listings.clear();
        EXPECT_TRUE(a->iterationInfoForKey(first).has_value()) << at;
        EXPECT_TRUE(a->iterationInfoForKey(latestOfB()).has_value()) << at;
        EXPECT_EQ(delegate.reports, reportsBefore + 1) << at;
        EXPECT_TRUE(a->hasUnloadedChanges()) << at;
        a->willBeginSync();
    }
}

// A write on a full disk fails, says so, and leaves the file that was there whole: a short file never
// takes the place of a good one, and no temporary file stays behind.
TEST_F(FileAdapterTest, WriteFile_OnAFullDisk_FailsAndKeepsTheEarlierFile)
{
    SmallDisk disk(64 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const QString path = disk.path() + "/Devices/DEVICE-A.device";
    Error error;
    const QByteArray good(1000, 'g');
    ASSERT_TRUE(SPSyncFolderFiles::writeFile(path, good, &error)) << error.toString().toStdString();
    disk.fill();
    const QByteArray larger(20000, 'n');
    EXPECT_FALSE(SPSyncFolderFiles::writeFile(path, larger, &error));
    EXPECT_EQ(error.code(), SPSyncError::DiskFull) << error.toString().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), good);
    EXPECT_EQ(QDir(disk.path() + "/Devices").entryList(QDir::Files | QDir::Hidden), QStringList { "DEVICE-A.device" });

    disk.empty();
    ASSERT_TRUE(SPSyncFolderFiles::writeFile(path, larger, &error)) << error.toString().toStdString();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), larger);
}

// The package folder replaced by another (the bare mount point of an unmounted share) or gone: no file
// is written and nothing is made in its place; the same folder back, writing works again.
TEST_F(FileAdapterTest, PackageFolderNotTheOneOpened_WritesNothing)
{
    auto a = adapter("DEVICE-A");
    const QString away = package() + ".away";
    ASSERT_TRUE(QDir().rename(package(), away));
    const SPChangeSet changeSet = changes("x@Item", "t");
    Error error;
    EXPECT_FALSE(a->pushIterationWithDependentKeys({}, &changeSet, 0, &error));
    EXPECT_EQ(error.code(), SPSyncError::FolderGone);
    EXPECT_FALSE(QFileInfo::exists(package()));

    ASSERT_TRUE(QDir().mkdir(package()));
    EXPECT_FALSE(a->pushIterationWithDependentKeys({}, &changeSet, 0, &error));
    EXPECT_EQ(error.code(), SPSyncError::FolderGone);
    EXPECT_TRUE(QDir(package()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    ASSERT_TRUE(QDir().rmdir(package()));
    ASSERT_TRUE(QDir().rename(away, package()));
    ASSERT_TRUE(a->pushIterationWithDependentKeys({}, &changeSet, 0, &error)) << error.toString().toStdString();
    EXPECT_EQ(a->iterationInfoForDevice(*a->registeredDevice()).key(), key("A-1"));
}

// Opening on a package that is not there (a share not mounted yet) makes no folder in its place.
TEST_F(FileAdapterTest, MissingPackage_IsNotMadeByTheWatcher)
{
    SPSyncFolderTiming timing;
    timing.relistIntervalMilliseconds = 0;
    SPFileBasedSyncAdapter adapter(package(), timing);
    EXPECT_FALSE(QFileInfo::exists(package()));
}

// A device removes its own change files once every other device has taken them in and the grace period
// is over, but never its newest; files another device has not taken in, or still within the grace
// period, stay.
TEST_F(FileAdapterTest, ChangeFilesEveryDeviceTookIn_AreRemovedAfterTheGracePeriod)
{
    auto a = adapter("DEVICE-A");
    auto b = adapter("DEVICE-B");
    push(*a, 4);
    // B takes in only.
    b->reloadData();
    ASSERT_TRUE(b->pushIterationWithDependentKeys({ key("A-3") }, nullptr, 0));
    a->reloadData();
    const QString folder = package() + "/Changes/DEVICE-A/0/";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime old = now.addDays(-30);
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(name.startsWith("A-2") ? now : old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(a->removeChangeFilesTakenInByAll(now), 2);
    QStringList left;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        left.append(name.section('+', 0, 0).section('.', 0, 0));
    EXPECT_EQ(left, QStringList({ "A-2", "A-4" }));
    // What is gone is not needed again: a sync over it still works.
    SPIncomingChanges incoming;
    EXPECT_TRUE(a->incomingChangeSet(&incoming));
}
