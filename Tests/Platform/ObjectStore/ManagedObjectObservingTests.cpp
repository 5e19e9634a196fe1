/*
 * Tests change notification on stored objects. A small recorder collects each after-change notice
 * an object sends. Each test drives setters, relationship edits, dependent keys, key paths through
 * relationships, or teardown, then compares what the recorder holds. Observers are registered per
 * key with addObserver, and most tests remove them when done. The last two tests only check that
 * destroying a context, or objects still registered with each other, completes without a crash.
 */
#include "ObjectStoreFixture.h"

namespace {

// Records each after-change notice in arrival order, so changes[i] and keyPaths[i] describe the
// same notice.
class ObjectRecorder : public KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *, const KeyValueChange &change,
                                void *) override
    {
        // Prior notices, sent before a change, are skipped so each change is counted once; every
        // size asserted below relies on this.
        if (change.isPrior)
            return;
        keyPaths << keyPath;
        changes.push_back(change);
    }
    QStringList keyPaths;
    std::vector<KeyValueChange> changes;
};

} // namespace

using ObservingTest = ObjectStoreTest;

TEST_F(ObservingTest, Setters_NotifyWithOldAndNewValues)
{
    TestBook *book = insertBook(QStringLiteral("old"));
    ObjectRecorder recorder;
    book->addObserver(&recorder, "title");
    book->setTitle(QStringLiteral("new"));
    book->setTitle(QStringLiteral("new")); // no change, no notification
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].oldValue.toString(), "old");
    EXPECT_EQ(recorder.changes[0].newValue.toString(), "new");
    // setTitleQuietly changes the title without notifying, so the count stays at one. The will/did
    // pair below then announces the change by hand, and the notice carries "quiet" as its new
    // value because the title already holds it.
    book->setTitleQuietly(QStringLiteral("quiet"));
    EXPECT_EQ(recorder.changes.size(), 1u);
    book->willChangeValueForKey("title"); // announcing the quiet change
    book->didChangeValueForKey("title");
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].newValue.toString(), "quiet");
    // Unregister before the recorder, a local, goes out of scope.
    book->removeObserver(&recorder, "title");
}

TEST_F(ObservingTest, ToManyChanges_ArriveAsInsertionAndRemovalOnBothSides)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *book = insertBook(QStringLiteral("b"));
    ObjectRecorder annBooks;
    ObjectRecorder bobBooks;
    ObjectRecorder bookAuthor;
    ann->addObserver(&annBooks, "books");
    bob->addObserver(&bobBooks, "books");
    book->addObserver(&bookAuthor, "author");
    // Bob's addObject takes the book from Ann. Ann's observer sees an Insertion and then a
    // Removal, Bob's sees one Insertion, and the book's author observer sees two changes, the
    // second going from Ann to Bob.
    ann->addObject("books", book);
    bob->addObject("books", book);
    ASSERT_EQ(annBooks.changes.size(), 2u);
    EXPECT_EQ(annBooks.changes[0].kind, KeyValueChange::Insertion);
    EXPECT_EQ(annBooks.changes[1].kind, KeyValueChange::Removal);
    // To-many change values are lists, so the removed book is read as element 0 of oldValue.
    EXPECT_EQ(ManagedObject::fromVariant(annBooks.changes[1].oldValue.toList().value(0)), book);
    ASSERT_EQ(bobBooks.changes.size(), 1u);
    EXPECT_EQ(bobBooks.changes[0].kind, KeyValueChange::Insertion);
    ASSERT_EQ(bookAuthor.changes.size(), 2u);
    EXPECT_EQ(ManagedObject::fromVariant(bookAuthor.changes[1].oldValue), ann);
    EXPECT_EQ(ManagedObject::fromVariant(bookAuthor.changes[1].newValue), bob);
}

