#include "Sync/Database/SPCoreDataAdapter.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Sync/Database/FetchByValues.h"
#include "Sync/Decisions/SPSyncDecisionJournal.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"
#include "Sync/SyncLog.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

const QString SPCoreDataAdapter::kUnsyncedChangesKey = QStringLiteral("SPUnsyncedChanges");
const QString SPCoreDataAdapter::kUnsyncedDeviceKey = QStringLiteral("SPUnsyncedDevice");
const QString SPCoreDataAdapter::kKnownKeysKey = QStringLiteral("SPKnownKeys");
const QString SPCoreDataAdapter::kClockKey = QStringLiteral("SPClock");
const QString SPCoreDataAdapter::kPushingPartKey = QStringLiteral("SPPushingPart");
const QString SPCoreDataAdapter::kAdoptedSavesKey = QStringLiteral("SPAdoptedSaves");
const QString SPCoreDataAdapter::kMissingTargetsKey = QStringLiteral("SPMissingTargets");
const QString SPCoreDataAdapter::kAdoptedThroughKey = QStringLiteral("SPAdoptedThrough");

namespace {

// Up to this many ids of one entity are looked up one by one (an indexed query each); more are read
// with one fetch of the entity.
constexpr qsizetype kSingleLookups = 16;

const EntityDescription *entityOfUniqueID(const ManagedObjectModel &model, const QString &uniqueID)
{
    const QString name = SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID);
    const EntityDescription *entity = name.isEmpty() ? nullptr : model.entity(name);
    return entity && !entity->isAbstract() ? entity : nullptr;
}

// The value an attribute takes from a change file, or nullopt when it cannot take it.
std::optional<QVariant> attributeValue(const AttributeDescription &attribute, const QVariant &value)
{
    if (SPChangeSet::isClearedValue(value))
        return attribute.optional ? std::optional<QVariant>(QVariant()) : std::nullopt;
    const QVariant coerced = attribute.coerced(value);
    if (!coerced.isValid() || coerced.isNull())
        return std::nullopt;
    const auto inRange = [&](qint64 low, qint64 high) {
        const qint64 number = coerced.toLongLong();
        return number >= low && number <= high;
    };
    if (attribute.type == AttributeType::Integer16 && !inRange(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()))
        return std::nullopt;
    if (attribute.type == AttributeType::Integer32 && !inRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return coerced;
}

// Of a one-to-one pair both sides are recorded, but only one is taken from change files: two devices
// that each set a different object on the shared side (each adds a contact to one client, which becomes
// its default) would otherwise end, through the other side's inverse, with whichever was applied last.
// The side taken is the one on the object the other belongs to (a client's default contact, not the
// contact's default-of-client); where neither belongs to the other, the side whose entity sorts first.
bool isTakenSide(const RelationshipDescription &relationship)
{
    const RelationshipDescription *inverse = relationship.inverse;
    if (relationship.toMany || !inverse || inverse->toMany || !relationship.destination || !relationship.entity)
        return true;
    const auto belongs = [](const EntityDescription *member, const EntityDescription *owner,
                            const RelationshipDescription *besides) {
        return std::any_of(member->relationships().cbegin(), member->relationships().cend(),
                           [&](const RelationshipDescription *other) {
                               return other != besides && !other->toMany && other->destination
                                   && owner->isKindOf(other->destination);
                           });
    };
    const bool destinationBelongsHere = belongs(relationship.destination, relationship.entity, inverse);
    if (destinationBelongsHere != belongs(relationship.entity, relationship.destination, &relationship))
        return destinationBelongsHere;
    return std::pair(relationship.entity->name(), relationship.name) < std::pair(inverse->entity->name(), inverse->name);
}

} // namespace

namespace {

void logUnreadable(const Error &error)
{
    SyncLog::error(QStringLiteral("Error: the changes not yet synced could not be read: %1").arg(error.toString()));
}

} // namespace

// The changes not yet pushed live in the store, one save record per save; they are read and joined only
// when a sync takes them (or someone asks), so neither a long import nor opening the store holds them all.
class SPCoreDataAdapter::Unsynced : public SPSaveRecordSink
{
public:
    Unsynced(std::shared_ptr<PersistentStoreCoordinator> coordinator, QString deviceUniqueID)
        : m_coordinator(std::move(coordinator))
        , m_deviceUniqueID(std::move(deviceUniqueID))
    { }

    // Only this save's changes are archived: what earlier saves recorded is in their own records.
    SaveAdditions additionsForSave(const SPChangeSet &recorded) override
    {
        const std::lock_guard lock(m_mutex);
        // The apply's own save: what the store's rules deleted along with the incoming deletions is this
        // device's change, stored with the apply so it is pushed even after a crash; so is what the window
        // changed in the apply's turns, the only thing the apply's save records, and later than the rest.
        const bool apply = &recorded == m_applyRecording;
        SPChangeSet joined;
        const SPChangeSet *changes = recorded.hasChanges() ? &recorded : nullptr;
        if (apply && m_applyRecord.hasChanges()) {
            joined = m_applyRecord;
            joined.mergeWithChangeSet(recorded);
            changes = &joined;
        }
        // Stamped now, one above everything the store held and every save before it: pushed later, it
        // still ranks below any edit made after seeing it, however much this device took in meanwhile,
        // and two devices pushing it (a copied store's) give it the same stamp.
        if (changes)
            ++m_clock;
        SaveAdditions additions(metadataLocked());
        if (apply)
            additions.metadata.insert(m_applyMetadata);
        if (!changes)
            return additions;
        Error error;
        additions.record = SPSyncFolderFiles::changeFileData(*changes, m_clock, &error);
        additions.recordOwner = m_deviceUniqueID;
        if (additions.record.isEmpty())
            SyncLog::error(QStringLiteral("Error: the changes not yet synced could not be stored: %1").arg(error.toString()));
        return additions;
    }

    // A save whose changes could not be archived still saved them: they are kept here and pushed last.
    void saveDidEnd(const SPChangeSet &recorded, bool committed, qint64 recordID) override
    {
        if (!committed || recordID > 0 || !recorded.hasChanges())
            return;
        const std::lock_guard lock(m_mutex);
        m_unstored.mergeWithChangeSet(recorded);
    }

