/*
 * Tests stored-object behaviour in a context. Both ends of a relationship must stay in step, and a
 * to-many value read while changes are pending must come out right. Delete and deny rules apply
 * when changes are processed and saved. The file also covers key-value coding with collection
 * operators, lifecycle hooks, class lookup through entity parents, unknown keys, and finding the
 * stored object inside a variant. Most tests use the fixture's insert, save, open and fetch
 * helpers. After open() they fetch objects anew instead of reusing earlier pointers. labels()
 * sorts its result, so comparisons ignore order, while the fixture's titles is compared in the
 * order read.
 */
#include "ObjectStoreFixture.h"

#include "Platform/Core/Assert.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ObjectStoreError.h"

#include <random>

using ObjectTest = ObjectStoreTest;

namespace {

// Reads one key from each object as a string and sorts the result, so two lists of the same
// members compare equal whatever order the relationship returned them in.
QStringList labels(const QList<ManagedObject *> &objects, const char *key)
{
    QStringList result;
    for (const ManagedObject *object : objects)
        result << object->valueForKey(QString::fromLatin1(key)).toString();
    result.sort();
    return result;
}

} // namespace

TEST_F(ObjectTest, SettingToOne_KeepsTheInverseOnBothOwners)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *book = insertBook(QStringLiteral("b"));
    book->setValueForKey(ann->toVariant(), "author");
    EXPECT_EQ(ann->relatedObjects("books"), QList<ManagedObject *> { book });
    book->setValueForKey(bob->toVariant(), "author");
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty());
    EXPECT_EQ(bob->relatedObjects("books"), QList<ManagedObject *> { book });
    // Removing the book from Bob's to-many side clears the book's to-one side as well.
    bob->removeObject("books", book);
    EXPECT_EQ(book->author(), nullptr);
    ann->addObject("books", book);
    EXPECT_EQ(book->author(), ann);
    bob->addObject("books", book); // taken from its former owner
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty());
    EXPECT_EQ(book->author(), bob);
}

// The to-many side is watched, so it is kept in memory and every edge is written to it; setting an edge
// that stands already, from either side, must not list the member twice.
TEST_F(ObjectTest, EdgeSetAgainFromEitherSide_IsListedOnce)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    // Reading Ann's books once, before any edge is set, keeps that to-many side in memory; every
    // later edit then writes into it, which is where a duplicate could appear.
    ann->relatedObjects("books");
    TestBook *book = insertBook(QStringLiteral("b"));
    TestBook *other = insertBook(QStringLiteral("c"));
    book->setValueForKey(ann->toVariant(), "author");
    // The book is already Ann's, so this addObject, and the repeated setValueForKey after it,
    // restate a standing edge and must not list the book a second time.
    ann->addObject("books", book);
    book->setValueForKey(ann->toVariant(), "author");
    // The reverse order: the edge is added from the to-many side first, then set again from the
    // to-one side.
    ann->addObject("books", other);
    other->setValueForKey(ann->toVariant(), "author");
    EXPECT_EQ(labels(ann->relatedObjects("books"), "title"), (QStringList { "b", "c" }));
    // Moving the book to Bob and back leaves Ann with b and c once each, and Bob with nothing.
    book->setValueForKey(bob->toVariant(), "author");
    book->setValueForKey(ann->toVariant(), "author");
    EXPECT_EQ(labels(ann->relatedObjects("books"), "title"), (QStringList { "b", "c" }));
    EXPECT_TRUE(bob->relatedObjects("books").isEmpty());
}

