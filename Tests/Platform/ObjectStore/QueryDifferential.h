// SQL against memory. A library of the Library1 model (data/Library1.json) saved to a store and then
// changed in the context (objects updated, moved, inserted and deleted, related objects renamed), a
// generator of fetch requests over it (every operator and modifier, constants of every kind and of the
// wrong kind, compounds, sort descriptors, limits and offsets), and the check that the context's fetch,
// count and aggregates give exactly what evaluating the predicate on every object in memory gives.
// Shared by the differential test and its fuzz target, which feed the generator with choices of their own
// (a seeded random generator, or the fuzzer's bytes). Free of GoogleTest so that the fuzz target builds.
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/BooleanPredicate.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace QueryDifferential {

// The result is n whole days after a fixed UTC instant (86400000 ms per day). The constant
// generator also asks for day(-1), which no object is given.
inline QDateTime day(int n)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(1700000000000) + qint64(n) * 86400000, Qt::UTC);
}

// Parsed from text, "0.1" and "0.10" stay distinct inputs. Equal values of different scale thus
// both reach the store.
inline Decimal decimal(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// Texts that fold, order and match differently with and without [c] and [d], and by UTF-16 code unit.
inline const QStringList &texts()
{
    // There are 24 entries: the null and the empty string as separate values, case and accent
    // pairs, a surrogate pair, a private-use character, and the pattern characters * and %. Other
    // functions index into the list modulo its size.
    static const QStringList list {
        QString(), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),
        QStringLiteral("Émile"), QStringLiteral("emile"), QStringLiteral("EMILE"), QStringLiteral("é"),
        QStringLiteral("straße"), QStringLiteral("STRASSE"), QString::fromUtf8("\u212A"), QStringLiteral("k"),
        QString::fromUtf8("\u01C5"), QString::fromUtf8("\U0001F600 smile"), QString::fromUtf8("\uE000 private"),
        QStringLiteral("a*b"), QStringLiteral("50% off"), QStringLiteral("item 10"), QStringLiteral("Item 9"),
        QStringLiteral("item 009"), QStringLiteral("The End"), QStringLiteral("the end"), QStringLiteral("zebra"),
    };
    // The function-local static is built once and shared by populate, makePendingChanges and the
    // generator.
    return list;
}

// The vectors keep insertion order, and makePendingChanges and the generator's constants refer to
// objects by index in them.
struct Library
{
    std::vector<ManagedObject *> authors;
    std::vector<ManagedObject *> books;
    std::vector<ManagedObject *> chapters;
    std::vector<ManagedObject *> publishers;
    // Constants of object kind: objects of the context (stored, new, deleted) and of another context.
    std::vector<ManagedObject *> objects;
};

