/*
 * Checks that related objects are read ahead: by prefetch along key paths, by
 * relationshipKeyPathsForPrefetching on a request, by batched fetches that answer with faults, and
 * by loadFaults over chosen faults. The fixture saves Ann and Bob, each with books "<name> 1" and
 * "<name> 2"; book n gets chapters numbered 1..n, six chapters in all. It then reopens the store
 * so nothing starts read. The tests check loadedValue, which reports only values already loaded,
 * and isFault, so a read that happens too early or not at all shows up. Several cases call open()
 * or newContext() to start from a context that has read nothing.
 */
#include "ObjectStoreFixture.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

namespace {

class PrefetchTest : public ObjectStoreTest
{
protected:
    // Two authors with two books each, every book with one chapter per page, saved; then the store is
    // opened anew, so every object is read from it.
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        for (const char *name : { "Ann", "Bob" }) {
            TestAuthor *author = insertAuthor(QString::fromLatin1(name));
            for (int book = 1; book <= 2; ++book) {
                TestBook *written = insertBook(QStringLiteral("%1 %2").arg(QString::fromLatin1(name)).arg(book));
                written->setValueForKey(author->toVariant(), QStringLiteral("author"));
                // Book 1 gets one chapter and book 2 gets two, so each author has three chapters
                // and the store has six.
                for (int number = 1; number <= book; ++number) {
                    ManagedObject *chapter = context->insertNewObject(QStringLiteral("Chapter"));
                    chapter->setValueForKey(number, QStringLiteral("number"));
                    chapter->setValueForKey(written->toVariant(), QStringLiteral("book"));
                }
            }
        }
        save();
        open();
    }

    // The sort by name makes index 0 Ann and index 1 Bob in every test.
    QList<ManagedObject *> authors()
    {
        return context->executeFetchRequest(
            FetchRequest(QStringLiteral("Author"), {}, { SortDescriptor(QStringLiteral("name")) }));
    }

    // A to-many value's order is not what these tests compare, so the titles are sorted.
    // valueForKey may read a book that is still a fault.
    static QStringList sortedTitles(const QVariant &books)
    {
        QStringList titles;
        for (const QVariant &book : books.toList())
            titles << ManagedObject::fromVariant(book)->valueForKey(QStringLiteral("title")).toString();
        titles.sort();
        return titles;
    }
};

} // namespace

TEST_F(PrefetchTest, ToManyPath_ReadsEveryValueOnTheWay)
{
    const QList<ManagedObject *> fetched = authors();
    ASSERT_EQ(fetched.size(), 2);
    // Nothing is loaded before the prefetch, so anything loaded afterwards was read by it.
    EXPECT_FALSE(fetched[0]->loadedValue(QStringLiteral("books")));
    // A single path of two steps loads both the authors' books and those books' chapters.
    context->prefetch(fetched, { QStringLiteral("books.chapters") });
    ASSERT_TRUE(fetched[0]->loadedValue(QStringLiteral("books")));
    EXPECT_EQ(sortedTitles(*fetched[0]->loadedValue(QStringLiteral("books"))), (QStringList { "Ann 1", "Ann 2" }));
    EXPECT_EQ(sortedTitles(*fetched[1]->loadedValue(QStringLiteral("books"))), (QStringList { "Bob 1", "Bob 2" }));
    for (ManagedObject *author : fetched) {
        for (const QVariant &element : author->loadedValue(QStringLiteral("books"))->toList()) {
            ManagedObject *book = ManagedObject::fromVariant(element);
            const std::optional<QVariant> chapters = book->loadedValue(QStringLiteral("chapters"));
            ASSERT_TRUE(chapters) << "read with the books";
            // A title ending in '2' means the second book, which has two chapters; the first has
            // one.
            EXPECT_EQ(chapters->toList().size(), book->valueForKey(QStringLiteral("title")).toString().endsWith('2') ? 2 : 1);
            for (const QVariant &chapter : chapters->toList())
                EXPECT_FALSE(ManagedObject::fromVariant(chapter)->isFault());
        }
    }
}

