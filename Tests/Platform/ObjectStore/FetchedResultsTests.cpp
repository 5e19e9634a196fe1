#include "ObjectStoreFixture.h"
#include "StatementRecorder.h"

#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QDateTime>
#include <QThread>

#include <functional>
#include <random>

namespace {

// Replays a report on the list it was made for: what a list model does with it.
QList<ManagedObject *> replay(QList<ManagedObject *> rows, const FetchedResultsChange &change,
                              const QList<ManagedObject *> &whole)
{
    for (const FetchedResultsStep &step : change.steps) {
        switch (step.kind) {
        case FetchedResultsStep::Remove:
            EXPECT_EQ(rows.value(step.from), step.object);
            rows.removeAt(step.from);
            break;
        case FetchedResultsStep::Insert:
            EXPECT_LE(step.to, rows.size());
            rows.insert(step.to, step.object);
            break;
        case FetchedResultsStep::Move: {
            EXPECT_EQ(rows.value(step.from), step.object);
            ManagedObject *moved = rows.takeAt(step.from);
            rows.insert(step.to, moved);
            break;
        }
        case FetchedResultsStep::Update:
            EXPECT_EQ(rows.value(step.to), step.object);
            break;
        case FetchedResultsStep::Reset:
            rows = whole;
            break;
        }
    }
    return rows;
}

class FetchedResultsTest : public ObjectStoreTest
{
protected:
    // Books by title, each report replayed on what the list was, and checked against the list it became.
    void follow(FetchedResults &results)
    {
        m_rows = results.fetchedObjects();
        QObject::connect(&results, &FetchedResults::didChangeContent, &results,
                         [this, &results](const FetchedResultsChange &change) {
                             reports.append(change);
                             m_rows = replay(m_rows, change, results.fetchedObjects());
                             // As vectors: comparing two empty QLists trips the sanitizer inside Qt.
                             const QList<ManagedObject *> &now = results.fetchedObjects();
                             EXPECT_EQ(std::vector<ManagedObject *>(m_rows.begin(), m_rows.end()),
                                       std::vector<ManagedObject *>(now.begin(), now.end()))
                                 << "the steps give the new list";
                         });
    }

    static FetchRequest booksByTitle(const QString &format = {})
    {
        return FetchRequest(QStringLiteral("Book"), format.isEmpty() ? PredicatePtr() : Predicate::parse(format),
                            { SortDescriptor(QStringLiteral("title")) });
    }

    QList<FetchedResultsStep::Kind> kinds(const FetchedResultsChange &change) const
    {
        QList<FetchedResultsStep::Kind> result;
        for (const FetchedResultsStep &step : change.steps)
            result.append(step.kind);
        return result;
    }

    // `count` books titled "book 000" on, saved, the store opened again (no object made yet), and listed by
    // title `batch` rows at a time.
    std::unique_ptr<FetchedResults> numberedBooksInBatches(int count, qsizetype batch)
    {
        for (int i = 0; i < count; ++i)
            insertBook(QStringLiteral("book %1").arg(i, 3, 10, QLatin1Char('0')));
        save();
        open();
        FetchRequest request = booksByTitle();
        request.fetchBatchSize = batch;
        auto results = std::make_unique<FetchedResults>(*context, request);
        EXPECT_TRUE(results->performFetch());
        EXPECT_EQ(results->count(), count);
        return results;
    }

    // One change picked at random: a new book, a book's title (one of `titles`) or pages, its deletion, a
    // save, an undo, and with `authors` an author's name.
    void changeAtRandom(const std::function<int(int)> &pick, ManagedObject *book, int titles,
                        const std::function<void()> &newBook, const QList<TestAuthor *> &authors = {})
    {
        switch (pick(book ? (authors.isEmpty() ? 6 : 7) : 1)) {
        case 0:
            newBook();
            break;
        case 1:
            book->setValueForKey(QStringLiteral("t%1").arg(pick(titles)), QStringLiteral("title"));
            break;
        case 2:
            book->setValueForKey(pick(8), QStringLiteral("pages"));
            break;
        case 3:
            context->deleteObject(book);
            break;
        case 4:
            save();
            break;
        case 5:
            if (context->undoManager()->canUndo())
                context->undoManager()->undo();
            break;
        case 6:
            authors[pick(int(authors.size()))]->setName(QStringLiteral("a%1").arg(pick(10)));
            break;
        }
    }

    QList<FetchedResultsChange> reports;

private:
    QList<ManagedObject *> m_rows;
};

using Kind = FetchedResultsStep::Kind;

} // namespace

TEST_F(FetchedResultsTest, Fetch_ListsInOrderAndFollowsInsertsUpdatesAndDeletes)
{
    insertBook(QStringLiteral("Birch"));
    TestBook *delta = insertBook(QStringLiteral("Delta"));
    save();
    FetchedResults results(*context, booksByTitle());
    ASSERT_TRUE(results.performFetch());
    follow(results);
    EXPECT_EQ(titles(results.fetchedObjects()), (QStringList { "Birch", "Delta" }));
    EXPECT_EQ(results.indexOfObject(delta), 1);

    TestBook *cedar = insertBook(QStringLiteral("Cedar"));
    context->processPendingChanges();
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(kinds(reports.last()), QList<Kind> { Kind::Insert });
    EXPECT_EQ(reports.last().steps.first().to, 1);
    EXPECT_EQ(reports.last().steps.first().object, cedar);

    cedar->setTitle(QStringLiteral("Ash"));
    context->processPendingChanges();
    ASSERT_EQ(kinds(reports.last()), (QList<Kind> { Kind::Move, Kind::Update }));
    EXPECT_EQ(reports.last().steps[0].from, 1);
    EXPECT_EQ(reports.last().steps[0].to, 0);
    EXPECT_EQ(reports.last().steps[1].changedKeys, QStringList { "title" });

    delta->setValueForKey(200, QStringLiteral("pages"));
    context->processPendingChanges();
    ASSERT_EQ(kinds(reports.last()), QList<Kind> { Kind::Update }) << "a change that keeps the order";
    EXPECT_EQ(reports.last().steps[0].to, 2);
    EXPECT_EQ(reports.last().steps[0].changedKeys, QStringList { "pages" });

    context->deleteObject(delta);
    context->processPendingChanges();
    ASSERT_EQ(kinds(reports.last()), QList<Kind> { Kind::Remove });
    EXPECT_EQ(titles(results.fetchedObjects()), (QStringList { "Ash", "Birch" }));

    const qsizetype before = reports.size();
    insertAuthor(QStringLiteral("Nobody lists authors here"));
    context->processPendingChanges();
    EXPECT_EQ(reports.size(), before) << "changes of other entities report nothing";
}

TEST_F(FetchedResultsTest, Predicate_RowsComeAndGoAsObjectsStartOrStopMatching)
{
    TestBook *thin = insertBook(QStringLiteral("Thin"));
    thin->setValueForKey(50, QStringLiteral("pages"));
    TestBook *thick = insertBook(QStringLiteral("Thick"));
    thick->setValueForKey(500, QStringLiteral("pages"));
    context->processPendingChanges();
    FetchedResults results(*context, booksByTitle(QStringLiteral("pages > 100")));
    ASSERT_TRUE(results.performFetch());
    follow(results);
    EXPECT_EQ(results.fetchedObjects(), QList<ManagedObject *> { thick });

    thin->setValueForKey(150, QStringLiteral("pages"));
    thick->setValueForKey(10, QStringLiteral("pages"));
    context->processPendingChanges();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(kinds(reports.last()), (QList<Kind> { Kind::Remove, Kind::Insert })) << "one report per turn";
    EXPECT_EQ(results.fetchedObjects(), QList<ManagedObject *> { thin });
}

// Rows whose order rests on another object (the author's name) move when that object changes.
TEST_F(FetchedResultsTest, OrderThroughARelationship_FollowsTheRelatedObject)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    TestBook *first = insertBook(QStringLiteral("First"));
    TestBook *second = insertBook(QStringLiteral("Second"));
    first->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    second->setValueForKey(bob->toVariant(), QStringLiteral("author"));
    save();
    FetchedResults results(*context, FetchRequest(QStringLiteral("Book"), {}, { SortDescriptor(QStringLiteral("author.name")) }));
    ASSERT_TRUE(results.performFetch());
    follow(results);
    EXPECT_EQ(results.fetchedObjects(), (QList<ManagedObject *> { first, second }));
    ann->setName(QStringLiteral("Zoe"));
    context->processPendingChanges();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(results.fetchedObjects(), (QList<ManagedObject *> { second, first }));
    EXPECT_EQ(kinds(reports.last()), QList<Kind> { Kind::Move });
}

