// Kept sums against sums computed afresh: after every random edit, save, rollback, undo, merge from
// another context, write by another connection (keeping the figures or not) and reopening of the file, the
// figure a context reads for each group equals aggregateForFetchRequest over the same objects (itself held
// to memory by the query differential test). Then one small store per rule that keeps a figure of the file
// from being read.
#include "ObjectStoreFixture.h"
#include "OutsideConnection.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/KeptSums.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Undo/UndoManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// The library with a publisher's figure kept out of the model's version, as an item's stock left is: each
// write transaction of such a store first moves the file's stamp of those values.
ManagedObjectModelPtr libraryStampingKeptValues()
{
    libraryModel(); // its classes registered
    QFile file(testDataPath(QStringLiteral("Platform/ObjectStore/data/Library1.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject library = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray entities = library.value(QStringLiteral("entities")).toArray();
    for (QJsonValueRef entity : entities) {
        QJsonObject publisher = entity.toObject();
        if (publisher.value(QStringLiteral("name")) != QStringLiteral("Publisher"))
            continue;
        QJsonArray attributes = publisher.value(QStringLiteral("attributes")).toArray();
        attributes.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("shelfFigure") },
                                        { QStringLiteral("type"), QStringLiteral("decimal") },
                                        { QStringLiteral("kept"), true },
                                        { QStringLiteral("unversioned"), true } });
        publisher.insert(QStringLiteral("attributes"), attributes);
        entity = publisher;
    }
    library.insert(QStringLiteral("entities"), entities);
    Error error;
    ManagedObjectModelPtr stamping = ManagedObjectModel::fromJson(QJsonDocument(library).toJson(), QString(), &error);
    EXPECT_TRUE(stamping) << error.toString().toStdString();
    return stamping;
}

class KeptSumsTest : public ObjectStoreTest
{
protected:
    QHash<QString, FetchRequest> m_requests; // by filter

