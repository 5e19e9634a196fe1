// The exchange side of sync: the devices that share a database, the iterations of other devices this
// device has not taken in yet (traced in causal order and merged by their stamps), and pushing this
// device's changes as its next iteration. Where devices, iteration infos and change sets live is a
// subclass's (SPFileBasedSyncAdapter keeps them in the package's sync folders). One per open database;
// main thread only.
//
// Tracing (incomingChangeSet): the known-keys table starts from this device's current iteration info
// (the newest iteration of each device its store holds). Every other device's latest iteration is then
// taken in with everything it depends on (its device's previous iteration and its dependent keys), each
// after what it depends on. An iteration is taken in only when its info is known, everything it depends
// on was taken in, and its change set is present and readable; otherwise it, and what depends on it,
// waits for the next sync. So does every iteration after the changes taken in reach the object limit
// (as if its files had not arrived yet); the engine then syncs again at once. The table then holds
// exactly what the store will contain once the merged changes are applied, and becomes the dependent
// keys of the next push.
//
// Concurrent edits: the changes this device already holds that a taken-in iteration had not seen (its
// own pushed iterations and those it took in earlier) are merged by stamp too, and whatever they outrank
// is dropped from the incoming changes (SPStampedChangeSet), so every device keeps the same winner.
#pragma once

#include "Model/Sync/SPChangeSet.h"
#include "Platform/Core/Error.h"
#include "Sync/Exchange/SPStampedChangeSet.h"
#include "Sync/History/SPDevice.h"
#include "Sync/History/SPIterationInfo.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

// A change set as one iteration stored it, with the counter of its stamp.
struct SPStoredChangeSet
{
    SPChangeSet changeSet;
    qint64 counter = 0;
};

// What one sync takes in from the other devices.
struct SPIncomingChanges
{
    SPStampedChangeSet changes; // merged, with what this device outranks already dropped
    QList<SPIterationKey> dependentKeys; // what the store holds once `changes` are applied, sorted
    QList<SPIterationKey> takenIn; // the iterations taken in, each after what it depends on
    qint64 clock = 0; // the highest counter this device knows of afterwards
    // Iterations that could be taken in were left for the next sync, as `changes` reached the limit.
    bool more = false;
};

class SPSyncAdapter
{
public:
    // Short ids run from "A" (65) to "~" (126).
    static constexpr int kMaxDevices = 62;
    // One sync takes in iterations until they change this many objects (at least one iteration): what
    // it holds and applies in one save stays bounded however much another device pushed (a large import).
    static constexpr qint64 kDefaultIncomingObjectLimit = 25000;

    SPSyncAdapter() = default;
    virtual ~SPSyncAdapter() = default;
    SPSyncAdapter(const SPSyncAdapter &) = delete;
    SPSyncAdapter &operator=(const SPSyncAdapter &) = delete;

    // This machine's device: the known one with this unique id, or a new one whose short id no device
    // file and no change file uses yet, stored at once. Null and *error when it cannot be stored.
    virtual std::optional<SPDevice> registerDeviceWithUniqueID(const QString &uniqueID, double databaseVersion,
                                                               Error *error = nullptr);
    // Adds the device unless its unique id is empty or known already (the first one stays).
    void addDevice(const SPDevice &device);
    std::optional<SPDevice> deviceByUniqueID(const QString &uniqueID) const;
    std::optional<SPDevice> deviceByShortID(const QString &shortID) const;
    QList<SPDevice> devices() const { return m_devicesByUniqueID.values(); }
    const std::optional<SPDevice> &registeredDevice() const { return m_registeredDevice; }
    // What the registered device's store holds (its record of the iterations its content holds), from
    // which tracing starts instead of the device file's record: they differ after a crash between an
    // apply and the push after it, and after the store was restored from a backup (it then takes in
    // again what it lost, its own iterations included). None: the device file's record.
    void setHeldKeys(std::optional<QList<SPIterationKey>> keys) { m_heldKeys = std::move(keys); }
    // Whether an object is in the registered device's store (see SPStampedChangeSet::dropChangesOutrankedBy).
    void setObjectIsHere(SPStampedChangeSet::IsHere isHere) { m_objectIsHere = std::move(isHere); }
    // The objects one sync's incoming changes reach before it leaves the rest for the next; for tests.
    void setIncomingObjectLimit(qint64 objects) { m_incomingObjectLimit = objects; }
    // Called after each change file incomingChangeSet reads and merges (hundreds in a sync that catches
    // up), and after it merged them: where the caller lets its window redraw. Nothing it runs may change
    // this adapter.
    void setBetweenChangeFiles(std::function<void()> step) { m_betweenChangeFiles = std::move(step); }

    // The key of every device's current iteration info, sorted.
    QList<SPIterationKey> latestIterationKeys() const;

    // Everything the registered device has not taken in. False and *error (domain "Sync") when the
    // devices cannot be synced with: two devices share a short id, or one registered with a newer
    // database version.
    bool incomingChangeSet(SPIncomingChanges *incoming, Error *error = nullptr);
    bool incomingChangeSetForDevice(const SPDevice &device, SPIncomingChanges *incoming, Error *error = nullptr);
    // The iterations `device` has not taken in, in causal order, and (when asked) the keys it will have
    // taken in afterwards. Only iterations whose change sets can be read count.
    QList<SPIterationKey> traceIncomingIterationKeysForDevice(const SPDevice &device,
                                                             QList<SPIterationKey> *dependentKeys = nullptr);