// Set from the to-one side, an edge tells the observers of the to-many side what joined and left;
// a to-many side nobody observes changes all the same.
TEST_F(ObservingTest, ToOneSetFromTheBook_TellsTheObservedToManySide_AndChangesTheOther)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *book = insertBook(QStringLiteral("b"));
    (void)bob->valueForKey(QStringLiteral("books")); // loaded, unobserved
    ObjectRecorder annBooks;
    ann->addObserver(&annBooks, "books");
    // Setting the to-one side to Ann and then to Bob must reach Ann's observer as one insertion
    // and one removal. Bob's books are never observed, yet they still take the book, as the checks
    // further down show.
    book->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    book->setValueForKey(bob->toVariant(), QStringLiteral("author"));
    ASSERT_EQ(annBooks.changes.size(), 2u);
    EXPECT_EQ(annBooks.changes[0].kind, KeyValueChange::Insertion);
    EXPECT_EQ(ManagedObject::fromVariant(annBooks.changes[0].newValue.toList().value(0)), book);
    EXPECT_EQ(annBooks.changes[1].kind, KeyValueChange::Removal);
    EXPECT_EQ(ManagedObject::fromVariant(annBooks.changes[1].oldValue.toList().value(0)), book);
    // After the move, Ann's books read back empty and Bob's hold exactly the book.
    EXPECT_TRUE(ann->valueForKey(QStringLiteral("books")).toList().isEmpty());
    const QVariantList bobs = bob->valueForKey(QStringLiteral("books")).toList();
    ASSERT_EQ(bobs.size(), 1);
    EXPECT_EQ(ManagedObject::fromVariant(bobs[0]), book);
    ann->removeObserver(&annBooks, "books");
}

TEST_F(ObservingTest, DependentKeyAcrossRelationship_FollowsTheAuthor)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *book = insertBook(QStringLiteral("T"));
    book->setValueForKey(ann->toVariant(), "author");
    ObjectRecorder recorder;
    // summary follows both the title and the author's name across the relationship. Traced: rename
    // Ann gives "T by Anna", move to Bob gives "T by Bob", rename Bob gives "T by Robert", retitle
    // gives "U by Robert". Ann's later rename must not be heard once the book has left her, so
    // there are exactly four values.
    book->addObserver(&recorder, "summary");
    ann->setName(QStringLiteral("Anna"));
    book->setValueForKey(bob->toVariant(), "author");
    ann->setName(QStringLiteral("not heard"));
    bob->setName(QStringLiteral("Robert"));
    book->setTitle(QStringLiteral("U"));
    QStringList values;
    for (const KeyValueChange &change : recorder.changes)
        values << change.newValue.toString();
    EXPECT_EQ(values, QStringList({ "T by Anna", "T by Bob", "T by Robert", "U by Robert" }));
    // The move's notice carries the summary as it stood before the move.
    EXPECT_EQ(recorder.changes[1].oldValue.toString(), "T by Anna");
}

TEST_F(ObservingTest, KeyPathThroughToOne_SurvivesReplacementAndDeletion)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("T"));
    book->setValueForKey(ann->toVariant(), "author");
    save();
    ObjectRecorder recorder;
    // Observing a path through the to-one author; after Ann is deleted and saved, the author is
    // null and the last notice's new value is invalid.
    book->addObserver(&recorder, "author.name");
    context->deleteObject(ann);
    save();
    EXPECT_EQ(book->author(), nullptr);
    ASSERT_FALSE(recorder.changes.empty());
    EXPECT_FALSE(recorder.changes.back().newValue.isValid());
    context->reset(); // objects stay, observations keep working or go quietly
    book->removeObserver(&recorder, "author.name");
}

TEST_F(ObservingTest, ObserversOfObjectsGoneWithTheContext_AreReleased)
{
    ObjectRecorder recorder;
    {
        // A second context, with its objects and their registrations, is destroyed at the end of
        // this scope while the recorder lives on.
        auto other = newContext();
        TestBook *book = insertBook(QStringLiteral("T"), other.get());
        book->addObserver(&recorder, "title");
        book->addObserver(&recorder, "summary");
    }
    // The context and its objects are gone; the recorder must not point at them any more.
    SUCCEED();
}

TEST_F(ObservingTest, ObjectsObservingEachOther_TearDownInAnyOrder)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("T"));
    book->setValueForKey(ann->toVariant(), "author");
    // The two objects observe each other, the book through Ann's books and Ann through the book's
    // summary, so whichever is destroyed first is still registered with the other.
    ann->addObserver(book, "books.title");
    book->addObserver(ann, "summary");
    context.reset(); // objects destroyed in creation order while still registered with each other
    SUCCEED();
}