// Saved objects with a spread of values, every one of them later read by the generator's constants.
inline Library populate(ManagedObjectContext &context)
{
    Library library;
    const QStringList &names = texts();
    // The two publishers are named "Émile" and "zebra"; the second index takes the other branch.
    for (int i = 0; i < 2; ++i) {
        ManagedObject *publisher = context.insertNewObject(QStringLiteral("Publisher"));
        publisher->setValueForKey(i == 0 ? QStringLiteral("Émile") : QStringLiteral("zebra"), QStringLiteral("name"));
        library.publishers.push_back(publisher);
    }
    for (int i = 0; i < 6; ++i) {
        ManagedObject *author = context.insertNewObject(QStringLiteral("Author"));
        // Indices (i*5+2) % 24 for i = 0..5 are 2, 7, 12, 17, 22, 3, which give "a", "EMILE", "k",
        // "50% off", "the end", "A".
        author->setValueForKey(names.at((i * 5 + 2) % names.size()), QStringLiteral("name"));
        // Authors 0 and 3 have no birth date, so author.born is nil for them.
        if (i % 3 != 0)
            author->setValueForKey(day(i * 7), QStringLiteral("born"));
        // Only odd authors get a rating (1.5, 4.5, 7.5); the others get nil.
        author->setValueForKey(i % 2 ? QVariant(1.5 * i) : QVariant(), QStringLiteral("rating"));
        // Author 5 has no publisher; the others alternate between the two.
        if (i < 5)
            author->setValueForKey(library.publishers[std::size_t(i % 2)]->toVariant(), QStringLiteral("publisher"));
        library.authors.push_back(author);
    }
    // The prices include equal values of different scale, a value beyond a double's precision, a
    // negative, and not-a-number.
    const std::vector<Decimal> prices { decimal("0"), decimal("0.1"), decimal("0.10"), decimal("1.5"), decimal("-3.5"),
                                        decimal("12345678901234567890.5"), decimal("100"), Decimal::notANumber() };
    // The weights include nil, negative zero and 1e300.
    const std::vector<QVariant> weights { QVariant(), 0.1, 1.5, -0.0, 1e300, 300.0, 2.0 };
    // The copy counts include nil, a negative and the largest qint64.
    const std::vector<QVariant> copies { QVariant(), qint64(0), qint64(1), std::numeric_limits<qint64>::max(),
                                         qint64(-1), qint64(300) };
    for (int i = 0; i < 30; ++i) {
        ManagedObject *book = context.insertNewObject(QStringLiteral("Book"));
        book->setValueForKey(names.at(i % names.size()), QStringLiteral("title"));
        // For example, i = 1 gives 37 % 11 = 4, so 100 pages; i = 2 gives 74 % 11 = 8, so 300.
        // Pages range from -100 to 400 in steps of 50.
        book->setValueForKey(qint64((i * 37) % 11 * 50 - 100), QStringLiteral("pages"));
        book->setValueForKey(qint64(i % 3), QStringLiteral("edition"));
        book->setValueForKey(copies[std::size_t(i) % copies.size()], QStringLiteral("copies"));
        // Books 4, 13 and 22 get an explicit nil price instead of one from the list.
        if (i % 9 == 4)
            book->setValueForKey(QVariant(), QStringLiteral("price"));
        else
            book->setValueForKey(QVariant::fromValue(prices[std::size_t(i) % prices.size()]), QStringLiteral("price"));
        book->setValueForKey(weights[std::size_t(i) % weights.size()], QStringLiteral("weight"));
        book->setValueForKey(i % 4 != 0, QStringLiteral("inPrint"));
        book->setValueForKey(i % 5 == 0 ? QVariant() : QVariant(day(i % 7)), QStringLiteral("published"));
        if (i % 3 == 1)
            book->setValueForKey(QByteArray(i % 2 ? "abc" : "\x00\x01", i % 2 ? 3 : 2), QStringLiteral("cover"));
        if (i % 4 == 2)
            book->setValueForKey(QVariantList { 1, QStringLiteral("x") }, QStringLiteral("extra"));
        book->setValueForKey(names.at((i + 3) % names.size()), QStringLiteral("scratch"));
        // Books 6, 13, 20 and 27 have no author, so author paths are nil for them.
        if (i % 7 != 6)
            book->setValueForKey(library.authors[std::size_t(i) % library.authors.size()]->toVariant(),
                                 QStringLiteral("author"));
        // Book i gets i % 4 chapters (0..3), numbered from i % 3.
        for (int c = 0; c < i % 4; ++c) {
            ManagedObject *chapter = context.insertNewObject(QStringLiteral("Chapter"));
            chapter->setValueForKey(qint64(c + i % 3), QStringLiteral("number"));
            chapter->setValueForKey(names.at((i + c) % names.size()), QStringLiteral("heading"));
            chapter->setValueForKey(book->toVariant(), QStringLiteral("book"));
            library.chapters.push_back(chapter);
        }
        // Notes go to books 3, 8, 13, 18, 23 and 28.
        if (i % 5 == 3) {
            ManagedObject *note = context.insertNewObject(QStringLiteral("Note"));
            note->setValueForKey(names.at((i * 3) % names.size()), QStringLiteral("text"));
            note->setValueForKey(book->toVariant(), QStringLiteral("owner"));
        }
        library.books.push_back(book);
    }
    return library;
}

