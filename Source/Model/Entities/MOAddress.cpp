/*
 * Accessors over an address's stored attributes and relationships, plus rules that ClientMembers
 * carries out with the address keys. The label falls back to the street and number when none is
 * stored, and recipientOrPrimaryName falls back to the owning client's primary name. computedKeys
 * builds one table, shared by every address, naming each derived key's inputs and setter.
 */
#include "Model/Entities/MOAddress.h"

#include "Model/Clients/ClientMembers.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/EntityDescription.h"

QString MOAddress::label() const
{
    // The raw stored value is read so that only a null label, one never stored, falls back: a
    // label stored as "" is returned as "", while an unset label with streetNr "Main St 5" reads
    // "Main St 5".
    const QString stored = primitiveValue(QStringLiteral("label")).toString();
    return stored.isNull() ? streetNr() : stored;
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
    // Unlike the other setters, this goes through ClientMembers::assignClient with kAddressKeys,
    // the helper the rules below also use, so the client link and the default links change
    // together.
    ClientMembers::assignClient(*this, object, ClientMembers::kAddressKeys);
}

MOClient *MOAddress::defaultOfOwner() const
{
    return relatedObject<MOClient>(QStringLiteral("defaultOfOwner"));
}

void MOAddress::setDefaultOfOwner(MOClient *object)
{
    // Writes only this one link, without the client bookkeeping that setClient does through
    // ClientMembers.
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

// --- Rules --------------------------------------------------------------------------------------------

bool MOAddress::canDelete(Error *error) const
{
    // canDelete, isDefault and setIsDefault all pass kAddressKeys, so the shared ClientMembers
    // logic works on the address relationships rather than the contact ones.
    return ClientMembers::canDelete(*this, error, ClientMembers::kAddressKeys);
}

bool MOAddress::isDefault() const
{
    return ClientMembers::isDefault(*this, ClientMembers::kAddressKeys);
}

void MOAddress::setIsDefault(bool isDefault)
{
    ClientMembers::setIsDefault(*this, isDefault, ClientMembers::kAddressKeys);
}

QString MOAddress::recipientOrPrimaryName() const
{
    const QString stored = recipient();
    // Any stored recipient wins, even an empty one; only null goes on to the client.
    if (!stored.isNull())
        return stored;
    const MOClient *owner = client();
    // The primary name is asked only when the owner's entity is exactly MOClient::kEntityName;
    // with no client, or an owner of another entity, the result is a null string.
    return owner && owner->entity().name() == QLatin1String(MOClient::kEntityName) ? owner->primaryName() : QString();
}

const INComputedKeyTable *MOAddress::computedKeys() const
{
    // Built on the first call and shared by every address; initialisation of a function-local
    // static happens once, even with several threads.
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        // label is read from storage but lists streetNr as an input, because its fallback shows
        // the street. isDefault follows both sides of the default link and is written through
        // setIsDefault. recipientOrPrimaryName follows the recipient and the client's primary
        // name.
        keys.readStored(QStringLiteral("label"), &MOAddress::label, { QStringLiteral("streetNr") })
            .add(QStringLiteral("isDefault"), &MOAddress::isDefault,
                 { QStringLiteral("defaultOfOwner"), QStringLiteral("client.defaultAddress") }, &MOAddress::setIsDefault)
            .add(QStringLiteral("recipientOrPrimaryName"), &MOAddress::recipientOrPrimaryName,
                 { QStringLiteral("recipient"), QStringLiteral("client.primaryName") });
        return keys;
    }();
    return &table;
}
