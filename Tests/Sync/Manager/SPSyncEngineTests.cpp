#include "Sync/SyncTestSupport.h"
#include "Logging/RecordingLogger.h"
#include "OutsideConnection.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/Undo/UndoManager.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"
#include "Sync/Database/SPCoreDataAdapter.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Two or more devices over one package folder, as a file-synchronising service that delivers at once
// would leave them.
class SyncEngineTest : public SyncPackageTest
{
protected:
    // Syncs every device until a round changes nothing anywhere.
    static void settle(std::initializer_list<SyncDevice *> devices)
    {
        for (int round = 0; round < 4; ++round) {
            for (SyncDevice *each : devices)
                EXPECT_TRUE(each->sync()) << each->lastError().toString().toStdString();
        }
    }
};

} // namespace

TEST_F(SyncEngineTest, NoOtherDeviceAndNoChanges_StoresNothingAndSucceeds)
{
    auto a = device("DEVICE-A");
    ASSERT_TRUE(a->sync());
    EXPECT_FALSE(QDir(package() + "/Changes").exists() && !QDir(package() + "/Changes").isEmpty());
    EXPECT_TRUE(QFile::exists(package() + "/Devices/DEVICE-A.device"));
}

TEST_F(SyncEngineTest, InsertedDocumentWithLines_ReachesTheOtherDeviceLinked)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" } });
    ManagedObject *entry = a->insert("Entry", { { "subject", "Roof" }, { "client", client->toVariant() } });
    ManagedObject *line = a->insert("LineItem", { { "title", "Tiles" }, { "price", QVariant::fromValue(Decimal::fromString(QStringLiteral("12.50"))) },
                                                  { "entry", entry->toVariant() } });
    a->save();
    ASSERT_TRUE(a->sync());
    EXPECT_FALSE(a->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
    ASSERT_TRUE(b->sync());

    ManagedObject *received = b->object(idOf(line));
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->valueForKey("price").value<Decimal>(), Decimal::fromString(QStringLiteral("12.50")));
    ManagedObject *receivedEntry = received->relatedObject("entry");
    ASSERT_NE(receivedEntry, nullptr);
    EXPECT_EQ(idOf(receivedEntry), idOf(entry));
    EXPECT_EQ(idOf(receivedEntry->relatedObject("client")), idOf(client));
    EXPECT_EQ(a->exportContent(), b->exportContent());
    // Applied changes are not recorded as B's own, nor offered for undo.
    EXPECT_FALSE(b->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
    EXPECT_FALSE(b->context().undoManager()->canUndo());
}

// An insert carries every attribute: the receiver's defaults and its awake values do not creep in.
TEST_F(SyncEngineTest, Insert_IsTakenAsMadeNotWithTheReceiversDefaults)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *entry = a->insert("Entry", { { "subject", "No date" } });
    entry->setValueForKey(QVariant(), "creationDate");
    entry->setValueForKey(QVariant(), "discountRate"); // its default is 0
    a->save();
    settle({ a.get(), b.get() });
    ManagedObject *received = b->object(idOf(entry));
    ASSERT_NE(received, nullptr);
    EXPECT_FALSE(received->valueForKey("discountRate").isValid());
    EXPECT_FALSE(received->valueForKey("creationDate").isValid());
}

TEST_F(SyncEngineTest, UnknownKeysEntitiesAndBadValues_AreIgnoredAndTheRestApplies)
{
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" } });
    a->save();
    SPChangeSet hostile;
    hostile.updateValues({ { "company", "Beta" }, { "noSuchKey", 1 }, { "entries", "x@Entry" }, { "dueDays", "many" },
                           { "clientGroup", "../../etc@Client" } },
                         idOf(client));
    hostile.insertValues({ { "name", "ghost" } }, "g1@NoSuchEntity");
    hostile.updateValues({ { "company", "nobody" } }, "missing@Client");
    SPApplyResult result;
    Error error;
    ASSERT_TRUE(a->engine().databaseDataSource()->applyChangeSet(hostile, &result, &error)) << error.toString().toStdString();
    EXPECT_EQ(client->valueForKey("company").toString(), "Beta");
    EXPECT_FALSE(client->valueForKey("dueDays").isValid());
    EXPECT_EQ(client->relatedObject("clientGroup"), nullptr);
}

