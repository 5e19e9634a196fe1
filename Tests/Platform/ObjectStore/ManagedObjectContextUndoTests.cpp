/*
 * Tests undo and redo in the managed object context using the fixture's books, authors and
 * chapters. Most tests build objects, save or turn the event loop, and then call removeAllActions
 * so the undo stack holds only the change under test. They then turn the event loop again so that
 * change closes as one step. Each test then undoes or redoes and checks values, both sides of
 * relationships, lifecycle calls, validity and hasChanges.
 */
#include "ObjectStoreFixture.h"

#include "Platform/Undo/UndoManager.h"

using UndoTest = ObjectStoreTest;

// Pages and the first title edit share one loop turn, and the next edit comes in another, so there
// are 2 steps. The first undo restores "second"; the second restores "first" and pages 0 together.
TEST_F(UndoTest, ChangesOfOneEventLoopTurn_AreOneStep)
{
    TestBook *book = insertBook(QStringLiteral("first"));
    save();
    turnEventLoop();
    UndoManager *undo = context->undoManager();
    // Drops the steps left by the insertion, so undoCount counts only the edits that follow.
    undo->removeAllActions();
    book->setTitle(QStringLiteral("second"));
    book->setValueForKey(12, "pages");
    turnEventLoop();
    book->setTitle(QStringLiteral("third"));
    turnEventLoop();
    EXPECT_EQ(undo->undoCount(), 2);
    undo->undo();
    EXPECT_EQ(book->title(), "second");
    undo->undo();
    EXPECT_EQ(book->title(), "first");
    EXPECT_EQ(book->valueForKey("pages").toInt(), 0);
    EXPECT_FALSE(context->hasChanges()); // back to what is saved
    undo->redo();
    EXPECT_EQ(book->title(), "second");
    EXPECT_EQ(book->valueForKey("pages").toInt(), 12);
}

// Moving the book to Bob changes three places: book.author, Ann's books and Bob's books. Undo must
// restore all three, and redo must move them back.
TEST_F(UndoTest, RelationshipChange_RestoresEveryFormerOwner)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *book = insertBook(QStringLiteral("b"));
    ann->addObject("books", book);
    turnEventLoop();
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    bob->addObject("books", book);
    turnEventLoop();
    undo->undo();
    EXPECT_EQ(book->author(), ann);
    EXPECT_EQ(ann->relatedObjects("books"), QList<ManagedObject *> { book });
    EXPECT_TRUE(bob->relatedObjects("books").isEmpty());
    undo->redo();
    EXPECT_EQ(book->author(), bob);
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty());
}

// The former owner's books were never read while the book moved away; someone starts watching the author
// before the move is undone, so the undo reads the list and must not add the book a second time.
TEST_F(UndoTest, RelationshipChange_UndoneIntoAnUnreadWatchedSide_HoldsTheObjectOnce)
{
    TestAuthor *savedAnn = insertAuthor(QStringLiteral("Ann"));
    insertAuthor(QStringLiteral("Bob"));
    savedAnn->addObject("books", insertBook(QStringLiteral("b")));
    save();
    // Reopening and fetching again gives objects whose books lists have not been read yet, which
    // is the state this test needs.
    open();
    auto *book = static_cast<TestBook *>(fetch(QStringLiteral("Book")).value(0));
    auto *bob = static_cast<TestAuthor *>(fetch(QStringLiteral("Author"), QStringLiteral("name == 'Bob'")).value(0));
    ASSERT_TRUE(book && bob);
    turnEventLoop();
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    bob->addObject("books", book);
    turnEventLoop();
    // Ann is fetched only after the move, so her books list was not read while the book left it.
    TestAuthor *ann = static_cast<TestAuthor *>(fetch(QStringLiteral("Author"), QStringLiteral("name == 'Ann'")).value(0));
    ASSERT_TRUE(ann);
    struct : KeyValueObserver
    {
        void observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *) override { }
    } watcher;
    // The observer does nothing; it only makes Ann watched before the undo.
    ann->addObserver(&watcher, "name");
    undo->undo();
    EXPECT_EQ(book->author(), ann);
    EXPECT_EQ(ann->relatedObjects("books"), QList<ManagedObject *> { book });
    EXPECT_TRUE(bob->relatedObjects("books").isEmpty());
    // Removed before watcher, a local, goes out of scope.
    ann->removeObserver(&watcher, "name");
}

TEST_F(UndoTest, Deletion_UndoneBringsBackTheSameObjectWithItsRelationships)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("b"));
    ann->addObject("books", book);
    ManagedObject *chapter = context->insertNewObject(QStringLiteral("Chapter"));
    book->addObject("chapters", chapter);
    save();
    turnEventLoop();
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    // Clears the recorded lifecycle calls, so the check below sees only those from the deletion
    // and its undo.
    book->calls.clear();

    context->deleteObject(book);
    turnEventLoop(); // delete rules run before the step closes, inside it
    EXPECT_TRUE(chapter->isDeleted());
    // The chapter's cascaded deletion counts in the same single step as the book's.
    EXPECT_EQ(undo->undoCount(), 1);
    undo->undo();
    EXPECT_FALSE(book->isDeleted());
    EXPECT_FALSE(chapter->isDeleted());
    EXPECT_EQ(book->author(), ann);
    EXPECT_EQ(book->relatedObjects("chapters"), QList<ManagedObject *> { chapter });
    EXPECT_EQ(book->calls, QStringList({ "prepareForDeletion", "awakeFromUndo" }));
    EXPECT_FALSE(context->hasChanges());
}

