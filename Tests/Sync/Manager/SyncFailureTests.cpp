// Sync where something fails under it: a disk that fills, a shared folder that goes away, a push the
// store could not record, a change file that cannot be read; and edits that meet an incoming insert.
// Nothing acknowledged may be lost and the devices must end the same once the failure is gone.
#include "Sync/SyncTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Sync/Database/SPCoreDataAdapter.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"
#include "Sync/SPSyncError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString companyAt(SyncDevice &device, const QString &id)
{
    ManagedObject *object = device.object(id);
    return object ? object->valueForKey("company").toString() : QStringLiteral("<gone>");
}

class SyncFailureTest : public SyncPackageTest
{
protected:
    // The package apart, for B.
    QString otherPackage() const { return m_otherDir.filePath(QStringLiteral("Shop.ambreldb3")); }

    void settleApart(SyncDevice &a, SyncDevice &b)
    {
        for (int round = 0; round < 3; ++round) {
            exchange(otherPackage());
            EXPECT_TRUE(a.sync()) << a.lastError().toString().toStdString();
            EXPECT_TRUE(b.sync()) << b.lastError().toString().toStdString();
        }
    }

    // A few pushes of the device's own, so its next push is stamped after what the others push next.
    static void runClockAhead(SyncDevice &device)
    {
        for (int push = 0; push < 4; ++push) {
            device.insert("Client", { { "company", QStringLiteral("Ahead %1").arg(push) } });
            device.save();
            EXPECT_TRUE(device.sync()) << device.lastError().toString().toStdString();
        }
    }

    // The object deleted and brought back with these values, as an undo of the deletion does.
    static void undoDeletion(SyncDevice &device, const QString &id, const QString &entity, QVariantMap values)
    {
        device.context().deleteObject(device.object(id));
        device.save();
        values.insert("uniqueID", id);
        device.insert(entity, values);
        device.save();
    }

    // A and C in step on the shared package, holding one client; and a package apart made from it
    // (without C's store), which a service keeps in step with the shared one later.
    void startWithAPackageApart(std::unique_ptr<SyncDevice> &a, std::unique_ptr<SyncDevice> &c)
    {
        QDir(package()).removeRecursively();
        QDir(otherPackage()).removeRecursively();
        a = device("DEVICE-A");
        c = device("DEVICE-C");
        a->insert("Client", { { "company", "Acme" } });
        a->save();
        EXPECT_TRUE(a->sync());
        EXPECT_TRUE(c->sync());
        copyFolder(package(), otherPackage());
        QDir(otherPackage() + "/Database/DEVICE-C").removeRecursively();
    }

    // A saves a client ("Saved by A") it does not push; its store, holding that save, is copied into the
    // package apart. The client's id.
    QString saveUnpushedIntoThePackageApart(SyncDevice &a)
    {
        const QString saved = idOf(a.insert("Client", { { "company", "Saved by A" } }));
        a.save();
        a.kill();
        const QString copied = otherPackage() + "/Database/DEVICE-A/Ambrel.db";
        QFile::remove(copied);
        EXPECT_TRUE(QFile::copy(a.storePath(), copied));
        EXPECT_TRUE(a.open());
        return saved;
    }

    // A device joining in the package apart: A's store there is the newest, so it starts from a copy of it.
    std::unique_ptr<SyncDevice> copyOfAsStore(const QString &id)
    {
        QFile store(otherPackage() + "/Database/DEVICE-A/Ambrel.db");
        EXPECT_TRUE(store.open(QIODevice::ReadWrite));
        EXPECT_TRUE(store.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        store.close();
        return device(id, otherPackage());
    }

    // A and C as above; B and E join in the package apart at the same moment, each from a copy of A's
    // store holding a save A has not pushed. The id of the client that save inserts.
    QString startWithTwoCopiesOfAnUnpushedSave(std::unique_ptr<SyncDevice> &a, std::unique_ptr<SyncDevice> &c,
                                               std::unique_ptr<SyncDevice> &b, std::unique_ptr<SyncDevice> &e)
    {
        startWithAPackageApart(a, c);
        const QString saved = saveUnpushedIntoThePackageApart(*a);
        b = copyOfAsStore("DEVICE-B");
        e = copyOfAsStore("DEVICE-E");
        return saved;
    }

    // Three rounds of what a service carries both ways between the two packages, each device syncing.
    void settleBothPackages(const QList<SyncDevice *> &all)
    {
        for (int round = 0; round < 3; ++round) {
            for (const SyncDevice *each : all) {
                const bool apart = each->packagePath() == otherPackage();
                copySyncFolders(apart ? otherPackage() : package(), apart ? package() : otherPackage(), each->deviceID());
            }
            for (SyncDevice *each : all)
                EXPECT_TRUE(each->sync()) << each->deviceID().toStdString() << ": " << each->lastError().toString().toStdString();
        }
    }

    QTemporaryDir m_otherDir;
};

} // namespace