// Changes that only the context knows: every kind of object and relationship is touched.
inline void makePendingChanges(ManagedObjectContext &context, Library &library)
{
    // This gives a second book a title that equals another entry of the text list.
    library.books[1]->setValueForKey(QStringLiteral("STRASSE"), QStringLiteral("title"));
    library.books[2]->setValueForKey(QVariant::fromValue(decimal("0.1")), QStringLiteral("price"));
    library.books[3]->setValueForKey(QVariant(), QStringLiteral("published"));
    library.books[4]->setValueForKey(library.authors[3]->toVariant(), QStringLiteral("author"));
    library.books[5]->setValueForKey(qint64(-100), QStringLiteral("pages"));
    // The title is written with its own value, a change that leaves the value equal.
    library.books[7]->setValueForKey(library.books[7]->valueForKey(QStringLiteral("title")), QStringLiteral("title"));
    // Book 8 is later one of the object constants, so predicates also meet a deleted object.
    context.deleteObject(library.books[8]);
    context.deleteObject(library.books[9]);
    // Renaming the author changes author.name for its books without touching the books.
    library.authors[1]->setValueForKey(QStringLiteral("zebra"), QStringLiteral("name"));
    library.authors[2]->setValueForKey(library.publishers[1]->toVariant(), QStringLiteral("publisher"));
    // The publisher's name changes only in case and accent, so author.publisher.name filters that
    // ignore case and accents still match it.
    library.publishers[0]->setValueForKey(QStringLiteral("emile"), QStringLiteral("name"));
    // Chapters: one renumbered, one moved to another book, one deleted, one new.
    library.chapters[0]->setValueForKey(qint64(7), QStringLiteral("number"));
    library.chapters[1]->setValueForKey(library.books[0]->toVariant(), QStringLiteral("book"));
    context.deleteObject(library.chapters[2]);
    ManagedObject *chapter = context.insertNewObject(QStringLiteral("Chapter"));
    chapter->setValueForKey(qint64(9), QStringLiteral("number"));
    chapter->setValueForKey(QStringLiteral("é"), QStringLiteral("heading"));
    chapter->setValueForKey(library.books[12]->toVariant(), QStringLiteral("book"));
    // New books, one by a changed author and one by a new author.
    ManagedObject *author = context.insertNewObject(QStringLiteral("Author"));
    // The new author's name equals authors[0]'s, so grouping by author.name merges a stored and an
    // unsaved author.
    author->setValueForKey(QStringLiteral("a"), QStringLiteral("name"));
    for (int i = 0; i < 3; ++i) {
        ManagedObject *book = context.insertNewObject(QStringLiteral("Book"));
        // Indices 1, 5 and 9 give titles "", "Émile" and "straße".
        book->setValueForKey(texts().at(i * 4 + 1), QStringLiteral("title"));
        book->setValueForKey(qint64(100 * i), QStringLiteral("pages"));
        book->setValueForKey(QVariant::fromValue(decimal(i == 1 ? "0.10" : "1.5")), QStringLiteral("price"));
        book->setValueForKey(day(i), QStringLiteral("published"));
        // The first new book goes to the renamed stored author, and the other two to the unsaved
        // one.
        book->setValueForKey((i == 0 ? library.authors[1] : author)->toVariant(), QStringLiteral("author"));
        library.books.push_back(book);
    }
    context.processPendingChanges();
    // The constants mix stored objects, a renamed author, an unsaved author, a deleted book, the
    // last unsaved book, a renamed publisher and a chapter. The books vector now has 33 entries,
    // including the deleted ones.
    library.objects = { library.authors[0], library.authors[1], library.authors[3], author, library.books[0],
                        library.books[8], library.books.back(), library.publishers[0], library.chapters[3] };
}

