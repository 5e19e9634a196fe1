/*
 * Exercises the file logger, its file manager, the default line formatter and the per-file info
 * against a temporary folder and a manual clock, so file names and ages follow the test rather
 * than wall time. The fixture builds one manager and one logger that share the folder and the
 * clock. Each write runs synchronously on the logger's own queue, so file contents can be read
 * back at once. settle drains the facade's logging queue and then the logger queue, so setter
 * calls have taken effect before a test goes on. Later tests check rolling by size, by age and by
 * hand, reuse of an unarchived file at start, clean-up by quota and count, the name pattern, the
 * archived mark and reading UTC dates from names.
 */
#include "RecordingLogger.h"

#include "Logging/LGFileLogger.h"
#include "Logging/LGLogFileFormatterDefault.h"
#include "Logging/LGLogFileInfo.h"
#include "Logging/LGLogFileManagerDefault.h"
#include "Platform/Dispatch/ManualDispatchClock.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

namespace {

// Yields "<missing>" rather than an empty array when the file cannot be opened, so a missing file
// fails a comparison even with empty expected text.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE inside a void helper only returns from this helper on failure; the calling test
// keeps running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

struct FileLoggerFixture : LoggingFixture
{
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Manager and logger share one clock, so advancing it moves both the minute in new file
        // names and the file ages the logger measures.
        manager = std::make_shared<LGLogFileManagerDefault>(folder.path(), clock);
        logger = std::make_shared<LGFileLogger>(manager, clock);
        // With no formatter the message text is written as it stands, and the tests below show a
        // newline is added only where the text lacks one.
        logger->setLogFormatter(nullptr); // plain text lines
        // Lets the formatter change finish on the queues before any test logs.
        settle();
    }

    void settle()
    {
        // The logging queue is drained first because a setter queued there may hand further work
        // to the logger queue, which is drained second.
        LGLog::loggingQueue()->sync([] {});
        logger->loggerQueue()->sync([] {});
    }
    void log(const QString &text)
    {
        // Level 7 and the Info flag, with no context, source location or tag.
        LGLogMessage message(text, 7, LGLogFlag::Info, 0, nullptr, nullptr, 0, {}, 0);
        // sync returns only after logMessage has written, so the file can be read straight after.
        logger->loggerQueue()->sync([&] { logger->logMessage(message); });
    }
    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    // The manager lists the newest file first, as the two-file expectations below rely on.
    QStringList names() const { return manager->sortedLogFileNames(); }

    QTemporaryDir folder;
    // Only advanceSeconds moves this clock, and the roll-by-age test shows that advancing it also
    // lets the logger's age timer fire.
    ManualDispatchClock clock; // 2026-12-07 12:00 UTC
    std::shared_ptr<LGLogFileManagerDefault> manager;
    std::shared_ptr<LGFileLogger> logger;
};

} // namespace

using LGFileLoggerTest = FileLoggerFixture;

TEST_F(LGFileLoggerTest, FirstMessage_CreatesAFileNamedAfterAppAndMinute)
{
    log("first");
    log("second\n");
    // The name is the app prefix plus the clock's minute with seconds dropped; the second message
    // goes to the same file.
    ASSERT_EQ(names(), QStringList { "Ambrel 2026-12-07 12-00.log" });
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00.log")), "first\nsecond\n");
    // The current file belongs to the logger queue, so it is read there.
    logger->loggerQueue()->sync([&] { EXPECT_FALSE(logger->currentLogFileInfo()->isArchived()); });
}

TEST_F(LGFileLoggerTest, RollBySize_ArchivesAndNextFileInSameMinuteGetsNumber)
{
    // The limit is in bytes.
    logger->setMaximumFileSize(100);
    settle();
    EXPECT_EQ(logger->maximumFileSize(), 100u);
    // 59 characters plus the added newline make 60 bytes a line.
    const QString line(59, QChar('x'));
    log(line); // 60 bytes
    log(line); // 120 bytes: rolls after writing
    log("third");
    // The minute already has a file, so the next one gets the " 2" suffix, and newest-first order
    // lists it before the archived one.
    ASSERT_EQ(names(), (QStringList { "Ambrel 2026-12-07 12-00 2.log", "Ambrel 2026-12-07 12-00.log" }));
    EXPECT_TRUE(LGLogFileInfo(path("Ambrel 2026-12-07 12-00.log")).isArchived());
    EXPECT_FALSE(LGLogFileInfo(path("Ambrel 2026-12-07 12-00 2.log")).isArchived());
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00 2.log")), "third\n");
}

