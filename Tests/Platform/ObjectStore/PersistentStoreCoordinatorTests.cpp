#include "ObjectStoreFixture.h"
#include "OutsideConnection.h"
#include "StatementRecorder.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/OffMainThread.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/ObjectStore/SqliteStore.h"
#include "Platform/ObjectStore/StoreIntegrityCheck.h"
#include "Platform/Predicates/Predicate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using StoreTest = ObjectStoreTest;

namespace {

// Runs `work` in a child process that then ends at once, with no close: as a crash after it; `work` must
// succeed there.
void crashAfter(const std::function<bool()> &work)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(work() ? 0 : 1); // no close: the process is simply gone
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Chapters 1 and 2 of `book`, and chapter 3 in no book.
void insertChapters(ManagedObjectContext &context, ManagedObject &book)
{
    for (int number : { 1, 2 }) {
        ManagedObject *chapter = context.insertNewObject(QStringLiteral("Chapter"));
        chapter->setValueForKey(number, QStringLiteral("number"));
        book.addObject("chapters", chapter);
    }
    context.insertNewObject(QStringLiteral("Chapter"))->setValueForKey(3, QStringLiteral("number"));
}

} // namespace

TEST_F(StoreTest, EveryAttributeType_ReadsBackAfterReopening)
{
    const QDateTime published = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const QVariantMap extra { { "tags", QVariantList { "a", qint64(2), 1.5, true } }, { "when", published } };
    const struct
    {
        const char *key;
        QVariant value;
    } cases[] = {
        { "title", QStringLiteral("Grüße \"quoted\" ✓") },
        { "pages", qint64(412) },
        { "edition", qint64(-3) },
        { "copies", qint64(9007199254740993) },
        { "price", QVariant::fromValue(Decimal::fromString(u"12345678901234567890.123456789")) },
        { "weight", 0.1 },
        { "inPrint", false },
        { "published", published },
        { "cover",
          QByteArray("\x00\x01\xff"
                     "binary",
                     9) },
        { "extra", extra },
    };
    TestBook *book = insertBook(QStringLiteral("x"));
    for (const auto &testCase : cases)
        book->setValueForKey(testCase.value, QString::fromLatin1(testCase.key));
    book->setValueForKey(QStringLiteral("not stored"), QStringLiteral("scratch"));
    save();

    open();
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 1);
    for (const auto &testCase : cases) {
        const QVariant read = books[0]->valueForKey(QString::fromLatin1(testCase.key));
        EXPECT_EQ(read.metaType(), testCase.value.metaType()) << testCase.key;
        EXPECT_EQ(read, testCase.value) << testCase.key;
    }
    EXPECT_FALSE(books[0]->valueForKey(QStringLiteral("scratch")).isValid());
}

TEST_F(StoreTest, NewObject_StartsWithTheModelDefaults)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    EXPECT_EQ(book->valueForKey(QStringLiteral("edition")), QVariant(qint64(1)));
    EXPECT_EQ(book->valueForKey(QStringLiteral("price")).value<Decimal>(), Decimal(0));
    EXPECT_EQ(book->valueForKey(QStringLiteral("inPrint")), QVariant(true));
    EXPECT_FALSE(book->valueForKey(QStringLiteral("published")).isValid());
    EXPECT_EQ(book->valueForKey(QStringLiteral("chapters")).toList().size(), 0);
}

TEST_F(StoreTest, Values_AreCoercedToTheAttributeType)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    book->setValueForKey(QStringLiteral("17.50"), QStringLiteral("price"));
    book->setValueForKey(int(7), QStringLiteral("pages"));
    book->setValueForKey(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::OffsetFromUTC, 7200),
                         QStringLiteral("published"));
    EXPECT_EQ(book->valueForKey(QStringLiteral("price")).value<Decimal>(), Decimal::fromString(u"17.5"));
    EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(book->valueForKey(QStringLiteral("published")).toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(book->valueForKey(QStringLiteral("published")).toDateTime().time().hour(), 10);

    // Values that cannot be read as the type leave the old value in place; null clears it.
    book->setValueForKey(QStringLiteral("many"), QStringLiteral("pages"));
    book->setValueForKey(QStringLiteral("12,50 EUR"), QStringLiteral("price"));
    EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), 7);
    EXPECT_EQ(book->valueForKey(QStringLiteral("price")).value<Decimal>(), Decimal::fromString(u"17.5"));
    book->setValueForKey(QVariant(), QStringLiteral("pages"));
    EXPECT_FALSE(book->valueForKey(QStringLiteral("pages")).isValid());
}

TEST_F(StoreTest, Metadata_IsReadableWithoutOpeningAndKeepsHigherLayersKeys)
{
    Error error;
    ASSERT_TRUE(coordinator->setMetadata({ { "INDatabaseVersion", 3 }, { "StoreUUID", "overwritten?" } }, &error))
        << error.toString().toStdString();
    const QString uuid = coordinator->storeIdentifier();
    EXPECT_FALSE(uuid.isEmpty());
    const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStore(m_path, &error);
    EXPECT_EQ(metadata.value(PersistentStoreCoordinator::kStoreUUIDKey).toString(), uuid);
    EXPECT_EQ(metadata.value(PersistentStoreCoordinator::kModelVersionKey).toString(), "Library1");
    EXPECT_EQ(metadata.value(PersistentStoreCoordinator::kEntityVersionHashesKey).toMap(),
              libraryModel()->entityVersionHashes());
    EXPECT_EQ(metadata.value("INDatabaseVersion").toInt(), 3);
    EXPECT_TRUE(libraryModel()->isCompatibleWithStoreMetadata(metadata));

    open();
    EXPECT_EQ(coordinator->storeIdentifier(), uuid);
    EXPECT_EQ(coordinator->metadata().value("INDatabaseVersion").toInt(), 3);
}