TEST_F(ObjectTest, Relationships_SurviveReopeningFromEitherSide)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *one = insertBook(QStringLiteral("one"));
    TestBook *two = insertBook(QStringLiteral("two"));
    ann->setValueForKey(QVariantList { one->toVariant(), two->toVariant() }, "books");
    // Shelf and Note are made through the context without a test class and are set by key only.
    ManagedObject *shelf = context->insertNewObject(QStringLiteral("Shelf"));
    shelf->setValueForKey("top", "label");
    shelf->addObject("books", one);
    // The many-to-many edge is added from the book's side here, after one from the shelf's side,
    // so the reopen checks below cover both.
    two->addObject("shelves", shelf);
    ManagedObject *note = context->insertNewObject(QStringLiteral("Note"));
    note->setValueForKey("about Ann", "text");
    note->setValueForKey(ann->toVariant(), "owner"); // destination is an abstract parent
    save();

    open();
    const auto authors = fetch(QStringLiteral("Author"));
    ASSERT_EQ(authors.size(), 1);
    EXPECT_EQ(labels(authors[0]->relatedObjects("books"), "title"), QStringList({ "one", "two" }));
    EXPECT_EQ(labels(authors[0]->relatedObjects("notes"), "text"), QStringList { "about Ann" });

    open(); // and from the other ends, through faults
    const auto notes = fetch(QStringLiteral("Note"));
    ASSERT_EQ(notes.size(), 1);
    // Reached through the to-one side after reopening, the owner is read as an Author with its
    // name, although the relationship points at an abstract parent.
    ManagedObject *owner = notes[0]->relatedObject("owner");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->entity().name(), "Author");
    EXPECT_EQ(owner->valueForKey("name").toString(), "Ann");
    const auto shelves = fetch(QStringLiteral("Shelf"));
    EXPECT_EQ(labels(shelves[0]->relatedObjects("books"), "title"), QStringList({ "one", "two" }));
    const auto books = fetch(QStringLiteral("Book"));
    EXPECT_EQ(labels(books[0]->relatedObjects("shelves"), "label"), QStringList { "top" });
}

TEST_F(ObjectTest, ManyToManyChanges_AreStoredFromEitherSide)
{
    TestBook *book = insertBook(QStringLiteral("b"));
    ManagedObject *a = context->insertNewObject(QStringLiteral("Shelf"));
    ManagedObject *b = context->insertNewObject(QStringLiteral("Shelf"));
    a->setValueForKey("a", "label");
    b->setValueForKey("b", "label");
    book->setValueForKey(QVariantList { a->toVariant(), b->toVariant() }, "shelves");
    save();
    open();
    // Picks the one shelf labelled "a". Removing the book from the shelf's side must, after save
    // and reopen, leave the book with shelf b only and shelf a with no books.
    ManagedObject *shelfA = fetch(QStringLiteral("Shelf"), QStringLiteral("label == 'a'"))[0];
    shelfA->removeObject("books", fetch(QStringLiteral("Book"))[0]);
    save();
    open();
    EXPECT_EQ(labels(fetch(QStringLiteral("Book"))[0]->relatedObjects("shelves"), "label"), QStringList { "b" });
    EXPECT_TRUE(fetch(QStringLiteral("Shelf"), QStringLiteral("label == 'a'"))[0]->relatedObjects("books").isEmpty());
}

TEST_F(ObjectTest, UnsavedEdges_ShowInToManyReadLater)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *moved = insertBook(QStringLiteral("moved"));
    TestBook *staying = insertBook(QStringLiteral("staying"));
    moved->setValueForKey(ann->toVariant(), "author");
    staying->setValueForKey(ann->toVariant(), "author");
    save();
    open();
    // The to-many side is read only after the to-one sides changed.
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    auto *reloadedMoved = static_cast<TestBook *>(fetch(QStringLiteral("Book"), QStringLiteral("title == 'moved'"))[0]);
    // With the store holding Ann with moved and staying, "moved" goes to Bob and a new book goes
    // to Ann before either author's books are read. Ann must read fresh and staying, and Bob
    // moved.
    reloadedMoved->setValueForKey(bob->toVariant(), "author");
    TestBook *fresh = insertBook(QStringLiteral("fresh"));
    ManagedObject *reloadedAnn = fetch(QStringLiteral("Author"), QStringLiteral("name == 'Ann'"))[0];
    fresh->setValueForKey(reloadedAnn->toVariant(), "author");
    EXPECT_EQ(labels(reloadedAnn->relatedObjects("books"), "title"), QStringList({ "fresh", "staying" }));
    EXPECT_EQ(labels(bob->relatedObjects("books"), "title"), QStringList { "moved" });
}

