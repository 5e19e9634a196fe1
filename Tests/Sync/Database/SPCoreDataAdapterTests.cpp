#include "Sync/Database/SPCoreDataAdapter.h"

#include "Sync/SyncTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>

namespace {

const QString kDevice = QStringLiteral("DEVICE-A");

// One open of a store file: its coordinator, the document's context and the adapter on it.
struct OpenStore
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    std::unique_ptr<SPCoreDataAdapter> adapter;

    OpenStore(const QString &path, const QString &device, const QVariantMap &metadataBeforeAdapter = {})
        : coordinator(std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel()))
    {
        Error error;
        EXPECT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
        if (!metadataBeforeAdapter.isEmpty()) {
            EXPECT_TRUE(coordinator->setMetadata(metadataBeforeAdapter));
        }
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        adapter = std::make_unique<SPCoreDataAdapter>(*context, device);
    }

    ManagedObject *insertClient(const QString &company)
    {
        ManagedObject *client = context->insertNewObject("Client");
        client->setValueForKey(company, "company");
        return client;
    }

    // A client taken in from another device (nothing of it waits to be pushed), held past the objects the
    // apply lets go of at its end, as a window showing it holds it.
    ManagedObjectHold takeInClient(const QString &uniqueID, const QString &company)
    {
        SPChangeSet earlier;
        earlier.insertValues({ { "company", company } }, uniqueID);
        Error error;
        EXPECT_TRUE(adapter->applyChangeSet(earlier, nullptr, &error)) << error.toString().toStdString();
        return ManagedObjectHold(ContextSync::objectForUniqueID(*context, uniqueID));
    }

    std::vector<SaveRecord> records() const
    {
        std::vector<SaveRecord> found;
        EXPECT_TRUE(coordinator->saveRecords(&found));
        return found;
    }
};

class SPCoreDataAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name = QStringLiteral("Ambrel.db")) const { return m_dir.filePath(name); }

    // What a new open of the file (another coordinator, as after a crash) reads back.
    SPChangeSet readBack(const QString &device = kDevice, const QString &file = QString()) const
    {
        OpenStore other(file.isEmpty() ? path() : file, device);
        return other.adapter->unsyncedChangeSet();
    }

    QTemporaryDir m_dir;
};

} // namespace

// After every save, whichever context made it and whether the store took it, a crash loses nothing: a new
// open reads back exactly the changes not yet pushed.
TEST_F(SPCoreDataAdapterTest, AfterAnySave_ACrashLosesNothingNotYetPushed)
{
    OpenStore store(path(), kDevice);
    ManagedObject *kept = store.insertClient("Kept");
    ASSERT_TRUE(store.context->save());
    EXPECT_EQ(readBack(), store.adapter->unsyncedChangeSet());

    kept->setValueForKey("Renamed", "company");
    ManagedObject *gone = store.insertClient("Gone");
    ASSERT_TRUE(store.context->save());
    store.context->deleteObject(gone);
    ASSERT_TRUE(store.context->save());
    const SPChangeSet afterEdits = readBack();
    EXPECT_EQ(afterEdits, store.adapter->unsyncedChangeSet());
    EXPECT_EQ(afterEdits.insertedObjects().keys(), QStringList { idOf(kept) });
    EXPECT_EQ(afterEdits.insertedObjects().value(idOf(kept)).value("company"), "Renamed");
    EXPECT_EQ(afterEdits.deletedObjects(), QSet<QString> { idOf(gone) });

    // A save the store refuses leaves neither its objects nor its records.
    ASSERT_TRUE(refuseInserts(path(), "Client"));
    store.insertClient("Refused");
    EXPECT_FALSE(store.context->save());
    const SPChangeSet beforeRefusal = store.adapter->unsyncedChangeSet();
    EXPECT_EQ(beforeRefusal.insertedObjects().size(), 1);
    EXPECT_EQ(readBack(), beforeRefusal);
    ASSERT_TRUE(refuseInserts(path(), QString()));
    store.context->rollback();

    // Background work stores its changes with its own save.
    QString imported;
    {
        INCoreDataBackgroundPerformer performer;
        performer.setManagedObjectContext(store.context.get());
        DispatchSemaphore done(0);
        performer.setCompletionHandler([&done] { done.signal(); });
        performer.performBlock([&imported](ManagedObjectContext &background) {
            ManagedObject *client = background.insertNewObject("Client");
            client->setValueForKey("Imported", "company");
            imported = idOf(client);
        });
        done.wait();
    }
    ASSERT_FALSE(imported.isEmpty());
    const SPChangeSet afterBackground = readBack();
    EXPECT_TRUE(afterBackground.insertedObjects().contains(imported));
    EXPECT_EQ(afterBackground, store.adapter->unsyncedChangeSet());
}

