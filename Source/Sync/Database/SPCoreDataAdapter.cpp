#include "Sync/Database/SPCoreDataAdapter.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/Predicate.h"
#include "Sync/SyncLog.h"

#include <QStringList>

#include <limits>

const QString SPCoreDataAdapter::kUnsyncedChangesKey = QStringLiteral("SPUnsyncedChanges");
const QString SPCoreDataAdapter::kUnsyncedDeviceKey = QStringLiteral("SPUnsyncedDevice");
const QString SPCoreDataAdapter::kKnownKeysKey = QStringLiteral("SPKnownKeys");
const QString SPCoreDataAdapter::kClockKey = QStringLiteral("SPClock");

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

} // namespace

SPCoreDataAdapter::SPCoreDataAdapter(ManagedObjectContext &context, QString deviceUniqueID)
    : m_context(context)
    , m_deviceUniqueID(std::move(deviceUniqueID))
    , m_pending(std::make_shared<SPChangeSet>())
{
    if (const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator()) {
        const QVariantMap metadata = coordinator->metadata();
        m_knownKeys = metadata.value(kKnownKeysKey).toString();
        m_clock = metadata.value(kClockKey).toLongLong();
        // Changes another device left in a store this device copied are that device's to push.
        if (metadata.value(kUnsyncedDeviceKey).toString() == m_deviceUniqueID) {
            Error error;
            if (std::optional<SPChangeSet> stored
                = SPChangeSet::fromArchivedData(metadata.value(kUnsyncedChangesKey).toByteArray(), &error))
                *m_pending = std::move(*stored);
            else if (metadata.contains(kUnsyncedChangesKey))
                SyncLog::error(QStringLiteral("Error: the changes not yet synced could not be read: %1").arg(error.toString()));
        }
    }
    ContextSync::setCurrentChangeSet(m_context, m_pending);
    m_context.setSaveMetadataProvider([this] { return metadataValues(); });
}

SPCoreDataAdapter::~SPCoreDataAdapter()
{
    m_context.setSaveMetadataProvider({});
    if (ContextSync::currentChangeSet(m_context) == m_pending.get())
        ContextSync::setCurrentChangeSet(m_context, nullptr);
}

SPChangeSet SPCoreDataAdapter::unsyncedChangeSet() const
{
    SPChangeSet all = m_inFlight;
    all.mergeWithChangeSet(*m_pending);
    return all;
}

QVariantMap SPCoreDataAdapter::metadataValues() const
{
    Error error;
    const QByteArray archived = unsyncedChangeSet().archivedData(&error);
    if (archived.isEmpty())
        SyncLog::error(QStringLiteral("Error: the changes not yet synced could not be stored: %1").arg(error.toString()));
    return { { kUnsyncedChangesKey, archived },
             { kUnsyncedDeviceKey, m_deviceUniqueID },
             { kKnownKeysKey, m_knownKeys },
             { kClockKey, m_clock } };
}

void SPCoreDataAdapter::persistNow()
{
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    Error error;
    if (coordinator && coordinator->hasStore() && !coordinator->setMetadata(metadataValues(), &error))
        SyncLog::error(QStringLiteral("Error: the sync state could not be stored: %1").arg(error.toString()));
}

bool SPCoreDataAdapter::willBeginSync(SPChangeSet *unsynced, Error *error)
{
    // Pending edits are saved first, so they are recorded, and so applying and undoing an apply never
    // touches an edit that is not saved.
    if (m_context.hasChanges() && !m_context.save(error))
        return false;
    m_inFlight.mergeWithChangeSet(*m_pending);
    m_pending = std::make_shared<SPChangeSet>();
    ContextSync::setCurrentChangeSet(m_context, m_pending);
    *unsynced = m_inFlight;
    return true;
}

void SPCoreDataAdapter::didFinishSync(const Error &error)
{
    if (error.isNull())
        m_inFlight.removeAllChanges();
    // On failure the taken changes stay in front of the edits saved since; unsyncedChangeSet joins them.
    persistNow();
}