// A to-many value read while objects are pending is what the store holds less the edges moved away, then
// the new objects' edges in the order they were inserted, then the changed objects' edges, each once; the
// changes made after the first such read count as well as those before it, and a save starts afresh.
TEST_F(ObjectTest, ToManyReadWhileObjectsArePending_AddsEachUnsavedEdgeOnceInTheirOrder)
{
    TestAuthor *storedAnn = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *storedBob = insertAuthor(QStringLiteral("Bob"));
    for (const char *title : { "s1", "s2", "s3", "s4" })
        insertBook(QString::fromLatin1(title));
    const QList<ManagedObject *> stored = fetch(QStringLiteral("Book"));
    for (int i = 0; i < 4; ++i)
        stored[i]->setValueForKey((i < 2 ? storedAnn : storedBob)->toVariant(), "author");
    save();
    open();
    // Fetches the first object of an entity matching a predicate; each predicate below matches
    // exactly one object.
    auto one = [&](const char *entity, const char *format) {
        return fetch(QString::fromLatin1(entity), QString::fromLatin1(format))[0];
    };
    ManagedObject *ann = one("Author", "name == 'Ann'");
    ManagedObject *bob = one("Author", "name == 'Bob'");
    auto *s1 = static_cast<TestBook *>(one("Book", "title == 's1'"));
    auto *s2 = static_cast<TestBook *>(one("Book", "title == 's2'"));
    auto *s3 = static_cast<TestBook *>(one("Book", "title == 's3'"));
    auto setAuthor = [](ManagedObject *book, ManagedObject *author) {
        book->setValueForKey(author ? author->toVariant() : QVariant(), "author");
    };

    TestBook *n1 = insertBook(QStringLiteral("n1"));
    // Read with only n1 pending and no edge changed, Bob's books are his stored s3 and s4.
    EXPECT_EQ(titles(bob->relatedObjects("books")), QStringList({ "s3", "s4" }));
    TestBook *n2 = insertBook(QStringLiteral("n2"));
    setAuthor(n2, ann);
    setAuthor(n1, bob);
    setAuthor(n1, ann);
    setAuthor(s3, ann);
    setAuthor(s1, bob);
    setAuthor(s1, ann);
    TestBook *n3 = insertBook(QStringLiteral("n3"));
    setAuthor(n3, ann);
    context->deleteObject(n3);
    context->processPendingChanges();
    setAuthor(s2, bob);
    TestBook *n4 = insertBook(QStringLiteral("n4"));
    setAuthor(n4, nullptr);
    // Traced for Ann. The store gives s1 and s2, less s2, which moved to Bob. s1 went to Bob and
    // back, so it stays in its stored place and is not repeated. New books follow in insertion
    // order: n1 and n2, but not n3, which was deleted, or n4, which has no author. Then come
    // changed books: s3. The result is s1, n1, n2, s3.
    EXPECT_EQ(titles(ann->relatedObjects("books")), QStringList({ "s1", "n1", "n2", "s3" }));
    // Refreshing Bob first makes his books read again from the store plus pending changes. The
    // store gives s3 and s4, less s3, which moved to Ann; s2 follows as a changed book. The result
    // is s4, s2.
    context->refreshObject(bob, false);
    EXPECT_EQ(titles(bob->relatedObjects("books")), QStringList({ "s4", "s2" }));

    // A changed object given back its stored values points where the store says again.
    context->refreshObject(s3, false);
    context->refreshObject(ann, false);
    // With s3 back at its stored author, Ann loses s3 and Bob gets it back at its stored place,
    // ahead of s4 and the changed s2.
    EXPECT_EQ(titles(ann->relatedObjects("books")), QStringList({ "s1", "n1", "n2" }));
    context->refreshObject(bob, false);
    EXPECT_EQ(titles(bob->relatedObjects("books")), QStringList({ "s3", "s4", "s2" }));

    save();
    TestBook *n5 = insertBook(QStringLiteral("n5"));
    setAuthor(n5, bob);
    context->refreshObject(bob, false);
    // After the save, the store holds s2, s3 and s4 for Bob, and the newly inserted n5 comes after
    // them.
    EXPECT_EQ(titles(bob->relatedObjects("books")), QStringList({ "s2", "s3", "s4", "n5" }));
}