// Once the deletion is saved, the book is invalid. Undo must make it valid again as a new
// insertion linked to Ann, and a save and reopen must then find exactly one book.
TEST_F(UndoTest, SavedDeletion_UndoneReinsertsTheObject)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("b"));
    ann->addObject("books", book);
    save();
    turnEventLoop();
    context->undoManager()->removeAllActions();
    context->deleteObject(book);
    turnEventLoop();
    save();
    EXPECT_FALSE(book->isValid());
    context->undoManager()->undo();
    EXPECT_TRUE(book->isValid());
    EXPECT_TRUE(book->isInserted());
    EXPECT_EQ(book->author(), ann);
    save();
    open();
    const auto books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(static_cast<TestBook *>(books[0])->author()->name(), "Ann");
}

// Undoing an insertion that was never saved makes the book invalid, unlinks it from Ann and leaves
// no changes. Redo inserts the same object again with its author.
TEST_F(UndoTest, Insertion_UndoneRemovesTheObjectAndRedoneBringsItBack)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    save();
    turnEventLoop();
    context->undoManager()->removeAllActions();
    TestBook *book = insertBook(QStringLiteral("new"));
    ann->addObject("books", book);
    turnEventLoop();
    context->undoManager()->undo();
    EXPECT_FALSE(book->isValid());
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty());
    EXPECT_TRUE(fetch(QStringLiteral("Book")).isEmpty());
    EXPECT_FALSE(context->hasChanges());
    context->undoManager()->redo();
    EXPECT_TRUE(book->isInserted());
    EXPECT_EQ(book->author(), ann);
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList { "new" });
}

// With event grouping off, only the begin/end pairs form steps, so there are 2. The edition change
// made while registration is disabled belongs to neither step. The second step holds only the
// closure, which restores the title captured before the quiet setter ran.
TEST_F(UndoTest, ExplicitGroupsAndDisabledRegistration_AreHonoured)
{
    TestBook *book = insertBook(QStringLiteral("a"));
    save();
    turnEventLoop();
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    book->setTitle(QStringLiteral("b"));
    book->setValueForKey(3, "pages");
    undo->endUndoGrouping();
    undo->disableUndoRegistration();
    book->setValueForKey(4, "edition");
    undo->enableUndoRegistration();
    // An explicit action of its own, as undoable setters register.
    undo->beginUndoGrouping();
    const QString before = book->title();
    book->setTitleQuietly(QStringLiteral("c"));
    undo->registerUndo(book, [book, before] { book->setTitle(before); });
    undo->endUndoGrouping();
    EXPECT_EQ(undo->undoCount(), 2);
    undo->undo();
    EXPECT_EQ(book->title(), "b");
    undo->undo();
    EXPECT_EQ(book->title(), "a");
    EXPECT_EQ(book->valueForKey("pages").toInt(), 0);
    EXPECT_EQ(book->valueForKey("edition").toInt(), 4); // not registered, so not undone
    // Turns grouping by event back on, the mode the other tests here depend on.
    undo->setGroupsByEvent(true);
}

// Changes made without undo after a save are rolled back alone when asked to keep the history: the
// steps before stay and still undo; a plain rollback clears them.
TEST_F(UndoTest, RollbackKeepingTheHistory_DropsUnregisteredChangesAndKeepsTheSteps)
{
    TestBook *book = insertBook(QStringLiteral("first"));
    save();
    turnEventLoop();
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    book->setTitle(QStringLiteral("second"));
    turnEventLoop();
    save();

    undo->disableUndoRegistration();
    book->setTitle(QStringLiteral("applied"));
    TestBook *added = insertBook(QStringLiteral("added"));
    undo->enableUndoRegistration();
    // The title goes from "applied" back to the saved "second" and the added book becomes invalid,
    // while the one step ("first" to "second") stays.
    context->rollback(ManagedObjectContext::UndoHistory::Keep);
    EXPECT_EQ(book->title(), "second");
    EXPECT_FALSE(added->isValid());
    ASSERT_EQ(undo->undoCount(), 1);
    undo->undo();
    EXPECT_EQ(book->title(), "first");

    book->setTitle(QStringLiteral("third"));
    turnEventLoop();
    // A rollback without Keep also clears the steps, so nothing is left to undo.
    context->rollback();
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(UndoTest, PrivateContext_HasNoUndoManager)
{
    // A context on a private queue has no undo manager, while the fixture's context does.
    ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    EXPECT_EQ(background.undoManager(), nullptr);
    EXPECT_NE(context->undoManager(), nullptr);
}
