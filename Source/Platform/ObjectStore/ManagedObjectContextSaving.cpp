// ManagedObjectContext: saving, rolling back and merging the saves of other contexts.
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectGraph.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/QueryExecutor.h"
#include "Platform/ObjectStore/SaveRecordsFile.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/ObjectStore/SqliteStore.h"
#include "Platform/Undo/UndoManager.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace {

// willSave may change further objects, which then get their own willSave; this bounds the rounds.
constexpr int kMaxWillSaveRounds = 100;

QSet<ManagedObject *> members(const QVariant &list)
{
    QSet<ManagedObject *> result;
    for (const QVariant &element : list.toList())
        result.insert(ManagedObject::fromVariant(element));
    return result;
}

bool hasKeptValues(const EntityDescription &entity)
{
    const auto attributes = entity.attributes();
    return std::any_of(attributes.begin(), attributes.end(),
                       [](const AttributeDescription *attribute) { return attribute->kept && !attribute->transient; });
}

std::vector<int> keptIndexes(const EntityDescription &entity)
{
    std::vector<int> indexes;
    for (const AttributeDescription *attribute : entity.attributes()) {
        if (attribute->kept && !attribute->transient)
            indexes.push_back(entity.propertyIndex(attribute->name));
    }
    return indexes;
}

// The properties a saved object must have a value for, in model order: stored attributes and relationships
// that are not optional.
std::vector<int> mandatoryProperties(const EntityDescription &entity)
{
    std::vector<int> indexes;
    for (int index = 0; index < entity.propertyCount(); ++index) {
        const AttributeDescription *attribute = entity.attributeAt(index);
        const bool mandatory = attribute ? !attribute->optional && !attribute->transient
                                         : !entity.relationshipAt(index)->optional;
        if (mandatory)
            indexes.push_back(index);
    }
    return indexes;
}

// Whether the object is of one of the entities (or their sub-entities) whose kept values were cleared.
bool isClearedBy(const ManagedObject &object, const QSet<const EntityDescription *> &cleared)
{
    return std::any_of(cleared.cbegin(), cleared.cend(), [&object](const EntityDescription *entity) {
        const auto &concretes = entity->concreteEntities();
        return std::find(concretes.cbegin(), concretes.cend(), &object.entity()) != concretes.cend();
    });
}

// Whether a clearing took the object's kept values away for good in this save: of a cleared entity, and
// not computed again (`recomputed`) in it, or computed from kept values the clearing took (`fromKept`).
bool lostToClearing(ManagedObject *object, const QSet<ManagedObject *> &recomputed,
                    const QSet<ManagedObject *> &fromKept, const QSet<const EntityDescription *> &cleared)
{
    return (!recomputed.contains(object) || fromKept.contains(object)) && isClearedBy(*object, cleared);
}

