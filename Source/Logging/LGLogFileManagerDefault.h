// The default keeper of a log folder: names new files after the application and the minute they were
// made, lists the folder's log files newest first and deletes the oldest beyond a file count and a disk
// quota. Used on the file logger's queue; its limits may be set from any thread.
#pragma once

#include "Logging/LGLogFileManager.h"
#include "Platform/Dispatch/DispatchClock.h"

#include <QStringList>

#include <atomic>
#include <memory>

class LGLogFileManagerDefault : public LGLogFileManager, public std::enable_shared_from_this<LGLogFileManagerDefault>
{
public:
    static constexpr quint64 kDefaultMaximumNumberOfLogFiles = 5;
    static constexpr quint64 kDefaultLogFilesDiskQuota = 20 * 1024 * 1024;

    // An empty folder path means defaultLogsDirectory(). New file names take their minute from the clock.
    explicit LGLogFileManagerDefault(const QString &logsDirectory = {}, DispatchClock &clock = DispatchClock::system());

    // The XDG state folder ($XDG_STATE_HOME, else ~/.local/state), then the process name, then "Logs".
    static QString defaultLogsDirectory();
    // The folder, created when missing (a failure is reported to the system log).
    QString logsDirectory() const;
    static QString applicationName();

    bool isLogFile(const QString &fileName) const;
    QString newLogFileName() const;

    QStringList unsortedLogFilePaths() const;
    QStringList unsortedLogFileNames() const;
    QList<LGLogFileInfo> unsortedLogFileInfos() const;
    QStringList sortedLogFilePaths() const;
    QStringList sortedLogFileNames() const;
    QList<LGLogFileInfo> sortedLogFileInfos() override;

    QString createNewLogFile() override;
    void deleteOldLogFiles();

    // 0 means no limit. A changed limit queues a clean-up on the logging queue.
    quint64 maximumNumberOfLogFiles() const { return m_maximumNumberOfLogFiles; }
    void setMaximumNumberOfLogFiles(quint64 count);
    quint64 logFilesDiskQuota() const { return m_logFilesDiskQuota; }
    void setLogFilesDiskQuota(quint64 bytes);

private:
    QList<LGLogFileInfo> sortedInfos() const;
    void queueDeleteOldLogFiles();

    std::atomic<quint64> m_maximumNumberOfLogFiles{kDefaultMaximumNumberOfLogFiles};
    std::atomic<quint64> m_logFilesDiskQuota{kDefaultLogFilesDiskQuota};
    const QString m_logsDirectory;
    DispatchClock &m_clock;
};