    // Told the info of an iteration before its change file is written; false (and *error) stops the push.
    using WillWriteChangeFile = std::function<bool(const SPIterationInfo &, Error *)>;

    // Pushes the registered device's next iteration with `changeSet` when it has changes, else records only
    // the new dependent keys; `clock` is the highest counter taken in. The change file is written before
    // the device file. The new current info, or null and *error when a file could not be written.
    //
    // The stamp: above the device's previous iteration, and `savedAt`, the counter its newest save was
    // given when it was made (SPCoreDataAdapter::partSavedAt), so that a save pushed late never outranks
    // an edit made elsewhere after seeing it. Changes that delete, or whose saves carry no counter
    // (`savedAt` 0), are stamped above everything taken in, as a deletion that won over an incoming
    // insert here must win everywhere.
    std::optional<SPIterationInfo> pushIterationWithDependentKeys(const QList<SPIterationKey> &dependentKeys,
                                                                  const SPChangeSet *changeSet, qint64 clock = 0,
                                                                  Error *error = nullptr,
                                                                  const WillWriteChangeFile &willWrite = {},
                                                                  qint64 savedAt = 0);
    std::optional<SPIterationInfo> pushIterationForDevice(const SPDevice &device,
                                                          const QList<SPIterationKey> &dependentKeys,
                                                          const SPChangeSet *changeSet, qint64 clock,
                                                          Error *error = nullptr,
                                                          const WillWriteChangeFile &willWrite = {},
                                                          qint64 savedAt = 0);
    // The stamp counter of the device's newest iteration (0: none yet); read from its change file once.
    qint64 lastPushedCounter(const SPDevice &device);
    // Called once a change file is written, before the device file: where a test stops a process, as a
    // crash right after the file is renamed into place would.
    void setDidWriteChangeFile(std::function<void(const SPIterationInfo &)> step) { m_didWriteChangeFile = std::move(step); }

    // Around each sync; empty here.
    virtual void willBeginSync() { }
    virtual void didFinishSync(const Error &) { }

    // Stored state, the subclass's.
    virtual SPIterationInfo iterationInfoForDevice(const SPDevice &device) const = 0;
    // The highest counter the device has seen or made.
    virtual qint64 clockForDevice(const SPDevice &device) const = 0;
    virtual std::optional<SPIterationInfo> iterationInfoForKey(const SPIterationKey &key) const = 0;
    // The stored change set of the iteration; null when it is missing or cannot be read.
    virtual std::optional<SPStoredChangeSet> changeSetForKey(const SPIterationKey &key) = 0;
    [[nodiscard]] virtual bool saveDevice(const SPDevice &device, const SPIterationInfo &info, qint64 clock,
                                          Error *error) = 0;
    [[nodiscard]] virtual bool saveChangeSet(const SPChangeSet &changeSet, const SPIterationInfo &info,
                                             qint64 counter, Error *error) = 0;

protected:
    // Short ids that must not be handed out: those of the known devices, and those a subclass finds
    // elsewhere (change files of devices whose device file has not arrived).
    virtual QSet<QString> shortIDsInUse() const;
    // Why the devices cannot be synced with; empty when they can.
    virtual QString devicesProblem() const;
    // Whether the device's file is behind what is known of it here (the next push writes it even with
    // nothing new).
    virtual bool deviceFileIsBehind(const SPDevice &) const { return false; }
    // The first short id nobody uses (shortIDsInUse) after those of the known devices, or empty when none
    // is left. With `spread`, the search starts at a letter that text picks instead: two devices that
    // must both move at the same moment do not take the same letter again.
    QString freeShortID(const QString &spread = {}) const;
    // A known device's record replaced by one with a new short id (also the registered device's).
    void replaceDevice(const SPDevice &device);

private:
    // The tracing behind both public forms: takes in what it can, merging each change set into `merged`
    // (when given, up to the object limit; *more then tells whether some were left) and raising `clock` to
    // the highest counter met.
    QList<SPIterationKey> trace(const SPDevice &device, QList<SPIterationKey> *dependentKeys,
                                SPStampedChangeSet *merged, qint64 *clock, QHash<QString, qint64> *heldBefore,
                                bool *more = nullptr);
    // The changes this device holds that the taken-in iterations had not seen, merged by stamp into
    // *held; false and *error when one of them cannot be read.
    bool heldChangesConcurrentWith(const QList<SPIterationKey> &takenIn, const QHash<QString, qint64> &heldBefore,
                                   SPStampedChangeSet *held, Error *error);

    QHash<QString, SPDevice> m_devicesByUniqueID;
    std::optional<SPDevice> m_registeredDevice;
    qint64 m_incomingObjectLimit = kDefaultIncomingObjectLimit;
    std::function<void(const SPIterationInfo &)> m_didWriteChangeFile;
    std::optional<QList<SPIterationKey>> m_heldKeys;
    SPStampedChangeSet::IsHere m_objectIsHere;
    std::function<void()> m_betweenChangeFiles;
    std::pair<SPIterationKey, qint64> m_lastPushed; // an iteration of this adapter's devices and its counter
};