bool sameValueOrObject(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (ManagedObject::fromVariant(a) || ManagedObject::fromVariant(b))
        return ManagedObject::fromVariant(a) == ManagedObject::fromVariant(b);
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

void ManagedObjectContext::keepValues(ManagedObject *object)
{
    if (object && object->managedObjectContext() == this)
        m_keptObjects.insert(object);
}

void ManagedObjectContext::keepValuesReadFromKept(ManagedObject *object)
{
    if (object && object->managedObjectContext() == this)
        m_keptFromKept.insert(object);
}

void ManagedObjectContext::clearKeptValues(const EntityDescription &entity)
{
    m_keptCleared.insert(&entity);
}

bool ManagedObjectContext::firstKeepInSave(const ManagedObject &object, const char *figure)
{
    if (!m_saving)
        return true;
    const qsizetype before = m_keptInSave.size();
    m_keptInSave.insert({ &object, figure });
    return m_keptInSave.size() != before;
}

bool ManagedObjectContext::isCurrentWithStore() const
{
    if (!m_coordinator)
        return true;
    auto guard = m_coordinator->lock();
    return m_laterSavesTakenUp.isEmpty() && m_savesTakenUp == m_coordinator->savesCommitted();
}

void ManagedObjectContext::takeUpSave(qint64 number)
{
    if (number <= m_savesTakenUp)
        return;
    m_laterSavesTakenUp.insert(number);
    while (m_laterSavesTakenUp.remove(m_savesTakenUp + 1))
        ++m_savesTakenUp;
}

QHash<QString, QStringList> ManagedObjectContext::changedKeysByEntity(const QList<ManagedObject *> &updated,
                                                                 const std::vector<ManagedObject *> &kept)
{
    QHash<const EntityDescription *, std::vector<bool>> changed;
    const auto indexesOf = [&changed](const EntityDescription &entity) -> std::vector<bool> & {
        std::vector<bool> &indexes = changed[&entity];
        indexes.resize(std::size_t(entity.propertyCount()));
        return indexes;
    };
    for (const ManagedObject *object : updated) {
        std::vector<bool> &indexes = indexesOf(object->entity());
        // A key found changed is not compared again in the entity's other objects.
        for (int index = 0; index < int(indexes.size()); ++index) {
            if (!indexes[std::size_t(index)] && object->storedValueDiffers(index))
                indexes[std::size_t(index)] = true;
        }
    }
    for (const ManagedObject *object : kept) {
        std::vector<bool> &indexes = indexesOf(object->entity());
        for (int index : keptIndexes(object->entity()))
            indexes[std::size_t(index)] = true;
    }
    QHash<QString, QStringList> keys;
    for (auto entity = changed.cbegin(); entity != changed.cend(); ++entity) {
        QStringList &names = keys[entity.key()->name()];
        for (int index = 0; index < int(entity.value().size()); ++index) {
            if (!entity.value()[std::size_t(index)])
                continue;
            const AttributeDescription *attribute = entity.key()->attributeAt(index);
            names.append(attribute ? attribute->name : entity.key()->relationshipAt(index)->name);
        }
    }
    return keys;
}

std::vector<ManagedObject *> ManagedObjectContext::keptObjectsOfSave(const QList<ManagedObject *> &inserted,
                                                                     const QList<ManagedObject *> &updated) const
{
    QSet<ManagedObject *> objects = m_keptObjects;
    objects.unite(m_keptFromKept);
    // Asked once per entity, not once per object: a page of an import saves tens of thousands.
    QHash<const EntityDescription *, bool> keeps;
    for (const QList<ManagedObject *> *written : { &inserted, &updated }) {
        for (ManagedObject *object : *written) {
            auto known = keeps.constFind(&object->entity());
            if (known == keeps.cend())
                known = keeps.insert(&object->entity(), hasKeptValues(object->entity()));
            if (known.value())
                objects.insert(object);
        }
    }
    std::vector<ManagedObject *> result;
    for (ManagedObject *object : std::as_const(objects)) {
        if (object->isValid() && !object->isDeleted())
            result.push_back(object);
    }
    return result;
}

void ManagedObjectContext::forgetKeptValues(ManagedObject *object)
{
    for (int index : keptIndexes(object->entity())) {
        if (object->m_committed) {
            (*object->m_committed)[std::size_t(index)] = QVariant();
            object->noteSlotChanged(index);
        }
        if (!object->storedValueDiffers(index))
            object->slotAt(index) = QVariant();
    }
}

bool ManagedObjectContext::validateForSave(const QList<ManagedObject *> &changed, const QList<ManagedObject *> &deleted,
                                           Error *error) const
{
    auto missing = [&](const ManagedObject *object, const QString &key) {
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::MissingMandatoryValue,
                          QStringLiteral("The value \"%1\" of a %2 is missing.").arg(key, object->entity().name()),
                          { { QStringLiteral("key"), key }, { QStringLiteral("entity"), object->entity().name() } });
    };
    // The mandatory properties of each entity, found once a save: a page of an import checks tens of
    // thousands of objects of a few entities, whose properties are mostly optional.
    QHash<const EntityDescription *, std::vector<int>> mandatoryByEntity;
    for (const ManagedObject *object : changed) {
        const EntityDescription &entity = object->entity();
        auto mandatory = mandatoryByEntity.constFind(&entity);
        if (mandatory == mandatoryByEntity.cend())
            mandatory = mandatoryByEntity.insert(&entity, mandatoryProperties(entity));
        for (const int index : *mandatory) {
            if (const AttributeDescription *attribute = entity.attributeAt(index)) {
                if (!object->propertySlots()[std::size_t(index)].isValid())
                    return missing(object, attribute->name);
                continue;
            }
            const RelationshipDescription *relationship = entity.relationshipAt(index);
            const bool empty = relationship->toMany ? object->toMany(index).isEmpty()
                                                    : !object->propertySlots()[std::size_t(index)].isValid();
            if (empty)
                return missing(object, relationship->name);
        }
    }
    for (const ManagedObject *object : deleted) {
        for (const RelationshipDescription *relationship : object->entity().relationships()) {
            if (relationship->deleteRule != DeleteRule::Deny)
                continue;
            const int index = object->entity().propertyIndex(relationship->name);
            const QVariantList related
                = relationship->toMany ? object->toMany(index) : QVariantList { object->propertySlots()[std::size_t(index)] };
            const bool inUse = std::any_of(related.cbegin(), related.cend(), [](const QVariant &element) {
                const ManagedObject *destination = ManagedObject::fromVariant(element);
                return destination && !destination->isDeleted() && destination->isValid();
            });
            if (inUse) {
                return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::DeleteDenied,
                                  QStringLiteral("The %1 cannot be deleted while its \"%2\" are in use.")
                                      .arg(object->entity().name(), relationship->name),
                                  { { QStringLiteral("key"), relationship->name },
                                    { QStringLiteral("entity"), object->entity().name() } });
            }
        }
    }
    return true;
}

struct ManagedObjectContext::PreparedWrite
{
    struct Link
    {
        const RelationshipDescription *relationship;
        ManagedObjectID source;
        ManagedObjectID destination;
        bool linked;
    };
    std::vector<SqliteStore::RowImage> inserts;
    std::vector<SqliteStore::RowImage> updates; // of the objects' changes, then of kept values
    std::vector<ManagedObjectID> deletes;
    std::vector<Link> links;
    std::vector<std::pair<const EntityDescription *, qint64>> keptValuesCleared;
};

// What a save left to be written behind it, and how that ended.
struct ManagedObjectContext::WriteBehind
{
    PreparedWrite rows;
    qint64 keysEnd = 0;
    QVariantMap metadata;
    std::vector<ManagedObjectID> inserted; // what the failed write's save took back in memory
    std::vector<ManagedObjectID> updated;
    std::promise<void> locked; // the writer holds the store's lock
    // didSave's news, told once the write is known stored. Its objects may have been let go of by then
    // (releaseUnusedObjects), but not destroyed: the scope keeps the work held until the write is settled.
    ContextSaveInfo info;
    bool written = false;
    qint64 saveNumber = 0;
    Error error;
};