// Fetch requests over Book (and sometimes the abstract Owner) from a stream of choices. Chooser has
// `int pick(int n)`, answering 0 .. n-1.
template<class Chooser> class RequestGenerator
{
public:
    // The chooser and library are held by reference and must outlive the generator. foreign may be
    // null, in which case its constant is nil.
    RequestGenerator(Chooser &chooser, const Library &library, ManagedObject *foreign)
        : m_chooser(chooser)
        , m_library(library)
        , m_foreign(foreign)
    { }

    FetchRequest request()
    {
        // One request in six targets Owner, seven in eight get a predicate, and zero to two sort
        // descriptors are added.
        FetchRequest request(pick(6) == 0 ? QStringLiteral("Owner") : QStringLiteral("Book"));
        if (pick(8) != 0)
            request.predicate = predicate(0);
        const int sorts = pick(3);
        for (int i = 0; i < sorts; ++i) {
            static const QStringList keys { "title", "pages", "price", "weight", "published", "inPrint", "copies",
                                            "author.name", "author.born", "cover", "uniqueID", "summary", "author",
                                            "chapters.@count", "edition", "author.books.@sum.price" };
            // The comparison is one of the first three enum values, picked evenly.
            request.sortDescriptors.append(SortDescriptor(keys.at(pick(int(keys.size()))), pick(2) == 0,
                                                          SortDescriptor::Comparison(pick(3))));
        }
        // One in three requests gets a limit of 1..6, and one in four an offset of 0..5.
        if (pick(3) == 0)
            request.fetchLimit = pick(6) + 1;
        if (pick(4) == 0)
            request.fetchOffset = pick(6);
        return request;
    }

    PredicatePtr predicate(int depth)
    {
        // From depth 3 onward, kind 0 forces a comparison, which bounds the nesting. Otherwise 6
        // in 10 are comparisons, then NOT, a constant, AND, or OR.
        const int kind = depth >= 3 ? 0 : pick(10);
        if (kind <= 5)
            return comparison();
        if (kind == 6)
            return CompoundPredicate::notPredicate(predicate(depth + 1));
        if (kind == 7)
            return pick(2) ? Predicate::truePredicate() : Predicate::falsePredicate();
        QList<PredicatePtr> parts;
        // Compounds get one to three parts, so a single-part AND or OR is also tried.
        const int count = pick(3) + 1;
        for (int i = 0; i < count; ++i)
            parts.append(predicate(depth + 1));
        return kind == 8 ? CompoundPredicate::andPredicate(parts) : CompoundPredicate::orPredicate(parts);
    }

    ExpressionPtr leftSide()
    {
        static const QStringList paths {
            "title", "pages", "edition", "copies", "price", "weight", "inPrint", "published", "cover", "extra",
            "scratch", "uniqueID", "summary", "shout", "author", "author.name", "author.born", "author.rating",
            "author.publisher", "author.publisher.name", "chapters.@count", "notes.@count", "author.books.@count",
            "chapters", "chapters.number", "chapters.heading", "notes.text", "shelves.label", "author.books.title",
            "chapters.book.title", "nothing", "title.length", "author.books.@sum.price", "chapters.@sum.number",
        };
        // The extra choice past the list's end selects SELF.
        const int choice = pick(int(paths.size()) + 1);
        if (choice == int(paths.size()))
            return Expression::evaluatedObject();
        return Expression::keyPath(paths.at(choice));
    }

    PredicatePtr comparison()
    {
        using Op = ComparisonPredicate::Operator;
        using Modifier = ComparisonPredicate::Modifier;
        ExpressionPtr left = leftSide();
        ExpressionPtr right = Expression::constant(constant());
        // Shape 0 puts the constant on the left, 1 compares two key paths, 2 compares two numeric
        // paths, and the other nine compare a key path with a constant.
        const int shape = pick(12);
        if (shape == 0)
            std::swap(left, right);
        else if (shape == 1)
            right = leftSide();
        else if (shape == 2) {
            // Two numbers of the object, sums over to-many relationships among them.
            static const QStringList numbers { "price", "pages", "copies", "inPrint", "weight", "chapters.@count",
                                               "author.books.@sum.price", "author.books.@count", "chapters.@sum.number",
                                               "author.rating" };
            left = Expression::keyPath(numbers.at(pick(int(numbers.size()))));
            right = Expression::keyPath(numbers.at(pick(int(numbers.size()))));
        }
        // Any operator whose value is at most Between is picked.
        const auto op = Op(pick(int(Op::Between) + 1));
        // Three in four comparisons keep the Direct modifier.
        const auto modifier = pick(4) == 0 ? Modifier(pick(3)) : Modifier::Direct;
        const int options = pick(4);
        return ComparisonPredicate::create(left, right, op, modifier, options);
    }

    QVariant constant()
    {
        // Cases 0..7 give texts, integers, reals, decimals, booleans, dates, bytes and objects.
        // Case 8 gives a list and the last a map or nil.
        switch (pick(10)) {
        case 0:
            return texts().at(pick(int(texts().size())));
        case 1: {
            static const std::vector<qint64> integers { 0, 1, -1, 2, 3, 7, 100, 300, -100,
                                                        std::numeric_limits<qint64>::max(),
                                                        std::numeric_limits<qint64>::min() };
            return integers[std::size_t(pick(int(integers.size())))];
        }
        case 2: {
            // The reals include NaN, negative zero and 1e300.
            static const std::vector<double> reals { 0.1, 1.5, -0.0, std::nan(""), 1e300, 300.0, 0.5, 3.0 };
            return reals[std::size_t(pick(int(reals.size())))];
        }
        case 3: {
            static const std::vector<QVariant> decimals {
                QVariant::fromValue(decimal("0")), QVariant::fromValue(decimal("0.1")),
                QVariant::fromValue(decimal("1.5")), QVariant::fromValue(decimal("-3.5")),
                QVariant::fromValue(decimal("12345678901234567890.5")), QVariant::fromValue(decimal("100")),
                QVariant::fromValue(decimal("3")), QVariant::fromValue(Decimal::notANumber()),
                QVariant(std::numeric_limits<quint64>::max()),
            };
            return decimals[std::size_t(pick(int(decimals.size())))];
        }
        case 4:
            return pick(2) == 0;
        case 5: {
            const int n = pick(9);
            // n = 8 gives an invalid date; 0..7 give day(-1) through day(6).
            return n == 8 ? QVariant(QDateTime()) : QVariant(day(n - 1));
        }
        case 6: {
            static const std::vector<QByteArray> bytes { QByteArray(), QByteArray("\x00\x01", 2), QByteArray("abc") };
            return bytes[std::size_t(pick(int(bytes.size())))];
        }
        case 7: {
            const int n = pick(int(m_library.objects.size()) + 1);
            ManagedObject *object = n == int(m_library.objects.size()) ? m_foreign : m_library.objects[std::size_t(n)];
            // The last index selects the object from the other context.
            return object ? object->toVariant() : QVariant();
        }
        case 8: {
            QVariantList list;
            const int count = pick(4);
            for (int i = 0; i < count; ++i)
                list.append(pick(4) == 0 ? QVariant() : scalar());
            return list;
        }
        default:
            return pick(5) == 0 ? QVariant(QVariantMap { { QStringLiteral("k"), 1 } }) : QVariant();
        }
    }

private:
    // When there is only one option, 0 is returned without asking the chooser, so no choice or
    // fuzz byte is spent on it.
    int pick(int n) { return n <= 1 ? 0 : m_chooser.pick(n); }

    QVariant scalar()
    {
        QVariant value;
        // The loop draws again until the value is not a list, so lists never nest. It ends as soon
        // as the chooser picks a kind other than 8.
        do {
            value = constant();
        } while (value.metaType() == QMetaType::fromType<QVariantList>());
        return value;
    }

    Chooser &m_chooser;
    const Library &m_library;
    ManagedObject *m_foreign;
};

