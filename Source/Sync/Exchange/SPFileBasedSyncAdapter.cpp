#include "Sync/Exchange/SPFileBasedSyncAdapter.h"

#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/StringTables.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"
#include "Sync/SPSyncError.h"
#include "Sync/SyncLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

const QString SPFileBasedSyncAdapter::kDidReloadNotification = QStringLiteral("SPFileBasedSyncDataSourceDidReload");
const QString SPFileBasedSyncAdapter::kFileContentDidChangeNotification
    = QStringLiteral("SPDataSourceFileContentDidChange");

namespace {

// A sync file larger than this is no file of ours: it is not read into memory.
constexpr qint64 kMaxSyncFileBytes = 256 * 1024 * 1024;

QByteArray readSmallFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error::set(error, QStringLiteral("Sync"), 0, file.errorString());
        return {};
    }
    if (file.size() > kMaxSyncFileBytes) {
        Error::set(error, QStringLiteral("Sync"), 0, QStringLiteral("the file is too large."));
        return {};
    }
    return file.readAll();
}

QPair<qint64, qint64> fileStamp(const QString &path)
{
    const QFileInfo info(path);
    return { info.size(), info.lastModified().toMSecsSinceEpoch() };
}

} // namespace

SPFileBasedSyncAdapter::SPFileBasedSyncAdapter(const QString &packagePath, Timing timing, QObject *parent)
    : QObject(parent)
    , m_packagePath(packagePath)
    , m_packageIdentity(SPSyncFolderFiles::folderIdentity(packagePath))
    , m_home(std::make_shared<Home>())
    , m_listingRunner([](const std::function<void()> &listing) { DispatchQueue::global()->async(listing); })
{
    m_home->adapter = this;
    reloadData();
    m_watchDog = std::make_unique<SPFolderWatchDog>(
        QStringLiteral("%1/%2").arg(m_packagePath, QLatin1String(SPSyncFolderFiles::kDevicesFolder)),
        [this] { devicesFolderDidChange(); }, timing.latencyMilliseconds);
    if (timing.relistIntervalMilliseconds > 0) {
        m_relist.setInterval(timing.relistIntervalMilliseconds);
        connect(&m_relist, &QTimer::timeout, this, [this] { devicesFolderDidChange(); });
        m_relist.start();
    }
}

SPFileBasedSyncAdapter::~SPFileBasedSyncAdapter()
{
    // A listing still running finds no adapter to hand its result to (what it handed over already goes
    // with this object's posted events).
    const std::lock_guard<std::mutex> lock(m_home->mutex);
    m_home->adapter = nullptr;
}

std::optional<SPDevice> SPFileBasedSyncAdapter::registerDeviceWithUniqueID(const QString &uniqueID,
                                                                           double databaseVersion, Error *error)
{
    reloadDevices();
    reloadIterations();
    const std::optional<SPDevice> device = SPSyncAdapter::registerDeviceWithUniqueID(uniqueID, databaseVersion, error);
    // Now that the device is known as this one, its own change files can correct a stale device file.
    if (device)
        reloadIterations();
    return device;
}

void SPFileBasedSyncAdapter::reloadData()
{
    // At the start of each sync: the file runner lists the folders off the main thread then.
    ++m_listing;
    const QHash<QString, qint64> first = firstIterationsToList();
    FolderListing listed;
    runFileWork([&] { listed = listFolders(m_packagePath, first); });
    takeDeviceFiles(listed.deviceFiles);
    reloadIterations(&listed);
    m_hasUnloadedChanges = false;
    NotificationCenter::defaultCenter().post(kDidReloadNotification, this);
}

void SPFileBasedSyncAdapter::skip(const QString &path, const QString &why)
{
    if (m_skipped.contains(path))
        return;
    m_skipped.insert(path);
    SyncLog::warning(QStringLiteral("Warning: %1 skipped: %2").arg(path, why));
}