// A to-many value read while only objects of other kinds are pending is what the store holds; once an
// object of its members' kind is pending (new, or a stored one changed), its unsaved edge shows, and once
// that object is given back its stored values, it no longer does.
TEST_F(ObjectTest, ToManyRead_ShowsUnsavedEdgesOfItsMembersKind_WhateverElseIsPending)
{
    TestAuthor *storedAnn = insertAuthor(QStringLiteral("Ann"));
    insertAuthor(QStringLiteral("Bob"));
    insertBook(QStringLiteral("s1"))->setValueForKey(storedAnn->toVariant(), "author");
    save();
    open();
    ManagedObject *ann = fetch(QStringLiteral("Author"), QStringLiteral("name == 'Ann'"))[0];
    ManagedObject *bob = fetch(QStringLiteral("Author"), QStringLiteral("name == 'Bob'"))[0];
    ManagedObject *s1 = fetch(QStringLiteral("Book"), QStringLiteral("title == 's1'"))[0];
    // Refreshes the author before reading, so each check computes the to-many value again from the
    // store and what is pending now.
    const auto booksOf = [this](ManagedObject *author) {
        context->refreshObject(author, false);
        return titles(author->relatedObjects("books"));
    };

    // Other kinds pending: a new author, a shelf, a note on Ann, a changed author.
    insertAuthor(QStringLiteral("Cy"));
    context->insertNewObject(QStringLiteral("Shelf"))->setValueForKey("top", "label");
    ManagedObject *note = context->insertNewObject(QStringLiteral("Note"));
    note->setValueForKey(ann->toVariant(), "owner");
    static_cast<TestAuthor *>(bob)->setName(QStringLiteral("Robert"));
    // Only a new author, a shelf, a note and a renamed author are pending, none of them a book, so
    // both authors read what the store holds: Ann s1, Bob nothing.
    EXPECT_EQ(booksOf(ann), QStringList { "s1" });
    EXPECT_EQ(booksOf(bob), QStringList());
    context->refreshObject(ann, false);
    // The note pending for Ann does show in her notes, its own to-many side.
    EXPECT_EQ(ann->relatedObjects("notes"), QList<ManagedObject *> { note });

    // The stored book moved, and no new book pending.
    s1->setValueForKey(bob->toVariant(), "author");
    EXPECT_EQ(booksOf(ann), QStringList());
    EXPECT_EQ(booksOf(bob), QStringList { "s1" });
    // Refreshing s1 gives it back its stored author, so Ann reads s1 again and Bob nothing.
    context->refreshObject(s1, false);
    EXPECT_EQ(booksOf(ann), QStringList { "s1" });
    EXPECT_EQ(booksOf(bob), QStringList());
    s1->setValueForKey(bob->toVariant(), "author");
    EXPECT_EQ(booksOf(bob), QStringList { "s1" });

    // Saved, then a new book: the pending objects are counted anew.
    save();
    EXPECT_EQ(booksOf(bob), QStringList { "s1" });
    insertBook(QStringLiteral("n1"))->setValueForKey(ann->toVariant(), "author");
    // After the save the pending objects are counted anew, so Ann reads only the new n1; the
    // stored s1 stays with Bob until moved below.
    EXPECT_EQ(booksOf(ann), QStringList { "n1" });
    s1->setValueForKey(ann->toVariant(), "author");
    // The new book comes before the changed stored one: n1, then s1.
    EXPECT_EQ(booksOf(ann), QStringList({ "n1", "s1" }));
    EXPECT_EQ(booksOf(bob), QStringList());
}

