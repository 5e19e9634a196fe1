#include "Interchange/XML/INXMLImportRecord.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/Undo/UndoManager.h"

#include <algorithm>

namespace {

// Whether a key's value is kept: attributes and to-one relationships. To-many values of objects that
// were there before follow the new objects they hold, which are deleted themselves.
bool isRestorable(const EntityDescription &entity, const QString &key)
{
    if (entity.attribute(key))
        return true;
    const RelationshipDescription *relationship = entity.relationship(key);
    return relationship && !relationship->toMany;
}

// A value as kept: related objects as their IDs, so that the record holds no object.
QVariant portable(const EntityDescription &entity, const QString &key, const QVariant &value)
{
    if (!entity.relationship(key))
        return value;
    const ManagedObject *object = ManagedObject::fromVariant(value);
    return object ? QVariant::fromValue(object->objectID()) : QVariant();
}

// Delete rules read every to-many value of a deleted object, one query each: read them for a whole
// page in a few queries first.
void readToManyValues(ManagedObjectContext &context, const QList<ManagedObject *> &objects)
{
    QHash<const EntityDescription *, QList<ManagedObject *>> byEntity;
    for (ManagedObject *object : objects) {
        if (!object->isFault())
            byEntity[&object->entity()].append(object);
    }
    for (auto it = byEntity.cbegin(); it != byEntity.cend(); ++it) {
        QStringList toMany;
        for (const RelationshipDescription *relationship : it.key()->relationships()) {
            if (relationship->toMany)
                toMany.append(relationship->name);
        }
        if (!toMany.isEmpty())
            context.prefetch(it.value(), toMany);
    }
}

QVariant current(ManagedObject &object, const QString &key)
{
    return portable(object.entity(), key, object.valueForKey(key));
}

// The marker's keys (see the header).
const QString kFirstKey = QStringLiteral("firstKey");
const QString kEndKey = QStringLiteral("endKey");
const QString kChangedKey = QStringLiteral("changed");
const QString kObjectKey = QStringLiteral("object");
const QString kBeforeKey = QStringLiteral("before");
const QString kAfterKey = QStringLiteral("after");
const QString kSavedKey = QStringLiteral("saved");
const QString kValueKey = QStringLiteral("v");
const QString kURIKey = QStringLiteral("uri");

// Kept values as a property list holds them: a related object by its URI, none as an empty map.
QVariantMap markedValues(const QVariantMap &values)
{
    QVariantMap marked;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant &value = it.value();
        if (value.metaType() == QMetaType::fromType<ManagedObjectID>())
            marked.insert(it.key(), QVariantMap { { kURIKey, value.value<ManagedObjectID>().uriRepresentation() } });
        else
            marked.insert(it.key(), value.isValid() ? QVariantMap { { kValueKey, value } } : QVariantMap());
    }
    return marked;
}

// One value list of the marker: an object the import changed, its values before, after and as stored.
QVariantMap markedChange(const ManagedObjectID &objectID, const QVariantMap &before, const QVariantMap &after,
                         const QVariantMap &saved)
{
    return { { kObjectKey, objectID.uriRepresentation() },
             { kBeforeKey, markedValues(before) },
             { kAfterKey, markedValues(after) },
             { kSavedKey, markedValues(saved) } };
}

QVariantMap valuesOfMarker(const QVariantMap &marked, const PersistentStoreCoordinator &coordinator)
{
    QVariantMap values;
    for (auto it = marked.cbegin(); it != marked.cend(); ++it) {
        const QVariantMap value = it.value().toMap();
        if (value.contains(kURIKey)) {
            const ManagedObjectID objectID = coordinator.managedObjectIDForURIRepresentation(value.value(kURIKey).toString());
            values.insert(it.key(), objectID.isNull() ? QVariant() : QVariant::fromValue(objectID));
        } else {
            values.insert(it.key(), value.value(kValueKey));
        }
    }
    return values;
}

} // namespace

const QString INXMLImportRecord::kUnfinishedImportKey = QStringLiteral("INXMLImportUnfinished");

bool INXMLImportRecord::isRecorded(const ManagedObjectID &objectID) const
{
    const auto found = std::lower_bound(m_inserted.begin(), m_inserted.end(), objectID.key(),
                                        [](const Inserted &inserted, qint64 key) { return inserted.key < key; });
    return found != m_inserted.end() && found->key == objectID.key() && found->entity == objectID.entity();
}

INXMLImportRecord::Changed *INXMLImportRecord::changedRecord(const ManagedObjectID &objectID)
{
    for (Changed &changed : m_changed) {
        if (changed.objectID == objectID)
            return &changed;
    }
    return nullptr;
}

void INXMLImportRecord::noteChanges(ManagedObjectContext &context)
{
    for (ManagedObject *object : context.updatedObjects()) {
        if (object->objectID().isTemporaryID() || isRecorded(object->objectID()))
            continue;
        Changed *changed = changedRecord(object->objectID());
        const QVariantMap committed = object->committedValuesForKeys(object->changedValues().keys());
        for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
            if (!isRestorable(object->entity(), it.key()))
                continue;
            if (!changed) {
                m_changed.push_back({object->objectID(), {}, {}});
                changed = &m_changed.back();
            }
            // The first change seen is the value from before the import.
            if (!changed->before.contains(it.key()))
                changed->before.insert(it.key(), portable(object->entity(), it.key(), it.value()));
        }
    }
}