    // Changes an earlier build kept in the metadata ("SPUnsyncedChanges", all of them in one archive)
    // become this device's first save record, as they are; another device's are dropped (a copied store:
    // they are that device's to push). Where the store cannot be written they stay in the metadata: read
    // first at each sync, removed by the first that succeeds.
    void takeUpEarlierMetadata()
    {
        const QVariantMap metadata = m_coordinator->metadata();
        {
            const std::lock_guard lock(m_mutex);
            m_knownKeys = metadata.value(kKnownKeysKey).toString();
            m_clock = metadata.value(kClockKey).toLongLong();
            m_pushing = metadata.value(kPushingPartKey).toString();
            m_missingTargets = metadata.value(kMissingTargetsKey).toString();
            m_adoptedThroughID = metadata.value(kAdoptedThroughKey).toLongLong();
        }
        if (!metadata.contains(kUnsyncedChangesKey) && !metadata.contains(kUnsyncedDeviceKey))
            return;
        const bool mine = metadata.value(kUnsyncedDeviceKey).toString() == m_deviceUniqueID;
        const QByteArray legacy = metadata.value(kUnsyncedChangesKey).toByteArray();
        std::vector<SaveRecord> moved;
        if (mine && !legacy.isEmpty())
            moved.push_back({ 0, m_deviceUniqueID, legacy });
        Error error;
        if (m_coordinator->updateSaveRecords(0, moved, { { kUnsyncedChangesKey, QVariant() }, { kUnsyncedDeviceKey, QVariant() } }, &error))
            return;
        SyncLog::error(QStringLiteral("Error: the sync state could not be stored: %1").arg(error.toString()));
        const std::lock_guard lock(m_mutex);
        m_legacyInStore = true;
        if (mine)
            m_legacy = legacy;
    }

    // What a sync would take now, in all its parts, without taking it.
    SPChangeSet unsynced() const
    {
        Part all = read(0);
        const std::lock_guard lock(m_mutex);
        all.changes.mergeWithChangeSet(m_partUnstored);
        all.changes.mergeWithChangeSet(m_unstored);
        return all.changes;
    }

    // Detaches the next part of what is not yet pushed: the records after those already pushed, about
    // `maxBytes` of them (at least one save's), joined; an earlier build's metadata first, and, once the
    // records are all read, the changes no record holds last. What is saved from now on comes after it.
    SPChangeSet detachPart(qint64 maxBytes)
    {
        Part part = read(maxBytes);
        const std::lock_guard lock(m_mutex);
        m_partThroughID = part.throughID;
        m_partHoldsLegacy = part.holdsLegacy;
        if (part.reachedEnd && m_unstored.hasChanges()) {
            m_partUnstored = std::move(m_unstored);
            m_unstored = SPChangeSet();
            part.changes.mergeWithChangeSet(m_partUnstored);
            part.unstamped = true;
        }
        m_partSavedAt = part.unstamped ? 0 : part.savedAt;
        m_partEndsAdopted = part.holdsAdopted && part.throughID >= m_adoptedThroughID;
        return std::move(part.changes);
    }

    // The store update that records that the detached part was pushed: its records go, with what an
    // earlier build kept in the metadata when the part held it.
    std::pair<qint64, QVariantMap> updateForPushedPart() const
    {
        const std::lock_guard lock(m_mutex);
        QVariantMap metadata = metadataLocked();
        metadata.insert(kPushingPartKey, QVariant());
        if (m_partHoldsLegacy) {
            metadata.insert(kUnsyncedChangesKey, QVariant());
            metadata.insert(kUnsyncedDeviceKey, QVariant());
        }
        return { m_partThroughID, metadata };
    }

    // Once that update is stored (or not). Records a push could not remove stay, with the record of
    // which iteration took them (pushingPart), so the next sync forgets them instead of pushing them again.
    void partPushed(bool stored)
    {
        const std::lock_guard lock(m_mutex);
        if (stored) {
            m_pushing.clear();
            m_removedThroughID = std::max(m_removedThroughID, m_partThroughID);
            if (m_partHoldsLegacy) {
                m_legacyInStore = false;
                m_legacy.clear();
            }
        }
        m_partUnstored = SPChangeSet();
        m_partThroughID = 0;
        m_partHoldsLegacy = false;
        m_partSavedAt = 0;
        m_partEndsAdopted = false;
    }

    // The detached part was not pushed: its records stay in the store, and what only memory held goes
    // back in front of what was saved since.
    void partNotPushed()
    {
        const std::lock_guard lock(m_mutex);
        if (m_partUnstored.hasChanges()) {
            m_partUnstored.mergeWithChangeSet(m_unstored);
            m_unstored = std::move(m_partUnstored);
            m_partUnstored = SPChangeSet();
        }
        m_partThroughID = 0;
        m_partHoldsLegacy = false;
        m_partSavedAt = 0;
        m_partEndsAdopted = false;
    }

    // The objects deleted by what is not yet pushed beyond the detached part, as the joined changes would
    // hold them (a later insert of the id takes it back). Read a record at a time: only ids are kept.
    QSet<QString> deletionsAfterPart() const
    {
        qint64 after = 0;
        {
            const std::lock_guard lock(m_mutex);
            after = std::max(m_removedThroughID, m_partThroughID);
        }
        QSet<QString> deleted;
        forEachRecordAfter(after, false, [&deleted](const SPChangeSet &changes, bool) {
            for (auto it = changes.insertedObjects().cbegin(); it != changes.insertedObjects().cend(); ++it)
                deleted.remove(it.key());
            deleted.unite(changes.deletedObjects());
        });
        return deleted;
    }

