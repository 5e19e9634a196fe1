/*
 * Tests the system-log logger, which hands each message to a send callback with a syslog priority,
 * and the capture that reads system log entries and feeds them into the facade. An entry is a
 * field map like journald's; messageForEntry turns it into a message plus a flag for synchronous
 * delivery, or into nothing for console lines, lines the system-log logger sent itself, entries
 * without a MESSAGE and levels the capture level excludes. The capture loop reads from
 * FakeSystemLog, an in-memory reader whose state the test shares, so stopping and restarting can
 * be checked by waiting for the reader to be destroyed. arrives polls with flushes because capture
 * delivers on its own thread.
 */
#include "RecordingLogger.h"

#include "Logging/LGASLLogCapture.h"
#include "Logging/LGASLLogger.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <syslog.h>
#include <thread>

namespace {
struct Sent
{
    int priority;
    QByteArray text;
};

LGLogMessage message(const QString &text, quint64 flag, const char *file = nullptr)
{
    return LGLogMessage(text, 7, flag, 0, file, nullptr, 0, {}, 0);
}

QHash<QByteArray, QByteArray> entry(const QByteArray &text, const QByteArray &priority)
{
    return { { "MESSAGE", text },
             { "PRIORITY", priority },
             { "_TRANSPORT", "syslog" },
             { "__REALTIME_TIMESTAMP", "1796680293123456" } };
}

struct CaptureLevelGuard
{
    // Saves the capture level on construction and puts it back on destruction, so a test that
    // changes it does not affect others.
    quint64 saved = LGASLLogCapture::captureLogLevel();
    ~CaptureLevelGuard() { LGASLLogCapture::setCaptureLogLevel(saved); }
};

// A system log in memory that the capture reads as it reads journald. The test keeps the shared state and
// sees through it when the capture's loop has let go of the reader.
class FakeSystemLog : public LGSystemLogReader
{
public:
    // The state outlives the reader, which the capture owns and destroys; the test keeps its own
    // pointer to it.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Entry> entries;
        // Set only by the reader's destructor.
        bool readerGone = false;

        void add(const Entry &fields)
        {
            std::lock_guard lock(mutex);
            // Notifying wakes a capture that waits in waitForEntries.
            entries.push_back(fields);
            changed.notify_all();
        }
        // Wakes a capture waiting for entries, so that it looks whether it should go on.
        void wake() { changed.notify_all(); }
        bool waitUntilReaderGone()
        {
            std::unique_lock lock(mutex);
            // Waits up to five seconds and returns false if the reader was not destroyed by then.
            return changed.wait_for(lock, std::chrono::seconds(5), [this] { return readerGone; });
        }
    };

    explicit FakeSystemLog(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }
    // Marks the reader gone under the lock and wakes waitUntilReaderGone.
    ~FakeSystemLog() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->readerGone = true;
        m_state->changed.notify_all();
    }

    // Never blocks: nullopt when nothing is queued.
    std::optional<Entry> nextEntry() override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->entries.empty())
            return std::nullopt;
        Entry fields = m_state->entries.front();
        m_state->entries.pop_front();
        return fields;
    }
    void waitForEntries(std::chrono::microseconds timeout) override
    {
        std::unique_lock lock(m_state->mutex);
        // With no predicate this returns on any notify or on timeout, whether or not an entry
        // arrived.
        m_state->changed.wait_for(lock, timeout);
    }

private:
    std::shared_ptr<State> m_state;
};