// Save records are kept in the order appended, with their owners, until removed up to an id; removing
// and appending go with the metadata in one transaction, and an invalid value removes a key.
TEST_F(StoreTest, SaveRecords_KeepTheirOrderUntilRemovedThroughAnID)
{
    std::vector<SaveRecord> records;
    ASSERT_TRUE(coordinator->saveRecords(&records));
    EXPECT_TRUE(records.empty()) << "a store that never kept any has none";
    ASSERT_TRUE(coordinator->updateSaveRecords(0, { { 0, "A", "first" }, { 0, "B", "second" }, { 0, "A", "third" } },
                                               { { "Kept", "yes" }, { "Gone", "soon" } }));
    ASSERT_TRUE(coordinator->saveRecords(&records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_LT(records[0].id, records[1].id);
    EXPECT_LT(records[1].id, records[2].id);
    EXPECT_EQ(records[1].owner, "B");
    EXPECT_EQ(records[2].data, "third");

    // Read a part at a time: records until their data reach the bytes asked for, at least one.
    const auto partOf = [&](qint64 afterID, qint64 maxBytes) {
        std::vector<SaveRecord> part;
        EXPECT_TRUE(coordinator->saveRecords(&part, nullptr, afterID, maxBytes));
        QStringList data;
        for (const SaveRecord &record : part)
            data.append(QString::fromLatin1(record.data));
        return data;
    };
    EXPECT_EQ(partOf(0, 1), QStringList { "first" });
    EXPECT_EQ(partOf(0, 5), QStringList { "first" });
    EXPECT_EQ(partOf(0, 6), QStringList({ "first", "second" }));
    EXPECT_EQ(partOf(records[0].id, 100), QStringList({ "second", "third" }));
    EXPECT_EQ(partOf(records[2].id, 1), QStringList());

    const qint64 through = records[1].id;
    ASSERT_TRUE(coordinator->updateSaveRecords(through, { { 0, "A", "fourth" } }, { { "Gone", QVariant() } }));
    open();
    ASSERT_TRUE(coordinator->saveRecords(&records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, "third");
    EXPECT_EQ(records[1].data, "fourth");
    EXPECT_EQ(coordinator->metadata().value("Kept"), "yes");
    EXPECT_FALSE(coordinator->metadata().contains("Gone"));

    // Ids are never given again, also once every record is gone.
    const qint64 last = records[1].id;
    ASSERT_TRUE(coordinator->updateSaveRecords(last, { { 0, "A", "fifth" } }, {}));
    ASSERT_TRUE(coordinator->saveRecords(&records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_GT(records[0].id, last);
}

TEST_F(StoreTest, MetadataOfMissingOrForeignFile_IsAnError)
{
    Error error;
    EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStore(m_dir.filePath("none.db"), &error).isEmpty());
    EXPECT_EQ(error.code(), ObjectStoreError::CannotOpen);

    const QString junk = m_dir.filePath(QStringLiteral("junk.db"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    error = {};
    EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStore(junk, &error).isEmpty());
    EXPECT_EQ(error.code(), ObjectStoreError::CannotOpen);

    PersistentStoreCoordinator other(libraryModel());
    error = {};
    EXPECT_FALSE(other.addPersistentStore(junk, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::CannotOpen);
    EXPECT_EQ(error.userInfo().value(Error::kFilePathKey).toString(), junk);

    // Another program's SQLite file.
    const QString foreign = m_dir.filePath(QStringLiteral("foreign.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(foreign, &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    error = {};
    EXPECT_FALSE(other.addPersistentStore(foreign, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::CannotOpen);
    EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStore(foreign).isEmpty());
}

// An existing file is opened as the store it claims to be or refused; it never becomes a new, empty store.
TEST_F(StoreTest, ExistingFileThatIsNoSoundStore_IsRefusedNamingItAndLeftAsItWas)
{
    for (int index = 0; index < 400; ++index)
        insertBook(QStringLiteral("A title long enough to fill many pages of the store, number %1").arg(index));
    save();
    context.reset();
    coordinator.reset();
    QFile original(m_path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray store = original.readAll();
    original.close();
    constexpr qsizetype kPage = 4096;
    ASSERT_GT(store.size(), 8 * kPage);

    struct Case
    {
        const char *name;
        QByteArray contents;
        ObjectStoreError::Code code;
    };
    QByteArray scrambled = store;
    for (qsizetype at = 3 * kPage; at < scrambled.size() - kPage; at += 2 * kPage)
        scrambled.replace(at + 100, 64, QByteArray(64, char(0x5a)));
    const Case cases[] = {
        { "empty", QByteArray(), ObjectStoreError::CannotOpen },
        { "no store", QByteArray(8192, 'x'), ObjectStoreError::CannotOpen },
        { "truncated", store.left(store.size() / 2), ObjectStoreError::Damaged },
        { "damaged pages", scrambled, ObjectStoreError::Damaged },
        { "cut by 100 bytes", store.left(store.size() - 100), ObjectStoreError::Damaged },
        { "100 bytes more", store + QByteArray(100, '\0'), ObjectStoreError::Damaged },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = m_dir.filePath(QStringLiteral("%1.db").arg(QString::fromLatin1(test.name)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test.contents);
        file.close();

        PersistentStoreCoordinator other(libraryModel());
        Error error;
        EXPECT_FALSE(other.addPersistentStore(path, &error));
        EXPECT_EQ(error.domain(), ObjectStoreError::kDomain);
        EXPECT_EQ(error.code(), test.code) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(path)) << error.toString().toStdString();
        EXPECT_EQ(error.userInfo().value(Error::kFilePathKey).toString(), path);
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), test.contents);
    }

    open(); // the sound store still opens after its check
    EXPECT_EQ(fetch(QStringLiteral("Book")).size(), 400);
}

TEST_F(StoreTest, StoreOfAnotherModelVersion_IsNotOpened)
{
    insertBook(QStringLiteral("kept"));
    save();
    context.reset();
    coordinator.reset();
    const ManagedObjectModelPtr newer = ManagedObjectModel::fromJson(
        R"({"version":"Library2","entities":[{"name":"Book","attributes":[{"name":"title","type":"string"}]}]})");
    ASSERT_TRUE(newer);
    PersistentStoreCoordinator other(newer);
    Error error;
    EXPECT_FALSE(other.addPersistentStore(m_path, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::IncompatibleVersion);
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("Library1")));
    EXPECT_FALSE(newer->isCompatibleWithStoreMetadata(PersistentStoreCoordinator::metadataForPersistentStore(m_path)));

    open(); // the refused open changed nothing
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList { "kept" });
}

TEST_F(StoreTest, CopyStore_IsAConsistentStoreOfItsOwn)
{
    insertBook(QStringLiteral("one"));
    save();
    insertBook(QStringLiteral("unsaved"));
    const QString copyPath = m_dir.filePath(QStringLiteral("Copy.db"));
    QFile stale(copyPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an older file in the way");
    stale.close();
    Error error;
    ASSERT_TRUE(coordinator->copyStore(copyPath, &error)) << error.toString().toStdString();
    EXPECT_FALSE(QFile::exists(copyPath + QStringLiteral(".incomplete")));

    auto copyCoordinator = std::make_shared<PersistentStoreCoordinator>(libraryModel());
    ASSERT_TRUE(copyCoordinator->addPersistentStore(copyPath, &error)) << error.toString().toStdString();
    EXPECT_EQ(copyCoordinator->storeIdentifier(), coordinator->storeIdentifier());
    ManagedObjectContext copyContext;
    copyContext.setPersistentStoreCoordinator(copyCoordinator);
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), {}, &copyContext)), QStringList { "one" });

    EXPECT_FALSE(coordinator->copyStore(m_path, &error)); // onto itself: refused, store untouched
    EXPECT_EQ(error.code(), ObjectStoreError::IO);
    EXPECT_FALSE(coordinator->copyStore(m_dir.filePath(QStringLiteral("missing/Copy.db")), &error));
    save();
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), {}, newContext().get())), QStringList({ "one", "unsaved" }));
}

// A copy of a large store (the close's backup) held the coordinator for seconds: every read and save of
// the window waited for its end. They come between the copy's steps, and a save among them is copied too.
TEST_F(StoreTest, CopyOfALargeStore_LetsASaveInBetweenItsSteps_AndHoldsIt)
{
    const QString text(4000, QLatin1Char('x')); // a page each: the store copies in several steps
    for (int index = 0; index < 4000; ++index)
        insertBook(QStringLiteral("%1 %2").arg(index).arg(text));
    save();
    const QString copyPath = m_dir.filePath(QStringLiteral("Copy.db"));
    Error copyError;
    std::atomic<bool> copied = false;
    std::thread copying([&] { copied = coordinator->copyStore(copyPath, &copyError); });
    // The copy has begun (it made its file) and holds the coordinator: the save waits for a step's end.
    while (!QFile::exists(copyPath + QStringLiteral(".incomplete")) && !copied)
        std::this_thread::yield();
    insertBook(QStringLiteral("saved during the copy"));
    save();
    copying.join();
    ASSERT_TRUE(copied) << copyError.toString().toStdString();

    auto copyCoordinator = std::make_shared<PersistentStoreCoordinator>(libraryModel());
    Error error;
    ASSERT_TRUE(copyCoordinator->addPersistentStore(copyPath, &error)) << error.toString().toStdString();
    ManagedObjectContext copyContext;
    copyContext.setPersistentStoreCoordinator(copyCoordinator);
    EXPECT_TRUE(titles(fetch(QStringLiteral("Book"), {}, &copyContext)).contains(QStringLiteral("saved during the copy")))
        << "the save waited for the whole copy";
}

