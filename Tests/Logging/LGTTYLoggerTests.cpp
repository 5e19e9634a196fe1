/*
 * Tests the console logger by pointing it at a non-blocking pipe and comparing the exact bytes it
 * writes back. ConsoleCapture owns the pipe and the logger, ttyMessage builds messages that all
 * carry one fixed local timestamp, and expectedPrefix rebuilds the line prefix byte for byte. The
 * tests cover UTF-8 output around the 4095-byte stack buffer, replacement of broken surrogates,
 * custom formatters, colour profiles and the colour mode read from the environment. Tests that
 * change the formatter or colours call settle first, because those setters are queued, and then
 * log inside loggerQueue()->sync.
 */
#include "RecordingLogger.h"

#include "Logging/LGTTYLogger.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// A console logger writing into a pipe the test reads back.
class ConsoleCapture
{
public:
    explicit ConsoleCapture(LGColorMode mode = LGColorMode::None, const QString &appName = "Worker")
    {
        // Both ends are non-blocking, so read() returns once the pipe is empty instead of waiting
        // for more data; a failure is reported but construction goes on.
        EXPECT_EQ(::pipe2(m_fds, O_NONBLOCK), 0);
        ::fcntl(m_fds[1], F_SETPIPE_SZ, 1 << 20);
        // The process id 1234 given here reappears in expectedPrefix, and appName is written into
        // every prefix.
        logger = std::make_shared<LGTTYLogger>(LGTTYLogger::Output { m_fds[1], appName, 1234, mode });
    }
    ~ConsoleCapture()
    {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

    // Collects everything written so far; a non-blocking read returns -1 on an empty pipe, which
    // ends the loop, so nothing logged yields an empty array.
    QByteArray read()
    {
        QByteArray all;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(m_fds[0], buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        return all;
    }
    // Waits until the queued profile changes have run.
    void settle()
    {
        // A synchronous empty block returns only after all work queued before it on that queue has
        // run; the facade's queue is drained before the logger's own.
        LGLog::loggingQueue()->sync([] {});
        logger->loggerQueue()->sync([] {});
    }

    std::shared_ptr<LGTTYLogger> logger;

private:
    int m_fds[2];
};

// The timestamp is fixed so the prefix is repeatable; only the text, flag, context and tag vary
// between messages.
LGLogMessage ttyMessage(const QString &text, quint64 flag = LGLogFlag::Info, qint32 context = 0,
                        const QVariant &tag = {})
{
    return LGLogMessage(text, 7, flag, context, nullptr, nullptr, 0, tag, 0,
                        QDateTime(QDate(2026, 12, 7), QTime(21, 51, 33, 123), Qt::LocalTime));
}

// The prefix is the timestamp with milliseconds after a colon, the app name, then the process id
// and the current thread id in hex inside brackets, and a trailing space.
QByteArray expectedPrefix(const char *app = "Worker")
{
    return QByteArray("2026-12-07 21:51:33:123 ") + app
        + "[1234:" + QByteArray::number(LGLogMessage::currentThreadID(), 16) + "] ";
}

// Lets a test choose what the logger's formatter returns: the original text, a new text, or
// nullopt to drop the message.
class FixedFormatter : public LGLogFormatter
{
public:
    enum Mode { Same, New, Drop };
    explicit FixedFormatter(Mode mode)
        : m_mode(mode)
    { }
    std::optional<QString> formatLogMessage(const LGLogMessage &message) override
    {
        switch (m_mode) {
        case Same:
            return message.logMsg();
        case New:
            return "custom: " + message.logMsg();
        case Drop:
            break;
        }
        return std::nullopt;
    }

private:
    Mode m_mode;
};

} // namespace

// Exactly one newline ends each line: a text that already ends in one gets none added, and
// non-ASCII text arrives as UTF-8.
TEST(LGTTYLogger, Line_HasTimestampNameProcessThreadAndText)
{
    ConsoleCapture console;
    console.logger->logMessage(ttyMessage("Started"));
    EXPECT_EQ(console.read(), expectedPrefix() + "Started\n");

    console.logger->logMessage(ttyMessage("Ends with newline\n"));
    EXPECT_EQ(console.read(), expectedPrefix() + "Ends with newline\n");

    console.logger->logMessage(ttyMessage(QString::fromUtf8("Grüße €")));
    EXPECT_EQ(console.read(), expectedPrefix() + "Grüße €\n");
}

TEST(LGTTYLogger, EmptyAppName_LogsAsUnnamedApp)
{
    // A null application name is written as <UnnamedApp> in the prefix.
    ConsoleCapture console(LGColorMode::None, QString());
    console.logger->logMessage(ttyMessage("x"));
    EXPECT_EQ(console.read(), expectedPrefix("<UnnamedApp>") + "x\n");
}

TEST(LGTTYLogger, LongTexts_AroundTheStackBufferAreWrittenWhole)
{
    ConsoleCapture console;
    // ASCII lengths on either side of the stack buffer's limit and one far past it must all come
    // back whole, followed by a single newline.
    for (int length : { 4095, 4096, 100000 }) {
        const QString text(length, QChar('a'));
        console.logger->logMessage(ttyMessage(text));
        EXPECT_EQ(console.read(), expectedPrefix() + text.toUtf8() + "\n") << length;
    }
    // Texts of 4095 and 4096 UTF-8 bytes in characters of two, three and four bytes and lone surrogates
    // (written as the three-byte replacement character): the stack buffer takes exactly the shorter ones.
    const QString twoBytes = QString::fromUtf8("é");
    const QString threeBytes = QString::fromUtf8("€");
    const QString fourBytes = QString::fromUtf8("😀");
    // Byte counts: 1 + 2047×2 = 4095 and 2048×2 = 4096; 1365×3 = 4095 and 1 + 1365×3 = 4096; 3 +
    // 1023×4 = 4095 and 1024×4 = 4096.
    const QString texts[] = {
        QChar('a') + twoBytes.repeated(2047),
        twoBytes.repeated(2048),
        threeBytes.repeated(1365),
        QChar('a') + threeBytes.repeated(1365),
        QString(3, QChar('a')) + fourBytes.repeated(1023),
        fourBytes.repeated(1024),
    };
    for (const QString &text : texts) {
        console.logger->logMessage(ttyMessage(text));
        const QByteArray expected = text.toUtf8();
        // Guards the arithmetic above, so each case really reaches the edge of the buffer.
        EXPECT_GE(expected.size(), 4095);
        EXPECT_EQ(console.read(), expectedPrefix() + expected + "\n") << expected.size();
    }
}

TEST(LGTTYLogger, BrokenCharacters_AreWrittenAsReplacementNotDropped)
{
    ConsoleCapture console;
    const QByteArray replacement = "\xef\xbf\xbd";
    // Two lone high surrogates and one lone low one, each set apart by ASCII, so each is written
    // as its own replacement character.
    const QString lone = QString(QChar(0xD800)) + QChar('a') + QChar(0xDC00) + QChar('b') + QChar(0xD800);
    console.logger->logMessage(ttyMessage(lone));
    EXPECT_EQ(console.read(), expectedPrefix() + replacement + "a" + replacement + "b" + replacement + "\n");
    // 1365 of them fill 4095 bytes, just inside the stack buffer; one more goes to the heap.
    for (int count : { 1365, 1366 }) {
        // count lone low surrogates encode to count×3 bytes: 4095 for 1365 and 4098 for 1366.
        console.logger->logMessage(ttyMessage(QString(count, QChar(0xDC00))));
        EXPECT_EQ(console.read(), expectedPrefix() + replacement.repeated(count) + "\n") << count;
    }
}

TEST(LGTTYLogger, Formatter_SameTextKeepsLineNewTextStandsAloneNilDrops)
{
    struct Case
    {
        FixedFormatter::Mode mode;
        bool appendNewline;
        QByteArray expected;
    } cases[] = {
        { FixedFormatter::Same, true, expectedPrefix() + "hello\n" },
        { FixedFormatter::New, true, "custom: hello\n" },
        { FixedFormatter::New, false, "custom: hello" },
        { FixedFormatter::Drop, true, "" },
    };
    // Each case gets a fresh console so no formatter setting carries over. Same keeps the prefix
    // and newline, New replaces the whole line and gets a newline only when appending is on, and
    // Drop writes nothing.
    for (const Case &c : cases) {
        ConsoleCapture console;
        console.logger->setLogFormatter(std::make_shared<FixedFormatter>(c.mode));
        console.logger->setAutomaticallyAppendNewlineForCustomFormatters(c.appendNewline);
        // The formatter and newline setters are queued, so without this the message could still be
        // formatted the old way.
        console.settle();
        console.logger->loggerQueue()->sync([&] { console.logger->logMessage(ttyMessage("hello")); });
        EXPECT_EQ(console.read(), c.expected) << int(c.mode);
    }
}

TEST(LGTTYLogger, Colors_DefaultsColourErrorsAndWarningsOnly)
{
    // With colours on and no profiles set, two default profiles exist: errors and warnings are
    // wrapped in a colour code before the line and a reset after the newline, while info lines get
    // no codes.
    ConsoleCapture console(LGColorMode::Terminal16);
    console.logger->setColorsEnabled(true);
    console.settle();
    EXPECT_TRUE(console.logger->colorsEnabled());
    ASSERT_EQ(console.logger->colorProfiles().size(), 2u);
    auto run = [&](const LGLogMessage &m) {
        console.logger->loggerQueue()->sync([&] { console.logger->logMessage(m); });
        return console.read();
    };
    // 214,57,30 is nearest to reference colour 1 (194,54,33); 204,121,32 to 3 (173,173,39).
    EXPECT_EQ(run(ttyMessage("bad", LGLogFlag::Error)), "\x1b[31m" + expectedPrefix() + "bad\n\x1b[0m");
    EXPECT_EQ(run(ttyMessage("careful", LGLogFlag::Warning)), "\x1b[33m" + expectedPrefix() + "careful\n\x1b[0m");
    EXPECT_EQ(run(ttyMessage("fine", LGLogFlag::Info)), expectedPrefix() + "fine\n");
}

TEST(LGTTYLogger, Colors_ContextBeforeEveryContextAndTagBeforeBoth)
{
    ConsoleCapture console(LGColorMode::Terminal16);
    console.logger->setColorsEnabled(true);
    // Starts from no profiles, so only the three set below can match.
    console.logger->clearColorsForAllFlags();
    const LGColor green = LGColor::fromBytes(37, 188, 36);
    const LGColor blue = LGColor::fromBytes(73, 46, 225);
    const LGColor white = LGColor::fromBytes(233, 235, 235);
    console.logger->setForegroundColor(green, std::nullopt, qint32(LGLogFlag::Info));
    console.logger->setForegroundColor(blue, white, qint32(LGLogFlag::Info), 80);
    console.logger->setForegroundColor(white, std::nullopt, QStringLiteral("loud"));
    console.settle();
    auto run = [&](const LGLogMessage &m) {
        console.logger->loggerQueue()->sync([&] { console.logger->logMessage(m); });
        return console.read();
    };
    // Context 0 picks the flag-only profile, context 80 picks the context profile with its
    // background code after the foreground, and a tag outranks both.
    EXPECT_TRUE(run(ttyMessage("a", LGLogFlag::Info, 0)).startsWith("\x1b[32m"));
    EXPECT_TRUE(run(ttyMessage("b", LGLogFlag::Info, 80)).startsWith("\x1b[34m\x1b[1;47m"));
    EXPECT_TRUE(run(ttyMessage("c", LGLogFlag::Info, 80, "loud")).startsWith("\x1b[1;37m"));
}

TEST(LGTTYLogger, ClearColorsForFlag_ClearsWhatSettingForTheFlagStored)
{
    ConsoleCapture console(LGColorMode::Terminal16);
    // Two profiles for one flag: one set without a context and one for context 80.
    console.logger->setForegroundColor(LGColor { 1, 0, 0 }, std::nullopt, qint32(LGLogFlag::Info));
    console.logger->setForegroundColor(LGColor { 0, 1, 0 }, std::nullopt, qint32(LGLogFlag::Info), 80);
    console.settle();
    EXPECT_EQ(console.logger->colorProfiles().size(), 2u);
    // Clearing without a context removes only the profile set without one; the context-80 profile
    // stays until it is cleared by its own context.
    console.logger->clearColorsForFlag(qint32(LGLogFlag::Info));
    console.settle();
    const auto profiles = console.logger->colorProfiles();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].context, 80);
    console.logger->clearColorsForFlag(qint32(LGLogFlag::Info), 80);
    console.settle();
    EXPECT_TRUE(console.logger->colorProfiles().empty());
}

