/*
 * Implements the client contact as a managed object whose attributes and relationships are read
 * and written by key through MOBase's typed value helpers. Client membership, the default flag and
 * the deletion rule go through ClientMembers with the contact key set, so the client side is
 * updated together with the contact. The salutation and the postal address are built the same way:
 * a VQTokenResolver is loaded with values of the contact, its client and an address, then resolves
 * a format taken from the client or from the context's parameters. computedKeys lists each derived
 * key with the key paths it reads, and gives setters only to isDefault and salutationString.
 */
#include "Model/Entities/MOClientContact.h"

#include "Model/Clients/ClientMembers.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Parameters/ContextParameters.h"
#include "Tokens/VQTokenResolver.h"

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
    // Unlike setDefaultOfClient, this does not write the key itself; the shared helper, given the
    // contact key set, changes the relationship and the client's default together.
    ClientMembers::assignClient(*this, object, ClientMembers::kContactKeys);
}

MOClient *MOClientContact::defaultOfClient() const
{
    return relatedObject<MOClient>(QStringLiteral("defaultOfClient"));
}

void MOClientContact::setDefaultOfClient(MOClient *object)
{
    // Writes the relationship directly, without the ClientMembers bookkeeping that setClient and
    // setIsDefault go through.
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

// --- Rules --------------------------------------------------------------------------------------------

bool MOClientContact::canDelete(Error *error) const
{
    // Shares its rule with isDefault, setIsDefault and setClient through the same helper and key
    // set.
    return ClientMembers::canDelete(*this, error, ClientMembers::kContactKeys);
}

bool MOClientContact::isDefault() const
{
    // computedKeys lists defaultOfClient and client.defaultContact as its inputs, so a change on
    // either side of the default link refreshes this value.
    return ClientMembers::isDefault(*this, ClientMembers::kContactKeys);
}

void MOClientContact::setIsDefault(bool isDefault)
{
    ClientMembers::setIsDefault(*this, isDefault, ClientMembers::kContactKeys);
}

namespace {

// The stored integers of the salutation attribute; any other stored value reads as Male in
// salutationString and picks the male format in resolvedSalutation.
enum Salutation { Male = 0, Female = 1, Company = 2 };

} // namespace

QString MOClientContact::salutationString() const
{
    switch (salutation()) {
    case Company:
        return QStringLiteral("company");
    case Female:
        return QStringLiteral("female");
    default:
        return QStringLiteral("male");
    }
}

void MOClientContact::setSalutationString(const QString &word)
{
    // Lower-cased first so "Female" and "FEMALE" both store 1; any word that is neither "female"
    // nor "company" stores 0.
    const QString lower = word.toLower();
    setSalutation(lower == QLatin1String("female") ? Female : lower == QLatin1String("company") ? Company : Male);
}

QString MOClientContact::fullName() const
{
    // With no first name the result starts with the blank, e.g. "" and "Smith" give " Smith". The
    // result is never a null string.
    return firstName() + QLatin1Char(' ') + lastName();
}

namespace {

// Reads a named parameter of the object's context as text; an object with no context gives a null
// string, which resolvedSalutation treats as no format.
QString parameterText(const MOBase &object, const QString &name)
{
    ManagedObjectContext *context = object.managedObjectContext();
    return context ? ContextParameters::parameterObjectValueForName(*context, name).toString() : QString();
}

void addValues(VQTokenResolver &resolver, const MOBase *object, const QStringList &keys)
{
    // Registers each key under its own name; with a null object every key is still registered,
    // with an invalid QVariant, so the resolver gets the same set of tokens either way.
    for (const QString &key : keys)
        resolver.addValue(object ? object->valueForKey(key) : QVariant(), key);
}

} // namespace

QString MOClientContact::resolvedSalutation() const
{
    VQTokenResolver resolver;
    addValues(resolver, this, { QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("title") });
    const MOClient *owner = client();
    // Only the client's company is added here, as a single key, because the salutation needs none
    // of the client's other fields.
    resolver.addValue(owner ? owner->valueForKey(QStringLiteral("company")) : QVariant(), QStringLiteral("company"));

    QString format;
    // The client's own format wins only when useFormOfAddress is set; a client with a format but
    // the flag off falls back to the parameter.
    if (owner && owner->useFormOfAddress()) {
        format = owner->formOfAddress();
    } else {
        // Parameter by salutation: 2 picks INDefaultCompanySalutation, 1
        // INDefaultFemaleSalutation, and 0 or any unknown value INDefaultMaleSalutation, the same
        // fallback as salutationString.
        const int kind = salutation();
        format = parameterText(*this,
                               kind == Company      ? QStringLiteral("INDefaultCompanySalutation")
                                   : kind == Female ? QStringLiteral("INDefaultFemaleSalutation")
                                                    : QStringLiteral("INDefaultMaleSalutation"));
    }
    // Only a null format short-circuits; an empty but non-null format still goes to the resolver.
    if (format.isNull())
        return {};
    return resolver.resolveComposedString(format);
}

QString MOClientContact::resolvedFormattedAddressWithAddress(const MOAddress *address) const
{
    VQTokenResolver resolver;
    addValues(resolver, this, { QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("title") });
    const MOClient *owner = client();
    // Client and address values are added even when either is null, so their tokens are present
    // and invalid instead of absent.
    addValues(resolver, owner,
              { QStringLiteral("company"), QStringLiteral("primaryName"), QStringLiteral("secondaryName") });
    addValues(resolver, address,
              { QStringLiteral("streetNr"), QStringLiteral("zip"), QStringLiteral("city"), QStringLiteral("state"),
                QStringLiteral("country") });

    // The address's recipient is used as it stands, even when empty. Only a null recipient, which
    // includes having no address, falls back: to the client's primaryName when this contact is the
    // client's default, else to fullName.
    QString recipient = address ? address->recipient() : QString();
    if (recipient.isNull()) {
        if (owner && owner->defaultContact() == this)
            recipient = owner->primaryName();
        else
            recipient = fullName();
    }
    // fullName is never null, so the invalid variant is only registered when primaryName was
    // chosen and is null.
    resolver.addValue(recipient.isNull() ? QVariant() : QVariant(recipient), QStringLiteral("recipient"));
    // Unlike resolvedSalutation, a missing address format is not checked: a null string goes to
    // the resolver as the format.
    return resolver.resolveComposedString(parameterText(*this, QStringLiteral("INDefaultAddressFormat")));
}

QString MOClientContact::resolvedFormattedAddress() const
{
    const MOClient *owner = client();
    // Without a client there is no address, so the format is resolved with every address token
    // invalid and fullName as recipient.
    return resolvedFormattedAddressWithAddress(owner ? owner->defaultAddress() : nullptr);
}

const INComputedKeyTable *MOClientContact::computedKeys() const
{
    // Built once on first call and shared by every contact; C++ guarantees one-time initialisation
    // of the function-local static even under concurrent first calls.
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        keys.add(QStringLiteral("isDefault"), &MOClientContact::isDefault,
                 { QStringLiteral("defaultOfClient"), QStringLiteral("client.defaultContact") },
                 &MOClientContact::setIsDefault)
            .add(QStringLiteral("salutationString"), &MOClientContact::salutationString, { QStringLiteral("salutation") },
                 &MOClientContact::setSalutationString)
            .add(QStringLiteral("fullName"), &MOClientContact::fullName,
                 { QStringLiteral("firstName"), QStringLiteral("lastName") })
            .add(QStringLiteral("resolvedSalutation"), &MOClientContact::resolvedSalutation,
                 { QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("title"),
                   QStringLiteral("salutation"), QStringLiteral("client.company"), QStringLiteral("client.isCompany"),
                   QStringLiteral("client.formOfAddress"), QStringLiteral("client.useFormOfAddress") })
            .add(QStringLiteral("resolvedFormattedAddress"), &MOClientContact::resolvedFormattedAddress,
                 { QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("title"),
                   QStringLiteral("client.primaryName"), QStringLiteral("client.secondaryName"),
                   QStringLiteral("client.defaultAddress.recipient"), QStringLiteral("client.defaultAddress.streetNr"),
                   QStringLiteral("client.defaultAddress.zip"), QStringLiteral("client.defaultAddress.city"),
                   QStringLiteral("client.defaultAddress.state"), QStringLiteral("client.defaultAddress.country") });
        return keys;
    }();
    return &table;
}
