#include "Model/Base/MOAttributedEntity.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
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
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return nullptr;
    // Field names come from users, CSV and XML files and scripts: they match exactly, never as LIKE
    // patterns, so a name with "*" or "?" cannot reach another field.
    const QList<MOAttribute *> found = ContextAdditions::fetchObjectsForEntityName<MOAttribute>(
        *context, QString::fromLatin1(MOAttribute::kEntityName), QStringLiteral("context == %@ AND name == %@"),
        { attributeContext(), name });
    if (!found.isEmpty())
        return found.last();
    return createIfAbsent ? insertAttributeWithName(name) : nullptr;
}

MOAttribute *MOAttributedEntity::insertAttributeWithName(const QString &name)
{
    ManagedObjectContext *context = managedObjectContext();
    auto *attribute
        = context ? context->insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName)) : nullptr;
    if (attribute) {
        attribute->setName(name);
        attribute->setContext(attributeContext());
    }
    return attribute;
}

MOAttributeValue *MOAttributedEntity::attributeValueForAttribute(MOAttribute *attribute, bool createIfAbsent)
{
    if (!attribute)
        return nullptr;
    for (MOAttributeValue *value : attributeValues()) {
        if (value->attribute() == attribute)
            return value;
    }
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

MOAttributeValue *MOAttributedEntity::attributeValueForName(const QString &name, bool createIfAbsent)
{
    return attributeValueForAttribute(attributeForName(name, createIfAbsent), createIfAbsent);
}

QString MOAttributedEntity::valueForAttributeName(const QString &name)
{
    MOAttribute *attribute = attributeForName(name, false);
    if (!attribute)
        return {};
    const MOAttributeValue *value = attributeValueForAttribute(attribute, false);
    if (value && !value->value().isNull())
        return value->value();
    return attribute->defaultValue();
}

void MOAttributedEntity::setValueForAttributeName(const QString &value, const QString &name)
{
    if (MOAttributeValue *attributeValue = attributeValueForAttribute(attributeForName(name, false), true))
        attributeValue->setValue(value);
}

void MOAttributedEntity::awakeFromInsert()
{
    MOBase::awakeFromInsert();
    setCreationDate(QDateTime::currentDateTimeUtc());
}