    // What of the incoming changes overrules changes not yet pushed (the detached part included): the
    // values of the properties they set, as updates, and the deletions of objects they insert or change.
    // Stored with the apply, these stand over those local changes should the push fail and the records
    // be pushed again, as they do in this store: a save pushed late goes out under the stamp it was made
    // with, below what overruled it here, and a device that had taken that in before would bring back
    // an object deleted everywhere else. The decisions against changes beyond the detached part are
    // logged here, as the sync logs those against the part: should the sync end before their part
    // goes, the apply has decided them all the same. Read a record at a time.
    SPChangeSet changesTakenOverLocalOnes(const SPChangeSet &incoming) const
    {
        SPChangeSet takenOver;
        if (!incoming.hasChanges())
            return takenOver;
        SPChangeSet overruledLater; // the newest local values beyond the part that give way
        const auto note = [&](const SPChangeSet &changes, bool inPart) {
            for (const SPChangeSet::ObjectValues *objects : { &changes.insertedObjects(), &changes.updatedObjects() }) {
                for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
                    if (incoming.deletedObjects().contains(it.key())) {
                        takenOver.deleteObjectWithID(it.key());
                        if (!inPart)
                            overruledLater.updateValues(it.value(), it.key());
                        continue;
                    }
                    const SPChangeSet::Values theirs
                        = incoming.updatedObjects().value(it.key(), incoming.insertedObjects().value(it.key()));
                    SPChangeSet::Values taken;
                    SPChangeSet::Values mine;
                    for (auto value = it.value().cbegin(); value != it.value().cend(); ++value) {
                        if (theirs.contains(value.key())) {
                            taken.insert(value.key(), theirs.value(value.key()));
                            mine.insert(value.key(), value.value());
                        }
                    }
                    takenOver.updateValues(taken, it.key());
                    if (!inPart)
                        overruledLater.updateValues(mine, it.key());
                }
            }
        };
        QByteArray legacy;
        {
            const std::lock_guard lock(m_mutex);
            if (m_legacyInStore)
                legacy = m_legacy;
        }
        if (!legacy.isEmpty()) {
            if (const std::optional<SPChangeSet> changes = SPChangeSet::fromArchivedData(legacy))
                note(*changes, true);
        }
        forEachRecordAfter(removedThrough(), true, note);
        SyncLog::localChangesGiveWay(overruledLater, incoming);
        return takenOver;
    }

    QVariantMap metadata() const
    {
        const std::lock_guard lock(m_mutex);
        return metadataLocked();
    }

    void setKnownKeys(QString knownKeys, qint64 clock)
    {
        const std::lock_guard lock(m_mutex);
        m_knownKeys = std::move(knownKeys);
        m_clock = std::max(m_clock, clock);
    }

    // The changes the next save of the context recording into `recording` stores as this device's own
    // (none: empty changes), and metadata it writes besides.
    void setApplyRecord(const SPChangeSet *recording, SPChangeSet changes, QVariantMap metadata)
    {
        const std::lock_guard lock(m_mutex);
        m_applyRecording = recording;
        m_applyRecord = std::move(changes);
        m_applyMetadata = std::move(metadata);
    }

    QString knownKeys() const
    {
        const std::lock_guard lock(m_mutex);
        return m_knownKeys;
    }

    // "SPMissingTargets": written with the next save.
    QString missingTargets() const
    {
        const std::lock_guard lock(m_mutex);
        return m_missingTargets;
    }

    void setMissingTargets(QString text)
    {
        const std::lock_guard lock(m_mutex);
        m_missingTargets = std::move(text);
    }

    // The iteration the detached part is about to be pushed as: "<key> <newest record>".
    void setPushing(const QString &key)
    {
        const std::lock_guard lock(m_mutex);
        m_pushing = key.isEmpty() ? QString() : QStringLiteral("%1 %2").arg(key).arg(m_partThroughID);
    }

    QString pushing() const
    {
        const std::lock_guard lock(m_mutex);
        return m_pushing;
    }

    const QString &deviceUniqueID() const { return m_deviceUniqueID; }

    qint64 partSavedAt() const
    {
        const std::lock_guard lock(m_mutex);
        return m_partSavedAt;
    }

    bool partEndsAdopted() const
    {
        const std::lock_guard lock(m_mutex);
        return m_partEndsAdopted;
    }

    // The keys each object's values not yet pushed beyond the detached part set. Read a record at a time.
    QHash<QString, QSet<QString>> keysSetAfterPart() const
    {
        qint64 after = 0;
        {
            const std::lock_guard lock(m_mutex);
            after = std::max(m_removedThroughID, m_partThroughID);
        }
        QHash<QString, QSet<QString>> keys;
        forEachRecordAfter(after, false, [&keys](const SPChangeSet &changes, bool) { addKeysOf(changes, &keys); });
        return keys;
    }

    void setAdoptedThrough(qint64 recordID)
    {
        const std::lock_guard lock(m_mutex);
        m_adoptedThroughID = recordID;
    }

    qint64 removedThrough() const
    {
        const std::lock_guard lock(m_mutex);
        return m_removedThroughID;
    }

    // A part pushed whose records a failure kept: they go now, through `throughID`.
    void forgotThrough(qint64 throughID)
    {
        const std::lock_guard lock(m_mutex);
        m_removedThroughID = std::max(m_removedThroughID, throughID);
        m_pushing.clear();
    }

