#include "Model/Entities/MOUnit.h"

#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"

QString MOUnit::displayString() const
{
    return stringValue(QStringLiteral("displayString"));
}

void MOUnit::setDisplayString(const QString &value)
{
    setStringValue(value, QStringLiteral("displayString"));
}

QString MOUnit::plural() const
{
    return stringValue(QStringLiteral("plural"));
}

void MOUnit::setPlural(const QString &value)
{
    setStringValue(value, QStringLiteral("plural"));
}

int MOUnit::type() const
{
    return intValue(QStringLiteral("type"));
}

void MOUnit::setType(int value)
{
    setIntValue(value, QStringLiteral("type"));
}

QString MOUnit::format() const
{
    return stringValue(QStringLiteral("format"));
}

void MOUnit::setFormat(const QString &value)
{
    setStringValue(value, QStringLiteral("format"));
}

int MOUnit::minScale() const
{
    return intValue(QStringLiteral("minScale"));
}

void MOUnit::setMinScale(int value)
{
    setIntValue(value, QStringLiteral("minScale"));
}

int MOUnit::maxScale() const
{
    return intValue(QStringLiteral("maxScale"));
}

void MOUnit::setMaxScale(int value)
{
    setIntValue(value, QStringLiteral("maxScale"));
}

bool MOUnit::formatsCombined() const
{
    return boolValue(QStringLiteral("formatsCombined"));
}

void MOUnit::setFormatsCombined(bool value)
{
    setBoolValue(value, QStringLiteral("formatsCombined"));
}

int MOUnit::order() const
{
    return intValue(QStringLiteral("order"));
}

void MOUnit::setOrder(int value)
{
    setIntValue(value, QStringLiteral("order"));
}

QList<MOItem *> MOUnit::items() const
{
    return relatedObjects<MOItem>(QStringLiteral("items"));
}

void MOUnit::addToItems(MOItem *object)
{
    addObject(QStringLiteral("items"), object);
}

void MOUnit::removeFromItems(MOItem *object)
{
    removeObject(QStringLiteral("items"), object);
}

QList<MOLineItem *> MOUnit::lineItems1() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems1"));
}

void MOUnit::addToLineItems1(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems1"), object);
}

void MOUnit::removeFromLineItems1(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems1"), object);
}

QList<MOLineItem *> MOUnit::lineItems2() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems2"));
}

void MOUnit::addToLineItems2(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems2"), object);
}

void MOUnit::removeFromLineItems2(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems2"), object);
}

QList<MOLineItem *> MOUnit::lineItems3() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems3"));
}

void MOUnit::addToLineItems3(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems3"), object);
}

void MOUnit::removeFromLineItems3(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems3"), object);
}
