// The database adapter of one object-store context (the document's main context). It keeps the local
// changes not yet pushed: the records of every save into the store, the context's own and those of
// background contexts on the same store (it is the context's save-record sink), joined in the order the
// store took the saves. Each save stores its own changes inside its own transaction, as a save record of
// the store (SaveRecords.h), so changes not yet pushed survive a crash and a save costs what it changed,
// not everything unsynced. The records are read and joined only when a sync takes them, a part at a
// time (a bounded number of records, in the order of the saves), so each push, and what it holds in
// memory, stays bounded however much an import left unpushed; a pushed part's records leave the store in
// the transaction that records its push. An import holds one page's changes, and opening the store reads
// none. It applies other devices' changes with undo registration off and without recording them, and
// keeps in the store which iterations its contents hold ("SPKnownKeys"), so a new device copying this
// store knows where it starts. Main thread only, but for the sink that background saves call.
//
// In the store:
//   save records         owner: the device whose changes they are (a copy of the store on another
//                        device does not push them a second time); data: one save's changes in the
//                        form of a change file, "c" the stamp counter the save was given (absent in
//                        an earlier build's records: stamped when pushed)
//   "SPUnsyncedChanges"  data    metadata an earlier build kept all the changes not yet pushed in, with
//   "SPUnsyncedDevice"   string  the device whose they are: moved into a save record of that device when
//                                the adapter is made (dropped for another device), no longer written
//   "SPKnownKeys"        string  the iteration keys the store's contents hold, joined by ","
//   "SPClock"            number  the highest change-stamp counter behind those contents and its saves
//   "SPAdoptedSaves"     string  "<device id> <record id>": this store was copied from that device's
//                                store, and the save records it had not pushed, through that record,
//                                became this device's (it pushes them, that device leaves them to it)
//   "SPAdoptedThrough"   number  the newest of those records under its id here: they are pushed in
//                                parts of their own
//   "SPMissingTargets"   string  lines "<object id> <key> <target id>": to-one values taken in while
//                                their target was not here (deleted here, or not yet arrived), and
//                                those the delete rules cleared when an incoming deletion removed their
//                                target; set when an apply brings the target (an insert that outranks a
//                                deletion), as on the devices that had it, unless the value was set
//                                meanwhile
//   "SPPushingPart"      string  "<iteration key> <record id>" while a part is pushed: the iteration it
//                                goes out as and its newest save record. Should the push be written but
//                                not recorded (a crash, a failed write), the next sync finds that
//                                iteration's change file and forgets the records instead of pushing
//                                them again under a newer stamp, which would overwrite what other
//                                devices changed after seeing them.
#pragma once

#include "Sync/Database/SPDatabaseAdapter.h"
#include "Sync/History/SPIterationKey.h"
#include "Sync/SyncLog.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class ManagedObject;
class ManagedObjectContext;

class SPCoreDataAdapter : public SPDatabaseAdapter
{
public:
    static const QString kUnsyncedChangesKey; // "SPUnsyncedChanges"
    static const QString kUnsyncedDeviceKey; // "SPUnsyncedDevice"
    static const QString kKnownKeysKey; // "SPKnownKeys"
    static const QString kClockKey; // "SPClock"
    static const QString kPushingPartKey; // "SPPushingPart"
    static const QString kAdoptedSavesKey; // "SPAdoptedSaves"
    static const QString kMissingTargetsKey; // "SPMissingTargets"
    static const QString kAdoptedThroughKey; // "SPAdoptedThrough"

    // A part about to be pushed: the iteration it goes out as, and the newest save record it holds.
    struct PushingPart
    {
        SPIterationKey key;
        qint64 throughRecordID = 0;
    };

    // Starts recording the context's saves (and those of background contexts on its store); the changes
    // this device left unpushed in the store are taken up. The context must outlive the adapter.
    SPCoreDataAdapter(ManagedObjectContext &context, QString deviceUniqueID);
    ~SPCoreDataAdapter() override;

    // Save records read into one part of the local changes, by the bytes of their archives: a part's change
    // file stays far below what a peer reads, and joining it holds a bounded amount in memory.
    static constexpr qint64 kDefaultPartBytes = 4 * 1024 * 1024;

    ManagedObjectContext &managedObjectContext() const { return m_context; }
    // Runs each write of what the store records of the sync (known keys and clock, the part being pushed,
    // a pushed part's records leaving, the decisions), from BEGIN to COMMIT with the disk's flushes: on
    // another thread while the window redraws, during a sync. It returns once the write ran, so nothing
    // relies on a record before it is on the disk, and a failed write is reported as before. In place
    // without one.
    using WriteRunner = std::function<void(const std::function<void()> &)>;
    void setWriteRunner(WriteRunner run) { m_writeRunner = std::move(run); }
    // The changes not yet pushed, in all their parts, read from the store.
    SPChangeSet unsyncedChangeSet() const;
    // Records of up to this many bytes make one part (at least one record each); for tests.
    void setPartBytes(qint64 bytes) { m_partBytes = bytes; }