private:
    QVariantMap metadataLocked() const
    {
        return { { kKnownKeysKey, m_knownKeys },
                 { kClockKey, m_clock },
                 { kPushingPartKey, m_pushing.isEmpty() ? QVariant() : QVariant(m_pushing) },
                 { kMissingTargetsKey, m_missingTargets.isEmpty() ? QVariant() : QVariant(m_missingTargets) } };
    }

    // Calls `visit` with each of this device's records after `after`, in their order, then with the
    // changes no record holds (the detached part's too when `withPart`).
    // `visit` is told whether the changes are in the detached part.
    void forEachRecordAfter(qint64 after, bool withPart, const std::function<void(const SPChangeSet &, bool inPart)> &visit) const
    {
        qint64 partThrough = 0;
        {
            const std::lock_guard lock(m_mutex);
            partThrough = m_partThroughID;
        }
        for (;;) {
            std::vector<SaveRecord> records;
            Error error;
            if (!m_coordinator || !m_coordinator->saveRecords(&records, &error, after, 1)) {
                logUnreadable(error);
                break;
            }
            if (records.empty())
                break;
            after = records.back().id;
            if (records.back().owner != m_deviceUniqueID)
                continue;
            if (std::optional<SPChangeSet> changes = SPChangeSet::fromArchivedData(records.back().data, &error))
                visit(*changes, after <= partThrough);
            else
                logUnreadable(error);
        }
        SPChangeSet partUnstored;
        SPChangeSet unstored;
        {
            const std::lock_guard lock(m_mutex);
            if (withPart)
                partUnstored = m_partUnstored;
            unstored = m_unstored;
        }
        visit(partUnstored, true);
        visit(unstored, false);
    }

    struct Part
    {
        SPChangeSet changes;
        qint64 throughID = 0; // the newest record read, whoever's
        bool holdsLegacy = false;
        bool reachedEnd = false; // no record after it (when it was read)
        qint64 savedAt = 0; // the stamp counter of its newest save
        bool holdsAdopted = false; // it holds saves taken over with a copied store
        bool unstamped = false; // it holds changes saved without a stamp (an earlier build's)
    };

    // This device's changes the store holds beyond what was pushed: the earlier build's first, then the
    // records, joined in their order; up to `maxBytes` of this device's records (0: all; at least one),
    // more while they join into nothing. A record that would take the part past `maxBytes` starts the
    // next part: decoding, joining and archiving a part holds the thread, and an import's records are
    // large. Read outside the lock: a background save holds the store's lock while it takes this one.
    Part read(qint64 maxBytes) const
    {
        Part part;
        {
            const std::lock_guard lock(m_mutex);
            part.throughID = m_removedThroughID;
            if (m_legacyInStore) {
                part.holdsLegacy = true;
                part.unstamped = true;
                Error error;
                std::optional<SPChangeSet> legacy;
                if (!m_legacy.isEmpty() && !(legacy = SPChangeSet::fromArchivedData(m_legacy, &error)))
                    logUnreadable(error);
                if (legacy)
                    part.changes = std::move(*legacy);
            }
        }
        qint64 joined = 0; // bytes of this device's records in the part
        qint64 adoptedThrough = 0;
        {
            const std::lock_guard lock(m_mutex);
            adoptedThrough = m_adoptedThroughID;
        }
        while (!part.reachedEnd && (maxBytes <= 0 || !part.changes.hasChanges())) {
            std::vector<SaveRecord> records;
            Error error;
            if (!m_coordinator || !m_coordinator->saveRecords(&records, &error, part.throughID, maxBytes)) {
                logUnreadable(error);
                break;
            }
            qint64 bytes = 0;
            bool full = false;
            for (const SaveRecord &record : records) {
                const bool mine = record.owner == m_deviceUniqueID;
                if (mine && maxBytes > 0 && part.changes.hasChanges()
                    && (joined + record.data.size() > maxBytes || (part.holdsAdopted && record.id > adoptedThrough))) {
                    // Saves taken over with a copied store go out in parts of their own, stamped as their
                    // device would stamp them, not with this device's later saves.
                    full = true;
                    break;
                }
                part.throughID = record.id;
                bytes += record.data.size();
                if (!mine)
                    continue;
                joined += record.data.size();
                part.holdsAdopted = part.holdsAdopted || record.id <= adoptedThrough;
                std::optional<SPStoredChangeSet> stored = SPSyncFolderFiles::readChangeFile(record.data, 0, &error);
                if (!stored) {
                    logUnreadable(error);
                    continue;
                }
                part.savedAt = std::max(part.savedAt, stored->counter);
                part.unstamped = part.unstamped || stored->counter <= 0;
                if (!part.changes.hasChanges())
                    part.changes = std::move(stored->changeSet);
                else
                    part.changes.mergeWithChangeSet(stored->changeSet);
            }
            part.reachedEnd = maxBytes <= 0 || (!full && bytes < maxBytes);
        }
        return part;
    }

    const std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    mutable std::mutex m_mutex; // guards what follows
    QString m_deviceUniqueID;
    SPChangeSet m_unstored; // saved, but not in a record
    qint64 m_removedThroughID = 0; // the newest record a pushed part removed
    // The detached part: its newest record, whether it holds the earlier build's changes, and the changes
    // no record holds that it took.
    qint64 m_partThroughID = 0;
    bool m_partHoldsLegacy = false;
    SPChangeSet m_partUnstored;
    // Changes an earlier build kept in the metadata, still there (the store could not be written).
    bool m_legacyInStore = false;
    QByteArray m_legacy;
    QString m_knownKeys;
    qint64 m_clock = 0;
    QString m_pushing; // "SPPushingPart"
    QString m_missingTargets; // "SPMissingTargets"
    qint64 m_adoptedThroughID = 0; // "SPAdoptedThrough"
    qint64 m_partSavedAt = 0; // the detached part's stamp counter when its saves were made (0: none)
    bool m_partEndsAdopted = false; // the detached part holds the last of the saves taken over
    const SPChangeSet *m_applyRecording = nullptr;
    SPChangeSet m_applyRecord;
    QVariantMap m_applyMetadata;
};

SPCoreDataAdapter::SPCoreDataAdapter(ManagedObjectContext &context, QString deviceUniqueID)
    : m_context(context)
    , m_unsynced(std::make_shared<Unsynced>(context.sharedCoordinator(), deviceUniqueID))
{
    if (m_context.persistentStoreCoordinator() && m_context.persistentStoreCoordinator()->hasStore())
        m_unsynced->takeUpEarlierMetadata();
    m_recording = ContextSync::recordSavesInto(m_context, m_unsynced);
    ContextSync::setSaveRecordSink(m_context, m_unsynced);
}

SPCoreDataAdapter::~SPCoreDataAdapter()
{
    if (ContextSync::saveRecordSink(m_context) == m_unsynced) {
        ContextSync::setSaveRecordSink(m_context, nullptr);
        ContextSync::recordSavesInto(m_context, nullptr);
    }
}

SPChangeSet SPCoreDataAdapter::unsyncedChangeSet() const
{
    return m_unsynced->unsynced();
}

bool SPCoreDataAdapter::store(qint64 removeRecordsThrough, const QVariantMap &metadata, Error *error)
{
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator || !coordinator->hasStore())
        return Error::set(error, QStringLiteral("Sync"), 0, QStringLiteral("The database has no store."));
    Error storeError;
    bool stored = false;
    const auto write
        = [&] { stored = coordinator->updateSaveRecords(removeRecordsThrough, {}, metadata, &storeError); };
    if (m_writeRunner)
        m_writeRunner(write);
    else
        write();
    if (!stored) {
        SyncLog::error(QStringLiteral("Error: the sync state could not be stored: %1").arg(storeError.toString()));
        return Error::set(error, storeError);
    }
    return true;
}

bool SPCoreDataAdapter::willBeginSync(SPChangeSet *unsynced, Error *error)
{
    // Pending edits are saved first, so they are recorded, and so applying and undoing an apply never
    // touches an edit that is not saved.
    if (m_context.hasChanges() && !m_context.save(error))
        return false;
    *unsynced = m_unsynced->detachPart(m_partBytes);
    return true;
}

