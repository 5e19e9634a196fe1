// Batched reading of the objects and to-many values that other objects reach through key paths, and
// letting go of the objects nobody needs.
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/ObjectStore/SqliteStore.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <bit>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace {

// The objects in the order first met, each once.
std::vector<ManagedObject *> distinct(const std::vector<ManagedObject *> &objects)
{
    std::vector<ManagedObject *> result;
    QSet<const ManagedObject *> seen;
    for (ManagedObject *object : objects) {
        if (object && !seen.contains(object)) {
            seen.insert(object);
            result.push_back(object);
        }
    }
    return result;
}

} // namespace

void ManagedObjectContext::prefetch(const QList<ManagedObject *> &objects, const QStringList &keyPaths)
{
    for (const QString &keyPath : keyPaths) {
        std::vector<ManagedObject *> frontier = distinct(std::vector<ManagedObject *>(objects.begin(), objects.end()));
        for (const QString &key : keyPath.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            fulfillAll(frontier);
            // Objects of several entities may stand here; each relationship of that name is read on its own.
            QHash<const RelationshipDescription *, std::vector<ManagedObject *>> byRelationship;
            for (ManagedObject *object : frontier) {
                if (object->has(ManagedObject::Invalid))
                    continue;
                if (const RelationshipDescription *relationship = object->entity().relationship(key))
                    byRelationship[relationship].push_back(object);
            }
            std::vector<ManagedObject *> next;
            for (auto group = byRelationship.cbegin(); group != byRelationship.cend(); ++group) {
                const RelationshipDescription &relationship = *group.key();
                if (relationship.toMany && !relationship.isManyToMany())
                    loadToManyOfOwners(group.value(), relationship);
                for (ManagedObject *owner : group.value()) {
                    const int index = owner->entity().propertyIndex(relationship.name);
                    if (!relationship.toMany) {
                        next.push_back(ManagedObject::fromVariant(owner->slotAt(index)));
                        continue;
                    }
                    for (const QVariant &element : owner->toMany(index))
                        next.push_back(ManagedObject::fromVariant(element));
                }
            }
            frontier = distinct(next);
        }
        fulfillAll(frontier);
    }
}

void ManagedObjectContext::loadFaults(const QList<ManagedObject *> &objects)
{
    loadFaults(objects, {});
}

void ManagedObjectContext::loadFaults(const QList<ManagedObject *> &objects, const QStringList &properties)
{
    std::vector<ManagedObject *> faults;
    QHash<const EntityDescription *, std::vector<ManagedObject *>> partly;
    for (ManagedObject *object : objects) {
        if (!object || object->m_context != this || !object->isFault())
            continue;
        if (properties.isEmpty())
            faults.push_back(object);
        else if (!object->isPartlyRead())
            partly[&object->entity()].push_back(object);
    }
    for (auto entity = partly.cbegin(); entity != partly.cend(); ++entity) {
        // The stored properties asked for; an entity that cannot hold them partly is read whole.
        quint64 read = 0;
        bool whole = false;
        for (const QString &name : properties) {
            const int index = entity.key()->propertyIndex(name);
            const RelationshipDescription *relationship = index < 0 ? nullptr : entity.key()->relationshipAt(index);
            const AttributeDescription *attribute = index < 0 ? nullptr : entity.key()->attributeAt(index);
            if ((relationship && relationship->toMany) || (attribute && attribute->transient) || index < 0)
                continue;
            if (index >= ManagedObject::kMaxPartlyRead) {
                whole = true;
                break;
            }
            read |= quint64(1) << index;
        }
        if (whole || read == 0) {
            faults.insert(faults.end(), entity.value().cbegin(), entity.value().cend());
            continue;
        }
        // By index, each once: a row's slots hold the values read in this order (ManagedObject::heldSlot).
        std::vector<int> indexes;
        for (quint64 left = read; left != 0; left &= left - 1)
            indexes.push_back(std::countr_zero(left));
        readPartly(entity.value(), *entity.key(), indexes, read);
    }
    fulfillAll(faults);
}

