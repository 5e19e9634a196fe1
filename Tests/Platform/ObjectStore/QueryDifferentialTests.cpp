/*
 * Checks that fetches against a saved library store agree with QueryDifferential::mismatch, which
 * returns an empty text when it finds no disagreement and a description otherwise. The fixture
 * fills and saves a library, opens a second context to take an Author from the stored rows, and
 * only then makes unsaved changes in the main context, so each fetch there mixes stored rows with
 * pending ones. The tests feed mismatch seeded random requests, written predicate formats under
 * several sorts and a limit window, and predicates nested sixty levels deep that are built from
 * objects.
 */
#include "ObjectStoreFixture.h"
#include "QueryDifferential.h"

#include "Platform/Predicates/CompoundPredicate.h"

#include <random>

namespace {

struct RandomChooser
{
    std::mt19937 generator;
    // Draws uniformly from 0 to n - 1, so pick(3) gives 0, 1 or 2; n must be positive for that
    // range to hold a value.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); }
};

class QueryDifferentialTest : public ObjectStoreTest
{
protected:
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        // The library's objects are kept so the written cases can pass particular books, authors
        // and chapters as arguments.
        library = QueryDifferential::populate(*context);
        // Saving before newContext lets the second context read the library from the store.
        save();
        other = newContext();
        // QList::value(0) gives nullptr when the fetch finds no Author, so foreign may be null.
        foreign = other->executeFetchRequest(FetchRequest(QStringLiteral("Author"))).value(0);
        // Runs after the save, so these changes stay pending in the main context and never reach
        // the second one.
        QueryDifferential::makePendingChanges(*context, library);
    }

    QueryDifferential::Library library;
    // Owns the context that foreign belongs to, so foreign stays valid for the whole test.
    std::unique_ptr<ManagedObjectContext> other;
    ManagedObject *foreign = nullptr;
};

} // namespace

TEST_F(QueryDifferentialTest, GeneratedRequests_GiveWhatMemoryGives)
{
    constexpr int kRequests = 500;
    // The fixed seed makes the 500 requests the same on every run, so the request index in a
    // failure message can be reproduced.
    RandomChooser chooser { std::mt19937(20240521) };
    QueryDifferential::RequestGenerator generator(chooser, library, foreign);
    for (int i = 0; i < kRequests; ++i) {
        const FetchRequest request = generator.request();
        const QString difference = QueryDifferential::mismatch(*context, request);
        // ASSERT stops at the first disagreement, naming its index and the reported difference.
        ASSERT_TRUE(difference.isEmpty()) << "request " << i << ": " << difference.toStdString();
    }
}

