/*
 * Checks that what a private-queue context saves reaches the main context through
 * mergeChangesFromContextDidSave. The checks cover inserts into a loaded to-many with one
 * key-value notification, updates that replace only values not changed locally, deletions that
 * invalidate the object, blocks that run in queue order, and saves that merge nothing or fail. The
 * fixture gives each test a background context on the fixture's coordinator and routes its didSave
 * signal to a merge on the main thread. Tests go through inBackground: queue the work and a save,
 * wait for the queue to drain, then turn the event loop so the queued merge runs before anything
 * is checked.
 */
#include "ObjectStoreFixture.h"
#include "OutsideConnection.h"

#include "Platform/ObjectStore/ObjectStoreError.h"

#include <QFile>
#include <QThread>

namespace {

// Records each key-value change an observed object posts, skipping prior notifications, so a test
// can check that a merge posted exactly one change and read its kind and old value.
class MergeRecorder : public KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *, const KeyValueChange &change,
                                void *) override
    {
        if (!change.isPrior)
            seen.push_back({ keyPath, change });
    }
    std::vector<std::pair<QString, KeyValueChange>> seen;
};

} // namespace

class MergeTest : public ObjectStoreTest
{
protected:
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        // A private-queue context runs its blocks on a pool thread, so its saves are posted from
        // off the main thread.
        background = std::make_unique<ManagedObjectContext>(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        background->setPersistentStoreCoordinator(coordinator);
        // As the background performer does: each save of the private context is merged on the main thread.
        QObject::connect(background.get(), &ManagedObjectContext::didSave, context.get(),
                         [this](const ContextSaveInfo &info) {
                             // The connection's context object is the main context, so Qt queues
                             // the call onto that context's thread; this check fails if a merge
                             // ever runs on the pool thread.
                             EXPECT_EQ(QThread::currentThread(), context->thread());
                             context->mergeChangesFromContextDidSave(info);
                         });
    }
    void TearDown() override
    {
        // The background context is released before the base teardown, the reverse of the order
        // SetUp built things in.
        background.reset();
        ObjectStoreTest::TearDown();
    }

    // Runs `work` on the background context's queue (a pool thread), saves there, waits for it, and lets
    // the merge queued to the main thread arrive.
    void inBackground(const std::function<void(ManagedObjectContext &)> &work)
    {
        // The block captures by reference; that holds only because the performAndWait below does
        // not return before this block has run.
        background->perform([&] {
            EXPECT_NE(QThread::currentThread(), context->thread());
            work(*background);
            Error error;
            EXPECT_TRUE(background->save(&error)) << error.toString().toStdString();
        });
        // Blocks on the private queue run in order, so an empty performAndWait returns only after
        // the work and its save are done.
        background->performAndWait([] {});
        // The didSave delivery was queued to the main thread, and nothing is merged until the
        // event loop turns here.
        turnEventLoop();
    }

    ManagedObject *backgroundObject(ManagedObjectContext &in, const ManagedObject *mainObject)
    {
        // Needs a saved object: the main object's ID must be permanent for the other context to
        // find the same row.
        return in.existingObjectWithID(mainObject->objectID());
    }

    std::unique_ptr<ManagedObjectContext> background;
};

TEST_F(MergeTest, InsertedElsewhere_AppearsInLoadedToManyWithANotification)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    save();
    // Reading the to-many first makes it loaded, so the merge has to add the new book to an
    // in-memory list and post the change.
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty()); // loaded, empty
    MergeRecorder recorder;
    ann->addObserver(&recorder, "books");
    // Collects the main context's change notifications; the last one must name the merged book as
    // inserted.
    ContextRecorder changes(context.get());

    inBackground([&](ManagedObjectContext &in) {
        ManagedObject *author = backgroundObject(in, ann);
        ManagedObject *book = in.insertNewObject(QStringLiteral("Book"));
        book->setValueForKey("from the import", "title");
        book->setValueForKey(author->toVariant(), "author");
    });
    const QList<ManagedObject *> books = ann->relatedObjects("books");
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0]->valueForKey("title").toString(), "from the import");
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].second.kind, KeyValueChange::Insertion);
    ASSERT_FALSE(changes.changes.isEmpty());
    EXPECT_TRUE(changes.changes.last().inserted.contains(books[0]));
    // Merged changes come from the store, so they leave nothing pending in the main context.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList { "from the import" });
    ann->removeObserver(&recorder, "books");
}