// What the window changes while an apply lets the event loop turn (between its objects, in its save's turns,
// while its save writes, after the write) is this device's change, the applied values are not: recorded
// with the apply's save when made before its write, so that a crash right after keeps it; made later, the
// save does not count it as saved, and the next save records it.
TEST_F(SPCoreDataAdapterTest, AChangeMadeInTheTurnsOfAnApply_IsRecordedAsThisDevicesOwn)
{
    enum class When { BetweenObjects, InTheSavesTurns, DuringTheWrite, AfterTheWrite };
    const QString mineID = QStringLiteral("mine-1@Client");
    const QString theirs = QStringLiteral("theirs-1@Client");
    for (const When when : { When::BetweenObjects, When::InTheSavesTurns, When::DuringTheWrite, When::AfterTheWrite }) {
        const int at = int(when);
        const QString file = path(QStringLiteral("Apply%1.db").arg(at));
        OpenStore store(file, kDevice);
        const ManagedObjectHold held = store.takeInClient(mineID, "Mine");
        ManagedObject *mine = held.get();
        ASSERT_NE(mine, nullptr);
        Error error;
        bool saving = false;
        bool written = false;
        bool edited = false;
        QObject::connect(store.context.get(), &ManagedObjectContext::willSave, store.context.get(), [&] { saving = true; });
        const auto edit = [&] {
            if (!std::exchange(edited, true))
                mine->setValueForKey("Edited in a turn", "company");
        };
        SPChangeSet incoming;
        incoming.insertValues({ { "company", "Theirs" } }, theirs);
        incoming.updateValues({ { "website", "theirs.example" } }, mineID);
        {
            const SaveWriteScope scope(
                *store.context,
                [&](const std::function<void()> &write) {
                    if (when == When::DuringTheWrite && !written) {
                        std::thread writer(write);
                        edit();
                        writer.join();
                    } else {
                        write();
                    }
                    written = true;
                },
                [&] {
                    if ((when == When::BetweenObjects && !saving) || (when == When::InTheSavesTurns && saving && !written)
                        || (when == When::AfterTheWrite && written))
                        edit();
                });
            ASSERT_TRUE(store.adapter->applyChangeSet(incoming, nullptr, &error)) << at << error.toString().toStdString();
        }
        ASSERT_TRUE(edited) << at;
        EXPECT_EQ(mine->valueForKey("website").toString(), "theirs.example") << at;
        const bool beforeTheWrite = when == When::BetweenObjects || when == When::InTheSavesTurns;
        EXPECT_EQ(store.context->hasChanges(), !beforeTheWrite) << at;
        const QVariantMap edition { { "company", "Edited in a turn" } };
        // As a crash right after the apply leaves it.
        EXPECT_EQ(readBack(kDevice, file).updatedObjects().value(mineID), beforeTheWrite ? edition : QVariantMap()) << at;
        ASSERT_TRUE(store.context->save());
        const SPChangeSet unsynced = readBack(kDevice, file);
        EXPECT_EQ(unsynced, store.adapter->unsyncedChangeSet()) << at;
        EXPECT_EQ(unsynced.updatedObjects().value(mineID), edition) << at;
        EXPECT_TRUE(unsynced.insertedObjects().isEmpty()) << at;
        EXPECT_FALSE(unsynced.updatedObjects().contains(theirs)) << at;
    }
}