TEST(LGTTYLogger, ColorsInNoColourMode_WriteNoCodes)
{
    // Enabling colours still writes no codes when the mode is None.
    ConsoleCapture console(LGColorMode::None);
    console.logger->setColorsEnabled(true);
    console.settle();
    console.logger->loggerQueue()->sync([&] { console.logger->logMessage(ttyMessage("bad", LGLogFlag::Error)); });
    EXPECT_EQ(console.read(), expectedPrefix() + "bad\n");
}

TEST(LGTTYLoggerColorProfile, Codes_PerColourMode)
{
    const LGColor color = LGColor::fromBytes(47, 49, 49);
    // Terminal256 writes indexed codes and Xcode writes the colour's byte components with its own
    // reset form, while None leaves every code empty; description reports mask, context, both
    // colours and the foreground code.
    LGTTYLoggerColorProfile xterm(color, color, 1, 0, LGColorMode::Terminal256);
    EXPECT_EQ(xterm.fgCode, "\x1b[38;5;16m");
    EXPECT_EQ(xterm.bgCode, "\x1b[48;5;16m");
    LGTTYLoggerColorProfile xcode(color, std::nullopt, 1, 0, LGColorMode::Xcode);
    EXPECT_EQ(xcode.fgCode, "\x1b[fg47,49,49;");
    EXPECT_EQ(xcode.bgCode, "");
    EXPECT_EQ(xcode.resetCode, "\x1b[;");
    LGTTYLoggerColorProfile plain(color, color, 1, 0, LGColorMode::None);
    EXPECT_TRUE(plain.fgCode.isEmpty() && plain.resetCode.isEmpty());
    EXPECT_TRUE(xterm.description().contains("mask:1 ctxt:0 fg:47,49,49 bg:47,49,49 fgCode:38;5;16m"));
    // Ties go to the lower index: pure black is entry 0 of the 16-colour table.
    EXPECT_EQ(LGTTYLoggerColorProfile::codeIndexForColor(LGColor { 0, 0, 0 }, LGColorMode::Terminal16), 0);
    // The returned index is counted 16 below the code number, as 231 - 16 shows.
    EXPECT_EQ(LGTTYLoggerColorProfile::codeIndexForColor(LGColor { 1, 1, 1 }, LGColorMode::Terminal256), 231 - 16);
}