SPFileBasedSyncAdapter::DeviceFiles SPFileBasedSyncAdapter::readDeviceFolder(const QString &packagePath)
{
    const QDir folder(QStringLiteral("%1/%2").arg(packagePath, QLatin1String(SPSyncFolderFiles::kDevicesFolder)));
    const QString extension = QLatin1Char('.') + QLatin1String(SPSyncFolderFiles::kDeviceExtension);
    DeviceFiles files;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        DeviceFile &file = files.emplace_back();
        file.path = folder.filePath(name);
        if (!name.endsWith(extension)) {
            file.skipped = QStringLiteral("not a device file");
            continue;
        }
        const QString uniqueID = name.chopped(extension.size());
        // Conflict copies of sync services ("<id>.sync-conflict-….device") and stray files fail here.
        if (!SPDevice::isValidUniqueID(uniqueID) || uniqueID.contains(QLatin1Char('.'))) {
            file.skipped = QStringLiteral("not named by a device id");
            continue;
        }
        file.uniqueID = uniqueID;
        const QByteArray data = readSmallFile(file.path, &file.error);
        if (file.error.isNull())
            file.record = SPSyncFolderFiles::readDeviceFile(data, uniqueID, &file.error);
    }
    return files;
}

void SPFileBasedSyncAdapter::reloadDevices()
{
    takeDeviceFiles(readDeviceFolder(m_packagePath));
}

void SPFileBasedSyncAdapter::takeDeviceFiles(const DeviceFiles &files)
{
    for (const DeviceFile &file : files) {
        if (!file.skipped.isEmpty()) {
            skip(file.path, file.skipped);
            continue;
        }
        const std::optional<SPSyncFolderFiles::DeviceRecord> &record = file.record;
        if (!record) {
            // A file still being written by a sync service is read again at the next re-listing.
            SyncLog::warning(QStringLiteral("Warning: device with info %1 not registered: %2")
                                 .arg(file.path, file.error.localizedDescription()));
            continue;
        }
        const QString &uniqueID = file.uniqueID;
        if (const std::optional<SPDevice> known = deviceByUniqueID(uniqueID);
            known && known->shortID() != record->device.shortID() && hasMoved(*known, *record)) {
            // The device took a new short id after a clash: what was listed under the old one is
            // listed again.
            SyncLog::info(QStringLiteral("Device %1 moved from the short id %2 to %3")
                              .arg(uniqueID, known->shortID(), record->device.shortID()));
            replaceDevice(record->device);
            m_deviceInfos.remove(uniqueID);
            m_relistAll = true;
        }
        addDevice(record->device);
        recordDeviceInfo(record->device, record->info, record->clock);
        if (!record->adopted.isNull())
            m_adoptions.insert(uniqueID, record->adopted);
    }
    // Devices that joined at the same moment may have taken one short id: syncing with either would mix
    // their iterations, so this device waits until they have moved (each does, by itself).
    m_problems.clear();
    QHash<QString, QString> byShortID;
    for (const SPDevice &device : devices()) {
        const auto other = byShortID.constFind(device.shortID());
        if (other != byShortID.cend())
            m_problems.insert(device.shortID(),
                              localizedAppString(QStringLiteral("Two devices (%1 and %2) joined at the same moment and "
                                                                "took the same short id “%3”. Sync waits until each "
                                                                "has taken a new one, which they do by themselves "
                                                                "when they next sync."))
                                  .arg(std::min(other.value(), device.uniqueID()), std::max(other.value(), device.uniqueID()),
                                       device.shortID()));
        else
            byShortID.insert(device.shortID(), device.uniqueID());
    }
}

bool SPFileBasedSyncAdapter::hasMoved(const SPDevice &known, const SPSyncFolderFiles::DeviceRecord &record) const
{
    // A stale copy of the file from before the move must not move it back: the file after a move names
    // the device's last iteration under its old short id among what it holds, unless it had pushed none.
    const SPIterationInfo current = m_deviceInfos.value(known.uniqueID());
    return current.isNull() || current.key().iteration() == 0
        || std::any_of(record.info.dependentKeys().cbegin(), record.info.dependentKeys().cend(),
                       [&](const SPIterationKey &key) { return key.deviceShortID() == known.shortID(); });
}

QSet<QString> SPFileBasedSyncAdapter::shortIDsInChangeFolders(const QString &exceptDevice) const
{
    QSet<QString> found;
    const QDir changes(QStringLiteral("%1/%2").arg(m_packagePath, QLatin1String(SPSyncFolderFiles::kChangesFolder)));
    const QString extension = QLatin1Char('.') + QLatin1String(SPSyncFolderFiles::kChangeExtension);
    const std::function<void()> list = [&] {
        for (const QString &deviceFolder : changes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (deviceFolder == exceptDevice)
                continue;
            const QDir folder(changes.filePath(deviceFolder));
            for (const QString &bucket : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                for (const QString &name : QDir(folder.filePath(bucket)).entryList({ QLatin1Char('*') + extension }, QDir::Files)) {
                    const QString shortID = name.section(QLatin1Char('-'), 0, 0);
                    if (SPIterationKey::isValidShortID(shortID))
                        found.insert(shortID);
                }
            }
        }
    };
    runFileWork(list);
    return found;
}

