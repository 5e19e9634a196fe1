// The link between address-book people and clients: the client made from a person keeps the person's
// id (`ABUniqueID`), and each address made from one of the person's addresses keeps that address's id
// (`ABIdentifier`), so that reading the person again updates the same client and the same addresses.
// Ids are matched exactly, and an address is looked for among the client's own addresses only.
// Stateless; main thread only.
#pragma once

class ABPerson;
class ManagedObjectContext;
class MOAddress;
class MOClient;
class QString;

namespace INAddressBookController {

// The client linked to the person (the last, should there be several), or null.
MOClient *clientForABPerson(const ABPerson &person, ManagedObjectContext &context);
// The client's address with the id, or null.
MOAddress *addressForABIdentifier(const QString &identifier, const MOClient &client);
// Copies the person into the client: its id, company, web site and company flag; the names, title,
// e-mail and phones into its default contact (made when it has none); each of the person's addresses
// into the client's address with that address's id (made, with the id, when there is none). Values the
// person lacks clear the client's. A client left without any address gets an empty one.
void updateClient(MOClient &client, const ABPerson &person);

} // namespace INAddressBookController