TEST_F(QueryDifferentialTest, WrittenRequests_GiveWhatMemoryGives)
{
    ManagedObject *renamed = library.authors[1];
    struct Case
    {
        const char *format;
        QVariantList arguments;
    };
    // Each format is parsed with its arguments; the empty and null texts check that every text, a
    // null title too, begins and ends with the empty text.
    const Case cases[] = {
        { "title ==[cd] 'emile'", {} },
        { "title BEGINSWITH[c] 'straß'", {} },
        { "title CONTAINS[cd] 'E'", {} },
        { "title LIKE[c] '*e*'", {} },
        { "title LIKE 'a\\\\*b'", {} },
        { "title < 'b' AND title >= ''", {} },
        { "title > %@", { QString::fromUtf8("\uE000") } },
        // Found by fuzzing: every text, a null one (stored as "") too, begins and ends with the empty text.
        { "title ENDSWITH %@", { QStringLiteral("") } },
        { "title BEGINSWITH[cd] %@", { QStringLiteral("") } },
        { "title ENDSWITH %@", { QString() } },
        { "%@ IN title", { QStringLiteral("") } },
        { "NOT (pages > 0)", {} },
        { "copies != 1", {} },
        { "price > 0.1", {} },
        { "price == 0.10", {} },
        { "price BETWEEN {0, 2}", {} },
        { "price < %@", { 1.5 } },
        { "weight > 0.1 OR weight == nil", {} },
        { "pages IN {-100, 300, 'x', nil}", {} },
        { "published BETWEEN %@", { QVariantList { QueryDifferential::day(1), QueryDifferential::day(4) } } },
        { "author.name ==[cd] 'zebra'", {} },
        { "author == %@", { renamed->toVariant() } },
        { "author.publisher.name ==[c] 'EMILE'", {} },
        { "ANY chapters.number >= 2", {} },
        { "ALL chapters.number < 2", {} },
        { "NONE chapters.heading CONTAINS[d] 'e'", {} },
        { "chapters.@count > 1", {} },
        { "author.books.@count == 5", {} },
        { "chapters CONTAINS %@", { library.chapters[1]->toVariant() } },
        { "summary CONTAINS 'by' AND pages > 100", {} },
        { "SELF IN %@", { QVariantList { library.books[0]->toVariant(), library.books[8]->toVariant() } } },
        { "inPrint == YES AND edition != 1", {} },
        { "cover == %@", { QByteArray("abc") } },
        { "price > author.books.@sum.price", {} },
        { "author.books.@sum.price <= price OR author.books.@sum.price == nil", {} },
        { "author.books.@sum.price >= 1.5", {} },
        { "author.books.@sum.price == 0", {} },
        { "NOT (pages < chapters.@count) AND copies >= edition", {} },
        { "price <= author.books.@sum.price AND NONE chapters.number > 1", {} },
        // ANYs of an OR over the same members, beside other parts and ANYs over other members.
        { "ANY chapters.number >= 2 OR ANY chapters.heading CONTAINS[cd] 'e' OR title == 'x'", {} },
        { "ANY chapters.number > 2 OR NOT (ANY chapters.heading == 'x') OR ANY chapters.number < 1", {} },
        { "(ANY chapters.number > 1 AND ANY chapters.heading BEGINSWITH 'a') OR ANY chapters.number == 1", {} },
        { "ANY chapters.number >= 3 OR ANY author.books.pages > 100 OR ANY chapters.heading ENDSWITH[c] 'E'", {} },
        { "NOT (ANY chapters.number == 1 OR ANY chapters.number == 2)", {} },
        // ANYs whose tests read further (joined) objects, merged; an only condition over members names the
        // rows it reads, through a to-one relationship too.
        { "ANY chapters.book.title CONTAINS[c] 'e' OR ANY chapters.number == 1", {} },
        { "NOT (ANY chapters.book.author.name ==[c] 'zebra' OR ANY chapters.number == 2)", {} },
        { "ANY author.books.pages > 100", {} },
        { "ANY chapters.number >= 2 AND ANY author.books.chapters.heading CONTAINS[d] 'e'", {} },
        // An only condition that ORs the rows' own tests with ANYs over several members (a search) names the
        // rows each group of members passes.
        { "title CONTAINS[cd] 'e' OR ANY chapters.heading CONTAINS[cd] 'e' OR author.name ==[c] 'zebra'"
          " OR ANY author.books.title BEGINSWITH[c] 'a' OR ANY chapters.number == 3",
          {} },
        { "ANY chapters.book.title CONTAINS 'x' OR pages == nil OR NOT (ANY chapters.heading == nil)", {} },
    };
    for (const Case &test : cases) {
        Error error;
        // On a parse failure the error is filled, and the ASSERT ends the test with the format and
        // the error's text.
        const PredicatePtr predicate = Predicate::parse(QString::fromUtf8(test.format), test.arguments, &error);
        ASSERT_TRUE(predicate) << test.format << ": " << error.toString().toStdString();
        // Each predicate runs unsorted, then sorted by title and then by price with the Natural
        // comparison, each time with pages as the tie-break.
        for (const QString &sort : { QString(), QStringLiteral("title"), QStringLiteral("price") }) {
            FetchRequest request(QStringLiteral("Book"), predicate);
            if (!sort.isEmpty())
                request.sortDescriptors = { SortDescriptor(sort, false, SortDescriptor::Comparison::Natural),
                                            SortDescriptor(QStringLiteral("pages")) };
            const QString difference = QueryDifferential::mismatch(*context, request);
            EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
            // The same request is reused, sort included, with a window of two rows after skipping
            // one, so offset and limit are compared as well.
            request.fetchLimit = 2;
            request.fetchOffset = 1;
            EXPECT_TRUE(QueryDifferential::mismatch(*context, request).isEmpty()) << test.format;
        }
    }
}

