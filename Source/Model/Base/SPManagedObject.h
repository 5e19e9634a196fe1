// The stored-object base of every entity: gives each object its unique id when it is inserted and, when
// its context saves, records the object's insert, update or delete into the context's current change
// set (ContextSync), the unit that sync exchanges with the other copies of the database. Owned by its
// context; used on the context's thread.
#pragma once

#include "Platform/ObjectStore/ManagedObject.h"

#include <QString>
#include <QVariantMap>

class SPManagedObject : public ManagedObject
{
public:
    static const QString kUniqueIDKey; // "uniqueID"

    // The stored unique id as it is: empty for an object read back without one.
    QString storedUniqueID() const;
    // The unique id of any stored object: MOBase's lazy one, else the stored value.
    static QString uniqueIDOfObject(const ManagedObject *object);

    // The changed values of the object (as the context reports them since the last save) without its
    // to-many relationships, with each related object of a to-one relationship as its unique id and
    // each cleared value as SPChangeSet::clearedValue(). Kept figures are left out: each device computes
    // its own.
    QVariantMap changeValuesByFlatteningRelations() const;

    // Asks the context to give this new object its unique id.
    void awakeFromInsert() override;
    // Change capture: an inserted object records every stored attribute and to-one relationship (unset
    // ones as cleared values), an updated one its changed values (none when only its kept figures
    // changed), a deleted one its id alone. Nothing is recorded while the context has no current change set.
    void willSave() override;

private:
    bool changesOnlyKeptFigures() const;
};