// An insert of an id the store has is taken as an update of that object (never a second one); a
// deletion of an id the store does not have changes nothing.
TEST_F(SyncEngineTest, AnInsertOfAnExistingIDUpdatesIt_ADeletionOfAnUnknownIDChangesNothing)
{
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" }, { "website", "acme.example" } });
    a->save();
    const QString before = a->exportContent();
    SPChangeSet deletions;
    deletions.deleteObjectWithID(QStringLiteral("nobody@Client"));
    deletions.deleteObjectWithID(QStringLiteral("nothing@NoSuchEntity"));
    Error error;
    ASSERT_TRUE(a->engine().databaseDataSource()->applyChangeSet(deletions, nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(a->exportContent(), before);

    SPChangeSet insert;
    insert.insertValues({ { "company", "Acme Ltd" } }, idOf(client));
    ASSERT_TRUE(a->engine().databaseDataSource()->applyChangeSet(insert, nullptr, &error)) << error.toString().toStdString();
    const QList<ManagedObject *> clients = a->context().executeFetchRequest(FetchRequest("Client"));
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.first(), client);
    EXPECT_EQ(client->valueForKey("company").toString(), "Acme Ltd");
    EXPECT_EQ(client->valueForKey("website").toString(), "acme.example");
}

TEST_F(SyncEngineTest, InsertNewObjectWithUniqueID_GivesTheExistingObjectUnlessOverridden)
{
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" } });
    a->save();
    const QString existing = idOf(client);
    struct Case
    {
        QString uniqueID;
        bool override;
        bool made; // a new object carrying the id
    };
    const Case cases[] = {
        { existing, false, false },
        { QStringLiteral("fresh@Client"), false, true },
        { existing, true, true },
        { QStringLiteral("x@NoSuchEntity"), false, false },
        { QStringLiteral("x@Base"), true, false }, // abstract: nothing can be made of it
        { QStringLiteral("no entity named"), true, false },
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.uniqueID.toStdString() + (each.override ? " override" : ""));
        Error error;
        ManagedObject *object = ContextSync::insertNewObjectWithUniqueID(a->context(), each.uniqueID, each.override, &error);
        EXPECT_TRUE(error.isNull());
        if (each.made) {
            ASSERT_NE(object, nullptr);
            EXPECT_NE(object, client);
            EXPECT_TRUE(object->isInserted());
            EXPECT_EQ(idOf(object), each.uniqueID);
        } else if (each.uniqueID == existing) {
            EXPECT_EQ(object, client);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
}

// The whole store as inserts: applied to an empty store it makes the same content, values left unset
// included (an insert that left them out would give the receiver its own defaults).
TEST_F(SyncEngineTest, InitialChangeSetOfAStore_MakesAnEmptyStoreTheSame)
{
    auto a = device("DEVICE-A");
    ManagedObject *group = a->insert("ClientGroup", { { "name", "Trade" } });
    ManagedObject *client = a->insert("Client", { { "company", "Acme" }, { "clientGroup", group->toVariant() } });
    ManagedObject *entry = a->insert("Entry", { { "subject", "Roof" }, { "client", client->toVariant() } });
    entry->setValueForKey(QVariant(), "discountRate"); // its default is 0
    a->insert("LineItem", { { "title", "Tiles" }, { "price", QVariant::fromValue(Decimal::fromString(QStringLiteral("12.50"))) },
                            { "entry", entry->toVariant() } });
    a->save();
    SPChangeSet initial;
    Error error;
    ASSERT_TRUE(a->engine().databaseDataSource()->setupInitialChangeSet(&initial, &error)) << error.toString().toStdString();
    EXPECT_TRUE(initial.updatedObjects().isEmpty());
    EXPECT_TRUE(initial.deletedObjects().isEmpty());
    EXPECT_TRUE(initial.insertedObjects().contains(idOf(entry)));

    QTemporaryDir apart;
    auto b = device("DEVICE-B", apart.filePath("Shop.ambreldb3"));
    ASSERT_TRUE(b->engine().databaseDataSource()->applyChangeSet(initial, nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(b->exportContent(), a->exportContent());
    EXPECT_FALSE(b->object(idOf(entry))->valueForKey("discountRate").isValid());
}

// An entity whose objects cannot be read is logged and left out, and the set says it is not whole.
TEST_F(SyncEngineTest, InitialChangeSetOfAStoreWithAnUnreadableEntity_IsNotWhole)
{
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" } });
    a->insert("ClientGroup", { { "name", "Trade" } });
    a->save();
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(a->storePath(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"ClientGroup\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto logger = std::make_shared<RecordingLogger>();
    LGLog::addLogger(logger);
    SPChangeSet initial;
    Error error;
    EXPECT_FALSE(a->engine().databaseDataSource()->setupInitialChangeSet(&initial, &error));
    LGLog::flushLog();
    LGLog::removeLogger(logger);
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(initial.insertedObjects().contains(idOf(client)));
    const std::vector<QString> texts = logger->texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString &text) { return text.contains("Could not fetch: (ClientGroup) "); }));
}

// A look-up the store cannot answer is no object that does not exist: the apply fails and changes
// nothing, instead of inserting a second object, dropping a reference or skipping a deletion.
TEST_F(SyncEngineTest, StoreThatCannotBeReadDuringAnApply_FailsTheApplyAndChangesNothing)
{
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" } });
    ManagedObject *item = a->insert("Item", { { "title", "Chair" } });
    a->save();
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(a->storePath(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"ClientGroup\"", nullptr, nullptr, nullptr), SQLITE_OK);
    // What the store holds of the client and the item.
    const auto stored = [db] {
        QStringList values;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT company, clientGroup FROM Client UNION ALL SELECT title, NULL FROM Item", -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
                   << QString::number(sqlite3_column_type(statement, 1));
        }
        sqlite3_finalize(statement);
        return values.join(',');
    };
    const QString storedBefore = stored();
    ASSERT_EQ(storedBefore, QString("Acme,%1,Chair,%1").arg(SQLITE_NULL));

    struct Case
    {
        const char *what;
        SPChangeSet changeSet;
    };
    std::vector<Case> cases(3);
    cases[0].what = "a reference to an object of an unreadable table";
    cases[0].changeSet.updateValues({ { "company", "Beta" }, { "clientGroup", "G1@ClientGroup" } }, idOf(client));
    cases[1].what = "an insert into an unreadable table";
    cases[1].changeSet.insertValues({ { "title", "Retail" } }, "G2@ClientGroup");
    cases[1].changeSet.updateValues({ { "title", "Stool" } }, idOf(item));
    cases[2].what = "a deletion from an unreadable table";
    cases[2].changeSet.deleteObjectWithID("G3@ClientGroup");
    cases[2].changeSet.updateValues({ { "title", "Bench" } }, idOf(item));
    for (const Case &each : cases) {
        Error error;
        EXPECT_FALSE(a->engine().databaseDataSource()->applyChangeSet(each.changeSet, nullptr, &error)) << each.what;
        EXPECT_EQ(error.domain(), ObjectStoreError::kDomain) << each.what << ": " << error.toString().toStdString();
        EXPECT_EQ(stored(), storedBefore) << each.what;
        EXPECT_FALSE(a->context().hasChanges()) << each.what;
        EXPECT_EQ(client->valueForKey("company").toString(), "Acme") << each.what;
        EXPECT_EQ(item->valueForKey("title").toString(), "Chair") << each.what;
    }
    sqlite3_close(db);
}

// A change set that cannot be applied leaves the store and the local changes as they were, and the
// sync fails without recording anything as taken in; once the store takes it, the next sync does.
TEST_F(SyncEngineTest, FailedApply_RollsBackKeepsLocalChangesAndTakesNothingIn)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *item = a->insert("Item", { { "title", "Chair" } });
    a->save();
    settle({ a.get(), b.get() });

    b->set(idOf(item), "title", "Stool");
    b->save();
    a->insert("Entry", { { "subject", "refused by B's store" } });
    a->set(idOf(item), "desc", "A-7");
    a->save();
    ASSERT_TRUE(a->sync());

    const QString contentBefore = b->exportContent();
    ASSERT_TRUE(refuseInserts(b->storePath(), "Entry"));
    EXPECT_FALSE(b->sync());
    EXPECT_EQ(b->lastError().domain(), "Sync");
    EXPECT_EQ(b->exportContent(), contentBefore);
    EXPECT_EQ(b->engine().databaseDataSource()->unsyncedChangeSet().updatedObjects().value(idOf(item)).value("title"),
              "Stool");
    const SPDevice deviceB = *b->engine().syncDataSource()->deviceByUniqueID("DEVICE-B");
    const QString knownBefore = b->engine().syncDataSource()->iterationInfoForDevice(deviceB).stringRepresentation();

    ASSERT_TRUE(refuseInserts(b->storePath(), {}));
    EXPECT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    EXPECT_NE(b->engine().syncDataSource()->iterationInfoForDevice(deviceB).stringRepresentation(), knownBefore);
    settle({ a.get(), b.get() });
    EXPECT_EQ(a->exportContent(), b->exportContent());
    EXPECT_EQ(a->object(idOf(item))->valueForKey("title").toString(), "Stool");
    EXPECT_EQ(a->object(idOf(item))->valueForKey("desc").toString(), "A-7");
}

// A failed apply takes back only what it applied: the user's own edits stay undoable, step by step.
TEST_F(SyncEngineTest, FailedApply_KeepsTheUndoHistory)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *item = a->insert("Item", { { "title", "Chair" } });
    a->save();
    settle({ a.get(), b.get() });

    UndoManager &undo = *b->context().undoManager();
    undo.removeAllActions();
    const qsizetype clientsBefore = b->context().countForFetchRequest(FetchRequest("Client"));
    undo.beginUndoGrouping();
    b->set(idOf(item), "title", "Stool");
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    b->insert("Client", { { "company", "Made on B" } });
    undo.endUndoGrouping();
    b->save();
    a->insert("Entry", { { "subject", "refused by B's store" } });
    a->save();
    ASSERT_TRUE(a->sync());

    ASSERT_TRUE(refuseInserts(b->storePath(), "Entry"));
    ASSERT_FALSE(b->sync());
    EXPECT_EQ(undo.undoCount(), 2);
    EXPECT_FALSE(b->context().hasChanges());

    undo.undo();
    undo.undo();
    EXPECT_EQ(b->object(idOf(item))->valueForKey("title").toString(), "Chair");
    EXPECT_EQ(b->context().countForFetchRequest(FetchRequest("Client")), clientsBefore);
    EXPECT_FALSE(undo.canUndo());
}

