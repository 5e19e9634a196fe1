/*
 * Checks the formatter family: the context whitelist and blacklist filters, the queue-label
 * formatter and the chain that passes text through formatters in turn. Messages carry a fixed
 * local timestamp so the expected strings are stable. The plain-thread helper makes a message on a
 * fresh named thread that runs no queue, so the label falls back to the thread name or id. A
 * formatter that returns no value drops the message.
 */
#include "RecordingLogger.h"

#include "Logging/LGContextBlacklistFilterLogFormatter.h"
#include "Logging/LGContextWhitelistFilterLogFormatter.h"
#include "Logging/LGDispatchQueueLogFormatter.h"
#include "Logging/LGMultiFormatter.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

namespace {
LGLogMessage message(const QString &text, qint32 context = 0)
{
    // Level 7, flag 4 and a fixed local time, so formatted prefixes stay the same on every run.
    return LGLogMessage(text, 7, 4, context, nullptr, nullptr, 0, {}, 0,
                        QDateTime(QDate(2026, 12, 7), QTime(21, 51, 33, 123), Qt::LocalTime));
}

// A message made on a thread of the given name that runs no queue.
LGLogMessage messageOnPlainThread(const char *threadName)
{
    std::optional<LGLogMessage> made;
    // The message is built inside the thread because it records the thread where it is made; join
    // comes before made is read.
    std::thread([&] {
        pthread_setname_np(pthread_self(), threadName);
        made.emplace(message("plain"));
    }).join();
    return *made;
}
} // namespace

TEST(LGContextFilterLogFormatter, EmptyWhitelistDropsAllEmptyBlacklistPassesAll)
{
    LGContextWhitelistFilterLogFormatter whitelist;
    LGContextBlacklistFilterLogFormatter blacklist;
    // An empty whitelist lets nothing through, while an empty blacklist lets everything through.
    EXPECT_FALSE(whitelist.formatLogMessage(message("a", 80)));
    EXPECT_EQ(blacklist.formatLogMessage(message("a", 80)), QString("a"));

    whitelist.addToWhitelist(80);
    blacklist.addToBlacklist(80);
    EXPECT_EQ(whitelist.formatLogMessage(message("http", 80)), QString("http"));
    EXPECT_FALSE(whitelist.formatLogMessage(message("other", 1)));
    EXPECT_FALSE(blacklist.formatLogMessage(message("http", 80)));
    EXPECT_EQ(blacklist.formatLogMessage(message("other", 1)), QString("other"));
    EXPECT_EQ(whitelist.whitelist(), QList<qint32>{80});
    whitelist.removeFromWhitelist(80);
    EXPECT_FALSE(whitelist.isOnWhitelist(80));
    EXPECT_TRUE(blacklist.isOnBlacklist(80));
}

TEST(LGDispatchQueueLogFormatter, Label_QueueThenThreadNameThenThreadID)
{
    LGDispatchQueueLogFormatter formatter;
    // On the main thread: the main queue, shown as "main".
    EXPECT_EQ(formatter.formatLogMessage(message("hi")), QString("2026-12-07 21:51:33:123 [main] hi"));

    auto queue = DispatchQueue::createSerial("ambrel.test.worker");
    queue->sync([&] { EXPECT_EQ(formatter.queueThreadLabelForLogMessage(message("q")), "ambrel.test.worker"); });
    // The first argument is the replacement text and the second is the queue label it stands for.
    formatter.setReplacementString("worker", "ambrel.test.worker");
    queue->sync([&] { EXPECT_EQ(formatter.queueThreadLabelForLogMessage(message("q")), "worker"); });
    // An empty replacement removes the mapping, so the label shows as it is again.
    formatter.setReplacementString({}, "ambrel.test.worker");
    EXPECT_TRUE(formatter.replacementStringForQueueLabel("ambrel.test.worker").isEmpty());

    // Work on the global (root) queue shows its thread.
    std::optional<LGLogMessage> onRoot;
    DispatchGroup group;
    // The group waits for the block on the global queue before the message is read.
    group.async(*DispatchQueue::global(), [&] { onRoot.emplace(message("r")); });
    group.wait();
    EXPECT_EQ(onRoot->queueLabel(), DispatchQueue::kGlobalLabel);
    // The global queue's label is not shown; the name of the worker thread that ran the block is
    // used instead.
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(*onRoot), "dispatch-worker");
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(messageOnPlainThread("named")), "named");
    const LGLogMessage unnamed = messageOnPlainThread("");
    // With no queue and no thread name, the label is the message's thread id string.
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(unnamed), unnamed.threadID());
}

TEST(LGDispatchQueueLogFormatter, Label_PaddedToMinimumOrCutToMaximum)
{
    LGDispatchQueueLogFormatter formatter;
    formatter.setMinQueueLength(10);
    // Padded with blanks on the right to ten characters: four for the label and six blanks.
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(message("x")), "main      ");
    // A maximum of 3 cuts the label to three characters even with the minimum still at 10.
    formatter.setMaxQueueLength(3);
    EXPECT_EQ(formatter.queueThreadLabelForLogMessage(message("x")), "mai");
}

TEST(LGDispatchQueueLogFormatter, LoggerCount_FollowsAttachments)
{
    auto formatter = std::make_shared<LGDispatchQueueLogFormatter>();
    auto first = std::make_shared<RecordingLogger>();
    auto second = std::make_shared<RecordingLogger>();
    first->setLogFormatter(formatter);
    second->setLogFormatter(formatter);
    // Setting the same formatter again does not count it twice.
    second->setLogFormatter(formatter); // unchanged: not counted again
    EXPECT_EQ(first->logFormatter(), formatter);
    EXPECT_EQ(second->logFormatter(), formatter);
    EXPECT_EQ(formatter->loggerCount(), 2);
    // Detaching lowers the count by one.
    second->setLogFormatter(nullptr);
    EXPECT_EQ(second->logFormatter(), nullptr);
    EXPECT_EQ(formatter->loggerCount(), 1);
}

TEST(LGMultiFormatter, Chain_DropsBlacklistedBeforeTheQueueFormatterRuns)
{
    LGMultiFormatter multi;
    // An empty chain passes the text through unchanged.
    EXPECT_EQ(multi.formatLogMessage(message("plain")), QString("plain"));

    auto blacklist = std::make_shared<LGContextBlacklistFilterLogFormatter>();
    blacklist->addToBlacklist(80);
    auto queue = std::make_shared<LGDispatchQueueLogFormatter>();
    multi.addFormatter(blacklist);
    multi.addFormatter(queue);
    EXPECT_EQ(multi.formatters().size(), 2);
    EXPECT_TRUE(multi.isFormattingWithFormatter(queue));
    // The blacklist link returns nothing for context 80, so the chain stops and the queue
    // formatter never runs.
    EXPECT_FALSE(multi.formatLogMessage(message("hidden", 80)));
    EXPECT_EQ(multi.formatLogMessage(message("shown", 1)), QString("2026-12-07 21:51:33:123 [main] shown"));

    // Each link sees the previous link's text.
    multi.addFormatter(queue);
    // The queue formatter is linked twice, so its prefix appears twice, the second time in front
    // of the first one's output.
    EXPECT_EQ(multi.formatLogMessage(message("twice", 1)),
              QString("2026-12-07 21:51:33:123 [main] 2026-12-07 21:51:33:123 [main] twice"));
    multi.removeFormatter(blacklist);
    EXPECT_FALSE(multi.isFormattingWithFormatter(blacklist));
    multi.removeAllFormatters();
    EXPECT_TRUE(multi.formatters().isEmpty());
}