int SPFileBasedSyncAdapter::removeChangeFilesTakenInByAll(const QDateTime &now, qint64 graceSeconds)
{
    const std::optional<SPDevice> registered = registeredDevice();
    if (!registered)
        return 0;
    const QString own = registered->shortID();
    qint64 takenByAll = iterationInfoForDevice(*registered).key().iteration();
    for (const SPDevice &device : devices()) {
        if (device.uniqueID() == registered->uniqueID())
            continue;
        qint64 seen = 0;
        const SPIterationInfo info = iterationInfoForDevice(device);
        for (const SPIterationKey &key : info.dependentKeys()) {
            if (key.deviceShortID() == own)
                seen = std::max(seen, key.iteration());
        }
        takenByAll = std::min(takenByAll, seen);
    }
    // The newest stays: it tells the next push which number comes next, should the device file be lost.
    const qint64 newest = iterationInfoForDevice(*registered).key().iteration();
    const QString ownFolder = SPSyncFolderFiles::changeFolderPath(m_packagePath, registered->uniqueID());
    int removed = 0;
    for (auto it = m_iterations.begin(); it != m_iterations.end();) {
        const SPIterationKey &key = it.key();
        const QString &path = it.value().path;
        const bool removable = key.deviceShortID() == own && key.iteration() <= takenByAll && key.iteration() < newest
            && path.startsWith(ownFolder + QLatin1Char('/'))
            && QFileInfo(path).lastModified().secsTo(now) > graceSeconds;
        if (removable && QFile::remove(path)) {
            ++removed;
            it = m_iterations.erase(it);
        } else {
            ++it;
        }
    }
    if (removed > 0)
        SyncLog::info(QStringLiteral("%1 change files every device has taken in were removed").arg(removed));
    return removed;
}

bool SPFileBasedSyncAdapter::shortIDClashes() const
{
    const std::optional<SPDevice> registered = registeredDevice();
    if (!registered)
        return false;
    const QList<SPDevice> all = devices();
    return std::any_of(all.cbegin(), all.cend(),
                       [&](const SPDevice &other) {
                           return other.uniqueID() != registered->uniqueID() && other.shortID() == registered->shortID();
                       })
        || shortIDsInChangeFolders(registered->uniqueID()).contains(registered->shortID());
}

bool SPFileBasedSyncAdapter::moveToNewShortID(Error *error)
{
    const SPDevice old = *registeredDevice();
    const QString shortID = freeShortID(old.uniqueID() + old.shortID());
    if (shortID.isEmpty())
        return Error::set(error, SPSyncError::kDomain, SPSyncError::ShortIDClash,
                          localizedAppString(QStringLiteral("Another device took this device's short id “%1”, and "
                                                            "the database is shared by too many devices to take "
                                                            "another.")).arg(old.shortID()));
    // What this device pushed under the old id goes out again under the new one, joined, with the highest
    // stamp counter it had: the devices that took some of it in as the other device's see it once more.
    SPChangeSet republished;
    qint64 counter = 0;
    QMap<qint64, QString> own;
    const QDir folder(SPSyncFolderFiles::changeFolderPath(m_packagePath, old.uniqueID()));
    const QString extension = QLatin1Char('.') + QLatin1String(SPSyncFolderFiles::kChangeExtension);
    for (const QString &bucket : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString &name : QDir(folder.filePath(bucket)).entryList({ QLatin1Char('*') + extension }, QDir::Files)) {
            const std::optional<SPIterationInfo> info = SPIterationInfo::parse(name.chopped(extension.size()));
            if (info && info->key().deviceShortID() == old.shortID())
                own.insert(info->key().iteration(), QDir(folder.filePath(bucket)).filePath(name));
        }
    }
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        Error readError;
        const QByteArray data = readSmallFile(it.value(), &readError);
        std::optional<SPStoredChangeSet> stored
            = readError.isNull() ? SPSyncFolderFiles::readChangeFile(data, it.key(), &readError) : std::nullopt;
        if (!stored)
            return Error::set(error, SPSyncError::kDomain, SPSyncError::Unreadable,
                              localizedAppString(QStringLiteral("This device must take a new short id, but its change "
                                                                "file “%1” cannot be read: %2"))
                                  .arg(it.value(), readError.localizedDescription()));
        republished.mergeWithChangeSet(stored->changeSet);
        counter = std::max(counter, stored->counter);
    }
    const SPIterationInfo current = iterationInfoForDevice(old);
    // The old key stays among what this device holds: its own old files are never taken in again.
    QList<SPIterationKey> dependents = current.dependentKeys();
    if (current.key().iteration() > 0)
        dependents.append(current.key());
    std::sort(dependents.begin(), dependents.end());
    const SPDevice moved(old.uniqueID(), shortID, SPDevice::orderForShortID(shortID), old.version());
    const SPIterationInfo info(SPIterationKey(shortID, republished.hasChanges() ? 1 : 0), dependents);
    const qint64 clock = std::max(clockForDevice(old), counter);
    replaceDevice(moved);
    if ((republished.hasChanges() && !saveChangeSet(republished, info, counter, error)) || !saveDevice(moved, info, clock, error)) {
        replaceDevice(old);
        return false;
    }
    SyncLog::info(QStringLiteral("Device %1 took the short id %2 (another device had taken %3)")
                      .arg(old.uniqueID(), shortID, old.shortID()));
    m_relistAll = true;
    reloadDevices();
    reloadIterations();
    return true;
}