// SQLite refuses a condition nested deeper than its parser's stack ("parser stack overflow") before it reads
// a row: such a part is judged in memory, the rest still narrows in SQL, and the fetch neither fails nor
// comes back empty.
TEST_F(QueryDifferentialTest, PartsTooDeepForSqlite_AreJudgedInMemory)
{
    // Deeper than the predicate parser takes, so made of objects.
    constexpr int kDepth = 60;
    // Arguments are never passed, so the numbers are written into the formats with arg().
    const auto parsed = [](const QString &format) { return Predicate::parse(format); };
    PredicatePtr negated = parsed(QStringLiteral("pages > 100"));
    PredicatePtr alternating = parsed(QStringLiteral("title CONTAINS 'e'"));
    // After 60 levels, negated is sixty NOTs around pages > 100, and alternating wraps at even
    // levels in an OR with pages > level and at odd levels in an AND with copies != level: level 0
    // gives (pages > 0 OR title CONTAINS 'e'), and level 1 gives (copies != 1 AND that).
    for (int level = 0; level < kDepth; ++level) {
        negated = CompoundPredicate::notPredicate(negated);
        alternating = level % 2 == 0
            ? CompoundPredicate::orPredicate({ parsed(QStringLiteral("pages > %1").arg(level)), alternating })
            : CompoundPredicate::andPredicate({ parsed(QStringLiteral("copies != %1").arg(level)), alternating });
    }
    // The deep parts appear alone, beside shallow conditions, and joined by AND or OR with an ANY,
    // so SQL can still narrow by the shallow parts.
    const PredicatePtr cases[] = {
        negated,
        alternating,
        CompoundPredicate::andPredicate({ parsed(QStringLiteral("title != nil")), negated }),
        CompoundPredicate::andPredicate(
            { parsed(QStringLiteral("ANY chapters.number >= 2")), alternating, parsed(QStringLiteral("price > 0.1")) }),
        CompoundPredicate::orPredicate({ parsed(QStringLiteral("ANY chapters.number >= 2")), alternating }),
        CompoundPredicate::andPredicate({ parsed(QStringLiteral("summary CONTAINS 'by'")), negated }),
    };
    for (const PredicatePtr &predicate : cases) {
        FetchRequest request(QStringLiteral("Book"), predicate);
        for (const QString &sort : { QString(), QStringLiteral("title") }) {
            request.sortDescriptors.clear();
            if (!sort.isEmpty())
                request.sortDescriptors = { SortDescriptor(sort), SortDescriptor(QStringLiteral("pages")) };
            Error error;
            // The result is dropped; only the error is checked, so a failing fetch shows up here
            // as an error instead of as a mismatch.
            context->executeFetchRequest(request, &error);
            EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
            const QString difference = QueryDifferential::mismatch(*context, request);
            EXPECT_TRUE(difference.isEmpty()) << difference.left(300).toStdString();
        }
        // A context without pending changes asks SQL alone for every row it can.
        const std::unique_ptr<ManagedObjectContext> reader = newContext();
        // The reader is made fresh for each predicate and has no pending changes; the request
        // still carries the title sort left by the last pass of the loop above.
        const QString difference = QueryDifferential::mismatch(*reader, request);
        EXPECT_TRUE(difference.isEmpty()) << difference.left(300).toStdString();
    }
}