// What the in-memory evaluation gives: every object of the entity in the order of an unsorted fetch,
// filtered by the predicate, sorted stably, cut to the offset and limit.
inline QList<ManagedObject *> referenceFetch(ManagedObjectContext &context, const FetchRequest &request)
{
    // Only the entity and subentity flag are copied, so this fetch has no predicate, sort, limit
    // or offset.
    FetchRequest all(request.entityName);
    all.includesSubentities = request.includesSubentities;
    QVariantList kept;
    for (ManagedObject *object : context.executeFetchRequest(all)) {
        // A null predicate keeps every object.
        if (!request.predicate || request.predicate->evaluate(static_cast<KeyValueCoding *>(object)))
            kept.append(object->toVariant());
    }
    SortDescriptor::sort(kept, request.sortDescriptors);
    QList<ManagedObject *> result;
    // A negative offset is treated as 0. For example, offset 2 with limit 3 over ten kept objects
    // gives indices 2, 3 and 4.
    for (qsizetype i = std::max(0, request.fetchOffset); i < kept.size(); ++i) {
        // A limit of zero or less means no limit.
        if (request.fetchLimit > 0 && result.size() == request.fetchLimit)
            break;
        result.append(ManagedObject::fromVariant(kept.at(i)));
    }
    return result;
}

