#include "Sync/Exchange/SPFolderWatchDog.h"

#include "Sync/SyncLog.h"

#include <QDir>
#include <QFileInfo>

SPFolderWatchDog::SPFolderWatchDog(const QString &folderPath, std::function<void()> folderContentDidChange,
                                   int latencyMilliseconds, QObject *parent)
    : QObject(parent)
    , m_folderPath(folderPath)
    , m_folderContentDidChange(std::move(folderContentDidChange))
{
    m_latency.setSingleShot(true);
    m_latency.setInterval(latencyMilliseconds);
    connect(&m_latency, &QTimer::timeout, this, [this] { m_folderContentDidChange(); });
    // Events within one latency period become one report, as a burst of files arrives together.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_latency.isActive())
            m_latency.start();
    });
    // Only the folder itself is made, never its parent: a package that is missing (an unmounted share)
    // must not be recreated in the bare mount point.
    const QFileInfo folder(m_folderPath);
    if (!(folder.isDir() || QDir(folder.path()).mkdir(folder.fileName())) || !m_watcher.addPath(m_folderPath))
        SyncLog::warning(QStringLiteral("Warning: the folder %1 cannot be watched; it is re-listed from time to time")
                             .arg(m_folderPath));
}

bool SPFolderWatchDog::isWatching() const
{
    return m_watcher.directories().contains(m_folderPath);
}