TEST_F(LGFileLoggerTest, RollByAge_TimerRollsWhenTheFileReachesTheFrequency)
{
    // The frequency is in seconds.
    logger->setRollingFrequency(3600);
    settle();
    EXPECT_EQ(logger->rollingFrequency(), 3600);
    log("at noon");
    // At 3599 s the file is one second short of the frequency, so no roll has happened and the
    // next line joins it.
    clock.advanceSeconds(3599);
    settle();
    log("still noon's file");
    EXPECT_EQ(names().size(), 1);
    // The last second brings the age to 3600, the frequency; settle lets the timer's roll finish
    // before the check.
    clock.advanceSeconds(1);
    settle();
    EXPECT_TRUE(LGLogFileInfo(path("Ambrel 2026-12-07 12-00.log")).isArchived());
    // The new file takes the clock's current minute, one hour after the first file's.
    log("an hour later");
    ASSERT_EQ(names(), (QStringList { "Ambrel 2026-12-07 13-00.log", "Ambrel 2026-12-07 12-00.log" }));
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00.log")), "at noon\nstill noon's file\n");
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 13-00.log")), "an hour later\n");
}

TEST_F(LGFileLoggerTest, LoweredFrequency_RollsAnAlreadyOlderFileAtOnce)
{
    // The default frequency is still in force here; the file is 120 s old when the frequency
    // changes.
    log("old enough");
    clock.advanceSeconds(120);
    // 60 is below the file's current age of 120, so the change itself rolls the file without
    // waiting for a timer.
    logger->setRollingFrequency(60);
    settle();
    EXPECT_TRUE(LGLogFileInfo(path("Ambrel 2026-12-07 12-00.log")).isArchived());
}