// The last path segment of each object ID's URI is used, joined by spaces, for failure messages.
inline QString describe(const QList<ManagedObject *> &objects)
{
    QStringList keys;
    for (const ManagedObject *object : objects)
        keys << object->objectID().uriRepresentation().section(QLatin1Char('/'), -1);
    return keys.join(QLatin1Char(' '));
}

// Empty when the context's groups of books (by their author's name and their being in print; by the day
// they were published) with their counts and sums agree with adding up `expected` in memory.
inline QString groupedMismatch(ManagedObjectContext &context, const FetchRequest &request,
                               const QList<ManagedObject *> &expected)
{
    // Three groupings are checked: by author name and print status with three sums, by publication
    // day with one sum, and by no keys at all, which is one group of every object.
    const QList<std::pair<QStringList, QStringList>> groupings {
        { { "author.name", "inPrint" }, { "price", "pages", "copies" } },
        { { "published" }, { "price" } },
        { {}, { "pages" } },
    };
    for (const auto &[keyPaths, sumPaths] : groupings) {
        QList<FetchedGroup> inMemory;
        // Groups are found by linear search with ValueComparison::isEqual, so nil keys share a
        // group and groups keep first-seen order.
        for (ManagedObject *object : expected) {
            QVariantList keys;
            for (const QString &keyPath : keyPaths)
                keys.append(object->valueForKeyPath(keyPath));
            auto group = std::find_if(inMemory.begin(), inMemory.end(), [&](const FetchedGroup &candidate) {
                return ValueComparison::isEqual(candidate.keys, keys);
            });
            if (group == inMemory.end()) {
                // A new group starts with count 0, zero sums and zero summed counts for each sum
                // path.
                inMemory.append({ keys, 0, QList<Decimal>(sumPaths.size(), Decimal::zero()), QList<qint64>(sumPaths.size(), 0) });
                group = inMemory.end() - 1;
            }
            ++group->count;
            for (qsizetype index = 0; index < sumPaths.size(); ++index) {
                const QVariant value = object->valueForKeyPath(sumPaths.at(index));
                // Nil and non-number values add to count but not to sums or summed. A book with a
                // nil price is counted, but not in summed[0].
                if (!ValueComparison::isNil(value) && KeyValue::isNumber(value)) {
                    group->sums[index] += ValueComparison::toDecimal(value);
                    ++group->summed[index];
                }
            }
        }
        Error error;
        const QList<FetchedGroup> inSql = groupedAggregatesForFetchRequest(context, request, keyPaths, sumPaths, &error);
        const QString what = QStringLiteral("groups by %1").arg(keyPaths.join(QLatin1Char(',')));
        if (!error.isNull())
            return what + QStringLiteral(": ") + error.toString();
        // The sizes are compared first, so an extra SQL group fails even when every group from
        // memory is found.
        if (inSql.size() != inMemory.size())
            return QStringLiteral("%1: memory %2 groups, SQL %3").arg(what).arg(inMemory.size()).arg(inSql.size());
        for (const FetchedGroup &group : inMemory) {
            const auto found = std::find_if(inSql.begin(), inSql.end(), [&](const FetchedGroup &candidate) {
                return ValueComparison::isEqual(candidate.keys, group.keys);
            });
            // The count, the sums and the number of values summed must all match.
            if (found == inSql.end() || found->count != group.count || found->sums != group.sums
                || found->summed != group.summed)
                return QStringLiteral("%1: the group %2 differs (memory %3 objects)")
                    .arg(what, QVariant(group.keys).toStringList().join(QLatin1Char(',')))
                    .arg(group.count);
        }
    }
    return {};
}