void SPFileBasedSyncAdapter::recordDeviceInfo(const SPDevice &device, const SPIterationInfo &info, qint64 clock)
{
    const SPDevice known = deviceByUniqueID(device.uniqueID()).value_or(device);
    // Only an iteration of the device's own short id counts.
    if (info.key().deviceShortID() != known.shortID())
        return;
    const auto recorded = m_deviceInfos.constFind(device.uniqueID());
    const bool own = registeredDevice() && registeredDevice()->uniqueID() == device.uniqueID();
    if (recorded != m_deviceInfos.cend() && own && (recorded.value() != info || m_deviceClocks.value(device.uniqueID()) > clock)) {
        // This device's own file was put back by someone (a sync service's conflict resolution, a
        // restored copy): what this device knows is newer, and the others must read that.
        SyncLog::info(QStringLiteral("The device file of %1 named %2; written again as %3")
                          .arg(device.uniqueID(), info.stringRepresentation(), recorded.value().stringRepresentation()));
        Error error;
        if (!saveDevice(known, recorded.value(), m_deviceClocks.value(device.uniqueID()), &error))
            SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        return;
    }
    if (recorded != m_deviceInfos.cend() && recorded.value().key().iteration() > info.key().iteration()) {
        SyncLog::info(QStringLiteral("Device %1 kept at %2; its file names the older %3")
                          .arg(device.uniqueID(), recorded.value().key().stringRepresentation(),
                               info.key().stringRepresentation()));
        return;
    }
    m_deviceInfos.insert(device.uniqueID(), info);
    m_deviceClocks[device.uniqueID()] = std::max(m_deviceClocks.value(device.uniqueID()), clock);
}

QHash<QString, qint64> SPFileBasedSyncAdapter::firstIterationsToList() const
{
    const std::optional<SPDevice> registered = registeredDevice();
    QHash<QString, qint64> known;
    if (registered) {
        for (const SPIterationKey &key : iterationInfoForDevice(*registered).knownKeys())
            known.insert(key.deviceShortID(), key.iteration());
    }
    QHash<QString, qint64> first;
    for (const SPDevice &device : devices()) {
        // What this device holds already need not be listed again, except at the first listing.
        const bool listedBefore = !m_relistAll && m_shortIDsHeld.contains(device.shortID());
        first.insert(device.uniqueID(), listedBefore ? known.value(device.shortID()) + 1 : 0);
    }
    return first;
}

