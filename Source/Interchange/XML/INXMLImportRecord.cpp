#include "Interchange/XML/INXMLImportRecord.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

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

} // namespace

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
    context.processPendingChanges();
    noteChanges(context);
    const QList<ManagedObject *> inserted = context.insertedObjects();
    if (!context.save(error))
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
    if (!std::is_sorted(m_inserted.begin(), m_inserted.end(), byKey))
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