// Flushes the facade until the logger has the text (the capture delivers on its own thread).
bool arrives(const RecordingLogger &logger, const QString &text)
{
    // Up to 5000 rounds of a flush and a 1 ms sleep, so at least five seconds before giving up.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        LGLog::flushLog();
        const std::vector<QString> texts = logger.texts();
        if (std::find(texts.begin(), texts.end(), text) != texts.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace

TEST(LGASLLogger, Priority_ErrorWarningInfoAndTheRestAsDebug)
{
    // Pairs of flag and expected priority: error 3, warning 4, info 6, debug 7 in syslog terms;
    // the combined value 3 falls to debug rather than error.
    const std::pair<quint64, int> cases[] = { { 1, 3 }, { 2, 4 }, { 4, 6 }, { 8, 7 }, { 16, 7 }, { 3, 7 } };
    for (auto [flag, priority] : cases)
        EXPECT_EQ(LGASLLogger::priorityForFlag(flag), priority) << flag;
}

TEST(LGASLLogger, LogMessage_SendsTextSkipsCapturedLinesAndHonoursFormatter)
{
    std::vector<Sent> sent;
    auto logger = std::make_shared<LGASLLogger>([&](int priority, const QByteArray &text) {
        sent.push_back({ priority, text });
    });
    logger->logMessage(message("warned", LGLogFlag::Warning));
    // FineDetail is sent at debug priority 7.
    logger->logMessage(message("no file text", LGLogFlag::FineDetail));
    // A message carrying the capture's file name is not sent again, so captured lines are not
    // written back to the system log.
    logger->logMessage(message("captured", LGLogFlag::Error, LGASLLogCapture::kCaptureFile));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].priority, 4);
    EXPECT_EQ(sent[0].text, "warned");
    EXPECT_EQ(sent[1].priority, 7);

    struct Drop : LGLogFormatter
    {
        std::optional<QString> formatLogMessage(const LGLogMessage &) override { return std::nullopt; }
    };
    // A formatter that returns nothing stops the send.
    logger->setLogFormatter(std::make_shared<Drop>());
    LGLog::loggingQueue()->sync([] {}); // the setter passes through the logging queue first
    // Logged on the logger queue, after the formatter change has gone through both queues.
    logger->loggerQueue()->sync([&] { logger->logMessage(message("dropped", LGLogFlag::Error)); });
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(LGASLLogger::sharedInstance()->loggerName(), "ambrel.logging.aslLogger");
}

TEST(LGASLLogCapture, Entry_MapsLevelsToFlagsAndQueueing)
{
    CaptureLevelGuard guard;
    struct Case
    {
        QByteArray priority;
        quint64 flag;
        bool synchronous;
    } cases[] = { { "0", 1, true },  { "2", 1, true },  { "3", 1, true },   { "4", 2, false },
                  { "5", 8, false }, { "6", 4, false }, { "7", 16, false }, { "", 16, false } };
    for (const Case &c : cases) {
        // Priorities 0 to 3 give flag 1 and synchronous delivery; 4, 5 and 6 give 2, 8 and 4; 7
        // and an empty priority give 16; all from 4 up are asynchronous.
        const auto captured = LGASLLogCapture::messageForEntry(entry("text", c.priority));
        ASSERT_TRUE(captured) << c.priority.constData();
        EXPECT_EQ(captured->first.logFlag(), c.flag) << c.priority.constData();
        EXPECT_EQ(captured->second, c.synchronous) << c.priority.constData();
    }
    const auto captured = LGASLLogCapture::messageForEntry(entry("Disk full", "3"));
    EXPECT_EQ(captured->first.logMsg(), "Disk full");
    EXPECT_EQ(captured->first.logLevel(), 31u);
    EXPECT_EQ(captured->first.logContext(), 0);
    // Captured messages carry the capture's own name as their file.
    EXPECT_STREQ(captured->first.file(), "LGASLLogCapture");
    // The entry's realtime field is in microseconds; divided by 1000 it gives the expected
    // 1796680293123 ms.
    EXPECT_EQ(captured->first.timestamp().toMSecsSinceEpoch(), 1796680293123);
}

TEST(LGASLLogCapture, Entry_OwnConsoleAndLoggerLinesAndFilteredLevelsAreLeftOut)
{
    CaptureLevelGuard guard;
    auto console = entry("console line", "6");
    // A stdout transport marks the process's own console output, which is left out.
    console["_TRANSPORT"] = "stdout";
    EXPECT_FALSE(LGASLLogCapture::messageForEntry(console));
    auto ours = entry("sent by the system-log logger", "3");
    ours[LGASLLogger::kSourceField] = LGASLLogger::kSourceValue;
    EXPECT_FALSE(LGASLLogCapture::messageForEntry(ours));
    // An entry with no MESSAGE field gives nothing.
    EXPECT_FALSE(LGASLLogCapture::messageForEntry({ { "PRIORITY", "3" } }));

    // At capture level Error only priority 3 and below pass.
    LGASLLogCapture::setCaptureLogLevel(LGLogFlag::Error);
    EXPECT_TRUE(LGASLLogCapture::messageForEntry(entry("error", "3")));
    EXPECT_FALSE(LGASLLogCapture::messageForEntry(entry("warning", "4")));
    EXPECT_FALSE(LGASLLogCapture::messageForEntry(entry("info", "6")));
}

using LGASLLogCaptureFlow = LoggingFixture;