void SPCoreDataAdapter::setKnownKeys(const QList<SPIterationKey> &knownKeys, qint64 clock, bool now)
{
    QStringList texts;
    for (const SPIterationKey &key : knownKeys)
        texts.append(key.stringRepresentation());
    m_knownKeys = texts.join(QLatin1Char(','));
    m_clock = std::max(m_clock, clock);
    if (now)
        persistNow();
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
    // Applied changes are not this device's: nothing is recorded and nothing can be undone.
    ContextSync::setCurrentChangeSet(m_context, nullptr);
    if (UndoManager *undo = m_context.undoManager()) {
        undo->disableUndoRegistration();
    }
    m_lookup.clear();
    m_missing.clear();
    m_readError = {};
    prefetch(changeSet);
}

bool SPCoreDataAdapter::didApplyChangeSet(const SPChangeSet &changeSet, SPApplyResult *result, Error *error)
{
    if (!m_readError.isNull())
        return Error::set(error, m_readError);
    m_context.processPendingChanges();
    for (ManagedObject *object : m_context.deletedObjects()) {
        const QString uniqueID = SPManagedObject::uniqueIDOfObject(object);
        if (!uniqueID.isEmpty() && !changeSet.deletedObjects().contains(uniqueID))
            result->cascadedDeletions.insert(uniqueID);
    }
    if (!m_context.save(error))
        return false;
    for (const QString &uniqueID : std::as_const(result->cascadedDeletions))
        SyncLog::decision({ SPSyncDecision::Rule::DeletionWins, uniqueID, {}, QStringLiteral("deletion"),
                            QStringLiteral("object") });
    for (auto it = m_lookup.cbegin(); it != m_lookup.cend(); ++it) {
        if (it.value() && it.value()->isValid()
            && (changeSet.insertedObjects().contains(it.key()) || changeSet.updatedObjects().contains(it.key())))
            result->changedObjects.insert(it.key());
    }
    m_lookup.clear();
    m_missing.clear();
    if (UndoManager *undo = m_context.undoManager())
        undo->enableUndoRegistration();
    ContextSync::setCurrentChangeSet(m_context, m_pending);
    return true;
}

void SPCoreDataAdapter::didFailToApplyChangeSet(const SPChangeSet &)
{
    // The context was saved when the sync began, so rolling back undoes exactly the applied changes.
    m_context.rollback();
    m_lookup.clear();
    m_missing.clear();
    if (UndoManager *undo = m_context.undoManager())
        undo->enableUndoRegistration();
    ContextSync::setCurrentChangeSet(m_context, m_pending);
}

void SPCoreDataAdapter::prefetch(const SPChangeSet &changeSet)
{
    const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator)
        return;
    QHash<const EntityDescription *, QStringList> byEntity;
    const auto note = [&](const QString &uniqueID) {
        if (const EntityDescription *entity = entityOfUniqueID(coordinator->model(), uniqueID))
            byEntity[entity].append(uniqueID);
    };
    for (const SPChangeSet::ObjectValues *objects : { &changeSet.insertedObjects(), &changeSet.updatedObjects() }) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
            note(it.key());
            for (const QVariant &value : it.value()) {
                if (value.metaType().id() == QMetaType::QString && value.toString().contains(QLatin1Char('@')))
                    note(value.toString());
            }
        }
    }
    for (const QString &uniqueID : changeSet.deletedObjects())
        note(uniqueID);
    for (auto it = byEntity.cbegin(); it != byEntity.cend(); ++it) {
        if (it.value().size() <= kSingleLookups)
            continue;
        const QSet<QString> wanted(it.value().cbegin(), it.value().cend());
        FetchRequest request(it.key()->name(), Predicate::parse(QStringLiteral("uniqueID IN %@"),
                                                                { QVariant(QStringList(wanted.cbegin(), wanted.cend())) }));
        Error error;
        const QList<ManagedObject *> found = m_context.executeFetchRequest(request, &error);
        if (!error.isNull())
            continue;
        for (ManagedObject *object : found)
            m_lookup.insert(SPManagedObject::uniqueIDOfObject(object), object);
        for (const QString &uniqueID : wanted) {
            if (!m_lookup.contains(uniqueID))
                m_missing.insert(uniqueID);
        }
    }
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
    ManagedObject *object = m_context.insertNewObject(entity->name());
    if (!object)
        return false;
    object->ManagedObject::setValueForKey(uniqueID, SPManagedObject::kUniqueIDKey);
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
                                QStringLiteral("update") });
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
    }
}

void SPCoreDataAdapter::deleteObjectWithID(const QString &uniqueID)
{
    if (ManagedObject *object = objectForUniqueID(uniqueID))
        m_context.deleteObject(object);
}
