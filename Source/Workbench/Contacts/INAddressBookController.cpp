/*
 * Finds and updates clients from address-book people. clientForABPerson looks a client up by the
 * person's id. updateClient writes the person into the client and its default contact. It then
 * maps each card address to a client address through the id from addressIdentifier, looked up with
 * addressForABIdentifier. Importing the same person again therefore rewrites the same client
 * objects instead of adding copies.
 */
#include "Workbench/Contacts/INAddressBookController.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/AddressBook/ABPerson.h"
#include "Workbench/Contacts/INAddressBook.h"

namespace INAddressBookController {

namespace {

// An absent value turns into an empty string, which then clears the field it is written to.
QString text(const QVariant &value)
{
    return value.toString();
}

} // namespace

MOClient *clientForABPerson(const ABPerson &person, ManagedObjectContext &context)
{
    const QString identifier = INAddressBook::identifier(person);
    // A person without an id never matches anything, not even a client whose ABUniqueID is empty.
    if (identifier.isEmpty())
        return nullptr;
    const QList<ManagedObject *> found = context.executeFetchRequest(FetchRequest(
        QString::fromLatin1(MOClient::kEntityName), Predicate::parse(QStringLiteral("ABUniqueID == %@"), { identifier })));
    // Scans from the end and skips deleted clients, so the last live client in the fetch result is
    // returned.
    for (auto object = found.crbegin(); object != found.crend(); ++object)
        if (auto *client = dynamic_cast<MOClient *>(*object); client && !client->isDeleted())
            return client;
    return nullptr;
}

MOAddress *addressForABIdentifier(const QString &identifier, const MOClient &client)
{
    if (identifier.isEmpty())
        return nullptr;
    const QList<MOAddress *> addresses = client.addresses();
    // The same backwards scan, limited to this client's own addresses and skipping deleted ones.
    for (auto address = addresses.crbegin(); address != addresses.crend(); ++address)
        if (!(*address)->isDeleted() && (*address)->ABIdentifier() == identifier)
            return *address;
    return nullptr;
}

void updateClient(MOClient &client, const ABPerson &person)
{
    client.setABUniqueID(INAddressBook::identifier(person));
    client.setCompany(text(person.valueForProperty(ABPerson::kOrganizationProperty)));
    client.setWebsite(text(person.primaryValueForProperty(ABPerson::kURLProperty)));
    client.setIsCompany(person.valueForProperty(ABPerson::kIsCompanyProperty).toBool());

    MOClientContact *contact = client.defaultContact();
    // The default contact is made before any field is written, so the contact fields below always
    // have a target.
    if (!contact) {
        contact = client.addNewClientContact();
        client.setDefaultContact(contact);
    }
    const ABMultiValue phones = person.multiValueForProperty(ABPerson::kPhoneProperty);
    contact->setFirstName(text(person.valueForProperty(ABPerson::kFirstNameProperty)));
    contact->setLastName(text(person.valueForProperty(ABPerson::kLastNameProperty)));
    contact->setTitle(text(person.valueForProperty(ABPerson::kTitleProperty)));
    contact->setEmail(text(person.primaryValueForProperty(ABPerson::kEmailProperty)));
    contact->setMobile(text(phones.valueForLabel(ABPerson::kMobileLabel)));
    // The main, home and work labels feed the phone field, while faxes come only from the two fax
    // labels.
    contact->setPhone(text(phones.valueForLabels({ ABPerson::kMainLabel, ABPerson::kHomeLabel, ABPerson::kWorkLabel })));
    contact->setFax(text(phones.valueForLabels({ ABPerson::kWorkFaxLabel, ABPerson::kHomeFaxLabel })));

    const QList<ABMultiValue::Entry> addresses = person.multiValueForProperty(ABPerson::kAddressProperty).entries();
    // Positions follow the card's order from 0. An address that moves within the card gets a new
    // id and maps to another client address. Client addresses whose card address is gone are left
    // untouched.
    for (qsizetype position = 0; position < addresses.size(); ++position) {
        const QString identifier = INAddressBook::addressIdentifier(person, position);
        MOAddress *address = addressForABIdentifier(identifier, client);
        if (!address) {
            address = client.addNewAddress();
            address->setABIdentifier(identifier);
        }
        const QVariantMap values = addresses.at(position).value.toMap();
        address->setStreetNr(text(values.value(ABPerson::kStreetKey)));
        address->setZip(text(values.value(ABPerson::kZIPKey)));
        address->setCity(text(values.value(ABPerson::kCityKey)));
        address->setState(text(values.value(ABPerson::kStateKey)));
        address->setCountry(text(values.value(ABPerson::kCountryKey)));
        // The first address handled becomes the default only when the client had no default
        // before.
        if (!client.defaultAddress())
            client.setDefaultAddress(address);
    }
    // This applies only when the person has no address and the client had none either. The client
    // then gets one blank address as its default.
    if (client.addresses().isEmpty())
        client.setDefaultAddress(client.addNewAddress());
}

} // namespace INAddressBookController
