// Kept sums against sums computed afresh: after every random edit, save, rollback, undo, merge from
// another context and write by another connection, the figure a context reads for each group equals
// aggregateForFetchRequest over the same objects (itself held to memory by the query differential test).
#include "ObjectStoreFixture.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Undo/UndoManager.h"

#include <sqlite3.h>

#include <random>

namespace {

// Read through two to-one steps, so that renaming a publisher or moving an author changes which books count.
const QString kInPrintAtP = QStringLiteral("inPrint == YES AND author.publisher.name BEGINSWITH 'P'");

std::string written(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return "decimal " + value.value<Decimal>().toString().toStdString();
    return std::string(value.metaType().name()) + ' ' + value.toString().toStdString();
}

class KeptSumsTest : public ObjectStoreTest
{
protected:
    QVariant kept(ManagedObjectContext &in, ManagedObject *author, const QString &sum,
                  const QString &filter = kInPrintAtP, const QVariantList &arguments = {})
    {
        Error error;
        const QVariant value
            = in.keptSumForFetchRequest(FetchRequest(QStringLiteral("Book"), Predicate::parse(filter, arguments)),
                                        QStringLiteral("author"), author, sum, &error);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        return value;
    }

    QVariant computed(ManagedObjectContext &in, ManagedObject *author, const QString &sum,
                      const QString &filter = kInPrintAtP, const QVariantList &arguments = {})
    {
        QVariantList all { author->toVariant() };
        all += arguments;
        Error error;
        const QVariant value = in.aggregateForFetchRequest(
            FetchRequest(QStringLiteral("Book"), Predicate::parse(QStringLiteral("author == %@ AND ") + filter, all)),
            sum, &error);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        return value;
    }

    // Every group of `in` still there, for both sums.
    void expectKeptAsComputed(ManagedObjectContext &in, const std::vector<ManagedObject *> &authors,
                              const QString &step)
    {
        for (ManagedObject *author : authors) {
            if (!author->isValid())
                continue;
            for (const QString &sum : { QStringLiteral("@sum.price"), QStringLiteral("@sum.pages") }) {
                ASSERT_EQ(written(kept(in, author, sum)), written(computed(in, author, sum)))
                    << qPrintable(step) << " " << qPrintable(sum) << " of "
                    << qPrintable(author->valueForKey("name").toString());
            }
        }
    }

    // Writes through a connection of its own, as another process would.
    void writeElsewhere(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.toUtf8().constData(), &db), SQLITE_OK);
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
};