void SPFileBasedSyncAdapter::reloadIterations(const FolderListing *listed)
{
    // A listing made elsewhere before this one is out of date.
    if (!listed)
        ++m_listing;
    const std::optional<SPDevice> registered = registeredDevice();
    // What the listing was made from holds unless a device moved since (a device new since is listed
    // whole).
    const QHash<QString, qint64> first = listed && !m_relistAll ? listed->firstIterations : firstIterationsToList();
    if (std::exchange(m_relistAll, false)) {
        m_iterations.clear();
        m_shortIDsHeld.clear();
    }
    for (const SPDevice &device : devices()) {
        const qint64 from = first.value(device.uniqueID());
        const auto folder
            = listed ? listed->changeFolders.constFind(device.uniqueID()) : ChangeFolders::const_iterator();
        // What the listing began to list before a device moved or appeared is listed here.
        if (listed && folder != listed->changeFolders.cend()
            && folder->firstBucket <= from / SPSyncFolderFiles::kIterationsPerBucket)
            takeIterations(device, from, *folder);
        else
            listIterations(device, from);
    }
    // This device's own iteration is at least its newest change file: should its device file be older
    // (a crash between the two writes, a stale copy), the next push must not reuse a number.
    if (registered) {
        const SPIterationInfo current = iterationInfoForDevice(*registered);
        SPIterationInfo newest = current;
        for (const StoredIteration &stored : std::as_const(m_iterations)) {
            if (stored.info.key().deviceShortID() == registered->shortID()
                && stored.info.key().iteration() > newest.key().iteration())
                newest = stored.info;
        }
        // Nor below what another device took in of it: a package restored from a backup would push
        // numbers the others have, and they would ignore them.
        for (const SPDevice &device : devices()) {
            if (device.uniqueID() == registered->uniqueID())
                continue;
            const SPIterationInfo info = iterationInfoForDevice(device);
            for (const SPIterationKey &key : info.dependentKeys()) {
                if (key.deviceShortID() == registered->shortID() && key.iteration() > newest.key().iteration())
                    newest = SPIterationInfo(key, current.dependentKeys());
            }
        }
        if (newest != current) {
            SyncLog::info(QStringLiteral("The device file of %1 named %2; its change files go to %3")
                              .arg(registered->uniqueID(), current.stringRepresentation(), newest.stringRepresentation()));
            // Its stamp counter too: the next push must not carry the counter of one it cannot see in
            // its device file, or two different values would share one stamp and devices that took
            // them in different orders would keep different ones.
            qint64 pushed = newest.key().iteration();
            if (const std::optional<SPStoredChangeSet> stored = changeSetForKey(newest.key()))
                pushed = std::max(pushed, stored->counter);
            Error error;
            const qint64 clock = std::max(clockForDevice(*registered), pushed);
            if (!saveDevice(*registered, newest, clock, &error)) {
                // Unwritten (a full disk), the file is behind still; the next push starts from here.
                SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
                m_deviceInfos.insert(registered->uniqueID(), newest);
                m_deviceClocks[registered->uniqueID()] = clock;
                m_ownFileBehind = true;
            }
        }
    }
}

SPFileBasedSyncAdapter::ChangeFolder
SPFileBasedSyncAdapter::listChangeFolder(const QString &packagePath, const QString &deviceUniqueID, qint64 firstBucket)
{
    const QDir folder(SPSyncFolderFiles::changeFolderPath(packagePath, deviceUniqueID));
    const QString extension = QLatin1Char('.') + QLatin1String(SPSyncFolderFiles::kChangeExtension);
    ChangeFolder listed { firstBucket, {} };
    for (const QString &bucketName : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 bucket = bucketName.toLongLong(&isNumber);
        if (!isNumber || bucket < firstBucket || QString::number(bucket) != bucketName)
            continue;
        const QDir bucketFolder(folder.filePath(bucketName));
        for (const QString &name : bucketFolder.entryList(QDir::Files | QDir::Hidden)) {
            ChangeFile &file = listed.files.emplace_back();
            file.path = bucketFolder.filePath(name);
            file.bucket = bucket;
            file.isChangeFile = name.endsWith(extension);
            if (file.isChangeFile)
                file.info = SPIterationInfo::parse(name.chopped(extension.size()));
        }
    }
    return listed;
}

bool SPFileBasedSyncAdapter::listIterations(const SPDevice &device, qint64 fromIteration)
{
    return takeIterations(
        device, fromIteration,
        listChangeFolder(m_packagePath, device.uniqueID(), fromIteration / SPSyncFolderFiles::kIterationsPerBucket));
}