// A to-one path reads the objects at its end, which were faults.
TEST_F(PrefetchTest, ToOnePath_FulfilsTheFaultsAtItsEnd)
{
    FetchRequest request(QStringLiteral("Chapter"));
    // The request loads each chapter's book and that book's author along with the chapters.
    request.relationshipKeyPathsForPrefetching = { QStringLiteral("book.author") };
    const QList<ManagedObject *> chapters = context->executeFetchRequest(request);
    // Two authors times three chapters gives six.
    ASSERT_EQ(chapters.size(), 6);
    for (ManagedObject *chapter : chapters) {
        const std::optional<QVariant> book = chapter->loadedValue(QStringLiteral("book"));
        ASSERT_TRUE(book);
        ManagedObject *bookObject = ManagedObject::fromVariant(*book);
        ASSERT_NE(bookObject, nullptr);
        EXPECT_FALSE(bookObject->isFault());
        const std::optional<QVariant> author = bookObject->loadedValue(QStringLiteral("author"));
        ASSERT_TRUE(author);
        EXPECT_FALSE(ManagedObject::fromVariant(*author)->isFault());
    }
}

// Unsaved edges of the context win over what the store says, as when the value is read one by one.
TEST_F(PrefetchTest, PendingChanges_AreAppliedToWhatIsRead)
{
    const QList<ManagedObject *> fetched = authors();
    ManagedObject *ann = fetched[0];
    ManagedObject *bob = fetched[1];
    const QList<ManagedObject *> bobsBooks = context->executeFetchRequest(
        FetchRequest(QStringLiteral("Book"), Predicate::parse(QStringLiteral("title == 'Bob 1'"))));
    ASSERT_EQ(bobsBooks.size(), 1);
    // This moves "Bob 1" to Ann in the context only; the store still gives it to Bob.
    bobsBooks[0]->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    TestBook *draft = insertBook(QStringLiteral("Ann 3"));
    draft->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    // Nothing is loaded yet, so the values below come from the prefetch itself, with the pending
    // edges merged in.
    ASSERT_FALSE(ann->loadedValue(QStringLiteral("books")));

    context->prefetch(fetched, { QStringLiteral("books") });
    // Ann's two stored books, plus the moved "Bob 1", plus the unsaved draft "Ann 3", give four.
    EXPECT_EQ(sortedTitles(*ann->loadedValue(QStringLiteral("books"))), (QStringList { "Ann 1", "Ann 2", "Ann 3", "Bob 1" }));
    // Bob keeps only "Bob 2", because the store's edge to "Bob 1" is overridden by the unsaved
    // change.
    EXPECT_EQ(sortedTitles(*bob->loadedValue(QStringLiteral("books"))), QStringList { "Bob 2" });
}

// Reading one fault reads the other faults of its entity with it: the books of all chapters at once.
TEST_F(PrefetchTest, Fault_ReadsOtherFaultsOfItsEntityWithIt)
{
    const QList<ManagedObject *> chapters = fetch(QStringLiteral("Chapter"));
    ASSERT_EQ(chapters.size(), 6);
    QList<ManagedObject *> books;
    for (ManagedObject *chapter : chapters) {
        // The chapters are fetched whole, but their to-one book is only a fault that this reads
        // without firing.
        ManagedObject *book = ManagedObject::fromVariant(*chapter->loadedValue(QStringLiteral("book")));
        // Six chapters point to four books (1 + 2 per author), so duplicates are dropped.
        if (!books.contains(book))
            books.append(book);
    }
    ASSERT_EQ(books.size(), 4);
    for (ManagedObject *book : books)
        EXPECT_TRUE(book->isFault());
    // Reading one title fires its fault, and the loop below checks that the other three books were
    // read too.
    EXPECT_FALSE(books[0]->valueForKey(QStringLiteral("title")).toString().isEmpty());
    for (ManagedObject *book : books)
        EXPECT_FALSE(book->isFault()) << "read in the same batch";
}