bool SPCoreDataAdapter::didPushPart(SPChangeSet *next, Error *error)
{
    const auto [removeThrough, metadata] = m_unsynced->updateForPushedPart();
    const bool stored = store(removeThrough, metadata, error);
    m_unsynced->partPushed(stored);
    if (!stored)
        return false;
    *next = m_unsynced->detachPart(m_partBytes);
    return true;
}

bool SPCoreDataAdapter::willPushPart(const SPIterationKey &key, Error *error)
{
    m_unsynced->setPushing(key.stringRepresentation());
    if (store(0, m_unsynced->metadata(), error))
        return true;
    m_unsynced->setPushing({});
    return false;
}

std::optional<SPCoreDataAdapter::PushingPart> SPCoreDataAdapter::pushingPart() const
{
    const QStringList pieces = m_unsynced->pushing().split(QLatin1Char(' '));
    const std::optional<SPIterationKey> key = pieces.size() == 2 ? SPIterationKey::parse(pieces[0]) : std::nullopt;
    bool ok = false;
    const qint64 throughID = pieces.size() == 2 ? pieces[1].toLongLong(&ok) : 0;
    if (!key || !ok)
        return std::nullopt;
    return PushingPart { *key, throughID };
}

bool SPCoreDataAdapter::forgetPushedPart(const PushingPart &part, const QList<SPIterationKey> &knownKeys, qint64 clock,
                                         Error *error)
{
    setKnownKeys(knownKeys, clock);
    QVariantMap metadata = m_unsynced->metadata();
    metadata.insert(kPushingPartKey, QVariant());
    if (!store(part.throughRecordID, metadata, error))
        return false;
    m_unsynced->forgotThrough(part.throughRecordID);
    return true;
}

bool SPCoreDataAdapter::adoptSavesOf(const QString &deviceUniqueID, qint64 *throughRecordID, Error *error)
{
    *throughRecordID = 0;
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator || !coordinator->hasStore())
        return Error::set(error, QStringLiteral("Sync"), 0, QStringLiteral("The database has no store."));
    // Appended again under this device's name, in their order, after every record the copy holds.
    std::vector<SaveRecord> adopted;
    for (qint64 after = 0;;) {
        std::vector<SaveRecord> records;
        if (!coordinator->saveRecords(&records, error, after, kDefaultPartBytes))
            return false;
        if (records.empty())
            break;
        after = records.back().id;
        for (SaveRecord &record : records) {
            if (record.owner != deviceUniqueID)
                continue;
            *throughRecordID = record.id;
            adopted.push_back({ 0, m_unsynced->deviceUniqueID(), std::move(record.data) });
        }
    }
    const QVariant text = adopted.empty() ? QVariant() : QVariant(QStringLiteral("%1 %2").arg(deviceUniqueID).arg(*throughRecordID));
    if (!coordinator->updateSaveRecords(*throughRecordID, adopted, { { kAdoptedSavesKey, text } }, error)) {
        *throughRecordID = 0;
        return false;
    }
    if (adopted.empty())
        return true;
    SyncLog::info(QStringLiteral("%1 saves %2 had not pushed are pushed from here").arg(adopted.size()).arg(deviceUniqueID));
    // Where they end under their new ids: they are pushed apart from this device's own saves. Should
    // that not be stored, they go out with them, under the stamp of the newest.
    qint64 newest = 0;
    for (qint64 after = *throughRecordID;;) {
        std::vector<SaveRecord> records;
        Error readError;
        if (!coordinator->saveRecords(&records, &readError, after, kDefaultPartBytes) || records.empty())
            break;
        after = records.back().id;
        for (const SaveRecord &record : records) {
            if (record.owner == m_unsynced->deviceUniqueID())
                newest = record.id;
        }
    }
    if (newest > 0 && store(0, { { kAdoptedThroughKey, newest } }))
        m_unsynced->setAdoptedThrough(newest);
    return true;
}

qint64 SPCoreDataAdapter::partSavedAt() const
{
    return m_unsynced->partSavedAt();
}

bool SPCoreDataAdapter::partEndsAdoptedSaves() const
{
    return m_unsynced->partEndsAdopted();
}

QHash<QString, QSet<QString>> SPCoreDataAdapter::keysSetAfterPart() const
{
    return m_unsynced->keysSetAfterPart();
}

void SPCoreDataAdapter::addKeysOf(const SPChangeSet &changes, QHash<QString, QSet<QString>> *keys)
{
    for (const SPChangeSet::ObjectValues *objects : { &changes.insertedObjects(), &changes.updatedObjects() }) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
            QSet<QString> &set = (*keys)[it.key()];
            for (auto value = it.value().cbegin(); value != it.value().cend(); ++value)
                set.insert(value.key());
        }
    }
}

bool SPCoreDataAdapter::hasObjectWithID(const QString &uniqueID) const
{
    Error error;
    const ManagedObject *object = ContextSync::objectForUniqueID(m_context, uniqueID, &error);
    return !error.isNull() || (object && !object->isDeleted());
}

QString SPCoreDataAdapter::adoptedSaves() const
{
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    return coordinator && coordinator->hasStore() ? coordinator->metadata().value(kAdoptedSavesKey).toString() : QString();
}

bool SPCoreDataAdapter::forgetSavesThrough(qint64 recordID, Error *error)
{
    if (m_unsynced->removedThrough() >= recordID)
        return true;
    if (!store(recordID, m_unsynced->metadata(), error))
        return false;
    m_unsynced->forgotThrough(recordID);
    return true;
}

void SPCoreDataAdapter::dropPushingPart()
{
    m_unsynced->setPushing({});
    store(0, m_unsynced->metadata());
}

QList<SPIterationKey> SPCoreDataAdapter::knownKeys() const
{
    return knownKeysInStoreMetadata({ { kKnownKeysKey, m_unsynced->knownKeys() } });
}

void SPCoreDataAdapter::setSyncDecisions(const SyncLog::DecisionCollector *decisions)
{
    m_syncDecisions = decisions;
    m_decisionsKept = 0;
}

QVariantMap SPCoreDataAdapter::journalAdding(const QList<SPSyncDecision> &decisions) const
{
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (decisions.isEmpty() || !coordinator || !coordinator->hasStore())
        return {};
    Error error;
    const QVariant value = SPSyncDecisionJournal::metadataValue(
        SPSyncDecisionJournal::adding(SPSyncDecisionJournal::entries(coordinator->metadata()), decisions,
                                      QDateTime::currentDateTimeUtc()),
        &error);
    if (!value.isValid()) {
        SyncLog::error(QStringLiteral("Error: the sync decisions could not be kept: %1").arg(error.toString()));
        return {};
    }
    return { { SPSyncDecisionJournal::kMetadataKey, value } };
}