    // Asked as the application asks: a filter without arguments is parsed once and its request used again,
    // so that after the first ask each context reads it through the plan it keeps.
    QVariant kept(ManagedObjectContext &in, ManagedObject *author, const QString &sum,
                  const QString &filter = kInPrintAtP, const QVariantList &arguments = {})
    {
        if (arguments.isEmpty() && !m_requests.contains(filter))
            m_requests.insert(filter, FetchRequest(QStringLiteral("Book"), Predicate::parse(filter)));
        const FetchRequest request = arguments.isEmpty()
            ? m_requests.value(filter)
            : FetchRequest(QStringLiteral("Book"), Predicate::parse(filter, arguments));
        Error error;
        const QVariant value = in.keptSumForFetchRequest(request, QStringLiteral("author"), author, sum, &error);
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
        ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // Writes as another program of ours that keeps the figures would: the stamp follows its commit.
    void writeKeepingTheStamp(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QByteArray stamp = "UPDATE ambrel_kept_sums_stamp SET stamp = " + QByteArray::number(counter(db) + 1);
        EXPECT_EQ(sqlite3_exec(db, stamp.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The file change counter of the header, as SQLite reads it.
    static qint64 counter(sqlite3 *db)
    {
        sqlite3_file *file = nullptr;
        EXPECT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
        unsigned char bytes[4] = {};
        EXPECT_EQ(file->pMethods->xRead(file, bytes, 4, 24), SQLITE_OK);
        return qint64(bytes[0]) << 24 | qint64(bytes[1]) << 16 | qint64(bytes[2]) << 8 | qint64(bytes[3]);
    }

    // Whether the next session may read the file's figures: nothing wrote the file since they were kept.
    bool fileFiguresTrusted()
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT stamp FROM ambrel_kept_sums_stamp", -1, &statement, nullptr),
                  SQLITE_OK);
        const qint64 stamp = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -2;
        sqlite3_finalize(statement);
        const bool kept = stamp == counter(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return kept;
    }

    // The first column of the first row, read through a connection of its own; -1 for none.
    qint64 readElsewhere(const char *sql)
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    void close()
    {
        context.reset();
        coordinator.reset();
    }

    // Closes the store (every context of it goes) and opens it again: a new session.
    void reopen(std::unique_ptr<ManagedObjectContext> *other = nullptr)
    {
        if (other)
            other->reset();
        close();
        open();
        if (other)
            *other = newContext();
    }

    ManagedObject *author(const QString &name)
    {
        const QList<ManagedObject *> found = fetch(QStringLiteral("Author"), QStringLiteral("name == '%1'").arg(name));
        return found.isEmpty() ? nullptr : found.first();
    }

    // Ann, of the publisher Pan, with two books in print (2.50 and 4, 100 and 50 pages) and one out of print,
    // saved with her price figure kept in the file.
    void saveAnnWithFigures()
    {
        TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
        ManagedObject *publisher = context->insertNewObject(QStringLiteral("Publisher"));
        publisher->setValueForKey(QStringLiteral("Pan"), "name");
        ann->setValueForKey(publisher->toVariant(), "publisher");
        const struct
        {
            const char *title;
            const char *price;
            int pages;
            bool inPrint;
        } books[] = { { "one", "2.50", 100, true }, { "two", "4", 50, true }, { "three", "8", 10, false } };
        for (const auto &each : books) {
            TestBook *book = insertBook(QString::fromLatin1(each.title));
            book->setValueForKey(QVariant::fromValue(Decimal::fromString(QString::fromLatin1(each.price))), "price");
            book->setValueForKey(each.pages, "pages");
            book->setValueForKey(each.inPrint, "inPrint");
            book->setValueForKey(ann->toVariant(), "author");
        }
        save();
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 6.5");
        // The figure asked goes into the file with the next save.
        touch(ann);
        save();
        ASSERT_TRUE(fileFiguresTrusted());
        ASSERT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_sums"), 1);
    }

    // A store of its own for one case of a table, with Ann's figures kept in it.
    void openAnnStore(int number)
    {
        close();
        m_path = m_dir.filePath(QStringLiteral("Store%1.db").arg(number));
        open();
        saveAnnWithFigures();
    }

    // A change to save that no figure reads.
    void touch(ManagedObject *object) { object->setValueForKey(double(++m_touches), "rating"); }

    // Makes every figure the file holds wrong, and stamps them as kept: what reads them would show.
    void spoilFileFigures() { writeKeepingTheStamp("UPDATE ambrel_kept_sums SET count = 1, sum = '99'"); }

    int m_touches = 0;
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
        switch (random() % 15) {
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
        case 13: {
            // A new session: what was not saved is gone, the rest is read again.
            reopen(&other);
            const QList<ManagedObject *> all = fetch(QStringLiteral("Author"));
            authors.assign(all.begin(), all.end());
            const QList<ManagedObject *> allPublishers = fetch(QStringLiteral("Publisher"));
            publishers.assign(allPublishers.begin(), allPublishers.end());
            done = QStringLiteral("reopen");
            break;
        }
        case 14: {
            // Another program of ours on the same file, which keeps the figures it has read.
            auto elsewhere = std::make_shared<PersistentStoreCoordinator>(libraryModel());
            Error error;
            ASSERT_TRUE(elsewhere->addPersistentStore(m_path, &error)) << error.toString().toStdString();
            ManagedObjectContext theirs;
            theirs.setPersistentStoreCoordinator(elsewhere);
            const QList<ManagedObject *> theirBooks = theirs.executeFetchRequest(FetchRequest(QStringLiteral("Book")));
            if (!theirBooks.isEmpty()) {
                ManagedObject *their = theirBooks[qsizetype(random() % theirBooks.size())];
                if (ManagedObject *theirAuthor = ManagedObject::fromVariant(their->valueForKey("author")))
                    kept(theirs, theirAuthor, QStringLiteral("@sum.price"));
                their->setValueForKey(randomPrice(), "price");
                their->setValueForKey(chance(50), "inPrint");
                save(&theirs);
            }
            done = QStringLiteral("another program keeping the figures");
            break;
        }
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

TEST_F(KeptSumsTest, FiguresSavedInOneSession_AreReadFromTheFileInTheNext)
{
    saveAnnWithFigures();
    reopen();
    EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 6.5");
    // What the file holds is what is read, not a sum of the rows.
    close();
    spoilFileFigures();
    open();
    EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 99");
}

TEST_F(KeptSumsTest, StoreWhoseFiguresNobodyAsked_HasNoTablesOfThem)
{
    insertBook(QStringLiteral("one"))->setValueForKey(insertAuthor(QStringLiteral("Ann"))->toVariant(), "author");
    save();
    EXPECT_EQ(readElsewhere("SELECT count(*) FROM sqlite_master WHERE name LIKE 'ambrel_kept_sum%'"), 0);
}

TEST_F(KeptSumsTest, WritesThatDoNotKeepTheFigures_LeaveThemUnreadInTheNextSession)
{
    // As an older build of ours or another tool would write, each through a table the figure reads.
    const struct
    {
        const char *what;
        const char *sql;
    } writes[] = {
        { "a book's price", "UPDATE \"Book\" SET \"price\" = '7.00' WHERE \"title\" = 'one'" },
        { "a book taken out of print", "UPDATE \"Book\" SET \"inPrint\" = 0 WHERE \"title\" = 'two'" },
        { "a new book", "INSERT INTO \"Book\" (\"_pk\", \"title\", \"price\", \"inPrint\", \"author\") SELECT "
                        "max(\"_pk\") + 100, 'four', '1.25', 1, max(\"author\") FROM \"Book\"" },
        { "a deleted book", "DELETE FROM \"Book\" WHERE \"title\" = 'one'" },
        { "the publisher renamed", "UPDATE \"Publisher\" SET \"name\" = 'Oxford'" },
        { "the author moved", "UPDATE \"Author\" SET \"publisher\" = NULL" },
    };
    int store = 0;
    for (const auto &write : writes) {
        SCOPED_TRACE(write.what);
        openAnnStore(++store);
        close();
        spoilFileFigures();
        writeElsewhere(write.sql);
        EXPECT_FALSE(fileFiguresTrusted());
        open();
        ManagedObject *ann = author(QStringLiteral("Ann"));
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))),
                  written(computed(*context, ann, QStringLiteral("@sum.price"))));
        // The next save throws the untrusted figures away and writes what it knows.
        touch(ann);
        save();
        EXPECT_TRUE(fileFiguresTrusted());
        reopen();
        ann = author(QStringLiteral("Ann"));
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))),
                  written(computed(*context, ann, QStringLiteral("@sum.price"))));
    }
}