// A batched fetch that SQL filters and orders alone gives faults, the same objects in the same order as a
// fetch of whole objects; where memory must judge (a computed key) or sort, objects are read whole.
TEST_F(PrefetchTest, BatchedFetch_GivesFaultsWhereSqlDecidesAlone)
{
    struct Case
    {
        const char *format;
        const char *sortKey;
        // faults tells whether the batched fetch should answer with faults (SQL decides alone) or
        // with objects read whole.
        bool faults;
    };
    const Case cases[] = {
        { "", "title", true },
        { "pages >= 0", "title", true },
        { "title BEGINSWITH 'Bob'", "", true },
        { "shout BEGINSWITH 'ANN'", "title", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // An empty format stands for no predicate, and an empty sort key below stands for no sort.
        FetchRequest request(QStringLiteral("Book"), *c.format ? Predicate::parse(QString::fromLatin1(c.format)) : nullptr);
        if (*c.sortKey)
            request.sortDescriptors = { SortDescriptor(QString::fromLatin1(c.sortKey), false) };
        // A separate context without a batch size gives the reference objects and order.
        auto whole = newContext();
        const QList<ManagedObject *> expected = whole->executeFetchRequest(request);
        ASSERT_FALSE(expected.isEmpty());

        // Reopening drops what the fixture's context has read, so isFault below reflects the
        // batched fetch alone.
        open();
        // A batch of 2 is smaller than the four books, so results span more than one batch.
        request.fetchBatchSize = 2;
        const QList<ManagedObject *> batched = context->executeFetchRequest(request);
        ASSERT_EQ(batched.size(), expected.size());
        for (ManagedObject *object : batched)
            EXPECT_EQ(object->isFault(), c.faults);
        for (qsizetype i = 0; i < batched.size(); ++i) {
            EXPECT_EQ(batched[i]->objectID(), expected[i]->objectID());
            EXPECT_EQ(batched[i]->valueForKey(QStringLiteral("title")), expected[i]->valueForKey(QStringLiteral("title")));
        }
        // Fetching again must give the same pointers, one object per stored ID, not new copies.
        EXPECT_EQ(context->executeFetchRequest(request), batched) << "one object per stored ID";
    }
}

// A list reads the rows it shows: loadFaults reads the faults given, and no others.
TEST_F(PrefetchTest, LoadFaults_ReadsTheGivenFaultsOnly)
{
    FetchRequest request(QStringLiteral("Chapter"), {}, { SortDescriptor(QStringLiteral("number")) });
    // A batch size gives faults here, since this request has no predicate and sorts on a stored
    // column.
    request.fetchBatchSize = 3;
    const QList<ManagedObject *> chapters = context->executeFetchRequest(request);
    ASSERT_EQ(chapters.size(), 6);
    // mid(1, 3) is indices 1, 2 and 3.
    context->loadFaults(chapters.mid(1, 3));
    for (qsizetype i = 0; i < chapters.size(); ++i)
        EXPECT_EQ(chapters[i]->isFault(), i < 1 || i > 3) << i;
    // Sorted numbers are 1,1,1,1,2,2, because four books each start with chapter 1. So index 2,
    // which was loaded, is 1.
    EXPECT_EQ(chapters[2]->valueForKey(QStringLiteral("number")).toInt(), 1);
}

// The faults given are read whether their keys lie close together (read as one range of the table, the rows
// between skipped) or far apart, in any order, whole or in part: exactly those, each with its own values;
// a fault whose row another context deleted stays a fault.
TEST_F(PrefetchTest, LoadFaults_OfKeysCloseOrFarApart_ReadsExactlyTheirRows)
{
    // Sixty chapters without a book, numbered 100..159, get keys saved in sequence for the range
    // and gap cases.
    for (int number = 0; number < 60; ++number)
        context->insertNewObject(QStringLiteral("Chapter"))->setValueForKey(100 + number, QStringLiteral("number"));
    save();
    // The keys of the 60 chapters by number, saved one after another.
    QList<qint64> keys(60);
    for (ManagedObject *chapter : fetch(QStringLiteral("Chapter"), QStringLiteral("number >= 100")))
        keys[chapter->valueForKey(QStringLiteral("number")).toInt() - 100] = chapter->objectID().key();
    // Any slot still 0 would mean a number missing from the fetch.
    ASSERT_FALSE(keys.contains(0));
    // Chapters 104 and 130 are deleted and saved through another context; this context is never
    // told.
    const QList<int> gone { 4, 30 };
    {
        // The inner scope ends that context before the cases run.
        auto other = newContext();
        for (ManagedObject *chapter : fetch(QStringLiteral("Chapter"), QStringLiteral("number IN {104, 130}"), other.get()))
            other->deleteObject(chapter);
        save(other.get());
    }
    struct Case
    {
        const char *name;
        QList<int> given; // by number less 100
        // partly loads only the number key, which leaves the object a fault that is partly read.
        bool partly;
    };
    const QList<Case> cases {
        { "a run, backwards", { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }, false },
        { "every other row", { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18 }, false },
        { "every other row, in part", { 40, 42, 44, 46, 48, 50, 52, 54, 56, 58 }, true },
        { "far apart", { 59, 0, 30, 15 }, false },
        { "far apart, in part", { 1, 57, 29 }, true },
        { "a run and a few more", { 28, 29, 30, 31, 32, 33, 3, 4, 5 }, false },
        { "one row", { 20 }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reopens the store, so all sixty chapters start unread.
        open();
        const EntityDescription *entity = context->persistentStoreCoordinator()->model().entity(QStringLiteral("Chapter"));
        QList<ManagedObject *> chapters;
        for (const qint64 key : std::as_const(keys)) {
            // Objects built from the stored keys are faults that nothing has read yet.
            chapters << context->objectWithID(
                ManagedObjectID(entity, context->persistentStoreCoordinator()->storeIdentifier(), key, false));
        }
        QList<ManagedObject *> given;
        for (const int number : c.given)
            given << chapters[number];
        if (c.partly)
            context->loadFaults(given, { QStringLiteral("number") });
        else
            context->loadFaults(given);
        for (qsizetype number = 0; number < chapters.size(); ++number) {
            // For example, "far apart" gives {59, 0, 30, 15}; 30 is deleted, so only 0, 15 and 59
            // count as read.
            const bool read = c.given.contains(int(number)) && !gone.contains(int(number));
            ManagedObject *chapter = chapters[number];
            // A chapter stays a fault when it was not read or was read only in part.
            EXPECT_EQ(chapter->isFault(), !read || c.partly) << number;
            EXPECT_EQ(chapter->isPartlyRead(), read && c.partly) << number;
            if (read) {
                // Each read object holds its own row's number, so rows skipped inside a range are
                // not handed to a neighbour.
                EXPECT_EQ(chapter->valueForKey(QStringLiteral("number")).toInt(), 100 + number) << number;
            }
        }
    }
}

// Members read for many owners at once stand in each owner's value in the order a read of that owner alone
// gives (by key), also where the owners' members were saved interleaved.
TEST_F(PrefetchTest, ToManyOfInterleavedOwners_KeepsEachOwnersKeyOrder)
{
    TestBook *first = insertBook(QStringLiteral("first"));
    TestBook *second = insertBook(QStringLiteral("second"));
    for (int number = 1; number <= 6; ++number) {
        ManagedObject *chapter = context->insertNewObject(QStringLiteral("Chapter"));
        chapter->setValueForKey(number, QStringLiteral("number"));
        // Chapters 3 and 6 go to "first" and the others to "second", so the two owners' rows are
        // saved interleaved.
        chapter->setValueForKey((number % 3 == 0 ? first : second)->toVariant(), QStringLiteral("book"));
    }
    save();

    const auto numbers = [](const QVariant &chapters) {
        QList<int> result;
        for (const QVariant &chapter : chapters.toList())
            result << ManagedObject::fromVariant(chapter)->valueForKey(QStringLiteral("number")).toInt();
        return result;
    };
    // Sorting by title puts "first" before "second" in both fetches.
    const FetchRequest books(QStringLiteral("Book"), {}, { SortDescriptor(QStringLiteral("title")) });
    // This context reads each book's chapters one at a time, and that order is the reference.
    auto single = newContext();
    QList<QList<int>> expected;
    for (ManagedObject *book : single->executeFetchRequest(books))
        expected << numbers(book->valueForKey(QStringLiteral("chapters")));

    // Reopening ensures the prefetch, not earlier reads, fills the chapters.
    open();
    const QList<ManagedObject *> fetched = context->executeFetchRequest(books);
    context->prefetch(fetched, { QStringLiteral("chapters") });
    QList<QList<int>> prefetched;
    for (ManagedObject *book : fetched)
        prefetched << numbers(*book->loadedValue(QStringLiteral("chapters")));
    EXPECT_EQ(prefetched, expected);
    // This proves the reference holds first's chapters, so the equality above is not between two
    // empty lists.
    EXPECT_TRUE(expected.contains(QList<int>({ 3, 6 })));
}
