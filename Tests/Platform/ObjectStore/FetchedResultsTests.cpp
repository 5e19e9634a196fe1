#include "ObjectStoreFixture.h"

#include "Platform/ObjectStore/FetchedResults.h"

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
    for (int i = 0; i < 30; ++i)
        insertBook(QStringLiteral("book %1").arg(i, 2, 10, QLatin1Char('0')));
    save();
    open();
    FetchRequest request = booksByTitle();
    request.fetchBatchSize = 10;
    FetchedResults results(*context, request);
    ASSERT_TRUE(results.performFetch());
    ASSERT_EQ(results.count(), 30);
    for (ManagedObject *row : results.fetchedObjects())
        EXPECT_TRUE(row->isFault());
    EXPECT_EQ(results.objectAt(13)->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("book 13"));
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
            switch (pick(book ? 6 : 1)) {
            case 0:
                insertBook(QStringLiteral("t%1").arg(pick(12)))->setValueForKey(pick(8), QStringLiteral("pages"));
                break;
            case 1:
                book->setValueForKey(QStringLiteral("t%1").arg(pick(12)), QStringLiteral("title"));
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
            }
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