ManagedObjectContext::PreparedWrite ManagedObjectContext::prepareWrite(const QList<ManagedObject *> &inserted,
                                                                       const QList<ManagedObject *> &updated,
                                                                       const QList<ManagedObject *> &deleted,
                                                                       const std::function<void()> &turn) const
{
    const SqliteStore &sqlite = *store();
    PreparedWrite write;
    // The rows' values in blocks of many: an import's page takes tens of thousands of rows, and their
    // memory goes back together when the write ends.
    PropertySlots::Batch values;
    write.inserts.reserve(std::size_t(inserted.size()));
    for (const ManagedObject *object : inserted) {
        write.inserts.push_back(sqlite.insertImage(*object, &values));
        if (turn)
            turn();
    }
    for (const ManagedObject *object : updated) {
        std::vector<int> indexes;
        const EntityDescription &entity = object->entity();
        for (int index = 0; index < entity.propertyCount(); ++index) {
            const RelationshipDescription *relationship = entity.relationshipAt(index);
            if ((!relationship || !relationship->toMany) && object->storedValueDiffers(index))
                indexes.push_back(index);
        }
        write.updates.push_back(sqlite.updateImage(*object, indexes, &values));
    }
    for (const ManagedObject *object : deleted)
        write.deletes.push_back(object->m_objectID);
    // Many-to-many memberships, from whichever side changed (both sides write the same rows). Their
    // relationships found once per entity: a page of an import writes tens of thousands of objects.
    QHash<const EntityDescription *, std::vector<const RelationshipDescription *>> manyToMany;
    const auto noteMemberships = [&write, &manyToMany](const ManagedObject *object) {
        const EntityDescription &entity = object->entity();
        auto relationships = manyToMany.constFind(&entity);
        if (relationships == manyToMany.cend()) {
            std::vector<const RelationshipDescription *> found;
            for (const RelationshipDescription *relationship : entity.relationships()) {
                if (relationship->isManyToMany())
                    found.push_back(relationship);
            }
            relationships = manyToMany.insert(&entity, std::move(found));
        }
        for (const RelationshipDescription *relationship : *relationships) {
            const int index = entity.propertyIndex(relationship->name);
            const QVariant &current = object->propertySlots()[std::size_t(index)];
            if (!current.isValid())
                continue;
            const bool isNew = object->has(ManagedObject::Inserted);
            if (!isNew && !object->storedValueDiffers(index))
                continue;
            const QSet<ManagedObject *> now = members(current);
            const QSet<ManagedObject *> before
                = isNew ? QSet<ManagedObject *>() : members((*object->m_committed)[std::size_t(index)]);
            for (ManagedObject *member : now) {
                if (!before.contains(member) && member->isValid() && !member->isDeleted())
                    write.links.push_back({ relationship, object->m_objectID, member->m_objectID, true });
            }
            for (ManagedObject *member : before) {
                if (!now.contains(member))
                    write.links.push_back({ relationship, object->m_objectID, member->m_objectID, false });
            }
        }
    };
    for (const ManagedObject *object : inserted)
        noteMemberships(object);
    for (const ManagedObject *object : updated)
        noteMemberships(object);
    // A context that missed a save of another computed its figures from values that may be out of date:
    // they are written as unknown. Otherwise figures the classes recomputed but did not change are
    // written again where a clearing took them away; an object saved for another change keeps its
    // figures from before the clearing, which may be out of date too: they stay unknown, and so do figures
    // computed from kept values the clearing took (written with the object's row above, so made unknown).
    for (ManagedObject *object : keptObjectsOfSave(inserted, updated)) {
        const bool readCleared = m_keptFromKept.contains(object) && isClearedBy(*object, m_keptCleared);
        if (!m_savingCurrent || readCleared)
            write.keptValuesCleared.emplace_back(&object->entity(), object->m_objectID.key());
        else if (!object->has(ManagedObject::Inserted) && !m_keptCleared.isEmpty()
                 && !lostToClearing(object, m_keptObjects, m_keptFromKept, m_keptCleared))
            write.updates.push_back(sqlite.updateImage(*object, keptIndexes(object->entity()), &values));
    }
    return write;
}

bool ManagedObjectContext::writePrepared(SqliteStore &store, const PreparedWrite &write, Error *error)
{
    for (const SqliteStore::RowImage &row : write.inserts) {
        if (!store.insert(row, error))
            return false;
    }
    for (const SqliteStore::RowImage &row : write.updates) {
        if (!store.update(row, error))
            return false;
    }
    for (const ManagedObjectID &objectID : write.deletes) {
        if (!store.remove(objectID, error))
            return false;
    }
    for (const PreparedWrite::Link &link : write.links) {
        if (!store.link(*link.relationship, link.source, link.destination, link.linked, error))
            return false;
    }
    for (const auto &[entity, key] : write.keptValuesCleared) {
        if (!store.clearKeptValues(*entity, key, error))
            return false;
    }
    return true;
}

bool ManagedObjectContext::writeChanges(const QList<ManagedObject *> &inserted, const QList<ManagedObject *> &updated,
                                        const QList<ManagedObject *> &deleted, const QVariantMap &metadata,
                                        Error *error)
{
    SqliteStore *sqlite = store();
    auto guard = m_coordinator->lock();
    if (!sqlite->begin(error))
        return false;
    m_savingCurrent = m_laterSavesTakenUp.isEmpty() && m_savesTakenUp == m_coordinator->savesCommitted();
    // Read before anything is written: the shares of the kept sums the rows hold now. Kept values written
    // beside the objects' own changes (a clearing, figures written as unknown) are rows the kept sums do not
    // carry along.
    QueryExecutor::KeptSumsSave keptSums(*this, *sqlite, m_keptCleared.isEmpty() && m_savingCurrent);
    std::vector<ManagedObjectID> temporaryIDs;
    temporaryIDs.reserve(std::size_t(inserted.size()));
    auto undo = [&] {
        sqlite->rollback();
        for (qsizetype i = 0; i < qsizetype(temporaryIDs.size()); ++i)
            inserted[i]->m_objectID = temporaryIDs[std::size_t(i)];
        if (m_saveOutcomeHandler)
            m_saveOutcomeHandler(false, 0);
        return false;
    };

    // A clearing goes first, over every row; the figures this save computed are written after it.
    for (const EntityDescription *entity : std::as_const(m_keptCleared)) {
        if (!sqlite->clearKeptValues(*entity, std::nullopt, error))
            return undo();
    }
    const qint64 first = inserted.isEmpty() ? 1 : sqlite->allocateKeys(inserted.size(), error);
    if (first <= 0)
        return undo();
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        temporaryIDs.push_back(inserted[i]->m_objectID);
        inserted[i]->m_objectID = sqlite->objectID(&inserted[i]->entity(), first + i);
    }
    if (!writePrepared(*sqlite, prepareWrite(inserted, updated, deleted), error))
        return undo();
    qint64 recordID = 0;
    QVariantMap storeMetadata = metadata;
    if (m_saveMetadataProvider) {
        const SaveAdditions additions = m_saveMetadataProvider();
        if (!additions.record.isEmpty()
            && !SaveRecordsFile::append(*sqlite, additions.recordOwner, additions.record, &recordID, error))
            return undo();
        storeMetadata.insert(additions.metadata);
    }
    if (!storeMetadata.isEmpty()
        && !sqlite->writeMetadata(PersistentStoreCoordinator::mergedMetadata(sqlite->metadata(), storeMetadata), error))
        return undo();
    if (!keptSums.written(error) || !sqlite->commit(error))
        return undo();
    m_lastSaveNumber = m_coordinator->countSave();
    keptSums.committed();
    if (m_saveOutcomeHandler)
        m_saveOutcomeHandler(true, recordID);
    return true;
}