// An apply that fails (the store refusing its write, a full disk) takes back only what it applied: what
// the window changed in its turns stays, with its undo step, and the next save stores it and records it
// as this device's change, as a crash right after that save finds it.
TEST_F(SPCoreDataAdapterTest, AChangeMadeInTheTurnsOfAFailedApply_IsKeptSavedAndRecorded)
{
    enum class Failure { RefusedWrite, FullDisk };
    const QString mineID = QStringLiteral("mine-1@Client");
    for (const Failure failure : { Failure::RefusedWrite, Failure::FullDisk }) {
        const int at = int(failure);
        std::unique_ptr<SmallDisk> disk;
        QString file = path(QStringLiteral("Failed%1.db").arg(at));
        if (failure == Failure::FullDisk) {
            disk = std::make_unique<SmallDisk>(4 * 1024 * 1024);
            // Where none can be mounted, the refused write above took the same path.
            if (!disk->isMounted())
                continue;
            file = disk->path() + QStringLiteral("/Ambrel.db");
        }
        OpenStore store(file, kDevice);
        const ManagedObjectHold held = store.takeInClient(mineID, "Mine");
        ManagedObject *mine = held.get();
        ASSERT_NE(mine, nullptr);
        Error error;
        ManagedObject *madeInTurn = nullptr;
        const auto edit = [&] {
            mine->setValueForKey("Edited in a turn", "company");
            madeInTurn = store.insertClient("Made in a turn");
        };
        // More than the full disk's last pages take.
        SPChangeSet incoming;
        QStringList theirs;
        for (int client = 0; client < 200; ++client) {
            theirs.append(QStringLiteral("theirs-%1@Client").arg(client));
            incoming.insertValues({ { "company", QString(2000, QLatin1Char('a' + client % 26)) } }, theirs.last());
        }
        incoming.updateValues({ { "website", "theirs.example" } }, mineID);
        if (failure == Failure::RefusedWrite)
            ASSERT_TRUE(refuseInserts(file, "Client"));
        else
            disk->fill();
        {
            const SaveWriteScope scope(
                *store.context, [](const std::function<void()> &write) { write(); },
                [&] {
                    if (!madeInTurn)
                        QMetaObject::invokeMethod(store.context.get(), edit, Qt::QueuedConnection);
                    QCoreApplication::processEvents();
                });
            EXPECT_FALSE(store.adapter->applyChangeSet(incoming, nullptr, &error)) << at;
        }
        ASSERT_NE(madeInTurn, nullptr) << at;
        EXPECT_EQ(mine->valueForKey("company").toString(), "Edited in a turn") << at;
        EXPECT_FALSE(mine->valueForKey("website").isValid()) << at;
        EXPECT_EQ(ContextSync::objectForUniqueID(*store.context, theirs.first()), nullptr) << at;
        EXPECT_TRUE(madeInTurn->isInserted()) << at;
        QCoreApplication::processEvents();
        EXPECT_TRUE(store.context->undoManager()->canUndo()) << at;

        if (failure == Failure::RefusedWrite)
            ASSERT_TRUE(refuseInserts(file, QString()));
        else
            disk->empty();
        ASSERT_TRUE(store.context->save(&error)) << at << error.toString().toStdString();
        // As a crash right after the save leaves it.
        const SPChangeSet unsynced = readBack(kDevice, file);
        EXPECT_EQ(unsynced, store.adapter->unsyncedChangeSet()) << at;
        EXPECT_EQ(unsynced.updatedObjects().value(mineID), QVariantMap({ { "company", "Edited in a turn" } })) << at;
        EXPECT_EQ(unsynced.insertedObjects().keys(), QStringList { idOf(madeInTurn) }) << at;
        EXPECT_EQ(unsynced.insertedObjects().value(idOf(madeInTurn)).value("company"), "Made in a turn") << at;
    }
}