// Many pending changes, with to-many values read between them: each author's books as read are the books
// whose author is that author in memory, stored or new.
TEST_F(ObjectTest, ToManyReadAmongManyPendingChanges_MatchesEachBooksAuthor)
{
    constexpr int kAuthors = 30;
    constexpr int kBooks = 300;
    for (int a = 0; a < kAuthors; ++a)
        insertAuthor(QStringLiteral("a%1").arg(a));
    save();
    QList<ManagedObject *> authors = fetch(QStringLiteral("Author"));
    for (int b = 0; b < kBooks; ++b)
        insertBook(QStringLiteral("s%1").arg(b))->setValueForKey(authors[b % kAuthors]->toVariant(), "author");
    save();
    open();
    authors = fetch(QStringLiteral("Author"));
    QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    // A fixed seed makes each run draw the same sequence of changes, so any mismatch shows up
    // again on the next run.
    std::mt19937 generator(51);
    auto pick = [&](const QList<ManagedObject *> &from) {
        // Any member can be picked, and the same book may be picked again and again.
        return from[qsizetype(generator() % quint32(from.size()))];
    };
    auto check = [&](int round) {
        QHash<const ManagedObject *, QStringList> expected;
        // The expected books of each author come from each book's author as held in memory,
        // whether the book is stored or new.
        for (ManagedObject *book : fetch(QStringLiteral("Book"))) {
            if (const TestAuthor *author = static_cast<TestBook *>(book)->author())
                expected[author] << book->valueForKey(QStringLiteral("title")).toString();
        }
        for (ManagedObject *author : authors) {
            // Each author is refreshed before being read, so its books are computed again rather
            // than taken from an earlier read.
            context->refreshObject(author, false);
            QStringList wanted = expected.value(author);
            wanted.sort();
            EXPECT_EQ(labels(author->relatedObjects("books"), "title"), wanted) << round;
        }
    };
    for (int round = 0; round < 4; ++round) {
        for (int step = 0; step < 150; ++step) {
            switch (generator() % 5) {
            case 0: // a new book, given an author once or twice
                books << insertBook(QStringLiteral("n%1.%2").arg(round).arg(step));
                books.last()->setValueForKey(pick(authors)->toVariant(), "author");
                if (generator() % 2)
                    books.last()->setValueForKey(pick(authors)->toVariant(), "author");
                break;
            case 1: // a book moved
                pick(books)->setValueForKey(pick(authors)->toVariant(), "author");
                break;
            case 2: // a book left without an author
                pick(books)->setValueForKey(QVariant(), "author");
                break;
            case 3: // a book changed in its title only
                static_cast<TestBook *>(pick(books))->setTitle(QStringLiteral("t%1.%2").arg(round).arg(step));
                break;
            default: // a stored book given back its stored values
                // Only books that already exist in the store are refreshed back to their stored
                // values; inserted ones are left as they are.
                if (ManagedObject *book = pick(books); !book->isInserted())
                    context->refreshObject(book, false);
            }
            // At steps 0, 50 and 100 of each round, one author's books are read in the middle of
            // the changes, so later changes must still count in reads that follow.
            if (step % 50 == 0)
                pick(authors)->relatedObjects("books"); // read between the changes
        }
        check(round);
        // Saving after round 1 means rounds 2 and 3 start from a store that holds the changes of
        // rounds 0 and 1.
        if (round == 1)
            save();
    }
}