// A write of another connection between two steps of a copy (the sync's process writing) makes SQLite start
// the copy over; a writer that wrote between every two steps kept it from ever ending. After a few restarts
// the rest is copied in one step: the copy ends, with every write made before that step.
TEST_F(StoreTest, CopyUnderAWriterBetweenEveryTwoSteps_Ends_WithTheWritesBeforeItsEnd)
{
    const QString text(4000, QLatin1Char('x')); // a page each: the store copies in several steps
    for (int index = 0; index < 3000; ++index)
        insertBook(QStringLiteral("%1 %2").arg(index).arg(text));
    save();
    context.reset();
    coordinator.reset();
    Error error;
    const ManagedObjectModelPtr model = libraryModel();
    std::unique_ptr<SqliteStore> store = SqliteStore::open(m_path, *model, &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    sqlite3 *outside = nullptr;
    ASSERT_EQ(openOutsideConnection(m_path, &outside), SQLITE_OK);
    constexpr int kStepsOfACopyThatNeverEnds = 200;
    int writes = 0;
    const QString copyPath = m_dir.filePath(QStringLiteral("Copy.db"));
    const bool copied = store->backup(copyPath, &error, [&] {
        ++writes;
        const QByteArray insert = "INSERT INTO Book (_pk, uniqueID, title, pages) VALUES ("
            + QByteArray::number(1000000 + writes) + ", 'outside-" + QByteArray::number(writes) + "', 'outside', 1)";
        EXPECT_EQ(sqlite3_exec(outside, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(outside);
        return writes < kStepsOfACopyThatNeverEnds;
    });
    sqlite3_close(outside);
    ASSERT_TRUE(copied) << "after " << writes << " steps: " << error.toString().toStdString();
    EXPECT_LT(writes, 10) << "the copy started over for every write";
    EXPECT_EQ(rowsOfFile(copyPath, "SELECT count(*) FROM Book WHERE uniqueID LIKE 'outside-%'"),
              QStringList { QString::number(writes) });
    EXPECT_EQ(rowsOfFile(copyPath, "PRAGMA quick_check"), QStringList { QStringLiteral("ok") });
}

TEST_F(StoreTest, JournalMode_IsDelete)
{
    context.reset();
    coordinator.reset();
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "delete");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Indexes the model names but the store was made without (an older build, an index added later) are made
// when the store opens; the data stays as it was.
TEST_F(StoreTest, IndexMissingFromTheStore_IsMadeOnOpen)
{
    insertBook(QStringLiteral("kept"));
    save();
    context.reset();
    coordinator.reset();
    auto indexExists = [this](const char *name) {
        return rowsOfFile(m_path, "SELECT name FROM sqlite_master WHERE type = 'index'").contains(QLatin1String(name));
    };
    ASSERT_TRUE(indexExists("Book_uniqueID"));
    ASSERT_TRUE(indexExists("Chapter_book"));
    ASSERT_TRUE(indexExists("Book_author_pages"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX Book_uniqueID; DROP INDEX Chapter_book; DROP INDEX Book_author_pages",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    open();
    EXPECT_TRUE(indexExists("Book_uniqueID"));
    EXPECT_TRUE(indexExists("Chapter_book"));
    EXPECT_TRUE(indexExists("Book_author_pages"));
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), QStringLiteral("uniqueID == nil OR uniqueID != nil"))),
              QStringList({ "kept" }));
}

// A compound index answers lookups by its first column, so a store has no index on that column alone
// (one tree less to write per insert); a store made with one (an older build) loses it on open, and
// lookups by the column still go through an index.
TEST_F(StoreTest, IndexOnTheFirstColumnOfACompoundIndex_IsNotKept)
{
    auto *author = context->insertNewObject(QStringLiteral("Author"));
    author->setValueForKey(QStringLiteral("Ann"), "name");
    insertBook(QStringLiteral("hers"))->setValueForKey(author->toVariant(), "author");
    insertBook(QStringLiteral("nobody's"));
    save();
    context.reset();
    coordinator.reset();
    auto query = [this](const char *sql) { return rowsOfFile(m_path, sql); };
    const char *authorIndexes = "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'Book_author%'";
    EXPECT_EQ(query(authorIndexes), QStringList({ "Book_author_pages" }));

    query("CREATE INDEX Book_author ON Book (author)");
    ASSERT_EQ(query(authorIndexes).size(), 2);
    open();
    EXPECT_EQ(query(authorIndexes), QStringList({ "Book_author_pages" }));
    EXPECT_TRUE(query("EXPLAIN QUERY PLAN SELECT _pk FROM Book WHERE author = 1").join(QString()).contains(
        QStringLiteral("Book_author_pages")));
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), QStringLiteral("author.name == 'Ann'"))), QStringList({ "hers" }));
}

// A to-one column's index leaves out the rows that name no destination (one entry less for each such
// insert to write); lookups by key, which to-many reads and delete rules ask, still go through it. A store
// made with the full index (an older build) keeps it, and reads the same.
TEST_F(StoreTest, ToOneIndexes_LeaveOutRowsWithoutDestinationAndStillServeLookupsByKey)
{
    TestBook *book = insertBook(QStringLiteral("with chapters"));
    insertChapters(*context, *book);
    save();
    auto query = [this](const char *sql) { return rowsOfFile(m_path, sql); };
    // The book's chapters, and the chapter in no book, as the store reads them.
    auto readBack = [this] {
        open();
        const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
        EXPECT_EQ(books.size(), 1);
        QList<int> numbers;
        for (const QVariant &chapter : books.value(0)->valueForKey(QStringLiteral("chapters")).toList())
            numbers << ManagedObject::fromVariant(chapter)->valueForKey(QStringLiteral("number")).toInt();
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, QList<int>({ 1, 2 }));
        EXPECT_EQ(titles(fetch(QStringLiteral("Chapter"), QStringLiteral("book == nil")), QStringLiteral("number")),
                  QStringList({ "3" }));
        context.reset();
        coordinator.reset();
    };
    context.reset();
    coordinator.reset();
    EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name = 'Chapter_book'"),
              QStringList({ R"(CREATE INDEX "Chapter_book" ON "Chapter" ("book") WHERE "book" IS NOT NULL)" }));
    // A key, a to-many read of one owner (by key) and of several (by owner, then key, as the index gives them).
    const char *plans[] = {
        R"(EXPLAIN QUERY PLAN SELECT "_pk" FROM "Chapter" WHERE "book" = ?)",
        R"(EXPLAIN QUERY PLAN SELECT "_pk", "number" FROM "Chapter" WHERE "book" = ? ORDER BY "_pk")",
        R"(EXPLAIN QUERY PLAN SELECT "_pk", "number" FROM "Chapter" WHERE "book" IN (?, ?) ORDER BY "book", "_pk")",
    };
    for (const char *plan : plans) {
        const QString steps = query(plan).join(u'|');
        EXPECT_TRUE(steps.contains(QStringLiteral("INDEX Chapter_book"))) << plan << " " << steps.toStdString();
        EXPECT_FALSE(steps.contains(QStringLiteral("TEMP B-TREE"))) << plan << " " << steps.toStdString();
    }
    readBack();

    query("DROP INDEX Chapter_book");
    query("CREATE INDEX Chapter_book ON Chapter (book)");
    readBack();
    EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name = 'Chapter_book'"),
              QStringList({ "CREATE INDEX Chapter_book ON Chapter (book)" }));
}

