#include "ObjectStoreFixture.h"

#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/SaveWriteScope.h"

#include <thread>

namespace {

class ReleaseTest : public ObjectStoreTest
{
protected:
    // An author with three books, saved; the store is opened anew without undo, as a list reads it.
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
        for (const char *title : { "One", "Two", "Three" }) {
            TestBook *book = insertBook(QString::fromLatin1(title));
            book->setValueForKey(author->toVariant(), QStringLiteral("author"));
        }
        save();
        open();
        context->setUndoManager(nullptr);
    }

    TestAuthor *author() { return static_cast<TestAuthor *>(fetch(QStringLiteral("Author")).value(0)); }
};

class Observer : public KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *) override { }
};

} // namespace

TEST_F(ReleaseTest, UnusedObjects_AreReleasedAndReadAgainOnDemand)
{
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 3);
    const qsizetype before = context->objectCount();
    EXPECT_EQ(context->releaseUnusedObjects(), before) << "nothing needs them: the author and the books go";
    EXPECT_EQ(context->objectCount(), 0);
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), QStringLiteral("title == 'Two'"))), QStringList { "Two" });
    EXPECT_EQ(author()->relatedObjects(QStringLiteral("books")).size(), 3);
}

// What is changed, observed, observing or held stays, with what it reaches through its to-one values; an
// unchanged, unobserved object lets go of its to-many values and what only they reached.
TEST_F(ReleaseTest, NeededObjects_StayWithWhatTheyReach)
{
    TestAuthor *ann = author();
    const QList<ManagedObject *> books = ann->relatedObjects(QStringLiteral("books"));
    ASSERT_EQ(books.size(), 3);
    {
        const ManagedObjectHold held(ann);
        context->releaseUnusedObjects();
        EXPECT_EQ(context->objectCount(), 1) << "the held author, without its books";
        EXPECT_FALSE(ann->loadedValue(QStringLiteral("books")));
        EXPECT_EQ(ann->name(), QStringLiteral("Ann"));
    }

    const QList<ManagedObject *> fetched = fetch(QStringLiteral("Book"));
    auto *changed = static_cast<TestBook *>(fetched[0]);
    auto *observed = static_cast<TestBook *>(fetched[1]);
    changed->setTitle(QStringLiteral("Changed"));
    Observer observer;
    observed->addObserver(&observer, QStringLiteral("title"));
    context->processPendingChanges();
    context->releaseUnusedObjects();
    EXPECT_EQ(context->objectCount(), 3) << "the changed book, the observed one, and the author they reach";
    EXPECT_EQ(changed->title(), QStringLiteral("Changed"));
    EXPECT_EQ(observed->author()->name(), QStringLiteral("Ann"));
    observed->removeObserver(&observer, QStringLiteral("title"));
}

// Inside a write scope (an import's pages) the released objects are destroyed through the scope's runner,
// here on a thread of its own, once the context no longer reaches them; what stays is untouched.
TEST_F(ReleaseTest, ReleasedInsideAWriteScope_AreDestroyedThroughItsRunnerAfterTheContextLetThemGo)
{
    TestAuthor *ann = author();
    const ManagedObjectHold held(ann);
    ASSERT_EQ(ann->relatedObjects(QStringLiteral("books")).size(), 3);
    int runs = 0;
    qsizetype countWhileDestroying = -1;
    const SaveWriteScope scope(*context, [&](const std::function<void()> &work) {
        ++runs;
        countWhileDestroying = context->objectCount();
        std::thread(work).join();
    });
    EXPECT_EQ(context->releaseUnusedObjects(), 3);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(countWhileDestroying, 1) << "the books had left the context before they were destroyed";
    EXPECT_EQ(ann->name(), QStringLiteral("Ann"));
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), QStringLiteral("title == 'Two'"))), QStringList { "Two" });
}

TEST_F(ReleaseTest, UndoSteps_KeepEveryObject)
{
    auto undo = std::make_unique<UndoManager>();
    context->setUndoManager(undo.get());
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    author()->setName(QStringLiteral("Anne"));
    undo->endUndoGrouping();
    save();
    const qsizetype before = context->objectCount();
    EXPECT_EQ(context->releaseUnusedObjects(), 0);
    EXPECT_EQ(context->objectCount(), before);
    undo->undo();
    EXPECT_EQ(author()->name(), QStringLiteral("Ann"));
    context->setUndoManager(nullptr);
}

TEST_F(ReleaseTest, FetchedResults_HoldTheirRows)
{
    FetchedResults results(*context, FetchRequest(QStringLiteral("Book"), {}, { SortDescriptor(QStringLiteral("title")) }));
    ASSERT_TRUE(results.performFetch());
    context->releaseUnusedObjects();
    EXPECT_EQ(titles(results.fetchedObjects()), (QStringList { "One", "Three", "Two" }));
}

// A long list's rows are faults until shown: a release keeps the held ones without reading them or
// anything through them, and each reads its values on first use.
TEST_F(ReleaseTest, HeldFaults_StayUnreadThroughARelease_AndReadTheirValuesOnFirstUse)
{
    FetchRequest request(QStringLiteral("Book"), {}, { SortDescriptor(QStringLiteral("title")) });
    request.fetchBatchSize = 2;
    FetchedResults results(*context, request);
    ASSERT_TRUE(results.performFetch());
    ASSERT_EQ(results.count(), 3);
    const auto faults = [&results] {
        return std::count_if(results.fetchedObjects().begin(), results.fetchedObjects().end(),
                             [](const ManagedObject *row) { return row->isFault(); });
    };
    ASSERT_EQ(faults(), 3);
    context->releaseUnusedObjects();
    EXPECT_EQ(context->objectCount(), 3) << "the held rows, and nothing reached through them";
    EXPECT_EQ(faults(), 3) << "a release reads no row";
    EXPECT_EQ(titles(results.fetchedObjects()), (QStringList { "One", "Three", "Two" }));
    EXPECT_EQ(static_cast<TestBook *>(results.objectAt(2))->author()->name(), QStringLiteral("Ann"));
    context->releaseUnusedObjects();
    EXPECT_EQ(titles(results.fetchedObjects()), (QStringList { "One", "Three", "Two" }));
}

#if defined(__SANITIZE_ADDRESS__)
// A pointer kept past the release without a hold is caught at its first use.
TEST_F(ReleaseTest, ReleasedObject_UsedAfterwardsFailsLoudly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ManagedObject *kept = fetch(QStringLiteral("Book")).value(0);
    context->releaseUnusedObjects();
    // The child runs the test again from the start, store folder and all, and dies without removing it:
    // its temporary folder goes inside this test's, which is removed.
    const QByteArray formerTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    EXPECT_DEATH((void)kept->valueForKey(QStringLiteral("title")), "heap-use-after-free");
    if (formerTemporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", formerTemporary);
}
#endif