// Changes saved but not yet pushed are stored with the save: a device killed before its sync pushes
// them when it comes back.
TEST_F(SyncEngineTest, KilledBetweenSaveAndSync_PushesTheSavedChangesAfterRestart)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *client = a->insert("Client", { { "company", "Before crash" } });
    a->save();
    const QString id = idOf(client);
    a->kill();
    ASSERT_TRUE(a->open());
    EXPECT_TRUE(a->engine().databaseDataSource()->unsyncedChangeSet().insertedObjects().contains(id));
    settle({ a.get(), b.get() });
    ASSERT_NE(b->object(id), nullptr);
    EXPECT_EQ(b->object(id)->valueForKey("company").toString(), "Before crash");
}

// Background work reaches sync with its own save: stored with it, before the main thread hears of it, so
// a crash before any save of the main context still pushes it.
TEST_F(SyncEngineTest, BackgroundSave_IsStoredForSyncWithItsOwnSave)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    QString id;
    {
        INCoreDataBackgroundPerformer performer;
        performer.setManagedObjectContext(&a->context());
        DispatchSemaphore done(0);
        performer.setCompletionHandler([&done] { done.signal(); });
        performer.performBlock([&id](ManagedObjectContext &background) {
            ManagedObject *client = background.insertNewObject("Client");
            client->setValueForKey("Imported", "company");
            id = idOf(client);
        });
        done.wait();
        a->kill();
    }
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(a->open());
    EXPECT_TRUE(a->engine().databaseDataSource()->unsyncedChangeSet().insertedObjects().contains(id));
    settle({ a.get(), b.get() });
    ASSERT_NE(b->object(id), nullptr);
    EXPECT_EQ(b->object(id)->valueForKey("company").toString(), "Imported");
}