// A partial index holds the rows whose properties are nil or set as it tests, as they change, and serves a
// query that tests the same. A store made by a build without it gets it when it opens; a build without it
// opens the store as it is and keeps the index current as SQLite keeps any index. It answers no lookup
// of its column's other rows, so an indexed column keeps its own index beside it.
TEST(PartialIndex, HoldsTheRowsItTests_IsMadeOnOpen_AndABuildWithoutItKeepsItCurrent)
{
    const auto modelWith = [](const char *indexes, const char *keptIndexed = "false") {
        Error error;
        const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(
            QByteArray(R"({"version":"T1","entities":[{"name":"Doc","attributes":[{"name":"title","type":"string",)"
                       R"("indexed":true},{"name":"kept","type":"decimal","indexed":)")
                + keptIndexed + R"(},{"name":"sent","type":"date"}])" + indexes + "}]}",
            {}, &error);
        EXPECT_TRUE(model) << error.toString().toStdString();
        return model;
    };
    const ManagedObjectModelPtr without = modelWith("");
    const char *partialIndex = R"(,"indexes":[{"columns":["kept"],"whereNil":["kept"],"whereNotNil":["sent"]}])";
    const ManagedObjectModelPtr with = modelWith(partialIndex);
    const ManagedObjectModelPtr keptIndexed = modelWith(partialIndex, "true");
    ASSERT_TRUE(without && with && keptIndexed);
    EXPECT_EQ(with->entityVersionHashes(), without->entityVersionHashes());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Store.db"));
    const char *partial = "Doc_kept_where_keptNil_sentSet";
    const auto indexes = [&path] {
        return rowsOfFile(path,
                          "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'Doc%' ORDER BY name");
    };
    // After `change` is saved: the titles the fetch gives, whether the store has the index, and then that
    // it holds those rows alone.
    struct Step
    {
        const char *what;
        ManagedObjectModelPtr model;
        std::function<void(ManagedObjectContext &)> change;
        QStringList matching;
        bool indexed;
    };
    const auto set = [](ManagedObjectContext &context, const QString &title, const char *key, const QVariant &value) {
        for (ManagedObject *doc : context.executeFetchRequest(FetchRequest(QStringLiteral("Doc")))) {
            if (doc->valueForKey(QStringLiteral("title")) == title)
                doc->setValueForKey(value, QLatin1String(key));
        }
    };
    const QDateTime day(QDate(2024, 5, 1), QTime(9, 0));
    const QList<Step> steps {
        { "made without it",
          without,
          [&day](ManagedObjectContext &context) {
              for (const char *title : { "a", "b", "c", "draft", "known" }) {
                  ManagedObject *doc = context.insertNewObject(QStringLiteral("Doc"));
                  doc->setValueForKey(QString::fromLatin1(title), QStringLiteral("title"));
                  if (qstrcmp(title, "draft") != 0)
                      doc->setValueForKey(day, QStringLiteral("sent"));
                  if (qstrcmp(title, "known") == 0)
                      doc->setValueForKey(QVariant::fromValue(Decimal(5)), QStringLiteral("kept"));
              }
          },
          { "a", "b", "c" },
          false },
        { "opened with it", with, [](ManagedObjectContext &) {}, { "a", "b", "c" }, true },
        { "values kept, a sent date taken",
          with,
          [&set](ManagedObjectContext &context) {
              set(context, QStringLiteral("a"), "kept", QVariant::fromValue(Decimal(1)));
              set(context, QStringLiteral("b"), "sent", QVariant());
          },
          { "c" },
          true },
        { "written by a build without it",
          without,
          [&set, &day](ManagedObjectContext &context) {
              set(context, QStringLiteral("c"), "kept", QVariant::fromValue(Decimal(2)));
              set(context, QStringLiteral("known"), "kept", QVariant());
              set(context, QStringLiteral("draft"), "sent", day);
          },
          { "draft", "known" },
          true },
        { "opened with it again", with, [](ManagedObjectContext &) {}, { "draft", "known" }, true },
    };
    StatementRecorder recorder;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(step.model);
        Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(coordinator);
        step.change(context);
        ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
        QStringList fetched;
        for (ManagedObject *doc : context.executeFetchRequest(
                 FetchRequest(QStringLiteral("Doc"), Predicate::parse(QStringLiteral("kept == nil AND sent != nil")))))
            fetched << doc->valueForKey(QStringLiteral("title")).toString();
        fetched.sort();
        EXPECT_EQ(fetched, step.matching);
        if (!step.indexed) {
            EXPECT_EQ(indexes(), QStringList { "Doc_title" });
            continue;
        }
        EXPECT_EQ(indexes(), (QStringList { partial, "Doc_title" }));
        EXPECT_EQ(rowsOfFile(path,
                             "SELECT title FROM Doc INDEXED BY Doc_kept_where_keptNil_sentSet "
                             "WHERE kept IS NULL AND (sent IS NULL) IS NOT TRUE ORDER BY title"),
                  step.matching);
    }
    EXPECT_EQ(rowsOfFile(path, "SELECT sql FROM sqlite_master WHERE name = 'Doc_kept_where_keptNil_sentSet'"),
              QStringList { R"(CREATE INDEX "Doc_kept_where_keptNil_sentSet" ON "Doc" ("kept") WHERE "kept" IS NULL )"
                            R"(AND ("sent" IS NULL) IS NOT TRUE)" });
    // The fetch, as the store asked it last, reads the index alone.
    const QList<StatementRecorder::Run> runs = recorder.runsOf(QStringLiteral("\"kept\" IS NULL"));
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.last().fullScanSteps, 0) << qPrintable(runs.last().sql);
    const QString plan = rowsOfFile(path, ("EXPLAIN QUERY PLAN " + runs.last().sql).toUtf8().constData()).join(u'|');
    EXPECT_TRUE(plan.contains(QLatin1String(partial))) << qPrintable(plan);

    const QString other = dir.filePath(QStringLiteral("Indexed.db"));
    {
        PersistentStoreCoordinator coordinator(keptIndexed);
        Error error;
        ASSERT_TRUE(coordinator.addPersistentStore(other, &error)) << error.toString().toStdString();
    }
    EXPECT_EQ(
        rowsOfFile(other, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'Doc%' ORDER BY name"),
        (QStringList { "Doc_kept", partial, "Doc_title" }));
}

