#include "Sync/Manager/SPSyncEngine.h"

#include "Platform/Foundation/OffMainThread.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Sync/Database/SPDuplicateNumbers.h"
#include "Sync/SPSyncError.h"
#include "Sync/SyncLog.h"

#include <QCoreApplication>
#include <QDateTime>

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <utility>

namespace {

const QString kSyncDomain = QStringLiteral("Sync");
const QString kExceptionKey = QStringLiteral("exception");

// The local changes give way to the incoming ones (deletions win on both sides, the incoming value wins
// where both changed one property); each decision is logged before the sets are reconciled.
void resolveConflicts(SPChangeSet &outgoing, SPChangeSet &incoming)
{
    SyncLog::localChangesGiveWay(outgoing, incoming);
    outgoing.resolveConflictsUsingChangeSet(incoming);
}

// Runs `work` on another thread while the window redraws when `offMainThread`, in place otherwise.
void runWork(bool offMainThread, const std::function<void()> &work)
{
    if (offMainThread)
        OffMainThread::run(work);
    else
        work();
}

// Empties `taken` (tens of thousands of objects' values after a large sync: a good part of a second to
// free), on another thread while the window redraws when `offMainThread`.
template<class T> void letGoOf(T &taken, bool offMainThread)
{
    runWork(offMainThread, [&taken] { taken = T(); });
}

// While a sync takes in what other devices pushed: `flag` is set and no timer of the main thread runs.
class TakingIn
{
public:
    explicit TakingIn(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~TakingIn() { m_flag = false; }
    TakingIn(const TakingIn &) = delete;
    TakingIn &operator=(const TakingIn &) = delete;

private:
    bool &m_flag;
    const TimerHold m_timers;
};

// The store's disk full, as the error or any error under it says (SQLite's own code).
bool storeDiskIsFull(const Error &error)
{
    for (Error cause = error; !cause.isNull();
         cause = cause.userInfo().value(Error::kUnderlyingErrorKey).value<Error>()) {
        if (cause.domain() == ObjectStoreError::kDomain
            && (cause.userInfo().value(QStringLiteral("SQLiteCode")).toInt() & 0xff) == SQLITE_FULL)
            return true;
    }
    return false;
}

// The sync's own error when what the store records of it could not be written.
Error syncStateNotStored(const Error &storeError)
{
    return Error(kSyncDomain, 0,
                 localizedAppString(QStringLiteral("The sync state could not be stored: %1"))
                     .arg(storeError.localizedDescription()),
                 { { Error::kUnderlyingErrorKey, QVariant::fromValue(storeError) } });
}

} // namespace

SPSyncEngine::SPSyncEngine(SPFileBasedSyncAdapter::Timing timing, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
{
    m_betweenParts = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { sync(); });
}

SPSyncEngine::~SPSyncEngine()
{
    // A sync running further up the stack (the session ended while events ran between its parts) stops
    // at once, touching nothing of this engine.
    *m_alive = false;
}

std::unique_ptr<SPSyncManager> SPSyncEngine::makeSyncManager()
{
    return std::make_unique<SPSyncEngine>();
}

void SPSyncEngine::setSyncDataSource(const QString &packagePath, const QString &deviceID, double databaseVersion)
{
    m_packagePath = packagePath;
    m_deviceID = deviceID;
    m_databaseVersion = databaseVersion;
    m_syncAdapter = std::make_unique<SPFileBasedSyncAdapter>(packagePath, m_timing);
    m_syncAdapter->setDelegate(this);
    m_syncAdapter->setBetweenChangeFiles([this] { turnWhileTakingIn(); });
    // Reading and parsing hundreds of change files is most of taking in, and each file written waits for
    // the disk: off the main thread during a sync.
    m_syncAdapter->setFileRunner([this](const std::function<void()> &work) { runDuringSync(work); });
    Error error;
    // A failure is told at the first sync, which tries again.
    if (!ensureRegistered(&error))
        SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
}

bool SPSyncEngine::ensureRegistered(Error *error)
{
    if (!m_syncAdapter)
        return Error::set(error, kSyncDomain, 0, QStringLiteral("The database has no sync folders."));
    if (m_syncAdapter->registeredDevice())
        return true;
    return m_syncAdapter->registerDeviceWithUniqueID(m_deviceID, m_databaseVersion, error).has_value();
}

void SPSyncEngine::pushIterationDependingOnDevice(const QString &copiedDeviceID)
{
    Error error;
    if (!ensureRegistered(&error)) {
        SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        return;
    }
    // The copy holds what the copied store recorded it holds, which its device file may have passed
    // since (or not yet reached).
    const QString storePath = QStringLiteral("%1/%2/%3/%4")
                                  .arg(m_packagePath, INDBLocationCoordinator::kDatabaseFolderName, m_deviceID,
                                       INDBLocationCoordinator::kDatabaseFileName);
    qint64 clock = 0;
    const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStore(storePath);
    QList<SPIterationKey> known = SPCoreDataAdapter::knownKeysInStoreMetadata(metadata, &clock);
    // Of the copied device, the copy holds what its store recorded (nothing when it never pushed): any
    // later iteration of it on file means it pushed since.
    m_copiedDeviceID = copiedDeviceID;
    m_copiedIteration = 0;
    const std::optional<SPDevice> copiedDevice = m_syncAdapter->deviceByUniqueID(copiedDeviceID);
    for (const SPIterationKey &key : std::as_const(known)) {
        if (copiedDevice && key.deviceShortID() == copiedDevice->shortID())
            m_copiedIteration = key.iteration();
    }
    // A store of an earlier build that never recorded what it holds: the copied device's file says it. A
    // store that recorded holding nothing holds nothing, whatever that device pushed since.
    if (!metadata.contains(SPCoreDataAdapter::kKnownKeysKey)) {
        if (const std::optional<SPDevice> copied = copiedDevice) {
            known = m_syncAdapter->iterationInfoForDevice(*copied).knownKeys();
            clock = m_syncAdapter->clockForDevice(*copied);
        }
    }
    std::sort(known.begin(), known.end());
    if (!m_syncAdapter->pushIterationWithDependentKeys(known, nullptr, clock, &error))
        SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
}

void SPSyncEngine::setDatabaseDataSource(ManagedObjectContext *context)
{
    m_databaseAdapter.reset();
    if (!context)
        return;
    m_databaseAdapter = std::make_unique<SPCoreDataAdapter>(*context, m_deviceID);
    // The sync state's writes wait for the disk, on a busy one up to half a second each.
    m_databaseAdapter->setWriteRunner([this](const std::function<void()> &work) { runDuringSync(work); });
    if (!m_copiedDeviceID.isEmpty())
        adoptCopiedSaves();
    // Said again in every device file this device writes, should the first not have been written.
    if (const std::optional<SPSyncFolderFiles::AdoptedSaves> adopted
        = SPSyncFolderFiles::AdoptedSaves::parse(m_databaseAdapter->adoptedSaves());
        adopted && m_syncAdapter && m_syncAdapter->registeredDevice())
        m_syncAdapter->adoptSaves(*adopted, false, nullptr);
}

void SPSyncEngine::adoptCopiedSaves()
{
    const QString copiedDeviceID = std::exchange(m_copiedDeviceID, QString());
    if (!m_syncAdapter || !m_syncAdapter->registeredDevice())
        return;
    // Pushed since the copy: that device is there and pushes the rest itself. Pushing them from here
    // too would give them a second, newer stamp that overwrites what others changed after seeing them.
    const std::optional<SPDevice> copied = m_syncAdapter->deviceByUniqueID(copiedDeviceID);
    if (copied && m_syncAdapter->hasPushedAfter(*copied, m_copiedIteration)) {
        SyncLog::info(QStringLiteral("%1 pushed since its store was copied: the saves it had not pushed are left to it")
                          .arg(copiedDeviceID));
        return;
    }
    Error error;
    qint64 through = 0;
    if (!m_databaseAdapter->adoptSavesOf(copiedDeviceID, &through, &error)) {
        SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        return;
    }
    if (through > 0 && !m_syncAdapter->adoptSaves({ copiedDeviceID, through, {} }, true, &error))
        SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
}

bool SPSyncEngine::leaveAdoptedSaves(Error *error)
{
    const qint64 through = m_syncAdapter->savesAdoptedFrom(m_syncAdapter->registeredDevice()->uniqueID());
    if (through <= 0)
        return true;
    return m_databaseAdapter->forgetSavesThrough(through, error);
}

QHash<QString, qint64> SPSyncEngine::ownSavesPushedElsewhere()
{
    QHash<QString, qint64> limits;
    const QString me = m_syncAdapter->registeredDevice()->uniqueID();
    const std::optional<SPSyncFolderFiles::AdoptedSaves> mine
        = SPSyncFolderFiles::AdoptedSaves::parse(m_databaseAdapter->adoptedSaves());
    const QHash<QString, SPSyncFolderFiles::AdoptedSaves> &adoptions = m_syncAdapter->adoptions();
    for (auto it = adoptions.cbegin(); it != adoptions.cend(); ++it) {
        const SPSyncFolderFiles::AdoptedSaves &adopted = it.value();
        if (it.key() == me || adopted.pushedIn.iteration() <= 0)
            continue;
        // Saves this device made (and left to that device), or the same ones it took over itself.
        const bool ours = adopted.fromDevice == me
            || (mine && mine->fromDevice == adopted.fromDevice && mine->throughRecordID >= adopted.throughRecordID);
        if (!ours)
            continue;
        auto counter = m_adoptedPushCounters.constFind(adopted.pushedIn);
        if (counter == m_adoptedPushCounters.cend()) {
            const std::optional<SPStoredChangeSet> stored = m_syncAdapter->changeSetForKey(adopted.pushedIn);
            if (!stored)
                continue;
            counter = m_adoptedPushCounters.insert(adopted.pushedIn, stored->counter);
        }
        limits.insert(adopted.pushedIn.deviceShortID(), counter.value());
    }
    return limits;
}

void SPSyncEngine::syncAfterDelay(int seconds)
{
    m_timer.start(std::max(0, seconds) * 1000);
}

void SPSyncEngine::fileBasedSyncAdapterDidBecomeDirty(SPFileBasedSyncAdapter &)
{
    if (SPSyncManagerDelegate *observer = delegate())
        observer->fileBasedSyncAdapterDidBecomeDirty();
    else
        syncAfterDelay(0);
}

void SPSyncEngine::sync()
{
    m_timer.stop();
    if (m_syncing) {
        // Asked for while parts are pushed (events run between them): runs once this sync has ended, as
        // what prompted it (another device's files) may have arrived too late for this one.
        m_syncAgain = true;
        return;
    }
    if (!m_databaseAdapter || !m_syncAdapter)
        return;
    m_syncing = true;
    if (SPSyncManagerDelegate *observer = delegate())
        observer->syncManagerWillStartSync(*this);

    Error error;
    Error notice;
    const std::shared_ptr<bool> alive = m_alive;
    SPCoreDataAdapter *const databaseAdapter = m_databaseAdapter.get();
    // With the package folder gone nothing is tried: neither the store's journal nor a sync file would
    // land where it belongs.
    if (ensureRegistered(&error) && m_syncAdapter->checkPackageFolder(&error)) {
        m_syncAdapter->willBeginSync();
        SPChangeSet local;
        // A device that joined at the same moment as another and took the same short id moves first.
        if (takeUpUnrecordedPush(&error) && leaveAdoptedSaves(&error)
            && (!m_syncAdapter->shortIDClashes() || m_syncAdapter->moveToNewShortID(&error))
            && m_databaseAdapter->willBeginSync(&local, &error)) {
            // What the store holds decides what is taken in (a store that never recorded it: the device
            // file's record).
            const QList<SPIterationKey> held = m_databaseAdapter->knownKeys();
            m_syncAdapter->setHeldKeys(held.isEmpty() ? std::nullopt : std::optional<QList<SPIterationKey>>(held));
            SPCoreDataAdapter *const store = m_databaseAdapter.get();
            m_syncAdapter->setObjectIsHere([store](const QString &uniqueID) { return store->hasObjectWithID(uniqueID); });
            SyncLog::DecisionCollector decisions;
            m_databaseAdapter->setSyncDecisions(&decisions);
            m_decisionsStand = false;
            try {
                syncWithChangeSet(local, &notice, &error);
                if (!*alive)
                    return;
            } catch (const std::exception &exception) {
                const QString what = QString::fromUtf8(exception.what());
                error = Error(kSyncDomain, 0, localizedAppString(QStringLiteral("The database could not be synced: %1")).arg(what),
                              { { kExceptionKey, what } });
            }
            // The database closed under the sync: its adapter is gone, and what it had not pushed is in
            // the store for the next time it opens.
            if (m_databaseAdapter.get() == databaseAdapter) {
                // Kept where the user sees them, once what they decided was applied (the apply kept
                // those taken by then).
                if (m_decisionsStand)
                    m_databaseAdapter->recordSyncDecisions();
                m_databaseAdapter->setSyncDecisions(nullptr);
                // A sync whose end the store could not record did not end well: the window says so
                // (the next sync records it), rather than calling it synced.
                Error storeError;
                if (!m_databaseAdapter->didFinishSync(error, &storeError) && error.isNull())
                    error = syncStateNotStored(storeError);
            }
        }
        m_syncAdapter->didFinishSync(error);
    }
    if (error.isNull())
        m_syncAdapter->removeChangeFilesTakenInByAll(QDateTime::currentDateTimeUtc());
    m_syncing = false;
    if (std::exchange(m_syncAgain, false))
        syncAfterDelay(0);

    // A store that cannot be written for want of space fails every sync until there is room, like a full
    // sync folder: a stall the window shows, not an alert at each try. Nothing was lost.
    if (storeDiskIsFull(error))
        error = Error(kSyncDomain, SPSyncError::DiskFull,
                      localizedAppString(QStringLiteral("The disk holding the database is full. Changes are kept "
                                                        "and synced once there is room.")),
                      { { Error::kUnderlyingErrorKey, QVariant::fromValue(error) } });
    SPSyncManagerDelegate *observer = delegate();
    if (!error.isNull()) {
        SyncLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        if (observer)
            observer->syncManagerDidFailSync(*this, error);
        return;
    }
    if (observer) {
        observer->syncManagerDidFinishSync(*this);
        if (!notice.isNull())
            observer->syncManagerDidFinishSyncWithNotice(*this, notice);
    }
}

void SPSyncEngine::runDuringSync(const std::function<void()> &work) const
{
    runWork(m_syncing && m_betweenParts, work);
}

void SPSyncEngine::turnWhileTakingIn()
{
    if (m_takingIn && m_betweenParts)
        m_redraws.turnWhenDue();
}

bool SPSyncEngine::takeUpUnrecordedPush(Error *error)
{
    const std::optional<SPCoreDataAdapter::PushingPart> part = m_databaseAdapter->pushingPart();
    if (!part)
        return true;
    const SPDevice device = *m_syncAdapter->registeredDevice();
    const std::optional<SPIterationInfo> info = part->key.deviceShortID() == device.shortID()
        ? m_syncAdapter->iterationInfoForKey(part->key)
        : std::nullopt;
    if (!info) {
        // Never written (or a copied store's record of another device's push): pushed as usual.
        m_databaseAdapter->dropPushingPart();
        return true;
    }
    // The push went out; only its record failed. Pushing those changes again would give them a newer
    // stamp than edits other devices made since they saw them.
    const QList<SPIterationKey> known = SPIterationKey::newestOfEachDevice(m_databaseAdapter->knownKeys() + info->knownKeys());
    SyncLog::info(QStringLiteral("%1 was pushed but not recorded; its saves are not pushed again")
                      .arg(part->key.stringRepresentation()));
    return m_databaseAdapter->forgetPushedPart(*part, known, m_syncAdapter->clockForDevice(device), error);
}

bool SPSyncEngine::syncWithChangeSet(const SPChangeSet &local, Error *notice, Error *error)
{
    SPChangeSet outgoing = local;
    // Taking in may read hundreds of change files and apply and save tens of thousands of objects: the
    // window keeps redrawing between the files, between the objects and while the save writes, as during
    // an import. Until what is taken in is saved no timer runs (an automatic save would store it half
    // applied, a request of the HTTP service would read it so); the parts are pushed after.
    std::optional<TakingIn> takingIn(std::in_place, m_takingIn);
    std::optional<SaveWriteScope> writes;
    writes.emplace(m_databaseAdapter->managedObjectContext(),
                   m_betweenParts ? SaveWriteScope::Runner(OffMainThread::run) : SaveWriteScope::Runner(),
                   [this] { turnWhileTakingIn(); });
    SPIncomingChanges incoming;
    if (!m_syncAdapter->incomingChangeSet(&incoming, error))
        return false;
    // Saves of this device's that another device pushed for it, having taken them over with a copy of
    // this store (or the same saves this device took over too): this device's later edits of them were
    // made after them and are stamped so; they stand here as they stand everywhere, instead of giving
    // way like an edit made at the same time elsewhere.
    if (const QHash<QString, qint64> ownEarlier = ownSavesPushedElsewhere();
        !ownEarlier.isEmpty() && incoming.changes.hasChanges()) {
        QHash<QString, QSet<QString>> localKeys = m_databaseAdapter->keysSetAfterPart();
        SPCoreDataAdapter::addKeysOf(outgoing, &localKeys);
        incoming.changes.dropValues([&](const QString &uniqueID, const QString &key, const SPChangeStamp &stamp) {
            const auto limit = ownEarlier.constFind(stamp.shortID);
            return limit != ownEarlier.cend() && stamp.counter <= limit.value() && localKeys.value(uniqueID).contains(key);
        });
    }
    turnWhileTakingIn();
    // The values of tens of thousands of objects after a year away, copied out of their stamps and then
    // freed: a good part of a second, on another thread while the window redraws.
    SPChangeSet changes;
    runWork(bool(m_betweenParts), [&changes, &incoming] {
        changes = incoming.changes.changeSet();
        incoming.changes = SPStampedChangeSet();
    });
    if (!changes.insertedObjects().isEmpty()) {
        // A deletion in a later part of the local changes wins over an incoming insert as it would in
        // one push: the insert must not bring back here what that part deletes everywhere.
        for (const QString &uniqueID : m_databaseAdapter->unsyncedDeletionsAfterPart()) {
            if (changes.insertedObjects().contains(uniqueID) || changes.updatedObjects().contains(uniqueID)) {
                SyncLog::decision({ SPSyncDecision::Rule::DeletionWins, uniqueID, {}, QStringLiteral("local deletion"),
                                    QStringLiteral("incoming change"), {}, {} });
                changes.removeObjectWithID(uniqueID);
            }
        }
    }
    resolveConflicts(outgoing, changes);
    turnWhileTakingIn();

    SPApplyResult applied;
    if (changes.hasChanges()) {
        // The window may have changed something while the main thread turned (the files were read
        // meanwhile): saved first, as the sync's start saves pending edits, so that it is recorded as this
        // device's own, goes out with the parts, and a failed apply rolls back only what it applied.
        ManagedObjectContext &context = m_databaseAdapter->managedObjectContext();
        if (context.hasChanges() && !context.save(error))
            return false;
        // The store records what it holds in the same save as the changes that make it hold it.
        m_databaseAdapter->setKnownKeys(incoming.dependentKeys, incoming.clock);
        Error applyError;
        if (!m_databaseAdapter->applyChangeSet(changes, &applied, &applyError)) {
            const SPIterationInfo current = m_syncAdapter->iterationInfoForDevice(*m_syncAdapter->registeredDevice());
            m_databaseAdapter->setKnownKeys(current.knownKeys(), 0);
            return Error::set(error, kSyncDomain, 0,
                              localizedAppString(QStringLiteral("The changes of another device could not be applied: %1"))
                                  .arg(applyError.localizedDescription()),
                              { { Error::kUnderlyingErrorKey, QVariant::fromValue(applyError) } });
        }
        // The apply ended letting go of the objects nobody uses: the checks below have a turn of their own.
        turnWhileTakingIn();
        // Taken in for good, whether or not the push below succeeds: a later sync must not take the same
        // iterations in again over edits saved meanwhile.
        m_syncAdapter->recordTakenIn(incoming.dependentKeys, incoming.clock);
        Error readError;
        const QStringList duplicates = SPDuplicateNumbers::duplicatesAmong(m_databaseAdapter->managedObjectContext(),
                                                                           applied.changedObjects, &readError);
        if (!readError.isNull() && notice)
            *notice = Error(kSyncDomain, 1,
                            localizedAppString(QStringLiteral("After syncing, the documents' numbers could not be "
                                                              "checked for duplicates: %1"))
                                .arg(readError.localizedDescription()),
                            { { Error::kUnderlyingErrorKey, QVariant::fromValue(readError) } });
        else if (!duplicates.isEmpty() && notice)
            *notice = Error(kSyncDomain, 1,
                            localizedAppString(QStringLiteral("After syncing, documents of one number range share a "
                                                              "number. Give one of each a new number:\n%1"))
                                .arg(duplicates.join(QLatin1Char('\n'))));
    }

    writes.reset();
    takingIn.reset();
    m_decisionsStand = true;

    // The local changes go out a part at a time, each its own iteration in the order of the saves, each
    // forgotten once pushed: a failure keeps only what is not pushed yet. Each later part gives way to the
    // incoming changes as the first did.
    for (;;) {
        const std::optional<SPIterationInfo> pushed = m_syncAdapter->pushIterationWithDependentKeys(
            incoming.dependentKeys, &outgoing, incoming.clock, error,
            [this](const SPIterationInfo &info, Error *storeError) {
                // Named in the device file written with it: the devices those saves came from (or that
                // took them over too) tell their pushes apart from edits made at the same time.
                if (m_databaseAdapter->partEndsAdoptedSaves())
                    m_syncAdapter->setAdoptedSavesPushedIn(info.key());
                return m_databaseAdapter->willPushPart(info.key(), storeError);
            },
            m_databaseAdapter->partSavedAt());
        if (!pushed)
            return false;
        m_databaseAdapter->setKnownKeys(pushed->knownKeys(),
                                        m_syncAdapter->clockForDevice(*m_syncAdapter->registeredDevice()));
        Error storeError;
        if (!m_databaseAdapter->didPushPart(&outgoing, &storeError))
            return Error::set(error, syncStateNotStored(storeError));
        if (!outgoing.hasChanges()) {
            // What was left for want of room is taken in by another sync at once.
            m_syncAgain = m_syncAgain || incoming.more;
            letGoOf(changes, bool(m_betweenParts));
            letGoOf(applied, bool(m_betweenParts));
            return true;
        }
        // The window stays responsive between parts, as during an import: it redraws and its timers
        // run, while input waits. The session may end meanwhile (the engine goes, or its database): the
        // sync stops there, everything not pushed being in the store.
        if (m_betweenParts) {
            const std::shared_ptr<bool> alive = m_alive;
            SPCoreDataAdapter *const databaseAdapter = m_databaseAdapter.get();
            const std::function<void()> step = m_betweenParts; // outlives the engine should it go
            step();
            if (!*alive)
                return false;
            if (m_databaseAdapter.get() != databaseAdapter)
                return Error::set(error, kSyncDomain, 0,
                                  QStringLiteral("The database closed during the sync; the rest is pushed when it opens again."));
        }
        // What the apply removed by the store's rules (a line a save added to a document deleted
        // elsewhere) goes out as a deletion of this device's, after the parts saved before the apply.
        // The apply logged the decisions against this part's changes.
        outgoing.resolveConflictsUsingChangeSet(changes);
    }
}