TEST(LGTTYLoggerColorProfile, ColorMode_FromEnvironment)
{
    // Both variables are saved and put back after the cases. Only "YES" selects Xcode, since "yes"
    // falls through to TERM; the 256-colour TERM matches regardless of case, and a bare terminal
    // name gives None.
    const QByteArray xcode = qgetenv("XcodeColors");
    const QByteArray term = qgetenv("TERM");
    struct Case
    {
        const char *xcode;
        const char *term;
        LGColorMode expected;
    } cases[] = {
        { "YES", "dumb", LGColorMode::Xcode },
        { "", "xterm-256COLOR", LGColorMode::Terminal256 },
        { "yes", "xterm-color", LGColorMode::Terminal16 },
        { "", "xterm", LGColorMode::None },
    };
    for (const Case &c : cases) {
        qputenv("XcodeColors", c.xcode);
        qputenv("TERM", c.term);
        EXPECT_EQ(LGTTYLoggerColorProfile::colorModeFromEnvironment(), c.expected) << c.term;
    }
    qputenv("XcodeColors", xcode);
    qputenv("TERM", term);
}

TEST(LGTTYLogger, SharedInstance_IsOneLoggerNamedForTheConsole)
{
    // Every call returns the same object, and its logger name and queue label are one string.
    EXPECT_EQ(LGTTYLogger::sharedInstance(), LGTTYLogger::sharedInstance());
    EXPECT_EQ(LGTTYLogger::sharedInstance()->loggerName(), "ambrel.logging.ttyLogger");
    EXPECT_EQ(LGTTYLogger::sharedInstance()->loggerQueue()->label(), "ambrel.logging.ttyLogger");
}