bool SPFileBasedSyncAdapter::takeIterations(const SPDevice &device, qint64 fromIteration, const ChangeFolder &listed)
{
    const qint64 firstBucket = fromIteration / SPSyncFolderFiles::kIterationsPerBucket;
    bool found = false;
    for (const ChangeFile &file : listed.files) {
        const qint64 bucket = file.bucket;
        if (bucket < firstBucket)
            continue;
        const QString &path = file.path;
        if (!file.isChangeFile) {
            skip(path, QStringLiteral("not a change file"));
            continue;
        }
        const std::optional<SPIterationInfo> &info = file.info;
        // Iterations of a short id the device gave up after a clash stay readable (others depend on
        // them), unless another device uses that id now.
        if (!info
            || (info->key().deviceShortID() != device.shortID()
                && (!SPIterationKey::isValidShortID(info->key().deviceShortID())
                    || deviceByShortID(info->key().deviceShortID())))
            || info->key().iteration() / SPSyncFolderFiles::kIterationsPerBucket != bucket
            || info->key().iteration() < 1) {
            skip(path, QStringLiteral("not an iteration of device %1").arg(device.shortID()));
            continue;
        }
        const auto stored = m_iterations.constFind(info->key());
        if (stored != m_iterations.cend()) {
            // One iteration under two names is damage: keep one, the same one on every device.
            if (stored.value().path != path && path < stored.value().path) {
                skip(stored.value().path,
                     QStringLiteral("a second file of iteration %1").arg(info->key().stringRepresentation()));
                m_iterations.insert(info->key(), { *info, path });
                m_shortIDsHeld.insert(info->key().deviceShortID());
            } else if (stored.value().path != path) {
                skip(path, QStringLiteral("a second file of iteration %1").arg(info->key().stringRepresentation()));
            }
            continue;
        }
        m_iterations.insert(info->key(), { *info, path });
        m_shortIDsHeld.insert(info->key().deviceShortID());
        found = true;
    }
    return found;
}

QList<SPIterationInfo> SPFileBasedSyncAdapter::iterationInfos() const
{
    QList<SPIterationInfo> infos;
    for (const StoredIteration &stored : m_iterations)
        infos.append(stored.info);
    std::sort(infos.begin(), infos.end(),
              [](const SPIterationInfo &a, const SPIterationInfo &b) { return a.key() < b.key(); });
    return infos;
}

bool SPFileBasedSyncAdapter::failedFileChanged() const
{
    for (auto it = m_unreadable.cbegin(); it != m_unreadable.cend(); ++it) {
        if (fileStamp(it.key()) != it.value())
            return true;
    }
    return false;
}

SPFileBasedSyncAdapter::FolderListing SPFileBasedSyncAdapter::listFolders(const QString &packagePath,
                                                                          const QHash<QString, qint64> &firstIterations)
{
    FolderListing listed;
    listed.deviceFiles = readDeviceFolder(packagePath);
    QHash<QString, qint64> &first = listed.firstIterations;
    first = firstIterations;
    // A device new on file is listed whole.
    for (const DeviceFile &file : std::as_const(listed.deviceFiles)) {
        if (file.record && !first.contains(file.uniqueID))
            first.insert(file.uniqueID, 0);
    }
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        listed.changeFolders.insert(
            it.key(), listChangeFolder(packagePath, it.key(), it.value() / SPSyncFolderFiles::kIterationsPerBucket));
    return listed;
}

void SPFileBasedSyncAdapter::devicesFolderDidChange()
{
    // After a sync the change folders hold hundreds of files: they are listed and read on another thread
    // and what was found is taken here. A listing a later report (or a reload) overtook is dropped: the
    // later one began after it and sees at least as much.
    const quint64 listing = ++m_listing;
    m_listingRunner([home = m_home, packagePath = m_packagePath, first = firstIterationsToList(), listing] {
        auto listed = std::make_shared<const FolderListing>(listFolders(packagePath, first));
        const std::lock_guard<std::mutex> lock(home->mutex);
        if (SPFileBasedSyncAdapter *adapter = home->adapter)
            QMetaObject::invokeMethod(
                adapter, [adapter, listed, listing] { adapter->takeListing(*listed, listing); }, Qt::QueuedConnection);
    });
}

void SPFileBasedSyncAdapter::takeListing(const FolderListing &listed, quint64 listing)
{
    if (listing != m_listing)
        return;
    const QList<SPIterationKey> before = latestIterationKeys();
    const qsizetype iterationsBefore = m_iterations.size();
    takeDeviceFiles(listed.deviceFiles);
    reloadIterations(&listed);
    const bool moved = latestIterationKeys() != before || m_iterations.size() != iterationsBefore || failedFileChanged();
    if (!moved)
        return;
    m_hasUnloadedChanges = true;
    if (m_delegate)
        m_delegate->fileBasedSyncAdapterDidBecomeDirty(*this);
    NotificationCenter::defaultCenter().post(kFileContentDidChangeNotification, this);
}

