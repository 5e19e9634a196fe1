/*
 * Tests the logging facade: how messages reach installed loggers at each logger's level, how
 * asynchronous and synchronous calls and flushes order delivery, which calls are refused while on
 * the logging queue or a logger's queue, and the limit on queued messages. Tests add loggers and
 * call flushLog before reading a RecordingLogger, because asynchronous delivery happens on other
 * queues. The last tests cover the per-class level registry, trimming of file names in messages
 * and which texts a message copy owns.
 */
#include "RecordingLogger.h"

#include "Logging/LGASLLogger.h"
#include "Logging/LGContextWhitelistFilterLogFormatter.h"
#include "Logging/LGLog.h"
#include "Platform/Core/Assert.h"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {
void logText(bool asynchronous, quint64 flag, const char *text, qint32 context = 0)
{
    // The text goes through "%s", so a percent sign in it is never read as a format.
    LGLog::log(asynchronous, 7, flag, context, __FILE__, __func__, __LINE__, {}, "%s", text);
}
} // namespace

using LGLogFacade = LoggingFixture;

TEST_F(LGLogFacade, Delivery_FollowsEachLoggersLevel)
{
    auto all = std::make_shared<RecordingLogger>();
    auto errorsAndWarnings = std::make_shared<RecordingLogger>();
    LGLog::addLogger(all);
    // Level 3 for the second logger; the expectations below show it gets the error and the warning
    // and drops info and detail.
    LGLog::addLogger(errorsAndWarnings, 3);
    logText(true, LGLogFlag::Error, "error");
    logText(true, LGLogFlag::Info, "info");
    // A synchronous call returns after delivery, yet it still arrives after the asynchronous
    // messages sent before it.
    logText(false, LGLogFlag::Warning, "warning");
    logText(true, LGLogFlag::FineDetail, "detail");
    LGLog::flushLog();
    EXPECT_EQ(all->texts(), (std::vector<QString> { "error", "info", "warning", "detail" }));
    EXPECT_EQ(errorsAndWarnings->texts(), (std::vector<QString> { "error", "warning" }));
    // Every delivery to this logger ran on its own queue.
    EXPECT_TRUE(all->alwaysOnOwnQueue());
    // One flush reaches the logger once.
    EXPECT_EQ(all->flushes(), 1);
    EXPECT_EQ(all->m_added, 1);
}

TEST_F(LGLogFacade, Delivery_ContextsChosenByALoggersFormatter)
{
    // The system-log logger writes what its formatter lets through: here only the HTTP service's context.
    std::vector<QByteArray> sent;
    // The callback gets the priority and text that would go to the system log.
    auto httpOnly = std::make_shared<LGASLLogger>([&](int, const QByteArray &text) { sent.push_back(text); });
    auto whitelist = std::make_shared<LGContextWhitelistFilterLogFormatter>();
    whitelist->addToWhitelist(80);
    httpOnly->setLogFormatter(whitelist);
    auto errorsAndWarnings = std::make_shared<RecordingLogger>();
    LGLog::addLogger(httpOnly);
    LGLog::addLogger(errorsAndWarnings, 3);
    logText(true, LGLogFlag::Info, "http info", 80);
    // Context 7 is not on the whitelist, so only the level-3 recorder gets this error.
    logText(true, LGLogFlag::Error, "other error", 7);
    logText(false, LGLogFlag::Warning, "http warning", 80);
    LGLog::flushLog();
    EXPECT_EQ(sent, (std::vector<QByteArray> { "http info", "http warning" }));
    // The level filter and the formatter filter are separate: the HTTP warning passes both and
    // reaches both loggers.
    EXPECT_EQ(errorsAndWarnings->texts(), (std::vector<QString> { "other error", "http warning" }));
}

TEST_F(LGLogFacade, Delivery_OneProcessorServesLoggersInTurn)
{
    const int processors = LGLog::processorCount();
    // Zero is raised to 1, so one processor delivers to both loggers in turn.
    LGLog::setProcessorCount(0); // counts as 1
    EXPECT_EQ(LGLog::processorCount(), 1);
    auto first = std::make_shared<RecordingLogger>();
    auto second = std::make_shared<RecordingLogger>();
    LGLog::addLogger(first);
    LGLog::addLogger(second);
    for (int i = 0; i < 50; ++i)
        LGLog::log(true, 7, LGLogFlag::Info, 0, nullptr, nullptr, 0, {}, "%d", i);
    LGLog::flushLog();
    // Put back before the assertions, so a failed assertion cannot leave the count changed for
    // later tests.
    LGLog::setProcessorCount(processors);
    ASSERT_EQ(first->texts().size(), 50u);
    EXPECT_EQ(first->texts(), second->texts());
    // Order is kept: the last of the 50 is "49".
    EXPECT_EQ(first->texts().back(), "49");
    EXPECT_TRUE(second->alwaysOnOwnQueue());
}

