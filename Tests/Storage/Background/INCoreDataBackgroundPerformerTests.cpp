/*
 * Tests INCoreDataBackgroundPerformer, which is given a main ManagedObjectContext and runs each
 * block on a private-queue context of the same coordinator, one block after another. After a block
 * that changed something saves, the changes are merged into the main context, with didMergeChanges
 * emitted on the context's thread. Save errors are presented on that thread, and the completion
 * handler runs on another thread. finishPendingWork waits for the queued blocks. Further tests
 * check that background saves reach a sync sink set on the main context, and that a document's
 * performer is finished and detached when the document closes.
 */
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Model/Sync/ContextSync.h"
#include "Storage/Document/DocumentTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace DocumentTest;

namespace {

// Upper bound for waiting on merges, and the length of each turn of the event loop while waiting.
constexpr int kWaitMilliseconds = 30000;
constexpr int kTurnMilliseconds = 5;

class INCoreDataBackgroundPerformerTest : public ::testing::Test
{
protected:
    // Each test gets a fresh store in its own temporary directory; the handlers both count their
    // calls and check which thread they run on.
    void SetUp() override
    {
        coordinator = std::make_shared<PersistentStoreCoordinator>(model(kCurrentVersion));
        Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(m_dir.filePath("Store.db"), &error))
            << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        performer = std::make_unique<INCoreDataBackgroundPerformer>();
        performer->setManagedObjectContext(context.get());
        performer->setErrorPresenter([this](const Error &error) {
            EXPECT_EQ(QThread::currentThread(), context->thread());
            presented.push_back(error);
        });
        performer->setCompletionHandler([this] {
            EXPECT_NE(QThread::currentThread(), context->thread());
            ++completions;
        });
        // The main context is the receiver, so the slot runs on the context's thread and only
        // while its event loop turns.
        QObject::connect(performer.get(), &INCoreDataBackgroundPerformer::didMergeChanges, context.get(), [this] {
            EXPECT_EQ(QThread::currentThread(), context->thread());
            ++merges;
        });
    }

    QTemporaryDir m_dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    std::unique_ptr<INCoreDataBackgroundPerformer> performer;
    std::vector<Error> presented;
    // Atomic because the completion handler increments it from the background thread; `merges` is
    // only touched on the main thread.
    std::atomic<int> completions = 0;
    int merges = 0;
};

} // namespace

TEST_F(INCoreDataBackgroundPerformerTest, BlocksRunInOrderEachWithItsOwnContext_AndAreMerged)
{
    std::vector<const ManagedObjectContext *> contexts;
    QStringList order;
    for (const QString &name : { QStringLiteral("first"), QStringLiteral("second") }) {
        performer->performBlock([&, name](ManagedObjectContext &background) {
            EXPECT_NE(QThread::currentThread(), context->thread());
            EXPECT_EQ(background.concurrencyType(), ManagedObjectContext::ConcurrencyType::PrivateQueue);
            EXPECT_EQ(background.undoManager(), nullptr);
            EXPECT_EQ(background.persistentStoreCoordinator(), coordinator.get());
            contexts.push_back(&background);
            // "first sees " with nothing after it shows that the first block saw an empty store,
            // and "second sees first" shows that the second ran after the first had saved.
            order << name + QStringLiteral(" sees ") + itemNames(background).join(",");
            insertItem(background, name);
        });
    }
    // Merges arrive through the main thread's event loop.
    const QDeadlineTimer deadline(kWaitMilliseconds);
    // Merges are delivered only as events are processed, so the loop turns the event loop until
    // both have arrived or the deadline passes.
    while (merges < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kTurnMilliseconds);
    // Called after the loop, so both blocks have completed and the completion count is final.
    performer->finishPendingWork();
    EXPECT_EQ(order, (QStringList { "first sees ", "second sees first" }));
    EXPECT_EQ(merges, 2);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(itemNames(*context), (QStringList { "first", "second" }));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(presented.empty());
}

