#include "Model/Base/SPManagedObject.h"

#include "Model/Base/MOBase.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const QString SPManagedObject::kUniqueIDKey = QStringLiteral("uniqueID");

QString SPManagedObject::storedUniqueID() const
{
    return valueForKey(kUniqueIDKey).toString();
}

QString SPManagedObject::uniqueIDOfObject(const ManagedObject *object)
{
    if (!object)
        return {};
    if (const auto *base = dynamic_cast<const MOBase *>(object))
        return base->uniqueID();
    return object->valueForKey(kUniqueIDKey).toString();
}

QVariantMap SPManagedObject::changeValuesByFlatteningRelations() const
{
    QVariantMap flattened;
    const QVariantMap changes = changedValues();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const RelationshipDescription *relationship = entity().relationship(it.key());
        if (relationship && relationship->toMany)
            continue;
        // Kept figures are computed by every device from what it has; they never travel.
        const AttributeDescription *attribute = entity().attribute(it.key());
        if (attribute && attribute->kept)
            continue;
        if (!it.value().isValid()) {
            flattened.insert(it.key(), SPChangeSet::clearedValue());
        } else if (relationship) {
            const QString related = uniqueIDOfObject(fromVariant(it.value()));
            flattened.insert(it.key(), related.isEmpty() ? SPChangeSet::clearedValue() : QVariant(related));
        } else {
            flattened.insert(it.key(), it.value());
        }
    }
    return flattened;
}

bool SPManagedObject::changesOnlyKeptFigures() const
{
    const QVariantMap changes = changedValues();
    if (changes.isEmpty())
        return false;
    return std::all_of(changes.keyBegin(), changes.keyEnd(), [this](const QString &key) {
        const AttributeDescription *attribute = entity().attribute(key);
        return attribute && attribute->kept;
    });
}

void SPManagedObject::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    // Nobody observes an object only now awaking, and undoing its insertion takes it away whole: its id
    // goes into its slot without a change told or an undo step of its own (an import gives millions of
    // objects one). Observed already, or of an entity without ids, it takes the ordinary way.
    const QVariant *id = hasObservers() ? nullptr : storedValueInPlace(kUniqueIDKey);
    if (!id)
        ContextSync::obtainUniqueIDsForObjects({ this });
    else if (id->toString().isEmpty())
        setPrimitiveValue(SPUniqueIDGenerator::generateUniqueIDForEntityName(entity().name()), kUniqueIDKey);
}

void SPManagedObject::willSave()
{
    ManagedObjectContext *context = managedObjectContext();
    SPChangeSet *changeSet = context ? ContextSync::currentChangeSet(*context) : nullptr;
    if (!changeSet)
        return;
    // During an apply only what was changed in its turns is this device's.
    const ManagedObjectContext::ChangeMadeInTurns *inTurns = nullptr;
    if (ContextSync::recordsOnlyChangesInTurns(*context)) {
        inTurns = context->changeMadeInTurns(*this);
        if (!inTurns)
            return;
    }
    if (isDeleted()) {
        // An object that never had an id was never recorded anywhere, so there is nothing to delete.
        const QString id = storedUniqueID();
        if (!id.isEmpty() && (!inTurns || inTurns->deleted))
            changeSet->deleteObjectWithID(id);
        return;
    }
    if (!isInserted() && !isUpdated())
        return;
    QVariantMap values = changeValuesByFlatteningRelations();
    const QString id = uniqueIDOfObject(this);
    if (isInserted() && (!inTurns || inTurns->inserted)) {
        // An insert carries the whole object, unset values as cleared ones, so that a receiver takes it
        // as it was made here rather than with its own defaults.
        for (const AttributeDescription *attribute : entity().attributes()) {
            if (!attribute->transient && !attribute->kept && !values.contains(attribute->name))
                values.insert(attribute->name, SPChangeSet::clearedValue());
        }
        for (const RelationshipDescription *relationship : entity().relationships()) {
            if (!relationship->toMany && !values.contains(relationship->name))
                values.insert(relationship->name, SPChangeSet::clearedValue());
        }
        changeSet->insertValues(values, id);
        return;
    }
    if (inTurns) {
        values.removeIf([this, inTurns](const QVariantMap::iterator &value) {
            return !inTurns->properties.contains(entity().propertyIndex(value.key()));
        });
    }
    if (!changesOnlyKeptFigures())
        changeSet->updateValues(values, id);
}
