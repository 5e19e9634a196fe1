/*
 * Default hooks for one entity mapping. In the creation stage a Copy mapping inserts one
 * destination object per source object in the manager's destination context. It fills the object's
 * stored attributes from mapping expressions or same-named stored source attributes, then
 * registers the pair with the manager. In the relationship stage each destination relationship is
 * rebuilt by swapping related source objects for their destination instances. The begin and end
 * hooks do nothing and succeed.
 */
#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MappingModel.h"
#include "Platform/ObjectStore/Migration/MigrationError.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

namespace {

// Mapping expressions see the source object under the variable name "source".
QVariantMap sourceVariables(ManagedObject &source)
{
    return { { QStringLiteral("source"), source.toVariant() } };
}

// The source objects a relationship value holds: one object, a list of them, or nothing.
QList<ManagedObject *> sourceObjects(const QVariant &value)
{
    // A list value yields each element that converts to an object; anything else yields the single
    // object or nothing.
    QList<ManagedObject *> objects;
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList()) {
            if (ManagedObject *object = ManagedObject::fromVariant(element))
                objects.append(object);
        }
    } else if (ManagedObject *object = ManagedObject::fromVariant(value)) {
        objects.append(object);
    }
    return objects;
}

} // namespace

EntityMigrationPolicy::~EntityMigrationPolicy() = default;

bool EntityMigrationPolicy::beginEntityMapping(const EntityMapping &, MigrationManager &, Error *)
{
    return true;
}

bool EntityMigrationPolicy::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                       MigrationManager &manager, Error *error)
{
    // Mappings of any other type create nothing here and still succeed.
    if (mapping.type != EntityMappingType::Copy)
        return true;
    ManagedObject *destination = manager.destinationContext().insertNewObject(mapping.destinationEntityName);
    if (!destination)
        return Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                          QStringLiteral("No object of the entity “%1” can be made.").arg(mapping.destinationEntityName));
    const EntityDescription &sourceEntity = source.entity();
    const QVariantMap variables = sourceVariables(source);
    // Only the destination entity's attributes are visited; transient ones are never filled.
    for (const AttributeDescription *attribute : destination->entity().attributes()) {
        if (attribute->transient)
            continue;
        QVariant value;
        // An explicit mapping takes precedence, and one without an expression leaves the attribute
        // as inserted. Only without a mapping is a stored same-named source attribute copied.
        if (const PropertyMapping *property = mapping.attributeMapping(attribute->name)) {
            if (!property->valueExpression)
                continue;
            value = property->valueExpression->evaluate(QVariant(), variables);
        } else if (const AttributeDescription *same = sourceEntity.attribute(attribute->name); same && !same->transient) {
            value = source.valueForKey(attribute->name);
        } else {
            continue;
        }
        // An invalid value is never set, so the destination keeps what insertion gave it.
        if (value.isValid())
            destination->setValueForKey(value, attribute->name);
    }
    // The association lets the relationship stage find this instance from the source object.
    manager.associate(source, *destination, mapping);
    return true;
}

bool EntityMigrationPolicy::createRelationships(ManagedObject &source, ManagedObject &destination,
                                                const EntityMapping &mapping, MigrationManager &manager, Error *)
{
    const EntityDescription &sourceEntity = source.entity();
    const QVariantMap variables = sourceVariables(source);
    for (const RelationshipDescription *relationship : destination.entity().relationships()) {
        QVariant value;
        QString instancesOf;
        // A named mapping gives every destination instance that mapping made for each source
        // object; otherwise each source object adds its one associated instance, if any.
        if (const PropertyMapping *property = mapping.relationshipMapping(relationship->name)) {
            if (!property->valueExpression)
                continue;
            value = property->valueExpression->evaluate(QVariant(), variables);
            instancesOf = property->mappingName;
        } else if (mapping.type == EntityMappingType::Copy && sourceEntity.relationship(relationship->name)) {
            // The to-one side of a one-to-many pair sets it; reading every to-many side again would
            // only find the same edges.
            if (relationship->toMany && !relationship->inverse->toMany)
                continue;
            value = source.valueForKey(relationship->name);
        } else {
            continue;
        }
        QVariantList counterparts;
        for (ManagedObject *object : sourceObjects(value)) {
            if (instancesOf.isEmpty()) {
                if (ManagedObject *counterpart = manager.destinationInstanceForSourceInstance(*object))
                    counterparts.append(counterpart->toVariant());
            } else {
                for (ManagedObject *counterpart : manager.destinationInstances(instancesOf, *object))
                    counterparts.append(counterpart->toVariant());
            }
        }
        // No counterparts leaves the relationship untouched. A to-one relationship takes the last
        // counterpart, e.g. two instances from a named mapping set the second.
        if (relationship->toMany) {
            if (!counterparts.isEmpty())
                destination.setValueForKey(counterparts, relationship->name);
        } else if (!counterparts.isEmpty()) {
            destination.setValueForKey(counterparts.last(), relationship->name);
        }
    }
    return true;
}

bool EntityMigrationPolicy::endEntityMapping(const EntityMapping &, MigrationManager &, Error *)
{
    return true;
}