TEST_F(INCoreDataBackgroundPerformerTest, BlockThatChangesNothing_MergesNothingAndCompletes)
{
    // A block that inserts nothing leaves nothing to save or merge, yet still counts as completed.
    performer->performBlock([](ManagedObjectContext &) {});
    performer->finishPendingWork();
    EXPECT_EQ(merges, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(presented.empty());
}

TEST_F(INCoreDataBackgroundPerformerTest, FailingSave_IsPresentedOnceAndStillCompletes)
{
    performer->performBlock([](ManagedObjectContext &background) {
        // The Strict object fails validation, so the whole save fails and the item inserted next
        // to it is not stored either.
        background.insertNewObject("Strict"); // without its mandatory label
        insertItem(background, "not saved either");
    });
    performer->finishPendingWork();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(merges, 0);
    EXPECT_TRUE(itemNames(*context).isEmpty());
}

TEST_F(INCoreDataBackgroundPerformerTest, MainContextWithoutCoordinator_RunsNothing)
{
    ManagedObjectContext unconnected;
    // With a main context that has no coordinator, the block is never run and no completion is
    // reported.
    performer->setManagedObjectContext(&unconnected);
    bool ran = false;
    performer->performBlock([&](ManagedObjectContext &) { ran = true; });
    performer->finishPendingWork();
    EXPECT_FALSE(ran);
    EXPECT_EQ(completions, 0);
}

TEST_F(INCoreDataBackgroundPerformerTest, NoMainContext_IsAnAssertion)
{
    INCoreDataBackgroundPerformer unset;
    EXPECT_THROW(unset.performBlock([](ManagedObjectContext &) {}), AssertionFailure);
}

namespace {

// A sink as the sync layer keeps one: the committed records, and the metadata every save stored.
class RecordingSink : public SPSaveRecordSink
{
public:
    // Called from the saving thread, hence the lock: the metadata stored with each save is
    // everything committed so far plus this save's records.
    SaveAdditions additionsForSave(const SPChangeSet &recorded) override
    {
        const std::lock_guard lock(mutex);
        SPChangeSet all = committed;
        all.mergeWithChangeSet(recorded);
        return SaveAdditions(QVariantMap { { "Recorded", all.archivedData() } });
    }
    // Only committed saves join `committed`, so records of a failed save are dropped.
    void saveDidEnd(const SPChangeSet &recorded, bool committedSave, qint64) override
    {
        const std::lock_guard lock(mutex);
        outcomes.append(committedSave);
        if (committedSave)
            committed.mergeWithChangeSet(recorded);
    }

    std::mutex mutex;
    SPChangeSet committed;
    QList<bool> outcomes;
};

} // namespace

TEST_F(INCoreDataBackgroundPerformerTest, BackgroundSaves_ReachTheSinkWithTheirOwnSave)
{
    auto sink = std::make_shared<RecordingSink>();
    ContextSync::setSaveRecordSink(*context, sink);
    ContextSync::recordSavesInto(*context, sink);
    ManagedObject *local = insertItem(*context, "local");
    ASSERT_TRUE(context->save());
    const QString localID = local->valueForKey("uniqueID").toString();

    // Waits for the block, not for the merge on the main thread: the records and the store have it.
    DispatchSemaphore done(0);
    performer->setCompletionHandler([&done] { done.signal(); });
    QString importedID;
    performer->performBlock([&](ManagedObjectContext &background) {
        ManagedObject *strict = background.insertNewObject("Strict");
        ManagedObject *imported = insertItem(background, "imported");
        importedID = imported->valueForKey("uniqueID").toString();
        // A save that fails records nothing that reaches sync.
        EXPECT_FALSE(background.save());
        background.deleteObject(strict);
    });
    done.wait();
    {
        const std::lock_guard lock(sink->mutex);
        ASSERT_EQ(sink->committed.insertedObjects().size(), 2) << sink->committed.description().toStdString();
        EXPECT_EQ(sink->committed.insertedObjects().value(localID).value("name").toString(), "local");
        EXPECT_EQ(sink->committed.insertedObjects().value(importedID).value("name").toString(), "imported");
        EXPECT_TRUE(sink->committed.deletedObjects().isEmpty());
    }
    // The save's metadata is read back from the store file to check that the background save
    // stored its own records.
    const std::optional<SPChangeSet> stored = SPChangeSet::fromArchivedData(
        PersistentStoreCoordinator::metadataForPersistentStore(m_dir.filePath("Store.db")).value("Recorded").toByteArray());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->insertedObjects().contains(importedID));
    performer->finishPendingWork();

    // An update made in the background is recorded as one too.
    const QString objectURI = local->objectID().uriRepresentation();
    // Emptied so that the next check sees only the update; nothing else runs at this point, since
    // finishPendingWork has returned.
    sink->committed.removeAllChanges();
    performer->performBlock([&](ManagedObjectContext &background) {
        background.objectForURIRepresentation(objectURI)->setValueForKey("renamed", "name");
    });
    performer->finishPendingWork();
    // The update records only the key that changed.
    EXPECT_EQ(sink->committed.updatedObjects().value(localID), (QVariantMap { { "name", "renamed" } }));
    EXPECT_EQ(local->valueForKey("name").toString(), "renamed");
}

TEST_F(INCoreDataBackgroundPerformerTest, MainContextWithoutSink_RecordsNothing)
{
    performer->performBlock([](ManagedObjectContext &background) {
        insertItem(background, "imported");
        // Without a sink on the main context, the background context has no change set to record
        // into.
        EXPECT_FALSE(ContextSync::currentChangeSet(background));
    });
    performer->finishPendingWork();
    EXPECT_FALSE(ContextSync::saveRecordSink(*context));
    EXPECT_EQ(itemNames(*context), QStringList { "imported" });
}

namespace {

class DocumentBackgroundTest : public DocumentFixture
{
};

} // namespace

TEST_F(DocumentBackgroundTest, BackgroundWorkOfADocument_SchedulesASyncAndIsFinishedByClose)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    settle();
    m_syncLog.calls.clear();
    std::unique_ptr<INCoreDataBackgroundPerformer> performer = document->newBackgroundPerformer();
    // The first block holds the performer until the test releases it, so the second block is still
    // queued when close runs.
    DispatchSemaphore started(0);
    DispatchSemaphore release(0);
    performer->performBlock([&](ManagedObjectContext &background) {
        started.signal();
        release.wait();
        insertItem(background, "imported");
    });
    performer->performBlock([](ManagedObjectContext &background) { insertItem(background, "imported later"); });
    started.wait();
    release.signal();
    ASSERT_TRUE(document->close());
    // Work done in the background scheduled a sync, which is the first call logged.
    EXPECT_EQ(m_syncLog.calls.first(), "sync after 10");
    // Both blocks' items are in the store on disk after close.
    EXPECT_EQ(itemNamesInStore(packagePath() + "/Database/" + kDevice + "/Ambrel.db"),
              (QStringList { "imported", "imported later" }));
    // Closing the document detaches the performer from its context.
    EXPECT_EQ(performer->managedObjectContext(), nullptr);
}