TEST_F(LGFileLoggerTest, RollLogFile_ArchivesAndRunsTheCompletionOnTheMainQueue)
{
    log("before");
    // The completion is posted to the main queue, so the test runs an event loop until the
    // completion quits it; without the loop it would never run.
    QEventLoop loop;
    bool onMain = false;
    logger->rollLogFile([&] {
        onMain = DispatchQueue::main()->isCurrent();
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(LGLogFileInfo(path("Ambrel 2026-12-07 12-00.log")).isArchived());
    log("after");
    // Still the same minute, so the next file gets the " 2" suffix.
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00 2.log")), "after\n");
}

TEST_F(LGFileLoggerTest, DeletedOrRenamedFile_NextMessageLandsInANewFile)
{
    log("one");
    // Deleting the file under the logger: the next write sees it gone and makes a file, which
    // takes the same name because the minute has not changed.
    ASSERT_TRUE(QFile::remove(path("Ambrel 2026-12-07 12-00.log")));
    log("two");
    ASSERT_EQ(names(), QStringList { "Ambrel 2026-12-07 12-00.log" });
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00.log")), "two\n");

    // After a rename the logger does not follow the moved file; the next message starts a fresh
    // file under the expected name and the moved file keeps its old text.
    ASSERT_TRUE(QFile::rename(path("Ambrel 2026-12-07 12-00.log"), path("moved.txt")));
    log("three");
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00.log")), "three\n");
    EXPECT_EQ(readFile(path("moved.txt")), "two\n");
}

TEST_F(LGFileLoggerTest, Start_ReusesNewestUnarchivedFileUnlessDueOrSwitchedOff)
{
    // The logger picks its file at the first message, so a file written after SetUp is still found
    // and reused.
    writeFile(path("Ambrel 2026-12-07 11-58.log"), "earlier\n");
    log("reused");
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 11-58.log")), "earlier\nreused\n");

    // A second logger on the same folder, with reuse off, starts a file of its own.
    auto fresh = std::make_shared<LGFileLogger>(manager, clock);
    // With reuse off the logger makes a file for the current minute even though an unarchived one
    // exists.
    fresh->setDoNotReuseLogFiles(true);
    fresh->loggerQueue()->sync([&] {
        fresh->logMessage(LGLogMessage("fresh", 7, 4, 0, nullptr, nullptr, 0, {}, 0));
        EXPECT_EQ(fresh->currentLogFileInfo()->fileName(), "Ambrel 2026-12-07 12-00.log");
    });
}

TEST_F(LGFileLoggerTest, ChosenFileGoneBeforeOpening_AnotherIsMade)
{
    writeFile(path("Ambrel 2026-12-07 11-58.log"), "earlier\n");
    // One block on the logger queue, so the deletion falls between choosing the file and writing
    // to it.
    logger->loggerQueue()->sync([&] {
        // Asking for the current file picks the older unarchived file here, before anything is
        // written to it.
        ASSERT_TRUE(logger->currentLogFileInfo());
        QFile::remove(path("Ambrel 2026-12-07 11-58.log"));
        logger->logMessage(LGLogMessage("kept", 7, 4, 0, nullptr, nullptr, 0, {}, 0));
    });
    // Rather than recreating the deleted file, the logger makes one named for the current minute.
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00.log")), "kept\n");
}

TEST_F(LGFileLoggerTest, Start_FileDueBySizeIsArchivedNotReused)
{
    // 2000 bytes against the 1000-byte limit set next: the file is already due when the logger
    // starts, so it is archived instead of reused.
    writeFile(path("Ambrel 2026-12-07 11-58.log"), QByteArray(2000, 'x'));
    logger->setMaximumFileSize(1000);
    settle();
    log("new");
    EXPECT_TRUE(LGLogFileInfo(path("Ambrel 2026-12-07 11-58.log")).isArchived());
    EXPECT_EQ(readFile(path("Ambrel 2026-12-07 12-00.log")), "new\n");
}

TEST_F(LGFileLoggerTest, Facade_DefaultFormatterAndRemovalRollsTheFile)
{
    // The default formatter puts local time in year/month/day form, two blanks, then the text.
    logger->setLogFormatter(std::make_shared<LGLogFileFormatterDefault>());
    LGLog::addLogger(logger);
    // true makes the call asynchronous; flushLog below waits until delivery is done.
    LGLog::log(true, 7, LGLogFlag::Error, 0, nullptr, nullptr, 0, {}, "%s", "through the facade");
    LGLog::flushLog();
    const QByteArray content = readFile(path("Ambrel 2026-12-07 12-00.log"));
    EXPECT_TRUE(content.endsWith("  through the facade\n")) << content.constData();
    // Index 4 is the slash right after a four-digit year.
    EXPECT_EQ(content.indexOf('/'), 4); // yyyy/MM/dd
    // Removing the logger from the facade archives its current file, as the check after the flush
    // and settle shows.
    LGLog::removeLogger(logger);
    LGLog::flushLog();
    settle();
    EXPECT_TRUE(LGLogFileInfo(path("Ambrel 2026-12-07 12-00.log")).isArchived());
}

TEST(LGLogFileFormatterDefault, Line_IsLocalTimeTwoBlanksAndText)
{
    // The timestamp is given in local time, so the expected line does not depend on the test
    // machine's zone.
    LGLogMessage message("text", 7, 1, 0, nullptr, nullptr, 0, {}, 0,
                         QDateTime(QDate(2026, 12, 7), QTime(21, 51, 33, 123), Qt::LocalTime));
    // The default pattern ends with milliseconds after a colon.
    EXPECT_EQ(LGLogFileFormatterDefault().formatLogMessage(message), QString("2026/12/07 21:51:33:123  text"));
    // A custom pattern replaces only the date-time part; the two blanks and the text stay.
    EXPECT_EQ(LGLogFileFormatterDefault("HH:mm").formatLogMessage(message), QString("21:51  text"));
}

namespace {
// One file to create: its name, its size in bytes, and whether to mark it archived before the
// clean-up.
struct SizedFile
{
    const char *name;
    int size;
    bool archived;
};

// Makes the files (newest first in the list) and returns what deleteOldLogFiles leaves.
QStringList survivors(const std::vector<SizedFile> &files, quint64 quota, quint64 count)
{
    // Each call gets its own folder and clock, so the cases do not see each other's files.
    QTemporaryDir folder;
    ManualDispatchClock clock;
    auto manager = std::make_shared<LGLogFileManagerDefault>(folder.path(), clock);
    for (const SizedFile &file : files) {
        writeFile(QDir(folder.path()).filePath(file.name), QByteArray(file.size, 'x'));
        if (file.archived)
            LGLogFileInfo(QDir(folder.path()).filePath(file.name)).setIsArchived(true);
    }
    // Zero means no limit, as the case with quota 0 and count 0 keeps all three files.
    manager->setLogFilesDiskQuota(quota);
    manager->setMaximumNumberOfLogFiles(count);
    // The setters queue clean-ups of their own; flushing lets those finish first so the explicit
    // call below decides the result.
    LGLog::flushLog(); // the setters queue a clean-up of their own
    manager->deleteOldLogFiles();
    return manager->sortedLogFileNames();
}
} // namespace

TEST(LGLogFileManagerDefault, DeleteOldLogFiles_KeepsWithinQuotaAndCount)
{
    // Newest first: 12 bytes alone stays within a quota of 20, adding 10 gives 22, which passes
    // it.
    const std::vector<SizedFile> files = { { "Ambrel 2026-12-07 11-03.log", 12, false },
                                           { "Ambrel 2026-12-07 11-02.log", 10, true },
                                           { "Ambrel 2026-12-07 11-01.log", 5, true } };
    // The total passes the quota of 20 at the second file: it and all older ones go.
    EXPECT_EQ(survivors(files, 20, 0), QStringList { "Ambrel 2026-12-07 11-03.log" });
    // A count of 2 keeps the two newest, whatever the size of the oldest.
    EXPECT_EQ(survivors(files, 0, 2), (QStringList { "Ambrel 2026-12-07 11-03.log", "Ambrel 2026-12-07 11-02.log" }));
    EXPECT_EQ(survivors(files, 0, 0).size(), 3);
    // 27 bytes in all is within 100 and three files are within five, so nothing goes.
    EXPECT_EQ(survivors(files, 100, 5).size(), 3);
    // The file being written survives even when it alone passes the quota; an archived one does not.
    EXPECT_EQ(survivors(files, 5, 0), QStringList { "Ambrel 2026-12-07 11-03.log" });
    // An archived file of 12 bytes passes a quota of 5 and goes, leaving no files at all.
    EXPECT_TRUE(survivors({ { "Ambrel 2026-12-07 11-03.log", 12, true } }, 5, 0).isEmpty());
}

TEST(LGLogFileManagerDefault, IsLogFile_Table)
{
    QTemporaryDir folder;
    // Built without a clock here; name checks do not depend on time.
    LGLogFileManagerDefault manager(folder.path());
    struct Case
    {
        const char *name;
        bool expected;
    } cases[] = {
        { "Ambrel 2026-12-07 21-51.log", true },        { "Ambrel 2026-12-07 21-51 2.log", true },
        { "Ambrel 2026-12-07 21-51.txt", false },       { "Other 2026-12-07 21-51.log", false },
        { "Ambrel 2026-13-07 21-51.log", false },       { "Ambrel 2026-12-07.log", false },
        { "Ambrel 2026-12-07 21-51 2 3.log", false },   { ".Ambrel 2026-12-07 21-51.log.ambrel.log.archived", false },
        { "AmbrelHelper 2026-12-07 21-51.log", false }, { "AmbrelHelper 2026-12-07 21-51 2.log", false },
    };
    // The cases accept only the exact app prefix, a valid month, an hour-minute part, at most one
    // number suffix and the .log extension; a longer prefix and the hidden archived marker are
    // rejected.
    for (const Case &c : cases)
        EXPECT_EQ(manager.isLogFile(c.name), c.expected) << c.name;
}

TEST(LGLogFileManagerDefault, Folder_IsCreatedAndDefaultsUnderXdgState)
{
    QTemporaryDir folder;
    const QString nested = QDir(folder.path()).filePath("a/b/Logs");
    // The constructor creates every missing folder on the nested path.
    LGLogFileManagerDefault manager(nested);
    EXPECT_EQ(manager.logsDirectory(), nested);
    EXPECT_TRUE(QDir(nested).exists());

    // The variable is saved here and put back at the end, so tests that run later see it as
    // before.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/xdg/state");
    // The default folder lies under XDG_STATE_HOME and ends with /Logs.
    EXPECT_TRUE(LGLogFileManagerDefault::defaultLogsDirectory().startsWith("/xdg/state/"));
    EXPECT_TRUE(LGLogFileManagerDefault::defaultLogsDirectory().endsWith("/Logs"));
    qputenv("XDG_STATE_HOME", state);
}

TEST(LGLogFileInfo, ArchivedMark_RoundTripsAndFollowsRename)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("Ambrel 2026-12-07 21-51.log");
    writeFile(path, "x");
    LGLogFileInfo info(path);
    EXPECT_FALSE(info.isArchived());
    info.setIsArchived(true);
    EXPECT_TRUE(info.isArchived());
    // The archived mark survives a rename of the file.
    ASSERT_TRUE(info.renameFile("Ambrel 2026-12-07 21-52.log"));
    EXPECT_EQ(info.fileName(), "Ambrel 2026-12-07 21-52.log");
    EXPECT_TRUE(info.isArchived());
    info.setIsArchived(false);
    EXPECT_FALSE(info.isArchived());
    // The listing includes hidden files, so it shows that setting, renaming and clearing the mark
    // left no other file in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Ambrel 2026-12-07 21-52.log" });
}

TEST(LGLogFileInfo, MarkerFile_CountsAsArchivedWhereAttributesAreRefused)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("Ambrel 2026-12-07 21-51.log");
    writeFile(path, "x");
    // A hidden marker named after the log file makes isArchived true on its own, and clearing the
    // mark makes it false again.
    writeFile(QDir(folder.path()).filePath(".Ambrel 2026-12-07 21-51.log.ambrel.log.archived"), "");
    LGLogFileInfo info(path);
    EXPECT_TRUE(info.isArchived());
    info.setIsArchived(false);
    EXPECT_FALSE(info.isArchived());
}