void SPCoreDataAdapter::recordSyncDecisions()
{
    if (!m_syncDecisions || m_syncDecisions->decisions().size() <= m_decisionsKept)
        return;
    const QVariantMap journal = journalAdding(m_syncDecisions->decisions().mid(m_decisionsKept));
    if (!journal.isEmpty() && store(0, journal))
        m_decisionsKept = m_syncDecisions->decisions().size();
}

QSet<QString> SPCoreDataAdapter::unsyncedDeletionsAfterPart() const
{
    return m_unsynced->deletionsAfterPart();
}

bool SPCoreDataAdapter::didFinishSync(const Error &error, Error *storeError)
{
    // On failure the detached part stays in front of the edits saved since, in memory and in the store;
    // what the store records of the iterations it holds is written either way.
    if (!error.isNull()) {
        m_unsynced->partNotPushed();
        return store(0, m_unsynced->metadata(), storeError);
    }
    const auto [removeThrough, metadata] = m_unsynced->updateForPushedPart();
    const bool stored = store(removeThrough, metadata, storeError);
    m_unsynced->partPushed(stored);
    return stored;
}

void SPCoreDataAdapter::setKnownKeys(const QList<SPIterationKey> &knownKeys, qint64 clock)
{
    QStringList texts;
    for (const SPIterationKey &key : knownKeys)
        texts.append(key.stringRepresentation());
    m_unsynced->setKnownKeys(texts.join(QLatin1Char(',')), clock);
}

QList<SPIterationKey> SPCoreDataAdapter::knownKeysInStoreMetadata(const QVariantMap &metadata, qint64 *clock)
{
    QList<SPIterationKey> keys;
    const QString text = metadata.value(kKnownKeysKey).toString();
    if (!text.isEmpty()) {
        for (const QString &piece : text.split(QLatin1Char(','))) {
            if (const std::optional<SPIterationKey> key = SPIterationKey::parse(piece))
                keys.append(*key);
        }
    }
    if (clock)
        *clock = metadata.value(kClockKey).toLongLong();
    return keys;
}

void SPCoreDataAdapter::willApplyChangeSet(const SPChangeSet &changeSet)
{
    // Applied changes are not this device's: only what the window changes in the apply's turns is
    // recorded, and nothing can be undone.
    ContextSync::setRecordingOnlyChangesInTurns(m_context, true);
    if (UndoManager *undo = m_context.undoManager()) {
        undo->disableUndoRegistration();
    }
    m_lookup.clear();
    m_missing.clear();
    m_readError = {};
    m_missingTargets.clear();
    for (const QString &line : m_unsynced->missingTargets().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList pieces = line.split(QLatin1Char(' '));
        if (pieces.size() == 3)
            m_missingTargets.insert({ pieces[0], pieces[1] }, pieces[2]);
    }
    prefetch(changeSet);
}

bool SPCoreDataAdapter::didApplyChangeSet(const SPChangeSet &changeSet, SPApplyResult *result, Error *error)
{
    if (!m_readError.isNull())
        return Error::set(error, m_readError);
    const QString missingBefore = m_unsynced->missingTargets();
    // Each step below goes over every object taken in (tens of thousands in a large sync): the window
    // gets its turn between them.
    const std::function<void()> turn = turnBetweenObjects();
    const auto turned = [&turn] {
        if (turn)
            turn();
    };
    // The delete rules first: what they clear waits for its target like any value taken in without it.
    m_context.processPendingChanges();
    turned();
    m_unsynced->setMissingTargets(linkArrivedTargets());
    SPChangeSet cascaded;
    for (ManagedObject *object : m_context.deletedObjects()) {
        const QString uniqueID = SPManagedObject::uniqueIDOfObject(object);
        if (!uniqueID.isEmpty() && !changeSet.deletedObjects().contains(uniqueID)) {
            result->cascadedDeletions.insert(uniqueID);
            cascaded.deleteObjectWithID(uniqueID);
        }
    }
    // An object this apply made that the delete rules removed at once (a line taken in with its
    // document's deletion) never reaches the store, so the context does not list it among the deleted;
    // its deletion goes out all the same, or a device where the document comes back keeps the line.
    for (auto it = changeSet.insertedObjects().cbegin(); it != changeSet.insertedObjects().cend(); ++it) {
        const ManagedObject *object = m_lookup.value(it.key());
        if (object && object->isDeleted() && !changeSet.deletedObjects().contains(it.key())) {
            result->cascadedDeletions.insert(it.key());
            cascaded.deleteObjectWithID(it.key());
        }
    }
    turned();
    SPChangeSet record = m_unsynced->changesTakenOverLocalOnes(changeSet);
    record.mergeWithChangeSet(cascaded);
    turned();
    // Every decision of the sync is taken by now; they are kept with what they decided, in one transaction.
    QList<SPSyncDecision> cascadeDecisions;
    for (const QString &uniqueID : std::as_const(result->cascadedDeletions))
        cascadeDecisions.append({ SPSyncDecision::Rule::DeletionWins, uniqueID, {}, QStringLiteral("deletion"),
                                  QStringLiteral("object"), {}, {} });
    const qsizetype decided = m_syncDecisions ? m_syncDecisions->decisions().size() : 0;
    const QVariantMap journal = journalAdding(
        (m_syncDecisions ? m_syncDecisions->decisions().mid(m_decisionsKept) : QList<SPSyncDecision>()) + cascadeDecisions);
    m_unsynced->setApplyRecord(m_recording.get(), std::move(record), journal);
    const bool saved = m_context.save(error);
    m_unsynced->setApplyRecord(nullptr, {}, {});
    if (!saved) {
        m_unsynced->setMissingTargets(missingBefore);
        return false;
    }
    turned();
    for (const SPSyncDecision &decision : std::as_const(cascadeDecisions))
        SyncLog::decision(decision);
    if (!journal.isEmpty())
        m_decisionsKept = decided + cascadeDecisions.size();
    // Tens of thousands of objects after a year away: tens of milliseconds, so the window turns here too.
    for (const SPChangeSet::ObjectValues *objects : { &changeSet.insertedObjects(), &changeSet.updatedObjects() }) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
            const ManagedObject *object = m_lookup.value(it.key());
            if (object && object->isValid())
                result->changedObjects.insert(it.key());
            turned();
        }
    }
    // Tens of thousands of ids: freed where the saves' writes go, beside the objects let go of below.
    using LookUps = std::pair<QHash<QString, ManagedObject *>, QSet<QString>>;
    auto lookedUp = std::make_shared<LookUps>(std::exchange(m_lookup, {}), std::exchange(m_missing, {}));
    SaveWriteScope::withNextWrite(m_context, [lookedUp] { *lookedUp = {}; });
    if (UndoManager *undo = m_context.undoManager())
        undo->enableUndoRegistration();
    ContextSync::setRecordingOnlyChangesInTurns(m_context, false);
    if (turn)
        turn();
    // The objects the apply made or read are saved: the context need not keep those nobody uses (it
    // keeps everything while the user's undo steps may name it), so taking in a large import over
    // several syncs does not hold all of it.
    m_context.releaseUnusedObjects();
    return true;
}