void ManagedObjectContext::readPartly(const std::vector<ManagedObject *> &objects, const EntityDescription &entity,
                                      const std::vector<int> &properties, quint64 read)
{
    SqliteStore *sqlite = store();
    std::vector<qint64> keys;
    for (const ManagedObject *object : objects) {
        if (object->has(ManagedObject::Registered) && !object->m_objectID.isTemporaryID())
            keys.push_back(object->m_objectID.key());
    }
    if (!sqlite || keys.empty())
        return;
    // Only SQL runs under the store's lock (see fulfillAll).
    std::vector<StoredRow> rows;
    {
        auto guard = m_coordinator->lock();
        Error error;
        const bool done = sqlite->fetchRowValues(
            entity, keys, properties, [&rows](StoredRow &row) { rows.push_back(std::move(row)); }, &error);
        if (!done)
            qCWarning(lcObjectStore) << "Could not read objects:" << error.toString();
    }
    for (StoredRow &row : rows) {
        ManagedObject *object = m_registered.value(row.key);
        if (!object || !object->isFault() || object->isPartlyRead())
            continue;
        object->m_values = std::move(row.values);
        object->m_partlyRead = read;
        noteHeldKeys(object);
    }
    // Faults whose rows are gone stay faults: reading them finds that out one by one, as before.
}

qsizetype ManagedObjectContext::releaseUnusedObjects()
{
    // Undo steps hold the objects their actions name (registerUndo), so a standing history keeps those only.
    if (m_saving || m_processing)
        return 0;
    constexpr quint32 kChanged
        = ManagedObject::Inserted | ManagedObject::Deleted | ManagedObject::Dirty | ManagedObject::kNoted;
    const auto inUse = [](const ManagedObject *object) {
        return (object->m_flags & kChanged) || object->hasObservers() || object->isObserving();
    };
    const auto needed = [&](const ManagedObject *object) { return object->m_holds > 0 || inUse(object); };
    // Kept: what is needed and everything it reaches through the relationship values it holds. The first
    // pass reads only the objects themselves: after a large sync most go, and their values (a cache miss
    // each, read to drop their to-many values) go whole with them.
    std::vector<ManagedObject *> reached;
    for (const auto &object : m_objects) {
        if (needed(object.get()))
            reached.push_back(object.get());
    }
    qsizetype keptCount = 0;
    while (!reached.empty()) {
        ManagedObject *object = reached.back();
        reached.pop_back();
        if (!object || object->has(ManagedObject::Kept))
            continue;
        object->set(ManagedObject::Kept, true);
        ++keptCount;
        // Unchanged and nobody observes it: it drops its to-many values (held ones too) before they are
        // followed, so what only they reached can go. Not propertySlots(): making the objects of held keys
        // would add to m_objects while it is walked.
        if (!inUse(object) && object->has(ManagedObject::Loaded) && !object->has(ManagedObject::Invalid)) {
            const EntityDescription &entity = object->entity();
            for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index) {
                if (entity.relationshipAt(index)->toMany)
                    object->fullSlots()[std::size_t(index)] = QVariant();
            }
        }
        // A fault never read holds no slots (a long list's rows), a partly read one those it read: it
        // reaches what they name, and asking its slots would make the others. A held key reaches the
        // object made for it, if any: that is the one the key becomes when asked.
        const EntityDescription &entity = object->entity();
        for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index) {
            const QVariant *slot = object->heldSlot(index);
            if (!slot || !slot->isValid())
                continue;
            const QVariant &value = *slot;
            if (const StoredKey *key = ManagedObject::heldKey(value)) {
                reached.push_back(m_registered.value(key->key));
                continue;
            }
            if (!entity.relationshipAt(index)->toMany) {
                reached.push_back(ManagedObject::fromVariant(value));
                continue;
            }
            for (const QVariant &element : value.toList())
                reached.push_back(ManagedObject::fromVariant(element));
        }
        if (object->m_committed) {
            for (const QVariant &value : *object->m_committed) {
                reached.push_back(ManagedObject::fromVariant(value));
                for (const QVariant &element : value.toList())
                    reached.push_back(ManagedObject::fromVariant(element));
            }
        }
    }
    std::erase_if(m_keyHolders, [](const ManagedObject *object) { return !object->has(ManagedObject::Kept); });
    std::vector<std::unique_ptr<ManagedObject>> survivors;
    survivors.reserve(std::size_t(keptCount));
    std::vector<std::unique_ptr<ManagedObject>> released;
    released.reserve(m_objects.size() - std::size_t(keptCount));
    // The faults waiting to be read are listed again in the same pass: each object's memory is a cache miss.
    // When most objects go (after long work), the survivors are registered again instead of each released
    // object's registration removed.
    m_faults.clear();
    const bool registerSurvivors = std::size_t(keptCount) < m_objects.size() / 2;
    if (registerSurvivors) {
        m_registered.clear();
        m_registered.reserve(keptCount);
    }
    for (auto &object : m_objects) {
        const bool registered = object->has(ManagedObject::Registered);
        if (object->has(ManagedObject::Kept)) {
            object->set(ManagedObject::Kept, false);
            if (registered && registerSurvivors)
                m_registered.insert(object->m_objectID.key(), object.get());
            if (registered && object->isFault())
                m_faults[&object->entity()].push_back(object.get());
            survivors.push_back(std::move(object));
            continue;
        }
        if (registered && !registerSurvivors)
            m_registered.remove(object->m_objectID.key());
        released.push_back(std::move(object));
    }
    m_objects = std::move(survivors);
    // The released objects go all at once, where the saves' writes go (SaveWriteScope), beside the next
    // one: an import's page of them takes long enough to free that its window would stop redrawing.
    // Nothing reaches them any more, and none of them is observed or observes.
    const qsizetype count = qsizetype(released.size());
    if (!released.empty()) {
        auto held = std::make_shared<std::vector<std::unique_ptr<ManagedObject>>>(std::move(released));
        SaveWriteScope::withNextWrite(*this, [held] { held->clear(); });
    }
    return count;
}

