// The rolling file logger: writes messages to the newest log file of a folder and rolls to a new file
// when the current one reaches a size or an age, is deleted or renamed, or on request; the file manager
// keeps the folder within its limits. All file work runs on the logger's queue; the setters and getters
// reach it through the logging queue.
#pragma once

#include "Logging/LGAbstractLogger.h"
#include "Logging/LGLogFileManager.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <atomic>
#include <optional>

class LGFileLogger : public LGAbstractLogger
{
public:
    static const QByteArray kLoggerName; // "ambrel.logging.fileLogger"
    static constexpr quint64 kDefaultMaximumFileSize = 1024 * 1024;
    static constexpr double kDefaultRollingFrequency = 24 * 60 * 60;
    // Write failures reported to the system log before the logger falls silent about them.
    static constexpr int kMaxReportedWriteFailures = 10;

    // Without a manager, a default one on the default folder. Ages and the age timer follow the clock.
    explicit LGFileLogger(std::shared_ptr<LGLogFileManager> manager = nullptr,
                          DispatchClock &clock = DispatchClock::system());
    ~LGFileLogger() override;

    quint64 maximumFileSize();
    // 0 disables rolling by size.
    void setMaximumFileSize(quint64 bytes);
    double rollingFrequency();
    // 0 or less disables rolling by age.
    void setRollingFrequency(double seconds);

    // Rolls on the logger's queue; the completion, if any, then runs on the main queue.
    void rollLogFile(std::function<void()> completion = {});

    const std::shared_ptr<LGLogFileManager> &logFileManager() const { return m_logFileManager; }
    bool doNotReuseLogFiles() const { return m_doNotReuseLogFiles; }
    void setDoNotReuseLogFiles(bool doNotReuse) { m_doNotReuseLogFiles = doNotReuse; }
    bool automaticallyAppendNewlineForCustomFormatters() const { return m_appendNewlineForCustomFormatters; }
    void setAutomaticallyAppendNewlineForCustomFormatters(bool append) { m_appendNewlineForCustomFormatters = append; }

    void logMessage(const LGLogMessage &message) override;
    void willRemoveLogger() override;

    // On the logger's queue: the file being written (chosen or made when there is none), or null when
    // none could be had; and its open descriptor, or -1.
    const LGLogFileInfo *currentLogFileInfo();
    int currentLogFileHandle();
    void rollLogFileNow();
    void maybeRollLogFileDueToAge();
    void maybeRollLogFileDueToSize();
    void scheduleTimerToRollLogFileDueToAge();

private:
    bool isDue(const LGLogFileInfo &info) const;
    // Whether the open file was deleted or renamed from outside since it was opened.
    bool openFileWasMoved() const;
    void writeAll(const QByteArray &bytes);
    void closeFile();

    const std::shared_ptr<LGLogFileManager> m_logFileManager;
    DispatchClock &m_clock;
    std::optional<LGLogFileInfo> m_currentLogFileInfo;
    int m_currentLogFileHandle = -1;
    std::unique_ptr<DispatchTimer> m_rollingTimer;
    quint64 m_maximumFileSize = kDefaultMaximumFileSize;
    double m_rollingFrequency = kDefaultRollingFrequency;
    std::atomic<bool> m_doNotReuseLogFiles{false};
    std::atomic<bool> m_appendNewlineForCustomFormatters{true};
};
