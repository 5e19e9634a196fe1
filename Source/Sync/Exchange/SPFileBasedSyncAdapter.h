// The sync adapter that keeps devices and pushed iterations as files in the database package's sync
// folders (formats in SPSyncFolderFiles.h), so any file-synchronising service that copies the package
// also carries the sync data. Watches "Devices" (with a latency) and re-lists the folders on a timer, as
// sync services and network mounts deliver files without events and change files often arrive after the
// device file that names them; tells its delegate when another device pushed something new.
// Main thread only.
//
// What is read is checked: only "<unique id>.device" files whose id matches their name, only change
// files whose name is an iteration info of their folder's device; stray files, sync-conflict copies and
// temporary files are skipped and logged once. A device's recorded iteration never goes backwards (a
// stale device file delivered late changes nothing); this device's own iteration is the newest of its
// device file and its own change files, so an iteration number is never used twice.
#pragma once

#include "Sync/Exchange/SPFolderWatchDog.h"
#include "Sync/Exchange/SPSyncAdapter.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SPFileBasedSyncAdapter;

// How quickly the adapter notices other devices' files.
struct SPSyncFolderTiming
{
    // Events of the devices folder within this period become one report.
    int latencyMilliseconds = SPFolderWatchDog::kDefaultLatencyMilliseconds;
    // The folders are listed again this often, for files that arrive without an event; 0: never.
    int relistIntervalMilliseconds = 10000;
};

class SPFileBasedSyncAdapterDelegate
{
public:
    virtual ~SPFileBasedSyncAdapterDelegate() = default;
    // Another device pushed something this device has not loaded yet.
    virtual void fileBasedSyncAdapterDidBecomeDirty(SPFileBasedSyncAdapter &adapter) = 0;
};

class SPFileBasedSyncAdapter : public QObject, public SPSyncAdapter
{
    Q_OBJECT

public:
    static const QString kDidReloadNotification; // "SPFileBasedSyncDataSourceDidReload"
    static const QString kFileContentDidChangeNotification; // "SPDataSourceFileContentDidChange"

    using Timing = SPSyncFolderTiming;

    // Loads the package's device and change files and starts watching.
    explicit SPFileBasedSyncAdapter(const QString &packagePath, Timing timing = {}, QObject *parent = nullptr);
    ~SPFileBasedSyncAdapter() override;

    const QString &url() const { return m_packagePath; }
    // Runs what reads or writes the sync folders and touches nothing of the adapter (a change file's bytes
    // and their parse, the listing of every change folder, a change or device file's write with its
    // flushes to the disk): on another thread while the window redraws, during a sync. It returns once
    // the work ran, so a file counts as written only once it is on the disk. In place without one.
    using FileRunner = std::function<void(const std::function<void()> &)>;
    void setFileRunner(FileRunner run) { m_fileRunner = std::move(run); }
    // Runs the watcher's re-listing of the folders (devicesFolderDidChange) on another thread and returns
    // at once; the listing touches nothing of the adapter and hands its result to the main thread. A
    // thread of the global queue unless set.
    void setListingRunner(FileRunner run) { m_listingRunner = std::move(run); }
    void setDelegate(SPFileBasedSyncAdapterDelegate *delegate) { m_delegate = delegate; }
    bool hasUnloadedChanges() const { return m_hasUnloadedChanges; }

    // Reads the device files again, then registers (so a device on file is found and a new one is
    // numbered after every device on file).
    std::optional<SPDevice> registerDeviceWithUniqueID(const QString &uniqueID, double databaseVersion,
                                                       Error *error = nullptr) override;

    // Devices and change-file names read again (through the file runner); clears hasUnloadedChanges.
    void reloadData();
    void reloadDevices();
    void reloadIterations() { reloadIterations(nullptr); }
    // Every known iteration info, sorted by key.
    QList<SPIterationInfo> iterationInfos() const;
    // The watcher's report (and the timer's): lists the folders again off the main thread, then, on the
    // main thread, takes in the devices and iterations found and marks the adapter dirty when some
    // device's latest key moved or a change file it waits for arrived.
    void devicesFolderDidChange();