TEST_F(KeptSumsTest, TransactionsThatWriteNoRows_LeaveTheFileFiguresReadable)
{
    saveAnnWithFigures();
    // Metadata a synchronisation records; closing writes the mark of a clean close.
    Error error;
    ASSERT_TRUE(coordinator->setMetadata({ { QStringLiteral("Generation"), 3 } }, &error))
        << error.toString().toStdString();
    close();
    EXPECT_TRUE(fileFiguresTrusted());
    spoilFileFigures();
    // An index the store was made without is made when it opens.
    writeKeepingTheStamp("DROP INDEX \"Book_author_pages\"");
    open();
    EXPECT_EQ(readElsewhere("SELECT count(*) FROM sqlite_master WHERE name = 'Book_author_pages'"), 1);
    EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 99");
}

TEST_F(KeptSumsTest, FileOfABuildThatWatchedItsTablesWithTriggers_IsNotReadAndLosesTheTriggers)
{
    saveAnnWithFigures();
    close();
    // Such a build flagged its figures in a table of its own, cleared by a trigger on each table of rows.
    writeElsewhere("DROP TABLE ambrel_kept_sums_stamp; UPDATE ambrel_kept_sums SET sum = '99'; "
                   "CREATE TABLE ambrel_kept_sums_state (id INTEGER PRIMARY KEY CHECK (id = 1), trusted INTEGER NOT "
                   "NULL); INSERT INTO ambrel_kept_sums_state VALUES (1, 1); "
                   "CREATE TRIGGER \"ambrel_kept_sums_update_Book\" AFTER UPDATE ON \"Book\" WHEN (SELECT trusted FROM "
                   "ambrel_kept_sums_state) BEGIN UPDATE ambrel_kept_sums_state SET trusted = 0; END");
    open();
    ManagedObject *ann = author(QStringLiteral("Ann"));
    EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 6.5");
    touch(ann);
    save();
    EXPECT_EQ(readElsewhere("SELECT count(*) FROM sqlite_master WHERE name IN ('ambrel_kept_sums_state', "
                            "'ambrel_kept_sums_update_Book')"),
              0);
    EXPECT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_sums WHERE sum = '99'"), 0);
    EXPECT_TRUE(fileFiguresTrusted());
    reopen();
    EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 6.5");
}

TEST_F(KeptSumsTest, StoreStampingItsKeptValues_KeepsTheFiguresItsSavesCarry)
{
    // The stamp moved as a save's transaction begins is the save's own write, not a change the figures miss.
    model = libraryStampingKeptValues();
    ASSERT_TRUE(model);
    openAnnStore(1);
    ASSERT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_values_stamp"), 1);
    ManagedObject *ann = author(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("four"));
    book->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("1"))), "price");
    book->setValueForKey(true, "inPrint");
    book->setValueForKey(ann->toVariant(), "author");
    save();
    EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 7.5");
    close();
    EXPECT_TRUE(fileFiguresTrusted());
    EXPECT_EQ(readElsewhere("SELECT count FROM ambrel_kept_sums"), 3);
    open();
    EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 7.5");
}

