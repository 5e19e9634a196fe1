#include "Model/Entities/MOTemplate.h"

#include "Model/Entities/MOLineItem.h"

QString MOTemplate::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOTemplate::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QList<MOLineItem *> MOTemplate::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOTemplate::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOTemplate::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}