    void willBeginSync() override;
    // Removes this device's change files that every other known device has taken in (its device file
    // says so) and that are older than the grace period, but the newest: a device joining later copies a
    // store that holds them, and the folder stays bounded however much was pushed. Only this device's
    // own files are removed; each device cleans its own. The number of files removed.
    int removeChangeFilesTakenInByAll(const QDateTime &now, qint64 graceSeconds = kChangeFileGraceSeconds);
    // A change file waits this long after every device took it in: a device's older iterations may
    // arrive late and need it to settle concurrent edits, and a store copied from an older backup too.
    static constexpr qint64 kChangeFileGraceSeconds = 14 * 24 * 3600;

    // Whether another device uses the registered device's short id (its device file names it, or its
    // change folder holds iterations of it): two devices that joined at the same moment.
    bool shortIDClashes() const;
    // Settles a clash from this side: the registered device takes a short id nobody uses and pushes what
    // it pushed under the old one again, joined, as its first iteration under the new one (with the
    // highest stamp counter it had). Both devices of a clash do so, each by itself, so no device mixes
    // their iterations; the old id's files stay, for the iterations that depend on them. False and
    // *error when a file could not be read or written.
    bool moveToNewShortID(Error *error);
    // Whether the package folder is still the one the adapter was opened on (its device and inode), not
    // gone nor the bare mount point of an unmounted share; false and *error (FolderGone) when not.
    bool checkPackageFolder(Error *error);
    // The registered device's store now holds these iterations (an apply was saved): what the next sync
    // traces from, even should no file record it yet (the push after the apply failed, or a crash came
    // before it). Every dependent key only moves forward. The device file follows at the next push.
    void recordTakenIn(const QList<SPIterationKey> &dependentKeys, qint64 clock);

    // This device started from a copy of another device's store and pushes the saves that device had not
    // pushed: its device file says so from now on (written at once when `writeNow`), so that device
    // leaves them to this one. False and *error when the file could not be written.
    bool adoptSaves(const SPSyncFolderFiles::AdoptedSaves &adopted, bool writeNow, Error *error);
    // The iteration that pushed the last of the saves this device took over (written with the next
    // device file).
    void setAdoptedSavesPushedIn(const SPIterationKey &key);
    // The newest save record of that device another device took over (0: none).
    qint64 savesAdoptedFrom(const QString &deviceUniqueID) const;
    // What each device took over with a copied store, by its unique id.
    const QHash<QString, SPSyncFolderFiles::AdoptedSaves> &adoptions() const { return m_adoptions; }
    // Whether the device pushed an iteration after that one (its device file or its change files say so).
    bool hasPushedAfter(const SPDevice &device, qint64 iteration) const;

    SPIterationInfo iterationInfoForDevice(const SPDevice &device) const override;
    qint64 clockForDevice(const SPDevice &device) const override;
    std::optional<SPIterationInfo> iterationInfoForKey(const SPIterationKey &key) const override;
    std::optional<SPStoredChangeSet> changeSetForKey(const SPIterationKey &key) override;
    bool saveDevice(const SPDevice &device, const SPIterationInfo &info, qint64 clock, Error *error) override;
    bool saveChangeSet(const SPChangeSet &changeSet, const SPIterationInfo &info, qint64 counter,
                       Error *error) override;

protected:
    QSet<QString> shortIDsInUse() const override;
    QString devicesProblem() const override;
    bool deviceFileIsBehind(const SPDevice &device) const override;

private:
    struct StoredIteration
    {
        SPIterationInfo info;
        QString path;
    };
    // What a listing found, read on any thread and taken in on the main thread.
    struct DeviceFile
    {
        QString path;
        QString skipped; // why it is no device file
        QString uniqueID;
        std::optional<SPSyncFolderFiles::DeviceRecord> record;
        Error error; // why it could not be read
    };
    using DeviceFiles = QList<DeviceFile>;
    struct ChangeFile
    {
        QString path;
        qint64 bucket = 0;
        bool isChangeFile = false; // by its extension
        std::optional<SPIterationInfo> info; // from its name
    };
    struct ChangeFolder
    {
        qint64 firstBucket = 0; // the buckets before it are not listed
        QList<ChangeFile> files;
    };
    using ChangeFolders = QHash<QString, ChangeFolder>; // by device unique id
    struct FolderListing
    {
        DeviceFiles deviceFiles;
        ChangeFolders changeFolders;
        QHash<QString, qint64> firstIterations; // by device unique id, where each change folder was listed from
    };
    // Where a listing on another thread finds the adapter, while it lives.
    struct Home
    {
        std::mutex mutex;
        SPFileBasedSyncAdapter *adapter = nullptr;
    };