void SPFileBasedSyncAdapter::willBeginSync()
{
    // Always read again: a sync may start without any report (at open, at close, after a save), and
    // reading only what is new costs little.
    reloadData();
}

void SPFileBasedSyncAdapter::recordTakenIn(const QList<SPIterationKey> &dependentKeys, qint64 clock)
{
    const std::optional<SPDevice> device = registeredDevice();
    AMBREL_ASSERT(device, "A device must be registered before it takes anything in");
    const SPIterationInfo current = iterationInfoForDevice(*device);
    const SPIterationInfo taken(current.key(), SPIterationKey::newestOfEachDevice(current.dependentKeys() + dependentKeys));
    if (taken == current && m_deviceClocks.value(device->uniqueID()) >= clock)
        return;
    m_deviceInfos.insert(device->uniqueID(), taken);
    m_deviceClocks[device->uniqueID()] = std::max(m_deviceClocks.value(device->uniqueID()), clock);
    m_ownFileBehind = true;
}

bool SPFileBasedSyncAdapter::deviceFileIsBehind(const SPDevice &device) const
{
    return m_ownFileBehind && registeredDevice() && registeredDevice()->uniqueID() == device.uniqueID();
}

SPIterationInfo SPFileBasedSyncAdapter::iterationInfoForDevice(const SPDevice &device) const
{
    return m_deviceInfos.value(device.uniqueID());
}

qint64 SPFileBasedSyncAdapter::clockForDevice(const SPDevice &device) const
{
    return m_deviceClocks.value(device.uniqueID());
}

std::optional<SPIterationInfo> SPFileBasedSyncAdapter::iterationInfoForKey(const SPIterationKey &key) const
{
    const auto found = m_iterations.constFind(key);
    return found == m_iterations.cend() ? std::nullopt : std::optional<SPIterationInfo>(found.value().info);
}

std::optional<SPStoredChangeSet> SPFileBasedSyncAdapter::changeSetForKey(const SPIterationKey &key)
{
    const auto found = m_iterations.constFind(key);
    if (found == m_iterations.cend())
        return std::nullopt;
    const QString path = found.value().path;
    Error error;
    std::optional<SPStoredChangeSet> stored;
    runFileWork([&] {
        const QByteArray data = readSmallFile(path, &error);
        if (error.isNull())
            stored = SPSyncFolderFiles::readChangeFile(data, key.iteration(), &error);
    });
    if (!stored && !QFileInfo::exists(path)) {
        // Removed by its device once every device had taken it in (or never complete): forgotten.
        m_iterations.remove(key);
        m_unreadable.remove(path);
        return std::nullopt;
    }
    if (!stored) {
        // Often a file a sync service has not finished writing: it is tried again at the next sync.
        const QPair<qint64, qint64> stamp = fileStamp(path);
        if (m_unreadable.value(path) != stamp)
            SyncLog::warning(QStringLiteral("Error: %1 - %2").arg(path, error.localizedDescription()));
        m_unreadable.insert(path, stamp);
        return std::nullopt;
    }
    m_unreadable.remove(path);
    return stored;
}

void SPFileBasedSyncAdapter::runFileWork(const std::function<void()> &work) const
{
    if (m_fileRunner)
        m_fileRunner(work);
    else
        work();
}

bool SPFileBasedSyncAdapter::checkPackageFolder(Error *error)
{
    const std::optional<SPSyncFolderFiles::FolderIdentity> now = SPSyncFolderFiles::folderIdentity(m_packagePath);
    if (now && !m_packageIdentity)
        m_packageIdentity = now;
    if (now && now == m_packageIdentity)
        return true;
    return Error::set(error, SPSyncError::kDomain, SPSyncError::FolderGone,
                      localizedAppString(QStringLiteral("The sync folder “%1” is not there (a network share may be "
                                                        "disconnected). Changes are kept and synced once it is back."))
                          .arg(m_packagePath),
                      { { Error::kFilePathKey, m_packagePath } });
}