bool INXMLImportRecord::savePage(ManagedObjectContext &context, Error *error)
{
    // The page before may still be written behind: the marker reads the store as it leaves it.
    if (!context.settleWrites(error))
        return false;
    context.processPendingChanges();
    noteChanges(context);
    // The marker is in the store exactly when the page is: written in the page's transaction, with one
    // flush to the disk for both.
    QVariantMap marked;
    if (m_firstKey > 0) {
        marked = marker(context, error);
        if (marked.isEmpty())
            return false;
    }
    const QList<ManagedObject *> inserted = context.insertedObjects();
    if (!context.save(marked, error))
        return false;
    const std::size_t first = m_inserted.size();
    for (const ManagedObject *object : inserted) {
        const ManagedObjectID &objectID = object->objectID();
        if (objectID.isTemporaryID())
            continue;
        m_storeIdentifier = objectID.storeIdentifier();
        m_inserted.push_back({objectID.key(), objectID.entity()});
    }
    const auto byKey = [](const Inserted &a, const Inserted &b) { return a.key < b.key; };
    std::sort(m_inserted.begin() + qsizetype(first), m_inserted.end(), byKey);
    // Both runs are sorted: their boundary tells whether the whole is (the store hands out rising keys),
    // without reading millions of earlier entries at every page.
    if (first > 0 && first < m_inserted.size() && byKey(m_inserted[first], m_inserted[first - 1]))
        std::inplace_merge(m_inserted.begin(), m_inserted.begin() + qsizetype(first), m_inserted.end(), byKey);
    return true;
}

void INXMLImportRecord::discardPendingChanges(ManagedObjectContext &context)
{
    context.processPendingChanges();
    for (ManagedObject *object : context.insertedObjects())
        context.deleteObject(object);
    for (ManagedObject *object : context.updatedObjects()) {
        const QVariantMap committed = object->committedValuesForKeys(object->changedValues().keys());
        for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
            if (isRestorable(object->entity(), it.key()))
                object->setValueForKey(it.value(), it.key());
        }
    }
    context.processPendingChanges();
}

void INXMLImportRecord::noteFinalValues(ManagedObjectContext &context)
{
    for (Changed &changed : m_changed) {
        ManagedObject *object = context.existingObjectWithID(changed.objectID);
        if (!object)
            continue;
        for (auto it = changed.before.cbegin(); it != changed.before.cend(); ++it)
            changed.after.insert(it.key(), current(*object, it.key()));
    }
}

bool INXMLImportRecord::takeBack(ManagedObjectContext &context, Error *error, const std::function<void()> &afterPage)
{
    // Newest first: what an object holds goes before it, so its delete rules meet nothing left to cascade to.
    while (!m_inserted.empty()) {
        const std::size_t begin = m_inserted.size() > std::size_t(kObjectsPerPage)
            ? m_inserted.size() - std::size_t(kObjectsPerPage)
            : 0;
        QList<ManagedObject *> objects;
        objects.reserve(qsizetype(m_inserted.size() - begin));
        for (std::size_t index = m_inserted.size(); index > begin; --index) {
            const Inserted &inserted = m_inserted[index - 1];
            if (ManagedObject *object = context.objectWithID(ManagedObjectID(inserted.entity, m_storeIdentifier,
                                                                             inserted.key, false)))
                objects.append(object);
        }
        context.loadFaults(objects);
        readToManyValues(context, objects);
        for (ManagedObject *object : std::as_const(objects)) {
            // A fault still a fault has no row any more: a cascade took it with it.
            if (!object->isFault() && object->isValid() && !object->isDeleted())
                context.deleteObject(object);
        }
        if (!context.save(error))
            return false;
        m_inserted.resize(begin);
        context.releaseUnusedObjects();
        if (afterPage)
            afterPage();
    }
    for (const Changed &changed : m_changed) {
        ManagedObject *object = context.existingObjectWithID(changed.objectID);
        if (!object)
            continue;
        for (auto it = changed.before.cbegin(); it != changed.before.cend(); ++it) {
            // A value changed again since the import (a number handed out later) stays.
            if (changed.after.contains(it.key()) && current(*object, it.key()) != changed.after.value(it.key()))
                continue;
            QVariant value = it.value();
            if (value.metaType() == QMetaType::fromType<ManagedObjectID>()) {
                ManagedObject *related = context.objectWithID(value.value<ManagedObjectID>());
                value = related ? related->toVariant() : QVariant();
            }
            object->setValueForKey(value, it.key());
        }
    }
    if (!context.save(error))
        return false;
    m_changed.clear();
    return true;
}

