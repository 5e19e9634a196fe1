/*
 * Checks that a fetch predicate naming managed objects can be rewritten to name their object IDs,
 * then rewritten again to name the objects of a second context, and that this context then fetches
 * the same books. The fixture saves three authors with four books each and keeps both lists.
 * withObjectIDs runs first and yields an empty optional when it cannot carry the filter. Its
 * result then goes to withObjectsOf with the target context.
 */
#include "ObjectStoreFixture.h"

#include "Platform/ObjectStore/PredicateTransfer.h"

namespace {

class PredicateTransferTest : public ObjectStoreTest
{
protected:
    // Three authors times four books gives the twelve books asserted below, titled "<name> <n>".
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        for (const char *name : { "Austen", "Brontë", "Carroll" }) {
            TestAuthor *author = insertAuthor(QString::fromUtf8(name));
            authors.append(author);
            for (int number = 1; number <= 4; ++number)
                insertBook(QStringLiteral("%1 %2").arg(author->name()).arg(number))
                    ->setValueForKey(KeyValue::fromObject(author), QStringLiteral("author"));
        }
        // The save must come before the fetch and the cases, so every object has a stored ID for
        // withObjectIDs to carry.
        save();
        books = fetch(QStringLiteral("Book"));
        ASSERT_EQ(books.size(), 12);
    }

    static QVariant object(ManagedObject *value) { return KeyValue::fromObject(value); }

    QList<TestAuthor *> authors;
    QList<ManagedObject *> books;
};

// A filter holding objects of one context, carried to another: the other context fetches the same
// objects, judged by its store (it reads no object the filter leaves out).
TEST_F(PredicateTransferTest, ObjectsOfOneContext_AreThoseOfTheSameIDsInAnother)
{
    const struct
    {
        const char *format;
        QVariantList arguments;
        qsizetype found;
        // Carried books are registered in the other context, so they are added to the limit on
        // books read.
        qsizetype booksNamed; // books among the arguments: the other context has them as faults
    } cases[] = {
        { "author == %@", { object(authors[1]) }, 4, 0 },
        { "author != %@ AND title ENDSWITH '1'", { object(authors[0]) }, 2, 0 },
        { "author IN %@", { QVariantList { object(authors[0]), object(authors[2]) } }, 8, 0 },
        { "NOT (SELF IN %@) AND author == %@", { QVariantList { object(books[0]), object(books[1]) }, object(authors[0]) }, 2, 2 },
        { "author.name BEGINSWITH 'C' OR SELF == %@", { object(books[1]) }, 5, 1 },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.format);
        const PredicatePtr predicate = Predicate::parse(QString::fromLatin1(test.format), test.arguments);
        QStringList expected = titles(context->executeFetchRequest(FetchRequest(QStringLiteral("Book"), predicate)));
        ASSERT_EQ(expected.size(), test.found);

        const std::optional<PredicatePtr> carried = PredicateTransfer::withObjectIDs(predicate);
        ASSERT_TRUE(carried.has_value());
        // A fresh context has registered nothing yet, so the count below sees only what the fetch
        // and the carried filter brought in.
        std::unique_ptr<ManagedObjectContext> other = newContext();
        const PredicatePtr there = PredicateTransfer::withObjectsOf(*carried, *other);
        Error error;
        const QList<ManagedObject *> found = other->executeFetchRequest(FetchRequest(QStringLiteral("Book"), there), &error);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        for (const ManagedObject *book : found)
            EXPECT_EQ(book->managedObjectContext(), other.get());
        QStringList listed = titles(found);
        // There are no sort descriptors, so only the sets of titles are compared.
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected);
        qsizetype booksRead = 0;
        for (const ManagedObject *book : std::as_const(books))
            booksRead += other->objectRegisteredForID(book->objectID()) ? 1 : 0;
        // For example, the NOT (SELF IN ...) case allows at most 2 found plus 2 named, so 4 of the
        // 12 books.
        EXPECT_LE(booksRead, test.found + test.booksNamed) << "books the filter leaves out were read";
    }
}

// What another context cannot tell: a new object, without a stored counterpart. A filter without objects
// and none at all go as they are.
TEST_F(PredicateTransferTest, NewObjectsCannotBeCarried_OtherFiltersGoAsTheyAre)
{
    // Dickens is never saved, so he has no stored ID.
    TestAuthor *unsaved = insertAuthor(QStringLiteral("Dickens"));
    EXPECT_FALSE(PredicateTransfer::withObjectIDs(Predicate::parse(QStringLiteral("author == %@"), { object(unsaved) })));
    const QVariantList both { object(authors[0]), object(unsaved) };
    // One unsaved member is enough to refuse a list, even though authors[0] is saved.
    EXPECT_FALSE(PredicateTransfer::withObjectIDs(Predicate::parse(QStringLiteral("author IN %@"), { QVariant(both) })));

    const PredicatePtr plain = Predicate::parse(QStringLiteral("title CONTAINS 'e' AND pages > 0"));
    const std::optional<PredicatePtr> carried = PredicateTransfer::withObjectIDs(plain);
    ASSERT_TRUE(carried && *carried);
    EXPECT_EQ(**carried, *plain);
    EXPECT_EQ(*PredicateTransfer::withObjectsOf(plain, *context), *plain);
    // A null filter gives an optional that holds a null pointer, not an empty optional. Nothing to
    // carry is thus kept apart from cannot carry.
    EXPECT_EQ(PredicateTransfer::withObjectIDs(nullptr), std::optional<PredicatePtr>(PredicatePtr()));
}

} // namespace