    bool willBeginSync(SPChangeSet *unsynced, Error *error) override;
    // The stamp counter the detached part's newest save was given when it was made (each save is one
    // above everything the store held then and every save before it); 0 when the part holds changes
    // saved without one (an earlier build's), which are stamped when pushed.
    qint64 partSavedAt() const;
    // Whether the detached part holds the last of the saves this device took over with a copied store.
    bool partEndsAdoptedSaves() const;
    // The keys each object's values not yet pushed beyond the detached part set.
    QHash<QString, QSet<QString>> keysSetAfterPart() const;
    // Adds the keys each object's values in `changes` set.
    static void addKeysOf(const SPChangeSet &changes, QHash<QString, QSet<QString>> *keys);
    bool didPushPart(SPChangeSet *next, Error *error) override;
    bool didFinishSync(const Error &error, Error *storeError) override;
    QSet<QString> unsyncedDeletionsAfterPart() const override;
    bool setupInitialChangeSet(SPChangeSet *changeSet, Error *error) override;

    // Records in the store, before the detached part's change file is written, which iteration it goes
    // out as; false and *error when the store cannot be written (the part is then not pushed).
    bool willPushPart(const SPIterationKey &key, Error *error);
    // The part recorded as being pushed whose push was not recorded as done, if any.
    std::optional<PushingPart> pushingPart() const;
    // That part's change file was written: its records go and the store records the keys it holds, in one
    // transaction. False and *error when the store cannot be written.
    bool forgetPushedPart(const PushingPart &part, const QList<SPIterationKey> &knownKeys, qint64 clock, Error *error);
    // That part's change file was never written: it is pushed as usual.
    void dropPushingPart();
    // In a store just copied from that device's: its save records (the saves it had not pushed) become
    // this device's, to be pushed as its own, and the store records which they were ("SPAdoptedSaves",
    // removed when there are none). *throughRecordID is the newest of them (0: none). False and *error
    // when the store cannot be read or written.
    bool adoptSavesOf(const QString &deviceUniqueID, qint64 *throughRecordID, Error *error);
    // Whether the store holds the object (true too when it cannot be read: nothing is decided on that).
    bool hasObjectWithID(const QString &uniqueID) const;
    // "<device id> <record id>" when this store took over another device's saves (else empty).
    QString adoptedSaves() const;
    // Another device took over this device's saves through that record (it started from a copy of this
    // store): they are not pushed from here. False and *error when the store cannot be written.
    bool forgetSavesThrough(qint64 recordID, Error *error);
    // The iterations the store's contents hold, as last recorded.
    QList<SPIterationKey> knownKeys() const;
    // Where the running sync collects its decisions (null once it ends). Those taken by the time its apply
    // saves are kept in the store in that very save ("SPSyncDecisions", see SPSyncDecisionJournal.h): a
    // sync that ends after the apply (a crash, the session ending, a failing write) cannot leave a value
    // dropped without a trace.
    void setSyncDecisions(const SyncLog::DecisionCollector *decisions);
    // Keeps in the store, where the user sees them, the running sync's decisions its apply did not keep;
    // logged when the store cannot be written.
    void recordSyncDecisions();

    // Records in the store which iterations its contents hold, with its next write of the sync state
    // (an apply's save, a part's push).
    void setKnownKeys(const QList<SPIterationKey> &knownKeys, qint64 clock);
    // What a store file says about the iterations it holds (nothing for a store that never synced).
    static QList<SPIterationKey> knownKeysInStoreMetadata(const QVariantMap &metadata, qint64 *clock = nullptr);

protected:
    bool insertNewObjectWithID(const QString &uniqueID) override;
    void updateValues(const SPChangeSet::Values &values, const QString &uniqueID) override;
    void deleteObjectWithID(const QString &uniqueID) override;
    void willApplyChangeSet(const SPChangeSet &changeSet) override;
    bool didApplyChangeSet(const SPChangeSet &changeSet, SPApplyResult *result, Error *error) override;
    void didFailToApplyChangeSet(const SPChangeSet &changeSet) override;
    // The turn of the context's SaveWriteScope, which its save takes between objects too.
    std::function<void()> turnBetweenObjects() const override;

private:
    // The object with this unique id, looked up once per apply. Null also when the store cannot be read:
    // the first such error is kept in m_readError and fails the apply, so a failed read is never taken
    // for an object that does not exist (a second insert of it, a reference dropped, a deletion skipped).
    ManagedObject *objectForUniqueID(const QString &uniqueID);
    // Reads the objects of many ids with one fetch per entity.
    void prefetch(const SPChangeSet &changeSet);
    // Sets the waiting to-one values whose target is here now; the text of those still waiting.
    QString linkArrivedTargets();
    // Removes the save records through that id (none for 0) and writes the metadata, in one transaction;
    // false (logged) and *error when the store could not be written.
    bool store(qint64 removeRecordsThrough, const QVariantMap &metadata, Error *error = nullptr);
    // The journal's metadata with these decisions added; empty (logged) when it cannot be made.
    QVariantMap journalAdding(const QList<SPSyncDecision> &decisions) const;

    // The changes not yet pushed and what the store holds, shared with the saves of background contexts.
    class Unsynced;

    ManagedObjectContext &m_context;
    std::shared_ptr<Unsynced> m_unsynced;
    std::shared_ptr<SPChangeSet> m_recording; // what the context's own save records; folded in at commit
    qint64 m_partBytes = kDefaultPartBytes;
    WriteRunner m_writeRunner;
    QHash<QString, ManagedObject *> m_lookup; // during an apply
    QSet<QString> m_missing; // during an apply: ids known to have no object
    // During an apply: to-one values whose target is not here, (object id, key) -> target id.
    QMap<std::pair<QString, QString>, QString> m_missingTargets;
    Error m_readError; // during an apply: the first look-up the store could not answer
    const SyncLog::DecisionCollector *m_syncDecisions = nullptr; // the running sync's
    qsizetype m_decisionsKept = 0; // how many of them the store holds
};