TEST_F(ObjectTest, DeleteRules_NullifyAndCascadeWhenProcessed)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("b"));
    book->setValueForKey(ann->toVariant(), "author");
    ManagedObject *chapter = context->insertNewObject(QStringLiteral("Chapter"));
    book->addObject("chapters", chapter);
    ManagedObject *shelf = context->insertNewObject(QStringLiteral("Shelf"));
    shelf->addObject("books", book);
    save();

    context->deleteObject(book);
    EXPECT_EQ(book->author(), ann); // rules run at processPendingChanges
    context->processPendingChanges();
    // Processing calls prepareForDeletion on the book and then applies the rules: the author and
    // shelf sides are cleared, and the chapter is deleted with the book.
    EXPECT_EQ(book->calls.last(), "prepareForDeletion");
    EXPECT_EQ(book->author(), nullptr);
    EXPECT_TRUE(ann->relatedObjects("books").isEmpty());
    EXPECT_TRUE(shelf->relatedObjects("books").isEmpty());
    EXPECT_TRUE(chapter->isDeleted()); // cascade
    save();
    open();
    EXPECT_TRUE(fetch(QStringLiteral("Chapter")).isEmpty());
    EXPECT_TRUE(fetch(QStringLiteral("Shelf"))[0]->relatedObjects("books").isEmpty());
    // Ann survives, because only the edge to her is cleared, not Ann herself.
    EXPECT_EQ(fetch(QStringLiteral("Author")).size(), 1);
}

TEST_F(ObjectTest, DenyRule_FailsTheSaveWhileInUse)
{
    ManagedObject *publisher = context->insertNewObject(QStringLiteral("Publisher"));
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    publisher->addObject("authors", ann);
    save();
    context->deleteObject(publisher);
    Error error;
    // The publisher still has Ann among its authors, so the save fails with DeleteDenied.
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code(), ObjectStoreError::DeleteDenied);
    // A separate context still finds one publisher in the store.
    EXPECT_EQ(fetch(QStringLiteral("Publisher"), {}, newContext().get()).size(), 1);
    context->deleteObject(ann); // once its authors go too, the publisher may go
    save();
    EXPECT_TRUE(fetch(QStringLiteral("Publisher"), {}, newContext().get()).isEmpty());
}

TEST_F(ObjectTest, KeyValueCoding_WalksRelationshipsAndOperators)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    // Pages are 100, 250 and 50, and each price is pages × 10^-2: 1.00, 2.50 and 0.50.
    for (int pages : { 100, 250, 50 }) {
        TestBook *book = insertBook(QStringLiteral("p%1").arg(pages));
        book->setValueForKey(pages, "pages");
        book->setValueForKey(Decimal(pages).multipliedByPowerOf10(-2).toString(), "price");
        ann->addObject("books", book);
    }
    TestBook *first = static_cast<TestBook *>(ann->relatedObjects("books")[0]);
    EXPECT_EQ(first->valueForKeyPath(QStringLiteral("author.name")).toString(), "Ann");
    // Count 3, sum 400, max 250. @min on titles compares strings, so "p100" sorts before "p250"
    // and "p50". The prices sum to 4, and the average of pages is 400/3 as a Decimal.
    EXPECT_EQ(ann->valueForKeyPath(QStringLiteral("books.@count")).toInt(), 3);
    EXPECT_EQ(ann->valueForKeyPath(QStringLiteral("books.@sum.pages")).toLongLong(), 400);
    EXPECT_EQ(ann->valueForKeyPath(QStringLiteral("books.@max.pages")).toLongLong(), 250);
    EXPECT_EQ(ann->valueForKeyPath(QStringLiteral("books.@min.title")).toString(), "p100");
    EXPECT_EQ(ann->valueForKeyPath(QStringLiteral("books.@sum.price")).value<Decimal>(), Decimal::fromString(u"4"));
    EXPECT_EQ(ann->valueForKeyPath(QStringLiteral("books.@avg.pages")).value<Decimal>().toString(),
              "133.33333333333333333333333333333333333");
    // summary joins the title and the author's name. shout reads the title in capitals, and
    // setting shout stores the lowercased value as the title.
    EXPECT_EQ(first->valueForKey("summary").toString(), "p100 by Ann");
    EXPECT_EQ(first->valueForKey("shout").toString(), "P100");
    first->setValueForKey("LOUD", "shout");
    EXPECT_EQ(first->title(), "loud");
    EXPECT_FALSE(first->valueForKey("nothing").isValid());
    // Predicates read managed objects like any other key-value object.
    EXPECT_EQ(fetch(QStringLiteral("Author"), QStringLiteral("ANY books.pages > 200")).size(), 1);
    EXPECT_EQ(fetch(QStringLiteral("Book"), QStringLiteral("author.name BEGINSWITH 'A'")).size(), 3);
}