bool ManagedObjectContext::writeChangesBehind(const QList<ManagedObject *> &inserted,
                                              const QList<ManagedObject *> &updated,
                                              const QList<ManagedObject *> &deleted, const QVariantMap &metadata,
                                              Error *error)
{
    SqliteStore *sqlite = store();
    // Taking a large page's rows is a stretch of its own, between the objects as the save's other work.
    const std::function<void()> turn = SaveWriteScope::turnOf(*this);
    if (turn)
        turn();
    auto behind = std::make_shared<WriteBehind>();
    qint64 first = 1;
    {
        // No write of the context runs now (the save settled the last one).
        auto guard = m_coordinator->lock();
        m_savingCurrent = m_laterSavesTakenUp.isEmpty() && m_savesTakenUp == m_coordinator->savesCommitted();
        if (!inserted.isEmpty())
            first = sqlite->reserveKeys(inserted.size(), error);
        if (first <= 0)
            return false;
    }
    behind->inserted.reserve(std::size_t(inserted.size()));
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        inserted[i]->m_objectID = sqlite->objectID(&inserted[i]->entity(), first + i);
        behind->inserted.push_back(inserted[i]->m_objectID);
    }
    for (const ManagedObject *object : updated)
        behind->updated.push_back(object->m_objectID);
    behind->keysEnd = first + inserted.size();
    behind->rows = prepareWrite(inserted, updated, deleted, turn);
    behind->metadata = metadata;
    std::future<void> locked = behind->locked.get_future();
    SaveWriteScope::startBehind(*this, [this, behind, sqlite, coordinator = m_coordinator] {
        auto guard = coordinator->lock();
        behind->locked.set_value();
        Error failure;
        bool written = sqlite->begin(&failure);
        if (written) {
            // Not carried: carrying reads the context's objects, which its thread changes meanwhile. The
            // figures are read again after the commit.
            QueryExecutor::KeptSumsSave keptSums(*this, *sqlite, false);
            written = sqlite->keepKeysBelow(behind->keysEnd, &failure) && writePrepared(*sqlite, behind->rows, &failure)
                && (behind->metadata.isEmpty()
                    || sqlite->writeMetadata(PersistentStoreCoordinator::mergedMetadata(sqlite->metadata(), behind->metadata),
                                             &failure))
                && keptSums.written(&failure) && sqlite->commit(&failure);
            if (written) {
                behind->saveNumber = coordinator->countSave();
                keptSums.committed();
            } else {
                sqlite->rollback();
            }
        }
        behind->rows = {};
        behind->written = written;
        behind->error = failure;
    });
    // A new thread waits for a processor on a busy machine: the window turns meanwhile.
    while (locked.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (turn)
            turn();
    }
    m_writeBehind = std::move(behind);
    return true;
}

bool ManagedObjectContext::settleWrites(Error *error)
{
    if (!m_writeBehind)
        return true;
    SaveWriteScope::awaitBehind(*this);
    const std::shared_ptr<WriteBehind> behind = std::exchange(m_writeBehind, nullptr);
    if (behind->written) {
        m_lastSaveNumber = behind->saveNumber;
        takeUpSave(behind->saveNumber);
        behind->info.saveNumber = behind->saveNumber;
        emit didSave(behind->info, QPrivateSignal());
        SaveWriteScope::settled(*this);
        return true;
    }
    countChange();
    ObjectsChange change;
    for (const ManagedObjectID &objectID : behind->inserted) {
        if (ManagedObject *object = objectRegisteredForID(objectID)) {
            forgetStoredObject(object);
            change.deleted.append(object);
        }
    }
    for (const ManagedObjectID &objectID : behind->updated)
        refreshObject(objectRegisteredForID(objectID), true);
    if (!change.isEmpty())
        emit objectsDidChange(change, QPrivateSignal());
    SaveWriteScope::settled(*this);
    return Error::set(error, behind->error);
}

bool ManagedObjectContext::save(Error *error)
{
    return save(QVariantMap(), error);
}