void ManagedObjectContext::fulfillWaitingFaults(const EntityDescription &entity)
{
    const auto found = m_faults.find(&entity);
    if (found == m_faults.end())
        return;
    std::vector<ManagedObject *> &waiting = found.value();
    std::vector<ManagedObject *> batch;
    while (!waiting.empty() && batch.size() < kFaultBatchSize) {
        ManagedObject *object = waiting.back();
        waiting.pop_back();
        if (object->isFault() && object->has(ManagedObject::Registered))
            batch.push_back(object);
    }
    fulfillAll(batch);
}

void ManagedObjectContext::fulfillAll(const std::vector<ManagedObject *> &objects)
{
    SqliteStore *sqlite = store();
    if (!sqlite)
        return;
    QHash<const EntityDescription *, std::vector<qint64>> faults;
    for (const ManagedObject *object : objects) {
        if (object->isFault() && object->has(ManagedObject::Registered) && !object->m_objectID.isTemporaryID())
            faults[&object->entity()].push_back(object->m_objectID.key());
    }
    if (faults.isEmpty())
        return;
    // Only SQL runs under the store's lock; the rows become objects once it is let go, so that contexts
    // on other threads read meanwhile.
    std::vector<StoredRow> rows;
    {
        auto guard = m_coordinator->lock();
        for (auto entity = faults.cbegin(); entity != faults.cend(); ++entity) {
            Error error;
            const bool read = sqlite->fetchRows(
                *entity.key(), entity.value(), [&rows](StoredRow &row) { rows.push_back(std::move(row)); }, &error);
            if (!read)
                qCWarning(lcObjectStore) << "Could not read objects:" << error.toString();
        }
    }
    std::vector<ManagedObject *> awakened;
    for (StoredRow &row : rows)
        materialize(row, &awakened);
    // Faults whose rows are gone stay faults: reading them finds that out one by one, as before.
    awake(awakened);
}