// The local changes are detached when a sync starts: what is saved while it runs waits for the next
// push, also when the sync succeeds.
TEST_F(SyncEngineTest, EditsSavedDuringASync_AreKeptForTheNextPush)
{
    auto a = device("DEVICE-A");
    SPCoreDataAdapter &adapter = *a->engine().databaseDataSource();
    ManagedObject *first = a->insert("Client", { { "company", "First" } });
    a->save();
    SPChangeSet taken;
    Error error;
    ASSERT_TRUE(adapter.willBeginSync(&taken, &error));
    EXPECT_TRUE(taken.insertedObjects().contains(idOf(first)));
    ManagedObject *during = a->insert("Client", { { "company", "During" } });
    a->save();
    adapter.didFinishSync(Error(), nullptr);
    EXPECT_EQ(adapter.unsyncedChangeSet().insertedObjects().keys(), QStringList { idOf(during) });

    // A failed sync keeps both, the taken ones first.
    ASSERT_TRUE(adapter.willBeginSync(&taken, &error));
    a->set(idOf(during), "company", "Later");
    a->save();
    adapter.didFinishSync(Error("Sync", 0, "failed"), nullptr);
    EXPECT_EQ(adapter.unsyncedChangeSet().insertedObjects().value(idOf(during)).value("company"), "Later");
}

TEST_F(SyncEngineTest, ConcurrentEditsOfOneProperty_ConvergeOnOneLoggedWinner)
{
    // Two packages kept apart until both pushed: neither device saw the other's edit.
    QTemporaryDir otherDir;
    auto a = device("DEVICE-A");
    ManagedObject *client = a->insert("Client", { { "company", "Acme" }, { "website", "a.example" } });
    a->save();
    ASSERT_TRUE(a->sync());
    const QString otherPackage = otherDir.filePath("Shop.ambreldb3");
    auto owned = deviceApart(otherPackage, *a);
    SyncDevice &b = *owned;

    a->set(idOf(client), "company", "Acme by A");
    a->save();
    b.set(idOf(client), "company", "Acme by B");
    b.set(idOf(client), "website", "b.example");
    b.save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b.sync());

    DecisionRecorder recorder;
    exchange(otherPackage);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b.sync());
        exchange(otherPackage);
    }
    EXPECT_EQ(a->exportContent(), b.exportContent());
    // B's stamp ties A's and its short id is the greater: B's edit wins on both devices.
    EXPECT_EQ(a->object(idOf(client))->valueForKey("company").toString(), "Acme by B");
    EXPECT_EQ(a->object(idOf(client))->valueForKey("website").toString(), "b.example");
    EXPECT_TRUE(recorder.concerns(idOf(client), "company"));
}

// A line added on one device to a document another device deleted goes with the document everywhere.
TEST_F(SyncEngineTest, LineAddedToADocumentDeletedElsewhere_IsDeletedEverywhere)
{
    QTemporaryDir otherDir;
    auto a = device("DEVICE-A");
    ManagedObject *entry = a->insert("Entry", { { "subject", "Doomed" } });
    a->insert("LineItem", { { "title", "old line" }, { "entry", entry->toVariant() } });
    a->save();
    ASSERT_TRUE(a->sync());
    const QString otherPackage = otherDir.filePath("Shop.ambreldb3");
    auto owned = deviceApart(otherPackage, *a);
    SyncDevice &b = *owned;

    a->context().deleteObject(a->object(idOf(entry)));
    a->save();
    ManagedObject *added = b.insert("LineItem", { { "title", "new line" }, { "entry", b.object(idOf(entry))->toVariant() } });
    b.save();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b.sync());
    DecisionRecorder recorder;
    for (int round = 0; round < 3; ++round) {
        exchange(otherPackage);
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b.sync());
    }
    EXPECT_EQ(a->exportContent(), b.exportContent());
    EXPECT_EQ(a->object(idOf(added)), nullptr);
    EXPECT_EQ(b.object(idOf(entry)), nullptr);
    EXPECT_TRUE(recorder.concerns(idOf(added)));
}

TEST_F(SyncEngineTest, DocumentsSharingANumberAfterSync_AreReported)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *type = a->insert("EntryType", { { "label", "Invoice" } });
    a->save();
    settle({ a.get(), b.get() });
    a->insert("Entry", { { "subject", "From A" }, { "nr", "2024-001" }, { "entryType", type->toVariant() } });
    a->save();
    b->insert("Entry", { { "subject", "From B" }, { "nr", "2024-001" }, { "entryType", b->object(idOf(type))->toVariant() } });
    b->insert("Entry", { { "subject", "Other number" }, { "nr", "2024-002" }, { "entryType", b->object(idOf(type))->toVariant() } });
    b->save();
    ASSERT_TRUE(b->sync());
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(a->lastNotice().domain(), "Sync");
    EXPECT_TRUE(a->lastNotice().localizedDescription().contains("2024-001: From A, From B"))
        << a->lastNotice().localizedDescription().toStdString();
    EXPECT_FALSE(a->lastNotice().localizedDescription().contains("2024-002"));
}