TEST(LGLogFileInfo, CreationDate_FromTheNameAndNewerFirstOrdering)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    writeFile(dir.filePath("Ambrel 2026-12-07 21-51.log"), "");
    writeFile(dir.filePath("Ambrel 2026-12-07 21-51 2.log"), "");
    LGLogFileInfo first(dir.filePath("Ambrel 2026-12-07 21-51.log"));
    LGLogFileInfo second(dir.filePath("Ambrel 2026-12-07 21-51 2.log"));
    // The creation date comes from the name and is read as UTC, not from the file system.
    EXPECT_EQ(first.creationDate(), QDateTime(QDate(2026, 12, 7), QTime(21, 51), Qt::UTC));
    // Age is measured against the time passed in: one hour later gives 3600.0 seconds.
    EXPECT_EQ(first.age(QDateTime(QDate(2026, 12, 7), QTime(22, 51), Qt::UTC)), 3600.0);
    // In the same minute the numbered file counts as newer, so the reverse comparison puts it
    // first.
    EXPECT_TRUE(LGLogFileInfo::reverseCompareByCreationDate(second, first));
    EXPECT_FALSE(LGLogFileInfo::reverseCompareByCreationDate(first, second));
    // logFileWithPath gives an info equal to one built straight from the same path.
    EXPECT_EQ(first, LGLogFileInfo::logFileWithPath(dir.filePath("Ambrel 2026-12-07 21-51.log")));
    EXPECT_TRUE(first.description().contains("fileName = \"Ambrel 2026-12-07 21-51.log\""));
}