// A save stores its own changes and nothing of earlier saves': the records before it stay byte for byte,
// and nothing is kept in the metadata.
TEST_F(SPCoreDataAdapterTest, ASave_StoresOnlyItsOwnChanges_AndLeavesEarlierRecordsAlone)
{
    OpenStore store(path(), kDevice);
    QList<ManagedObject *> clients;
    for (int i = 0; i < 50; ++i)
        clients.append(store.insertClient(QStringLiteral("Client %1").arg(i)));
    ASSERT_TRUE(store.context->save());
    const std::vector<SaveRecord> first = store.records();
    ASSERT_EQ(first.size(), 1u);

    for (int round = 0; round < 3; ++round) {
        clients.at(round)->setValueForKey(QStringLiteral("Renamed %1").arg(round), "company");
        ASSERT_TRUE(store.context->save());
        const std::vector<SaveRecord> records = store.records();
        ASSERT_EQ(records.size(), std::size_t(round + 2));
        EXPECT_EQ(records.front().data, first.front().data);
        const std::optional<SPChangeSet> last = SPChangeSet::fromArchivedData(records.back().data);
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->insertedObjects().isEmpty());
        EXPECT_EQ(last->updatedObjects().keys(), QStringList { idOf(clients.at(round)) });
        EXPECT_EQ(records.back().owner, kDevice);
    }
    EXPECT_FALSE(store.coordinator->metadata().contains(SPCoreDataAdapter::kUnsyncedChangesKey));
}

// A store written before keeps all the changes not yet pushed in its metadata: they become the device's
// first save record when the store is opened, and are no longer kept there; another device's are dropped.
TEST_F(SPCoreDataAdapterTest, OldMetadata_BecomesTheFirstSaveRecord_WithoutLosingAChange)
{
    SPChangeSet old;
    old.insertValues({ { "uniqueID", "old1@Client" }, { "company", "Old" } }, "old1@Client");
    old.updateValues({ { "company", "Edited before" } }, "old2@Client");
    old.deleteObjectWithID("old3@Client");
    const auto metadataOf = [&old](const QString &device) {
        return QVariantMap { { SPCoreDataAdapter::kUnsyncedChangesKey, old.archivedData() },
                             { SPCoreDataAdapter::kUnsyncedDeviceKey, device } };
    };
    {
        OpenStore created(path(), kDevice);
    }
    {
        OpenStore store(path(), kDevice, metadataOf(kDevice));
        EXPECT_FALSE(store.coordinator->metadata().contains(SPCoreDataAdapter::kUnsyncedChangesKey));
        EXPECT_FALSE(store.coordinator->metadata().contains(SPCoreDataAdapter::kUnsyncedDeviceKey));
        ASSERT_EQ(store.records().size(), 1u);
        EXPECT_EQ(store.records().front().owner, kDevice);
        EXPECT_EQ(store.adapter->unsyncedChangeSet(), old);
        EXPECT_EQ(readBack(), old);

        ManagedObject *client = store.insertClient("New");
        ASSERT_TRUE(store.context->save());
        SPChangeSet expected = old;
        expected.insertValues(store.adapter->unsyncedChangeSet().insertedObjects().value(idOf(client)), idOf(client));
        EXPECT_EQ(expected.insertedObjects().value(idOf(client)).value("company"), "New");
        EXPECT_EQ(store.adapter->unsyncedChangeSet(), expected);
        EXPECT_EQ(readBack(), expected);

        // A sync that succeeds takes all of it and leaves nothing to push again.
        SPChangeSet taken;
        Error error;
        ASSERT_TRUE(store.adapter->willBeginSync(&taken, &error));
        EXPECT_EQ(taken, expected);
        store.adapter->didFinishSync(Error(), nullptr);
        EXPECT_FALSE(readBack().hasChanges());
        EXPECT_TRUE(store.records().empty());
    }
    {
        OpenStore copied(path(), kDevice, metadataOf(QStringLiteral("DEVICE-Z")));
        EXPECT_FALSE(copied.adapter->unsyncedChangeSet().hasChanges());
        EXPECT_TRUE(copied.records().empty());
        EXPECT_FALSE(copied.coordinator->metadata().contains(SPCoreDataAdapter::kUnsyncedChangesKey));
    }
}