bool INXMLImportRecord::beginMarking(ManagedObjectContext &context, Error *error)
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    if (!coordinator)
        return true;
    m_firstKey = coordinator->nextObjectKey(error);
    if (m_firstKey <= 0)
        return false;
    const QVariantMap marked = marker(context, error);
    if (marked.isEmpty())
        return false;
    // A transaction of its own, flushed to the disk like a page's save, and written where those are.
    bool written = false;
    SaveWriteScope::write(context, [&] { written = coordinator->setMetadata(marked, error); });
    return written;
}

bool INXMLImportRecord::beginMarkingTakeBack(ManagedObjectContext &context, Error *error)
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    if (!coordinator || isEmpty())
        return true;
    const qint64 firstKey = m_inserted.empty() ? coordinator->nextObjectKey(error) : m_inserted.front().key;
    if (firstKey <= 0)
        return false;
    const qint64 endKey = m_inserted.empty() ? firstKey : m_inserted.back().key + 1;
    QVariantList changed;
    for (const Changed &record : m_changed)
        changed.append(markedChange(record.objectID, record.before, record.after, record.after));
    const QVariantMap marked { { kUnfinishedImportKey,
                                 QVariantMap { { kFirstKey, firstKey }, { kEndKey, endKey }, { kChangedKey, changed } } } };
    bool written = false;
    SaveWriteScope::write(context, [&] { written = coordinator->setMetadata(marked, error); });
    if (written)
        m_firstKey = firstKey;
    return written;
}

bool INXMLImportRecord::endMarking(ManagedObjectContext &context, Error *error)
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    if (!coordinator || m_firstKey == 0)
        return true;
    bool removed = false;
    SaveWriteScope::write(context, [&] { removed = coordinator->setMetadata({ { kUnfinishedImportKey, QVariant() } }, error); });
    if (!removed)
        return false;
    m_firstKey = 0;
    return true;
}

QVariantMap INXMLImportRecord::marker(ManagedObjectContext &context, Error *error) const
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const qint64 next = coordinator->nextObjectKey(error);
    if (next <= 0)
        return {};
    QVariantList changed;
    for (const Changed &record : m_changed) {
        // What the page about to be saved leaves, and what the store holds until it is saved.
        QVariantMap after;
        QVariantMap saved;
        if (ManagedObject *object = context.existingObjectWithID(record.objectID)) {
            const QVariantMap committed = object->committedValuesForKeys(record.before.keys());
            for (auto it = record.before.cbegin(); it != record.before.cend(); ++it) {
                after.insert(it.key(), current(*object, it.key()));
                saved.insert(it.key(), portable(object->entity(), it.key(), committed.value(it.key())));
            }
        }
        changed.append(markedChange(record.objectID, record.before, after, saved));
    }
    // The page's new objects get the keys that follow, one each.
    const QVariantMap marked { { kFirstKey, m_firstKey },
                               { kEndKey, next + qint64(context.insertedObjects().size()) },
                               { kChangedKey, changed } };
    return { { kUnfinishedImportKey, marked } };
}

bool INXMLImportRecord::takeBackUnfinished(ManagedObjectContext &context, bool *tookBack, Error *error,
                                           const std::function<void()> &afterPage)
{
    *tookBack = false;
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const QVariantMap marker = coordinator ? coordinator->metadata().value(kUnfinishedImportKey).toMap() : QVariantMap();
    if (marker.isEmpty())
        return true;
    *tookBack = true;
    INXMLImportRecord record;
    const qint64 endKey = marker.value(kEndKey).toLongLong();
    std::vector<ManagedObjectID> saved;
    if (!coordinator->objectIDsFromKey(marker.value(kFirstKey).toLongLong(), &saved, error))
        return false;
    for (const ManagedObjectID &objectID : saved) {
        // Objects saved after the import's pages are not the import's.
        if (objectID.key() >= endKey)
            break;
        record.m_storeIdentifier = objectID.storeIdentifier();
        record.m_inserted.push_back({ objectID.key(), objectID.entity() });
    }
    for (const QVariant &entry : marker.value(kChangedKey).toList()) {
        const QVariantMap changed = entry.toMap();
        const ManagedObjectID objectID
            = coordinator->managedObjectIDForURIRepresentation(changed.value(kObjectKey).toString());
        ManagedObject *object = objectID.isNull() ? nullptr : context.existingObjectWithID(objectID);
        if (!object)
            continue;
        // The import was killed after the page it marked was saved, or before: either value is its own.
        QVariantMap after = valuesOfMarker(changed.value(kAfterKey).toMap(), *coordinator);
        const QVariantMap saved = valuesOfMarker(changed.value(kSavedKey).toMap(), *coordinator);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (current(*object, it.key()) == it.value())
                after.insert(it.key(), it.value());
        }
        record.m_changed.push_back({ objectID, valuesOfMarker(changed.value(kBeforeKey).toMap(), *coordinator), after });
    }
    // Nothing of it is the user's to undo.
    UndoManager *manager = context.undoManager();
    if (manager)
        manager->disableUndoRegistration();
    const bool takenBack = record.takeBack(context, error, afterPage);
    if (manager)
        manager->enableUndoRegistration();
    return takenBack && coordinator->setMetadata({ { kUnfinishedImportKey, QVariant() } }, error);
}
