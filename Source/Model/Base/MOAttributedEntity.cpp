/*
 * Stores the custom fields of attributed records: a field (MOAttribute) is found by its exact name
 * within the record's attribute context, and each record keeps its own value objects
 * (MOAttributeValue) in its "attributeValues" relationship. Every lookup finds the field first and
 * then the record's value object for it, and creates either one only when the caller asks.
 * setValueForAttributeName may create a value object but never a field, while
 * valueForAttributeName creates nothing and falls back to the field's default text. Inserting a
 * record stamps its creation date.
 */
#include "Model/Base/MOAttributedEntity.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Scripting/ValueDescription.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QDateTime MOAttributedEntity::creationDate() const
{
    return dateValue(QStringLiteral("creationDate"));
}

void MOAttributedEntity::setCreationDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("creationDate"));
}

QList<MOAttributeValue *> MOAttributedEntity::attributeValues() const
{
    return relatedObjects<MOAttributeValue>(QStringLiteral("attributeValues"));
}

void MOAttributedEntity::addToAttributeValues(MOAttributeValue *value)
{
    addObject(QStringLiteral("attributeValues"), value);
}

void MOAttributedEntity::removeFromAttributeValues(MOAttributeValue *value)
{
    removeObject(QStringLiteral("attributeValues"), value);
}

QString MOAttributedEntity::attributeContext() const
{
    return entity().name();
}

MOAttribute *MOAttributedEntity::attributeForName(const QString &name, bool createIfAbsent)
{
    // An existing field always wins, so asking twice with `createIfAbsent` set inserts the field
    // only once.
    if (MOAttribute *attribute = existingAttributeForName(name))
        return attribute;
    return createIfAbsent ? insertAttributeWithName(name) : nullptr;
}

MOAttribute *MOAttributedEntity::existingAttributeForName(const QString &name) const
{
    ManagedObjectContext *context = managedObjectContext();
    // A record outside a context can fetch nothing, so it has no fields.
    if (!context)
        return nullptr;
    // Field names come from users, CSV and XML files and scripts: they match exactly, never as LIKE
    // patterns, so a name with "*" or "?" cannot reach another field.
    const QList<MOAttribute *> found = ContextAdditions::fetchObjectsForEntityName<MOAttribute>(
        *context, QString::fromLatin1(MOAttribute::kEntityName), QStringLiteral("context == %@ AND name == %@"),
        { attributeContext(), name });
    // When several fields share the name in one context, the last one fetched is used.
    return found.isEmpty() ? nullptr : found.last();
}

MOAttribute *MOAttributedEntity::insertAttributeWithName(const QString &name)
{
    ManagedObjectContext *context = managedObjectContext();
    auto *attribute
        = context ? context->insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName)) : nullptr;
    if (attribute) {
        attribute->setName(name);
        // The new field takes the record's own context, so later lookups from records of the same
        // context find it.
        attribute->setContext(attributeContext());
    }
    return attribute;
}

MOAttributeValue *MOAttributedEntity::attributeValueForAttribute(MOAttribute *attribute, bool createIfAbsent)
{
    if (!attribute)
        return nullptr;
    if (MOAttributeValue *value = existingValueForAttribute(attribute))
        return value;
    // A value object can only be inserted into the record's context, so without one nothing is
    // created even when asked.
    if (!createIfAbsent || !managedObjectContext())
        return nullptr;
    auto *value
        = managedObjectContext()->insertNewObject<MOAttributeValue>(QString::fromLatin1(MOAttributeValue::kEntityName));
    if (value) {
        value->setAttribute(attribute);
        value->setOwner(this);
    }
    return value;
}

MOAttributeValue *MOAttributedEntity::existingValueForAttribute(const MOAttribute *attribute) const
{
    // A linear scan over this record's value objects, matched by field identity rather than by
    // name.
    for (MOAttributeValue *value : attributeValues()) {
        if (value->attribute() == attribute)
            return value;
    }
    return nullptr;
}

MOAttributeValue *MOAttributedEntity::attributeValueForName(const QString &name, bool createIfAbsent)
{
    // When the field is absent and not created, the null field makes attributeValueForAttribute
    // answer null at once.
    return attributeValueForAttribute(attributeForName(name, createIfAbsent), createIfAbsent);
}

QVariant MOAttributedEntity::valueForAttributeName(const QString &name) const
{
    const MOAttribute *attribute = existingAttributeForName(name);
    if (!attribute)
        return {};
    const MOAttributeValue *value = existingValueForAttribute(attribute);
    // Only a null text falls back to the default. For example, a value cleared through
    // setValueForAttributeName holds QString() and shows the default, but a stored empty, non-null
    // text shows as empty.
    const QString text = value && !value->value().isNull() ? value->value() : attribute->defaultValue();
    return text.isNull() ? QVariant() : QVariant(text);
}

void MOAttributedEntity::setValueForAttributeName(const QVariant &value, const QString &name)
{
    MOAttribute *attribute = existingAttributeForName(name);
    if (!attribute)
        return;
    if (ValueComparison::isNil(value)) {
        // Clearing needs no value object; an existing one is emptied so that the default shows again.
        if (MOAttributeValue *existing = existingValueForAttribute(attribute))
            existing->setValue(QString());
        return;
    }
    // Values are stored as text, written as text placeholders show them.
    if (MOAttributeValue *attributeValue = attributeValueForAttribute(attribute, true))
        attributeValue->setValue(ValueDescription::describe(value));
}

void MOAttributedEntity::awakeFromInsert()
{
    MOBase::awakeFromInsert();
    // Quietly while nobody observes the object, as its unique id (SPManagedObject::awakeFromInsert).
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With observers present, the setter is used so that they are told of the change.
    if (hasObservers())
        setCreationDate(now);
    else
        setPrimitiveValue(now, QStringLiteral("creationDate"));
}