// A copy of the store on another device (a new device starts from one) does not push the changes the
// copied device had not pushed yet: they are that device's.
TEST_F(SPCoreDataAdapterTest, ACopyOnAnotherDevice_DoesNotPushTheCopiedDevicesChanges)
{
    SPChangeSet old;
    old.insertValues({ { "uniqueID", "old1@Client" }, { "company", "Old" } }, "old1@Client");
    {
        OpenStore store(path(), kDevice);
        ASSERT_TRUE(store.coordinator->setMetadata({ { SPCoreDataAdapter::kUnsyncedChangesKey, old.archivedData() },
                                                     { SPCoreDataAdapter::kUnsyncedDeviceKey, kDevice } }));
        store.insertClient("Saved on A");
        ASSERT_TRUE(store.context->save());
        ASSERT_TRUE(store.coordinator->copyStore(path("Copy.db")));
    }
    OpenStore copy(path("Copy.db"), "DEVICE-B");
    EXPECT_FALSE(copy.adapter->unsyncedChangeSet().hasChanges());
    ManagedObject *own = copy.insertClient("Saved on B");
    ASSERT_TRUE(copy.context->save());
    EXPECT_EQ(copy.adapter->unsyncedChangeSet().insertedObjects().keys(), QStringList { idOf(own) });
    EXPECT_EQ(readBack("DEVICE-B", path("Copy.db")), copy.adapter->unsyncedChangeSet());

    // Its first finished sync removes the copied records along with its own.
    SPChangeSet taken;
    Error error;
    ASSERT_TRUE(copy.adapter->willBeginSync(&taken, &error));
    copy.adapter->didFinishSync(Error(), nullptr);
    EXPECT_TRUE(copy.records().empty());
}

// A finished sync removes from the store what it pushed, in one transaction with its state; what was
// saved while it ran stays for the next push. A failed sync removes nothing.
TEST_F(SPCoreDataAdapterTest, FinishedSync_ClearsWhatItTookInTheStore_AndKeepsWhatWasSavedMeanwhile)
{
    OpenStore store(path(), kDevice);
    store.insertClient("Before");
    ASSERT_TRUE(store.context->save());
    SPChangeSet taken;
    Error error;
    ASSERT_TRUE(store.adapter->willBeginSync(&taken, &error));
    store.adapter->didFinishSync(Error("Sync", 0, "failed"), nullptr);
    EXPECT_EQ(readBack(), taken);

    ASSERT_TRUE(store.adapter->willBeginSync(&taken, &error));
    ManagedObject *during = store.insertClient("During");
    ASSERT_TRUE(store.context->save());
    store.adapter->setKnownKeys({ SPIterationKey(QStringLiteral("A"), 3) }, 7);
    store.adapter->didFinishSync(Error(), nullptr);

    const SPChangeSet left = readBack();
    EXPECT_EQ(left.insertedObjects().keys(), QStringList { idOf(during) });
    EXPECT_EQ(left, store.adapter->unsyncedChangeSet());
    EXPECT_EQ(store.records().size(), 1u);
    qint64 clock = 0;
    EXPECT_EQ(SPCoreDataAdapter::knownKeysInStoreMetadata(store.coordinator->metadata(), &clock),
              QList<SPIterationKey> { SPIterationKey(QStringLiteral("A"), 3) });
    EXPECT_EQ(clock, 7);
}

// A save whose changes cannot be archived (a text with a NUL character) is still a save: the records of
// earlier saves stay in the store, and its changes are kept for the push.
TEST_F(SPCoreDataAdapterTest, ASaveThatCannotBeArchived_LosesNoEarlierRecord)
{
    OpenStore store(path(), kDevice);
    ManagedObject *fine = store.insertClient("Fine");
    ASSERT_TRUE(store.context->save());
    ManagedObject *odd = store.insertClient(QString::fromUtf16(u"odd\0name", 8));
    ASSERT_TRUE(store.context->save());

    const SPChangeSet stored = readBack();
    EXPECT_EQ(stored.insertedObjects().keys(), QStringList { idOf(fine) });
    EXPECT_EQ(store.records().size(), 1u);
    const SPChangeSet unsynced = store.adapter->unsyncedChangeSet();
    EXPECT_TRUE(unsynced.insertedObjects().contains(idOf(fine)));
    EXPECT_TRUE(unsynced.insertedObjects().contains(idOf(odd)));
}

