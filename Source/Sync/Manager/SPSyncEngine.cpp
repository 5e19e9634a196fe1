#include "Sync/Manager/SPSyncEngine.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Sync/Database/SPDuplicateNumbers.h"
#include "Sync/SyncLog.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

namespace {

const QString kSyncDomain = QStringLiteral("Sync");
const QString kExceptionKey = QStringLiteral("exception");

// The local changes give way to the incoming ones (deletions win on both sides, the incoming value wins
// where both changed one property); each decision is logged before the sets are reconciled.
void resolveConflicts(SPChangeSet &outgoing, SPChangeSet &incoming)
{
    using Rule = SPSyncDecision::Rule;
    for (const QString &objectID : incoming.deletedObjects()) {
        if (outgoing.insertedObjects().contains(objectID) || outgoing.updatedObjects().contains(objectID))
            SyncLog::decision({ Rule::DeletionWins, objectID, {}, QStringLiteral("incoming deletion"),
                                QStringLiteral("local change") });
    }
    for (const QString &objectID : outgoing.deletedObjects()) {
        if (incoming.insertedObjects().contains(objectID) || incoming.updatedObjects().contains(objectID))
            SyncLog::decision({ Rule::DeletionWins, objectID, {}, QStringLiteral("local deletion"),
                                QStringLiteral("incoming change") });
    }
    for (auto it = incoming.updatedObjects().cbegin(); it != incoming.updatedObjects().cend(); ++it) {
        if (outgoing.deletedObjects().contains(it.key()))
            continue;
        const SPChangeSet::Values local = outgoing.updatedObjects().value(
            it.key(), outgoing.insertedObjects().value(it.key()));
        for (auto value = it.value().cbegin(); value != it.value().cend(); ++value) {
            if (local.contains(value.key()) && local.value(value.key()) != value.value())
                SyncLog::decision({ Rule::IncomingWins, it.key(), value.key(), QStringLiteral("incoming"),
                                    QStringLiteral("local") });
        }
    }
    outgoing.resolveConflictsUsingChangeSet(incoming);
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

SPSyncEngine::~SPSyncEngine() = default;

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
    QList<SPIterationKey> known
        = SPCoreDataAdapter::knownKeysInStoreMetadata(PersistentStoreCoordinator::metadataForPersistentStore(storePath), &clock);
    if (known.isEmpty()) {
        if (const std::optional<SPDevice> copied = m_syncAdapter->deviceByUniqueID(copiedDeviceID)) {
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
    if (context)
        m_databaseAdapter = std::make_unique<SPCoreDataAdapter>(*context, m_deviceID);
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
    if (ensureRegistered(&error)) {
        m_syncAdapter->willBeginSync();
        SPChangeSet local;
        if (m_databaseAdapter->willBeginSync(&local, &error)) {
            try {
                syncWithChangeSet(local, &notice, &error);
            } catch (const std::exception &exception) {
                const QString what = QString::fromUtf8(exception.what());
                error = Error(kSyncDomain, 0, localizedAppString(QStringLiteral("The database could not be synced: %1")).arg(what),
                              { { kExceptionKey, what } });
            }
            m_databaseAdapter->didFinishSync(error);
        }
        m_syncAdapter->didFinishSync(error);
    }
    m_syncing = false;
    if (std::exchange(m_syncAgain, false))
        syncAfterDelay(0);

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

bool SPSyncEngine::syncWithChangeSet(const SPChangeSet &local, Error *notice, Error *error)
{
    SPChangeSet outgoing = local;
    SPIncomingChanges incoming;
    if (!m_syncAdapter->incomingChangeSet(&incoming, error))
        return false;
    SPChangeSet changes = incoming.changes.changeSet();
    if (!changes.insertedObjects().isEmpty()) {
        // A deletion in a later part of the local changes wins over an incoming insert as it would in
        // one push: the insert must not bring back here what that part deletes everywhere.
        for (const QString &uniqueID : m_databaseAdapter->unsyncedDeletionsAfterPart()) {
            if (changes.insertedObjects().contains(uniqueID) || changes.updatedObjects().contains(uniqueID)) {
                SyncLog::decision({ SPSyncDecision::Rule::DeletionWins, uniqueID, {}, QStringLiteral("local deletion"),
                                    QStringLiteral("incoming change") });
                changes.removeObjectWithID(uniqueID);
            }
        }
    }
    resolveConflicts(outgoing, changes);

    SPApplyResult applied;
    if (changes.hasChanges()) {
        // The store records what it holds in the same save as the changes that make it hold it.
        m_databaseAdapter->setKnownKeys(incoming.dependentKeys, incoming.clock, false);
        Error applyError;
        if (!m_databaseAdapter->applyChangeSet(changes, &applied, &applyError)) {
            const SPIterationInfo current = m_syncAdapter->iterationInfoForDevice(*m_syncAdapter->registeredDevice());
            m_databaseAdapter->setKnownKeys(current.knownKeys(), 0, false);
            return Error::set(error, kSyncDomain, 0,
                              localizedAppString(QStringLiteral("The changes of another device could not be applied: %1"))
                                  .arg(applyError.localizedDescription()),
                              { { Error::kUnderlyingErrorKey, QVariant::fromValue(applyError) } });
        }
        for (const QString &uniqueID : std::as_const(applied.cascadedDeletions))
            outgoing.deleteObjectWithID(uniqueID);
        const QStringList duplicates
            = SPDuplicateNumbers::duplicatesAmong(m_databaseAdapter->managedObjectContext(), applied.changedObjects);
        if (!duplicates.isEmpty() && notice)
            *notice = Error(kSyncDomain, 1,
                            localizedAppString(QStringLiteral("After syncing, documents of one number range share a "
                                                              "number. Give one of each a new number:\n%1"))
                                .arg(duplicates.join(QLatin1Char('\n'))));
    }

    // The local changes go out a part at a time, each its own iteration in the order of the saves, each
    // forgotten once pushed: a failure keeps only what is not pushed yet. Each later part gives way to the
    // incoming changes as the first did.
    for (;;) {
        const std::optional<SPIterationInfo> pushed
            = m_syncAdapter->pushIterationWithDependentKeys(incoming.dependentKeys, &outgoing, incoming.clock, error);
        if (!pushed)
            return false;
        m_databaseAdapter->setKnownKeys(pushed->knownKeys(),
                                        m_syncAdapter->clockForDevice(*m_syncAdapter->registeredDevice()), false);
        Error storeError;
        if (!m_databaseAdapter->didPushPart(&outgoing, &storeError))
            return Error::set(error, kSyncDomain, 0,
                              localizedAppString(QStringLiteral("The sync state could not be stored: %1"))
                                  .arg(storeError.localizedDescription()),
                              { { Error::kUnderlyingErrorKey, QVariant::fromValue(storeError) } });
        if (!outgoing.hasChanges()) {
            // What was left for want of room is taken in by another sync at once.
            m_syncAgain = m_syncAgain || incoming.more;
            return true;
        }
        // The window stays responsive between parts, as during an import: it redraws and its timers
        // run, while input waits.
        if (m_betweenParts)
            m_betweenParts();
        resolveConflicts(outgoing, changes);
        // What the apply removed by the store's rules is gone here: a later part must not bring it back
        // elsewhere (a line a later save added to a document deleted elsewhere).
        for (const QString &uniqueID : std::as_const(applied.cascadedDeletions)) {
            if (outgoing.insertedObjects().contains(uniqueID) || outgoing.updatedObjects().contains(uniqueID))
                outgoing.deleteObjectWithID(uniqueID);
        }
    }
}
