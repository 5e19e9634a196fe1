/*
 * Tests when LGAbstractDatabaseLogger saves and deletes, using a fake in-memory store and a manual
 * clock. Saves happen when pending messages reach the threshold, or a save interval after the
 * first pending message, and deletions run on their own timer that depends on the max age. The
 * fixture calls the add and remove hooks on the logger's queue in SetUp and TearDown, and it reads
 * the fake's fields through loggerQueue()->sync. Tests move the manual clock forward and then call
 * settle before checking.
 */
#include "RecordingLogger.h"

#include "Logging/LGAbstractDatabaseLogger.h"
#include "Platform/Dispatch/ManualDispatchClock.h"

namespace {

// A store in memory: pending messages, saved batches and a count of deletions.
class FakeStoreLogger : public LGAbstractDatabaseLogger
{
public:
    explicit FakeStoreLogger(DispatchClock &clock)
        : LGAbstractDatabaseLogger("ambrel.logging.test.database", clock)
    {
    }

    // When false, db_log refuses every message, so none reaches pending.
    bool accepts = true;
    std::vector<QString> pending;
    // Each db_save appends the whole pending list as one batch and clears it, so batch sizes show
    // how many messages each save took.
    std::vector<std::vector<QString>> batches;
    int deletions = 0;
    // Counts db_saveAndDelete calls, which also go through db_save and db_delete, so batches and
    // deletions grow as well.
    int combined = 0;

protected:
    bool db_log(const LGLogMessage &message) override
    {
        if (!accepts)
            return false;
        pending.push_back(message.logMsg());
        return true;
    }
    void db_save() override
    {
        batches.push_back(pending);
        pending.clear();
    }
    void db_delete() override { ++deletions; }
    void db_saveAndDelete() override
    {
        ++combined;
        db_save();
        db_delete();
    }
};

struct DatabaseLoggerFixture : LoggingFixture
{
    // The registration and removal hooks are called on the logger's own queue.
    void SetUp() override { logger->loggerQueue()->sync([&] { logger->didAddLogger(); }); }
    void TearDown() override
    {
        logger->loggerQueue()->sync([&] { logger->willRemoveLogger(); });
        LoggingFixture::TearDown();
    }

    // Empty sync blocks return only after earlier work on each queue; the logging queue is drained
    // first, then the logger queue.
    void settle()
    {
        LGLog::loggingQueue()->sync([] {});
        logger->loggerQueue()->sync([] {});
    }
    // Each message's text is its index, 0 to count-1, and the whole run is logged in one block on
    // the logger queue.
    void log(int count)
    {
        logger->loggerQueue()->sync([&] {
            for (int i = 0; i < count; ++i)
                logger->logMessage(LGLogMessage(QString::number(i), 7, 4, 0, nullptr, nullptr, 0, {}, 0));
        });
    }
    // Runs f on the logger's queue and returns its result. The value is default-constructed first,
    // so f's return type must be default-constructible and assignable.
    template<typename F>
    auto read(F &&f)
    {
        decltype(f()) value{};
        logger->loggerQueue()->sync([&] { value = f(); });
        return value;
    }
    size_t batchCount() { return read([&] { return logger->batches.size(); }); }
    int deletions() { return read([&] { return logger->deletions; }); }

    ManualDispatchClock clock;
    std::shared_ptr<FakeStoreLogger> logger = std::make_shared<FakeStoreLogger>(clock);
};

// In seconds, the unit advanceSeconds takes.
constexpr double kMinute = 60;
constexpr double kDay = 24 * 60 * 60;

} // namespace

using LGAbstractDatabaseLoggerTest = DatabaseLoggerFixture;

// The default threshold works out to 500: 499 messages save nothing, and the 500th saves all of
// them in one batch. Afterwards one new message is saved once a minute has passed.
TEST_F(LGAbstractDatabaseLoggerTest, Threshold_SavesAtTheCountAndSuspendsTheTimer)
{
    log(499);
    EXPECT_EQ(batchCount(), 0u);
    log(1);
    ASSERT_EQ(batchCount(), 1u);
    EXPECT_EQ(read([&] { return logger->batches[0].size(); }), 500u);
    // Nothing pending: the suspended timer saves nothing.
    clock.advanceSeconds(10 * kMinute);
    settle();
    EXPECT_EQ(batchCount(), 1u);
    // The next message arms the timer again.
    log(1);
    clock.advanceSeconds(kMinute);
    settle();
    EXPECT_EQ(batchCount(), 2u);
}