bool ManagedObjectContext::save(const QVariantMap &metadata, Error *error)
{
    if (m_saving)
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::IO,
                          QStringLiteral("The context is already saving."));
    if (!settleWrites(error))
        return false;
    processPendingChanges();
    if (!hasChanges())
        return true;
    if (!store())
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::NoStore,
                          QStringLiteral("No store is open."));
    m_saving = true;
    // A rollback or reset asked for in a turn once the write began, when this save has marked what it wrote.
    const auto afterSave = qScopeGuard([this] {
        if (const std::function<void()> asked = std::exchange(m_afterSave, nullptr))
            asked();
    });
    m_saveRestarts = false;
    m_keptObjects.clear();
    m_keptFromKept.clear();
    m_keptCleared.clear();
    m_keptInSave.clear();
    // Between objects the caller may let the event loop turn (SaveWriteScope). What changes the context
    // there has its willSave run again before the write; once the write began it is left for the next save.
    const std::function<void()> turn = SaveWriteScope::turnOf(*this);
    emit willSave(QPrivateSignal());
    std::vector<ManagedObject *> announced;
    // A rollback or reset in a turn took away what the rounds so far saw and kept: they begin again.
    const auto restarted = [&] {
        if (!std::exchange(m_saveRestarts, false))
            return false;
        for (ManagedObject *object : announced)
            object->set(ManagedObject::Announced, false);
        announced.clear();
        m_keptObjects.clear();
        m_keptFromKept.clear();
        m_keptCleared.clear();
        m_keptInSave.clear();
        return true;
    };
    for (int round = 0; round < kMaxWillSaveRounds; ++round) {
        processPendingChanges();
        QList<ManagedObject *> pending = insertedObjects();
        pending += updatedObjects();
        pending += deletedObjects();
        pending.removeIf([](ManagedObject *object) { return object->has(ManagedObject::Announced); });
        if (pending.isEmpty()) {
            // Listing and checking tens of thousands of objects follows, up to the write: a turn first,
            // and another round should it change anything.
            const quint64 changes = m_turnChanges;
            if (turn)
                turn();
            if (m_turnChanges == changes && !restarted())
                break;
            continue;
        }
        // Listing tens of thousands of changed objects compares each one's values: a stretch of its own,
        // and the first willSave may list them again (the kept stock's moves).
        if (turn)
            turn();
        for (ManagedObject *object : std::as_const(pending)) {
            if (restarted())
                break;
            object->set(ManagedObject::Announced, true);
            announced.push_back(object);
            object->willSave();
            if (turn)
                turn();
        }
        restarted();
    }
    for (ManagedObject *object : announced)
        object->set(ManagedObject::Announced, false);
    processPendingChanges();

    const QList<ManagedObject *> inserted = insertedObjects();
    const QList<ManagedObject *> updated = updatedObjects();
    const QList<ManagedObject *> deleted = deletedObjects();
    // A figure set in this save is as current as one computed anew: a clearing does not take it away.
    if (!m_keptCleared.isEmpty()) {
        for (ManagedObject *object : updated) {
            const std::vector<int> indexes = keptIndexes(object->entity());
            if (std::any_of(indexes.begin(), indexes.end(), [object](int index) { return object->storedValueDiffers(index); }))
                m_keptObjects.insert(object);
        }
    }
    bool written = validateForSave(inserted + updated, deleted, error);
    // A write behind hears nothing of the save's records, and writes no clearing over every row.
    if (written && SaveWriteScope::writesBehind(*this, inserted.size() + updated.size() + deleted.size())
        && !m_saveMetadataProvider && !m_saveOutcomeHandler && m_keptCleared.isEmpty()) {
        // Its rows are taken here, before it returns: what changes from then on is left for the next save.
        m_afterWrite = true;
        written = writeChangesBehind(inserted, updated, deleted, metadata, error);
    } else if (written) {
        // The write reads the objects and the pending lists on its thread: a change in the turns meanwhile
        // waits for it to end (a turn of the context's own work, where nothing is this save's).
        std::promise<void> writeEnded;
        m_writeEnds = writeEnded.get_future().share();
        m_afterWrite = true;
        ++m_turning;
        const auto ended = qScopeGuard([this] {
            --m_turning;
            m_writeEnds = {};
        });
        const std::thread::id here = std::this_thread::get_id();
        SaveWriteScope::write(*this, [&] {
            const auto done = qScopeGuard([&writeEnded] { writeEnded.set_value(); });
            // Run in place, nothing turns meanwhile, and nothing is to wait for it.
            if (std::this_thread::get_id() == here)
                m_writeEnds = {};
            written = writeChanges(inserted, updated, deleted, metadata, error);
        });
    }
    if (!written) {
        m_afterWrite = false;
        m_changedAfterWrite.clear();
        m_keptObjects.clear();
        m_keptFromKept.clear();
        m_keptCleared.clear();
        m_keptInSave.clear();
        m_saving = false;
        return false;
    }
    // What follows the write reads tens of thousands of objects before it changes any: the window turns
    // between its steps as it did during the write, which left the context as it is now.
    const std::vector<ManagedObject *> kept = keptObjectsOfSave(inserted, updated);
    if (turn)
        turn();

    ContextSaveInfo info;
    info.inserted.reserve(std::size_t(inserted.size()));
    for (ManagedObject *object : inserted)
        info.inserted.push_back({ object->m_objectID, object });
    info.updated.reserve(std::size_t(updated.size()));
    for (ManagedObject *object : updated)
        info.updated.push_back({ object->m_objectID, object });
    for (ManagedObject *object : deleted)
        info.deleted.push_back({ object->m_objectID, object });
    // Objects whose kept values this save may have written without another change, so that merges read
    // their rows again.
    for (ManagedObject *object : kept) {
        if (!object->isInserted() && !object->isUpdated())
            info.updated.push_back({ object->m_objectID, object });
    }
    info.saveNumber = m_lastSaveNumber;
    for (const EntityDescription *entity : std::as_const(m_keptCleared))
        info.keptValuesCleared.append(entity->name());
    if (turn)
        turn();
    info.updatedKeys = changedKeysByEntity(updated, kept);
    if (turn)
        turn();

    // Grown once, not by doubling under tens of thousands of new objects.
    m_registered.reserve(m_registered.size() + inserted.size());
    for (ManagedObject *object : inserted) {
        object->set(ManagedObject::Inserted, false);
        object->set(ManagedObject::Registered, true);
        m_registered.insert(object->m_objectID.key(), object);
    }
    // The values the updated objects had before: tens of thousands of slots after a large sync, freed
    // where the saves' writes go, with the next one.
    auto committed = std::make_shared<std::vector<std::unique_ptr<PropertySlots>>>();
    committed->reserve(m_dirty.size());
    if (m_changedAfterWrite.empty()) {
        for (ManagedObject *object : m_dirty) {
            committed->push_back(std::move(object->m_committed));
            object->set(ManagedObject::Dirty, false);
        }
        // New objects deleted before their first save just go.
        for (ManagedObject *object : m_deleted)
            forgetDeletion(object);
        m_inserted.clear();
        m_insertedCounts.clear();
        m_dirty.clear();
        m_dirtyCounts.clear();
        m_deleted.clear();
    } else {
        keepChangesAfterWrite(inserted, deleted, committed.get());
    }
    m_pendingLinks.clear();
    m_afterWrite = false;
    m_changedAfterWrite.clear();
    m_changesInTurns.clear();
    // In memory as in the store: figures written as unknown, and those a clearing took away.
    if (!m_savingCurrent) {
        for (ManagedObject *object : kept)
            forgetKeptValues(object);
    }
    if (!m_keptCleared.isEmpty()) {
        QSet<ManagedObject *> written;
        for (ManagedObject *object : kept) {
            if (!lostToClearing(object, m_keptObjects, m_keptFromKept, m_keptCleared))
                written.insert(object);
        }
        for (ManagedObject *object : std::as_const(m_registered)) {
            if (!written.contains(object) && isClearedBy(*object, m_keptCleared))
                forgetKeptValues(object);
        }
    }
    m_keptObjects.clear();
    m_keptFromKept.clear();
    m_keptCleared.clear();
    m_keptInSave.clear();
    // A write behind is taken up once it is known to be stored.
    if (!m_writeBehind)
        takeUpSave(info.saveNumber);
    m_saving = false;
    SaveWriteScope::withNextWrite(*this, [committed] { committed->clear(); });

    for (const QList<ManagedObject *> *saved : { &inserted, &updated, &deleted }) {
        for (ManagedObject *object : *saved) {
            object->didSave();
            if (turn)
                turn();
        }
    }
    countChange();
    if (m_writeBehind) {
        m_writeBehind->info = std::move(info);
        return true;
    }
    emit didSave(info, QPrivateSignal());
    return true;
}