TEST_F(LGLogFacade, Message_CarriesCallerDataAndNullFormatLogsNothing)
{
    auto logger = std::make_shared<RecordingLogger>();
    std::vector<LGLogMessage> messages;
    logger->onMessage = [&](const LGLogMessage &message) { messages.push_back(message); };
    LGLog::addLogger(logger);
    // Full caller data: level, flag, context, a source path, function, line, tag and a format with
    // two arguments.
    LGLog::log(true, 3, LGLogFlag::Warning, 80, "/src/HTTP/HTTPServer.mm", "start", 42, QVariant("tag"),
               "%s: Started HTTP server on port %hu", "HTTPServer", (unsigned short)8080);
    // A null format logs nothing, so only two messages are recorded.
    LGLog::log(true, 3, LGLogFlag::Warning, 80, nullptr, nullptr, 0, {}, nullptr);
    auto queue = DispatchQueue::createSerial("test.caller");
    // A synchronous log from a serial queue records that queue's label.
    queue->sync([] { logText(false, LGLogFlag::Info, "from a queue"); });
    LGLog::flushLog();
    ASSERT_EQ(messages.size(), 2u);
    const LGLogMessage &message = messages[0];
    EXPECT_EQ(message.logMsg(), "HTTPServer: Started HTTP server on port 8080");
    EXPECT_EQ(message.logLevel(), 3u);
    EXPECT_EQ(message.logFlag(), LGLogFlag::Warning);
    EXPECT_EQ(message.logContext(), 80);
    // The directory and the extension are stripped from the source path.
    EXPECT_EQ(message.fileName(), "HTTPServer");
    EXPECT_EQ(message.methodName(), "start");
    EXPECT_EQ(message.lineNumber(), 42);
    EXPECT_EQ(message.tag().toString(), "tag");
    EXPECT_EQ(message.machThreadID(), LGLogMessage::currentThreadID());
    // The thread id string is the numeric id in hexadecimal.
    EXPECT_EQ(message.threadID(), QString::number(LGLogMessage::currentThreadID(), 16));
    EXPECT_EQ(message.queueLabel(), DispatchQueue::kMainLabel);
    // The timestamp is taken when the call is made, so it lies within five seconds of now.
    EXPECT_LE(qAbs(message.timestamp().msecsTo(QDateTime::currentDateTime())), 5000);
    EXPECT_EQ(messages[1].queueLabel(), QByteArray("test.caller"));
}

TEST_F(LGLogFacade, AddLogger_SameLoggerTwiceIsInstalledOnce)
{
    auto logger = std::make_shared<RecordingLogger>();
    LGLog::addLogger(logger);
    // A second add, even at another level, is ignored: one logger, one added callback.
    LGLog::addLogger(logger, 1);
    logText(true, LGLogFlag::Info, "once");
    EXPECT_EQ(LGLog::allLoggers().size(), 1);
    LGLog::flushLog();
    EXPECT_EQ(logger->texts(), (std::vector<QString> { "once" }));
    EXPECT_EQ(logger->m_added, 1);
}

TEST_F(LGLogFacade, AddAndRemove_TakeEffectInQueueOrder)
{
    auto logger = std::make_shared<RecordingLogger>();
    auto other = std::make_shared<RecordingLogger>();
    LGLog::addLogger(logger);
    // allLoggers reflects the add at once.
    EXPECT_EQ(LGLog::allLoggers(), (QList<std::shared_ptr<LGLogger>> { logger }));
    LGLog::addLogger(other);
    logText(true, LGLogFlag::Info, "before removal");
    // The message logged before the removal still reaches the removed logger.
    LGLog::removeLogger(logger);
    // Removing twice, removing null and adding null change nothing.
    LGLog::removeLogger(logger); // not installed any more: nothing happens
    LGLog::removeLogger(nullptr);
    LGLog::addLogger(nullptr);
    logText(true, LGLogFlag::Info, "after removal");
    EXPECT_EQ(LGLog::allLoggers(), (QList<std::shared_ptr<LGLogger>> { other }));
    LGLog::flushLog();
    EXPECT_EQ(logger->texts(), (std::vector<QString> { "before removal" }));
    EXPECT_EQ(other->texts().size(), 2u);
    EXPECT_EQ(logger->m_removed, 1);
}