// Empty when the context's fetch, count and aggregates agree with memory; otherwise what differs.
inline QString mismatch(ManagedObjectContext &context, const FetchRequest &request)
{
    // The format is used only to label failure messages.
    const QString format = request.predicate ? request.predicate->predicateFormat() : QStringLiteral("(all)");
    const QList<ManagedObject *> expected = referenceFetch(context, request);
    const QList<ManagedObject *> fetched = context.executeFetchRequest(request);
    // Element by element: QList's == hands empty lists' null data to memcmp.
    if (fetched.size() != expected.size() || !std::equal(fetched.begin(), fetched.end(), expected.begin()))
        return QStringLiteral("fetch %1 [%2 sorts, limit %3, offset %4]: memory %5, SQL %6")
            .arg(format)
            .arg(request.sortDescriptors.size())
            .arg(request.fetchLimit)
            .arg(request.fetchOffset)
            .arg(describe(expected), describe(fetched));
    // A batched fetch (keys only where SQL decides alone) gives the same objects.
    FetchRequest batched = request;
    // A batch size of 7 exercises the fault-returning path, which must give the same objects in
    // the same order.
    batched.fetchBatchSize = 7;
    const QList<ManagedObject *> faults = context.executeFetchRequest(batched);
    if (faults.size() != expected.size() || !std::equal(faults.begin(), faults.end(), expected.begin()))
        return QStringLiteral("batched fetch %1: memory %2, SQL %3").arg(format, describe(expected), describe(faults));
    // The count must equal the number of objects the memory fetch kept.
    if (context.countForFetchRequest(request) != expected.size())
        return QStringLiteral("count %1: memory %2, SQL %3")
            .arg(format)
            .arg(expected.size())
            .arg(context.countForFetchRequest(request));
    // Aggregates and groups are compared only for requests with neither limit nor offset.
    if (request.fetchLimit == 0 && request.fetchOffset == 0) {
        QVariantList values;
        for (ManagedObject *object : expected)
            values.append(object->toVariant());
        static const QStringList aggregates { "@count", "@sum.price", "@avg.price", "@min.price", "@max.price",
                                              "@sum.pages", "@avg.pages", "@min.title", "@max.title",
                                              "@min.published", "@max.author.name", "@sum.weight", "@sum.copies",
                                              "@max.inPrint", "@min.cover" };
        for (const QString &aggregate : aggregates) {
            // Owner requests compare only @count, since the other paths are Book keys.
            if (request.entityName != QLatin1String("Book") && aggregate != QLatin1String("@count"))
                continue;
            // The collection operator is applied to the in-memory list of expected objects.
            const QVariant inMemory = KeyValue::valueForKeyPath(values, aggregate);
            const QVariant inSql = context.aggregateForFetchRequest(request, aggregate);
            if (!ValueComparison::isEqual(inMemory, inSql))
                return QStringLiteral("%1 of %2: memory %3, SQL %4")
                    .arg(aggregate, format, inMemory.toString(), inSql.toString());
        }
        // Grouped aggregates are checked only for Book, whose keys the groupings use.
        if (request.entityName == QLatin1String("Book")) {
            const QString grouped = groupedMismatch(context, request, expected);
            if (!grouped.isEmpty())
                return grouped + QStringLiteral(" of ") + format;
        }
    }
    // An empty string means fetch, batched fetch, count and aggregates all agree.
    return {};
}

} // namespace QueryDifferential