TEST_F(KeptSumsTest, RandomEditsSavesMergesUndoAndOutsideWrites_KeepWhatComputingGives)
{
    std::mt19937 random(2026);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    const QStringList publisherNames { QStringLiteral("Penguin"), QStringLiteral("Pan"), QStringLiteral("Oxford"),
                                       QStringLiteral("Puffin") };
    const QStringList prices { QStringLiteral("0.10"), QStringLiteral("2.25"), QStringLiteral("19.99"),
                               QStringLiteral("-3.5"), QStringLiteral("1000000000000.01") };

    std::vector<ManagedObject *> publishers;
    for (const QString &name : publisherNames.mid(0, 3)) {
        ManagedObject *publisher = context->insertNewObject(QStringLiteral("Publisher"));
        publisher->setValueForKey(name, "name");
        publishers.push_back(publisher);
    }
    std::vector<ManagedObject *> authors;
    for (int i = 0; i < 5; ++i) {
        TestAuthor *author = insertAuthor(QStringLiteral("author %1").arg(i));
        author->setValueForKey(publishers[std::size_t(i) % publishers.size()]->toVariant(), "publisher");
        authors.push_back(author);
    }
    auto pick = [&](const std::vector<ManagedObject *> &list) -> ManagedObject * {
        std::vector<ManagedObject *> valid;
        std::copy_if(list.begin(), list.end(), std::back_inserter(valid),
                     [](ManagedObject *object) { return object->isValid() && !object->isDeleted(); });
        return valid.empty() ? nullptr : valid[random() % valid.size()];
    };
    auto randomPrice = [&]() {
        return chance(10) ? QVariant()
                          : QVariant::fromValue(Decimal::fromString(prices[int(random() % prices.size())]));
    };
    auto newBook = [&](ManagedObjectContext &in, ManagedObject *author) {
        TestBook *book = insertBook(QStringLiteral("book"), &in);
        book->setValueForKey(randomPrice(), "price");
        book->setValueForKey(int(random() % 500), "pages");
        book->setValueForKey(chance(70), "inPrint");
        book->setValueForKey(author ? author->toVariant() : QVariant(), "author");
    };
    for (int i = 0; i < 30; ++i)
        newBook(*context, chance(90) ? pick(authors) : nullptr);
    save();
    turnEventLoop();
    expectKeptAsComputed(*context, authors, QStringLiteral("first save"));

    std::unique_ptr<ManagedObjectContext> other = newContext();
    auto books = [&](ManagedObjectContext &in) {
        return in.executeFetchRequest(FetchRequest(QStringLiteral("Book"))).toVector();
    };
    for (int step = 0; step < 300; ++step) {
        QString done;
        const QVector<ManagedObject *> ours = books(*context);
        const std::vector<ManagedObject *> shelf(ours.begin(), ours.end());
        ManagedObject *book = pick(shelf);
        switch (random() % 13) {
        case 0:
            newBook(*context, pick(authors));
            done = QStringLiteral("insert");
            break;
        case 1:
            if (book)
                book->setValueForKey(randomPrice(), "price");
            done = QStringLiteral("price");
            break;
        case 2:
            if (book)
                book->setValueForKey(!book->valueForKey("inPrint").toBool(), "inPrint");
            done = QStringLiteral("in print");
            break;
        case 3:
            if (book) {
                ManagedObject *author = chance(85) ? pick(authors) : nullptr;
                book->setValueForKey(author ? author->toVariant() : QVariant(), "author");
            }
            done = QStringLiteral("move book");
            break;
        case 4:
            if (book)
                context->deleteObject(book);
            done = QStringLiteral("delete book");
            break;
        case 5:
            if (ManagedObject *publisher = pick(publishers))
                publisher->setValueForKey(publisherNames[int(random() % publisherNames.size())], "name");
            done = QStringLiteral("rename publisher");
            break;
        case 6:
            if (ManagedObject *author = pick(authors)) {
                ManagedObject *publisher = chance(85) ? pick(publishers) : nullptr;
                author->setValueForKey(publisher ? publisher->toVariant() : QVariant(), "publisher");
            }
            done = QStringLiteral("move author");
            break;
        case 7:
            if (chance(30)) {
                TestAuthor *author = insertAuthor(QStringLiteral("author %1").arg(authors.size()));
                author->setValueForKey(pick(publishers)->toVariant(), "publisher");
                authors.push_back(author);
            } else if (ManagedObject *author = pick(authors); author && chance(30)) {
                context->deleteObject(author);
            }
            done = QStringLiteral("insert or delete author");
            break;
        case 8:
        case 9:
            save();
            done = QStringLiteral("save");
            break;
        case 10: {
            // Another context changes and saves; its save is merged here or not.
            const QVector<ManagedObject *> theirs = books(*other);
            if (!theirs.isEmpty()) {
                ManagedObject *their = theirs[qsizetype(random() % theirs.size())];
                if (chance(50))
                    their->setValueForKey(randomPrice(), "price");
                else
                    other->deleteObject(their);
            }
            ManagedObjectContext *into = other.get();
            const bool merge = chance(60);
            QMetaObject::Connection connection;
            if (merge)
                connection = QObject::connect(
                    other.get(), &ManagedObjectContext::didSave, context.get(),
                    [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
            save(into);
            QObject::disconnect(connection);
            const QList<ManagedObject *> theirAuthors
                = other->executeFetchRequest(FetchRequest(QStringLiteral("Author")));
            expectKeptAsComputed(*other, std::vector<ManagedObject *>(theirAuthors.begin(), theirAuthors.end()),
                                 QStringLiteral("step %1 in the other context").arg(step));
            done = merge ? QStringLiteral("other context, merged") : QStringLiteral("other context");
            break;
        }
        case 11:
            if (chance(50) && context->undoManager() && context->undoManager()->canUndo())
                context->undoManager()->undo();
            else
                context->rollback();
            done = QStringLiteral("undo or rollback");
            break;
        case 12:
            writeElsewhere("UPDATE \"Book\" SET \"price\" = '7.00', \"inPrint\" = 1 WHERE \"_pk\" = (SELECT "
                           "min(\"_pk\") FROM \"Book\")");
            done = QStringLiteral("write elsewhere");
            break;
        }
        turnEventLoop();
        expectKeptAsComputed(*context, authors, QStringLiteral("step %1 (%2)").arg(step).arg(done));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(KeptSumsTest, SumsInOtherContexts_FollowSavesTheyDidNotMerge)
{
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    ManagedObject *publisher = context->insertNewObject(QStringLiteral("Publisher"));
    publisher->setValueForKey(QStringLiteral("Pan"), "name");
    author->setValueForKey(publisher->toVariant(), "publisher");
    TestBook *book = insertBook(QStringLiteral("one"));
    book->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("2.50"))), "price");
    book->setValueForKey(true, "inPrint");
    book->setValueForKey(author->toVariant(), "author");
    save();

    std::unique_ptr<ManagedObjectContext> other = newContext();
    ManagedObject *theirAuthor = other->objectWithID(author->objectID());
    EXPECT_EQ(written(kept(*other, theirAuthor, QStringLiteral("@sum.price"))), "decimal 2.5");
    // A pending change of the other context counts there only.
    ManagedObject *theirBook = other->objectWithID(book->objectID());
    theirBook->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("1"))), "price");
    EXPECT_EQ(written(kept(*other, theirAuthor, QStringLiteral("@sum.price"))), "decimal 1");
    EXPECT_EQ(written(kept(*context, author, QStringLiteral("@sum.price"))), "decimal 2.5");

    insertBook(QStringLiteral("two"))->setValueForKey(author->toVariant(), "author");
    context
        ->executeFetchRequest(FetchRequest(QStringLiteral("Book"), Predicate::parse(QStringLiteral("title == 'two'"))))
        .first()
        ->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("4"))), "price");
    context
        ->executeFetchRequest(FetchRequest(QStringLiteral("Book"), Predicate::parse(QStringLiteral("title == 'two'"))))
        .first()
        ->setValueForKey(true, "inPrint");
    save();
    // Not merged: the other context still has its own price of the first book, and the saved second one.
    EXPECT_EQ(written(kept(*other, theirAuthor, QStringLiteral("@sum.price"))), "decimal 5");
    EXPECT_EQ(written(kept(*context, author, QStringLiteral("@sum.price"))), "decimal 6.5");
}