// A push written but not recorded (the store failed right after the change file was in place) is not
// pushed again under a newer stamp: an edit another device made after seeing it stands everywhere.
TEST_F(SyncFailureTest, APushWrittenButNotRecorded_IsNotPushedAgain_SoALaterEditElsewhereStands)
{
    auto a = device("DEVICE-A");
    const QString id = idOf(a->insert("Client", { { "company", "Acme" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);

    b->set(id, "company", "by B");
    b->save();
    b->engine().syncDataSource()->setDidWriteChangeFile(
        [&](const SPIterationInfo &) { ASSERT_TRUE(refuseInserts(b->storePath(), "ambrel_metadata")); });
    EXPECT_FALSE(b->sync());
    b->engine().syncDataSource()->setDidWriteChangeFile({});
    ASSERT_TRUE(refuseInserts(b->storePath(), QString()));
    const QList<qint64> pushedByB = changeFilesOf(otherPackage(), "DEVICE-B").keys();

    // A sees B's edit and changes the company after it.
    exchange(otherPackage());
    ASSERT_TRUE(a->sync());
    ASSERT_EQ(companyAt(*a, id), "by B");
    a->set(id, "company", "by A after B");
    a->save();
    ASSERT_TRUE(a->sync());

    // B syncs before A's edit reaches it: it must not push its edit a second time.
    ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    EXPECT_EQ(changeFilesOf(otherPackage(), "DEVICE-B").keys(), pushedByB);
    EXPECT_FALSE(b->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
    settleApart(*a, *b);
    EXPECT_EQ(companyAt(*a, id), "by A after B");
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// The store's records of a push are written while the window keeps turning (on another thread), yet the
// sync relies on none before it is on the disk: the part being pushed is named in the store file before
// its change file is written, and once the sync returns the file holds the part's records gone and the
// keys it pushed. A record the store refuses (before the change file, or after it) fails the sync, keeps
// what was not pushed, and pushes nothing twice once the store takes writes again.
namespace {

enum class SyncStateRefused { Nothing, FromTheStart, AfterTheChangeFile };

class SyncStateRecordTest : public SyncFailureTest, public ::testing::WithParamInterface<SyncStateRefused>
{ };

} // namespace

TEST_P(SyncStateRecordTest, IsOnTheDiskBeforeThePushReliesOnIt_AndARefusedOneFailsTheSync)
{
    using Refused = SyncStateRefused;
    const Refused refused = GetParam();
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    const QString id = idOf(a->insert("Client", { { "company", "Pushed once" } }));
    a->save();
    if (refused == Refused::FromTheStart)
        ASSERT_TRUE(refuseInserts(a->storePath(), "ambrel_metadata"));
    QString pushing;
    QString onDisk;
    bool turned = false;
    a->engine().syncDataSource()->setDidWriteChangeFile([&](const SPIterationInfo &info) {
        pushing = info.key().stringRepresentation();
        onDisk = PersistentStoreCoordinator::metadataForPersistentStore(a->storePath())
                     .value(SPCoreDataAdapter::kPushingPartKey)
                     .toString();
        // Runs at the window's next turn, which comes while the rest of the push is written.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&turned] { turned = true; }, Qt::QueuedConnection);
        if (refused == Refused::AfterTheChangeFile)
            ASSERT_TRUE(refuseInserts(a->storePath(), "ambrel_metadata"));
    });
    const bool synced = a->sync();
    a->engine().syncDataSource()->setDidWriteChangeFile({});
    ASSERT_TRUE(refuseInserts(a->storePath(), QString()));
    EXPECT_EQ(synced, refused == Refused::Nothing);
    EXPECT_EQ(a->lastError().isNull(), synced);
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), refused == Refused::FromTheStart ? 0 : 1);
    if (refused != Refused::FromTheStart) {
        EXPECT_TRUE(onDisk.startsWith(pushing + QLatin1Char(' '))) << onDisk.toStdString();
        EXPECT_TRUE(turned);
    }
    if (refused == Refused::Nothing) {
        const QVariantMap stored = PersistentStoreCoordinator::metadataForPersistentStore(a->storePath());
        EXPECT_FALSE(stored.contains(SPCoreDataAdapter::kPushingPartKey));
        EXPECT_TRUE(SPCoreDataAdapter::knownKeysInStoreMetadata(stored).contains(*SPIterationKey::parse(pushing)));
        std::vector<SaveRecord> records;
        ASSERT_TRUE(a->coordinator()->saveRecords(&records));
        EXPECT_TRUE(records.empty());
    }
    if (refused == Refused::FromTheStart)
        EXPECT_TRUE(a->engine().databaseDataSource()->unsyncedChangeSet().insertedObjects().contains(id));

    EXPECT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    EXPECT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    EXPECT_EQ(companyAt(*b, id), "Pushed once");
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), 1);
    EXPECT_FALSE(a->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

INSTANTIATE_TEST_SUITE_P(Refused, SyncStateRecordTest,
                         ::testing::Values(SyncStateRefused::Nothing, SyncStateRefused::FromTheStart,
                                           SyncStateRefused::AfterTheChangeFile));

// A full disk: the push fails with a stall the user is told of, the changes stay, no file (short or
// whole) is left in the change folder, and once there is room the same changes go out once.
TEST_F(SyncFailureTest, ADiskFullDuringAPush_KeepsTheChanges_AndPushesThemOnceThereIsRoom)
{
    SmallDisk disk(256 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    // A's change folder lives on the small disk.
    ASSERT_TRUE(QDir().mkpath(package() + "/Changes"));
    ASSERT_TRUE(QFile::link(disk.path(), package() + "/Changes/DEVICE-A"));

    const QString id = idOf(a->insert("Client", { { "company", "Kept" } }));
    a->save();
    disk.fill();
    EXPECT_FALSE(a->sync());
    EXPECT_EQ(a->lastError().code(), SPSyncError::DiskFull) << a->lastError().toString().toStdString();
    EXPECT_TRUE(changeFilesOf(package(), "DEVICE-A").isEmpty());
    const QDir bucket(disk.path() + "/0");
    EXPECT_TRUE(bucket.entryList(QDir::Files | QDir::Hidden).isEmpty()) << bucket.entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    EXPECT_TRUE(a->engine().databaseDataSource()->unsyncedChangeSet().insertedObjects().contains(id));

    disk.empty();
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(companyAt(*b, id), "Kept");
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), 1);
}

// The shared folder goes away (an unmounted share leaves its bare mount point): nothing is written
// there, the sync fails with a stall, and once the folder is back the changes go out.
TEST_F(SyncFailureTest, ThePackageFolderGone_WritesNothingInItsPlace_AndSyncsOnceItIsBack)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    const QString id = idOf(a->insert("Client", { { "company", "While away" } }));
    a->save();

    const QString away = package() + ".away";
    ASSERT_TRUE(QDir().rename(package(), away));
    ASSERT_TRUE(QDir().mkdir(package()));
    EXPECT_FALSE(a->sync());
    EXPECT_EQ(a->lastError().code(), SPSyncError::FolderGone) << a->lastError().toString().toStdString();
    EXPECT_TRUE(QDir(package()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    ASSERT_TRUE(QDir().rmdir(package()));
    ASSERT_TRUE(QDir().rename(away, package()));
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(companyAt(*b, id), "While away");
}

// A change file this device holds, needed to settle edits made at the same time elsewhere, cannot be
// read: the sync stops and applies nothing instead of letting an older value win; once the file reads
// again, the devices converge.
TEST_F(SyncFailureTest, HeldChangesThatCannotBeRead_StopTheSyncUntilTheyCan)
{
    auto a = device("DEVICE-A");
    const QString id = idOf(a->insert("Client", { { "company", "Acme" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);

    a->set(id, "company", "by A");
    a->save();
    ASSERT_TRUE(a->sync());
    b->set(id, "company", "by B");
    b->save();
    ASSERT_TRUE(b->sync());
    exchange(otherPackage());

    const QString own = changeFilesOf(package(), "DEVICE-A").last();
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("damaged");
    file.close();

    const QString before = a->exportContent();
    EXPECT_FALSE(a->sync());
    EXPECT_EQ(a->lastError().code(), SPSyncError::Unreadable) << a->lastError().toString().toStdString();
    EXPECT_EQ(a->exportContent(), before);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good);
    file.close();
    settleApart(*a, *b);
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// A device that takes in a document's deletion and a line another device added to it in one sync makes
// the line and loses it to the delete rule before it is ever stored. That loss goes out as its deletion:
// where the document comes back (its deletion undone) every device must agree on the line.
TEST_F(SyncFailureTest, ALineTakenInWithItsDocumentsDeletion_IsDeletedEverywhere_WhenTheDocumentComesBack)
{
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" } });
    const QString entry = idOf(a->insert("Entry", { { "subject", "Offer" }, { "client", client->toVariant() } }));
    const QString clientID = idOf(client);
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);
    auto c = device("DEVICE-C");
    ASSERT_TRUE(c->sync());

    b->context().deleteObject(b->object(entry));
    b->save();
    ASSERT_TRUE(b->sync());
    const QString line = idOf(c->insert("LineItem", { { "title", "Added by C" }, { "entry", c->object(entry)->toVariant() } }));
    c->save();
    ASSERT_TRUE(c->sync());
    copySyncFolders(otherPackage(), package(), "DEVICE-B");
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    EXPECT_EQ(a->object(line), nullptr);
    EXPECT_EQ(a->object(entry), nullptr);

    // B undoes its deletion; C takes that in with the deletion, so it never loses the document.
    b->insert("Entry", { { "uniqueID", entry }, { "subject", "Offer" }, { "client", b->object(clientID)->toVariant() } });
    b->save();
    ASSERT_TRUE(b->sync());
    settleBothPackages({ a.get(), b.get(), c.get() });
    for (SyncDevice *each : { a.get(), b.get(), c.get() }) {
        EXPECT_NE(each->object(entry), nullptr) << each->deviceID().toStdString();
        EXPECT_EQ(each->object(line), nullptr) << each->deviceID().toStdString();
        EXPECT_EQ(each->exportContent(), a->exportContent()) << each->deviceID().toStdString();
    }
}

// A device reopened while another device's file cannot be read (a service still writing it) does not
// list that device's change files. Those it holds must still settle what comes in: an older edit made
// elsewhere before it saw them must not win over them here while they are out of reach.
TEST_F(SyncFailureTest, HeldChangesOfADeviceWhoseFileCannotBeRead_StopTheSyncUntilItCan)
{
    auto a = device("DEVICE-A");
    const QString id = idOf(a->insert("Client", { { "company", "Acme" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);
    auto c = device("DEVICE-C");
    ASSERT_TRUE(c->sync());

    // B's edit is older than A's, and B has not seen A's.
    runClockAhead(*a);
    b->set(id, "company", "by B");
    b->save();
    ASSERT_TRUE(b->sync());
    a->set(id, "company", "by A");
    a->save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(c->sync());
    ASSERT_EQ(companyAt(*c, id), "by A");

    c->kill();
    QFile deviceFile(package() + "/Devices/DEVICE-A.device");
    ASSERT_TRUE(deviceFile.open(QIODevice::ReadOnly));
    const QByteArray good = deviceFile.readAll();
    deviceFile.close();
    ASSERT_TRUE(deviceFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    deviceFile.write(good.left(good.size() / 2));
    deviceFile.close();
    ASSERT_TRUE(c->open());
    copySyncFolders(otherPackage(), package(), "DEVICE-B");

    EXPECT_FALSE(c->sync());
    EXPECT_EQ(c->lastError().code(), SPSyncError::Unreadable) << c->lastError().toString().toStdString();
    EXPECT_EQ(companyAt(*c, id), "by A");

    ASSERT_TRUE(deviceFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    deviceFile.write(good);
    deviceFile.close();
    ASSERT_TRUE(c->sync()) << c->lastError().toString().toStdString();
    EXPECT_EQ(companyAt(*c, id), "by A");
    settleApart(*a, *b);
    ASSERT_TRUE(c->sync()) << c->lastError().toString().toStdString();
    for (SyncDevice *each : { a.get(), b.get(), c.get() }) {
        EXPECT_EQ(companyAt(*each, id), "by A") << each->deviceID().toStdString();
        EXPECT_EQ(each->exportContent(), a->exportContent()) << each->deviceID().toStdString();
    }
}

// An object deleted and brought back on another device (an undone deletion) comes in as an insert; a
// value this device changed meanwhile gives way to it as to an incoming update, and is not pushed.
TEST_F(SyncFailureTest, AnIncomingInsertOfAnObjectEditedHere_WinsLikeAnUpdate_AndTheDevicesConverge)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    const QString id = idOf(a->insert("Client", { { "company", "Acme" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());

    b->context().deleteObject(b->object(id));
    b->save();
    ASSERT_TRUE(b->sync());
    b->insert("Client", { { "uniqueID", id }, { "company", "Back" } });
    b->save();
    ASSERT_TRUE(b->sync());

    a->set(id, "company", "Mine");
    a->save();
    DecisionRecorder recorder;
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(companyAt(*a, id), "Back");
    EXPECT_EQ(companyAt(*b, id), "Back");
    EXPECT_EQ(a->exportContent(), b->exportContent());
    EXPECT_TRUE(recorder.concerns(id, "company"));
}

// Two devices each add a contact to a client that had none, each making it the default: the default
// must end the same everywhere, whatever order the changes are applied in.
TEST_F(SyncFailureTest, ContactsAddedOnTwoDevicesToOneClient_EndWithTheSameDefaultEverywhere)
{
    auto a = device("DEVICE-A");
    auto *client = dynamic_cast<MOClient *>(a->insert("Client", { { "company", "Acme" } }));
    ASSERT_NE(client, nullptr);
    const QString id = idOf(client);
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);

    dynamic_cast<MOClient *>(a->object(id))->addNewClientContact()->setValueForKey("Ann", "firstName");
    a->save();
    dynamic_cast<MOClient *>(b->object(id))->addNewClientContact()->setValueForKey("Bob", "firstName");
    b->save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    settleApart(*a, *b);
    const auto defaultOf = [&](SyncDevice &device) {
        MOClientContact *contact = dynamic_cast<MOClient *>(device.object(id))->defaultContact();
        return contact ? idOf(contact) : QString();
    };
    EXPECT_FALSE(defaultOf(*a).isEmpty());
    EXPECT_EQ(defaultOf(*a), defaultOf(*b));
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// A line added to a document another device deleted goes with the document by the store's rule; that
// deletion is stored with the apply as this device's own change, so it is pushed even when the push of
// that sync fails, and every copy ends without the line.
TEST_F(SyncFailureTest, ALineDeletedWithADocumentDeletedElsewhere_IsPushedEvenAfterAFailedPush)
{
    auto a = device("DEVICE-A");
    ManagedObject *entry = a->insert("Entry", { { "subject", "Doomed" } });
    const QString entryID = idOf(entry);
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);

    // B's line reaches A before A's deletion reaches B: A keeps it without a document.
    const QString lineID = idOf(b->insert("LineItem", { { "title", "late line" }, { "entry", b->object(entryID)->toVariant() } }));
    b->save();
    ASSERT_TRUE(b->sync());
    a->context().deleteObject(a->object(entryID));
    a->save();
    ASSERT_TRUE(a->sync());
    exchange(otherPackage());
    ASSERT_TRUE(a->sync());

    // B takes the deletion in; no change file of B can be written (a file stands where its folder
    // goes), and B is stopped before it syncs again.
    const QString bucket = otherPackage() + "/Changes/DEVICE-B/0";
    ASSERT_TRUE(QDir().rename(bucket, bucket + ".kept"));
    QFile blocker(bucket);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(b->sync());
    EXPECT_EQ(b->object(lineID), nullptr);
    b->kill();
    ASSERT_TRUE(QFile::remove(bucket));
    ASSERT_TRUE(QDir().rename(bucket + ".kept", bucket));
    ASSERT_TRUE(b->open());
    settleApart(*a, *b);
    EXPECT_EQ(a->object(lineID), nullptr);
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// Two devices join at the same moment (each registers before the other's files arrive) and take the
// same short id; both push under it. Once each sees the other, each takes a new short id by itself and
// pushes again what it pushed; the third device waits meanwhile, and then everyone ends the same.
TEST_F(SyncFailureTest, TwoDevicesJoiningAtOnce_SettleTheirShortIDClashByThemselves)
{
    auto a = device("DEVICE-A");
    const QString id = idOf(a->insert("Client", { { "company", "Acme" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    copyFolder(package(), otherPackage());
    QDir(otherPackage() + "/Database/DEVICE-A").removeRecursively();

    auto x = device("DEVICE-X");
    SyncDevice y(otherPackage(), "DEVICE-Y");
    ASSERT_TRUE(y.open());
    ASSERT_EQ(x->engine().syncDataSource()->registeredDevice()->shortID(), "B");
    ASSERT_EQ(y.engine().syncDataSource()->registeredDevice()->shortID(), "B");
    const QString fromX = idOf(x->insert("Client", { { "company", "from X" } }));
    x->save();
    ASSERT_TRUE(x->sync());
    const QString fromY = idOf(y.insert("Client", { { "company", "from Y" } }));
    y.save();
    ASSERT_TRUE(y.sync());
    ASSERT_TRUE(a->sync());

    const auto carry = [&] {
        for (const char *device : { "DEVICE-X", "DEVICE-A" })
            copySyncFolders(package(), otherPackage(), device);
        copySyncFolders(otherPackage(), package(), "DEVICE-Y");
    };
    for (int round = 0; round < 4; ++round) {
        carry();
        x->sync();
        y.sync();
        a->sync();
    }
    carry();
    EXPECT_TRUE(x->sync()) << x->lastError().toString().toStdString();
    EXPECT_TRUE(y.sync()) << y.lastError().toString().toStdString();
    EXPECT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    const QString xShort = x->engine().syncDataSource()->registeredDevice()->shortID();
    const QString yShort = y.engine().syncDataSource()->registeredDevice()->shortID();
    EXPECT_NE(xShort, yShort);
    EXPECT_NE(xShort, "B");
    EXPECT_NE(yShort, "B");
    EXPECT_EQ(companyAt(*a, fromX), "from X");
    EXPECT_EQ(companyAt(*a, fromY), "from Y");
    EXPECT_EQ(companyAt(y, fromX), "from X");
    EXPECT_EQ(companyAt(*x, fromY), "from Y");
    EXPECT_EQ(companyAt(*x, id), "Acme");
    EXPECT_EQ(a->exportContent(), x->exportContent());
    EXPECT_EQ(a->exportContent(), y.exportContent());
}

// The session ends while a long sync runs events between its parts: the database closes and the engine
// goes under it. The sync stops there without touching either; what was not pushed is pushed when the
// database opens again, and nothing is pushed twice.
TEST_F(SyncFailureTest, TheSessionEndingDuringAMultiPartSync_StopsItSafely_AndTheRestGoesOutLater)
{
    for (const bool engineGoes : { false, true }) {
        QTemporaryDir dir;
        const QString shared = dir.filePath("Shop.ambreldb3");
        auto a = std::make_unique<SyncDevice>(shared, "DEVICE-A");
        auto b = std::make_unique<SyncDevice>(shared, "DEVICE-B");
        a->setPartBytes(1);
        ASSERT_TRUE(a->open());
        ASSERT_TRUE(b->open());
        QStringList ids;
        for (int n = 0; n < 4; ++n) {
            ids.append(idOf(a->insert("Client", { { "company", QString("Client %1").arg(n) } })));
            a->save();
        }
        SyncDevice &closing = *a;
        a->engine().setBetweenParts([&closing, engineGoes] {
            if (engineGoes)
                closing.kill();
            else
                closing.engine().setDatabaseDataSource(nullptr);
        });
        a->sync();
        a->kill();
        EXPECT_EQ(changeFilesOf(shared, "DEVICE-A").size(), 1) << engineGoes;
        ASSERT_TRUE(a->open());
        ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
        ASSERT_TRUE(b->sync());
        for (const QString &id : std::as_const(ids))
            EXPECT_NE(b->object(id), nullptr) << engineGoes;
        EXPECT_EQ(changeFilesOf(shared, "DEVICE-A").size(), 4) << engineGoes;
        EXPECT_EQ(a->exportContent(), b->exportContent());
    }
}

// A store restored from a backup holds less than its device pushed since: it takes in again what it
// lost (its own iterations included, from their files), and its next push carries a number the other
// devices have not seen, so they take it in.
TEST_F(SyncFailureTest, AStoreRestoredFromABackup_TakesInWhatItLost_AndItsNextPushIsTakenIn)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    const QString kept = idOf(a->insert("Client", { { "company", "Before the backup" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    a->kill();
    const QString backup = m_otherDir.filePath("backup.db");
    ASSERT_TRUE(QFile::copy(a->storePath(), backup));
    ASSERT_TRUE(a->open());

    const QString lost = idOf(a->insert("Client", { { "company", "After the backup" } }));
    a->save();
    a->set(kept, "company", "Renamed after the backup");
    a->save();
    ASSERT_TRUE(a->sync());
    const QString fromB = idOf(b->insert("Client", { { "company", "From B" } }));
    b->save();
    ASSERT_TRUE(b->sync());
    ASSERT_TRUE(a->sync());

    a->kill();
    ASSERT_TRUE(QFile::remove(a->storePath()));
    ASSERT_TRUE(QFile::copy(backup, a->storePath()));
    ASSERT_TRUE(a->open());
    ASSERT_EQ(a->object(lost), nullptr);
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    EXPECT_EQ(companyAt(*a, lost), "After the backup");
    EXPECT_EQ(companyAt(*a, kept), "Renamed after the backup");
    EXPECT_EQ(companyAt(*a, fromB), "From B");

    const QString later = idOf(a->insert("Client", { { "company", "After the restore" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(companyAt(*b, later), "After the restore");
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// A database saved as a new one (Save As) takes this device's store along, which says it holds this
// device's iterations up to some number of the old package. In the new package the device starts again
// from none: had it numbered its pushes from there, a device that joined from a copy of the store would
// take them for iterations it holds and ignore them for good.
TEST_F(SyncFailureTest, ADatabaseSavedAsANewOne_NumbersItsPushesAboveWhatItsStoreHeld)
{
    auto a = device("DEVICE-A");
    runClockAhead(*a);
    a.reset();
    const QString saved = m_otherDir.filePath("Saved.ambreldb3");
    Error error;
    ASSERT_TRUE(INDBLocationCoordinator(package(), "DEVICE-A").stripToPath(saved, &error)) << error.toString().toStdString();
    auto savedA = device("DEVICE-A", saved);
    ASSERT_TRUE(savedA->sync()) << savedA->lastError().toString().toStdString();

    // Another machine joins the new database from the package as the service delivered it, with a copy
    // of the store; its files reach the first machine only after that machine's next push.
    const QString joined = m_otherDir.filePath("Joined.ambreldb3");
    copyFolder(saved, joined);
    auto d = device("DEVICE-D", joined);
    ASSERT_TRUE(d->sync()) << d->lastError().toString().toStdString();
    const QString made = idOf(savedA->insert("Client", { { "company", "After Save As" } }));
    savedA->save();
    ASSERT_TRUE(savedA->sync()) << savedA->lastError().toString().toStdString();
    const QString fromD = idOf(d->insert("Client", { { "company", "From D" } }));
    d->save();
    for (int round = 0; round < 3; ++round) {
        copySyncFolders(saved, joined, "DEVICE-A");
        copySyncFolders(joined, saved, "DEVICE-D");
        EXPECT_TRUE(d->sync()) << d->lastError().toString().toStdString();
        EXPECT_TRUE(savedA->sync()) << savedA->lastError().toString().toStdString();
    }
    EXPECT_EQ(companyAt(*d, made), "After Save As");
    EXPECT_EQ(companyAt(*savedA, fromD), "From D");
    EXPECT_EQ(d->exportContent(), savedA->exportContent());
}

namespace {

// The devices whose change files insert the object: each device that pushed its insert, once per push.
QStringList pushesOfInsert(const QString &package, const QString &uniqueID)
{
    QStringList pushers;
    for (const QString &device : QDir(package + "/Changes").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QMap<qint64, QString> files = changeFilesOf(package, device);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (changeSetOfFile(it.value(), it.key()).insertedObjects().contains(uniqueID))
                pushers.append(device);
        }
    }
    return pushers;
}

} // namespace

// A store copied to a new device while it holds saves its device has not pushed: the copy pushes them,
// once, and the device they came from does not push them again when it comes back (it may never). Edits
// the copy makes to what those saves inserted reach every device, whichever comes back or syncs first.
TEST_F(SyncFailureTest, UnpushedSavesInACopiedStore_ArePushedOnceByTheCopy_AndNoEditOnThemIsLost)
{
    for (const bool originalComesBack : { false, true }) {
        SCOPED_TRACE(originalComesBack ? "the original device comes back" : "the original device is gone");
        QTemporaryDir dir;
        const QString shared = dir.filePath("Shop.ambreldb3");
        auto a = device("DEVICE-A", shared);
        auto c = device("DEVICE-C", shared);
        const QString before = idOf(a->insert("Client", { { "company", "Pushed before the copy" } }));
        a->save();
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(c->sync());

        const QString unpushed = idOf(a->insert("Client", { { "company", "Saved, not pushed" } }));
        a->save();
        const QString edited = idOf(a->insert("Client", { { "company", "Saved, then edited by the copy" } }));
        a->save();
        a->kill();
        // A's store is the newest: the new device starts from a copy of it.
        auto b = device("DEVICE-B", shared);
        ASSERT_EQ(companyAt(*b, unpushed), "Saved, not pushed");
        b->set(edited, "company", "Edited by the copy");
        b->save();
        ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
        ASSERT_TRUE(c->sync());
        if (originalComesBack) {
            ASSERT_TRUE(a->open());
            for (int round = 0; round < 3; ++round) {
                EXPECT_TRUE(a->sync()) << a->lastError().toString().toStdString();
                EXPECT_TRUE(b->sync());
                EXPECT_TRUE(c->sync());
            }
            EXPECT_EQ(a->exportContent(), c->exportContent());
        }
        EXPECT_EQ(companyAt(*c, before), "Pushed before the copy");
        EXPECT_EQ(companyAt(*c, unpushed), "Saved, not pushed");
        EXPECT_EQ(companyAt(*c, edited), "Edited by the copy");
        EXPECT_EQ(b->exportContent(), c->exportContent());
        EXPECT_EQ(pushesOfInsert(shared, unpushed), QStringList { "DEVICE-B" });
        EXPECT_EQ(pushesOfInsert(shared, edited), QStringList { "DEVICE-B" });
        EXPECT_EQ(pushesOfInsert(shared, before), QStringList { "DEVICE-A" });
    }
}

// A copy of a store whose device has pushed since (its files arrived with the copy) leaves the pushing
// to that device: the saves go out once, by it.
TEST_F(SyncFailureTest, UnpushedSavesInACopiedStore_ItsDevicePushedSince_AreNotPushedByTheCopy)
{
    auto a = device("DEVICE-A");
    const QString id = idOf(a->insert("Client", { { "company", "Saved, not pushed" } }));
    a->save();
    a->kill();
    const QString staleStore = m_otherDir.filePath("stale.db");
    ASSERT_TRUE(QFile::copy(a->storePath(), staleStore));
    ASSERT_TRUE(a->open());
    ASSERT_TRUE(a->sync());

    // B's package holds A's pushed files but A's store as it was before the push.
    copyFolder(package(), otherPackage());
    ASSERT_TRUE(QFile::remove(otherPackage() + "/Database/DEVICE-A/Ambrel.db"));
    ASSERT_TRUE(QFile::copy(staleStore, otherPackage() + "/Database/DEVICE-A/Ambrel.db"));
    auto b = device("DEVICE-B", otherPackage());
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    exchange(otherPackage());
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(pushesOfInsert(package(), id), QStringList { "DEVICE-A" });
    EXPECT_EQ(pushesOfInsert(otherPackage(), id), QStringList { "DEVICE-A" });
    EXPECT_EQ(companyAt(*b, id), "Saved, not pushed");
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// A device's store that could not be made (the disk full, as a process killed while making it) leaves
// no half-made file in its place that would keep the device from ever opening: once there is room it
// is made and syncs.
TEST_F(SyncFailureTest, AStoreThatCouldNotBeMade_LeavesNothingInItsPlace_AndIsMadeOnceThereIsRoom)
{
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    auto a = device("DEVICE-A");
    a->insert("Client", { { "company", "Acme" } });
    a->save();
    ASSERT_TRUE(a->sync());
    const QString onDisk = disk.path() + "/Shop.ambreldb3";
    copyFolder(package(), onDisk);
    QDir(onDisk + "/Database").removeRecursively();
    QDir().mkpath(onDisk + "/Database/DEVICE-B");

    disk.fill();
    SyncDevice b(onDisk, "DEVICE-B");
    EXPECT_FALSE(b.open());
    EXPECT_FALSE(QFileInfo::exists(b.storePath()));
    EXPECT_EQ(QDir(onDisk + "/Database/DEVICE-B").entryList(QDir::Files | QDir::Hidden), QStringList());
    disk.empty();
    Error error;
    ASSERT_TRUE(b.open(&error)) << error.toString().toStdString();
    ASSERT_TRUE(b.sync()) << b.lastError().toString().toStdString();
    EXPECT_EQ(b.exportContent(), a->exportContent());
}

// A device whose device file is behind its newest change file (killed between writing the two, or a
// stale copy of the file delivered) pushes next with a stamp counter above that change file's: two
// different changes never share one stamp, which devices taking them in different orders would settle
// differently.
TEST_F(SyncFailureTest, ADeviceFileBehindItsNewestChangeFile_NeverLetsTwoPushesShareAStamp)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    for (int push = 0; push < 3; ++push) {
        b->insert("Client", { { "company", QStringLiteral("From B %1").arg(push) } });
        b->save();
        ASSERT_TRUE(b->sync());
    }
    ASSERT_TRUE(a->sync());
    const QString deviceFile = package() + "/Devices/DEVICE-A.device";
    const QString staleCopy = m_otherDir.filePath("DEVICE-A.device");
    ASSERT_TRUE(QFile::copy(deviceFile, staleCopy));
    const QString id = idOf(a->insert("Client", { { "company", "First" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    a->kill();
    ASSERT_TRUE(QFile::remove(deviceFile));
    ASSERT_TRUE(QFile::copy(staleCopy, deviceFile));

    ASSERT_TRUE(a->open());
    a->set(id, "company", "Second");
    a->save();
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    const QMap<qint64, QString> files = changeFilesOf(package(), "DEVICE-A");
    ASSERT_EQ(files.size(), 2);
    const auto counterOf = [](const QString &path, qint64 iteration) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<SPStoredChangeSet> stored = SPSyncFolderFiles::readChangeFile(file.readAll(), iteration, nullptr);
        return stored ? stored->counter : -1;
    };
    const qint64 first = counterOf(files.first(), files.firstKey());
    EXPECT_GT(first, files.firstKey()) << "the setting needs a counter above the iteration number";
    EXPECT_GT(counterOf(files.last(), files.lastKey()), first);
}

// B deletes a client and brings it back (an undone deletion), then takes in A's edit of it before B's
// push: A's value wins over the one B's insert held. C, having seen A's edit, deletes the client; B's
// insert is stamped after that deletion and so brings the client back everywhere. It must bring it
// back with the value B ended with (A's), not without it: a deletion drops the values stamped before
// it. Also when B's push fails after the apply and B is stopped before it syncs again.
TEST_F(SyncFailureTest, AnUndoneDeletionMeetingAnIncomingEdit_IsPushedWithTheValueItEndedWith)
{
    for (const bool pushFails : { false, true }) {
        SCOPED_TRACE(pushFails ? "B's push fails once" : "B's push goes out");
        QDir(package()).removeRecursively();
        QDir(otherPackage()).removeRecursively();
        auto a = device("DEVICE-A");
        const QString id = idOf(a->insert("Client", { { "company", "Acme" } }));
        a->save();
        ASSERT_TRUE(a->sync());
        auto b = deviceApart(otherPackage(), *a);
        auto c = device("DEVICE-C");

        // B's clock runs ahead of A's and C's, so its insert is stamped after C's deletion.
        runClockAhead(*b);
        undoDeletion(*b, id, "Client", { { "company", "Acme" } });

        a->set(id, "company", "by A");
        a->save();
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(c->sync());
        c->context().deleteObject(c->object(id));
        c->save();
        ASSERT_TRUE(c->sync());

        // Only A's edit reaches B before B syncs.
        copySyncFolders(package(), otherPackage(), "DEVICE-A");
        if (pushFails) {
            const QString bucket = otherPackage() + "/Changes/DEVICE-B/0";
            ASSERT_TRUE(QDir().rename(bucket, bucket + ".kept"));
            QFile blocker(bucket);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            EXPECT_FALSE(b->sync());
            b->kill();
            ASSERT_TRUE(QFile::remove(bucket));
            ASSERT_TRUE(QDir().rename(bucket + ".kept", bucket));
            ASSERT_TRUE(b->open());
        }
        ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
        ASSERT_EQ(companyAt(*b, id), "by A");

        for (int round = 0; round < 3; ++round) {
            copySyncFolders(package(), otherPackage(), "DEVICE-C");
            exchange(otherPackage());
            for (SyncDevice *each : { a.get(), b.get(), c.get() })
                EXPECT_TRUE(each->sync()) << each->lastError().toString().toStdString();
        }
        EXPECT_EQ(companyAt(*a, id), "by A");
        EXPECT_EQ(a->exportContent(), b->exportContent());
        EXPECT_EQ(a->exportContent(), c->exportContent());
    }
}

// A device file that cannot be written (a file stands where the devices folder goes) while the change
// files can: each push is in its change file only. The pushes made meanwhile must still each carry a
// stamp of their own, or a deletion pushed after an insert of the same object could lose to it.
TEST_F(SyncFailureTest, ADeviceFileThatCannotBeWritten_NeverLetsTwoPushesShareAStamp)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    const QString id = idOf(a->insert("Client", { { "company", "First" } }));
    a->save();
    ASSERT_TRUE(a->sync());

    const QString devices = package() + "/Devices";
    ASSERT_TRUE(QDir().rename(devices, devices + ".kept"));
    QFile blocker(devices);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString gone = idOf(a->insert("Client", { { "company", "Inserted" } }));
    a->save();
    EXPECT_FALSE(a->sync());
    a->context().deleteObject(a->object(gone));
    a->set(id, "company", "Second");
    a->save();
    EXPECT_FALSE(a->sync());
    ASSERT_TRUE(QFile::remove(devices));
    ASSERT_TRUE(QDir().rename(devices + ".kept", devices));
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();

    QList<qint64> counters;
    const QMap<qint64, QString> files = changeFilesOf(package(), "DEVICE-A");
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(it.value());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<SPStoredChangeSet> stored = SPSyncFolderFiles::readChangeFile(file.readAll(), it.key(), nullptr);
        ASSERT_TRUE(stored);
        EXPECT_FALSE(counters.contains(stored->counter)) << "iteration " << it.key() << " repeats counter " << stored->counter;
        counters.append(stored->counter);
    }
    EXPECT_GE(counters.size(), 3);
    ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    EXPECT_EQ(b->object(gone), nullptr);
    EXPECT_EQ(a->exportContent(), b->exportContent());
}

// C deletes a document; before that reaches A, A adds a line to it, and B (apart) deletes the document
// and brings it back (an undone deletion) under a later stamp than C's deletion. C takes A's line in
// while the document is gone here, so the line comes without it; once B's insert brings the document
// back, the line must be in it again, as on A and B.
TEST_F(SyncFailureTest, ALineTakenInWhileItsDocumentWasDeletedHere_IsInItAgainOnceTheDocumentComesBack)
{
    auto a = device("DEVICE-A");
    const QString entryID = idOf(a->insert("Entry", { { "subject", "Doc" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    auto b = deviceApart(otherPackage(), *a);
    auto c = device("DEVICE-C");
    ASSERT_TRUE(c->sync());

    // B's clock runs ahead, so its insert outranks C's deletion.
    runClockAhead(*b);
    undoDeletion(*b, entryID, "Entry", { { "subject", "Doc" } });
    ASSERT_TRUE(b->sync());

    const QString lineID = idOf(a->insert("LineItem", { { "title", "late line" }, { "entry", a->object(entryID)->toVariant() } }));
    a->save();
    ASSERT_TRUE(a->sync());
    c->context().deleteObject(c->object(entryID));
    c->save();
    ASSERT_TRUE(c->sync());
    ASSERT_NE(c->object(lineID), nullptr);

    for (int round = 0; round < 3; ++round) {
        copySyncFolders(package(), otherPackage(), "DEVICE-C");
        exchange(otherPackage());
        for (SyncDevice *each : { a.get(), b.get(), c.get() })
            EXPECT_TRUE(each->sync()) << each->lastError().toString().toStdString();
    }
    ASSERT_NE(a->object(lineID), nullptr);
    ManagedObject *lineOnC = c->object(lineID);
    ASSERT_NE(lineOnC, nullptr);
    EXPECT_EQ(ManagedObject::fromVariant(lineOnC->valueForKey("entry")), c->object(entryID));
    EXPECT_EQ(a->exportContent(), b->exportContent());
    EXPECT_EQ(a->exportContent(), c->exportContent());
}

// C holds A's document of a client when it takes in B's deletion of the client, which clears the
// document's client here. B brings the client back (an undone deletion); A takes both in at once and
// never clears anything. Once the client is back on C, the document must be its own again, as on A and
// B, unless the document was given another client meanwhile (here or elsewhere).
TEST_F(SyncFailureTest, ADocumentWhoseClientWasDeletedHere_IsItsAgainOnceTheClientComesBack)
{
    enum class Meanwhile { Nothing, MovedElsewhere, MovedHere };
    const struct
    {
        const char *name;
        Meanwhile meanwhile;
    } cases[] = {
        { "nothing else happens to the document", Meanwhile::Nothing },
        { "A gives the document another client", Meanwhile::MovedElsewhere },
        { "C gives the document another client", Meanwhile::MovedHere },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        QDir(package()).removeRecursively();
        QDir(otherPackage()).removeRecursively();
        auto a = device("DEVICE-A");
        const QString clientID = idOf(a->insert("Client", { { "company", "Acme" } }));
        const QString otherID = idOf(a->insert("Client", { { "company", "Other" } }));
        a->save();
        ASSERT_TRUE(a->sync());
        auto b = deviceApart(otherPackage(), *a);
        auto c = device("DEVICE-C");
        ASSERT_TRUE(c->sync());
        const QString entryID = idOf(a->insert("Entry", { { "subject", "Doc" }, { "client", a->object(clientID)->toVariant() } }));
        a->save();
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(c->sync());

        b->context().deleteObject(b->object(clientID));
        b->save();
        ASSERT_TRUE(b->sync());
        copySyncFolders(otherPackage(), package(), "DEVICE-B");
        ASSERT_TRUE(c->sync());
        ASSERT_EQ(c->object(clientID), nullptr);
        SyncDevice *mover = each.meanwhile == Meanwhile::MovedElsewhere ? a.get() : c.get();
        if (each.meanwhile != Meanwhile::Nothing) {
            mover->set(entryID, "client", mover->object(otherID)->toVariant());
            mover->save();
            ASSERT_TRUE(mover->sync());
            ASSERT_TRUE(c->sync());
        }
        b->insert("Client", { { "uniqueID", clientID }, { "company", "Acme" } });
        b->save();
        ASSERT_TRUE(b->sync());

        for (int round = 0; round < 3; ++round) {
            copySyncFolders(package(), otherPackage(), "DEVICE-C");
            exchange(otherPackage());
            for (SyncDevice *device : { c.get(), a.get(), b.get() })
                EXPECT_TRUE(device->sync()) << device->lastError().toString().toStdString();
        }
        const QString expected = each.meanwhile == Meanwhile::Nothing ? clientID : otherID;
        for (SyncDevice *device : { a.get(), b.get(), c.get() }) {
            ManagedObject *entry = device->object(entryID);
            ASSERT_NE(entry, nullptr) << device->deviceID().toStdString();
            EXPECT_EQ(idOf(entry->relatedObject("client")), expected) << device->deviceID().toStdString();
        }
        EXPECT_EQ(a->exportContent(), b->exportContent());
        EXPECT_EQ(a->exportContent(), c->exportContent());
    }
}

// A store copied while it held a save its device had not pushed, and that device pushing it itself
// before the copy's file reached it: both push it. The copy's clock ran ahead meanwhile (it took in a
// fourth device's pushes first) and it saved an edit of its own before its first push. An edit C made
// after seeing the original device's push must still stand everywhere: both pushes of the save carry
// the stamp it was given when it was made. Also when two copies of the store join at once and both
// push the save.
TEST_F(SyncFailureTest, ASavePushedByACopiedStoreAndByItsDevice_NeverOutranksAnEditMadeAfterEither)
{
    for (const bool twoCopies : { false, true }) {
        SCOPED_TRACE(twoCopies ? "two copies join at once" : "one copy");
        std::unique_ptr<SyncDevice> a;
        std::unique_ptr<SyncDevice> c;
        startWithAPackageApart(a, c);
        auto d = device("DEVICE-D", otherPackage());
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(d->sync());
        runClockAhead(*d);
        const QString saved = saveUnpushedIntoThePackageApart(*a);

        std::vector<std::unique_ptr<SyncDevice>> copies;
        copies.push_back(copyOfAsStore("DEVICE-B"));
        if (twoCopies)
            copies.push_back(copyOfAsStore("DEVICE-E"));
        for (const auto &copy : copies) {
            ASSERT_EQ(companyAt(*copy, saved), "Saved by A");
            copy->insert("Client", { { "company", "Own edit of " + copy->deviceID() } });
            copy->save();
            ASSERT_TRUE(copy->sync()) << copy->lastError().toString().toStdString();
        }
        ASSERT_EQ(pushesOfInsert(otherPackage(), saved).size(), copies.size());

        // A has not seen the copies' files: it pushes the save too. C edits it after seeing that.
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(c->sync());
        c->set(saved, "company", "Edited by C");
        c->save();
        ASSERT_TRUE(c->sync());

        QList<SyncDevice *> all { a.get(), c.get(), d.get() };
        for (const auto &copy : copies)
            all.append(copy.get());
        settleBothPackages(all);
        for (SyncDevice *each : all) {
            EXPECT_EQ(companyAt(*each, saved), "Edited by C") << each->deviceID().toStdString();
            EXPECT_EQ(each->exportContent(), a->exportContent()) << each->deviceID().toStdString();
        }
    }
}

// A copy of A's store takes over a save A had not pushed (a new client) and says so in its device file
// before it pushes the save. A, reading that, leaves the save to the copy and pushes a later edit of
// the client; C takes that edit in before the copy's push, while the client is not there yet, so the
// edit has nothing to change. Once the copy's push brings the client, C must have it with A's later
// value, as A and the copy do.
TEST_F(SyncFailureTest, AnEditOfASaveACopyTookOver_ReachesADeviceThatGetsItBeforeTheSave)
{
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> c;
    startWithAPackageApart(a, c);
    const QString saved = saveUnpushedIntoThePackageApart(*a);
    auto b = copyOfAsStore("DEVICE-B");
    ASSERT_EQ(companyAt(*b, saved), "Saved by A");
    // Only B's device file (it names the saves it took over) reaches A's package before B pushes.
    copySyncFolders(otherPackage(), package(), "DEVICE-B");
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    a->set(saved, "company", "Later by A");
    a->save();
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    ASSERT_TRUE(c->sync()) << c->lastError().toString().toStdString();
    ASSERT_EQ(c->object(saved), nullptr);

    ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    settleBothPackages({ a.get(), b.get(), c.get() });
    for (SyncDevice *each : { a.get(), b.get(), c.get() }) {
        EXPECT_EQ(companyAt(*each, saved), "Later by A") << each->deviceID().toStdString();
        EXPECT_EQ(each->exportContent(), a->exportContent()) << each->deviceID().toStdString();
    }
}

// A copy of A's store pushes the save A had not pushed. A edited it again meanwhile, before seeing the
// copy's push; or a second copy of the same store, which took the save over too, did. That later edit
// was made after the save: it must stand on the device that made it and everywhere, not give way to
// the copy's push of the earlier value as an edit made at the same time elsewhere would.
TEST_F(SyncFailureTest, ALaterEditOfASaveACopyPushed_StandsOnTheDeviceThatMadeIt)
{
    for (const bool secondCopy : { false, true }) {
        SCOPED_TRACE(secondCopy ? "a second copy edits it" : "its device edits it");
        std::unique_ptr<SyncDevice> a;
        std::unique_ptr<SyncDevice> c;
        std::unique_ptr<SyncDevice> b;
        std::unique_ptr<SyncDevice> e;
        const QString saved = startWithTwoCopiesOfAnUnpushedSave(a, c, b, e);
        SyncDevice &editor = secondCopy ? *e : *a;
        ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
        editor.set(saved, "company", "Later by " + editor.deviceID());
        editor.save();
        for (const SyncDevice *copy : { b.get(), e.get() })
            copySyncFolders(otherPackage(), package(), copy->deviceID());
        ASSERT_TRUE(editor.sync()) << editor.lastError().toString().toStdString();
        EXPECT_EQ(companyAt(editor, saved), "Later by " + editor.deviceID());

        settleBothPackages({ a.get(), c.get(), b.get(), e.get() });
        for (SyncDevice *each : { a.get(), c.get(), b.get(), e.get() }) {
            EXPECT_EQ(companyAt(*each, saved), "Later by " + editor.deviceID()) << each->deviceID().toStdString();
            EXPECT_EQ(each->exportContent(), a->exportContent()) << each->deviceID().toStdString();
        }
    }
}

// Two copies of A's store took over a save A had not pushed (a client); one of them, E, edited the
// client in a save of its own. The other pushes the save; C deletes the client, or edits it, and E takes
// that in during a sync whose push fails. E's next sync pushes the save under the stamp it was made
// with, below C's change, though it names C's change among what it holds: C, taking that push in alone,
// must not get the client back or its old value, and E's own edit, given up to C's change before its
// part went out, is a decision the user can see.
TEST_F(SyncFailureTest, ACopysSavesOverruledWhileItsPushFailed_GoOutOverruled_AndTheDecisionIsKept)
{
    for (const bool deletedByC : { true, false }) {
        SCOPED_TRACE(deletedByC ? "C deletes the client" : "C edits the client");
        std::unique_ptr<SyncDevice> a;
        std::unique_ptr<SyncDevice> c;
        std::unique_ptr<SyncDevice> b;
        std::unique_ptr<SyncDevice> e;
        const QString saved = startWithTwoCopiesOfAnUnpushedSave(a, c, b, e);
        e->set(saved, "company", "Edited by E");
        e->save();
        ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
        copySyncFolders(otherPackage(), package(), "DEVICE-B");
        ASSERT_TRUE(c->sync()) << c->lastError().toString().toStdString();
        if (deletedByC)
            c->context().deleteObject(c->object(saved));
        else
            c->set(saved, "company", "Edited by C");
        c->save();
        ASSERT_TRUE(c->sync()) << c->lastError().toString().toStdString();

        DecisionRecorder recorder;
        copySyncFolders(package(), otherPackage(), "DEVICE-C");
        // Neither E's change files nor its device file can be written: folders stand in their places.
        const QString changes = otherPackage() + "/Changes/DEVICE-E";
        const QString deviceFile = otherPackage() + "/Devices/DEVICE-E.device";
        QDir(changes).removeRecursively();
        ASSERT_TRUE(QFile::rename(deviceFile, deviceFile + ".kept"));
        QFile blocker(changes);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ASSERT_TRUE(QDir().mkdir(deviceFile));
        EXPECT_FALSE(e->sync());
        EXPECT_EQ(companyAt(*e, saved), deletedByC ? "<gone>" : "Edited by C");
        EXPECT_TRUE(std::any_of(recorder.decisions.cbegin(), recorder.decisions.cend(), [&](const SPSyncDecision &decision) {
            const QVariant dropped = deletedByC ? decision.droppedValue.toMap().value("company") : decision.droppedValue;
            return decision.objectID == saved && dropped.toString() == "Edited by E";
        }));
        ASSERT_TRUE(QFile::remove(changes));
        ASSERT_TRUE(QDir(deviceFile).removeRecursively());
        ASSERT_TRUE(QFile::rename(deviceFile + ".kept", deviceFile));

        ASSERT_TRUE(e->sync()) << e->lastError().toString().toStdString();
        copySyncFolders(otherPackage(), package(), "DEVICE-E");
        ASSERT_TRUE(c->sync()) << c->lastError().toString().toStdString();
        EXPECT_EQ(companyAt(*c, saved), deletedByC ? "<gone>" : "Edited by C");
        settleBothPackages({ a.get(), b.get(), c.get(), e.get() });
        for (SyncDevice *each : { a.get(), b.get(), c.get(), e.get() }) {
            EXPECT_EQ(companyAt(*each, saved), deletedByC ? "<gone>" : "Edited by C") << each->deviceID().toStdString();
            EXPECT_EQ(each->exportContent(), a->exportContent()) << each->deviceID().toStdString();
        }
    }
}

// The whole package (stores and sync folders) on a disk that fills while two devices have edits to
// exchange: with a little room left or none, the sync fails at one write or another (a save record,
// the store's sync state, the apply, a change file, a device file). Each failure is a disk-full stall
// the window shows, not an alert at every try; an edit saved before, or saved once there is room, is
// never lost, and the devices end the same.
TEST_F(SyncFailureTest, APackageOnADiskThatFills_StallsAsDiskFull_AndLosesNothingOnceThereIsRoom)
{
    for (qint64 free = 0; free <= 44 * 1024; free += 4096) {
        SCOPED_TRACE(free);
        SmallDisk disk(4 * 1024 * 1024);
        if (!disk.isMounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        std::unique_ptr<SyncDevice> a;
        std::unique_ptr<SyncDevice> b;
        const QString acme = startInStep(a, b, disk.path() + "/Shop.ambreldb3");
        ASSERT_FALSE(HasFailure());
        b->set(acme, "company", "by B");
        b->save();
        QStringList fromA;
        for (int client = 0; client < 5; ++client)
            fromA.append(idOf(a->insert("Client", { { "company", QStringLiteral("from A %1").arg(client) } })));
        a->save();

        disk.fill(free);
        for (SyncDevice *each : { a.get(), b.get(), a.get() }) {
            if (!each->sync()) {
                EXPECT_EQ(each->lastError().code(), SPSyncError::DiskFull) << each->lastError().toString().toStdString();
                EXPECT_TRUE(SPSyncManager::isStall(each->lastError()));
            }
        }
        const QString late = idOf(a->insert("Client", { { "company", "Saved late" } }));
        Error saveError;
        const bool savedOnAFullDisk = a->context().save(&saveError);
        disk.empty();
        if (!savedOnAFullDisk)
            a->save();

        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(a->sync()) << a->lastError().toString().toStdString();
            EXPECT_TRUE(b->sync()) << b->lastError().toString().toStdString();
        }
        EXPECT_EQ(companyAt(*a, acme), "by B");
        EXPECT_EQ(companyAt(*b, late), "Saved late");
        for (const QString &id : std::as_const(fromA))
            EXPECT_NE(companyAt(*b, id), "<gone>");
        EXPECT_EQ(a->exportContent(), b->exportContent());
    }
}

// Three devices join at the same moment, each in a package of its own made from A's, and take the same
// short id. DEVICE-2 and DEVICE-20 take one new id as well when they move (the letter each spreads to
// is the same), so they clash a second time; all settle by themselves, and every copy ends the same.
TEST_F(SyncFailureTest, ThreeDevicesJoiningAtOnce_TwoMovingToOneNewID_SettleAgainAndConverge)
{
    auto a = device("DEVICE-A");
    const QString acme = idOf(a->insert("Client", { { "company", "Acme" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    const QStringList names { "DEVICE-2", "DEVICE-20", "DEVICE-Z" };
    QTemporaryDir folders[3];
    QStringList packages;
    std::vector<std::unique_ptr<SyncDevice>> joined;
    QStringList clients;
    for (int index = 0; index < 3; ++index) {
        packages.append(folders[index].filePath("Shop.ambreldb3"));
        copyFolder(package(), packages[index]);
        QDir(packages[index] + "/Database/DEVICE-A").removeRecursively();
        joined.push_back(std::make_unique<SyncDevice>(packages[index], names[index]));
        ASSERT_TRUE(joined.back()->open());
        ASSERT_EQ(joined.back()->engine().syncDataSource()->registeredDevice()->shortID(), "B");
        clients.append(idOf(joined.back()->insert("Client", { { "company", names[index] } })));
        joined.back()->save();
        ASSERT_TRUE(joined.back()->sync());
    }
    // A service keeping each package in step with the shared one.
    const auto carry = [&] {
        for (int index = 0; index < 3; ++index)
            copySyncFolders(packages[index], package(), names[index]);
        for (int index = 0; index < 3; ++index) {
            for (const QString &other : QStringList { "DEVICE-A" } + names) {
                if (other != names[index])
                    copySyncFolders(package(), packages[index], other);
            }
        }
    };
    QSet<QString> moves;
    for (int round = 0; round < 5; ++round) {
        carry();
        for (auto &each : joined) {
            each->sync();
            moves.insert(each->deviceID() + each->engine().syncDataSource()->registeredDevice()->shortID());
        }
        a->sync();
    }
    carry();
    QSet<QString> shortIDs { "A" };
    for (auto &each : joined) {
        EXPECT_TRUE(each->sync()) << each->lastError().toString().toStdString();
        shortIDs.insert(each->engine().syncDataSource()->registeredDevice()->shortID());
    }
    EXPECT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    EXPECT_EQ(shortIDs.size(), 4);
    EXPECT_FALSE(shortIDs.contains("B"));
    EXPECT_GT(moves.size(), 3); // at least one device moved twice
    for (auto &each : joined) {
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(companyAt(*each, clients[index]), names[index]);
        EXPECT_EQ(companyAt(*each, acme), "Acme");
        EXPECT_EQ(each->exportContent(), a->exportContent());
    }
}
