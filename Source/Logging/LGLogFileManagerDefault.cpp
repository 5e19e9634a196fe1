/*
 * Keeps one folder of log files named "<application> <UTC minute>[ <n>].log". createNewLogFile
 * claims a fresh name with an exclusive create, adding " 2", " 3" and so on while a name is taken,
 * then trims the folder. Every listing goes through isLogFile, so only this application's names in
 * that shape are counted, sorted or deleted. The file-count and quota limits are atomics any
 * thread may change; a change queues deleteOldLogFiles on the logging queue, while
 * createNewLogFile runs it directly.
 */
#include "Logging/LGLogFileManagerDefault.h"

#include "Logging/LGLog.h"
#include "Logging/LGSystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kLogExtension = QStringLiteral(".log");
const QString kFileDateFormat = QStringLiteral("yyyy'-'MM'-'dd' 'HH'-'mm'");
// The part between application name and extension: " yyyy-MM-dd HH-mm".
constexpr qsizetype kMinimumDatePartLength = 17;

QString processName()
{
    // program_invocation_short_name is the GNU C library's base name of argv[0], so it needs no
    // QCoreApplication.
    return QString::fromLocal8Bit(program_invocation_short_name);
}
} // namespace

LGLogFileManagerDefault::LGLogFileManagerDefault(const QString &logsDirectory, DispatchClock &clock)
    : m_logsDirectory(logsDirectory.isEmpty() ? defaultLogsDirectory() : logsDirectory)
    , m_clock(clock)
{ }

QString LGLogFileManagerDefault::defaultLogsDirectory()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative or empty XDG_STATE_HOME is ignored; with home /home/u the result is
    // /home/u/.local/state/<process>/Logs, and with no home the temporary folder stands in.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = QDir::homePath();
        state = home.isEmpty() ? QDir::tempPath() : home + QStringLiteral("/.local/state");
    }
    return state + QLatin1Char('/') + processName() + QStringLiteral("/Logs");
}

QString LGLogFileManagerDefault::logsDirectory() const
{
    // Checked on every call, so a folder removed while running is made again; the path is returned
    // even when creating it failed.
    if (!QDir(m_logsDirectory).exists() && !QDir().mkpath(m_logsDirectory)) {
        LGSystemLog::reportError(QStringLiteral("LGFileLogManagerDefault: Error creating logsDirectory: %1")
                                     .arg(QStringLiteral("cannot create \"%1\"").arg(m_logsDirectory)));
    }
    return m_logsDirectory;
}

QString LGLogFileManagerDefault::applicationName()
{
    // Worked out once, on the first call: if no QCoreApplication exists yet or it has no name, the
    // process name is kept for the rest of the run.
    static const QString name = [] {
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        return app.isEmpty() ? processName() : app;
    }();
    return name;
}

bool LGLogFileManagerDefault::isLogFile(const QString &fileName) const
{
    const QString app = applicationName();
    if (!fileName.startsWith(app) || !fileName.endsWith(kLogExtension))
        return false;
    // For "App yyyy-MM-dd HH-mm 2.log" with application "App", datePart is " yyyy-MM-dd HH-mm 2";
    // splitting on spaces gives an empty first piece, the day, the minute and the sequence piece.
    const QString datePart = fileName.mid(app.size(), fileName.size() - app.size() - kLogExtension.size());
    if (datePart.size() < kMinimumDatePartLength)
        return false;
    // The name must end where the application name does: "AmbrelHelper 2026-..." is another program's file,
    // and counting it as ours would delete it with our old files.
    const QStringList pieces = datePart.split(QLatin1Char(' '));
    if ((pieces.size() != 3 && pieces.size() != 4) || !pieces[0].isEmpty())
        return false;
    return QDateTime::fromString(pieces[1] + QLatin1Char(' ') + pieces[2], kFileDateFormat).isValid();
}

QString LGLogFileManagerDefault::newLogFileName() const
{
    // Two files made in one minute get the same base name, which createNewLogFile then separates.
    const QString date = m_clock.currentDateTime().toUTC().toString(kFileDateFormat);
    return QStringLiteral("%1 %2%3").arg(applicationName(), date, kLogExtension);
}

QStringList LGLogFileManagerDefault::unsortedLogFileNames() const
{
    QStringList names;
    for (const QString &name : QDir(logsDirectory()).entryList(QDir::Files | QDir::Hidden)) {
        if (isLogFile(name))
            names.append(name);
    }
    return names;
}

QStringList LGLogFileManagerDefault::unsortedLogFilePaths() const
{
    const QDir folder(logsDirectory());
    QStringList paths;
    for (const QString &name : unsortedLogFileNames())
        paths.append(folder.filePath(name));
    return paths;
}

