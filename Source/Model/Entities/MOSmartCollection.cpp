#include "Model/Entities/MOSmartCollection.h"

QString MOSmartCollection::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOSmartCollection::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

QString MOSmartCollection::targetEntityName() const
{
    return stringValue(QStringLiteral("targetEntityName"));
}

void MOSmartCollection::setTargetEntityName(const QString &value)
{
    setStringValue(value, QStringLiteral("targetEntityName"));
}

QByteArray MOSmartCollection::predicateData() const
{
    return dataValue(QStringLiteral("predicateData"));
}

void MOSmartCollection::setPredicateData(const QByteArray &value)
{
    setDataValue(value, QStringLiteral("predicateData"));
}

int MOSmartCollection::sidebarOrder() const
{
    return intValue(QStringLiteral("sidebarOrder"));
}

void MOSmartCollection::setSidebarOrder(int value)
{
    setIntValue(value, QStringLiteral("sidebarOrder"));
}

bool MOSmartCollection::showsInSidebar() const
{
    return boolValue(QStringLiteral("showsInSidebar"));
}

void MOSmartCollection::setShowsInSidebar(bool value)
{
    setBoolValue(value, QStringLiteral("showsInSidebar"));
}