    static DeviceFiles readDeviceFolder(const QString &packagePath);
    void takeDeviceFiles(const DeviceFiles &files);
    static ChangeFolder listChangeFolder(const QString &packagePath, const QString &deviceUniqueID, qint64 firstBucket);
    // The device files, and the change folders of the devices from these iterations on (by unique id;
    // devices on file but not among them from the first).
    static FolderListing listFolders(const QString &packagePath, const QHash<QString, qint64> &firstIterations);
    // By device unique id, the first iteration a listing of its change folder needs.
    QHash<QString, qint64> firstIterationsToList() const;
    // With `listed`, the change folders it holds are not listed again.
    void reloadIterations(const FolderListing *listed);
    // A listing of devicesFolderDidChange, unless a later one overtook it.
    void takeListing(const FolderListing &listed, quint64 listing);

    // Lists the change files of one device from the bucket holding `fromIteration` on; whether new
    // iterations were found.
    bool listIterations(const SPDevice &device, qint64 fromIteration);
    bool takeIterations(const SPDevice &device, qint64 fromIteration, const ChangeFolder &listed);
    void recordDeviceInfo(const SPDevice &device, const SPIterationInfo &info, qint64 clock);
    // Writes a sync file, which counts only when the package folder was the same before and after.
    bool writeInPackage(const QString &path, const QByteArray &data, Error *error);
    // Whether a device file that names another short id for a known device is newer than what is known
    // (the device moved after a clash), not a stale copy from before.
    bool hasMoved(const SPDevice &known, const SPSyncFolderFiles::DeviceRecord &record) const;
    // The short ids of the change files in the change folders (but the one of `exceptDevice`).
    QSet<QString> shortIDsInChangeFolders(const QString &exceptDevice = {}) const;
    // Runs `work` through the file runner, or in place.
    void runFileWork(const std::function<void()> &work) const;
    // Logs a skipped file once, not at every re-listing.
    void skip(const QString &path, const QString &why);
    // Whether a change file that could not be read before has changed since.
    bool failedFileChanged() const;

    QString m_packagePath;
    std::optional<SPSyncFolderFiles::FolderIdentity> m_packageIdentity;
    QHash<SPIterationKey, StoredIteration> m_iterations;
    QSet<QString> m_shortIDsHeld; // of the iterations taken into m_iterations since it was last cleared
    QHash<QString, SPIterationInfo> m_deviceInfos; // by device unique id
    QHash<QString, qint64> m_deviceClocks; // by device unique id
    QHash<QString, SPSyncFolderFiles::AdoptedSaves> m_adoptions; // by the unique id of the device that took them
    QHash<QString, QString> m_problems; // by short id: why two devices share it
    QSet<QString> m_skipped;
    QHash<QString, QPair<qint64, qint64>> m_unreadable; // path -> size, modification time
    std::unique_ptr<SPFolderWatchDog> m_watchDog;
    QTimer m_relist;
    bool m_hasUnloadedChanges = false;
    bool m_relistAll = false; // a device moved: every change folder is listed again
    bool m_ownFileBehind = false; // recordTakenIn moved this device past its device file
    SPFileBasedSyncAdapterDelegate *m_delegate = nullptr;
    FileRunner m_fileRunner;
    std::shared_ptr<Home> m_home;
    FileRunner m_listingRunner;
    quint64 m_listing = 0; // the listing whose result is taken; every reload begins a new one
};
