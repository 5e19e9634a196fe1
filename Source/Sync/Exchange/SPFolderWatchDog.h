// Watches one folder and reports, at most once per latency period, that its entries changed. Built on
// QFileSystemWatcher (inotify), which sees nothing on network mounts and may miss files a sync service
// renames into place: the owner re-lists the folders it cares about on a timer as well. A missing folder
// is created so that it can be watched. Main thread only (events arrive on the thread's event loop).
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class SPFolderWatchDog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultLatencyMilliseconds = 3000;

    SPFolderWatchDog(const QString &folderPath, std::function<void()> folderContentDidChange,
                     int latencyMilliseconds = kDefaultLatencyMilliseconds, QObject *parent = nullptr);

    const QString &folderPath() const { return m_folderPath; }
    // Whether the folder is watched (it could be made and the watcher took it).
    bool isWatching() const;

private:
    QString m_folderPath;
    std::function<void()> m_folderContentDidChange;
    QFileSystemWatcher m_watcher;
    QTimer m_latency;
};
