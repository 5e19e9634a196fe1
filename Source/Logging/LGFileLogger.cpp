/*
 * Formats each message into one log file through a raw POSIX descriptor and rolls to a fresh file
 * on size, age, outside deletion or renaming, or on request. currentLogFileHandle opens lazily
 * through currentLogFileInfo, which reuses the first of the manager's sorted files or has the
 * manager create one. rollLogFileNow closes the descriptor, marks the file archived and clears the
 * cached info and age timer, so the next message starts over. Descriptor, info and timer are
 * shared state used on the logger's queue, which the setters reach through performOnLoggerQueue.
 */
#include "Logging/LGFileLogger.h"

#include "Logging/LGLog.h"
#include "Logging/LGLogFileFormatterDefault.h"
#include "Logging/LGLogFileManagerDefault.h"
#include "Logging/LGSystemLog.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QByteArray LGFileLogger::kLoggerName = QByteArrayLiteral("ambrel.logging.fileLogger");

namespace {
// Write failures are reported process-wide, the first few only.
std::atomic<int> s_reportedWriteFailures{0};
} // namespace

// A null manager is replaced by a default one, so the methods below never see a null manager.
LGFileLogger::LGFileLogger(std::shared_ptr<LGLogFileManager> manager, DispatchClock &clock)
    : LGAbstractLogger(kLoggerName)
    , m_logFileManager(manager ? std::move(manager) : std::make_shared<LGLogFileManagerDefault>())
    , m_clock(clock)
{
    replaceFormatter(std::make_shared<LGLogFileFormatterDefault>());
}

LGFileLogger::~LGFileLogger()
{
    // The timer goes before the descriptor is synced and closed; unlike rollLogFileNow,
    // destruction does not archive the file.
    m_rollingTimer.reset();
    closeFile();
}

quint64 LGFileLogger::maximumFileSize()
{
    return readMember(m_maximumFileSize);
}

void LGFileLogger::setMaximumFileSize(quint64 bytes)
{
    // The new limit applies at once: lowering it to 100 bytes while the file holds 500 rolls now,
    // not after the next message.
    performOnLoggerQueue([this, bytes] {
        m_maximumFileSize = bytes;
        maybeRollLogFileDueToSize();
    });
}

double LGFileLogger::rollingFrequency()
{
    return readMember(m_rollingFrequency);
}

void LGFileLogger::setRollingFrequency(double seconds)
{
    performOnLoggerQueue([this, seconds] {
        m_rollingFrequency = seconds;
        // Rolls now when the file is already older than the new frequency, otherwise reschedules
        // the timer for the new deadline.
        maybeRollLogFileDueToAge();
    });
}

void LGFileLogger::rollLogFile(std::function<void()> completion)
{
    performOnLoggerQueue([this, completion = std::move(completion)] {
        rollLogFileNow();
        if (completion)
            DispatchQueue::main()->async(completion);
    });
}

// Each limit at zero (a frequency of zero or less) is skipped. With the 1 MiB default, a file of
// exactly 1048576 bytes is due.
bool LGFileLogger::isDue(const LGLogFileInfo &info) const
{
    if (m_maximumFileSize > 0 && info.fileSize() >= m_maximumFileSize)
        return true;
    return m_rollingFrequency > 0 && info.age(m_clock.currentDateTime()) >= m_rollingFrequency;
}

const LGLogFileInfo *LGFileLogger::currentLogFileInfo()
{
    if (m_currentLogFileInfo)
        return &*m_currentLogFileInfo;
    const QList<LGLogFileInfo> infos = m_logFileManager->sortedLogFileInfos();
    if (!infos.isEmpty()) {
        LGLogFileInfo newest = infos.first();
        const bool archived = newest.isArchived();
        // An archived file is never tested, so it is not archived twice.
        const bool due = !archived && isDue(newest);
        if (due) {
            // A due file is archived and reported here, so it is not picked again later.
            newest.setIsArchived(true);
            m_logFileManager->didArchiveLogFile(newest.filePath());
        }
        if (!m_doNotReuseLogFiles && !due && !archived)
            m_currentLogFileInfo = newest;
    }
    if (!m_currentLogFileInfo) {
        const QString path = m_logFileManager->createNewLogFile();
        // Nothing is cached on failure, so the next call tries again.
        if (path.isEmpty())
            return nullptr;
        m_currentLogFileInfo = LGLogFileInfo(path);
    }
    return &*m_currentLogFileInfo;
}