TEST_F(KeptSumsTest, FilterHoldingAnObject_IsComputedEachTime)
{
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    ManagedObject *publisher = context->insertNewObject(QStringLiteral("Publisher"));
    author->setValueForKey(publisher->toVariant(), "publisher");
    TestBook *book = insertBook(QStringLiteral("one"));
    book->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("3"))), "price");
    book->setValueForKey(author->toVariant(), "author");
    save();
    const QString filter = QStringLiteral("author.publisher == %@");
    EXPECT_EQ(written(kept(*context, author, QStringLiteral("@sum.price"), filter, { publisher->toVariant() })),
              "decimal 3");
    // The same filter in another context names another object: it must not read the first context's figure.
    std::unique_ptr<ManagedObjectContext> other = newContext();
    ManagedObject *theirAuthor = other->objectWithID(author->objectID());
    ManagedObject *otherPublisher = other->insertNewObject(QStringLiteral("Publisher"));
    EXPECT_EQ(
        written(kept(*other, theirAuthor, QStringLiteral("@sum.price"), filter, { otherPublisher->toVariant() })),
        written(computed(*other, theirAuthor, QStringLiteral("@sum.price"), filter, { otherPublisher->toVariant() })));
}

TEST_F(KeptSumsTest, NewGroupAndGroupWithoutRows_GiveTheEmptySum)
{
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    EXPECT_EQ(written(kept(*context, author, QStringLiteral("@sum.price"))), "qlonglong 0");
    save();
    EXPECT_EQ(written(kept(*context, author, QStringLiteral("@sum.price"))), "qlonglong 0");
}

} // namespace