TEST_F(ObjectTest, PrimitiveSet_IsAChangeButTellsNobody)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    save();
    // The undo stack is emptied after the save, so canUndo below reflects only the quiet set.
    context->undoManager()->removeAllActions();
    book->setTitleQuietly(QStringLiteral("quiet"));
    EXPECT_EQ(book->title(), "quiet");
    EXPECT_EQ(context->updatedObjects(), QList<ManagedObject *> { book });
    EXPECT_EQ(context->undoManager()->canUndo(), false);
}

TEST_F(ObjectTest, LifecycleHooks_RunInOrder)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    EXPECT_EQ(book->calls, QStringList { "awakeFromInsert" });
    save();
    context->deleteObject(book);
    save();
    // The delete shows prepareForDeletion, then a second willSave and didSave pair for the save
    // that removes the book.
    EXPECT_EQ(book->calls,
              QStringList({ "awakeFromInsert", "willSave", "didSave", "prepareForDeletion", "willSave", "didSave" }));
}

TEST_F(ObjectTest, RelationshipGivenTheWrongKindOfValue_KeepsItsValue)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("b"));
    book->setValueForKey(ann->toVariant(), "author");
    ManagedObject *shelf = context->insertNewObject(QStringLiteral("Shelf"));
    // A string, an integer and an object of the wrong entity are each set as the author; none of
    // them may replace Ann.
    const QVariant wrong[] = { QStringLiteral("Ann@Author"), qint64(12), shelf->toVariant() };
    for (const QVariant &value : wrong) {
        book->setValueForKey(value, "author");
        EXPECT_EQ(book->author(), ann) << value.typeName();
    }
    // A value that is no list, and a shelf added to a to-many of books, are both ignored, so Ann's
    // books stay just the book.
    ann->setValueForKey(QStringLiteral("not a list"), "books");
    ann->addObject("books", shelf);
    EXPECT_EQ(ann->relatedObjects("books"), QList<ManagedObject *> { book });
    book->setValueForKey(QVariant(), "author"); // null clears
    EXPECT_EQ(book->author(), nullptr);
}

TEST(ManagedObjectClass, EntityWithoutClass_TakesTheNearestAncestorsClass)
{
    // Root names its class by this registered name. Middle and Leaf name none, so Leaf should get
    // the class of its nearest ancestor that names one. Loose has no such ancestor and should get
    // a plain object.
    ObjectClassRegistry::registerClass<TestAuthor>(QStringLiteral("TestAuthorBase"));
    Error error;
    const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(R"({"version":"T1","entities":[
        {"name":"Root","abstract":true,"className":"TestAuthorBase","attributes":[{"name":"name","type":"string"}]},
        {"name":"Middle","parent":"Root","abstract":true},
        {"name":"Leaf","parent":"Middle"},
        {"name":"Loose","attributes":[{"name":"name","type":"string"}]}]})",
                                                                     {}, &error);
    ASSERT_TRUE(model) << error.toString().toStdString();
    QTemporaryDir dir;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(dir.filePath(QStringLiteral("Store.db")), &error));
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);

    EXPECT_NE(dynamic_cast<TestAuthor *>(context.insertNewObject(QStringLiteral("Leaf"))), nullptr);
    ManagedObject *loose = context.insertNewObject(QStringLiteral("Loose"));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(dynamic_cast<TestAuthor *>(loose), nullptr);
}