// A long write that fills tables from empty (an import) puts their indexes off: the tables that hold
// rows keep theirs, reads answer the same meanwhile, and the indexes are made again once at the end, or
// by the next open when the writer never got there.
TEST_F(StoreTest, IndexesOfEmptyTables_PutOffForALongWrite_AreMadeAgainAtItsEndOrAtTheNextOpen)
{
    insertBook(QStringLiteral("before"));
    save();
    const char *indexNames = "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
    const QStringList all = rowsOfFile(m_path, indexNames);
    ASSERT_TRUE(all.contains(QStringLiteral("Chapter_book")));
    ASSERT_TRUE(all.contains(QStringLiteral("Book_uniqueID")));

    Error error;
    ASSERT_TRUE(coordinator->deferIndexesOfEmptyTables(&error)) << error.toString().toStdString();
    QStringList kept = rowsOfFile(m_path, indexNames);
    EXPECT_TRUE(kept.contains(QStringLiteral("Book_uniqueID"))) << "Book holds a row";
    EXPECT_TRUE(kept.contains(QStringLiteral("Book_author_pages")));
    EXPECT_FALSE(kept.contains(QStringLiteral("Chapter_book"))) << "Chapter holds none";
    EXPECT_FALSE(kept.contains(QStringLiteral("Author_uniqueID")));

    // The write itself, and reads by key and by a missing destination without the indexes.
    TestBook *book = insertBook(QStringLiteral("with chapters"));
    insertChapters(*context, *book);
    save();
    auto reader = std::make_unique<ManagedObjectContext>();
    reader->setPersistentStoreCoordinator(coordinator);
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"), QStringLiteral("title == 'with chapters'"), reader.get());
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books.first()->valueForKey(QStringLiteral("chapters")).toList().size(), 2);
    EXPECT_EQ(titles(fetch(QStringLiteral("Chapter"), QStringLiteral("book == nil"), reader.get()), QStringLiteral("number")),
              QStringList({ "3" }));
    reader.reset();

    QList<std::pair<qsizetype, qsizetype>> heard; // (made, missing)
    const auto hear = [&heard](qsizetype made, qsizetype count) { heard.append({ made, count }); };
    const qsizetype count = all.size() - rowsOfFile(m_path, indexNames).size();
    ASSERT_GE(count, 3);
    ASSERT_TRUE(coordinator->makeMissingIndexes(hear, &error, std::chrono::hours(1))) << error.toString().toStdString();
    EXPECT_EQ(heard, (QList<std::pair<qsizetype, qsizetype>> { { 0, count }, { count, count } }))
        << "all within one step's time: one transaction";
    EXPECT_EQ(rowsOfFile(m_path, indexNames), all);
    heard.clear();
    ASSERT_TRUE(coordinator->makeMissingIndexes(hear, &error));
    EXPECT_TRUE(heard.isEmpty()) << "nothing left to make";

    // Only those of the entities named (the tables a long write reads by before it ends): the rest wait.
    rowsOfFile(m_path, "DROP INDEX Chapter_book");
    rowsOfFile(m_path, "DROP INDEX Book_uniqueID");
    ASSERT_TRUE(coordinator->makeMissingIndexes(hear, &error, PersistentStoreCoordinator::kIndexStep, { QStringLiteral("Chapter") }))
        << error.toString().toStdString();
    EXPECT_EQ(heard, (QList<std::pair<qsizetype, qsizetype>> { { 0, 1 }, { 1, 1 } }));
    kept = rowsOfFile(m_path, indexNames);
    EXPECT_TRUE(kept.contains(QStringLiteral("Chapter_book")));
    EXPECT_FALSE(kept.contains(QStringLiteral("Book_uniqueID")));
    heard.clear();
    ASSERT_TRUE(coordinator->makeMissingIndexes(hear, &error));
    EXPECT_EQ(heard, (QList<std::pair<qsizetype, qsizetype>> { { 0, 1 }, { 1, 1 } }));
    EXPECT_EQ(rowsOfFile(m_path, indexNames), all);

    // Steps that end at once (as a large table's index ends one): a step, and a report, per index.
    ASSERT_TRUE(coordinator->deferIndexesOfEmptyTables(&error));
    rowsOfFile(m_path, "DROP INDEX Chapter_book");
    rowsOfFile(m_path, "DROP INDEX Book_uniqueID");
    heard.clear();
    ASSERT_TRUE(coordinator->makeMissingIndexes(hear, &error, std::chrono::milliseconds(0)))
        << error.toString().toStdString();
    const qsizetype dropped = heard.value(0).second;
    EXPECT_GE(dropped, 2);
    ASSERT_EQ(heard.size(), dropped + 1);
    for (qsizetype made = 0; made <= dropped; ++made)
        EXPECT_EQ(heard.value(made), std::pair(made, dropped));
    EXPECT_EQ(rowsOfFile(m_path, indexNames), all);

    // A writer that stops before making them (a crash): the next open makes them.
    ASSERT_TRUE(coordinator->deferIndexesOfEmptyTables(&error));
    kept = rowsOfFile(m_path, indexNames);
    EXPECT_TRUE(kept.contains(QStringLiteral("Chapter_book"))) << "Chapter holds rows now";
    EXPECT_FALSE(kept.contains(QStringLiteral("Author_uniqueID")));
    context.reset();
    coordinator.reset();
    open();
    EXPECT_EQ(rowsOfFile(m_path, indexNames), all);
}

// A writer that dies in the middle of a transaction leaves a hot journal beside a half-written file;
// the next open must roll it back and find the store as it was before.
TEST_F(StoreTest, CrashMidSave_StoreComesBackWhole)
{
    for (int i = 0; i < 200; ++i)
        insertBook(QStringLiteral("book %1").arg(i))->setValueForKey(QByteArray(2000, char('a' + i % 26)), "cover");
    save();
    context.reset();
    coordinator.reset();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3 *db = nullptr;
        if (openOutsideConnection(m_path, &db) != SQLITE_OK)
            _exit(2);
        // A tiny page cache forces SQLite to write changed pages into the file before the commit.
        sqlite3_exec(db,
                     "PRAGMA cache_size=1; BEGIN; UPDATE Book SET title = 'torn', cover = zeroblob(3000);"
                     "DELETE FROM Book WHERE _pk % 3 = 0;",
                     nullptr, nullptr, nullptr);
        _exit(0); // no commit, no rollback, no close: the process is simply gone
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(m_path + QStringLiteral("-journal"))) << "the child left no hot journal";

    Error error;
    const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStore(m_path, &error);
    EXPECT_EQ(metadata.value(PersistentStoreCoordinator::kModelVersionKey).toString(), "Library1")
        << error.toString().toStdString();
    open();
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 200);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(books[i]->valueForKey("title").toString(), QStringLiteral("book %1").arg(i));
        EXPECT_EQ(books[i]->valueForKey("cover").toByteArray(), QByteArray(2000, char('a' + i % 26)));
    }
    insertBook(QStringLiteral("after"));
    save();
}

// The same with the store's own save: the file-size limit kills the writer after the journal is complete,
// while the store file itself is being written.
TEST_F(StoreTest, OwnSaveKilledWhileWriting_StoreComesBackWhole)
{
    for (int i = 0; i < 100; ++i)
        insertBook(QStringLiteral("book %1").arg(i))->setValueForKey(QByteArray(3000, 'k'), "cover");
    save();
    context.reset();
    coordinator.reset();
    const qint64 storeSize = QFileInfo(m_path).size();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        open();
        for (ManagedObject *book : fetch(QStringLiteral("Book")))
            book->setValueForKey(QStringLiteral("changed"), "title");
        for (int i = 0; i < 2000; ++i)
            insertBook(QStringLiteral("new %1").arg(i))->setValueForKey(QByteArray(3000, 'n'), "cover");
        const rlimit limit { rlim_t(storeSize + 1024 * 1024), rlim_t(storeSize + 1024 * 1024) };
        setrlimit(RLIMIT_FSIZE, &limit);
        // Whatever the save answers: the limit kills the process while it writes.
        _exit(context->save() ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not interrupted";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    ASSERT_TRUE(QFile::exists(m_path + QStringLiteral("-journal")));

    open();
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 100);
    EXPECT_EQ(books.front()->valueForKey("title").toString(), "book 0");
    EXPECT_EQ(books.back()->valueForKey("cover").toByteArray(), QByteArray(3000, 'k'));
    insertBook(QStringLiteral("after"));
    save();
}