// The names hold UTC: an hour that a local clock change skips or repeats is read as it stands.
TEST(LGLogFileInfo, DateInTheName_IsReadAsUTCWhateverTheLocalZone)
{
    // TZ is saved and changed, and tzset makes the C library read the new zone, so a local reading
    // of the names would shift the expected times.
    const QByteArray formerZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    struct Case
    {
        const char *name;
        QDateTime expected;
    };
    const Case cases[] = {
        { "Ambrel 2026-03-29 02-30.log", QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC) },
        { "Ambrel 2026-10-25 02-30 3.log", QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::UTC) },
        { "Ambrel 2026-12-07 23-59.log", QDateTime(QDate(2026, 12, 7), QTime(23, 59), Qt::UTC) },
        { "Ambrel 2026-02-30 12-00.log", QDateTime() },
        { "Ambrel 2026-12-07 24-00.log", QDateTime() },
    };
    // A day the month lacks and hour 24 give a null QDateTime instead of rolling into the next
    // day; a number suffix does not change the date.
    for (const Case &test : cases)
        EXPECT_EQ(LGLogFileInfo::dateFromFileName(QString::fromLatin1(test.name)), test.expected) << test.name;
    // An empty saved value is treated as unset and removed; otherwise the saved zone is put back,
    // and tzset rereads it.
    if (formerZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", formerZone);
    ::tzset();
}
