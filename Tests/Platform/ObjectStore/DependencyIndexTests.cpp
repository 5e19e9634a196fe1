/*
 * Tests how the context's dependency index records which stored properties each slot of a
 * dependent entity reads, and what a change of those properties invalidates. The fixture registers
 * Book with two slots and adds one key path to slot kSlot; the tests then insert and save objects,
 * reopen the store and change values. Where the way back from the changed object to its books is
 * loaded, each reached book's invalidatedSlots records the slot. Where it is not loaded, the Book
 * slot's generation counter is raised instead, so every book's value counts as stale at once.
 */
#include "Platform/ObjectStore/ObjectStoreFixture.h"

#include "Platform/ObjectStore/DependencyIndex.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include <algorithm>

namespace {

// Slot that bookDependsOn registers a path in; it lies within the two slots registered for Book.
constexpr int kSlot = 1;

class DependencyIndexTest : public ObjectStoreTest
{
protected:
    const EntityDescription &entity(const char *name) const
    {
        // Dereferenced without a check, so the name must be an entity of the coordinator's model.
        return *coordinator->model().entity(QString::fromLatin1(name));
    }

    // Books depend on `path`; registered in the context's index.
    void bookDependsOn(const QString &path)
    {
        DependencyIndex &index = context->dependencyIndex();
        // Runs on every call, so a test that adds two paths registers Book again each time.
        index.registerDependent(entity("Book"), 2);
        // An ASSERT in a helper returns only from the helper; the split turns "author.name" into
        // {"author", "name"}.
        ASSERT_TRUE(index.addDependency(entity("Book"), kSlot, path.split(QLatin1Char('.'))));
    }

    DependencyIndex::Generation bookGeneration() const
    {
        // Reads slot kSlot of the per-slot generation array, which is nullptr until Book is
        // registered.
        return context->dependencyIndex().generations(entity("Book"))[kSlot];
    }
};

} // namespace

TEST_F(DependencyIndexTest, Paths_OnlyStoredPropertiesRegister)
{
    DependencyIndex &index = context->dependencyIndex();
    EXPECT_FALSE(index.isRegistered(entity("Book")));
    EXPECT_EQ(index.generations(entity("Book")), nullptr);
    index.registerDependent(entity("Book"), 2);
    EXPECT_TRUE(index.isRegistered(entity("Book")));
    const struct
    {
        const char *path;
        bool stored;
    } cases[] = {
        { "title", true },          { "author.name", true },        { "author.books.title", true },
        { "chapters.heading", true }, { "author.publisher", true }, { "summary", false },
        { "author.summary", false }, { "title.length", false },     { "", false },
    };
    for (const auto &c : cases) {
        // SkipEmptyParts makes the "" case an empty path, which must be refused.
        const QStringList path = QString::fromLatin1(c.path).split(QLatin1Char('.'), Qt::SkipEmptyParts);
        // Rows marked false are expected to be refused: a path through an attribute such as
        // "title.length" has nowhere to go after "title".
        EXPECT_EQ(index.addDependency(entity("Book"), kSlot, path), c.stored) << c.path;
    }
}

// The way back from the changed object is followed where it is in memory; where it is not, every book's
// value goes stale at once.
TEST_F(DependencyIndexTest, Change_InvalidatesWhatItReachesOrEveryValueWhenTheWayBackIsNotInMemory)
{
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    TestBook *first = insertBook(QStringLiteral("One"));
    TestBook *second = insertBook(QStringLiteral("Two"));
    TestBook *other = insertBook(QStringLiteral("Other"));
    first->setValueForKey(author->toVariant(), QStringLiteral("author"));
    second->setValueForKey(author->toVariant(), QStringLiteral("author"));
    save();
    const ManagedObjectID authorID = author->objectID();
    const ManagedObjectID firstID = first->objectID();
    // The index in use is the reopened context's, so the paths are added after open() and nothing
    // is loaded yet.
    open();
    bookDependsOn(QStringLiteral("author.name"));
    bookDependsOn(QStringLiteral("title"));

    auto *fetched = static_cast<TestBook *>(context->existingObjectWithID(firstID));
    fetched->setTitle(QStringLiteral("One, revised"));
    // A book's own property invalidates that book's slot directly and leaves the generation at 0.
    EXPECT_EQ(fetched->invalidatedSlots, QList<int> { kSlot }) << "a book's own title";
    EXPECT_EQ(bookGeneration(), 0u);

    auto *fetchedAuthor = static_cast<TestAuthor *>(context->existingObjectWithID(authorID));
    // The author's books are not loaded, so the name change cannot reach them one by one.
    ASSERT_FALSE(fetchedAuthor->loadedValue(QStringLiteral("books")));
    fetchedAuthor->setName(QStringLiteral("Anne"));
    EXPECT_EQ(bookGeneration(), 1u) << "the author's books are not read: every book's value is stale";

    // Loading the books makes the way back available, so the next rename reaches each book and
    // leaves the generation at 1.
    const QList<ManagedObject *> books = fetchedAuthor->relatedObjects(QStringLiteral("books"));
    ASSERT_EQ(books.size(), 2);
    fetched->invalidatedSlots.clear();
    fetchedAuthor->setName(QStringLiteral("Annie"));
    EXPECT_EQ(bookGeneration(), 1u);
    for (ManagedObject *book : books)
        EXPECT_EQ(static_cast<TestBook *>(book)->invalidatedSlots.count(kSlot), 1);
    // other has no author; it is kept only so that no book outside the author's set is touched.
    Q_UNUSED(other);
}

