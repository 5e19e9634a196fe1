// What contexts report about their changes: the objects changed during one event-loop turn, and the
// objects one save wrote. Plain values.
#pragma once

#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QMetaType>
#include <QVariantMap>

#include <vector>

class EntityDescription;
class ManagedObject;

// objectsDidChange: the objects of the reporting context that were inserted, changed or deleted since the
// last report. After a merge, `inserted` holds the objects the other context inserted (values read on
// first use), `updated` the registered objects that took saved values and `deleted` those that left
// because another context deleted them; `deletedKeys` the keys of the stored objects another context
// deleted that this one had no object for (a long list may hold them as keys), and `updatedElsewhere` the
// stored objects it updated that this one had no values of.
struct ObjectsChange
{
    QList<ManagedObject *> inserted;
    QList<ManagedObject *> updated;
    QList<ManagedObject *> deleted;
    // For each updated object, the stored keys (attributes and relationships) whose values changed.
    QHash<ManagedObject *, QStringList> changedKeys;
    QList<qint64> deletedKeys;
    QList<ManagedObjectID> updatedElsewhere;
    // By entity, every key the merged save changed in any object of it; an entity missing changed any.
    QHash<const EntityDescription *, QStringList> keysChangedElsewhere;

    bool isEmpty() const
    {
        return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty() && deletedKeys.isEmpty()
            && updatedElsewhere.isEmpty();
    }
};

// One object written by a save. `object` belongs to the saving context and may be used only on its
// thread; the ID may travel to other threads. Whoever needs the saved values reads them from the store
// (merges do), so a save of 100,000 objects copies none of them.
struct SavedObject
{
    ManagedObjectID objectID;
    ManagedObject *object = nullptr;
};

// didSave: everything one save wrote.
struct ContextSaveInfo
{
    std::vector<SavedObject> inserted;
    std::vector<SavedObject> updated;
    std::vector<SavedObject> deleted;
    // The save's number among the saves of its coordinator (1, 2, ...), and the entities whose kept values
    // it made null in every stored object.
    qint64 saveNumber = 0;
    QStringList keptValuesCleared;
    // By entity name, every stored key the save changed in any of its updated objects of the entity: a
    // merge tells lists of rows it holds no values of whether what they read changed.
    QHash<QString, QStringList> updatedKeys;

    bool isEmpty() const { return inserted.empty() && updated.empty() && deleted.empty() && keptValuesCleared.isEmpty(); }
};

Q_DECLARE_METATYPE(ObjectsChange)
Q_DECLARE_METATYPE(ContextSaveInfo)