TEST_F(FetchedResultsTest, FilterThroughACollectionOperator_FollowsTheMembersValues)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *birch = insertBook(QStringLiteral("Birch"));
    TestBook *cedar = insertBook(QStringLiteral("Cedar"));
    for (TestBook *book : { birch, cedar }) {
        book->setValueForKey(ann->toVariant(), QStringLiteral("author"));
        book->setValueForKey(1, QStringLiteral("pages"));
    }
    save();
    FetchedResults results(*context, booksByTitle(QStringLiteral("author.books.@sum.pages > 5")));
    ASSERT_TRUE(results.performFetch());
    EXPECT_TRUE(results.fetchedObjects().isEmpty());
    // Only Cedar changes, but both books' sum moved.
    cedar->setValueForKey(9, QStringLiteral("pages"));
    context->processPendingChanges();
    EXPECT_EQ(results.fetchedObjects(), (QList<ManagedObject *> { birch, cedar }));
}

TEST_F(FetchedResultsTest, Sections_GroupRowsByTheKeyPathAndReportSectionsThatComeAndGo)
{
    const struct
    {
        const char *title;
        int edition;
    } books[] = { { "A", 1 }, { "B", 1 }, { "C", 2 } };
    QList<TestBook *> inserted;
    for (const auto &b : books) {
        inserted.append(insertBook(QString::fromLatin1(b.title)));
        inserted.last()->setValueForKey(b.edition, QStringLiteral("edition"));
    }
    context->processPendingChanges();
    FetchedResults results(*context,
                           FetchRequest(QStringLiteral("Book"), {},
                                        { SortDescriptor(QStringLiteral("edition")), SortDescriptor(QStringLiteral("title")) }),
                           QStringLiteral("edition"));
    ASSERT_TRUE(results.performFetch());
    follow(results);
    ASSERT_EQ(results.sections().size(), 2);
    EXPECT_EQ(results.sections()[0].value.toInt(), 1);
    EXPECT_EQ(results.sections()[0].count, 2);
    EXPECT_EQ(results.sections()[1].offset, 2);
    EXPECT_EQ(results.sectionOfRow(2), 1);

    TestBook *third = insertBook(QStringLiteral("D"));
    third->setValueForKey(3, QStringLiteral("edition"));
    context->processPendingChanges();
    EXPECT_EQ(reports.last().insertedSections, QList<qsizetype> { 2 });
    EXPECT_TRUE(reports.last().removedSections.isEmpty());

    inserted[2]->setValueForKey(1, QStringLiteral("edition"));
    context->processPendingChanges();
    EXPECT_EQ(reports.last().removedSections, QList<qsizetype> { 1 }) << "edition 2 is empty now";
    EXPECT_EQ(results.sections().size(), 2);
    EXPECT_EQ(results.sections()[0].count, 3);
}

TEST_F(FetchedResultsTest, ManyChangesInOneTurn_AreOneReset)
{
    FetchedResults results(*context, booksByTitle());
    ASSERT_TRUE(results.performFetch());
    follow(results);
    for (int i = 0; i < FetchedResults::kMaxSteps + 10; ++i)
        insertBook(QStringLiteral("Book %1").arg(i, 4, 10, QLatin1Char('0')));
    context->processPendingChanges();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(kinds(reports.last()), QList<Kind> { Kind::Reset });
    EXPECT_EQ(results.count(), FetchedResults::kMaxSteps + 10);
}

TEST_F(FetchedResultsTest, UndoneInsertion_RemovesTheRow)
{
    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    FetchedResults results(*context, booksByTitle());
    ASSERT_TRUE(results.performFetch());
    follow(results);
    undo->beginUndoGrouping();
    insertBook(QStringLiteral("Draft"));
    undo->endUndoGrouping();
    context->processPendingChanges();
    ASSERT_EQ(results.count(), 1);
    undo->undo();
    context->processPendingChanges();
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(kinds(reports.last()), QList<Kind> { Kind::Remove });
}

// A private context saves and its save is merged into the main context, as background work does: the
// list takes the inserted, changed and deleted rows.
// A rollback drops new objects, brings deleted ones back and restores values, to-many ones among them: a
// list that follows the context must hear of it as of any other change.
TEST_F(FetchedResultsTest, Rollback_PutsTheListBackAsItWasSaved)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *birch = insertBook(QStringLiteral("Birch"));
    TestBook *delta = insertBook(QStringLiteral("Delta"));
    birch->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    save();
    const struct
    {
        const char *format;
        std::function<void()> change;
    } cases[] = {
        { "", [&] { insertBook(QStringLiteral("Cedar")); } },
        { "", [&] { context->deleteObject(delta); } },
        { "", [&] { delta->setTitle(QStringLiteral("Alder")); } },
        { "pages != 5", [&] { birch->setValueForKey(5, QStringLiteral("pages")); } },
        { "author.books.@count == 1", [&] { ann->addObject(QStringLiteral("books"), delta); } },
        { "author.books.@count == 1", [&] { ann->addObject(QStringLiteral("books"), insertBook(QStringLiteral("Elm"))); } },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.format);
        reports.clear();
        FetchedResults results(*context, booksByTitle(QString::fromLatin1(test.format)));
        ASSERT_TRUE(results.performFetch());
        const QList<ManagedObject *> saved = results.fetchedObjects();
        follow(results);
        test.change();
        context->processPendingChanges();
        ASSERT_EQ(reports.size(), 1) << "the change is reported";
        context->rollback();
        EXPECT_EQ(reports.size(), 2) << "the rollback is reported";
        const QList<ManagedObject *> &listed = results.fetchedObjects();
        EXPECT_EQ(std::vector<ManagedObject *>(listed.begin(), listed.end()),
                  std::vector<ManagedObject *>(saved.begin(), saved.end()));
    }
}

