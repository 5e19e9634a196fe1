/*
 * Tests unique ids and change capture for sync. Each inserted object gets an id ending in "@" and
 * its entity name, which ContextSync can turn back into the object. ChangeCaptureTest attaches a
 * new SPChangeSet to the context before each case, and each save then records into it: every key
 * of an inserted object, only the changed keys of an updated one, and the bare id of a deleted
 * one. To-ones are recorded as the related object's id, unset or cleared keys as cleared values,
 * and to-manys not at all. With no change set attached a save records nothing, and an id missing
 * from a stored object is made on request and recorded by the next save.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"

namespace {

// Cases that need a clean slate after an earlier save call removeAllChanges, so only the later
// save's changes are checked.
class ChangeCaptureTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The fixture keeps its own pointer to the change set so a case can read what saves
        // recorded.
        changes = std::make_shared<SPChangeSet>();
        ContextSync::setCurrentChangeSet(*context, changes);
    }

    std::shared_ptr<SPChangeSet> changes;
};

QStringList sortedKeys(const QVariantMap &values)
{
    QStringList keys = values.keys();
    keys.sort();
    return keys;
}

} // namespace

// Two inserts get different ids, and the id survives saving and reopening, where it still finds
// the stored client.
TEST_F(ModelTest, InsertedObject_GetsAnIDNamingItsEntityAtInsert)
{
    auto *client = insert<MOClient>();
    const QString id = client->storedUniqueID();
    EXPECT_TRUE(id.endsWith(QStringLiteral("@Client"))) << id.toStdString();
    EXPECT_EQ(SPUniqueIDGenerator::entityNameFromUniqueID(id), QStringLiteral("Client"));
    EXPECT_NE(insert<MOClient>()->uniqueID(), id);
    save();
    open();
    auto *read = dynamic_cast<MOClient *>(ContextSync::objectForUniqueID(*context, id));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->uniqueID(), id);
}

// The id and the creation date go into a new object without an undo step of their own: undoing the
// insertion takes the object away whole, and redoing it brings it back with both.
TEST_F(ModelTest, InsertionUndoneAndRedone_IsOneStepAndBringsBackTheIDAndCreationDate)
{
    // Grouping by event is turned off so the one explicit group holds the whole insertion, which
    // makes undoCount exactly 1.
    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    auto *client = insert<MOClient>();
    undo->endUndoGrouping();
    const QString id = client->storedUniqueID();
    const QDateTime created = client->creationDate();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ(undo->undoCount(), 1);

    // Undoing removes the object: it is no longer valid and the context has nothing left to
    // insert.
    undo->undo();
    EXPECT_FALSE(client->isValid());
    EXPECT_TRUE(context->insertedObjects().isEmpty());
    EXPECT_EQ(undo->undoCount(), 0);

    undo->redo();
    ASSERT_TRUE(client->isValid());
    EXPECT_TRUE(client->isInserted());
    EXPECT_EQ(client->storedUniqueID(), id);
    EXPECT_EQ(client->creationDate(), created);
    // After the redo the id is again among the changed values, so the following save writes it.
    EXPECT_EQ(client->changedValues().value(QStringLiteral("uniqueID")).toString(), id)
        << "the next save writes the id";
    save();
    open();
    auto *read = dynamic_cast<MOClient *>(ContextSync::objectForUniqueID(*context, id));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->creationDate().isValid());
}

// The client has keys set explicitly, by default and not at all, plus a to-one to a group, so each
// way a key is recorded on insert is checked.
TEST_F(ChangeCaptureTest, Insert_RecordsEveryKeyWithToOneAsIDUnsetAsClearedAndNoToMany)
{
    auto *group = insert<MOClientGroup>();
    auto *client = insert<MOClient>();
    client->setCompany(QStringLiteral("Acme"));
    client->setDueDays(14);
    client->setClientGroup(group);
    save();

    ASSERT_TRUE(changes->insertedObjects().contains(client->uniqueID()));
    const QVariantMap values = changes->insertedObjects().value(client->uniqueID());
    EXPECT_EQ(values.value(QStringLiteral("company")), QStringLiteral("Acme"));
    EXPECT_EQ(values.value(QStringLiteral("dueDays")).toInt(), 14);
    EXPECT_EQ(values.value(QStringLiteral("uniqueID")), client->uniqueID());
    EXPECT_EQ(values.value(QStringLiteral("clientGroup")), group->uniqueID()) << "a to-one goes as the unique id";
    // Keys holding their default values count as set and are recorded with the rest.
    EXPECT_TRUE(values.contains(QStringLiteral("isCompany"))) << "defaults are set values";
    EXPECT_TRUE(values.contains(QStringLiteral("creationDate")));
    // Unset keys travel as cleared values, so a receiver does not fill them with its own defaults.
    EXPECT_TRUE(SPChangeSet::isClearedValue(values.value(QStringLiteral("bankName"))));
    EXPECT_TRUE(SPChangeSet::isClearedValue(values.value(QStringLiteral("defaultContact"))));
    // The group's side of the relationship is a to-many: never recorded.
    EXPECT_FALSE(changes->insertedObjects().value(group->uniqueID()).contains(QStringLiteral("clients")));
    EXPECT_TRUE(changes->updatedObjects().isEmpty());
}

// Only company and website are recorded for the update; adding an entry changes just the client's
// to-many, so nothing about it appears among the client's keys.
TEST_F(ChangeCaptureTest, Update_RecordsOnlyTheChangedKeysAndClearedValues)
{
    auto *client = insert<MOClient>();
    client->setCompany(QStringLiteral("Acme"));
    client->setWebsite(QStringLiteral("example.org"));
    save();
    changes->removeAllChanges();

    client->setCompany(QStringLiteral("Acme Ltd"));
    client->setWebsite(QString());
    auto *entry = insert<MOEntry>();
    client->addToEntries(entry); // changes the client's to-many only
    save();

    const QVariantMap values = changes->updatedObjects().value(client->uniqueID());
    EXPECT_EQ(sortedKeys(values), (QStringList { QStringLiteral("company"), QStringLiteral("website") }));
    EXPECT_EQ(values.value(QStringLiteral("company")), QStringLiteral("Acme Ltd"));
    EXPECT_TRUE(SPChangeSet::isClearedValue(values.value(QStringLiteral("website"))));
    // The relationship shows up instead as the new entry's to-one, recorded as the client's id.
    EXPECT_EQ(changes->insertedObjects().value(entry->uniqueID()).value(QStringLiteral("client")), client->uniqueID());
}

// A deletion records the id and nothing else, and adds neither an insert nor an update.
TEST_F(ChangeCaptureTest, Delete_RecordsTheIDAlone)
{
    auto *client = insert<MOClient>();
    save();
    changes->removeAllChanges();
    const QString id = client->uniqueID();

    context->deleteObject(client);
    save();
    EXPECT_EQ(changes->deletedObjects(), QSet<QString> { id });
    EXPECT_TRUE(changes->insertedObjects().isEmpty());
    EXPECT_TRUE(changes->updatedObjects().isEmpty());
}

TEST_F(ChangeCaptureTest, NoChangeSetAttached_RecordsNothing)
{
    // The fixture's change set is detached, so it stays empty through an insert, an update and a
    // delete.
    ContextSync::setCurrentChangeSet(*context, nullptr);
    auto *client = insert<MOClient>();
    save();
    client->setCompany(QStringLiteral("Acme"));
    save();
    context->deleteObject(client);
    save();
    EXPECT_FALSE(changes->hasChanges());
    EXPECT_EQ(ContextSync::currentChangeSet(*context), nullptr);
}

// EntryLink is inserted by entity name and has no class of its own, yet it is still an MOBase,
// gets an id and has its to-ones recorded as ids.
TEST_F(ChangeCaptureTest, LinkWithoutAClassOfItsOwn_HasAnIDAndIsRecorded)
{
    auto *source = insert<MOEntry>();
    auto *destination = insert<MOEntry>();
    ManagedObject *link = context->insertNewObject(QStringLiteral("EntryLink"));
    ASSERT_NE(dynamic_cast<MOBase *>(link), nullptr);
    link->setValueForKey(source->toVariant(), QStringLiteral("sourceEntry"));
    link->setValueForKey(destination->toVariant(), QStringLiteral("destinationEntry"));
    save();

    // The link is only a ManagedObject here, so its id is read through the static helper.
    const QString id = SPManagedObject::uniqueIDOfObject(link);
    EXPECT_TRUE(id.endsWith(QStringLiteral("@EntryLink")));
    const QVariantMap values = changes->insertedObjects().value(id);
    EXPECT_EQ(values.value(QStringLiteral("sourceEntry")), source->uniqueID());
    EXPECT_EQ(values.value(QStringLiteral("destinationEntry")), destination->uniqueID());
}

TEST_F(ChangeCaptureTest, ObjectReadBackWithoutID_GetsOneOnRequestAndTheNextSaveRecordsIt)
{
    // Without a change set the save leaves the cleared id alone, as an old store would hold it.
    ContextSync::setCurrentChangeSet(*context, nullptr);
    auto *client = insert<MOClient>();
    // Clearing uniqueID with no change set attached lets the save store the object without an id.
    client->setValueForKey(QVariant(), QStringLiteral("uniqueID"));
    save();
    open();
    changes = std::make_shared<SPChangeSet>();
    ContextSync::setCurrentChangeSet(*context, changes);

    auto *read = only<MOClient>();
    ASSERT_TRUE(read->storedUniqueID().isEmpty());
    // uniqueID() makes an id on request when none is stored, and later calls return that same id.
    const QString id = read->uniqueID();
    EXPECT_TRUE(id.endsWith(QStringLiteral("@Client")));
    EXPECT_EQ(read->uniqueID(), id) << "made once";
    save();
    // The new id is recorded as an update of an existing object, not as an insertion.
    EXPECT_EQ(changes->updatedObjects().value(id).value(QStringLiteral("uniqueID")), id);
}

// Only the exact id finds the object; the bare part before "@", an unknown entity, another entity,
// an extra suffix and an empty string all find nothing.
TEST_F(ModelTest, ObjectForUniqueID_FindsTheObjectOnlyForAWellFormedKnownID)
{
    auto *client = insert<MOClient>();
    save();
    EXPECT_EQ(ContextSync::objectForUniqueID(*context, client->uniqueID()), client);
    const QString bare = client->uniqueID().section(QLatin1Char('@'), 0, 0);
    for (const QString &id : { bare, bare + QStringLiteral("@Nothing"), bare + QStringLiteral("@Entry"),
                               client->uniqueID() + QStringLiteral("@Client"), QString() })
        EXPECT_EQ(ContextSync::objectForUniqueID(*context, id), nullptr) << id.toStdString();
}