bool SPFileBasedSyncAdapter::writeInPackage(const QString &path, const QByteArray &data, Error *error)
{
    // Checked before and after: a file written into the bare mount point of an unmounted share would be
    // hidden once the share is back, and must not count as written.
    if (!checkPackageFolder(error))
        return false;
    bool written = false;
    runFileWork([&] { written = SPSyncFolderFiles::writeFile(path, data, error); });
    return written && checkPackageFolder(error);
}

bool SPFileBasedSyncAdapter::saveDevice(const SPDevice &device, const SPIterationInfo &info, qint64 clock, Error *error)
{
    const QByteArray data
        = SPSyncFolderFiles::deviceFileData(device, info, clock, m_adoptions.value(device.uniqueID()), error);
    if (!writeInPackage(SPSyncFolderFiles::deviceFilePath(m_packagePath, device.uniqueID()), data, error))
        return false;
    if (registeredDevice() && registeredDevice()->uniqueID() == device.uniqueID())
        m_ownFileBehind = false;
    m_deviceInfos.insert(device.uniqueID(), info);
    m_deviceClocks.insert(device.uniqueID(), clock);
    return true;
}

bool SPFileBasedSyncAdapter::adoptSaves(const SPSyncFolderFiles::AdoptedSaves &adopted, bool writeNow, Error *error)
{
    const std::optional<SPDevice> registered = registeredDevice();
    AMBREL_ASSERT(registered, "A device must be registered before it takes over saves");
    SPSyncFolderFiles::AdoptedSaves taken = adopted;
    // Which iteration pushed them is known from this device's own file, not from its store.
    if (const SPSyncFolderFiles::AdoptedSaves known = m_adoptions.value(registered->uniqueID());
        taken.pushedIn.iteration() <= 0 && known.fromDevice == taken.fromDevice
        && known.throughRecordID == taken.throughRecordID)
        taken.pushedIn = known.pushedIn;
    m_adoptions.insert(registered->uniqueID(), taken);
    return !writeNow
        || saveDevice(*registered, iterationInfoForDevice(*registered), clockForDevice(*registered), error);
}

void SPFileBasedSyncAdapter::setAdoptedSavesPushedIn(const SPIterationKey &key)
{
    const std::optional<SPDevice> registered = registeredDevice();
    AMBREL_ASSERT(registered, "A device must be registered before it pushes");
    const auto adopted = m_adoptions.find(registered->uniqueID());
    if (adopted != m_adoptions.end())
        adopted->pushedIn = key;
}

qint64 SPFileBasedSyncAdapter::savesAdoptedFrom(const QString &deviceUniqueID) const
{
    qint64 through = 0;
    for (auto it = m_adoptions.cbegin(); it != m_adoptions.cend(); ++it) {
        if (it.key() != deviceUniqueID && it.value().fromDevice == deviceUniqueID)
            through = std::max(through, it.value().throughRecordID);
    }
    return through;
}

bool SPFileBasedSyncAdapter::hasPushedAfter(const SPDevice &device, qint64 iteration) const
{
    if (iterationInfoForDevice(device).key().iteration() > iteration)
        return true;
    return std::any_of(m_iterations.keyBegin(), m_iterations.keyEnd(), [&](const SPIterationKey &key) {
        return key.deviceShortID() == device.shortID() && key.iteration() > iteration;
    });
}

bool SPFileBasedSyncAdapter::saveChangeSet(const SPChangeSet &changeSet, const SPIterationInfo &info, qint64 counter,
                                           Error *error)
{
    const std::optional<SPDevice> device = deviceByShortID(info.key().deviceShortID());
    AMBREL_ASSERT(device, "A change set is saved for a known device");
    const QString path = SPSyncFolderFiles::changeFilePath(m_packagePath, device->uniqueID(), info);
    const QByteArray data = SPSyncFolderFiles::changeFileData(changeSet, counter, error);
    if (!writeInPackage(path, data, error))
        return false;
    m_iterations.insert(info.key(), { info, path });
    m_shortIDsHeld.insert(info.key().deviceShortID());
    return true;
}

QSet<QString> SPFileBasedSyncAdapter::shortIDsInUse() const
{
    // Change folders of devices whose device file has not arrived still show their short id, and so do
    // the iterations of short ids given up after a clash.
    return SPSyncAdapter::shortIDsInUse() + shortIDsInChangeFolders();
}

QString SPFileBasedSyncAdapter::devicesProblem() const
{
    return m_problems.isEmpty() ? QString() : m_problems.begin().value();
}