TEST_F(LGLogFacade, SynchronousCalls_OnLoggingOrLoggerQueueAreAssertions)
{
    // Alone, the logger is served on the logging queue's thread; with a second one, on a thread of its own.
    for (bool withSecondLogger : { false, true }) {
        auto logger = std::make_shared<RecordingLogger>();
        auto second = std::make_shared<RecordingLogger>();
        std::atomic<int> refused { 0 };
        logger->onMessage = [&](const LGLogMessage &message) {
            if (message.logMsg() != "trigger")
                return;
            // Delivery is always on a logger queue; it is also on the logging queue only when the
            // logger is alone.
            EXPECT_TRUE(LGLog::isOnLoggerQueue());
            EXPECT_EQ(LGLog::isOnLoggingQueue(), !withSecondLogger);
            // Four calls made from inside delivery: a flush, a synchronous log, allLoggers and the
            // formatter getter; each is expected to raise AssertionFailure, which is counted.
            for (auto call : std::initializer_list<std::function<void()>> {
                     [] { LGLog::flushLog(); }, [] { logText(false, LGLogFlag::Error, "sync from logger queue"); },
                     [] { LGLog::allLoggers(); }, [&] { logger->logFormatter(); } }) {
                try {
                    call();
                } catch (const AssertionFailure &) {
                    ++refused;
                }
            }
            // The exit-time flush skips itself here instead of waiting forever.
            LGLog::applicationWillTerminate();
            // Asynchronous logging from a logger's queue is fine.
            logText(true, LGLogFlag::Info, "async from logger queue");
        };
        // Added afresh in each round, so the trigger of one round is never seen by another round's
        // logger.
        LGLog::addLogger(logger);
        if (withSecondLogger)
            LGLog::addLogger(second);
        logText(true, LGLogFlag::Info, "trigger");
        // The message logged asynchronously from delivery is queued behind the first flush, so a
        // second flush is needed before it is checked.
        LGLog::flushLog();
        LGLog::flushLog();
        // All four calls were refused.
        EXPECT_EQ(refused, 4);
        EXPECT_EQ(logger->texts(), (std::vector<QString> { "trigger", "async from logger queue" }));
        // Clears the facade so the next round starts with no loggers.
        LGLog::removeAllLoggers();
    }

    // The same refusals hold on the logging queue itself.
    EXPECT_THROW(LGLog::loggingQueue()->sync([] { logText(false, LGLogFlag::Error, "x"); }), AssertionFailure);
    EXPECT_THROW(LGLog::loggingQueue()->sync([] { LGLog::flushLog(); }), AssertionFailure);
    // The test thread is not the logging queue; inside its sync block it is.
    EXPECT_FALSE(LGLog::isOnLoggingQueue());
    LGLog::loggingQueue()->sync([] { EXPECT_TRUE(LGLog::isOnLoggingQueue()); });
}

TEST_F(LGLogFacade, QueueLimit_TheNextCallerWaitsWhileDeliveryIsBlocked)
{
    auto logger = std::make_shared<RecordingLogger>();
    std::atomic<bool> release { false };
    // Holds every delivery until release, so the first message stays in delivery and its slot is
    // not freed.
    logger->onMessage = [&](const LGLogMessage &) {
        while (!release)
            std::this_thread::sleep_for(1ms);
    };
    LGLog::addLogger(logger);
    // The first message is in delivery and blocked; the next 999 fill the remaining slots.
    for (int i = 0; i < LGLog::kMaxQueuedMessages; ++i)
        logText(true, LGLogFlag::Info, "filler");
    std::atomic<bool> returned { false };
    // The extra call runs on another thread because it blocks, and the test thread must stay free
    // to release the logger.
    std::thread extra([&] {
        logText(true, LGLogFlag::Info, "extra");
        returned = true;
    });
    // Gives the extra call 30 ms; it should still be waiting for a slot.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned);
    release = true;
    extra.join();
    EXPECT_TRUE(returned);
    LGLog::flushLog();
    // Every filler and the extra message arrive; none is lost while waiting.
    EXPECT_EQ(logger->texts().size(), size_t(LGLog::kMaxQueuedMessages) + 1);
    EXPECT_EQ(logger->texts().back(), "extra");
}

