#include "Model/Entities/MOAddress.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"

QString MOAddress::label() const
{
    return stringValue(QStringLiteral("label"));
}

void MOAddress::setLabel(const QString &value)
{
    setStringValue(value, QStringLiteral("label"));
}

QString MOAddress::recipient() const
{
    return stringValue(QStringLiteral("recipient"));
}

void MOAddress::setRecipient(const QString &value)
{
    setStringValue(value, QStringLiteral("recipient"));
}

QString MOAddress::streetNr() const
{
    return stringValue(QStringLiteral("streetNr"));
}

void MOAddress::setStreetNr(const QString &value)
{
    setStringValue(value, QStringLiteral("streetNr"));
}

QString MOAddress::zip() const
{
    return stringValue(QStringLiteral("zip"));
}

void MOAddress::setZip(const QString &value)
{
    setStringValue(value, QStringLiteral("zip"));
}

QString MOAddress::city() const
{
    return stringValue(QStringLiteral("city"));
}

void MOAddress::setCity(const QString &value)
{
    setStringValue(value, QStringLiteral("city"));
}

QString MOAddress::state() const
{
    return stringValue(QStringLiteral("state"));
}

void MOAddress::setState(const QString &value)
{
    setStringValue(value, QStringLiteral("state"));
}

QString MOAddress::country() const
{
    return stringValue(QStringLiteral("country"));
}

void MOAddress::setCountry(const QString &value)
{
    setStringValue(value, QStringLiteral("country"));
}

QString MOAddress::ABIdentifier() const
{
    return stringValue(QStringLiteral("ABIdentifier"));
}

void MOAddress::setABIdentifier(const QString &value)
{
    setStringValue(value, QStringLiteral("ABIdentifier"));
}

MOClient *MOAddress::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

void MOAddress::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

MOClient *MOAddress::defaultOfOwner() const
{
    return relatedObject<MOClient>(QStringLiteral("defaultOfOwner"));
}

void MOAddress::setDefaultOfOwner(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("defaultOfOwner"));
}

QList<MOEntry *> MOAddress::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOAddress::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOAddress::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}