void SPCoreDataAdapter::didFailToApplyChangeSet(const SPChangeSet &)
{
    m_lookup.clear();
    m_missing.clear();
    if (UndoManager *undo = m_context.undoManager())
        undo->enableUndoRegistration();
    ContextSync::setRecordingOnlyChangesInTurns(m_context, false);
    // The context was saved when the sync began and the apply registered no undo: the applied changes go
    // and the user's undo steps stay as they were. What the window changed in the apply's turns stays,
    // for the next save to store and record as this device's, and gets the undo step the apply withheld.
    m_context.rollbackKeepingChangesInTurns();
}

std::function<void()> SPCoreDataAdapter::turnBetweenObjects() const
{
    return SaveWriteScope::turnOf(m_context);
}

void SPCoreDataAdapter::prefetch(const SPChangeSet &changeSet)
{
    const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator)
        return;
    // Tens of thousands of objects after a year away: the window gets its turn between them.
    const std::function<void()> turn = turnBetweenObjects();
    const auto turned = [&turn] {
        if (turn)
            turn();
    };
    // Each id once, as it is met: tens of thousands of them made into a set at once held the thread too long.
    QHash<const EntityDescription *, QSet<QString>> byEntity;
    const auto note = [&](const QString &uniqueID) {
        if (const EntityDescription *entity = entityOfUniqueID(coordinator->model(), uniqueID))
            byEntity[entity].insert(uniqueID);
    };
    for (const SPChangeSet::ObjectValues *objects : { &changeSet.insertedObjects(), &changeSet.updatedObjects() }) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
            turned();
            const EntityDescription *entity = entityOfUniqueID(coordinator->model(), it.key());
            if (!entity)
                continue;
            byEntity[entity].insert(it.key());
            // Only to-one values refer to other objects; the other values need no look-up.
            for (const RelationshipDescription *relationship : entity->relationships()) {
                if (relationship->toMany)
                    continue;
                const auto value = it.value().constFind(relationship->name);
                if (value != it.value().cend() && value->metaType().id() == QMetaType::QString)
                    note(value->toString());
            }
        }
    }
    for (const QString &uniqueID : changeSet.deletedObjects())
        note(uniqueID);
    // The values waiting for their target are looked at after every apply: a client deleted with its
    // many documents leaves many.
    for (auto it = m_missingTargets.cbegin(); it != m_missingTargets.cend(); ++it) {
        note(it.key().first);
        note(it.value());
    }
    for (auto it = byEntity.cbegin(); it != byEntity.cend(); ++it) {
        if (it.value().size() <= kSingleLookups)
            continue;
        turned();
        const QStringList all(it.value().cbegin(), it.value().cend());
        turned();
        Error error;
        for (ManagedObject *object : fetchWhereKeyIsOneOf(m_context, it.key()->name(), SPManagedObject::kUniqueIDKey, all, &error)) {
            m_lookup.insert(SPManagedObject::uniqueIDOfObject(object), object);
            turned();
        }
        // Only a complete answer tells which are missing; otherwise those not found are looked up alone.
        if (!error.isNull())
            continue;
        for (const QString &uniqueID : all) {
            if (!m_lookup.contains(uniqueID))
                m_missing.insert(uniqueID);
            turned();
        }
    }
}

bool SPCoreDataAdapter::setupInitialChangeSet(SPChangeSet *changeSet, Error *error)
{
    const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator)
        return true;
    bool whole = true;
    for (const EntityDescription *entity : coordinator->model().entities()) {
        if (entity->isAbstract() || entity->propertyIndex(SPManagedObject::kUniqueIDKey) < 0)
            continue;
        FetchRequest request(entity->name());
        request.includesSubentities = false; // each object once, under its own entity
        Error fetchError;
        const QList<ManagedObject *> objects = m_context.executeFetchRequest(request, &fetchError);
        if (!fetchError.isNull()) {
            SyncLog::warning(QStringLiteral("Could not fetch: (%1) %2").arg(entity->name(), fetchError.localizedDescription()));
            if (whole)
                Error::set(error, fetchError);
            whole = false;
            continue;
        }
        for (const ManagedObject *object : objects) {
            const QString uniqueID = SPManagedObject::uniqueIDOfObject(object);
            if (uniqueID.isEmpty() || object->isDeleted())
                continue;
            // Unset values go as cleared ones, as with any insert: a receiver takes the object as it is
            // here, not with its own defaults. Kept figures never travel.
            SPChangeSet::Values values;
            for (const AttributeDescription *attribute : entity->attributes()) {
                if (attribute->transient || attribute->kept)
                    continue;
                const QVariant value = object->ManagedObject::valueForKey(attribute->name);
                values.insert(attribute->name, value.isValid() ? value : SPChangeSet::clearedValue());
            }
            for (const RelationshipDescription *relationship : entity->relationships()) {
                if (relationship->toMany)
                    continue;
                const QString targetID = SPManagedObject::uniqueIDOfObject(object->relatedObject(relationship->name));
                values.insert(relationship->name, targetID.isEmpty() ? SPChangeSet::clearedValue() : QVariant(targetID));
            }
            changeSet->insertValues(values, uniqueID);
        }
    }
    return whole;
}