QHash<qint64, QVariantList> ManagedObjectContext::storedValues(const EntityDescription &concrete,
                                                              const std::vector<qint64> &keys,
                                                              const QStringList &attributes)
{
    QHash<qint64, QVariantList> values;
    values.reserve(qsizetype(keys.size()));
    if (!visitStoredValues(concrete, keys, attributes, [&values](qint64 key, std::span<QVariant> row) {
            values.insert(key, QVariantList(row.begin(), row.end()));
        }))
        values.clear();
    return values;
}

bool ManagedObjectContext::visitStoredValues(const EntityDescription &concrete, const std::vector<qint64> &keys,
                                             const QStringList &attributes, const StoredValuesVisitor &visit)
{
    SqliteStore *sqlite = store();
    if (!sqlite || keys.empty())
        return true;
    std::vector<int> columns;
    for (const QString &attribute : attributes)
        columns.push_back(concrete.propertyIndex(attribute));
    // A row holds the values read by index, each once.
    std::vector<int> read = columns;
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    std::vector<std::size_t> positions;
    for (const int column : columns)
        positions.push_back(std::size_t(std::lower_bound(read.cbegin(), read.cend(), column) - read.cbegin()));
    std::vector<QVariant> values(columns.size());
    Error error;
    auto guard = m_coordinator->lock();
    // Only the compared columns are read: a search among the rows reads a few of their many.
    const bool done = sqlite->fetchRowValues(concrete, keys, read, [&](StoredRow &row) {
        for (std::size_t i = 0; i < positions.size(); ++i)
            values[i] = row.values[positions[i]];
        visit(row.key, values);
    }, &error);
    if (!done)
        qCWarning(lcObjectStore) << "Could not read stored values:" << error.toString();
    return done;
}

void ManagedObjectContext::loadToManyOfOwners(const std::vector<ManagedObject *> &owners,
                                              const RelationshipDescription &relationship)
{
    std::vector<ManagedObject *> unread;
    std::vector<qint64> keys;
    for (ManagedObject *owner : owners) {
        const int index = owner->entity().propertyIndex(relationship.name);
        if (owner->propertySlots()[std::size_t(index)].isValid())
            continue;
        unread.push_back(owner);
        if (owner->has(ManagedObject::Registered) && !owner->m_objectID.isTemporaryID())
            keys.push_back(owner->m_objectID.key());
    }
    if (unread.empty())
        return;
    std::vector<StoredRow> rows;
    if (SqliteStore *sqlite = store(); sqlite && !keys.empty()) {
        Error error;
        // Only SQL runs under the store's lock (see fulfillAll).
        auto guard = m_coordinator->lock();
        const bool read = sqlite->fetchRelatedOfOwners(
            relationship, keys, [&rows](StoredRow &row) { rows.push_back(std::move(row)); }, &error);
        if (!read) {
            qCWarning(lcObjectStore) << "Could not read a relationship:" << error.toString();
            return;
        }
    }
    QHash<qint64, QVariantList> stored;
    std::vector<ManagedObject *> awakened;
    const EntityDescription *entity = nullptr;
    int inverseIndex = -1;
    for (StoredRow &row : rows) {
        if (row.entity != entity) {
            entity = row.entity;
            inverseIndex = entity->indexOf(relationship.inverse);
        }
        const qint64 owner = row.values[std::size_t(inverseIndex)].value<StoredKey>().key;
        stored[owner].append(materialize(row, &awakened)->toVariant());
    }
    awake(awakened);
    for (ManagedObject *owner : unread) {
        const int index = owner->entity().propertyIndex(relationship.name);
        if (owner->propertySlots()[std::size_t(index)].isValid())
            continue; // read while awaking others
        const QVariantList ownStored = stored.value(owner->m_objectID.key());
        assignToMany(owner, index, ownStored, reconciledToMany(owner, index, ownStored));
    }
}