void ManagedObjectContext::forgetStoredObject(ManagedObject *object)
{
    object->makeObjectsOfHeldKeys();
    object->willTurnIntoFault();
    object->set(ManagedObject::Invalid, true);
    object->set(ManagedObject::Registered, false);
    m_registered.remove(object->m_objectID.key());
    if (std::erase(m_dirty, object) > 0)
        --m_dirtyCounts[&object->entity()];
    m_pendingLinks.leave(*object);
    std::erase(m_deleted, object);
    std::erase(m_unprocessedDeletes, object);
    object->m_flags &= ~ManagedObject::kNoted;
    if (m_undoManager)
        m_undoManager->removeAllActions(object);
}

void ManagedObjectContext::forgetDeletion(ManagedObject *object)
{
    object->makeObjectsOfHeldKeys();
    object->set(ManagedObject::Deleted, false);
    object->set(ManagedObject::Processed, false);
    object->set(ManagedObject::Invalid, true);
    if (object->has(ManagedObject::Inserted)) {
        object->set(ManagedObject::Inserted, false);
    } else {
        m_registered.remove(object->m_objectID.key());
        object->set(ManagedObject::Registered, false);
    }
}

void ManagedObjectContext::keepChangesAfterWrite(const QList<ManagedObject *> &inserted,
                                                 const QList<ManagedObject *> &deleted,
                                                 std::vector<std::unique_ptr<PropertySlots>> *committed)
{
    // An object changed since the write began stays changed, against the values written where it was
    // written (the saved values it had otherwise stand): the next save writes and records the change.
    std::vector<ManagedObject *> dirty;
    const auto keepChanged = [&](ManagedObject *object, std::unique_ptr<PropertySlots> &written) {
        if (written) {
            committed->push_back(std::exchange(object->m_committed, std::move(written)));
            object->m_changedSlots = ~quint64(0);
        }
        object->set(ManagedObject::Dirty, true);
        dirty.push_back(object);
    };
    for (ManagedObject *object : m_dirty) {
        const auto changed = m_changedAfterWrite.find(object);
        if (changed != m_changedAfterWrite.end() && !object->has(ManagedObject::Invalid)) {
            keepChanged(object, changed->second);
            continue;
        }
        committed->push_back(std::move(object->m_committed));
        object->set(ManagedObject::Dirty, false);
    }
    // A new object the write stored is a stored one now, changed against what was written.
    for (ManagedObject *object : inserted) {
        const auto changed = m_changedAfterWrite.find(object);
        if (changed != m_changedAfterWrite.end() && changed->second && !object->has(ManagedObject::Invalid))
            keepChanged(object, changed->second);
    }
    // The written deletions go, and new objects deleted before their first save; a deletion since stays.
    // A written deletion undone since brings the object back as a new one, as undoing it after the save
    // does (its undo step was that undo's).
    for (ManagedObject *object : deleted) {
        if (object->has(ManagedObject::Invalid))
            continue;
        const bool undone = !object->has(ManagedObject::Deleted);
        forgetDeletion(object);
        if (!undone)
            continue;
        if (std::erase(dirty, object) > 0)
            object->set(ManagedObject::Dirty, false);
        if (m_undoManager)
            m_undoManager->disableUndoRegistration();
        reinsert(object);
        if (m_undoManager)
            m_undoManager->enableUndoRegistration();
    }
    std::erase_if(m_deleted, [this](ManagedObject *object) {
        if (object->has(ManagedObject::Invalid))
            return true;
        if (!object->has(ManagedObject::Inserted))
            return false;
        forgetDeletion(object);
        return true;
    });
    std::erase_if(m_inserted, [](const ManagedObject *object) { return !object->has(ManagedObject::Inserted); });
    m_dirty = std::move(dirty);
    m_insertedCounts.clear();
    for (const ManagedObject *object : m_inserted)
        ++m_insertedCounts[&object->entity()];
    m_dirtyCounts.clear();
    for (const ManagedObject *object : m_dirty)
        ++m_dirtyCounts[&object->entity()];
}

void ManagedObjectContext::rollback(UndoHistory undoHistory)
{
    waitForWrite();
    if (m_afterWrite) {
        m_afterSave = [this, undoHistory] { rollback(undoHistory); };
        return;
    }
    if (m_saving)
        m_saveRestarts = true;
    m_changesInTurns.clear();
    countChange();
    // One report of what went back, as a merge makes one: lists that follow the context drop the new
    // objects, take back the deleted ones and place the restored ones again.
    ObjectsChange change;
    for (ManagedObject *object : m_inserted) {
        object->set(ManagedObject::Invalid, true);
        object->set(ManagedObject::Inserted, false);
        object->set(ManagedObject::Deleted, false);
        change.deleted.append(object);
    }
    for (ManagedObject *object : m_deleted) {
        object->set(ManagedObject::Deleted, false);
        object->set(ManagedObject::Processed, false);
        if (!object->has(ManagedObject::Invalid))
            change.inserted.append(object);
    }
    const std::vector<ManagedObject *> dirty = std::move(m_dirty);
    QSet<const EntityDescription *> touched;
    auto touch = [&touched](const std::vector<ManagedObject *> &objects) {
        for (const ManagedObject *object : objects)
            touched.insert(&object->entity());
    };
    touch(dirty);
    touch(m_inserted);
    touch(m_deleted);
    m_dirty.clear();
    m_dirtyCounts.clear();
    m_inserted.clear();
    m_insertedCounts.clear();
    m_pendingLinks.clear();
    m_deleted.clear();
    m_unprocessedDeletes.clear();
    forgetNoted();
    if (m_undoManager && undoHistory == UndoHistory::Clear)
        m_undoManager->removeAllActions();

    // Values go back last, so observers told of them find the context already rolled back.
    for (ManagedObject *object : dirty) {
        object->set(ManagedObject::Dirty, false);
        if (!object->m_committed || object->has(ManagedObject::Invalid))
            continue;
        const EntityDescription &entity = object->entity();
        std::vector<int> changed;
        for (int index = 0; index < entity.propertyCount(); ++index) {
            if (!sameValueOrObject(object->propertySlots()[std::size_t(index)], (*object->m_committed)[std::size_t(index)]))
                changed.push_back(index);
        }
        auto name = [&](int index) {
            const AttributeDescription *attribute = entity.attributeAt(index);
            return attribute ? attribute->name : entity.relationshipAt(index)->name;
        };
        for (int index : changed)
            object->willChangeValueForKey(name(index));
        object->m_values = *object->m_committed;
        object->m_committed.reset();
        for (int index : changed)
            storedValueDidChange(object, index);
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            object->didChangeValueForKey(name(*it));
        if (!changed.empty() && !change.inserted.contains(object)) {
            change.updated.append(object);
            for (int index : changed)
                change.changedKeys[object].append(name(index));
        }
    }
    // To-many values read while other objects had unsaved edges to them.
    reloadToManyValues(touched, &change);
    if (!change.isEmpty())
        emit objectsDidChange(change, QPrivateSignal());
}