// Values of several slots and entities follow one stored value along two ways back, registered in turn:
// each value of each way goes stale once, in the objects its way reaches or, where that way is not in
// memory, through its own generation alone.
TEST_F(DependencyIndexTest, ValuesSharingAWayBack_GoStaleOnceEachWhateverTheOrderTheyCameIn)
{
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    for (const char *title : { "One", "Two" })
        insertBook(QString::fromLatin1(title))->setValueForKey(author->toVariant(), QStringLiteral("author"));
    save();
    const ManagedObjectID authorID = author->objectID();
    open();
    DependencyIndex &index = context->dependencyIndex();
    // Book gets three slots and Author two; the paths below are interleaved between the two
    // entities.
    index.registerDependent(entity("Book"), 3);
    index.registerDependent(entity("Author"), 2);
    const struct
    {
        const char *dependent;
        int slot;
        const char *path;
    } registered[] = {
        { "Book", 0, "author.name" }, { "Author", 0, "name" }, { "Book", 1, "author.name" },
        { "Author", 1, "name" },      { "Book", 2, "title" },
    };
    for (const auto &r : registered)
        ASSERT_TRUE(index.addDependency(entity(r.dependent), r.slot, QString::fromLatin1(r.path).split(QLatin1Char('.'))));
    const auto generations = [&] {
        const DependencyIndex::Generation *book = index.generations(entity("Book"));
        return QList<DependencyIndex::Generation> { book[0], book[1], book[2] };
    };
    // The order in which slots are invalidated is not asserted, so the lists are compared sorted.
    const auto sorted = [](QList<int> invalidated) {
        std::sort(invalidated.begin(), invalidated.end());
        return invalidated;
    };

    auto *fetched = static_cast<TestAuthor *>(context->existingObjectWithID(authorID));
    ASSERT_FALSE(fetched->loadedValue(QStringLiteral("books")));
    fetched->setName(QStringLiteral("Anne"));
    EXPECT_EQ(sorted(fetched->invalidatedSlots), (QList<int> { 0, 1 }));
    // Book slots 0 and 1 go from 0 to 1, once each, although both share the path author.name; slot
    // 2 reads title and stays at 0.
    EXPECT_EQ(generations(), (QList<DependencyIndex::Generation> { 1, 1, 0 })) << "the books are not read";

    const QList<ManagedObject *> books = fetched->relatedObjects(QStringLiteral("books"));
    ASSERT_EQ(books.size(), 2);
    fetched->invalidatedSlots.clear();
    fetched->setName(QStringLiteral("Annie"));
    EXPECT_EQ(sorted(fetched->invalidatedSlots), (QList<int> { 0, 1 }));
    EXPECT_EQ(generations(), (QList<DependencyIndex::Generation> { 1, 1, 0 }));
    for (ManagedObject *book : books)
        EXPECT_EQ(sorted(static_cast<TestBook *>(book)->invalidatedSlots), (QList<int> { 0, 1 }));
}

TEST_F(DependencyIndexTest, RelationshipChanges_InvalidateBothOwners)
{
    // Registered before the inserts, on the same context, so the changes below are tracked.
    bookDependsOn(QStringLiteral("author.name"));
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *book = insertBook(QStringLiteral("One"));
    book->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    // Cleared so that only the move from ann to bob is counted.
    book->invalidatedSlots.clear();
    bob->addObject(QStringLiteral("books"), book);
    // At least once, because both the old and the new owner's sides change.
    EXPECT_GE(book->invalidatedSlots.count(kSlot), 1) << "the book's author changed";
    book->invalidatedSlots.clear();
    ann->setName(QStringLiteral("Anne"));
    // After the move, ann no longer reaches the book.
    EXPECT_TRUE(book->invalidatedSlots.isEmpty()) << "no longer the book's author";
    bob->setName(QStringLiteral("Robert"));
    EXPECT_EQ(book->invalidatedSlots.count(kSlot), 1);
}

TEST_F(DependencyIndexTest, RollbackAndReset_InvalidateWhatTheyChange)
{
    TestBook *book = insertBook(QStringLiteral("One"));
    save();
    bookDependsOn(QStringLiteral("title"));
    book->setTitle(QStringLiteral("Changed"));
    book->invalidatedSlots.clear();
    // Rollback restores the saved title "One", which counts as a change of title.
    context->rollback();
    EXPECT_EQ(book->invalidatedSlots, QList<int> { kSlot }) << "the title went back";
    const DependencyIndex::Generation before = bookGeneration();
    context->reset();
    // Only a rise is asserted after reset, not a specific count.
    EXPECT_GT(bookGeneration(), before);
}