TEST_F(LGASLLogCaptureFlow, CapturedEntry_ReachesTheFacadeButNotTheSystemLogLoggerAgain)
{
    auto recorder = std::make_shared<RecordingLogger>();
    std::vector<Sent> sent;
    auto systemLog = std::make_shared<LGASLLogger>([&](int priority, const QByteArray &text) {
        sent.push_back({ priority, text });
    });
    LGLog::addLogger(recorder);
    LGLog::addLogger(systemLog);
    // Priority 3 is delivered synchronously, so the recorder has it without a flush.
    LGASLLogCapture::aslMessageRecieved(entry("from syslog", "3")); // synchronous
    EXPECT_EQ(recorder->texts(), std::vector<QString> { "from syslog" });
    LGLog::flushLog();
    // The captured message carries the capture's file name, so the system-log logger does not send
    // it back.
    EXPECT_TRUE(sent.empty());
}

TEST_F(LGASLLogCaptureFlow, CaptureLoop_FeedsOtherEntriesIntoTheFacadeUntilStopped)
{
    auto recorder = std::make_shared<RecordingLogger>();
    LGLog::addLogger(recorder);
    auto log = std::make_shared<FakeSystemLog::State>();
    // start takes ownership of the reader and begins the loop.
    ASSERT_TRUE(LGASLLogCapture::start(std::make_unique<FakeSystemLog>(log)));
    EXPECT_TRUE(LGASLLogCapture::isCapturing());
    EXPECT_TRUE(LGASLLogCapture::start(std::make_unique<FakeSystemLog>(log))); // capturing: nothing more

    auto console = entry("own console line", "6");
    console["_TRANSPORT"] = "stdout";
    auto ours = entry("sent by the system-log logger", "3");
    ours[LGASLLogger::kSourceField] = LGASLLogger::kSourceValue;
    // The two entries added first must both be left out, while the third must arrive.
    log->add(console);
    log->add(ours);
    log->add(entry("from syslog", "4"));
    ASSERT_TRUE(arrives(*recorder, "from syslog"));
    log->add(entry("error from syslog", "2"));
    ASSERT_TRUE(arrives(*recorder, "error from syslog"));
    // Only the two foreign entries arrived, once each and in order.
    EXPECT_EQ(recorder->texts(), (std::vector<QString> { "from syslog", "error from syslog" }));

    // stop only clears the flag; wake lets a loop waiting for entries see it and end.
    LGASLLogCapture::stop();
    EXPECT_FALSE(LGASLLogCapture::isCapturing());
    log->wake();
    // The reader's destruction shows that the loop has ended.
    EXPECT_TRUE(log->waitUntilReaderGone());
    // start refuses a null reader.
    EXPECT_FALSE(LGASLLogCapture::start(nullptr));
}

TEST_F(LGASLLogCaptureFlow, StopThenStartAtOnce_EndsTheOldCapture)
{
    auto recorder = std::make_shared<RecordingLogger>();
    LGLog::addLogger(recorder);
    auto first = std::make_shared<FakeSystemLog::State>();
    auto second = std::make_shared<FakeSystemLog::State>();
    ASSERT_TRUE(LGASLLogCapture::start(std::make_unique<FakeSystemLog>(first)));
    LGASLLogCapture::stop();
    // Restarting at once, before the first loop has ended.
    ASSERT_TRUE(LGASLLogCapture::start(std::make_unique<FakeSystemLog>(second)));
    // The first loop may not have seen the stop before capturing was on again; it must end all the same,
    // or every entry would be delivered by two loops.
    first->wake();
    // Only the first reader's destruction shows that its loop ended.
    EXPECT_TRUE(first->waitUntilReaderGone());
    second->add(entry("after restart", "4"));
    EXPECT_TRUE(arrives(*recorder, "after restart"));
    LGASLLogCapture::stop();
    second->wake();
    EXPECT_TRUE(second->waitUntilReaderGone());
}

TEST_F(LGASLLogCaptureFlow, Journald_RoundTripOfASyslogLine)
{
    if (!LGASLLogCapture::journaldRuns()) {
        // Off where journald does not run: starting it reports so and captures nothing.
        EXPECT_FALSE(LGASLLogCapture::start());
        EXPECT_FALSE(LGASLLogCapture::isCapturing());
        GTEST_SKIP() << "journald does not run here; the capture loop is tested with a stand-in reader";
    }
    ASSERT_TRUE(LGASLLogCapture::start());
    auto recorder = std::make_shared<RecordingLogger>();
    LGLog::addLogger(recorder);
    ::syslog(LOG_USER | LOG_WARNING, "%s", "captured round trip");
    bool seen = false;
    // Polls up to 100 times, 50 ms apart, flushing each time.
    for (int i = 0; i < 100 && !seen; ++i) {
        QThread::msleep(50);
        LGLog::flushLog();
        for (const QString &text : recorder->texts())
            seen = seen || text == "captured round trip";
    }
    LGASLLogCapture::stop();
    EXPECT_TRUE(seen);
}