TEST_F(ObjectTest, SettingAKeyTheEntityLacks_IsAnAssertionInTestsAndAWarningInTheApplication)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    // In the throwing mode, the misspelt key raises AssertionFailure and the name keeps its value.
    EXPECT_THROW(ann->setValueForKey(QStringLiteral("x"), QStringLiteral("nmae")), AssertionFailure);
    EXPECT_EQ(ann->name(), QStringLiteral("Ann"));

    // The application logs the dropped value and goes on.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
              if (type == QtWarningMsg)
                  warnings.append(message);
          });
    // Abort mode stands in for the application. The call is expected to return and log one warning
    // naming the entity and the quoted key. Throw mode and the previous handler are restored
    // before any assertion.
    Assertions::setMode(Assertions::Mode::Abort);
    ann->setValueForKey(QStringLiteral("x"), QStringLiteral("nmae"));
    Assertions::setMode(Assertions::Mode::Throw);
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("Author")) && warnings[0].contains(QLatin1String("\"nmae\"")))
        << warnings[0].toStdString();

    // Keys a class answers through its own hooks are not unknown.
    TestBook *book = insertBook(QStringLiteral("quiet"));
    // shout is answered by the class's own hook, so it is not treated as unknown and the title
    // takes the lowercased value.
    book->setValueForKey(QStringLiteral("LOUD"), QStringLiteral("shout"));
    EXPECT_EQ(book->title(), QStringLiteral("loud"));
}

namespace {

// Key-value objects that are no stored objects, and a stored object whose ManagedObject part does not
// start the object.
struct Record : KeyValueCoding
{
    // Answers every key with an invalid value. It is a key-value object but not a stored one.
    QVariant valueForKey(const QString &) const override { return {}; }
};

// Placed before ManagedObject in TaggedObject, so the ManagedObject part does not start the
// object; tag lets the test check that pointers are adjusted correctly.
struct Tagged
{
    virtual ~Tagged() = default;
    int tag = 7;
};

// A key-value object with a second base, still holding no stored object, which fromVariant must
// reject.
struct RecordWithObject : Record, Tagged
{
};

class TaggedObject : public Tagged, public ManagedObject
{
};

} // namespace

// The object a value holds is found for every class, asked again and again (the answer is remembered per
// class), and nothing is made of what holds no stored object.
TEST(ManagedObjectFromVariant, FindsTheStoredObjectOfEveryClassAndNothingElse)
{
    ManagedObject plain;
    TaggedObject tagged;
    Record record;
    RecordWithObject recordWithObject;
    // Two rounds, so the second checks the answer remembered per class from the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ManagedObject::fromVariant(plain.toVariant()), &plain);
        // The result must equal the TaggedObject pointer converted to ManagedObject; reading tag
        // back through the downcast shows the offset was applied both ways.
        EXPECT_EQ(ManagedObject::fromVariant(tagged.toVariant()), static_cast<ManagedObject *>(&tagged));
        EXPECT_EQ(static_cast<TaggedObject *>(ManagedObject::fromVariant(tagged.toVariant()))->tag, 7);
        EXPECT_EQ(ManagedObject::fromVariant(KeyValue::fromObject(&record)), nullptr);
        EXPECT_EQ(ManagedObject::fromVariant(KeyValue::fromObject(&recordWithObject)), nullptr);
        EXPECT_EQ(ManagedObject::fromVariant(QVariant(17)), nullptr);
        EXPECT_EQ(ManagedObject::fromVariant(QVariant()), nullptr);
    }
}