TEST_F(KeptSumsTest, StoreUnderExclusiveLocking_KeepsNoFigureForTheNextSession)
{
    // Its counter moves once a lock, not once a commit, so no save can foresee it.
    ASSERT_TRUE(coordinator->setExclusiveLocking(true));
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("one"));
    book->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("3"))), "price");
    book->setValueForKey(true, "inPrint");
    book->setValueForKey(ann->toVariant(), "author");
    ManagedObject *publisher = context->insertNewObject(QStringLiteral("Publisher"));
    publisher->setValueForKey(QStringLiteral("Pan"), "name");
    ann->setValueForKey(publisher->toVariant(), "publisher");
    save();
    EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 3");
    touch(ann);
    save();
    book->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("4"))), "price");
    save();
    close();
    EXPECT_FALSE(fileFiguresTrusted());
    open();
    EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 4");
}

TEST_F(KeptSumsTest, KindOfFigureThisBuildPlansOtherwise_IsNotReadAndGoesAtTheNextSave)
{
    // As a build whose filter text or schema differs would have stored it.
    const char *const changes[] = {
        "UPDATE ambrel_kept_sum_kinds SET filter = 'inPrint == NO'",
        "UPDATE ambrel_kept_sum_kinds SET identity = identity || ' '",
        "UPDATE ambrel_kept_sum_kinds SET entity = 'Chapter'",
        "UPDATE ambrel_kept_sum_kinds SET filter = 'inPrint =='",
    };
    int store = 0;
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        openAnnStore(++store);
        close();
        spoilFileFigures();
        writeKeepingTheStamp(change);
        ASSERT_TRUE(fileFiguresTrusted());
        open();
        ManagedObject *ann = author(QStringLiteral("Ann"));
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 6.5");
        touch(ann);
        save();
        EXPECT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_sum_kinds"), 1);
        EXPECT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_sums WHERE sum = '99'"), 0);
    }
}

TEST_F(KeptSumsTest, SaveFailingHalfWay_LeavesTheFiguresOfTheLastSave)
{
    // Refused by the file as a row is written, or as the figures are (the last write of a save).
    const char *const refusals[] = {
        "CREATE TRIGGER refuse BEFORE INSERT ON \"Book\" WHEN NEW.\"title\" = 'bad' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END",
        "CREATE TRIGGER refuse BEFORE UPDATE ON ambrel_kept_sums_stamp WHEN EXISTS (SELECT 1 "
        "FROM \"Book\" WHERE \"title\" = 'bad') BEGIN SELECT RAISE(ABORT, 'refused'); END",
    };
    int store = 0;
    for (const char *refusal : refusals) {
        SCOPED_TRACE(refusal);
        openAnnStore(++store);
        writeKeepingTheStamp(refusal);
        ManagedObject *ann = author(QStringLiteral("Ann"));
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 6.5");
        fetch(QStringLiteral("Book"), QStringLiteral("title == 'one'"))
            .first()
            ->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("10"))), "price");
        TestBook *bad = insertBook(QStringLiteral("bad"));
        bad->setValueForKey(true, "inPrint");
        bad->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("1"))), "price");
        bad->setValueForKey(ann->toVariant(), "author");
        Error error;
        EXPECT_FALSE(context->save(&error));
        EXPECT_FALSE(error.isNull());
        // Unsaved, the context counts its changes; the store holds the last save.
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 15");
        context->rollback();
        EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 6.5");
        reopen();
        EXPECT_EQ(written(kept(*context, author(QStringLiteral("Ann")), QStringLiteral("@sum.price"))), "decimal 6.5");
        EXPECT_TRUE(fileFiguresTrusted());
    }
}

TEST_F(KeptSumsTest, KindPushedOutByNewerOnes_IsRemovedFromTheFile)
{
    saveAnnWithFigures();
    ManagedObject *ann = author(QStringLiteral("Ann"));
    auto pagesOver = [&](int pages) {
        return kept(*context, ann, QStringLiteral("@sum.price"), QStringLiteral("pages > %1").arg(pages));
    };
    EXPECT_EQ(written(pagesOver(20)), "decimal 6.5");
    touch(ann);
    save();
    // As many newer kinds as are kept: the first ones go out of memory, so no save carries them any more.
    for (int pages = 21; pages < 21 + int(KeptSums::kMaxDefinitions); ++pages)
        pagesOver(pages);
    fetch(QStringLiteral("Book"), QStringLiteral("title == 'two'")).first()->setValueForKey(10, "pages");
    save();
    EXPECT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_sum_kinds WHERE filter LIKE '%> 20'"), 0);
    EXPECT_EQ(readElsewhere("SELECT count(*) FROM ambrel_kept_sum_kinds"), qint64(KeptSums::kMaxDefinitions));
    reopen();
    ann = author(QStringLiteral("Ann"));
    EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"), QStringLiteral("pages > 20"))),
              "decimal 2.5");
    EXPECT_EQ(written(kept(*context, ann, QStringLiteral("@sum.price"))), "decimal 6.5");
}

} // namespace