// A database used on one machine pushes change files from its first save on, not only once a second
// device joins: a device that joins later, whether it starts from a copy of the store or from the change
// files alone (no store came with the package), ends with everything saved before it joined.
TEST_F(SyncEngineTest, ADeviceAlone_PushesFromItsFirstSave_SoADeviceJoiningLaterLosesNothing)
{
    auto a = device("DEVICE-A");
    const QString renamed = idOf(a->insert("Client", { { "company", "First" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), 1) << "the first save goes out while the device is alone";
    const QString deleted = idOf(a->insert("Client", { { "company", "Deleted" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    a->set(renamed, "company", "First, renamed");
    a->context().deleteObject(a->object(deleted));
    const QString last = idOf(a->insert("Client", { { "company", "Last" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), 3);

    QTemporaryDir apart;
    auto fromFiles = deviceApart(apart.filePath("Shop.ambreldb3"), *a);
    auto fromCopy = device("DEVICE-C");
    ASSERT_TRUE(fromCopy->sync());
    for (SyncDevice *joined : { fromFiles.get(), fromCopy.get() }) {
        SCOPED_TRACE(joined->deviceID().toStdString());
        ASSERT_NE(joined->object(renamed), nullptr);
        EXPECT_EQ(joined->object(renamed)->valueForKey("company").toString(), "First, renamed");
        EXPECT_EQ(joined->object(deleted), nullptr);
        EXPECT_NE(joined->object(last), nullptr);
        EXPECT_EQ(joined->exportContent(), a->exportContent());
    }
}

// A new device starts from a copy of another device's store and from what that store says it holds,
// not from the other device's file, which may already be further along.
TEST_F(SyncEngineTest, NewDevice_StartsFromTheCopiedStoresKnownKeys)
{
    auto a = device("DEVICE-A");
    const QString first = idOf(a->insert("Client", { { "company", "In the copy" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    // A's store as it is now; A then moves on, and its device file with it.
    const QString copy = m_dir.filePath("copy.db");
    ASSERT_TRUE(a->coordinator()->copyStore(copy));
    const QString second = idOf(a->insert("Client", { { "company", "After the copy" } }));
    a->save();
    ASSERT_TRUE(a->sync());
    a->kill();
    QDir().mkpath(package() + "/Database/DEVICE-C");
    ASSERT_TRUE(QFile::copy(copy, package() + "/Database/DEVICE-C/Ambrel.db"));
    // The only store left to copy is the older one.
    QDir(package() + "/Database/DEVICE-A").removeRecursively();

    auto c = device("DEVICE-D");
    ASSERT_NE(c->object(first), nullptr);
    EXPECT_EQ(c->object(second), nullptr);
    ASSERT_TRUE(c->sync());
    ASSERT_NE(c->object(second), nullptr) << "the iteration after the copy is taken in";
    // The copied store's unsynced changes belong to A: D pushes nothing of them.
    EXPECT_FALSE(c->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
}


// Much left unpushed goes out a part at a time: one iteration per part in the order of the saves, no
// change file beyond its part's records, and together exactly what was unpushed, so the peer ends equal
// (a document whose client went out in an earlier part is linked, a later value wins).
TEST_F(SyncEngineTest, ManyUnpushedSaves_GoOutInBoundedIterationsWhoseUnionIsWhatWasUnpushed)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    SPCoreDataAdapter &adapter = *a->engine().databaseDataSource();

    ManagedObject *client = a->insert("Client", { { "company", "First" } });
    a->save();
    ManagedObject *gone = a->insert("Client", { { "company", "Short-lived" } });
    a->save();
    for (int n = 0; n < 3; ++n) {
        ManagedObject *entry = a->insert("Entry", { { "subject", QString("Order %1").arg(n) }, { "client", client->toVariant() } });
        a->insert("LineItem", { { "title", QString("Line %1").arg(n) }, { "entry", entry->toVariant() } });
        a->save();
    }
    a->set(idOf(client), "company", "Renamed");
    a->context().deleteObject(gone);
    a->save();

    std::vector<SaveRecord> records;
    ASSERT_TRUE(a->coordinator()->saveRecords(&records));
    ASSERT_EQ(records.size(), 6u);
    qint64 largest = 0;
    for (const SaveRecord &record : records)
        largest = std::max<qint64>(largest, record.data.size());
    // Two records to a part, at most.
    const qint64 partBytes = largest + 1;
    adapter.setPartBytes(partBytes);
    const SPChangeSet unpushed = adapter.unsyncedChangeSet();
    const QMap<qint64, QString> before = changeFilesOf(package(), "DEVICE-A");

    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    const QMap<qint64, QString> files = changeFilesOf(package(), "DEVICE-A");
    ASSERT_GE(files.size() - before.size(), 3);
    SPChangeSet pushed;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (before.contains(it.key()))
            continue;
        EXPECT_LE(QFileInfo(it.value()).size(), partBytes + largest + 512) << it.value().toStdString();
        pushed.mergeWithChangeSet(changeSetOfFile(it.value(), it.key()));
    }
    EXPECT_EQ(pushed, unpushed);
    EXPECT_FALSE(adapter.unsyncedChangeSet().hasChanges());
    ASSERT_TRUE(a->coordinator()->saveRecords(&records));
    EXPECT_TRUE(records.empty());

    settle({ a.get(), b.get() });
    EXPECT_EQ(b->exportContent(), a->exportContent());
    ASSERT_NE(b->object(idOf(client)), nullptr);
    EXPECT_EQ(b->object(idOf(client))->valueForKey("company").toString(), "Renamed");
}

// A push that fails after its first part keeps exactly what was not pushed: the pushed part's records are
// gone, the rest stay (in order, the later value last), and the next sync brings the peer to the same end.
TEST_F(SyncEngineTest, APushFailingAfterItsFirstPart_KeepsOnlyTheRest_AndTheNextSyncConverges)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    SPCoreDataAdapter &adapter = *a->engine().databaseDataSource();
    adapter.setPartBytes(1);

    ManagedObject *first = a->insert("Client", { { "company", "One" } });
    a->save();
    a->set(idOf(first), "company", "Two");
    a->save();
    ManagedObject *second = a->insert("Client", { { "company", "Other" } });
    a->save();

    // The second iteration's change file cannot be written: a folder stands in its place.
    const QString blocked = package() + "/Changes/DEVICE-A/0/A-2.change";
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(a->sync());
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").keys(), QList<qint64> { 1 });
    std::vector<SaveRecord> records;
    ASSERT_TRUE(a->coordinator()->saveRecords(&records));
    EXPECT_EQ(records.size(), 2u);
    const SPChangeSet left = adapter.unsyncedChangeSet();
    EXPECT_EQ(left.updatedObjects().value(idOf(first)).value("company"), "Two");
    EXPECT_TRUE(left.insertedObjects().contains(idOf(second)));
    EXPECT_FALSE(left.insertedObjects().contains(idOf(first)));

    // Meanwhile the peer has the first part only.
    ASSERT_TRUE(b->sync());
    ASSERT_NE(b->object(idOf(first)), nullptr);
    EXPECT_EQ(b->object(idOf(first))->valueForKey("company").toString(), "One");
    EXPECT_EQ(b->object(idOf(second)), nullptr);

    ASSERT_TRUE(QDir(blocked).removeRecursively());
    settle({ a.get(), b.get() });
    EXPECT_EQ(b->exportContent(), a->exportContent());
    EXPECT_EQ(b->object(idOf(first))->valueForKey("company").toString(), "Two");
    EXPECT_FALSE(adapter.unsyncedChangeSet().hasChanges());
}

// An incoming insert of an object a later part of the local changes deletes gives way, as it would to one
// push holding them all: the object is not brought back here while that part deletes it everywhere.
TEST_F(SyncEngineTest, AnIncomingInsert_GivesWayToADeletionInALaterLocalPart)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    ManagedObject *shared = a->insert("Client", { { "company", "Shared" } });
    a->save();
    const QString id = idOf(shared);
    settle({ a.get(), b.get() });
    ASSERT_NE(b->object(id), nullptr);

    // B deletes the client and makes it again under its id (as undoing the deletion would): an insert.
    b->context().deleteObject(b->object(id));
    b->save();
    b->context().insertNewObject("Client", { { SPManagedObject::kUniqueIDKey, id }, { "company", "Back" } });
    b->save();
    ASSERT_TRUE(b->sync());

    // A deletes it in its second part.
    a->engine().databaseDataSource()->setPartBytes(1);
    a->insert("Client", { { "company", "Unrelated" } });
    a->save();
    a->context().deleteObject(a->object(id));
    a->save();
    DecisionRecorder recorder;
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    EXPECT_EQ(a->object(id), nullptr);
    EXPECT_TRUE(recorder.concerns(id));

    settle({ a.get(), b.get() });
    EXPECT_EQ(b->exportContent(), a->exportContent());
    EXPECT_EQ(b->object(id), nullptr);
}

// The same with the line in a later part of the receiving device's push: the part that carries it must
// not bring back what the apply's delete rule removed.
TEST_F(SyncEngineTest, LineAddedInALaterPartToADocumentDeletedElsewhere_IsDeletedEverywhere)
{
    QTemporaryDir otherDir;
    auto a = device("DEVICE-A");
    ManagedObject *entry = a->insert("Entry", { { "subject", "Doomed" } });
    a->save();
    ASSERT_TRUE(a->sync());
    const QString otherPackage = otherDir.filePath("Shop.ambreldb3");
    auto owned = deviceApart(otherPackage, *a);
    SyncDevice &b = *owned;
    b.engine().databaseDataSource()->setPartBytes(1);

    a->context().deleteObject(a->object(idOf(entry)));
    a->save();
    ASSERT_TRUE(a->sync());
    b.insert("Client", { { "company", "Unrelated" } });
    b.save();
    ManagedObject *added = b.insert("LineItem", { { "title", "new line" }, { "entry", b.object(idOf(entry))->toVariant() } });
    b.save();
    const QString addedID = idOf(added);
    for (int round = 0; round < 3; ++round) {
        exchange(otherPackage);
        ASSERT_TRUE(b.sync());
        ASSERT_TRUE(a->sync());
    }
    EXPECT_EQ(a->exportContent(), b.exportContent());
    EXPECT_EQ(a->object(addedID), nullptr);
    EXPECT_EQ(b.object(addedID), nullptr);
}

// Between the parts of a push the event loop runs (the window redraws, timers fire); a sync asked for
// then is not lost but runs once this one has ended.
TEST_F(SyncEngineTest, EventsRunBetweenParts_AndASyncAskedForMeanwhileComesAfterward)
{
    auto a = device("DEVICE-A");
    a->engine().databaseDataSource()->setPartBytes(1);
    a->insert("Client", { { "company", "One" } });
    a->save();
    a->insert("Client", { { "company", "Two" } });
    a->save();
    bool ranWhileSyncing = false;
    QTimer::singleShot(0, &a->engine(), [&] {
        ranWhileSyncing = a->engine().isSyncing();
        a->engine().sync();
    });
    ASSERT_TRUE(a->sync());
    EXPECT_TRUE(ranWhileSyncing);
    EXPECT_TRUE(a->engine().hasScheduledSync());
    EXPECT_FALSE(a->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
}

// Much pushed by another device is taken in over several syncs, each holding and applying a bounded
// number of objects: the first asks for the next at once, and they end where one sync would have.
TEST_F(SyncEngineTest, ALargePushOfAnotherDevice_IsTakenInOverSeveralBoundedSyncs)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    a->engine().databaseDataSource()->setPartBytes(1);
    b->engine().syncDataSource()->setIncomingObjectLimit(2);
    for (int n = 0; n < 3; ++n) {
        ManagedObject *entry = a->insert("Entry", { { "subject", QString("Order %1").arg(n) } });
        a->insert("LineItem", { { "title", QString("Line %1").arg(n) }, { "entry", entry->toVariant() } });
        a->save();
    }
    ASSERT_TRUE(a->sync());

    ASSERT_TRUE(b->sync());
    EXPECT_EQ(b->context().countForFetchRequest(FetchRequest("Entry")), 1);
    EXPECT_TRUE(b->engine().hasScheduledSync());
    int syncs = 1;
    while (b->engine().hasScheduledSync() && syncs < 10) {
        ASSERT_TRUE(b->sync());
        ++syncs;
    }
    EXPECT_EQ(syncs, 3);
    EXPECT_EQ(b->exportContent(), a->exportContent());
}

// When the store cannot record that a part was pushed, the sync stops there (no later part goes out
// before it) and fails; the next sync finds that part's change file and forgets the part instead of
// pushing it again, pushes the rest, and the peer ends the same.
TEST_F(SyncEngineTest, APushedPartTheStoreCannotRecord_StopsTheSync_AndIsNotPushedAgain)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    a->engine().databaseDataSource()->setPartBytes(1);
    ManagedObject *client = a->insert("Client", { { "company", "One" } });
    a->save();
    a->set(idOf(client), "company", "Two");
    a->save();

    // The store refuses to record anything from the moment the first change file is in place.
    a->engine().syncDataSource()->setDidWriteChangeFile(
        [&](const SPIterationInfo &) { ASSERT_TRUE(refuseInserts(a->storePath(), "ambrel_metadata")); });
    EXPECT_FALSE(a->sync());
    a->engine().syncDataSource()->setDidWriteChangeFile({});
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").keys(), QList<qint64> { 1 });
    std::vector<SaveRecord> records;
    ASSERT_TRUE(a->coordinator()->saveRecords(&records));
    EXPECT_EQ(records.size(), 2u);

    ASSERT_TRUE(refuseInserts(a->storePath(), QString()));
    settle({ a.get(), b.get() });
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").keys(), QList<qint64>({ 1, 2 }));
    ASSERT_TRUE(a->coordinator()->saveRecords(&records));
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(b->exportContent(), a->exportContent());
    EXPECT_EQ(b->object(idOf(client))->valueForKey("company").toString(), "Two");
}

// A sync whose end the store cannot record (the file held past its busy timeout, the disk full) is not
// called synced: it fails, saying so, and the next sync records it.
TEST_F(SyncEngineTest, ASyncWhoseEndTheStoreCannotRecord_FailsSayingSo_AndTheNextRecordsIt)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    ManagedObject *client = b->insert("Client", { { "company", "One" } });
    b->save();
    ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    ASSERT_TRUE(a->sync()) << a->lastError().toString().toStdString();

    ASSERT_TRUE(refuseInserts(a->storePath(), "ambrel_metadata"));
    EXPECT_FALSE(a->sync());
    EXPECT_TRUE(a->lastError().localizedDescription().startsWith("The sync state could not be stored"))
        << a->lastError().toString().toStdString();

    ASSERT_TRUE(refuseInserts(a->storePath(), QString()));
    settle({ a.get(), b.get() });
    EXPECT_EQ(a->object(idOf(client))->valueForKey("company").toString(), "One");
    EXPECT_EQ(b->exportContent(), a->exportContent());
}

// A device taking in much holds only what one sync made: once saved, the objects an apply made are let go
// unless something uses them (the user's undo steps, a hold), and read again when asked for.
TEST_F(SyncEngineTest, ObjectsTakenIn_AreLetGoOnceSaved_AndReadAgainWhenAskedFor)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    QStringList ids;
    for (int n = 0; n < 20; ++n)
        ids.append(idOf(a->insert("Client", { { "company", QString("Client %1").arg(n) } })));
    a->save();
    ASSERT_TRUE(a->sync());

    ASSERT_FALSE(b->context().undoManager() && b->context().undoManager()->canUndo());
    ASSERT_TRUE(b->sync());
    EXPECT_LT(b->context().objectCount(), 20);
    ASSERT_NE(b->object(ids.last()), nullptr);
    EXPECT_EQ(b->object(ids.last())->valueForKey("company").toString(), "Client 19");
    EXPECT_EQ(b->exportContent(), a->exportContent());
}

// Taking in what another device pushed may hold the main thread for seconds (hundreds of change files,
// tens of thousands of objects): the window keeps redrawing, but nothing scheduled on the main thread
// runs until what was taken in is saved. A call queued before the sync runs while it takes in; a timer
// due before it fires only once the apply is saved.
TEST_F(SyncEngineTest, MainThread_TurnsWhileASyncTakesIn_ButNoTimerFiresBeforeTheApplyIsSaved)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    for (int n = 0; n < 20; ++n)
        a->insert("Client", { { "company", QString("Client %1").arg(n) } });
    a->save();
    ASSERT_TRUE(a->sync());
    bool queuedRan = false;
    bool queuedRanWhileSyncing = false;
    QMetaObject::invokeMethod(
        &b->engine(),
        [&] {
            queuedRan = true;
            queuedRanWhileSyncing = b->engine().isSyncing();
        },
        Qt::QueuedConnection);
    bool timerFired = false;
    bool timerSawUnsavedChanges = false;
    qsizetype clientsWhenTheTimerFired = -1;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        timerFired = true;
        timerSawUnsavedChanges = b->context().hasChanges();
        clientsWhenTheTimerFired = b->context().countForFetchRequest(FetchRequest("Client"));
    });
    timer.start(0);
    ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(queuedRanWhileSyncing);
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(timerSawUnsavedChanges);
    EXPECT_EQ(clientsWhenTheTimerFired, 20);
    EXPECT_EQ(b->context().countForFetchRequest(FetchRequest("Client")), 20);
    EXPECT_EQ(b->exportContent(), a->exportContent());
}

// The apply's save may wait long for the disk: the main thread keeps turning meanwhile. Here another
// connection holds B's store's write lock when the apply's save begins, and only a call queued to the
// main thread lets it go; a save written on the main thread would wait for it in vain and fail.
TEST_F(SyncEngineTest, MainThread_KeepsTurningWhileTheApplyIsWritten)
{
    auto a = device("DEVICE-A");
    auto b = device("DEVICE-B");
    settle({ a.get(), b.get() });
    for (int n = 0; n < 20; ++n)
        a->insert("Client", { { "company", QString("Client %1").arg(n) } });
    a->save();
    ASSERT_TRUE(a->sync());

    sqlite3 *other = nullptr;
    ASSERT_EQ(openOutsideConnection(b->storePath(), &other), SQLITE_OK);
    int saves = 0;
    bool released = false;
    bool savedAfterTheRelease = false;
    const QMetaObject::Connection locking = QObject::connect(&b->context(), &ManagedObjectContext::willSave, [&] {
        if (++saves != 1)
            return;
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [other, &released] {
                EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
                released = true;
            },
            Qt::QueuedConnection);
    });
    const QMetaObject::Connection saved = QObject::connect(&b->context(), &ManagedObjectContext::didSave, [&] {
        if (saves == 1)
            savedAfterTheRelease = released;
    });
    const bool synced = b->sync();
    QObject::disconnect(locking);
    QObject::disconnect(saved);
    sqlite3_close(other);
    ASSERT_TRUE(synced) << b->lastError().toString().toStdString();
    EXPECT_TRUE(savedAfterTheRelease);
    EXPECT_EQ(b->exportContent(), a->exportContent());
}

// While a sync takes in, the main thread turns: its change files are read on another thread meanwhile.
// A change the window makes then (a call queued to the main thread while the first file is taken in
// runs as the second is read) is kept and goes out once, whether it was saved at once or not, and
// whether or not the incoming changes set the same value; both devices end the same.
TEST_F(SyncEngineTest, AChangeMadeWhileASyncReadsChangeFiles_IsKeptAndGoesOutOnce)
{
    struct Case
    {
        const char *name;
        bool sameValueIncoming; // the other device set the same property
        bool saved; // the window saves its change at once
    };
    for (const Case &c : { Case { "unsaved", false, false }, Case { "saved", false, true },
                           Case { "unsaved, same property", true, false }, Case { "saved, same property", true, true } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto a = device("DEVICE-A", dir.filePath("Shop.ambreldb3"));
        auto b = device("DEVICE-B", dir.filePath("Shop.ambreldb3"));
        const QString client = idOf(a->insert("Client", { { "company", "Before" }, { "comments", "Before" } }));
        a->save();
        settle({ a.get(), b.get() });
        for (int n = 0; n < 20; ++n)
            a->insert("Client", { { "company", QString("New %1").arg(n) } });
        a->save();
        ASSERT_TRUE(a->sync());
        a->set(client, c.sameValueIncoming ? "company" : "comments", "A's");
        a->save();
        ASSERT_TRUE(a->sync());

        int filesTaken = 0;
        bool changedWhileReading = false;
        b->engine().syncDataSource()->setBetweenChangeFiles([&] {
            if (++filesTaken != 1)
                return;
            QMetaObject::invokeMethod(
                &b->engine(),
                [&] {
                    changedWhileReading = filesTaken == 1 && b->engine().isSyncing();
                    b->set(client, "company", "B's");
                    if (c.saved)
                        b->save();
                },
                Qt::QueuedConnection);
        });
        ASSERT_TRUE(b->sync()) << b->lastError().toString().toStdString();
        EXPECT_TRUE(changedWhileReading);
        settle({ a.get(), b.get() });
        EXPECT_EQ(b->context().countForFetchRequest(FetchRequest("Client")), 21);
        EXPECT_EQ(a->exportContent(), b->exportContent());
        if (!c.sameValueIncoming) {
            EXPECT_EQ(a->object(client)->valueForKey("company").toString(), "B's");
            EXPECT_EQ(a->object(client)->valueForKey("comments").toString(), "A's");
        }
        EXPECT_FALSE(b->engine().databaseDataSource()->unsyncedChangeSet().hasChanges());
    }
}
