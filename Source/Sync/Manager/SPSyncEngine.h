// The sync engine of one open database: the SPSyncManager its document drives. It owns the file-based
// sync adapter on the package's sync folders and the database adapter on the document's context, turns
// sync requests into one delayed run on the event loop (a later request replaces the pending one; one
// made while a sync runs comes once it ends), and runs each sync on the main thread, letting events other
// than input run between the parts it pushes, and now and then while it takes in (timers held there; its
// change files are read on another thread meanwhile). Whatever a sync writes and waits for the disk with
// (the apply's save, the store's sync state, change and device files) is written on another thread too,
// while events other than input run and timers are held; the sync goes on once it is on the disk.
// Owned by the document; main thread only.
//
// One sync:
//   1. the sync folders are read again; pending edits are saved and the first part of the local changes
//      not yet pushed is detached (a bounded number of saves; edits saved from now on come after it)
//   2. the iterations of other devices this device has not taken in are traced and merged by stamp,
//      without what this device already holds that outranks them
//   3. the local changes give way where the incoming ones delete their object or change the same
//      property, and incoming inserts give way to deletions in later parts; every decision is logged
//   4. the incoming changes are applied and saved in one save (with the store's record of what it now
//      holds), its write off the main thread; a failure rolls the context back and ends the sync with
//      the "Sync" error
//   5. the part (and deletions the store's rules made while applying) is pushed: change file, then
//      device file; its save records leave the store; then the next part gives way as in 3 and is
//      pushed the same, until none is left. A failed write ends the sync with the "Sync" error and keeps
//      what is not pushed
//   6. the delegate hears of the outcome once isSyncing is false again, and of documents that now share
//      a number.
#pragma once

#include "Platform/Foundation/RedrawTurns.h"
#include "Storage/Document/SPSyncManager.h"
#include "Sync/Database/SPCoreDataAdapter.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class SPSyncEngine : public QObject, public SPSyncManager, private SPFileBasedSyncAdapterDelegate
{
    Q_OBJECT

public:
    explicit SPSyncEngine(SPFileBasedSyncAdapter::Timing timing = {}, QObject *parent = nullptr);
    ~SPSyncEngine() override;

    // The factory the application registers with the document services.
    static std::unique_ptr<SPSyncManager> makeSyncManager();

    void setSyncDataSource(const QString &packagePath, const QString &deviceID, double databaseVersion) override;
    void pushIterationDependingOnDevice(const QString &copiedDeviceID) override;
    void setDatabaseDataSource(ManagedObjectContext *context) override;
    bool isSyncing() const override { return m_syncing; }
    void sync() override;
    void syncAfterDelay(int seconds) override;

    SPFileBasedSyncAdapter *syncDataSource() const { return m_syncAdapter.get(); }
    SPCoreDataAdapter *databaseDataSource() const { return m_databaseAdapter.get(); }
    // Whether a sync request waits.
    bool hasScheduledSync() const { return m_timer.isActive(); }
    // What runs between the parts a sync pushes: by default the events other than input, so that the
    // window stays responsive. Several devices in one process (the sync simulation) run nothing there,
    // so that one device's sync never runs inside another's; with no step set, taking in does not turn
    // the event loop either, and its save writes in place.
    void setBetweenParts(std::function<void()> step) { m_betweenParts = std::move(step); }

    // Steps 2 to 5 with the given first part of the local changes; false and *error when the sync must
    // fail. `notice` is set when documents of one counter now share a number, or when the store could
    // not be read to check that (the sync itself succeeded).
    bool syncWithChangeSet(const SPChangeSet &local, Error *notice, Error *error);

private:
    void fileBasedSyncAdapterDidBecomeDirty(SPFileBasedSyncAdapter &adapter) override;
    bool ensureRegistered(Error *error);
    // Runs file reads and writes, and the store's writes of the sync state, on another thread while the
    // window redraws during a sync (when events run between parts); in place otherwise.
    void runDuringSync(const std::function<void()> &work) const;
    // Lets the window redraw now and then while a sync takes in (between change files read, objects
    // applied and saved, and during the save's write), when events run between parts.
    void turnWhileTakingIn();
    // A part whose change file was written but whose push the store did not record (a crash, a failed
    // write) is forgotten now, not pushed again. False and *error when the store cannot be written.
    bool takeUpUnrecordedPush(Error *error);
    // A store just copied from another device's: the saves that device had not pushed are pushed from
    // here, and this device's file says so, unless that device pushed since the copy was made (it then
    // pushes them itself). Logged when it fails: that device then pushes them.
    void adoptCopiedSaves();
    // Saves another device took over with a copy of this store are not pushed from here.
    bool leaveAdoptedSaves(Error *error);
    // This device's saves (or the ones it took over too) that another device pushed after taking them
    // over with a copy of a store: the highest stamp counter of those pushes, by that device's short id.
    QHash<QString, qint64> ownSavesPushedElsewhere();

    SPFileBasedSyncAdapter::Timing m_timing;
    QString m_packagePath;
    QString m_deviceID;
    double m_databaseVersion = 0;
    // The device whose store this device's was copied from at this opening, and the iteration of that
    // device the copy holds.
    QString m_copiedDeviceID;
    qint64 m_copiedIteration = 0;
    std::unique_ptr<SPFileBasedSyncAdapter> m_syncAdapter;
    std::unique_ptr<SPCoreDataAdapter> m_databaseAdapter;
    QTimer m_timer;
    bool m_syncing = false;
    bool m_syncAgain = false; // a request came while syncing
    bool m_decisionsStand = false; // this sync applied what it took in (or had nothing to apply)
    bool m_takingIn = false; // reading, applying and saving what other devices pushed
    // Taking in turns more often than an import: on a busy machine each stretch also waits for a
    // processor, and the window must redraw within a tenth of a second.
    static constexpr qint64 kTurnMilliseconds = 10;
    RedrawTurns m_redraws { kTurnMilliseconds };
    std::function<void()> m_betweenParts;
    QHash<SPIterationKey, qint64> m_adoptedPushCounters; // stamp counters of iterations that pushed taken-over saves
    // False once the engine is destroyed: a sync it was running finds out between its parts.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