void ManagedObjectContext::rollbackKeepingChangesInTurns()
{
    waitForWrite();
    if (m_afterWrite) {
        m_afterSave = [this] { rollbackKeepingChangesInTurns(); };
        return;
    }
    struct Kept
    {
        ManagedObject *object;
        bool inserted;
        bool deleted;
        ChangeMadeInTurns change;
    };
    std::vector<Kept> kept;
    for (auto it = m_changesInTurns.begin(); it != m_changesInTurns.end(); ++it) {
        ManagedObject *object = it.key();
        if (object->has(ManagedObject::Invalid))
            continue;
        const bool isNew = object->has(ManagedObject::Inserted);
        const bool isDeleted = object->has(ManagedObject::Deleted);
        Kept made { object, it->inserted && isNew && !isDeleted, it->deleted && isDeleted && !isNew, std::move(*it) };
        made.change.held.emplace_back(object);
        if (made.inserted) {
            // Made in the turns: its values are all the turns', but the to-many sides its partners' to-one
            // values make again.
            const EntityDescription &entity = object->entity();
            PropertySlots &values = object->propertySlots();
            for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index) {
                const RelationshipDescription *relationship = entity.relationshipAt(index);
                if (!relationship->toMany || relationship->isManyToMany())
                    made.change.values.insert(index, values[std::size_t(index)]);
                values[std::size_t(index)] = relationship->toMany ? QVariant(QVariantList()) : QVariant();
            }
        }
        kept.push_back(std::move(made));
    }
    rollback(UndoHistory::Keep);
    for (Kept &made : kept) {
        if (made.inserted)
            reinsert(made.object);
    }
    // Set again as the window set them: each with its inverse, its observers told and its undo step.
    for (Kept &made : kept) {
        const EntityDescription &entity = made.object->entity();
        for (auto it = made.change.values.cbegin(); it != made.change.values.cend(); ++it) {
            if (const AttributeDescription *attribute = entity.attributeAt(it.key())) {
                if (!attribute->kept)
                    ObjectGraph::setAttribute(*made.object, it.key(), it.value());
                continue;
            }
            const RelationshipDescription *relationship = entity.relationshipAt(it.key());
            if (!relationship->toMany) {
                ManagedObject *destination = ManagedObject::fromVariant(it.value());
                if (!destination || destination->isValid())
                    ObjectGraph::setToOne(*made.object, it.key(), destination);
                continue;
            }
            QList<ManagedObject *> destinations;
            for (const QVariant &element : it.value().toList()) {
                ManagedObject *destination = ManagedObject::fromVariant(element);
                if (destination && destination->isValid())
                    destinations.append(destination);
            }
            ObjectGraph::setToMany(*made.object, it.key(), destinations);
        }
    }
    for (Kept &made : kept) {
        if (made.deleted)
            deleteObject(made.object);
    }
    processPendingChanges();
}

QStringList ManagedObjectContext::applyStoredValues(ManagedObject *object, Error *readError)
{
    SqliteStore *sqlite = store();
    if (!sqlite)
        return {};
    StoredRow row;
    SqliteStore::RowLookup lookup;
    {
        auto guard = m_coordinator->lock();
        lookup = sqlite->fetchRow(object->m_objectID, &row, readError);
    }
    if (lookup != SqliteStore::RowLookup::Found)
        return {};
    // Merged after a save of this context wrote the object: what the store holds now is what it saved.
    willChangeObject(object);
    const auto afterWrite = m_changedAfterWrite.find(object);
    PropertySlots *written = afterWrite != m_changedAfterWrite.end() ? afterWrite->second.get() : nullptr;
    const EntityDescription &entity = object->entity();
    QStringList changed;
    for (int index = 0; index < entity.propertyCount(); ++index) {
        const AttributeDescription *attribute = entity.attributeAt(index);
        const RelationshipDescription *relationship = entity.relationshipAt(index);
        if ((attribute && attribute->transient) || (relationship && relationship->toMany))
            continue;
        QVariant stored = row.values[std::size_t(index)];
        if (relationship && stored.isValid())
            stored = objectForStoredKey(stored.value<StoredKey>())->toVariant();
        const bool changedHere = object->storedValueDiffers(index);
        if (object->m_committed) {
            (*object->m_committed)[std::size_t(index)] = stored;
            object->noteSlotChanged(index);
        }
        if (written)
            (*written)[std::size_t(index)] = stored;
        if (changedHere || sameValueOrObject(object->propertySlots()[std::size_t(index)], stored))
            continue;
        const QString name = attribute ? attribute->name : relationship->name;
        object->willChangeValueForKey(name);
        object->propertySlots()[std::size_t(index)] = stored;
        storedValueDidChange(object, index);
        object->didChangeValueForKey(name);
        changed.append(name);
    }
    return changed;
}

