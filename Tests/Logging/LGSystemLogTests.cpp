#include "RecordingLogger.h"

#include "Logging/LGASLLogCapture.h"
#include "Logging/LGASLLogger.h"

#include <QThread>

#include <syslog.h>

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
    return {{"MESSAGE", text}, {"PRIORITY", priority}, {"_TRANSPORT", "syslog"},
            {"__REALTIME_TIMESTAMP", "1796680293123456"}};
}

struct CaptureLevelGuard
{
    quint64 saved = LGASLLogCapture::captureLogLevel();
    ~CaptureLevelGuard() { LGASLLogCapture::setCaptureLogLevel(saved); }
};
} // namespace

TEST(LGASLLogger, Priority_ErrorWarningInfoAndTheRestAsDebug)
{
    const std::pair<quint64, int> cases[] = {{1, 3}, {2, 4}, {4, 6}, {8, 7}, {16, 7}, {3, 7}};
    for (auto [flag, priority] : cases)
        EXPECT_EQ(LGASLLogger::priorityForFlag(flag), priority) << flag;
}

TEST(LGASLLogger, LogMessage_SendsTextSkipsCapturedLinesAndHonoursFormatter)
{
    std::vector<Sent> sent;
    auto logger = std::make_shared<LGASLLogger>([&](int priority, const QByteArray &text) {
        sent.push_back({priority, text});
    });
    logger->logMessage(message("warned", LGLogFlag::Warning));
    logger->logMessage(message("no file text", LGLogFlag::FineDetail));
    logger->logMessage(message("captured", LGLogFlag::Error, LGASLLogCapture::kCaptureFile));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].priority, 4);
    EXPECT_EQ(sent[0].text, "warned");
    EXPECT_EQ(sent[1].priority, 7);

    struct Drop : LGLogFormatter
    {
        std::optional<QString> formatLogMessage(const LGLogMessage &) override { return std::nullopt; }
    };
    logger->setLogFormatter(std::make_shared<Drop>());
    LGLog::loggingQueue()->sync([] {}); // the setter passes through the logging queue first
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
    } cases[] = {{"0", 1, true}, {"2", 1, true}, {"3", 1, true}, {"4", 2, false},
                 {"5", 8, false}, {"6", 4, false}, {"7", 16, false}, {"", 16, false}};
    for (const Case &c : cases) {
        const auto captured = LGASLLogCapture::messageForEntry(entry("text", c.priority));
        ASSERT_TRUE(captured) << c.priority.constData();
        EXPECT_EQ(captured->first.logFlag(), c.flag) << c.priority.constData();
        EXPECT_EQ(captured->second, c.synchronous) << c.priority.constData();
    }
    const auto captured = LGASLLogCapture::messageForEntry(entry("Disk full", "3"));
    EXPECT_EQ(captured->first.logMsg(), "Disk full");
    EXPECT_EQ(captured->first.logLevel(), 31u);
    EXPECT_EQ(captured->first.logContext(), 0);
    EXPECT_STREQ(captured->first.file(), "LGASLLogCapture");
    EXPECT_EQ(captured->first.timestamp().toMSecsSinceEpoch(), 1796680293123);
}

TEST(LGASLLogCapture, Entry_OwnConsoleAndLoggerLinesAndFilteredLevelsAreLeftOut)
{
    CaptureLevelGuard guard;
    auto console = entry("console line", "6");
    console["_TRANSPORT"] = "stdout";
    EXPECT_FALSE(LGASLLogCapture::messageForEntry(console));
    auto ours = entry("sent by the system-log logger", "3");
    ours[LGASLLogger::kSourceField] = LGASLLogger::kSourceValue;
    EXPECT_FALSE(LGASLLogCapture::messageForEntry(ours));
    EXPECT_FALSE(LGASLLogCapture::messageForEntry({{"PRIORITY", "3"}}));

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
        sent.push_back({priority, text});
    });
    LGLog::addLogger(recorder);
    LGLog::addLogger(systemLog);
    LGASLLogCapture::aslMessageRecieved(entry("from syslog", "3")); // synchronous
    EXPECT_EQ(recorder->texts(), std::vector<QString>{"from syslog"});
    LGLog::flushLog();
    EXPECT_TRUE(sent.empty());
}

TEST_F(LGASLLogCaptureFlow, Journald_RoundTripOfASyslogLine)
{
    if (!LGASLLogCapture::start()) {
        EXPECT_FALSE(LGASLLogCapture::isCapturing());
        GTEST_SKIP() << "journald does not run here; the capture stays off";
    }
    auto recorder = std::make_shared<RecordingLogger>();
    LGLog::addLogger(recorder);
    ::syslog(LOG_USER | LOG_WARNING, "%s", "captured round trip");
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        QThread::msleep(50);
        LGLog::flushLog();
        for (const QString &text : recorder->texts())
            seen = seen || text == "captured round trip";
    }
    LGASLLogCapture::stop();
    EXPECT_TRUE(seen);
}