TEST_F(FetchedResultsTest, MergedSaveOfABackgroundContext_UpdatesTheList)
{
    TestBook *kept = insertBook(QStringLiteral("Kept"));
    TestBook *renamed = insertBook(QStringLiteral("Renamed"));
    TestBook *gone = insertBook(QStringLiteral("Gone"));
    save();
    FetchedResults results(*context, booksByTitle());
    ASSERT_TRUE(results.performFetch());
    follow(results);

    ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    background.setPersistentStoreCoordinator(coordinator);
    QObject::connect(&background, &ManagedObjectContext::didSave, context.get(),
                     [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
    background.perform([&] {
        background.existingObjectWithID(renamed->objectID())->setValueForKey(QStringLiteral("Aardvark"), QStringLiteral("title"));
        background.deleteObject(background.existingObjectWithID(gone->objectID()));
        ManagedObject *imported = background.insertNewObject(QStringLiteral("Book"));
        imported->setValueForKey(QStringLiteral("Imported"), QStringLiteral("title"));
        Error error;
        EXPECT_TRUE(background.save(&error)) << error.toString().toStdString();
    });
    background.performAndWait([] {});
    turnEventLoop();

    EXPECT_EQ(titles(results.fetchedObjects()), (QStringList { "Aardvark", "Imported", "Kept" }));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(results.indexOfObject(kept), 2);
    EXPECT_EQ(results.indexOfObject(gone), -1);
    bool renamedUpdate = false;
    for (const FetchedResultsChange &change : reports) {
        for (const FetchedResultsStep &step : change.steps)
            renamedUpdate |= step.kind == Kind::Update && step.object == renamed && step.changedKeys == QStringList { "title" };
    }
    EXPECT_TRUE(renamedUpdate) << "the merged change says which key changed";
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(FetchedResultsTest, ObjectsDidChange_CarriesTheChangedKeysPerObject)
{
    TestBook *book = insertBook(QStringLiteral("One"));
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    save();
    context->processPendingChanges();
    ContextRecorder recorder(context.get());
    book->setTitle(QStringLiteral("Two"));
    book->setValueForKey(12, QStringLiteral("pages"));
    book->setValueForKey(author->toVariant(), QStringLiteral("author"));
    context->processPendingChanges();
    ASSERT_EQ(recorder.changes.size(), 1);
    EXPECT_EQ(recorder.changes[0].changedKeys.value(book), (QStringList { "title", "pages", "author" }));
}

// A long list holds faults and reads a batch of rows when one of them is asked for.
TEST_F(FetchedResultsTest, BatchSize_RowsAreReadABatchAtATime)
{
    const std::unique_ptr<FetchedResults> listed = numberedBooksInBatches(30, 10);
    FetchedResults &results = *listed;
    for (ManagedObject *row : results.fetchedObjects())
        EXPECT_TRUE(row->isFault());
    EXPECT_EQ(results.objectAt(13)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 013"));
    for (qsizetype row = 0; row < results.count(); ++row)
        EXPECT_EQ(results.fetchedObjects()[row]->isFault(), row < 10 || row >= 20) << row;
}

// Random inserts, changes of the sort key (ties included) and of the filtered key, deletions, saves and
// undo, turn after turn: each report replayed gives the list, and the list is what a fetch gives now. The
// changed objects are placed again without reading the other rows.
TEST_F(FetchedResultsTest, RandomChanges_KeepTheListAsAFetchGivesIt)
{
    // Without a filter, with one SQL says alone, and with one memory judges.
    for (const char *format : { "", "pages > 3", "shout BEGINSWITH 'T1'" }) {
        SCOPED_TRACE(format);
        std::mt19937 random(21);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        for (int i = 0; i < 40; ++i) {
            TestBook *book = insertBook(QStringLiteral("t%1").arg(pick(12)));
            book->setValueForKey(pick(8), QStringLiteral("pages"));
        }
        save();
        open();
        context->undoManager()->removeAllActions();
        FetchRequest request = booksByTitle(QString::fromLatin1(format));
        request.fetchBatchSize = 5;
        FetchedResults results(*context, request);
        ASSERT_TRUE(results.performFetch());
        follow(results);
        for (int turn = 0; turn < 60; ++turn) {
            const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
            ManagedObject *book = books.isEmpty() ? nullptr : books[pick(int(books.size()))];
            changeAtRandom(pick, book, 12, [&] {
                insertBook(QStringLiteral("t%1").arg(pick(12)))->setValueForKey(pick(8), QStringLiteral("pages"));
            });
            turnEventLoop();
            FetchRequest whole = request;
            whole.fetchBatchSize = 0;
            const QList<ManagedObject *> fetched = context->executeFetchRequest(whole);
            const QList<ManagedObject *> &listed = results.fetchedObjects();
            ASSERT_EQ(std::vector<ManagedObject *>(listed.begin(), listed.end()),
                      std::vector<ManagedObject *>(fetched.begin(), fetched.end()))
                << "turn " << turn;
        }
        for (ManagedObject *book : fetch(QStringLiteral("Book")))
            context->deleteObject(book);
        save();
    }
}

namespace {

// A row's identity as a list model keeps it: the stored key, or the object of one not saved yet.
using RowIdentity = std::pair<qint64, const ManagedObject *>;

RowIdentity identityOf(const ManagedObject *object)
{
    return object->objectID().isTemporaryID() ? RowIdentity(0, object) : RowIdentity(object->objectID().key(), nullptr);
}

std::vector<RowIdentity> identitiesOf(const QList<ListedRow> &rows)
{
    std::vector<RowIdentity> identities;
    for (const ListedRow &row : rows)
        identities.push_back(row.object ? identityOf(row.object) : RowIdentity(row.key, nullptr));
    return identities;
}

qsizetype keysHeld(const FetchedResults &results)
{
    return std::count_if(results.rows().begin(), results.rows().end(), [](const ListedRow &row) { return !row.object; });
}

} // namespace

// A long list that SQL filters and orders holds the rows nobody asked for as keys: the fetch makes no
// object, a row asked for makes its batch, an object made elsewhere for a row is found by its key, a
// change places the changed row by reading a few others, and a row another context deletes leaves.
TEST_F(FetchedResultsTest, LongList_RowsNeverShownStayKeys_AndObjectsMadeElsewhereAreFoundByKey)
{
    const std::unique_ptr<FetchedResults> listed = numberedBooksInBatches(400, 20);
    FetchedResults &results = *listed;
    EXPECT_EQ(context->objectCount(), 0) << "the fetch makes no object";
    EXPECT_EQ(keysHeld(results), 400);

    EXPECT_EQ(results.objectAt(130)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 130"));
    EXPECT_EQ(context->objectCount(), 20) << "the row's batch";

    ManagedObject *elsewhere = fetch(QStringLiteral("Book"), QStringLiteral("title == 'book 321'")).value(0);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(results.indexOfObject(elsewhere), 321);
    EXPECT_EQ(results.rowObject(321), elsewhere);

    QList<FetchedResultsChange> changes;
    QObject::connect(&results, &FetchedResults::didChangeContent, &results,
                     [&changes](const FetchedResultsChange &change) { changes.append(change); });
    ManagedObject *moved = results.objectAt(135);
    moved->setValueForKey(QStringLiteral("book 299x"), QStringLiteral("title"));
    context->processPendingChanges();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(results.indexOfObject(moved), 299);
    EXPECT_EQ(results.count(), 400);
    EXPECT_LE(context->objectCount(), 21 + 16) << "rows never shown stay keys";
    EXPECT_GE(keysHeld(results), 400 - 21 - 16);

    ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    background.setPersistentStoreCoordinator(coordinator);
    QObject::connect(&background, &ManagedObjectContext::didSave, context.get(),
                     [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
    background.performAndWait([&] {
        const QList<ManagedObject *> gone = fetch(QStringLiteral("Book"), QStringLiteral("title == 'book 010'"), &background);
        ASSERT_EQ(gone.size(), 1);
        background.deleteObject(gone.first());
        save(&background);
    });
    turnEventLoop();
    context->processPendingChanges();
    ASSERT_EQ(changes.size(), 2) << "a row held by key that another context deleted leaves";
    ASSERT_EQ(changes.last().steps.size(), 1);
    EXPECT_EQ(changes.last().steps.first().kind, Kind::Remove);
    EXPECT_EQ(changes.last().steps.first().from, 10);
    EXPECT_EQ(results.count(), 399);
    EXPECT_EQ(results.indexOfObject(moved), 298);
    EXPECT_EQ(results.objectAt(10)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 011"));
}

// Saves of another context merged into a long list, as background work's saves are: a new book among
// equal titles, renames of a row held by key, of the selected row and to a title others have, books moved
// into and out of the filter, deletions of a row held by key and of a shown one, an author renamed (which
// orders books by their summaries), and a page of changes neither the filter nor the order reads. After
// each, the rows are those a fresh fetch gives, in its order, and the selected book's row is its row there;
// ordered by its own columns, the list still holds the rows nobody asked for as keys.
TEST_F(FetchedResultsTest, MergedSavesIntoALongList_GiveTheRowsOfAFetch_AndKeepTheSelection)
{
    struct Case
    {
        const char *format;
        const char *order;
        bool ownOrder; // else memory orders every row
    };
    const Case cases[] = {
        { "", "title", true },
        { "pages > 3", "title", true },
        { "pages > 3", "summary", false },
    };
    const auto bookNr = [](ManagedObjectContext &in, int i) {
        FetchRequest request(QStringLiteral("Book"), Predicate::parse(QStringLiteral("uniqueID == %@"), { QStringLiteral("b%1").arg(i) }));
        return in.executeFetchRequest(request).value(0);
    };
    const auto titled = [](ManagedObject *book, const char *title) {
        ASSERT_NE(book, nullptr);
        book->setValueForKey(QString::fromLatin1(title), QStringLiteral("title"));
    };
    ManagedObjectID shownID;
    const struct
    {
        const char *name;
        std::function<void(ManagedObjectContext &)> change;
    } saves[] = {
        { "a new book among equal titles",
          [&](ManagedObjectContext &in) { insertBook(QStringLiteral("t17"), &in)->setValueForKey(5, QStringLiteral("pages")); } },
        { "a row held by key renamed", [&](ManagedObjectContext &in) { titled(bookNr(in, 252), "t03"); } },
        { "the selected row renamed", [&](ManagedObjectContext &in) { titled(bookNr(in, 44), "t55"); } },
        { "to a title others have", [&](ManagedObjectContext &in) { titled(bookNr(in, 124), "t30"); } },
        { "into the filter", [&](ManagedObjectContext &in) { bookNr(in, 8)->setValueForKey(7, QStringLiteral("pages")); } },
        { "out of the filter", [&](ManagedObjectContext &in) { bookNr(in, 13)->setValueForKey(1, QStringLiteral("pages")); } },
        { "deleted: a row held by key and a shown one",
          [&](ManagedObjectContext &in) {
              in.deleteObject(bookNr(in, 204));
              in.deleteObject(in.existingObjectWithID(shownID));
          } },
        { "an author renamed",
          [&](ManagedObjectContext &in) { fetch(QStringLiteral("Author"), QStringLiteral("name == 'a0'"), &in).value(0)->setValueForKey(QStringLiteral("zz"), QStringLiteral("name")); } },
        { "a page of changes the list does not read",
          [&](ManagedObjectContext &in) {
              // One of them may be the shown book deleted above.
              for (int i = 60; i < 120; ++i) {
                  if (ManagedObject *book = bookNr(in, i))
                      book->setValueForKey(i, QStringLiteral("copies"));
              }
          } },
    };
    for (const Case &tried : cases) {
        SCOPED_TRACE(tried.format);
        SCOPED_TRACE(tried.order);
        // 300 books, five of each title, by four authors.
        QList<TestAuthor *> authors;
        for (int i = 0; i < 4; ++i)
            authors.append(insertAuthor(QStringLiteral("a%1").arg(i)));
        for (int i = 0; i < 300; ++i) {
            TestBook *book = insertBook(QStringLiteral("t%1").arg((i * 7) % 60, 2, 10, QLatin1Char('0')));
            book->setValueForKey(QStringLiteral("b%1").arg(i), QStringLiteral("uniqueID"));
            book->setValueForKey(i % 8, QStringLiteral("pages"));
            book->setValueForKey(authors[i % 4]->toVariant(), QStringLiteral("author"));
        }
        save();
        open();
        FetchRequest request(QStringLiteral("Book"), *tried.format ? Predicate::parse(QString::fromLatin1(tried.format)) : PredicatePtr(),
                             { SortDescriptor(QString::fromLatin1(tried.order)) });
        request.fetchBatchSize = 10;
        FetchedResults results(*context, request);
        ASSERT_TRUE(results.performFetch());
        // The selected book, made by the view that shows it, and kept by the list while selected.
        ManagedObject *selected = bookNr(*context, 44);
        ASSERT_NE(selected, nullptr);
        results.setKeptRows([&] { return QList<qsizetype> { results.indexOfObject(selected) }; });

        ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        background.setPersistentStoreCoordinator(coordinator);
        QObject::connect(&background, &ManagedObjectContext::didSave, context.get(),
                         [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
        for (const auto &merged : saves) {
            SCOPED_TRACE(merged.name);
            // The first screen shown, and the selected row.
            results.objectAt(0);
            results.objectAt(results.indexOfObject(selected));
            shownID = results.objectAt(2)->objectID();
            background.performAndWait([&] {
                merged.change(background);
                save(&background);
            });
            turnEventLoop();
            context->processPendingChanges();
            const std::vector<RowIdentity> fetched = identitiesOf(context->fetchListedRows(request));
            ASSERT_EQ(identitiesOf(results.rows()), fetched);
            const auto selectedRow = std::find(fetched.begin(), fetched.end(), identityOf(selected));
            EXPECT_EQ(results.indexOfObject(selected),
                      selectedRow == fetched.end() ? qsizetype(-1) : qsizetype(selectedRow - fetched.begin()));
        }
        if (tried.ownOrder) {
            EXPECT_GT(keysHeld(results), results.count() / 2) << "rows nobody asked for stay keys";
        }
        for (ManagedObject *object : fetch(QStringLiteral("Book")) + fetch(QStringLiteral("Author")))
            context->deleteObject(object);
        save();
    }
}

// A changed row of a long filtered list that SQL orders is placed where a fetch puts it, among rows read
// for their sort keys alone: moved within the list, into it and out of it, among equal keys (a row in
// memory and stored ones), to a null key, and a new book after the stored ones it equals; by a text and
// by a date (latest first). No object is made for the rows the change is compared with.
TEST_F(FetchedResultsTest, ChangedRowOfALongFilteredList_IsPlacedAsAFetchPlacesIt_WithoutMakingOtherRows)
{
    const QDateTime firstDay = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    struct Order
    {
        const char *name;
        SortDescriptor descriptor;
        std::function<QVariant(int)> value; // of the i-th key, ties between books; -1 for none
    };
    const Order orders[] = {
        { "title", SortDescriptor(QStringLiteral("title"), true, SortDescriptor::Comparison::Natural),
          [](int i) { return i < 0 ? QVariant() : QVariant(QStringLiteral("T%1").arg(i)); } },
        { "published, latest first", SortDescriptor(QStringLiteral("published"), false),
          [firstDay](int i) { return i < 0 ? QVariant() : QVariant(firstDay.addDays(i)); } },
    };
    struct Edit
    {
        const char *name;
        int book; // -1: a new book
        int pages; // the filter lists more than 3
        int key;
        Kind kind; // the report's first step
    };
    const Edit edits[] = {
        { "within", 4, 4, 17, Kind::Move },
        { "into", 9, 6, 3, Kind::Insert },
        { "out", 20, 0, 17, Kind::Remove },
        { "among equal keys, one of them changed", 100, 7, 17, Kind::Move },
        { "to no key", 6, 5, -1, Kind::Move },
        { "new, after the stored equal ones", -1, 7, 17, Kind::Insert },
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        // 500 books, 40 keys (every 11th book none), half of them listed.
        for (int i = 0; i < 500; ++i) {
            TestBook *book = insertBook(QString());
            book->setValueForKey(QStringLiteral("b%1").arg(i), QStringLiteral("uniqueID"));
            book->setValueForKey(i % 8, QStringLiteral("pages"));
            book->setValueForKey(order.value(i % 11 == 0 ? -1 : (i * 7) % 40), order.descriptor.keyPath());
        }
        save();
        open();
        FetchRequest request(QStringLiteral("Book"), Predicate::parse(QStringLiteral("pages > 3")), { order.descriptor });
        request.fetchBatchSize = 10;
        FetchedResults results(*context, request);
        ASSERT_TRUE(results.performFetch());
        ASSERT_EQ(results.count(), 248);
        QList<FetchedResultsChange> changes;
        QObject::connect(&results, &FetchedResults::didChangeContent, &results,
                         [&changes](const FetchedResultsChange &change) { changes.append(change); });
        qsizetype made = 0;
        for (const Edit &edit : edits) {
            SCOPED_TRACE(edit.name);
            ManagedObject *book = edit.book < 0
                ? insertBook(QString())
                : fetch(QStringLiteral("Book"), QStringLiteral("uniqueID == 'b%1'").arg(edit.book)).value(0);
            ASSERT_NE(book, nullptr);
            ++made;
            book->setValueForKey(edit.pages, QStringLiteral("pages"));
            book->setValueForKey(order.value(edit.key), order.descriptor.keyPath());
            changes.clear();
            const qsizetype before = context->objectCount();
            context->processPendingChanges();
            EXPECT_EQ(context->objectCount(), before) << "no other book is made";
            ASSERT_EQ(identitiesOf(results.rows()), identitiesOf(context->fetchListedRows(request)));
            ASSERT_EQ(changes.size(), 1);
            ASSERT_FALSE(changes.first().steps.isEmpty());
            EXPECT_EQ(changes.first().steps.first().kind, edit.kind);
            // The fetch above made the rows it judged with the changes: they go, and the next change is
            // compared with stored rows again.
            context->undoManager()->removeAllActions();
            context->releaseUnusedObjects();
            EXPECT_EQ(context->objectCount(), made);
        }
        for (ManagedObject *book : fetch(QStringLiteral("Book")))
            context->deleteObject(book);
        save();
    }
}

// A long list shown from its first batch: the count of all rows at once, the first rows read as they are
// asked for, the rest unknown (counted alone: no row, nothing read, not found) until the whole list is handed over;
// then it is a list like any other. A list no longer than the bound is fetched whole.
TEST_F(FetchedResultsTest, FirstRowsOfALongList_CountAllAndLeaveTheRestUnknownUntilHandedOver)
{
    const std::unique_ptr<FetchedResults> whole = numberedBooksInBatches(400, 20);
    const QList<ListedRow> wholeRows = whole->rows();
    FetchedResults results(*context, whole->fetchRequest());
    ASSERT_TRUE(results.performFetchOfFirstRows(100));
    EXPECT_FALSE(results.isWhole());
    EXPECT_EQ(results.count(), 400);
    EXPECT_EQ(results.rows().size(), 20) << "the rows past the first batch are counted alone";
    ASSERT_EQ(results.sections().size(), 1);
    EXPECT_EQ(results.sections().first().count, 400);
    EXPECT_EQ(results.objectAt(19)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 019"));
    EXPECT_EQ(results.objectAt(20), nullptr);
    EXPECT_EQ(results.objectAt(399), nullptr);
    EXPECT_EQ(context->objectCount(), 20) << "the first batch alone is read";
    ManagedObject *unknown = fetch(QStringLiteral("Book"), QStringLiteral("title == 'book 300'")).value(0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(results.indexOfObject(unknown), -1);

    results.takeFetched(wholeRows, {});
    EXPECT_TRUE(results.isWhole());
    EXPECT_EQ(results.count(), 400);
    EXPECT_EQ(identitiesOf(results.rows()), identitiesOf(wholeRows));
    EXPECT_EQ(results.indexOfObject(unknown), 300);
    EXPECT_EQ(results.objectAt(20)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 020"));

    FetchedResults shortList(*context, whole->fetchRequest());
    ASSERT_TRUE(shortList.performFetchOfFirstRows(400));
    EXPECT_TRUE(shortList.isWhole());
    EXPECT_EQ(shortList.objectAt(399)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 399"));
}

// While the rows past the first batch are unknown, a change that may touch the list fetches it whole, told
// as one Reset: it is then what a fetch gives, each row once. A change of other objects the order and
// filter do not read leaves it as it is.
TEST_F(FetchedResultsTest, ChangeWhileTheRestIsUnknown_FetchesTheListWhole)
{
    const std::unique_ptr<FetchedResults> whole = numberedBooksInBatches(400, 20);
    const FetchRequest request = whole->fetchRequest();
    const auto titleIs = [this](const char *title) {
        return fetch(QStringLiteral("Book"), QStringLiteral("title == '%1'").arg(QLatin1String(title))).value(0);
    };
    const struct {
        const char *name;
        std::function<void()> change;
        bool touches;
        qsizetype count;
    } cases[] = {
        { "a new book past the first rows", [&] { insertBook(QStringLiteral("book 250x")); }, true, 401 },
        { "a new book among them", [&] { insertBook(QStringLiteral("book 005x")); }, true, 402 },
        { "a first row renamed past them",
          [&] { titleIs("book 001")->setValueForKey(QStringLiteral("book 399x"), QStringLiteral("title")); }, true, 402 },
        { "a row past them deleted by another context",
          [&] {
              ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
              background.setPersistentStoreCoordinator(coordinator);
              QObject::connect(&background, &ManagedObjectContext::didSave, context.get(),
                               [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
              background.performAndWait([&] {
                  background.deleteObject(fetch(QStringLiteral("Book"), QStringLiteral("title == 'book 300'"), &background).value(0));
                  save(&background);
              });
              turnEventLoop();
          },
          true, 401 },
        { "an author no book's order reads", [&] { insertAuthor(QStringLiteral("Someone")); }, false, 401 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FetchedResults results(*context, request);
        ASSERT_TRUE(results.performFetchOfFirstRows(100));
        ASSERT_FALSE(results.isWhole());
        QList<FetchedResultsChange> changes;
        QObject::connect(&results, &FetchedResults::didChangeContent, &results,
                         [&changes](const FetchedResultsChange &change) { changes.append(change); });
        c.change();
        context->processPendingChanges();
        EXPECT_EQ(results.isWhole(), c.touches);
        EXPECT_EQ(results.count(), c.count);
        if (c.touches) {
            ASSERT_EQ(changes.size(), 1);
            EXPECT_EQ(kinds(changes.first()), QList<Kind> { Kind::Reset });
            std::vector<ManagedObject *> listed;
            for (qsizetype row = 0; row < results.count(); ++row)
                listed.push_back(results.rowObject(row));
            const QList<ManagedObject *> fetched = context->executeFetchRequest(request);
            EXPECT_EQ(listed, std::vector<ManagedObject *>(fetched.begin(), fetched.end()));
        } else {
            EXPECT_TRUE(changes.isEmpty());
        }
        save();
    }
}

// Random inserts, renames (of books and of the authors a list is ordered through), changes of the filtered
// key, deletions, saves and undo, on a long list held mostly by keys: each report replayed gives the list,
// the list is what a fetch gives now, and the rows nobody asked for stay keys.
TEST_F(FetchedResultsTest, RandomChanges_OfAListHeldByKeys_KeepItAsAFetchGivesIt)
{
    struct Case
    {
        const char *format;
        QList<SortDescriptor> order;
        bool ownOrder; // else a renamed author reaches (and makes) the rows of all of its books
    };
    const Case cases[] = {
        { "", { SortDescriptor(QStringLiteral("title")) }, true },
        { "pages > 3", { SortDescriptor(QStringLiteral("title")) }, true },
        { "", { SortDescriptor(QStringLiteral("author.name")), SortDescriptor(QStringLiteral("title")) }, false },
    };
    for (const Case &tried : cases) {
        SCOPED_TRACE(tried.format);
        SCOPED_TRACE(tried.order.first().keyPath().toStdString());
        std::mt19937 random(7);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        QList<TestAuthor *> authors;
        for (int i = 0; i < 5; ++i)
            authors.append(insertAuthor(QStringLiteral("a%1").arg(i)));
        const auto newBook = [&] {
            TestBook *book = insertBook(QStringLiteral("t%1").arg(pick(40)));
            book->setValueForKey(pick(8), QStringLiteral("pages"));
            book->setValueForKey(authors[pick(5)]->toVariant(), QStringLiteral("author"));
        };
        for (int i = 0; i < 600; ++i)
            newBook();
        save();
        open();
        context->undoManager()->removeAllActions();
        authors.clear();
        for (ManagedObject *author : fetch(QStringLiteral("Author")))
            authors.append(static_cast<TestAuthor *>(author));
        FetchRequest request(QStringLiteral("Book"), *tried.format ? Predicate::parse(QString::fromLatin1(tried.format)) : PredicatePtr(),
                             tried.order);
        request.fetchBatchSize = 10;
        FetchedResults results(*context, request);
        ASSERT_TRUE(results.performFetch());
        ASSERT_EQ(keysHeld(results), results.count());
        std::vector<RowIdentity> replayed = identitiesOf(results.rows());
        QObject::connect(&results, &FetchedResults::didChangeContent, &results, [&](const FetchedResultsChange &change) {
            const std::vector<RowIdentity> now = identitiesOf(results.rows());
            // New objects saved since are known by their keys now.
            for (RowIdentity &identity : replayed) {
                if (identity.second)
                    identity = identityOf(identity.second);
            }
            for (const FetchedResultsStep &step : change.steps) {
                switch (step.kind) {
                case Kind::Remove:
                    replayed.erase(replayed.begin() + step.from);
                    break;
                case Kind::Insert:
                    // A row inserted by key is known by the row it takes in the list after the report.
                    replayed.insert(replayed.begin() + step.to, step.object ? identityOf(step.object) : now.at(step.to));
                    break;
                case Kind::Move: {
                    const RowIdentity moving = replayed.at(step.from);
                    replayed.erase(replayed.begin() + step.from);
                    replayed.insert(replayed.begin() + step.to, moving);
                    break;
                }
                case Kind::Update:
                    break;
                case Kind::Reset:
                    replayed = now;
                    break;
                }
            }
            EXPECT_EQ(replayed, now) << "the steps give the new list";
        });
        for (int turn = 0; turn < 50; ++turn) {
            ManagedObject *book = results.count() > 0 ? results.rowObject(pick(int(results.count()))) : nullptr;
            changeAtRandom(pick, book, 40, newBook, authors);
            turnEventLoop();
            ASSERT_EQ(identitiesOf(results.rows()), identitiesOf(context->fetchListedRows(request))) << "turn " << turn;
        }
        if (tried.ownOrder) {
            EXPECT_GT(keysHeld(results), results.count() / 2) << "rows nobody asked for stay keys";
        }
        for (ManagedObject *object : fetch(QStringLiteral("Book")) + fetch(QStringLiteral("Author")))
            context->deleteObject(object);
        save();
    }
}

// Scrolling a long list to its end and back: the rows scrolled past are keys again, except the row the
// owner keeps and a row with unsaved changes; the context can then release the objects let go, and every
// row reads its own values again.
TEST_F(FetchedResultsTest, LongList_RowsScrolledPastAreKeysAgain_ExceptKeptAndChangedOnes)
{
    const std::unique_ptr<FetchedResults> listed = numberedBooksInBatches(400, 20);
    FetchedResults &results = *listed;
    int letGo = 0;
    QObject::connect(&results, &FetchedResults::rowsLetGo, &results, [&letGo] { ++letGo; });
    results.setKeptRows([] { return QList<qsizetype> { 3 }; });
    const auto title = [](const ManagedObject *book) { return book->valueForKey(QStringLiteral("title")).toString(); };
    const auto numbered = [](qsizetype row) { return QStringLiteral("book %1").arg(row, 3, 10, QLatin1Char('0')); };
    ManagedObject *kept = results.objectAt(3);
    ManagedObject *changed = results.objectAt(45);
    // Still between "book 045" and "book 046": the row stays where it is.
    changed->setValueForKey(QStringLiteral("book 045 changed"), QStringLiteral("title"));
    context->processPendingChanges();

    for (qsizetype row = 0; row < results.count(); ++row) {
        if (row != 45) {
            ASSERT_EQ(title(results.objectAt(row)), numbered(row));
        }
    }
    EXPECT_GT(letGo, 0);
    EXPECT_LE(results.count() - keysHeld(results), FetchedResults::kShownBatches * 20 + 2)
        << "the batches last shown, the kept row and the changed one";
    EXPECT_EQ(results.rows()[3].object, kept);
    EXPECT_EQ(results.rows()[45].object, changed);

    context->undoManager()->removeAllActions();
    context->releaseUnusedObjects();
    EXPECT_LE(context->objectCount(), FetchedResults::kShownBatches * 20 + 2) << "what was let go is released";
    for (qsizetype row = results.count() - 1; row >= 0; --row) {
        if (row != 45) {
            ASSERT_EQ(title(results.objectAt(row)), numbered(row));
        }
    }
    EXPECT_EQ(results.objectAt(3), kept);
    EXPECT_EQ(results.objectAt(45), changed);
    EXPECT_EQ(title(changed), QStringLiteral("book 045 changed"));
    EXPECT_EQ(results.indexOfObject(kept), 3);

    // Every row handed out as an object stays made while the list stands, however far it is scrolled.
    const QList<ManagedObject *> every = results.fetchedObjects();
    for (qsizetype row = 0; row < results.count(); row += 20)
        results.objectAt(row);
    context->releaseUnusedObjects();
    EXPECT_EQ(keysHeld(results), 0);
    EXPECT_EQ(title(every.at(399)), numbered(399));
}

// Scrolling to random rows of a long list among random changes, saves, undo and releases of the context:
// the list stays what a fetch gives, each row asked for is the row's object and reads, and once the list
// was scrolled through, only the batches last shown and the changed rows stay made.
TEST_F(FetchedResultsTest, RandomScrollingAmongChangesAndReleases_KeepsTheRowsRight)
{
    for (const char *format : { "", "pages > 3" }) {
        SCOPED_TRACE(format);
        std::mt19937 random(11);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const auto newBook = [&] {
            insertBook(QStringLiteral("t%1").arg(pick(40)))->setValueForKey(pick(8), QStringLiteral("pages"));
        };
        for (int i = 0; i < 300; ++i)
            newBook();
        save();
        open();
        context->undoManager()->removeAllActions();
        FetchRequest request = booksByTitle(QString::fromLatin1(format));
        request.fetchBatchSize = 10;
        FetchedResults results(*context, request);
        ASSERT_TRUE(results.performFetch());
        for (int turn = 0; turn < 80; ++turn) {
            for (int shown = 0; shown < 3 && results.count() > 0; ++shown) {
                const qsizetype row = pick(int(results.count()));
                ManagedObject *object = results.objectAt(row);
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(identityOf(object), identitiesOf(context->fetchListedRows(request)).at(std::size_t(row)));
                EXPECT_FALSE(object->valueForKey(QStringLiteral("title")).toString().isEmpty());
            }
            ManagedObject *book = results.count() > 0 ? results.rowObject(pick(int(results.count()))) : nullptr;
            changeAtRandom(pick, book, 40, newBook);
            if (pick(4) == 0) {
                context->undoManager()->removeAllActions();
                context->releaseUnusedObjects();
            }
            turnEventLoop();
            ASSERT_EQ(identitiesOf(results.rows()), identitiesOf(context->fetchListedRows(request))) << "turn " << turn;
        }
        for (qsizetype row = 0; row < results.count(); ++row)
            ASSERT_NE(results.objectAt(row), nullptr);
        const qsizetype unchangedMade
            = std::count_if(results.rows().begin(), results.rows().end(),
                            [](const ListedRow &row) { return row.object && row.entity && !row.object->hasChanges(); });
        EXPECT_LE(unchangedMade, FetchedResults::kShownBatches * 10);
        for (ManagedObject *object : fetch(QStringLiteral("Book")))
            context->deleteObject(object);
        save();
    }
}

// A list that says which properties it shows reads only those of its rows: each row is a fault holding
// them, answered as read; any other property, a change or a relationship's objects read the whole row,
// and nothing read in part is written or lost by a save.
TEST_F(FetchedResultsTest, ListReadingSomeProperties_AnswersThem_AndReadsTheWholeRowForAnythingElse)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    for (int i = 0; i < 60; ++i) {
        TestBook *book = insertBook(QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')));
        book->setValueForKey(i, QStringLiteral("pages"));
        book->setValueForKey((i % 2 ? bob : ann)->toVariant(), QStringLiteral("author"));
        if (i % 3 == 0) {
            ManagedObject *note = context->insertNewObject(QStringLiteral("Note"));
            note->setValueForKey(book->toVariant(), QStringLiteral("owner"));
        }
    }
    save();
    const auto title = [](int i) { return QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')); };
    const struct
    {
        const char *name;
        std::function<void(ManagedObject *book, int row)> use;
    } cases[] = {
        { "another attribute", [&](ManagedObject *book, int row) {
             EXPECT_EQ(book->valueForKey(QStringLiteral("title")).toString(), title(row));
         } },
        { "a change", [&](ManagedObject *book, int) {
             book->setValueForKey(1000, QStringLiteral("pages"));
             EXPECT_EQ(book->changedValues().keys(), QStringList { "pages" }) << "the row was read before";
         } },
        { "a to-many value", [&](ManagedObject *book, int row) {
             EXPECT_EQ(book->valueForKey(QStringLiteral("notes")).toList().size(), row % 3 == 0 ? 1 : 0);
         } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        FetchRequest request = booksByTitle();
        request.fetchBatchSize = 20;
        request.propertiesToFetch = { QStringLiteral("pages"), QStringLiteral("author"), QStringLiteral("notes"),
                                      QStringLiteral("summary") };
        auto listed = std::make_unique<FetchedResults>(*context, request);
        FetchedResults &results = *listed;
        ASSERT_TRUE(results.performFetch());
        for (int row = 0; row < 60; ++row) {
            ManagedObject *book = results.objectAt(row);
            ASSERT_TRUE(book->isPartlyRead()) << row;
            EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), row);
            auto *author = ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author")));
            ASSERT_TRUE(author);
            EXPECT_EQ(author->valueForKey(QStringLiteral("name")).toString(), row % 2 ? "Bob" : "Ann");
            EXPECT_TRUE(book->isPartlyRead()) << "row " << row << " read whole for what it holds";
            EXPECT_EQ(results.objectAt(row), book);
        }
        // A row read whole reads the faults of its entity waiting with it: the others may be read already.
        for (int row = 0; row < 60; ++row) {
            ManagedObject *book = results.objectAt(row);
            c.use(book, row);
            EXPECT_FALSE(book->isFault()) << row;
            EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), std::string(c.name) == "a change" ? 1000 : row);
            EXPECT_EQ(book->valueForKey(QStringLiteral("title")).toString(), title(row));
        }
        save();
        listed.reset();
        open();
        const QList<ManagedObject *> stored = fetch(QStringLiteral("Book"));
        ASSERT_EQ(stored.size(), 60);
        const bool changed = std::string(c.name) == "a change";
        for (qsizetype i = 0; i < stored.size(); ++i) {
            ManagedObject *book = stored[i];
            EXPECT_EQ(book->valueForKey(QStringLiteral("title")).toString(), title(int(i)));
            EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), changed ? 1000 : i);
            EXPECT_TRUE(ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author")))) << i;
            if (changed)
                book->setValueForKey(int(i), QStringLiteral("pages"));
        }
        save();
    }

    // A relationship to an entity of several kinds is read with the kind: a note's owner.
    open();
    FetchRequest notes(QStringLiteral("Note"));
    notes.fetchBatchSize = 5;
    notes.propertiesToFetch = { QStringLiteral("owner") };
    FetchedResults noted(*context, notes);
    ASSERT_TRUE(noted.performFetch());
    ASSERT_EQ(noted.count(), 20);
    for (qsizetype row = 0; row < noted.count(); ++row) {
        ManagedObject *note = noted.objectAt(row);
        EXPECT_TRUE(note->isPartlyRead());
        auto *owner = ManagedObject::fromVariant(note->valueForKey(QStringLiteral("owner")));
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->entity().name(), QStringLiteral("Book"));
        EXPECT_EQ(owner->valueForKey(QStringLiteral("pages")).toInt() % 3, 0);
    }
}

// Values read in part that another context's save or a refresh makes stale are let go and read again:
// the list reports the row as updated.
TEST_F(FetchedResultsTest, PartlyReadRows_ChangedElsewhereOrRefreshed_AreReadAgain)
{
    for (int i = 0; i < 30; ++i)
        insertBook(QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')))->setValueForKey(i, QStringLiteral("pages"));
    save();
    open();
    FetchRequest request = booksByTitle();
    request.fetchBatchSize = 10;
    request.propertiesToFetch = { QStringLiteral("pages") };
    FetchedResults results(*context, request);
    ASSERT_TRUE(results.performFetch());
    QList<FetchedResultsChange> changes;
    QObject::connect(&results, &FetchedResults::didChangeContent, &results,
                     [&changes](const FetchedResultsChange &change) { changes.append(change); });
    ManagedObject *shown = results.objectAt(12);
    ASSERT_EQ(shown->valueForKey(QStringLiteral("pages")).toInt(), 12);

    std::unique_ptr<ManagedObjectContext> other = newContext();
    QObject::connect(other.get(), &ManagedObjectContext::didSave, context.get(),
                     [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
    const QList<ManagedObject *> found = fetch(QStringLiteral("Book"), QStringLiteral("pages == 12"), other.get());
    ASSERT_EQ(found.size(), 1);
    found.first()->setValueForKey(120, QStringLiteral("pages"));
    save(other.get());
    turnEventLoop();
    context->processPendingChanges();
    EXPECT_EQ(results.objectAt(12), shown);
    EXPECT_EQ(shown->valueForKey(QStringLiteral("pages")).toInt(), 120);
    ASSERT_FALSE(changes.isEmpty()) << "the row is reported";
    EXPECT_EQ(changes.last().steps.last().kind, Kind::Update);
    EXPECT_EQ(changes.last().steps.last().object, shown);

    ManagedObject *next = results.objectAt(25);
    ASSERT_TRUE(next->isPartlyRead());
    fetch(QStringLiteral("Book"), QStringLiteral("pages == 25"), other.get()).first()->setValueForKey(250, QStringLiteral("pages"));
    QObject::disconnect(other.get(), nullptr, context.get(), nullptr);
    save(other.get());
    context->refreshObject(next, false);
    EXPECT_FALSE(next->isPartlyRead());
    EXPECT_EQ(next->valueForKey(QStringLiteral("pages")).toInt(), 250);
}

// A list reading a column by key: stored values of rows held by key come from the store a batch at a time
// and make no object; an unsaved edit shows at once, a save of another context once merged; keys the
// store does not hold are answered by the rows' objects.
TEST_F(FetchedResultsTest, ValuesByKey_AreReadWithoutObjects_AndShowEditsAndMergedSaves)
{
    for (int i = 0; i < 60; ++i)
        insertBook(QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')))->setValueForKey(i, QStringLiteral("pages"));
    save();
    open();
    FetchRequest request = booksByTitle();
    request.fetchBatchSize = 20;
    FetchedResults results(*context, request);
    ASSERT_TRUE(results.performFetch());
    const QString pages = QStringLiteral("pages");
    EXPECT_EQ(results.valueAt(25, pages).toInt(), 25);
    EXPECT_EQ(results.valueAt(5, QStringLiteral("title")).toString(), QStringLiteral("book 05"));
    EXPECT_EQ(results.valueAt(5, pages).toInt(), 5);
    EXPECT_EQ(context->objectCount(), 0) << "stored values make no object";
    EXPECT_EQ(results.valueAt(60, pages), QVariant());

    // What the store does not hold: the row's object answers.
    EXPECT_EQ(results.valueAt(26, QStringLiteral("summary")).toString(), QStringLiteral("book 26 by "));
    EXPECT_EQ(results.valueAt(27, QStringLiteral("shout")).toString(), QStringLiteral("BOOK 27"));
    EXPECT_EQ(context->objectCount(), 20) << "the row's batch";

    // Another context's save, merged: read again from the store, still without an object.
    std::unique_ptr<ManagedObjectContext> other = newContext();
    QObject::connect(other.get(), &ManagedObjectContext::didSave, context.get(),
                     [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
    fetch(QStringLiteral("Book"), QStringLiteral("title == 'book 05'"), other.get()).first()->setValueForKey(500, pages);
    save(other.get());
    turnEventLoop();
    context->processPendingChanges();
    EXPECT_EQ(results.valueAt(5, pages).toInt(), 500);
    EXPECT_EQ(results.rows()[5].object, nullptr);
    EXPECT_EQ(results.valueAt(4, pages).toInt(), 4);

    // An unsaved edit of a row never shown, made through an object fetched elsewhere.
    ManagedObject *edited = fetch(QStringLiteral("Book"), QStringLiteral("title == 'book 45'")).value(0);
    ASSERT_NE(edited, nullptr);
    edited->setValueForKey(450, pages);
    EXPECT_EQ(results.valueAt(45, pages).toInt(), 450) << "before the change is processed";
    context->processPendingChanges();
    EXPECT_EQ(results.valueAt(45, pages).toInt(), 450);
    EXPECT_EQ(results.valueAt(44, pages).toInt(), 44);
    context->rollback();
    EXPECT_EQ(results.valueAt(45, pages).toInt(), 45) << "rolled back";
    edited->setValueForKey(451, pages);
    save();
    EXPECT_EQ(results.valueAt(45, pages).toInt(), 451) << "saved";
}

// A row read in part holds a slot per value read. Every way to its values finds each one: the release
// keeps what only the held rows' values name (their authors), an author's books read while their rows are
// partly read, a chapter joined to a partly read book, a touch that reads the row whole; and a change saved
// on such a row keeps every value.
TEST_F(FetchedResultsTest, PartlyReadRows_HoldOnlyWhatTheyRead_AndEveryWayToTheirValuesFindsEachOne)
{
    static constexpr int kBooks = 30;
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    for (int i = 0; i < kBooks; ++i) {
        TestBook *book = insertBook(QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')));
        book->setValueForKey(i, QStringLiteral("pages"));
        book->setValueForKey(i % 4, QStringLiteral("edition"));
        book->setValueForKey((i % 2 ? bob : ann)->toVariant(), QStringLiteral("author"));
    }
    save();
    const auto expectBooksRight = [this](int changedPages, const QString &where) {
        const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
        ASSERT_EQ(books.size(), kBooks) << where.toStdString();
        for (ManagedObject *book : books) {
            const int i = book->valueForKey(QStringLiteral("title")).toString().mid(5).toInt();
            SCOPED_TRACE(where.toStdString() + ", book " + std::to_string(i));
            EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), i == 0 ? changedPages : i);
            EXPECT_EQ(book->valueForKey(QStringLiteral("edition")).toInt(), i % 4);
            auto *author = ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author")));
            ASSERT_TRUE(author);
            EXPECT_EQ(author->valueForKey(QStringLiteral("name")).toString(), i % 2 ? "Bob" : "Ann");
        }
    };
    const struct
    {
        const char *name;
        std::function<void(ManagedObject *first)> touch;
    } cases[] = {
        { "nothing", [](ManagedObject *) { } },
        { "another value", [](ManagedObject *first) { first->valueForKey(QStringLiteral("price")); } },
        { "the author's books", [](ManagedObject *first) {
             auto *author = ManagedObject::fromVariant(first->valueForKey(QStringLiteral("author")));
             EXPECT_EQ(author->valueForKey(QStringLiteral("books")).toList().size(), kBooks / 2);
         } },
        { "a chapter joined to it", [this](ManagedObject *first) {
             ManagedObject *chapter = context->insertNewObject(QStringLiteral("Chapter"));
             chapter->setValueForKey(1, QStringLiteral("number"));
             chapter->setValueForKey(first->toVariant(), QStringLiteral("book"));
             EXPECT_EQ(first->valueForKey(QStringLiteral("chapters")).toList().size(), 1);
         } },
        { "a change", [](ManagedObject *first) { first->setValueForKey(100, QStringLiteral("pages")); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        FetchRequest request = booksByTitle();
        request.fetchBatchSize = 10;
        // Out of the entity's order and one twice: a row holds them by index, each once.
        request.propertiesToFetch = { QStringLiteral("author"), QStringLiteral("pages"), QStringLiteral("author"),
                                      QStringLiteral("edition") };
        auto results = std::make_unique<FetchedResults>(*context, request);
        ASSERT_TRUE(results->performFetch());
        std::vector<ManagedObjectHold> rows;
        for (int row = 0; row < kBooks; ++row) {
            rows.emplace_back(results->objectAt(row));
            ASSERT_TRUE(rows.back()->isPartlyRead()) << row;
        }
        // Only the rows are held: their authors stay because the values read name them.
        context->releaseUnusedObjects();
        for (int row = 0; row < kBooks; ++row) {
            ManagedObject *book = rows[std::size_t(row)].get();
            ASSERT_TRUE(book->isPartlyRead()) << row;
            EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), row) << row;
            EXPECT_EQ(book->valueForKey(QStringLiteral("edition")).toInt(), row % 4) << row;
            auto *author = ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author")));
            ASSERT_TRUE(author) << row;
            EXPECT_EQ(author->valueForKey(QStringLiteral("name")).toString(), row % 2 ? "Bob" : "Ann") << row;
            EXPECT_TRUE(book->isPartlyRead()) << "row " << row << " read whole for what it holds";
        }
        c.touch(rows.front().get());
        const bool changed = std::string(c.name) == "a change";
        for (int row = 0; row < kBooks; ++row) {
            ManagedObject *book = rows[std::size_t(row)].get();
            EXPECT_EQ(book->valueForKey(QStringLiteral("pages")).toInt(), changed && row == 0 ? 100 : row) << row;
            EXPECT_EQ(book->valueForKey(QStringLiteral("title")).toString(),
                      QStringLiteral("book %1").arg(row, 2, 10, QLatin1Char('0')));
        }
        expectBooksRight(changed ? 100 : 0, QStringLiteral("touched"));
        save();
        rows.clear();
        results.reset();
        open();
        expectBooksRight(changed ? 100 : 0, QStringLiteral("saved and read again"));
        if (std::string(c.name) == "a chapter joined to it") {
            const QList<ManagedObject *> chapters = fetch(QStringLiteral("Chapter"));
            ASSERT_EQ(chapters.size(), 1);
            auto *book = ManagedObject::fromVariant(chapters.front()->valueForKey(QStringLiteral("book")));
            ASSERT_TRUE(book);
            EXPECT_EQ(book->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 00"));
            context->deleteObject(chapters.front());
        }
        if (changed)
            fetch(QStringLiteral("Book"), QStringLiteral("pages == 100")).value(0)->setValueForKey(0, QStringLiteral("pages"));
        save();
    }
}

// A row read for a list holds its to-one values as keys and makes their objects when they are asked for.
// Read whole or in part, each is the object a read of the author gives (the one registered for it, one for
// every row that names it), also once the relationship changed on either side, its target was deleted here
// or elsewhere, or the context was reset; and rows asked in turn read their targets a batch at a time.
TEST_F(FetchedResultsTest, ToOneValuesOfListedRows_AreMadeWhenAsked_AndAreTheObjectsAReadOfTheTargetGives)
{
    static constexpr int kBooks = 30;
    static constexpr int kAuthors = 10;
    static constexpr qsizetype kBatch = 10;
    QList<TestAuthor *> made;
    for (int a = 0; a < kAuthors; ++a)
        made.append(insertAuthor(QStringLiteral("author %1").arg(a)));
    for (int i = 0; i < kBooks; ++i) {
        TestBook *book = insertBook(QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')));
        book->setValueForKey(i, QStringLiteral("pages"));
        book->setValueForKey(made[i % kAuthors]->toVariant(), QStringLiteral("author"));
    }
    save();
    const auto authorNamed = [this](const QString &name) {
        return fetch(QStringLiteral("Author"), QStringLiteral("name == '%1'").arg(name)).value(0);
    };
    const auto authorOf = [](ManagedObject *book) {
        return ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author")));
    };
    const auto nameOf = [](ManagedObject *object) {
        return object ? object->valueForKey(QStringLiteral("name")).toString() : QStringLiteral("(none)");
    };
    // What the store says after the case: each book's author by name, read in a context of its own.
    const auto storedAuthors = [this, &nameOf]() {
        auto reader = newContext();
        QStringList names;
        for (ManagedObject *book : fetch(QStringLiteral("Book"), {}, reader.get())) {
            names << book->valueForKey(QStringLiteral("title")).toString() + QLatin1Char(':')
                    + nameOf(ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author"))));
        }
        names.sort();
        return names;
    };
    const QStringList before = storedAuthors();

    struct Case
    {
        const char *name;
        // Run once the rows are read and held, before any author is asked; what `rows` now name, by row.
        std::function<QStringList(const std::vector<ManagedObjectHold> &rows)> change;
    };
    const auto unchanged = [](const std::vector<ManagedObjectHold> &) {
        QStringList names;
        for (int i = 0; i < kBooks; ++i)
            names << QStringLiteral("author %1").arg(i % kAuthors);
        return names;
    };
    // Every book back with the author it had (the deleted ones made again), for the next case.
    const auto restore = [&] {
        open();
        for (ManagedObject *book : fetch(QStringLiteral("Book"))) {
            const QString name = QStringLiteral("author %1").arg(book->valueForKey(QStringLiteral("pages")).toInt() % kAuthors);
            ManagedObject *author = authorNamed(name);
            if (!author)
                author = insertAuthor(name);
            book->setValueForKey(author->toVariant(), QStringLiteral("author"));
        }
        save();
        EXPECT_EQ(storedAuthors(), before);
    };
    const Case cases[] = {
        { "no author made yet", unchanged },
        { "the relationship changed on the row", [&](const std::vector<ManagedObjectHold> &rows) {
             rows[0]->setValueForKey(authorNamed(QStringLiteral("author 9"))->toVariant(), QStringLiteral("author"));
             QStringList names = unchanged(rows);
             names[0] = QStringLiteral("author 9");
             return names;
         } },
        { "the relationship changed on the author", [&](const std::vector<ManagedObjectHold> &rows) {
             authorNamed(QStringLiteral("author 8"))->addObject(QStringLiteral("books"), rows[1].get());
             QStringList names = unchanged(rows);
             names[1] = QStringLiteral("author 8");
             return names;
         } },
        { "the author deleted here", [&](const std::vector<ManagedObjectHold> &rows) {
             context->deleteObject(authorNamed(QStringLiteral("author 3")));
             context->processPendingChanges();
             QStringList names = unchanged(rows);
             for (int i = 3; i < kBooks; i += kAuthors)
                 names[i] = QStringLiteral("(none)");
             return names;
         } },
        { "the author deleted elsewhere", [&](const std::vector<ManagedObjectHold> &rows) {
             auto other = newContext();
             QObject::connect(other.get(), &ManagedObjectContext::didSave, context.get(),
                              [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
             other->deleteObject(fetch(QStringLiteral("Author"), QStringLiteral("name == 'author 4'"), other.get()).value(0));
             save(other.get());
             QStringList names = unchanged(rows);
             for (int i = 4; i < kBooks; i += kAuthors)
                 names[i] = QStringLiteral("(none)");
             return names;
         } },
    };
    for (const bool partly : { false, true }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (partly ? ", read in part" : ", read whole"));
            const StatementRecorder recorder; // on the connections opened from here
            open();
            FetchRequest request = booksByTitle();
            request.fetchBatchSize = kBatch;
            if (partly)
                request.propertiesToFetch = { QStringLiteral("title"), QStringLiteral("author") };
            auto results = std::make_unique<FetchedResults>(*context, request);
            ASSERT_TRUE(results->performFetch());
            std::vector<ManagedObjectHold> rows;
            for (int row = 0; row < kBooks; ++row)
                rows.emplace_back(results->objectAt(row));
            EXPECT_EQ(rows.back()->isPartlyRead(), partly);
            EXPECT_EQ(context->objectCount(), kBooks) << "the rows, and no author";
            const QStringList expected = c.change(rows);
            const QString authorRows = QStringLiteral("FROM \"Author\"");
            const qsizetype readBefore = recorder.runsOf(authorRows).size();
            QHash<QString, ManagedObject *> byName;
            for (int row = 0; row < kBooks; ++row) {
                ManagedObject *author = authorOf(rows[std::size_t(row)].get());
                EXPECT_EQ(nameOf(author), expected[row]) << row;
                if (!author)
                    continue;
                EXPECT_EQ(context->objectRegisteredForID(author->objectID()), author) << row;
                EXPECT_EQ(byName.value(nameOf(author), author), author) << row << ": one object per author";
                byName.insert(nameOf(author), author);
            }
            if (std::string(c.name) == "no author made yet") {
                const qsizetype reads = recorder.runsOf(authorRows).size() - readBefore;
                EXPECT_GE(reads, 1);
                EXPECT_LE(reads, 2) << "the authors of rows asked in turn are read together";
                for (const QString &name : byName.keys())
                    EXPECT_EQ(authorNamed(name), byName.value(name)) << name.toStdString();
            }
            save();
            QStringList saved;
            for (int row = 0; row < kBooks; ++row)
                saved << QStringLiteral("book %1:").arg(row, 2, 10, QLatin1Char('0')) + expected[row];
            EXPECT_EQ(storedAuthors(), saved);
            rows.clear();
            results.reset();
            restore();
        }
    }
}

// A reset lets every object go with the values it held: a row's author that was never asked is, as one
// asked before, the author object that left the context with it, its name as read.
TEST_F(FetchedResultsTest, ToOneKeysHeldAtAReset_NameTheObjectsThatLeftWithTheRow)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    for (int i = 0; i < 3; ++i)
        insertBook(QStringLiteral("book %1").arg(i))->setValueForKey(ann->toVariant(), QStringLiteral("author"));
    save();
    open();
    ManagedObject *known = fetch(QStringLiteral("Author")).value(0);
    known->valueForKey(QStringLiteral("name"));
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 3);
    context->reset();
    for (ManagedObject *book : books) {
        EXPECT_FALSE(book->isValid());
        ManagedObject *author = ManagedObject::fromVariant(book->valueForKey(QStringLiteral("author")));
        EXPECT_EQ(author, known) << "the author object the book named as it left";
    }
    EXPECT_EQ(known->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Ann"));
}
