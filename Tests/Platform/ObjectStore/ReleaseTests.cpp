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
// here on a thread of its own, once the context no longer reaches them: with the scope's next write,
// beside it, or when the scope ends, never in a hand-off of their own. What stays is untouched.
TEST_F(ReleaseTest, ReleasedInsideAWriteScope_AreDestroyedThroughItsRunnerWithTheNextWriteOrAtItsEnd)
{
    for (const bool writes : { true, false }) {
        SCOPED_TRACE(writes ? "with the next write" : "at the scope's end");
        open();
        context->setUndoManager(nullptr);
        TestAuthor *ann = author();
        const ManagedObjectHold held(ann);
        ASSERT_EQ(ann->relatedObjects(QStringLiteral("books")).size(), 3);
        int runs = 0;
        qsizetype countWhileRunning = -1;
        std::thread::id writtenOn;
        {
            const SaveWriteScope scope(*context, [&](const std::function<void()> &work) {
                ++runs;
                countWhileRunning = context->objectCount();
                std::thread(work).join();
            });
            EXPECT_EQ(context->releaseUnusedObjects(), 3);
            EXPECT_EQ(runs, 0);
            if (writes) {
                SaveWriteScope::write(*context, [&] { writtenOn = std::this_thread::get_id(); });
                EXPECT_EQ(runs, 1);
                EXPECT_NE(writtenOn, std::this_thread::get_id());
            }
        }
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(countWhileRunning, 1) << "the books had left the context before they were destroyed";
        EXPECT_EQ(ann->name(), QStringLiteral("Ann"));
        EXPECT_EQ(titles(fetch(QStringLiteral("Book"), QStringLiteral("title == 'Two'"))), QStringList { "Two" });
    }
}

// An undo history keeps only what its steps name: every other object goes, and undo and redo after the
// release (and after a save in between) bring back exactly what was stored, in the context and in the
// store. A step whose object had gone would touch freed memory (caught by the sanitizer builds).
TEST_F(ReleaseTest, UndoSteps_KeepTheObjectsTheyName_TheRestGo_AndUndoAndRedoRestoreExactly)
{
    constexpr int kOthers = 30;
    for (int index = 0; index < kOthers; ++index)
        insertBook(QStringLiteral("Other %1").arg(index, 2, 10, QLatin1Char('0')));
    insertAuthor(QStringLiteral("Bob"));
    save();
    const auto book = [this](const QString &title) {
        return static_cast<TestBook *>(fetch(QStringLiteral("Book"), QStringLiteral("title == '%1'").arg(title)).value(0));
    };
    const auto bob = [this] {
        return fetch(QStringLiteral("Author"), QStringLiteral("name == 'Bob'")).value(0);
    };
    // Every book with its author, and every author with the number of its books, as `in` reads them.
    const auto state = [this](ManagedObjectContext *in) {
        QStringList lines = titles(fetch(QStringLiteral("Book"), {}, in), QStringLiteral("summary"));
        for (ManagedObject *author : fetch(QStringLiteral("Author"), {}, in))
            lines << QStringLiteral("%1: %2").arg(author->valueForKey(QStringLiteral("name")).toString())
                         .arg(author->relatedObjects(QStringLiteral("books")).size());
        lines.sort();
        return lines;
    };
    const auto stored = [&] { return state(newContext().get()); };
    const struct {
        const char *edit;
        std::function<void()> make;
    } cases[] = {
        { "a title", [&] { book(QStringLiteral("Two"))->setTitle(QStringLiteral("Deux")); } },
        { "an author, its books unread",
          [&] { book(QStringLiteral("One"))->setValueForKey(bob()->toVariant(), QStringLiteral("author")); } },
        { "an author, its books read",
          [&] {
              ManagedObject *to = bob();
              ASSERT_EQ(to->relatedObjects(QStringLiteral("books")).size(), 0);
              book(QStringLiteral("Three"))->setValueForKey(to->toVariant(), QStringLiteral("author"));
          } },
        { "a new book", [&] { insertBook(QStringLiteral("Four"))->setValueForKey(bob()->toVariant(), QStringLiteral("author")); } },
        { "a deletion", [&] { context->deleteObject(book(QStringLiteral("Two"))); } },
    };
    for (const auto &edit : cases) {
        SCOPED_TRACE(edit.edit);
        open();
        UndoManager undo;
        undo.setGroupsByEvent(false);
        context->setUndoManager(&undo);
        const QStringList before = state(context.get());
        undo.beginUndoGrouping();
        edit.make();
        undo.endUndoGrouping();
        context->processPendingChanges();
        const QStringList after = state(context.get());
        ASSERT_NE(after, before);
        save();

        // A long list read through: every row is made, then let go while the step stands.
        ASSERT_EQ(fetch(QStringLiteral("Book")).size(), after.size() - 2);
        const qsizetype made = context->objectCount();
        EXPECT_GE(context->releaseUnusedObjects(), kOthers);
        EXPECT_LE(context->objectCount(), made - kOthers);
        EXPECT_GT(context->objectCount(), 0) << "what the step names stays";

        undo.undo();
        context->processPendingChanges();
        EXPECT_EQ(state(context.get()), before);
        context->releaseUnusedObjects();
        EXPECT_EQ(state(context.get()), before) << "the redo step keeps what it names";
        save();
        EXPECT_EQ(stored(), before);

        context->releaseUnusedObjects();
        ASSERT_TRUE(undo.canRedo());
        undo.redo();
        context->processPendingChanges();
        EXPECT_EQ(state(context.get()), after);
        save();
        EXPECT_EQ(stored(), after);

        // The store goes back to its first state for the next case.
        context->releaseUnusedObjects();
        undo.undo();
        save();
        ASSERT_EQ(stored(), before);
        context->setUndoManager(nullptr);
    }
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