void ManagedObjectContext::reloadToManyValues(const QSet<const EntityDescription *> &touched, ObjectsChange *change,
                                              Error *readError)
{
    const QList<ManagedObject *> registered = m_registered.values();
    for (ManagedObject *object : registered) {
        if (object->has(ManagedObject::Invalid) || !object->has(ManagedObject::Loaded))
            continue;
        const EntityDescription &entity = object->entity();
        for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index) {
            const RelationshipDescription *relationship = entity.relationshipAt(index);
            QVariant &slot = object->propertySlots()[std::size_t(index)];
            if (!relationship->toMany || !slot.isValid() || object->storedValueDiffers(index))
                continue;
            const auto &concretes = relationship->destination->concreteEntities();
            if (std::none_of(concretes.begin(), concretes.end(),
                             [&](const EntityDescription *concrete) { return touched.contains(concrete); }))
                continue;
            QVariantList stored;
            Error error;
            const QVariantList fresh = reconciledToMany(object, index, &stored, &error);
            if (!error.isNull()) {
                if (readError && readError->isNull())
                    *readError = error;
                continue;
            }
            const QSet<ManagedObject *> before = members(slot);
            const QSet<ManagedObject *> after = members(fresh);
            QVariantList removed;
            QVariantList added;
            for (ManagedObject *member : before) {
                if (!after.contains(member))
                    removed.append(member->toVariant());
            }
            for (ManagedObject *member : after) {
                if (!before.contains(member))
                    added.append(member->toVariant());
            }
            if (object->m_committed) {
                (*object->m_committed)[std::size_t(index)] = stored;
                object->noteSlotChanged(index);
            }
            if (removed.isEmpty() && added.isEmpty())
                continue;
            if (!removed.isEmpty()) {
                object->willChange(KeyValueChange::Removal, relationship->name, removed);
                QVariantList kept = slot.toList();
                kept.removeIf(
                    [&](const QVariant &element) { return !after.contains(ManagedObject::fromVariant(element)); });
                slot = kept;
                storedValueDidChange(object, index);
                object->didChange(KeyValueChange::Removal, relationship->name, removed);
            }
            if (!added.isEmpty()) {
                object->willChange(KeyValueChange::Insertion, relationship->name, added);
                slot = fresh;
                storedValueDidChange(object, index);
                object->didChange(KeyValueChange::Insertion, relationship->name, added);
            }
            if (change) {
                if (!change->updated.contains(object))
                    change->updated.append(object);
                change->changedKeys[object].append(relationship->name);
            }
        }
    }
}

bool ManagedObjectContext::mergeChangesFromContextDidSave(const ContextSaveInfo &info, Error *error)
{
    if (!store())
        return true;
    if (info.isEmpty()) {
        takeUpSave(info.saveNumber);
        return true;
    }
    waitForWrite();
    // Counted once for the whole merge, which changes objects in many places.
    countChange();
    ++m_mergesTaken;
    Error readError;
    ObjectsChange change;
    QSet<const EntityDescription *> touched;
    auto touch = [&](const std::vector<SavedObject> &saved) {
        for (const SavedObject &object : saved)
            touched.insert(object.objectID.entity());
    };
    touch(info.inserted);
    touch(info.updated);
    touch(info.deleted);

    // Objects deleted elsewhere leave this context.
    for (const SavedObject &saved : info.deleted) {
        ManagedObject *object = objectRegisteredForID(saved.objectID);
        if (!object) {
            if (!saved.objectID.isTemporaryID())
                change.deletedKeys.append(saved.objectID.key());
            continue;
        }
        forgetStoredObject(object);
        change.deleted.append(object);
    }
    // Saved values replace the values this context has not changed itself.
    for (const SavedObject &saved : info.updated) {
        ManagedObject *object = objectRegisteredForID(saved.objectID);
        if (object && !object->has(ManagedObject::Loaded)) {
            // A partly read fault lets go of the values it showed: they are read again when shown.
            QStringList keys;
            for (int index = 0; index < object->entity().propertyCount(); ++index) {
                if (object->holdsPartlyRead(index)) {
                    const AttributeDescription *attribute = object->entity().attributeAt(index);
                    keys.append(attribute ? attribute->name : object->entity().relationshipAt(index)->name);
                }
            }
            if (object->dropPartlyRead()) {
                change.updated.append(object);
                change.changedKeys.insert(object, keys);
            } else {
                change.updatedElsewhere.append(saved.objectID);
            }
            continue;
        }
        if (!object) {
            if (!saved.objectID.isTemporaryID())
                change.updatedElsewhere.append(saved.objectID);
            continue;
        }
        Error rowError;
        const QStringList keys = applyStoredValues(object, &rowError);
        if (!keys.isEmpty()) {
            change.updated.append(object);
            change.changedKeys.insert(object, keys);
        } else if (!rowError.isNull() && readError.isNull()) {
            readError = rowError;
        }
    }
    if (!change.updatedElsewhere.isEmpty()) {
        for (auto keys = info.updatedKeys.cbegin(); keys != info.updatedKeys.cend(); ++keys) {
            if (const EntityDescription *entity = m_coordinator->model().entity(keys.key()))
                change.keysChangedElsewhere.insert(entity, keys.value());
        }
    }
    // To-many values read before the save are read again where their destinations were touched.
    reloadToManyValues(touched, &change, readError.isNull() ? &readError : nullptr);
    // Objects inserted elsewhere are reported (registered here, their values read on first use), so that
    // lists of this context can show them.
    for (const SavedObject &saved : info.inserted) {
        if (saved.objectID.isTemporaryID())
            continue;
        ManagedObject *object = objectForStoredID(saved.objectID);
        if (object->isValid() && !change.inserted.contains(object))
            change.inserted.append(object);
    }
    // Kept values another save cleared in the store go in memory too (rows read again above are as stored).
    if (!info.keptValuesCleared.isEmpty()) {
        QSet<const EntityDescription *> cleared;
        for (const QString &name : info.keptValuesCleared) {
            if (const EntityDescription *entity = m_coordinator->model().entity(name))
                cleared.insert(entity);
        }
        QSet<qint64> reread;
        for (const SavedObject &saved : info.updated)
            reread.insert(saved.objectID.key());
        for (ManagedObject *object : std::as_const(m_registered)) {
            if (!reread.contains(object->m_objectID.key()) && isClearedBy(*object, cleared))
                forgetKeptValues(object);
        }
    }
    if (readError.isNull())
        takeUpSave(info.saveNumber);
    if (!change.isEmpty())
        emit objectsDidChange(change, QPrivateSignal());
    return readError.isNull() || Error::set(error, readError);
}