TEST_F(LGLogFacade, QueueLimit_ALoggerLoggingFromItsQueueDoesNotWaitForASlot)
{
    auto logger = std::make_shared<RecordingLogger>();
    std::atomic<bool> slotsFull { false };
    logger->onMessage = [&](const LGLogMessage &message) {
        if (message.logMsg() != "first")
            return;
        // Waits until the test thread has filled every slot.
        while (!slotsFull)
            std::this_thread::sleep_for(1ms);
        // Every slot is taken and only this delivery frees one: waiting for a slot here would hang.
        logText(true, LGLogFlag::Info, "from the logger");
    };
    LGLog::addLogger(logger);
    logText(true, LGLogFlag::Info, "first");
    // The first message plus kMaxQueuedMessages - 1 fillers take every slot.
    for (int i = 1; i < LGLog::kMaxQueuedMessages; ++i)
        logText(true, LGLogFlag::Info, "filler");
    slotsFull = true;
    LGLog::flushLog();
    LGLog::flushLog(); // the logger's own message was queued behind the first flush
    EXPECT_EQ(logger->texts().size(), size_t(LGLog::kMaxQueuedMessages) + 1);
    EXPECT_EQ(logger->texts().back(), "from the logger");
}

TEST_F(LGLogFacade, NoLogger_LoggingStillReturnsItsSlot)
{
    // Ten more than the slots; with no logger, each message must still give its slot back or a
    // later call would block.
    for (int i = 0; i < LGLog::kMaxQueuedMessages + 10; ++i)
        logText(true, LGLogFlag::Info, "nobody listens");
    LGLog::flushLog(); // would hang above if slots were not returned
    SUCCEED();
}

TEST(LGLogRegistry, UnregisteredClass_HasEveryLevelAndIgnoresSetting)
{
    // An unregistered class reports every level, and setting its level has no effect.
    EXPECT_FALSE(LGLog::isRegisteredClass("INWorkbench"));
    EXPECT_EQ(LGLog::logLevelForClass("INWorkbench"), LGLog::kAllLevels);
    LGLog::setLogLevelForClass(3, "INWorkbench");
    EXPECT_EQ(LGLog::logLevelForClass("INWorkbench"), LGLog::kAllLevels);

    quint64 level = 7;
    // The getter and setter lambdas read and write the local, so the registry's level goes through
    // them.
    LGLog::registerClass(
        "TestRegisteredClass", [&] { return level; }, [&](quint64 value) { level = value; });
    EXPECT_TRUE(LGLog::registeredClassNames().contains("TestRegisteredClass"));
    LGLog::setLogLevelForClass(1, "TestRegisteredClass");
    EXPECT_EQ(LGLog::logLevelForClass("TestRegisteredClass"), 1u);
}

TEST(LGLogMessage, FileNameWithoutExtension_Table)
{
    struct Case
    {
        const char *path;
        QString expected;
    } cases[] = {
        { "/src/HTTP/HTTPServer.mm", "HTTPServer" }, { "Bare", "Bare" }, { "/src/v1.2/Makefile", "Makefile" },
        { "/src/archive.tar.gz", "archive.tar" },    { "/src/", "" },
    };
    // Only the directory and the last extension are stripped; a dot in a directory name does not
    // count, and a trailing slash gives empty; both values of the second argument give the same
    // result here.
    for (const Case &c : cases) {
        EXPECT_EQ(fileNameWithoutExtension(c.path, false), c.expected) << c.path;
        EXPECT_EQ(fileNameWithoutExtension(c.path, true), c.expected) << c.path;
    }
    // A null path gives a null string, not an empty one.
    EXPECT_TRUE(fileNameWithoutExtension(nullptr, false).isNull());
}

TEST(LGLogMessage, Copy_OwnsOnlyTheTextsItsOptionsAskFor)
{
    const char *file = "/src/File.cpp";
    char function[] = "function";
    // With CopyFunction the message duplicates the function text but keeps the caller's file
    // pointer.
    LGLogMessage message("text", 7, 4, 0, file, function, 1, {}, LGLogMessage::CopyFunction);
    EXPECT_NE(message.function(), function);
    EXPECT_STREQ(message.function(), "function");
    LGLogMessage copy(message);
    // CopyFile is not set, so the copy points at the same file text.
    EXPECT_EQ(copy.file(), file); // shared
    // The options carry over, so the copy makes its own duplicate of the function text again.
    EXPECT_NE(copy.function(), message.function()); // its own duplicate
    EXPECT_STREQ(copy.function(), "function");
    EXPECT_EQ(copy.queueLabel(), message.queueLabel());
    EXPECT_EQ(copy.options(), LGLogMessage::CopyFunction);
    LGLogMessage assigned("other", 1, 1, 0, nullptr, nullptr, 0, {}, LGLogMessage::CopyFile);
    // Assignment takes the copy's options and texts, replacing its own.
    assigned = copy;
    EXPECT_STREQ(assigned.function(), "function");
    // A null function pointer gives a null method name.
    EXPECT_TRUE(LGLogMessage("x", 1, 1, 0, nullptr, nullptr, 0, {}, 0).methodName().isNull());
}
