#include "ObjectStoreFixture.h"

#include <atomic>
#include <thread>
#include <vector>

using ReadCoordinatorTest = ObjectStoreTest;

namespace {

qsizetype countOf(ManagedObjectContext &context, const QString &entity, const QString &format = {}, Error *error = nullptr)
{
    return context.countForFetchRequest(FetchRequest(entity, format.isEmpty() ? PredicatePtr() : Predicate::parse(format)),
                                        error);
}

// Chapters 1 and 2 of the book: a save of a book always writes rows of two tables.
void addTwoChapters(ManagedObjectContext &context, TestBook *book)
{
    for (int chapter = 1; chapter <= 2; ++chapter) {
        ManagedObject *made = context.insertNewObject(QStringLiteral("Chapter"));
        made->setValueForKey(chapter, QStringLiteral("number"));
        book->addObject("chapters", made);
    }
}

} // namespace

TEST_F(ReadCoordinatorTest, ReadsWhatTheWriterCommitted_AndWritesNothing)
{
    for (const QString &title : { QStringLiteral("Emma"), QStringLiteral("Ulysses"), QStringLiteral("Beloved") })
        insertBook(title);
    save();

    Error error;
    const std::shared_ptr<PersistentStoreCoordinator> reader = coordinator->makeReadCoordinator(&error);
    ASSERT_TRUE(reader) << error.toString().toStdString();
    EXPECT_EQ(reader->storeIdentifier(), coordinator->storeIdentifier());
    ManagedObjectContext reading;
    reading.setPersistentStoreCoordinator(reader);
    EXPECT_EQ(countOf(reading, QStringLiteral("Book"), QStringLiteral("title BEGINSWITH 'E' OR title ENDSWITH 'd'")), 2);
    const std::pair<qint64, qint64> before = reader->readMark();
    EXPECT_EQ(reader->readMark(), before);

    insertBook(QStringLiteral("Erewhon"));
    save();
    EXPECT_NE(reader->readMark(), before);
    EXPECT_EQ(countOf(reading, QStringLiteral("Book"), QStringLiteral("title BEGINSWITH 'E' OR title ENDSWITH 'd'")), 3);
    // Objects of the window's context, carried over by ID, are the reader's own.
    const QList<ManagedObject *> erewhon = fetch(QStringLiteral("Book"), QStringLiteral("title == 'Erewhon'"));
    ASSERT_EQ(erewhon.size(), 1);
    ManagedObject *carried = reading.existingObjectWithID(erewhon.first()->objectID(), &error);
    ASSERT_TRUE(carried) << error.toString().toStdString();
    EXPECT_EQ(carried->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("Erewhon"));

    insertBook(QStringLiteral("Never written"), &reading);
    EXPECT_FALSE(reading.save(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(countOf(*context, QStringLiteral("Book")), 4);
}

// Read coordinators given back are taken again, the last first, and read what the writer committed since;
// no more than kKeptReaders are kept, and none once the store is removed (nor one a read still held then
// and gave back later): a kept connection would keep the removed store's file open.
TEST_F(ReadCoordinatorTest, ReadersGivenBack_AreTakenAgain_UntilTheStoreIsRemoved)
{
    insertBook(QStringLiteral("Emma"));
    save();
    std::vector<std::shared_ptr<PersistentStoreCoordinator>> taken;
    for (std::size_t made = 0; made <= PersistentStoreCoordinator::kKeptReaders; ++made) {
        Error error;
        taken.push_back(coordinator->takeReadCoordinator(&error));
        ASSERT_TRUE(taken.back()) << error.toString().toStdString();
    }
    for (std::size_t at = 1; at < taken.size(); ++at)
        EXPECT_NE(taken.at(at), taken.at(at - 1)) << "one connection handed to two reads at once";
    for (const std::shared_ptr<PersistentStoreCoordinator> &reader : taken)
        coordinator->giveBackReadCoordinator(reader);
    // The first ones given back are kept; the last one is let go.
    EXPECT_EQ(taken.back().use_count(), 1);
    std::shared_ptr<PersistentStoreCoordinator> again = coordinator->takeReadCoordinator();
    EXPECT_EQ(again, taken.at(PersistentStoreCoordinator::kKeptReaders - 1));

    insertBook(QStringLiteral("Ulysses"));
    save();
    {
        ManagedObjectContext reading;
        reading.setPersistentStoreCoordinator(again);
        EXPECT_EQ(countOf(reading, QStringLiteral("Book")), 2) << "a kept connection reads what was committed since";
    }
    coordinator->giveBackReadCoordinator(std::move(again));
    std::shared_ptr<PersistentStoreCoordinator> stillReading = coordinator->takeReadCoordinator();
    ASSERT_EQ(stillReading, taken.at(PersistentStoreCoordinator::kKeptReaders - 1));
    coordinator->removePersistentStore();
    for (std::size_t at = 0; at + 1 < PersistentStoreCoordinator::kKeptReaders; ++at)
        EXPECT_EQ(taken.at(at).use_count(), 1) << "a connection kept after its store was removed";
    coordinator->giveBackReadCoordinator(stillReading);
    EXPECT_EQ(stillReading.use_count(), 2) << "a connection given back after its store was removed is kept";
    Error error;
    EXPECT_FALSE(coordinator->takeReadCoordinator(&error));
    EXPECT_FALSE(error.isNull());
}

// A reader on another thread reads without a pause, two statements a round, while the window saves a book
// with two chapters at a time: every save commits (a save that finds the file held interrupts the read
// instead of waiting for it, or failing busy), and a round whose mark held saw the books and chapters of
// one state of the file.
TEST_F(ReadCoordinatorTest, SavesInterruptLongReads_NeverFailForThem_AndAWholeReadSeesNoHalfSave)
{
    for (int number = 0; number < 3000; ++number) {
        addTwoChapters(*context, insertBook(QStringLiteral("Book %1 of the long shelf").arg(number)));
    }
    save();

    Error error;
    const std::shared_ptr<PersistentStoreCoordinator> reader = coordinator->makeReadCoordinator(&error);
    ASSERT_TRUE(reader) << error.toString().toStdString();
    const qint64 interruptionsBefore = reader->readMark().second;
    std::atomic<bool> stop { false };
    std::atomic<int> wholeRounds { 0 };
    std::atomic<int> roundsSeeingHalfASave { 0 };
    std::atomic<int> wholeRoundsWithErrors { 0 };
    std::thread reading([&] {
        ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        context.setPersistentStoreCoordinator(reader);
        context.performAndWait([&] {
            while (!stop.load()) {
                const std::pair<qint64, qint64> before = reader->readMark();
                Error booksError;
                Error chaptersError;
                // Text matched by the store's own function on every row: a long statement.
                const qsizetype books = countOf(context, QStringLiteral("Book"),
                                                QStringLiteral("title CONTAINS[cd] 'long shelf'"), &booksError);
                const qsizetype chapters = countOf(context, QStringLiteral("Chapter"),
                                                   QStringLiteral("book.title CONTAINS[cd] 'long shelf'"), &chaptersError);
                if (reader->readMark() != before)
                    continue;
                ++wholeRounds;
                if (!booksError.isNull() || !chaptersError.isNull())
                    ++wholeRoundsWithErrors;
                else if (chapters != 2 * books)
                    ++roundsSeeingHalfASave;
            }
        });
    });

    for (int saves = 0; saves < 40; ++saves) {
        addTwoChapters(*context, insertBook(QStringLiteral("Added to the long shelf %1").arg(saves)));
        Error saveError;
        EXPECT_TRUE(context->save(&saveError)) << saveError.toString().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // On a loaded machine no round may fit between saves 5 ms apart: every tenth save waits until the
        // reader finished one, so whole rounds fall between saves however slow the machine is.
        if (saves % 10 == 9) {
            const int rounds = wholeRounds.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (wholeRounds.load() == rounds && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    stop = true;
    reading.join();

    EXPECT_GT(reader->readMark().second, interruptionsBefore);
    EXPECT_GE(wholeRounds.load(), 4);
    EXPECT_EQ(wholeRoundsWithErrors.load(), 0);
    EXPECT_EQ(roundsSeeingHalfASave.load(), 0);
    ManagedObjectContext last;
    last.setPersistentStoreCoordinator(reader);
    EXPECT_EQ(countOf(last, QStringLiteral("Chapter")), 2 * 3040);
}