// A store whose earlier build's unpushed changes could not be moved into a record (the metadata could not
// be written) still syncs in parts: those changes are a part of their own, pushed first and gone from the
// metadata once pushed; the records saved since follow as the next part.
TEST_F(SPCoreDataAdapterTest, OldMetadataLeftInTheStore_IsPushedAsAPartOfItsOwn_ThenTheRecords)
{
    SPChangeSet old;
    old.insertValues({ { "uniqueID", "old1@Client" }, { "company", "Old" } }, "old1@Client");
    old.deleteObjectWithID("old2@Client");
    {
        OpenStore created(path(), kDevice);
    }
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    ASSERT_TRUE(coordinator->addPersistentStore(path()));
    ASSERT_TRUE(coordinator->setMetadata({ { SPCoreDataAdapter::kUnsyncedChangesKey, old.archivedData() },
                                           { SPCoreDataAdapter::kUnsyncedDeviceKey, kDevice } }));
    ASSERT_TRUE(refuseInserts(path(), "ambrel_metadata"));
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    SPCoreDataAdapter adapter(context, kDevice);
    ASSERT_TRUE(refuseInserts(path(), QString()));
    EXPECT_TRUE(coordinator->metadata().contains(SPCoreDataAdapter::kUnsyncedChangesKey));

    ManagedObject *client = context.insertNewObject("Client");
    client->setValueForKey("New", "company");
    ASSERT_TRUE(context.save());
    adapter.setPartBytes(1);

    SPChangeSet part;
    Error error;
    ASSERT_TRUE(adapter.willBeginSync(&part, &error));
    EXPECT_EQ(part, old);
    ASSERT_TRUE(adapter.didPushPart(&part, &error)) << error.toString().toStdString();
    EXPECT_FALSE(coordinator->metadata().contains(SPCoreDataAdapter::kUnsyncedChangesKey));
    EXPECT_EQ(part.insertedObjects().keys(), QStringList { idOf(client) });
    EXPECT_TRUE(part.deletedObjects().isEmpty());
    adapter.didFinishSync(Error(), nullptr);
    std::vector<SaveRecord> records;
    ASSERT_TRUE(coordinator->saveRecords(&records));
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(adapter.unsyncedChangeSet().hasChanges());
}

// A part joins records while their bytes stay within the part's bytes; the record that would pass them
// starts the next part, so only a single record makes a part larger than that.
TEST_F(SPCoreDataAdapterTest, APart_JoinsRecordsWithinItsBytes_TheNextRecordStartsTheNextPart)
{
    struct Case
    {
        const char *name;
        int recordsToAPart; // of five records of about one size; 0: the bytes of all of them
    };
    const QList<Case> cases = {
        { "all of them", 0 }, { "two to a part", 2 }, { "one to a part", 1 }, { "bytes below one record", -1 }
    };
    for (const Case &test : cases) {
        OpenStore store(path(QString::fromLatin1(test.name) + QStringLiteral(".db")), kDevice);
        QStringList ids;
        for (int n = 0; n < 5; ++n) {
            ids.append(idOf(store.insertClient(QStringLiteral("Client %1").arg(n))));
            ASSERT_TRUE(store.context->save());
        }
        qint64 smallest = std::numeric_limits<qint64>::max();
        qint64 largest = 0;
        for (const SaveRecord &record : store.records()) {
            smallest = std::min<qint64>(smallest, record.data.size());
            largest = std::max<qint64>(largest, record.data.size());
        }
        ASSERT_LT(largest * 2, smallest * 3) << "records of about one size";
        // Room for so many of the largest, and not for one more of the smallest.
        const qint64 bytes = test.recordsToAPart > 0 ? largest * test.recordsToAPart : test.recordsToAPart < 0 ? smallest - 1 : 0;
        store.adapter->setPartBytes(bytes);
        const int perPart = test.recordsToAPart > 0 ? test.recordsToAPart : test.recordsToAPart < 0 ? 1 : 5;

        QList<QStringList> parts;
        SPChangeSet part;
        Error error;
        ASSERT_TRUE(store.adapter->willBeginSync(&part, &error));
        while (part.hasChanges() && parts.size() < 10) {
            parts.append(part.insertedObjects().keys());
            ASSERT_TRUE(store.adapter->didPushPart(&part, &error)) << error.toString().toStdString();
        }
        store.adapter->didFinishSync(Error(), nullptr);
        QList<QStringList> expected;
        for (qsizetype first = 0; first < ids.size(); first += perPart) {
            QStringList group = ids.mid(first, perPart);
            group.sort();
            expected.append(group);
        }
        EXPECT_EQ(parts, expected) << test.name;
        EXPECT_TRUE(store.records().empty()) << test.name;
    }
}