int LGFileLogger::currentLogFileHandle()
{
    if (m_currentLogFileHandle >= 0)
        return m_currentLogFileHandle;
    const LGLogFileInfo *info = currentLogFileInfo();
    if (!info)
        return -1;
    // Without O_CREAT a file removed since it was chosen makes this fail. There is no O_APPEND;
    // the seek to the end makes writes append, and the offset then serves as the file size when
    // checking the size limit.
    const int fd = ::open(QFile::encodeName(info->filePath()).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::lseek(fd, 0, SEEK_END);
    m_currentLogFileHandle = fd;
    scheduleTimerToRollLogFileDueToAge();
    return fd;
}

bool LGFileLogger::openFileWasMoved() const
{
    struct stat open = {};
    struct stat named = {};
    // A link count of zero means the open file was deleted.
    if (::fstat(m_currentLogFileHandle, &open) != 0 || open.st_nlink == 0)
        return true;
    if (::stat(QFile::encodeName(m_currentLogFileInfo->filePath()).constData(), &named) != 0)
        return true;
    // Differing device or inode means the path now names another file.
    return open.st_dev != named.st_dev || open.st_ino != named.st_ino;
}

void LGFileLogger::logMessage(const LGLogMessage &message)
{
    const std::optional<Text> formatted = textForMessage(message);
    if (!formatted)
        return;
    QString text = formatted->text;
    const bool customFormatted = formatted->customFormatted;
    // "abc" becomes "abc\n"; "abc\n" is left as is.
    if ((!customFormatted || m_appendNewlineForCustomFormatters) && !text.endsWith(QLatin1Char('\n')))
        text.append(QLatin1Char('\n'));

    // A file deleted or renamed from outside is rolled, so this message lands in a new file.
    if (m_currentLogFileHandle >= 0 && openFileWasMoved())
        rollLogFileNow();
    if (currentLogFileHandle() < 0)
        return;
    writeAll(text.toUtf8());
    // Checked after the write, so a file can pass the limit by one message.
    maybeRollLogFileDueToSize();
}

void LGFileLogger::writeAll(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_currentLogFileHandle, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The counter is shared by every file logger and never reset: failures 1 to 10 are
            // reported, the 10th with the closing notice, later ones not.
            const int failures = ++s_reportedWriteFailures;
            if (failures <= kMaxReportedWriteFailures)
                LGSystemLog::reportError(QStringLiteral("LGFileLogger.logMessage: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            if (failures == kMaxReportedWriteFailures)
                LGSystemLog::reportError(QStringLiteral("LGFileLogger.logMessage: Too many exceptions -- will not log any more of them."));
            return;
        }
        data += written;
        left -= written;
    }
}

void LGFileLogger::closeFile()
{
    if (m_currentLogFileHandle < 0)
        return;
    ::fsync(m_currentLogFileHandle);
    ::close(m_currentLogFileHandle);
    m_currentLogFileHandle = -1;
}

void LGFileLogger::rollLogFileNow()
{
    if (m_currentLogFileHandle < 0)
        return;
    closeFile();
    LGLogFileInfo info = *m_currentLogFileInfo;
    // A file already gone is neither marked nor reported to the manager.
    if (QFile::exists(info.filePath())) {
        info.setIsArchived(true);
        m_logFileManager->didRollAndArchiveLogFile(info.filePath());
    }
    // The next message then chooses or creates a file and schedules a new timer.
    m_currentLogFileInfo.reset();
    m_rollingTimer.reset();
}

void LGFileLogger::maybeRollLogFileDueToSize()
{
    if (m_maximumFileSize == 0 || m_currentLogFileHandle < 0)
        return;
    const off_t position = ::lseek(m_currentLogFileHandle, 0, SEEK_CUR);
    // With a 1048576-byte limit, an offset of 1048600 after a write rolls.
    if (position >= 0 && quint64(position) >= m_maximumFileSize)
        rollLogFileNow();
}

void LGFileLogger::maybeRollLogFileDueToAge()
{
    if (m_rollingFrequency > 0 && m_currentLogFileInfo
        && m_currentLogFileInfo->age(m_clock.currentDateTime()) >= m_rollingFrequency) {
        rollLogFileNow();
        return;
    }
    scheduleTimerToRollLogFileDueToAge();
}

void LGFileLogger::scheduleTimerToRollLogFileDueToAge()
{
    m_rollingTimer.reset();
    if (!m_currentLogFileInfo || m_rollingFrequency <= 0)
        return;
    const QDateTime rollAt = m_currentLogFileInfo->creationDate().addMSecs(qint64(m_rollingFrequency * 1000));
    // With 86400 s and a file created 23 h ago, rollAt is 1 h ahead: 3,600,000 ms, times 1,000,000
    // gives 3.6e12 ns. A past deadline gives 0, so the timer fires at once.
    const qint64 delay = std::max<qint64>(0, m_clock.currentDateTime().msecsTo(rollAt)) * 1'000'000;
    m_rollingTimer = std::make_unique<DispatchTimer>(loggerQueue(), m_clock);
    // Once no shared owner remains, the lock fails and the handler does nothing.
    std::weak_ptr<LGLogger> weak = weak_from_this();
    m_rollingTimer->setHandler([this, weak] {
        if (auto alive = weak.lock())
            maybeRollLogFileDueToAge();
    });
    m_rollingTimer->schedule(m_clock.now() + delay);
    m_rollingTimer->resume();
}

void LGFileLogger::willRemoveLogger()
{
    rollLogFileNow();
}
