/*
 * Tests that BackgroundStoreReader runs each read block on its own thread, with a context on a
 * coordinator distinct from the window's, and that it sees every save the window makes. It also
 * shows that a read whose store changed partway through is run again from the start. A read takes
 * the window's coordinator, a block to run and a completion given an Error, and waitForReads
 * blocks until pending reads finish. SetUp saves first, so the store file holds what the window's
 * context holds.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Workbench/Support/BackgroundStoreReader.h"

#include <QSemaphore>

#include <atomic>

namespace {

class BackgroundStoreReaderTest : public DocumentsTest
{
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        Error error;
        // Without this save, the reader would count from the file what the window has not yet
        // written.
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    // Counts invoices in the window's own context, to compare with what the reader sees.
    qsizetype invoicesHere() { return context->countForFetchRequest(FetchRequest(QString::fromLatin1(MOEntry::kEntityName))); }

    void saveANewInvoice()
    {
        makeInvoice({ { QStringLiteral("Bread"), QStringLiteral("2"), QStringLiteral("10.05") } });
        Error error;
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }
};

// Counts in whichever context it is given; here that is the reader's context, on the reader's
// thread.
qsizetype invoicesIn(ManagedObjectContext &context)
{
    return context.countForFetchRequest(FetchRequest(QString::fromLatin1(MOEntry::kEntityName)));
}

} // namespace

TEST_F(BackgroundStoreReaderTest, ReadsOnAConnectionOfItsOwn_SeeingEverySaveOfTheWindow)
{
    BackgroundStoreReader reader("test.reader");
    // These values are atomic because the reader's thread writes them and the test's thread reads
    // them. A count of -1 shows the block never ran.
    std::atomic<qsizetype> counted { -1 };
    std::atomic<bool> sameCoordinator { true };
    // Starts as a non-null error, so the test passes only if the completion reports a null error.
    Error opened(Error::kAppDomain, 1, QStringLiteral("not read"));
    const auto count = [&] {
        reader.read(
            context->sharedCoordinator(),
            [&](ManagedObjectContext &reading) {
                sameCoordinator = reading.sharedCoordinator() == context->sharedCoordinator();
                counted = invoicesIn(reading);
            },
            [&](const Error &error) { opened = error; });
        // Waiting makes each count finish before its results are checked.
        reader.waitForReads();
    };
    count();
    EXPECT_TRUE(opened.isNull()) << opened.toString().toStdString();
    // The reader's context uses a coordinator of its own, not the window's.
    EXPECT_FALSE(sameCoordinator.load());
    EXPECT_EQ(counted.load(), invoicesHere());
    for (int save = 0; save < 2; ++save) {
        saveANewInvoice();
        count();
        EXPECT_EQ(counted.load(), invoicesHere());
    }
}

// The read is held between two of its statements: the window fetches and saves meanwhile without waiting
// for it, and the read, which saw the file change under it, is read again, so that its two counts agree.
TEST_F(BackgroundStoreReaderTest, AReadHeldAtABarrier_HoldsNoFetchOrSaveOfTheWindow_AndIsReadAgainWhole)
{
    BackgroundStoreReader reader("test.reader");
    QSemaphore reached;
    QSemaphore release;
    std::atomic<int> attempts { 0 };
    std::atomic<qsizetype> first { -1 };
    std::atomic<qsizetype> second { -1 };
    std::atomic<bool> done { false };
    const qsizetype before = invoicesHere();
    reader.read(
        context->sharedCoordinator(),
        [&](ManagedObjectContext &reading) {
            first = invoicesIn(reading);
            // Only the first attempt stops between its two counts; the rerun goes straight
            // through.
            if (++attempts == 1) {
                reached.release();
                release.acquire();
            }
            second = invoicesIn(reading);
        },
        [&](const Error &) { done = true; });

    // Waits at most ten seconds for the reader to reach the barrier.
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    // The window fetches while the read is held, without waiting for it.
    EXPECT_EQ(context->executeFetchRequest(FetchRequest(QString::fromLatin1(MOEntry::kEntityName))).size(), before);
    saveANewInvoice();
    // The read is still held, so its completion has not run.
    EXPECT_FALSE(done.load());
    release.release();
    reader.waitForReads();

    EXPECT_TRUE(done.load());
    EXPECT_EQ(attempts.load(), 2);
    // The rerun started after the save, so both of its counts include the new invoice.
    EXPECT_EQ(first.load(), before + 1);
    EXPECT_EQ(second.load(), before + 1);
}
