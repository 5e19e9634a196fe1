#include "Model/Entities/MOLayout.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"

QString MOLayout::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOLayout::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QString MOLayout::fileName() const
{
    return stringValue(QStringLiteral("fileName"));
}

void MOLayout::setFileName(const QString &value)
{
    setStringValue(value, QStringLiteral("fileName"));
}

QString MOLayout::scope() const
{
    return stringValue(QStringLiteral("scope"));
}

void MOLayout::setScope(const QString &value)
{
    setStringValue(value, QStringLiteral("scope"));
}

int MOLayout::labelColorIndex() const
{
    return intValue(QStringLiteral("labelColorIndex"));
}

void MOLayout::setLabelColorIndex(int value)
{
    setIntValue(value, QStringLiteral("labelColorIndex"));
}

QList<MOEntry *> MOLayout::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOLayout::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOLayout::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

QList<MOClient *> MOLayout::clients() const
{
    return relatedObjects<MOClient>(QStringLiteral("clients"));
}

void MOLayout::addToClients(MOClient *object)
{
    addObject(QStringLiteral("clients"), object);
}

void MOLayout::removeFromClients(MOClient *object)
{
    removeObject(QStringLiteral("clients"), object);
}

QList<MOEntryType *> MOLayout::entryTypes() const
{
    return relatedObjects<MOEntryType>(QStringLiteral("entryTypes"));
}

void MOLayout::addToEntryTypes(MOEntryType *object)
{
    addObject(QStringLiteral("entryTypes"), object);
}

void MOLayout::removeFromEntryTypes(MOEntryType *object)
{
    removeObject(QStringLiteral("entryTypes"), object);
}
