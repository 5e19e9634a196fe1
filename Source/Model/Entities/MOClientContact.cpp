#include "Model/Entities/MOClientContact.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"

QString MOClientContact::firstName() const
{
    return stringValue(QStringLiteral("firstName"));
}

void MOClientContact::setFirstName(const QString &value)
{
    setStringValue(value, QStringLiteral("firstName"));
}

QString MOClientContact::lastName() const
{
    return stringValue(QStringLiteral("lastName"));
}

void MOClientContact::setLastName(const QString &value)
{
    setStringValue(value, QStringLiteral("lastName"));
}

QString MOClientContact::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOClientContact::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

int MOClientContact::salutation() const
{
    return intValue(QStringLiteral("salutation"));
}

void MOClientContact::setSalutation(int value)
{
    setIntValue(value, QStringLiteral("salutation"));
}

QString MOClientContact::department() const
{
    return stringValue(QStringLiteral("department"));
}

void MOClientContact::setDepartment(const QString &value)
{
    setStringValue(value, QStringLiteral("department"));
}

QString MOClientContact::email() const
{
    return stringValue(QStringLiteral("email"));
}

void MOClientContact::setEmail(const QString &value)
{
    setStringValue(value, QStringLiteral("email"));
}

QString MOClientContact::phone() const
{
    return stringValue(QStringLiteral("phone"));
}

void MOClientContact::setPhone(const QString &value)
{
    setStringValue(value, QStringLiteral("phone"));
}

QString MOClientContact::mobile() const
{
    return stringValue(QStringLiteral("mobile"));
}

void MOClientContact::setMobile(const QString &value)
{
    setStringValue(value, QStringLiteral("mobile"));
}

QString MOClientContact::fax() const
{
    return stringValue(QStringLiteral("fax"));
}

void MOClientContact::setFax(const QString &value)
{
    setStringValue(value, QStringLiteral("fax"));
}

MOClient *MOClientContact::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

void MOClientContact::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

MOClient *MOClientContact::defaultOfClient() const
{
    return relatedObject<MOClient>(QStringLiteral("defaultOfClient"));
}

void MOClientContact::setDefaultOfClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("defaultOfClient"));
}

QList<MOEntry *> MOClientContact::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOClientContact::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOClientContact::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}