// With threshold 0 only the timer saves here. Its deadline is one minute after the first pending
// message, which arrived 30 seconds in: at 59 seconds nothing is saved, and at 60 seconds all 3
// messages go in one batch.
TEST_F(LGAbstractDatabaseLoggerTest, Interval_SavesOneMessageAMinuteAfterItArrived)
{
    logger->setSaveThreshold(0);
    settle();
    clock.advanceSeconds(30);
    log(1);
    clock.advanceSeconds(59);
    settle();
    EXPECT_EQ(batchCount(), 0u);
    log(2); // later messages do not move the deadline
    clock.advanceSeconds(1);
    settle();
    ASSERT_EQ(batchCount(), 1u);
    EXPECT_EQ(read([&] { return logger->batches[0].size(); }), 3u);
}

// By default deletion runs every five minutes: once after 5 minutes and twice after 10. A lower
// max age deletes at once, a higher one does not, and 0 removes the delete timer, so a whole day
// passes without a deletion.
TEST_F(LGAbstractDatabaseLoggerTest, DeleteTimer_RunsEveryIntervalAndMaxAgeChanges)
{
    clock.advanceSeconds(5 * kMinute);
    settle();
    EXPECT_EQ(deletions(), 1);
    clock.advanceSeconds(5 * kMinute);
    settle();
    EXPECT_EQ(deletions(), 2);

    logger->setMaxAge(kDay); // lower: deletes at once
    settle();
    EXPECT_EQ(deletions(), 3);
    logger->setMaxAge(7 * kDay); // higher: nothing more
    settle();
    EXPECT_EQ(deletions(), 3);
    EXPECT_EQ(logger->maxAge(), 7 * kDay);

    logger->setMaxAge(0); // off: the timer goes
    settle();
    clock.advanceSeconds(kDay);
    settle();
    EXPECT_EQ(deletions(), 3);
}

TEST_F(LGAbstractDatabaseLoggerTest, RefusedMessages_AreNeverSaved)
{
    // Set on the logger's queue, where db_log runs.
    logger->loggerQueue()->sync([&] { logger->accepts = false; });
    log(600);
    clock.advanceSeconds(10 * kMinute);
    // A count of 0 also shows that no save ran, since the fake's db_save would record even an
    // empty batch.
    logger->loggerQueue()->sync([&] { logger->flush(); });
    EXPECT_EQ(batchCount(), 0u);
}

// With the interval at 0, two minutes pass with no save. An explicit save then goes through
// db_saveAndDelete once and still records one batch. With delete-on-every-save off, removing the
// logger saves the 2 pending messages as a second batch.
TEST_F(LGAbstractDatabaseLoggerTest, FlushRemovalAndDeleteOnEverySave_StorePending)
{
    logger->setDeleteOnEverySave(true);
    logger->setSaveInterval(0); // no timer
    settle();
    EXPECT_TRUE(logger->deleteOnEverySave());
    EXPECT_EQ(logger->saveInterval(), 0);
    log(3);
    clock.advanceSeconds(2 * kMinute);
    settle();
    EXPECT_EQ(batchCount(), 0u);
    logger->savePendingLogEntries();
    settle();
    EXPECT_EQ(batchCount(), 1u);
    EXPECT_EQ(read([&] { return logger->combined; }), 1);

    logger->setDeleteOnEverySave(false);
    settle();
    log(2);
    logger->loggerQueue()->sync([&] { logger->willRemoveLogger(); });
    EXPECT_EQ(batchCount(), 2u);
}

// Lowering the threshold below the 10 already pending saves them all at once in a single batch.
TEST_F(LGAbstractDatabaseLoggerTest, LoweredThreshold_SavesWhatAlreadyReachesIt)
{
    log(10);
    EXPECT_EQ(batchCount(), 0u);
    logger->setSaveThreshold(5);
    settle();
    EXPECT_EQ(batchCount(), 1u);
    EXPECT_EQ(logger->saveThreshold(), 5u);
}

// Through the LGLog facade, the message arrives as its formatted text, and flushLog saves it
// without waiting for the timer or the threshold.
TEST_F(LGAbstractDatabaseLoggerTest, Facade_DeliversAndFlushSaves)
{
    LGLog::addLogger(logger);
    LGLog::log(true, 7, LGLogFlag::Info, 0, nullptr, nullptr, 0, {}, "%s", "stored");
    LGLog::flushLog();
    ASSERT_EQ(batchCount(), 1u);
    EXPECT_EQ(read([&] { return logger->batches[0]; }), std::vector<QString>{"stored"});
}
