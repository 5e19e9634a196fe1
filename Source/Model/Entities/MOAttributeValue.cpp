/*
 * Plain accessors for one stored value of a custom field: the string, the field it belongs to and
 * the record that owns it, each reading or writing one stored key with no rule of its own.
 */
#include "Model/Entities/MOAttributeValue.h"

#include "Model/Base/MOAttributedEntity.h"
#include "Model/Entities/MOAttribute.h"

QString MOAttributeValue::value() const
{
    return stringValue(QStringLiteral("value"));
}

void MOAttributeValue::setValue(const QString &value)
{
    setStringValue(value, QStringLiteral("value"));
}

MOAttribute *MOAttributeValue::attribute() const
{
    return relatedObject<MOAttribute>(QStringLiteral("attribute"));
}

void MOAttributeValue::setAttribute(MOAttribute *object)
{
    setRelatedObject(object, QStringLiteral("attribute"));
}

MOAttributedEntity *MOAttributeValue::owner() const
{
    return relatedObject<MOAttributedEntity>(QStringLiteral("owner"));
}

void MOAttributeValue::setOwner(MOAttributedEntity *object)
{
    setRelatedObject(object, QStringLiteral("owner"));
}
