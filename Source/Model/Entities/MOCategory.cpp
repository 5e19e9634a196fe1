#include "Model/Entities/MOCategory.h"

#include "Model/Entities/MOItem.h"

QString MOCategory::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOCategory::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

int MOCategory::sidebarOrder() const
{
    return intValue(QStringLiteral("sidebarOrder"));
}

void MOCategory::setSidebarOrder(int value)
{
    setIntValue(value, QStringLiteral("sidebarOrder"));
}

QList<MOItem *> MOCategory::items() const
{
    return relatedObjects<MOItem>(QStringLiteral("items"));
}

void MOCategory::addToItems(MOItem *object)
{
    addObject(QStringLiteral("items"), object);
}

void MOCategory::removeFromItems(MOItem *object)
{
    removeObject(QStringLiteral("items"), object);
}