QList<LGLogFileInfo> LGLogFileManagerDefault::unsortedLogFileInfos() const
{
    QList<LGLogFileInfo> infos;
    for (const QString &path : unsortedLogFilePaths())
        infos.append(LGLogFileInfo(path));
    return infos;
}

QList<LGLogFileInfo> LGLogFileManagerDefault::sortedLogFileInfos()
{
    return sortedInfos();
}

QList<LGLogFileInfo> LGLogFileManagerDefault::sortedInfos() const
{
    QList<LGLogFileInfo> infos = unsortedLogFileInfos();
    std::stable_sort(infos.begin(), infos.end(), LGLogFileInfo::reverseCompareByCreationDate);
    return infos;
}

QStringList LGLogFileManagerDefault::sortedLogFilePaths() const
{
    QStringList paths;
    for (const LGLogFileInfo &info : sortedInfos())
        paths.append(info.filePath());
    return paths;
}

QStringList LGLogFileManagerDefault::sortedLogFileNames() const
{
    QStringList names;
    for (const LGLogFileInfo &info : sortedInfos())
        names.append(info.fileName());
    return names;
}

QString LGLogFileManagerDefault::createNewLogFile()
{
    const QDir folder(logsDirectory());
    const QString baseName = newLogFileName();
    const QString stem = baseName.chopped(kLogExtension.size());
    // Attempt 1 uses the base name, attempt 2 "<stem> 2.log", attempt 3 "<stem> 3.log", until a
    // create succeeds or fails for a reason other than an existing file.
    for (int attempt = 1;; ++attempt) {
        const QString name
            = attempt == 1 ? baseName : QStringLiteral("%1 %2%3").arg(stem).arg(attempt).arg(kLogExtension);
        const QString path = folder.filePath(name);
        // O_EXCL: a name another writer takes at the same moment is not shared.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            deleteOldLogFiles();
            return path;
        }
        if (errno != EEXIST) {
            LGSystemLog::reportError(QStringLiteral("LGFileLogger: Error creating log file (%1): %2")
                                         .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
            return {};
        }
    }
}

void LGLogFileManagerDefault::deleteOldLogFiles()
{
    const QList<LGLogFileInfo> infos = sortedInfos();
    // Files from index firstToDelete on are removed; starting at the list's size deletes nothing,
    // and a limit of 0 is skipped.
    qsizetype firstToDelete = infos.size();
    const quint64 quota = m_logFilesDiskQuota;
    if (quota > 0) {
        quint64 total = 0;
        for (qsizetype i = 0; i < infos.size(); ++i) {
            total += infos[i].fileSize();
            // With a 20 MiB quota and files of 8, 8 and 6 MiB, the total passes the quota at index
            // 2, so that file and every older one go.
            if (total > quota) {
                firstToDelete = i;
                break;
            }
        }
    }
    const quint64 maximum = m_maximumNumberOfLogFiles;
    if (maximum > 0)
        firstToDelete = std::min(firstToDelete, qsizetype(std::min<quint64>(maximum, quint64(infos.size()))));
    // The file being written is never deleted.
    if (firstToDelete == 0 && !infos.isEmpty() && !infos[0].isArchived())
        firstToDelete = 1;
    // A cut of 0 can come only from the quota, when the newest file alone is larger; the check
    // above then spares that file unless it is archived.
    for (qsizetype i = firstToDelete; i < infos.size(); ++i) {
        LGLogFileInfo info = infos[i];
        info.setIsArchived(false); // removes a marker file beside it
        QFile::remove(info.filePath());
    }
}

void LGLogFileManagerDefault::setMaximumNumberOfLogFiles(quint64 count)
{
    // exchange returns the previous limit, so setting the same value again queues nothing.
    if (m_maximumNumberOfLogFiles.exchange(count) != count)
        queueDeleteOldLogFiles();
}

void LGLogFileManagerDefault::setLogFilesDiskQuota(quint64 bytes)
{
    if (m_logFilesDiskQuota.exchange(bytes) != bytes)
        queueDeleteOldLogFiles();
}

void LGLogFileManagerDefault::queueDeleteOldLogFiles()
{
    std::weak_ptr<LGLogFileManagerDefault> weak = weak_from_this();
    // weak_from_this is empty when no shared_ptr owns the manager; the task holds only a weak
    // reference, so a manager destroyed before it runs is not touched.
    if (weak.expired())
        return; // not shared: the next new file cleans up
    LGLog::loggingQueue()->async([weak] {
        if (auto self = weak.lock())
            self->deleteOldLogFiles();
    });
}