namespace {

// Overwrites the page headers in the second half of the file in place (same file, same size), as a
// failing disk would; the store's metadata near the start stays readable.
void damageInPlace(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    constexpr qint64 kPage = 4096;
    for (qint64 at = (size / kPage / 2) * kPage; at < size - kPage; at += kPage) {
        file.seek(at);
        file.write(QByteArray(16, char(0x5a)));
    }
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows written past the store, numbered far above its own and after those written so before: the one large
// table of the file, whose full check reads for a while.
void insertBulkBooks(const QString &path, int count)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    const QByteArray bulk = "WITH RECURSIVE n(i) AS (SELECT (SELECT count(*) FROM Book WHERE _pk > 1000000) + 1"
                            " UNION ALL SELECT i + 1 FROM n WHERE i < (SELECT count(*) FROM Book WHERE _pk > 1000000) + "
        + QByteArray::number(count)
        + ") INSERT INTO Book (_pk, uniqueID, title, pages) "
          "SELECT 1000000 + i, printf('bulk-%08d', i), printf('bulk book %d', i), i % 997 FROM n";
    EXPECT_EQ(sqlite3_exec(db, bulk.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace

// The integrity check reads the whole file, so it runs at open only where the file may have been left
// damaged: after a session that wrote and never closed, or for a file this store did not close itself
// (a copy, a file from elsewhere). A file closed cleanly opens at once; its check waits until the window
// starts it (once its first list is shown) and then runs on a thread of its own, and a damaged file is
// still refused before anything is written to it.
TEST_F(StoreTest, IntegrityCheck_RunsAtOpenAfterAnUncleanCloseAndBeforeTheFirstWriteAfterAClean)
{
    for (int i = 0; i < 300; ++i)
        insertBook(QStringLiteral("book %1").arg(i))->setValueForKey(QByteArray(2000, char('a' + i % 26)), "cover");
    save();
    context.reset();
    coordinator.reset();
    const QString pristine = m_dir.filePath(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(m_path, pristine));
    EXPECT_FALSE(PersistentStoreCoordinator::metadataForPersistentStore(m_path).contains("ClosedCleanly"));

    // Closed cleanly, then damaged: the open does not wait for the check; whether the check was never
    // started, is still running or has ended, the first save is refused and leaves the file as it was.
    damageInPlace(m_path);
    const QByteArray damaged = contentsOf(m_path);
    enum class Check { NeverStarted, Running, Ended };
    for (const Check check : { Check::NeverStarted, Check::Running, Check::Ended }) {
        SCOPED_TRACE(int(check));
        auto store = std::make_shared<PersistentStoreCoordinator>(libraryModel());
        Error error;
        ASSERT_TRUE(store->addPersistentStore(m_path, &error)) << error.toString().toStdString();
        std::promise<int> policy;
        std::future<int> ended = policy.get_future();
        if (check != Check::NeverStarted)
            store->startIntegrityCheck([&policy] { policy.set_value(sched_getscheduler(0)); });
        if (check == Check::Ended) {
            // Not the lowest priority: there a busy machine starved it while it held the file's read lock.
            EXPECT_EQ(ended.get(), SCHED_OTHER);
        }
        ManagedObjectContext writer;
        writer.setPersistentStoreCoordinator(store);
        writer.insertNewObject(QStringLiteral("Book"))->setValueForKey(QStringLiteral("new"), "title");
        EXPECT_FALSE(writer.save(&error));
        EXPECT_EQ(error.code(), ObjectStoreError::Damaged) << error.toString().toStdString();
        if (check == Check::Running) { // waited for by the save, or ended before it
            EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        }
        EXPECT_TRUE(error.localizedDescription().contains(m_path));
        error = {};
        EXPECT_FALSE(store->setMetadata({ { "Layer", "value" } }, &error));
        EXPECT_EQ(error.code(), ObjectStoreError::Damaged);
    }
    EXPECT_EQ(contentsOf(m_path), damaged);

    // A session that wrote and died without closing: the next open checks before it returns.
    ASSERT_TRUE(QFile::remove(m_path));
    ASSERT_TRUE(QFile::copy(pristine, m_path));
    open(); // a copy: checked at open, sound
    context.reset();
    coordinator.reset(); // now marked clean
    crashAfter([this] {
        open();
        insertBook(QStringLiteral("written before the crash"));
        return context->save();
    });
    damageInPlace(m_path);
    PersistentStoreCoordinator store(libraryModel());
    Error error;
    EXPECT_FALSE(store.addPersistentStore(m_path, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::Damaged) << error.toString().toStdString();

    // A sound store closed cleanly opens, reads and writes as ever, its check ended or not.
    ASSERT_TRUE(QFile::remove(m_path));
    ASSERT_TRUE(QFile::copy(pristine, m_path));
    open();
    context.reset();
    coordinator.reset();
    open();
    std::promise<void> checked;
    coordinator->startIntegrityCheck([&checked] { checked.set_value(); });
    checked.get_future().wait();
    EXPECT_EQ(fetch(QStringLiteral("Book")).size(), 300);
    insertBook(QStringLiteral("after"));
    save();
    open();
    EXPECT_EQ(fetch(QStringLiteral("Book")).size(), 301);
}

// A window opens a file not closed cleanly without its check (most of a second for 100,000 documents, the
// window not shown meanwhile): the check runs once started, and damage it finds refuses every write, as the
// check at open refuses the file.
TEST_F(StoreTest, FileNotClosedCleanly_OpenedForAWindow_IsCheckedLaterAndRefusesWritesOnceFoundDamaged)
{
    for (int index = 0; index < 300; ++index)
        insertBook(QStringLiteral("A title long enough to fill many pages of the store, number %1").arg(index));
    save();
    context.reset();
    coordinator.reset();
    crashAfter([this] {
        open();
        insertBook(QStringLiteral("written before the crash"));
        return context->save();
    });
    damageInPlace(m_path);
    const QByteArray damaged = contentsOf(m_path);
    Error error;
    EXPECT_FALSE(PersistentStoreCoordinator(libraryModel()).addPersistentStore(m_path, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::Damaged) << "checked at open";

    auto store = std::make_shared<PersistentStoreCoordinator>(libraryModel());
    ASSERT_TRUE(store->addPersistentStore(m_path, &error, true)) << error.toString().toStdString();
    EXPECT_TRUE(store->checksUncleanFile());
    std::promise<void> checked;
    store->startIntegrityCheck([&checked] { checked.set_value(); });
    checked.get_future().wait();
    const std::shared_ptr<StoreIntegrityCheck> check = store->pendingIntegrityCheck();
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->verdict().known);
    EXPECT_FALSE(check->verdict().finding.isEmpty());
    ManagedObjectContext writer;
    writer.setPersistentStoreCoordinator(store);
    writer.insertNewObject(QStringLiteral("Book"))->setValueForKey(QStringLiteral("new"), "title");
    EXPECT_FALSE(writer.save(&error));
    EXPECT_EQ(error.code(), ObjectStoreError::Damaged) << error.toString().toStdString();
    store.reset();
    EXPECT_EQ(contentsOf(m_path), damaged);
}

// The full check reads one table at a time; a writer that finds the file held by it takes the file at
// once (a large table reads for seconds, and the window's save would wait for it), and the check reads
// that table again afterwards: every table is still checked, and damage is still found.
TEST_F(StoreTest, FullIntegrityCheck_GivesWayToWriters_AndStillChecksEveryTable)
{
    for (int i = 0; i < 2000; ++i)
        insertBook(QStringLiteral("book %1").arg(i))->setValueForKey(QByteArray(2000, char('a' + i % 26)), "cover");
    save();
    {
        StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
        // Writers in the background that never stop (an import's pages, written on a thread of their own):
        // each takes the file, and the check still ends.
        const SaveWriteScope inTheBackground(*context, OffMainThread::run);
        for (int written = 0; !check.isDone(); ++written) {
            insertBook(QStringLiteral("written during the check %1").arg(written));
            save();
        }
        const StoreIntegrityCheck::Verdict verdict = check.verdict();
        EXPECT_TRUE(verdict.known);
        EXPECT_TRUE(verdict.finding.isEmpty()) << verdict.finding.toStdString();
    }

    context.reset();
    coordinator.reset();
    damageInPlace(m_path);
    StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
    for (int i = 0; i < 5 && !check.isDone(); ++i) {
        StoreIntegrityCheck::giveWayToWriter(m_path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const StoreIntegrityCheck::Verdict verdict = check.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_FALSE(verdict.finding.isEmpty());
}

// The window's save finds the file held by the full check of a large table: the check gives way to it at
// once, however often writers in the background cut that table before, and then checks the table again to
// its end. Writers that asked while the check paused between two reads of the table left an interruption
// SQLite forgot, and the table was then read whole while the window's save waited its busy timeout.
TEST_F(StoreTest, FullIntegrityCheckOfALargeTable_GivesWayToTheWindowsSaveAtOnce)
{
    insertBook(QStringLiteral("first"));
    save();
    // A table whose check reads long enough to be cut: on a fast machine at a quiet moment 60,000 rows
    // were checked in 150 ms, too soon to show anything; the table grows until it is not.
    using Clock = std::chrono::steady_clock;
    Clock::duration undisturbed {};
    for (int rows = 0; undisturbed < std::chrono::milliseconds(200);) {
        ASSERT_LT(rows, 480000) << "the large table is checked too soon to show anything";
        const int more = rows == 0 ? 60000 : rows; // the table doubled
        insertBulkBooks(m_path, more);
        rows += more;
        const Clock::time_point undisturbedStart = Clock::now();
        ASSERT_TRUE(StoreIntegrityCheck(m_path, StoreIntegrityCheck::Depth::Full).verdict().known);
        undisturbed = Clock::now() - undisturbedStart;
    }

    StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
    std::this_thread::sleep_for(undisturbed / 4); // reading the large table
    // Writers in the background that wait for the file a while, asking to be given way to as they wait.
    std::thread background([this] {
        for (int asked = 0; asked < 60; ++asked) {
            StoreIntegrityCheck::giveWayToWriter(m_path);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    background.join();
    ASSERT_FALSE(check.isDone());

    insertBook(QStringLiteral("saved by the window"));
    const Clock::time_point saveStart = Clock::now();
    save();
    const auto saving = Clock::now() - saveStart;
    EXPECT_LT(saving, undisturbed / 4)
        << "the save waited for the table: " << std::chrono::duration_cast<std::chrono::milliseconds>(saving).count()
        << " ms";
    EXPECT_FALSE(check.isDone()); // the large table is read again after the save
    const StoreIntegrityCheck::Verdict verdict = check.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_TRUE(verdict.finding.isEmpty()) << verdict.finding.toStdString();
    EXPECT_FALSE(verdict.fileCounter); // a write came between
}

// A window that saves without a pause, faster than the check reads a large table: every save cuts the
// check's read at once, and the check reads the rest of the table in ranges of rows, each cut range again;
// it ends while the window saves. Given way to every time, the check read the table again from its start
// for as long as the window saved; holding the table against the window instead kept saves waiting for it.
TEST_F(StoreTest, FullIntegrityCheckOfALargeTable_EndsWhileTheWindowSavesWithoutPause)
{
    insertBook(QStringLiteral("first"));
    save();
    insertBulkBooks(m_path, 60000);
    using Clock = std::chrono::steady_clock;
    StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
    const Clock::time_point start = Clock::now();
    int saves = 0;
    while (!check.isDone() && Clock::now() - start < std::chrono::seconds(120)) {
        insertBook(QStringLiteral("saved by the window %1").arg(saves));
        save();
        ++saves;
    }
    ASSERT_TRUE(check.isDone()) << saves << " saves";
    const StoreIntegrityCheck::Verdict verdict = check.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_TRUE(verdict.finding.isEmpty()) << verdict.finding.toStdString();
    EXPECT_GT(saves, 10);
    // A save waits only for a read of one row that saves cut ten times in a row already, which a loaded
    // machine makes happen now and then; holding whole tables against the window held most saves.
    EXPECT_LE(check.timesHeldAgainstTheWindow(), 1 + saves / 100) << "of " << saves << " saves";
}

// An index that no longer matches a large table is still found while the window saves without pause, in
// the ranges its saves cut the table's check into.
TEST_F(StoreTest, FullIntegrityCheckOfALargeTable_FindsABrokenIndexWhileTheWindowSavesWithoutPause)
{
    insertBook(QStringLiteral("first"));
    save();
    context.reset();
    coordinator.reset();
    insertBulkBooks(m_path, 60000);
    // The index's entry of a row deleted while it was left out of the schema stays.
    const auto exec = [this](std::initializer_list<const char *> statements) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
        for (const char *sql : statements)
            ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    exec({ "CREATE INDEX test_broken ON Book (pages)",
           "CREATE TABLE hidden AS SELECT * FROM sqlite_schema WHERE name = 'test_broken'",
           "PRAGMA writable_schema = ON", "DELETE FROM sqlite_schema WHERE name = 'test_broken'" });
    exec({ "DELETE FROM Book WHERE _pk = 1030000", "PRAGMA writable_schema = ON",
           "INSERT INTO sqlite_schema SELECT * FROM hidden" });
    exec({ "DROP TABLE hidden" });
    open();

    StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
    int saves = 0;
    for (const auto start = std::chrono::steady_clock::now();
         !check.isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(120); ++saves) {
        insertBook(QStringLiteral("saved by the window %1").arg(saves));
        save();
    }
    const StoreIntegrityCheck::Verdict verdict = check.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_TRUE(verdict.finding.contains(QLatin1String("test_broken"))) << verdict.finding.toStdString();
    EXPECT_GT(saves, 10);
}

// Kept from the file by writes in a row, the full check takes its turn: writers in the background wait
// for it, but a writer on the main thread (the window's save, which asks this before it takes the file)
// goes on at once while the turn lasts, as it would wait for a table of a large store for seconds.
TEST_F(StoreTest, FullIntegrityChecksTurn_HoldsBackgroundWriters_NeverAWriterOnTheMainThread)
{
    for (int i = 0; i < 50; ++i)
        insertBook(QStringLiteral("book %1").arg(i));
    save();
    // A commit under way keeps readers out: held longer than a commit takes, the check takes its turn.
    sqlite3 *committing = nullptr;
    ASSERT_EQ(openOutsideConnection(m_path, &committing), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(committing, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
    while (!StoreIntegrityCheck::hasTurn(m_path) && !check.isDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(StoreIntegrityCheck::hasTurn(m_path));

    std::atomic<bool> backgroundWent = false;
    std::thread background([&] {
        StoreIntegrityCheck::waitForTurnOfCheck(m_path);
        backgroundWent = true;
    });
    StoreIntegrityCheck::waitForTurnOfCheck(m_path);
    EXPECT_TRUE(StoreIntegrityCheck::hasTurn(m_path)); // went on while the turn lasts
    EXPECT_FALSE(backgroundWent);

    // The commit ends: the check reads, its turn ends, and the background writer goes on.
    ASSERT_EQ(sqlite3_exec(committing, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(committing);
    background.join();
    EXPECT_TRUE(backgroundWent);
    const StoreIntegrityCheck::Verdict verdict = check.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_TRUE(verdict.finding.isEmpty()) << verdict.finding.toStdString();
}

// A check stopped part way (the store closing, a writer) has not read every page: whatever SQLite
// answered for the pages it reached, the verdict is unknown, never "sound" for a damaged file.
TEST_F(StoreTest, IntegrityCheckCutShort_NeverCallsADamagedFileSound)
{
    for (int i = 0; i < 2000; ++i)
        insertBook(QStringLiteral("book %1").arg(i))->setValueForKey(QByteArray(2000, char('a' + i % 26)), "cover");
    save();
    context.reset();
    coordinator.reset();
    damageInPlace(m_path);

    int cutShort = 0;
    for (const StoreIntegrityCheck::Depth depth : { StoreIntegrityCheck::Depth::Quick, StoreIntegrityCheck::Depth::Full }) {
        for (int pause = 0; pause < 40; ++pause) {
            StoreIntegrityCheck check(m_path, depth);
            std::this_thread::sleep_for(std::chrono::microseconds(250 * pause));
            if (depth == StoreIntegrityCheck::Depth::Full)
                StoreIntegrityCheck::giveWayToWriter(m_path);
            const StoreIntegrityCheck::Verdict verdict = check.cancel();
            EXPECT_FALSE(verdict.known && verdict.finding.isEmpty()) << "pause " << pause;
            cutShort += verdict.known ? 0 : 1;
        }
    }
    EXPECT_GT(cutShort, 0); // some checks were stopped before their end, or this test shows nothing

    StoreIntegrityCheck whole(m_path, StoreIntegrityCheck::Depth::Quick);
    const StoreIntegrityCheck::Verdict verdict = whole.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_FALSE(verdict.finding.isEmpty());
}

// A full check that found the file sound is not needed again while nothing touches the file: a clean close
// with nothing written after the check names it, and the next open trusts it without any check. Whatever
// may have changed the file since makes the next open check it again: a write after the check, a session
// that wrote, another connection's write, bytes written in place by other means, a crash after a write,
// a copy put in its place.
TEST_F(StoreTest, FileFoundSoundWhole_IsNotCheckedAgainUntilAnythingMayHaveChangedIt)
{
    for (int i = 0; i < 50; ++i)
        insertBook(QStringLiteral("book %1").arg(i));
    save();
    const auto close = [this] {
        context.reset();
        coordinator.reset();
    };
    const auto write = [this] {
        insertBook(QStringLiteral("more"));
        save();
    };
    // A session whose full check finds the file sound; `afterCheck` runs before it closes.
    const auto checkWholeAndClose = [&](const std::function<void()> &afterCheck) {
        open();
        StoreIntegrityCheck check(m_path, StoreIntegrityCheck::Depth::Full);
        const StoreIntegrityCheck::Verdict verdict = check.verdict();
        EXPECT_TRUE(verdict.known && verdict.finding.isEmpty()) << verdict.finding.toStdString();
        ASSERT_TRUE(verdict.fileCounter) << "nothing wrote during the check";
        coordinator->noteCheckedWhole(*verdict.fileCounter);
        afterCheck();
        close();
    };
    const auto trustedAtOpen = [&] {
        open();
        const bool trusted = coordinator->wasCheckedWhole();
        EXPECT_EQ(fetch(QStringLiteral("Book")).size() >= 50, true);
        close();
        return trusted;
    };
    EXPECT_FALSE(trustedAtOpen()) << "closed cleanly, never checked whole";
    checkWholeAndClose([] {});
    EXPECT_TRUE(trustedAtOpen());
    EXPECT_TRUE(trustedAtOpen()) << "a session that only read leaves the file as the check found it";

    struct Case
    {
        const char *what;
        std::function<void()> afterCheck;
        std::function<void()> between;
    };
    const QList<Case> cases {
        { "a write after the check", write, [] {} },
        { "a session that wrote", [] {},
          [&] {
              open();
              write();
              close();
          } },
        { "another connection's write", [] {},
          [this] { rowsOfFile(m_path, "UPDATE Book SET title = 'outside' WHERE _pk = (SELECT min(_pk) FROM Book)"); } },
        { "the same bytes written back in place", [] {},
          [this] {
              QFile file(m_path);
              ASSERT_TRUE(file.open(QIODevice::ReadWrite));
              ASSERT_TRUE(file.seek(file.size() - 1));
              const QByteArray last = file.read(1);
              ASSERT_TRUE(file.seek(file.size() - 1));
              ASSERT_EQ(file.write(last), 1);
          } },
        { "a crash after a write", [] {},
          [this] {
              crashAfter([this] {
                  open();
                  insertBook(QStringLiteral("written before the crash"));
                  return context->save();
              });
          } },
        { "a copy in its place", [] {},
          [this] {
              const QString copy = m_dir.filePath(QStringLiteral("copy.db"));
              ASSERT_TRUE(QFile::copy(m_path, copy));
              ASSERT_TRUE(QFile::remove(m_path));
              ASSERT_TRUE(QFile::rename(copy, m_path));
          } },
    };
    for (const Case &change : cases) {
        SCOPED_TRACE(change.what);
        checkWholeAndClose(change.afterCheck);
        change.between();
        EXPECT_FALSE(trustedAtOpen());
    }
}

TEST_F(StoreTest, UriOfAnotherStoreOrScheme_ResolvesToNothing)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    save();
    const QString uri = book->objectID().uriRepresentation();
    EXPECT_TRUE(uri.startsWith(QStringLiteral("x-ambrel://") + coordinator->storeIdentifier() + "/Book/p"));
    EXPECT_EQ(coordinator->managedObjectIDForURIRepresentation(uri), book->objectID());
    const QString key = QString::number(book->objectID().key());
    for (const QString &other : { QStringLiteral("x-ambrel://00000000-0000/Book/p") + key,
                                  QStringLiteral("http://") + coordinator->storeIdentifier() + "/Book/p" + key,
                                  QStringLiteral("x-ambrel://") + coordinator->storeIdentifier() + "/Nothing/p" + key,
                                  QStringLiteral("x-ambrel://") + coordinator->storeIdentifier() + "/Owner/p" + key,
                                  QStringLiteral("x-ambrel://") + coordinator->storeIdentifier() + "/Book/q" + key,
                                  QStringLiteral("x-ambrel://") + coordinator->storeIdentifier() + "/Book/p",
                                  QStringLiteral("garbage"), QString() }) {
        EXPECT_TRUE(coordinator->managedObjectIDForURIRepresentation(other).isNull()) << other.toStdString();
        EXPECT_EQ(context->objectForURIRepresentation(other), nullptr) << other.toStdString();
    }
}