TEST_F(MergeTest, UpdatedElsewhere_ReplacesUnchangedValuesAndKeepsLocalOnes)
{
    TestBook *book = insertBook(QStringLiteral("old title"));
    book->setValueForKey(10, "pages");
    save();
    book->setValueForKey(11, "pages"); // a local change, not saved
    MergeRecorder recorder;
    book->addObserver(&recorder, "title");

    inBackground([&](ManagedObjectContext &in) {
        ManagedObject *other = backgroundObject(in, book);
        other->setValueForKey("new title", "title");
        other->setValueForKey(99, "pages");
    });
    // The title had no local change, so the merged value replaces it; pages keeps the unsaved
    // local 11 rather than the merged 99.
    EXPECT_EQ(book->title(), "new title");
    EXPECT_EQ(book->valueForKey("pages").toInt(), 11);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].second.oldValue.toString(), "old title");
    // Only pages still differs from the saved values, because the merged title counts as saved.
    EXPECT_EQ(book->changedValues().keys(), QStringList { "pages" });
    save(); // the local change wins over the merged one
    // A fresh context reads the store directly, which shows that the save wrote the local 11.
    EXPECT_EQ(fetch(QStringLiteral("Book"), {}, newContext().get())[0]->valueForKey("pages").toInt(), 11);
    book->removeObserver(&recorder, "title");
}

TEST_F(MergeTest, DeletedElsewhere_LeavesThisContext)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("b"));
    ann->addObject("books", book);
    save();
    // Taken before the delete, since the object becomes invalid afterwards.
    const QString uri = book->objectID().uriRepresentation();

    inBackground([&](ManagedObjectContext &in) { in.deleteObject(backgroundObject(in, book)); });
    EXPECT_FALSE(book->isValid());
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty());
    EXPECT_EQ(context->objectForURIRepresentation(uri), nullptr);
    EXPECT_TRUE(fetch(QStringLiteral("Book")).isEmpty());
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(MergeTest, BlocksOnThePrivateQueue_RunInOrderAndMergeEach)
{
    std::vector<int> order;
    // Three blocks are queued without waiting between them; each one saves, so three separate
    // merges arrive.
    for (int i = 0; i < 3; ++i) {
        background->perform([this, i, &order] {
            order.push_back(i);
            ManagedObject *book = background->insertNewObject(QStringLiteral("Book"));
            book->setValueForKey(QStringLiteral("b%1").arg(i), "title");
            EXPECT_TRUE(background->save());
        });
    }
    background->performAndWait([] {});
    turnEventLoop();
    // order is filled on the pool thread, but performAndWait has returned before it is read here.
    EXPECT_EQ(order, std::vector<int>({ 0, 1, 2 }));
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList({ "b0", "b1", "b2" }));
}

TEST_F(MergeTest, SaveWithoutChanges_MergesNothing)
{
    ContextRecorder changes(context.get());
    ContextRecorder saves(background.get());
    // No work means no changes: the background save posts no didSave, so neither recorder sees
    // anything.
    inBackground([](ManagedObjectContext &) {});
    EXPECT_TRUE(saves.saves.isEmpty());
    EXPECT_TRUE(changes.changes.isEmpty());
}

TEST_F(MergeTest, StoreThatCannotBeReadDuringAMerge_IsReportedAndKeepsTheOldValues)
{
    TestBook *book = insertBook(QStringLiteral("before"));
    save();
    // A context whose save is merged by hand, after the store has become unreadable.
    auto elsewhere = newContext();
    // This context's didSave is not connected to a merge, so its save info is captured here and
    // merged by hand below.
    ContextRecorder saves(elsewhere.get());
    elsewhere->existingObjectWithID(book->objectID())->setValueForKey(QStringLiteral("after"), "title");
    save(elsewhere.get());
    ASSERT_EQ(saves.saves.size(), 1);

    // An outside connection drops the Book table after the save, so the merge cannot read the
    // changed row.
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"Book\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    Error error;
    // The merge reports failure with an object-store error and leaves the in-memory title as it
    // was.
    EXPECT_FALSE(context->mergeChangesFromContextDidSave(saves.saves[0], &error));
    EXPECT_EQ(error.domain(), ObjectStoreError::kDomain) << error.toString().toStdString();
    EXPECT_EQ(book->title(), QStringLiteral("before"));
}