ManagedObject *SPCoreDataAdapter::objectForUniqueID(const QString &uniqueID)
{
    if (const auto found = m_lookup.constFind(uniqueID); found != m_lookup.cend())
        return found.value() && found.value()->isValid() && !found.value()->isDeleted() ? found.value() : nullptr;
    if (m_missing.contains(uniqueID))
        return nullptr;
    Error error;
    ManagedObject *object = ContextSync::objectForUniqueID(m_context, uniqueID, &error);
    if (!error.isNull()) {
        if (m_readError.isNull())
            m_readError = error;
        return nullptr;
    }
    m_lookup.insert(uniqueID, object);
    return object;
}

bool SPCoreDataAdapter::insertNewObjectWithID(const QString &uniqueID)
{
    const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    const EntityDescription *entity = coordinator ? entityOfUniqueID(coordinator->model(), uniqueID) : nullptr;
    if (!entity) {
        SyncLog::warning(QStringLiteral("Warning: %1 names no entity of this database; ignored").arg(uniqueID));
        return false;
    }
    // An object that exists already takes the values as an update.
    if (objectForUniqueID(uniqueID))
        return true;
    if (!m_readError.isNull())
        return false;
    // The look-up above found none (its answers are kept for the apply): no second look-up.
    ManagedObject *object = ContextSync::insertNewObjectWithUniqueID(m_context, uniqueID, true);
    if (!object)
        return false;
    m_lookup.insert(uniqueID, object);
    m_missing.remove(uniqueID);
    return true;
}

void SPCoreDataAdapter::updateValues(const SPChangeSet::Values &values, const QString &uniqueID)
{
    ManagedObject *object = objectForUniqueID(uniqueID);
    if (!object && !m_readError.isNull())
        return;
    if (!object) {
        if (!entityOfUniqueID(m_context.persistentStoreCoordinator()->model(), uniqueID))
            SyncLog::warning(QStringLiteral("Warning: %1 names no entity of this database; ignored").arg(uniqueID));
        else
            SyncLog::decision({ SPSyncDecision::Rule::DeletionWins, uniqueID, {}, QStringLiteral("deletion"),
                                QStringLiteral("update"), {}, {} });
        return;
    }
    const EntityDescription &entity = object->entity();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &key = it.key();
        if (key == SPManagedObject::kUniqueIDKey)
            continue; // the identity is the id it came under
        if (const AttributeDescription *attribute = entity.attribute(key); attribute && !attribute->transient) {
            const std::optional<QVariant> value = attributeValue(*attribute, it.value());
            if (!value) {
                SyncLog::warning(QStringLiteral("Warning: %1.%2 cannot take the value %3; ignored")
                                     .arg(uniqueID, key, it.value().toString()));
                continue;
            }
            // Stored as it came: the business setters of the entity classes would change other objects
            // and register undo, and the device that made the change did that already. A value that is
            // there already (most cleared values of a new object) costs no change and no notification.
            if (!value->isValid() && !object->ManagedObject::valueForKey(key).isValid())
                continue;
            object->ManagedObject::setValueForKey(*value, key);
            continue;
        }
        const RelationshipDescription *relationship = entity.relationship(key);
        if (!relationship || relationship->toMany) {
            SyncLog::warning(QStringLiteral("Warning: %1 has no key %2; ignored").arg(uniqueID, key));
            continue;
        }
        if (!isTakenSide(*relationship))
            continue; // the other side's value, set with it, decides
        m_missingTargets.remove({ uniqueID, key });
        if (SPChangeSet::isClearedValue(it.value()) || it.value().toString().isEmpty()) {
            if (object->ManagedObject::valueForKey(key).isValid())
                object->ManagedObject::setValueForKey(QVariant(), key);
            continue;
        }
        const QString targetID = it.value().metaType().id() == QMetaType::QString ? it.value().toString() : QString();
        const EntityDescription *targetEntity = entityOfUniqueID(m_context.persistentStoreCoordinator()->model(), targetID);
        if (!targetEntity || !targetEntity->isKindOf(relationship->destination)) {
            SyncLog::warning(QStringLiteral("Warning: %1.%2 cannot refer to %3; ignored").arg(uniqueID, key, targetID));
            continue;
        }
        ManagedObject *target = objectForUniqueID(targetID);
        if (!target && !m_readError.isNull())
            continue; // the apply fails: nothing is cleared for a target that could not be read
        object->ManagedObject::setValueForKey(target ? target->toVariant() : QVariant(), key);
        // Deleted here, or not here yet: should it come back (an insert that outranks the deletion),
        // the value is set then, as the devices that had it did.
        if (!target)
            m_missingTargets.insert({ uniqueID, key }, targetID);
    }
}

void SPCoreDataAdapter::deleteObjectWithID(const QString &uniqueID)
{
    ManagedObject *object = objectForUniqueID(uniqueID);
    if (!object)
        return;
    // The delete rules clear what refers to it here, and nothing records that. Should an insert that
    // outranks the deletion bring it back (an undone deletion), those values are set again, as on the
    // devices that took both in together and never cleared them.
    for (const RelationshipDescription *relationship : object->entity().relationships()) {
        const RelationshipDescription *inverse = relationship->inverse;
        if (relationship->deleteRule != DeleteRule::Nullify || !inverse || inverse->toMany || !isTakenSide(*inverse))
            continue;
        const QList<ManagedObject *> referring = relationship->toMany ? object->relatedObjects(relationship->name)
                                                                      : QList<ManagedObject *> { object->relatedObject(relationship->name) };
        for (const ManagedObject *each : referring) {
            if (each && !each->isDeleted())
                m_missingTargets.insert({ SPManagedObject::uniqueIDOfObject(each), inverse->name }, uniqueID);
        }
    }
    m_context.deleteObject(object);
}

QString SPCoreDataAdapter::linkArrivedTargets()
{
    QStringList left;
    for (auto it = m_missingTargets.cbegin(); it != m_missingTargets.cend(); ++it) {
        const auto &[uniqueID, key] = it.key();
        ManagedObject *object = objectForUniqueID(uniqueID);
        // Gone, or given a value since (by a later change here or elsewhere): nothing is waiting.
        if (!object || object->ManagedObject::valueForKey(key).isValid())
            continue;
        if (ManagedObject *target = objectForUniqueID(it.value())) {
            object->ManagedObject::setValueForKey(target->toVariant(), key);
            continue;
        }
        if (!m_readError.isNull())
            return m_unsynced->missingTargets();
        left.append(QStringLiteral("%1 %2 %3").arg(uniqueID, key, it.value()));
    }
    m_missingTargets.clear();
    return left.join(QLatin1Char('\n'));
}
